// What the close of an update leaves on the glyphs: linked metrics evaluated, usage flags and
// cleared states.
#include "fontengine/model/expression.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/layermetrics.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

std::unique_ptr<TContour> Box(double aLeft, double aWidth, double aHeight) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(aLeft, 0, true);
    c->AddNewPointDouble(aLeft, aHeight, true);
    c->AddNewPointDouble(aLeft + aWidth, aHeight, true);
    c->AddNewPointDouble(aLeft + aWidth, 0, true);
    return c;
}

void Outline(TGlyphLayerMaster& aLayer, double aLeft, double aWidth, double aAW) {
    aLayer.CreateOutlineSimple().AddContour(Box(aLeft, aWidth, 500));
    aLayer.Metrics().InitMetrics(aLeft, aAW, aWidth);
}

} // namespace

// Glyph a: left side bearing 50. Glyph b has a default and a bold layer, both with bearing 0, and
// links its left bearing to a's in one place; a layer that links nothing (a's, and b's without a
// link) gets its earlier invalid marks cleared. The same through the pass alone and through the close of an
// update.
TEST(UpdateClose, EveryLinkingLayerIsEvaluatedAndUnlinkedOnesCountAsValid) {
    enum TLink { lkGlyph, lkDefaultLayer, lkBoldLayer, lkNone };
    struct TCase {
        const char* Name;
        TLink Link;
        double DefaultLSB, BoldLSB;
    } cases[] = {
        {"glyph expression", lkGlyph, 50, 50},
        {"default layer's text", lkDefaultLayer, 50, 0},
        {"bold layer's text only", lkBoldLayer, 0, 50},
        {"no link", lkNone, 0, 0},
    };
    for (const TCase& c : cases)
        for (bool close : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (close ? ", closing the update" : ", pass alone"));
            TFontContainer font;
            font.FontMasters().AddDefault();
            TFontMaster* bold = &font.FontMasters().AddMaster();
            font.BeginUpdate();
            TGlyphContainer& a = font.AddGlyph(TGlyphType::gtSimple);
            a.SetName("a");
            Outline(*a.Layers().DefaultMaster(), 50, 300, 400);
            a.Layers().DefaultMaster()->Metrics().Expressions().Valid[edLSB] = false;
            TGlyphContainer& b = font.AddGlyph(TGlyphType::gtSimple);
            b.SetName("b");
            TGlyphLayerMaster* layers[] = {b.Layers().DefaultMaster(), &b.Layers().ForceMaster(bold, false)};
            for (TGlyphLayerMaster* layer : layers) {
                Outline(*layer, 0, 100, 200);
                layer->Metrics().Expressions().Valid[edLSB] = false;
            }
            const auto layerLink = [](TGlyphLayerMaster& aLayer) {
                aLayer.Metrics().Expressions().Targets[edLSB] = etLayer;
                aLayer.Metrics().Expressions().LayerExpressions[edLSB] = "#lsb(a)";
            };
            if (c.Link == lkGlyph) b.SetExpressionLSB("lsb(a)");
            if (c.Link == lkDefaultLayer) layerLink(*layers[0]);
            if (c.Link == lkBoldLayer) layerLink(*layers[1]);
            if (!close) font.ProcessAutoAttach();
            font.EndUpdate(close);
            EXPECT_DOUBLE_EQ(TLayerMetricsAccess(*layers[0], b).ValueLSBSlanted(), c.DefaultLSB);
            EXPECT_DOUBLE_EQ(TLayerMetricsAccess(*layers[1], b).ValueLSBSlanted(), c.BoldLSB);
            for (TGlyphLayerMaster* layer : {layers[0], layers[1], a.Layers().DefaultMaster()})
                EXPECT_TRUE(layer->Metrics().Expressions().Valid[edLSB]);
        }
}

// Members are flagged by what the composites and colour layers of the font place at the close;
// a glyph they no longer place loses its flag at the next close.
TEST(UpdateClose, MemberFlagsFollowWhatTheFontPlaces) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    font.BeginUpdate();
    TGlyphContainer* glyphs[5];
    for (TGlyphContainer*& glyph : glyphs)
        glyph = &font.AddGlyph(TGlyphType::gtSimple);
    auto [a, acute, red, variant, plain] = glyphs;
    TGlyphContainer& aacute = font.AddGlyph(TGlyphType::gtComposite);
    TCompositeGlyph& members = aacute.Layers().DefaultMaster()->GetOutlineComposite()->Members();
    members.Add().GlyphIndexOrg = a->GlyphIndex();
    members.Add().GlyphIndexOrg = acute->GlyphIndex();
    aacute.ColorGlyphs().Add(red, 0);
    font.UniVarSequences().AddSequence(0x41, 0xFE00, variant);
    font.EndUpdate(true);
    struct TExpected {
        const TGlyphContainer* Glyph;
        TGlyphContainerFlags Flags;
    };
    constexpr TGlyphContainerFlags cMemberFlags{gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS};
    const auto check = [&](std::initializer_list<TExpected> aExpected) {
        for (const TExpected& e : aExpected) {
            SCOPED_TRACE(e.Glyph->GlyphIndex());
            EXPECT_EQ((e.Glyph->Flags() * cMemberFlags).Bits(), e.Flags.Bits());
        }
    };
    check({{a, {gfIsCompositeGlyphMember}},
           {acute, {gfIsCompositeGlyphMember}},
           {red, {gfIsColorGlyphMember}},
           {variant, {gfUVS}},
           {plain, {}},
           {&aacute, {}}});

    font.BeginUpdate();
    members.Delete(0);
    aacute.ColorGlyphs().Clear();
    font.AddGlyph(TGlyphType::gtSimple);
    font.EndUpdate(true);
    check({{a, {}}, {acute, {gfIsCompositeGlyphMember}}, {red, {}}, {variant, {gfUVS}}});
}

// The close leaves no state behind on a glyph of one layer or of several, nor on their layer sets.
TEST(UpdateClose, StatesOfEveryLayerAreCleared) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    TFontMaster* bold = &font.FontMasters().AddMaster();
    font.BeginUpdate();
    TGlyphContainer& single = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphContainer& twoLayers = font.AddGlyph(TGlyphType::gtSimple);
    twoLayers.Layers().ForceMaster(bold, false).CreateOutlineSimple();
    const TLayerStates marks = LayerStateBit(lsOutlineChanged) | LayerStateBit(lsSelectionChanged);
    for (TGlyphContainer* glyph : {&single, &twoLayers}) {
        glyph->Layers().RestoreStates(marks);
        for (int i = 0; i < glyph->Layers().Count(); ++i)
            glyph->Layers().Get(i).DoStateChange(marks, 0);
    }
    font.EndUpdate(false);
    for (TGlyphContainer* glyph : {&single, &twoLayers}) {
        SCOPED_TRACE(glyph->GlyphIndex());
        EXPECT_TRUE(glyph->States().Empty());
        EXPECT_EQ(glyph->Layers().States(), 0);
        EXPECT_EQ(glyph->CalcCombinedStates(), 0);
    }
}
