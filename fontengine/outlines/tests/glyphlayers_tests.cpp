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

std::unique_ptr<TContour> Square(double x, double y, double size, bool clockwise = true) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(x, y, true);
    c->AddNewPointDouble(x, y + size, true);
    c->AddNewPointDouble(x + size, y + size, true);
    c->AddNewPointDouble(x + size, y, true);
    if (!clockwise) c->ChangeDirection();
    return c;
}

TEST(GlyphLayers, RemoveOverlapUnitesTheContoursOfEveryLayer) {
    TGlyphLayers layers;
    TGlyphLayerMaster& layer = layers.AddMaster(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    simple.AddContour(Square(300, 0, 10));
    layers.RemoveOverlap();
    ASSERT_TRUE(layer.OutlineIsSimple());
    EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 2);
}

TEST(GlyphLayers, RemoveOverlapKeepsTheOutlineWhenTheEngineTimesOut) {
    TGlyphLayerMaster layer(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    simple.AddContour(Square(75, 75, 100));
    // Three contours give the engine 1300 ms; the clock jumps past them at the first look.
    uint64_t now = 0;
    TMSIClock clock([&] { return now += 1301; });
    layer.RemoveOverlap(&clock);
    ASSERT_EQ(simple.ContourCount(), 3);
    EXPECT_EQ(simple.Contour(1).Get(0).Coordinate.X, 50);
    uint64_t slow = 0;
    TMSIClock justInTime([&] { return slow += 1; });
    layer.RemoveOverlap(&justInTime);
    EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 1);
}

TEST(GlyphLayers, ContoursOperationSortsTheSelectionAndSelectsTheResult) {
    TGlyphLayerMaster layer(nullptr);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Square(500, 0, 10));
    simple.AddContour(Square(0, 0, 100));
    simple.AddContour(Square(50, 50, 100));
    TContourSelection selection;
    selection.AddSelection(2);
    selection.AddSelection(1);
    layer.ContoursOperation(selection, opIntersection, 0);
    ASSERT_EQ(simple.ContourCount(), 2);
    EXPECT_EQ(simple.Contour(0).Get(0).Coordinate.X, 500);
    ASSERT_EQ(selection.Count(), 1);
    EXPECT_EQ(selection[0].ContourIndex, 1);
    // Equal contours of opposite direction cancel: nothing is left, and the outline is empty.
    TGlyphLayerMaster cancel(nullptr);
    TOutlineSimple& both = cancel.CreateOutlineSimple();
    both.AddContour(Square(0, 0, 100));
    both.AddContour(Square(0, 0, 100, false));
    cancel.RemoveOverlap();
    EXPECT_TRUE(cancel.OutlineIsEmpty());
}

} // namespace
