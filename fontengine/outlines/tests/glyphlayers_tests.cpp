#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/variations/fontmasters.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

TEST(GlyphLayers, DefaultMasterSkipsIgnoredLayers) {
    // A master of no list is not the default; a layer without master stands for it.
    TFontMaster other;
    TGlyphLayers layers;
    TGlyphLayerMaster& otherLayer = layers.AddMaster(&other);
    TGlyphLayerMaster& mainLayer = layers.AddMaster(nullptr);
    EXPECT_EQ(layers.DefaultMaster(), &mainLayer);
    // Without a usable default layer the first layer not ignored stands in.
    mainLayer.SetIgnore(true);
    EXPECT_EQ(layers.DefaultMaster(), &otherLayer);
    otherLayer.SetIgnore(true);
    EXPECT_EQ(layers.DefaultMaster(), nullptr);
}

} // namespace
