// A layer's metrics measured on its outline: side bearings follow every edit (composites follow
// their members), setters move the outline or the advance, and a layer that draws nothing keeps
// the bearings it was given.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/tests/testcontours.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fontengine;
using fontengine::testcontours::Rect;

namespace {

// On (100, 0), off (150, 400), on (200, 0): the points reach y = 400, the ink only y = 200.
std::unique_ptr<TContour> Arch() {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(100, 0, true);
    c->AddNewPointDouble(150, 400, false);
    c->AddNewPointDouble(200, 0, true);
    return c;
}

TBaseGlyphLayer& Layer(TGlyphContainer& aGlyph) {
    return *aGlyph.Layers().DefaultMaster();
}

TEST(OutlineMetrics, BearingsAreMeasuredOnTheInkAndFollowEdits) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TBaseGlyphLayer& layer = Layer(glyph);
    layer.CreateOutlineSimple().AddContour(Arch());
    TOutlineMetrics& metrics = layer.Metrics();
    metrics.InitAW(300);
    metrics.InitVerticalMetricsOffset(900, 1000);
    struct TCase {
        double Move;
        double LSB, RSB, TSB, BSB;
    };
    // The outline is edited in place between the rows: the bearings follow without being set.
    for (const TCase& c :
         {TCase{0, 100, 100, 700, 100}, TCase{-30, 70, 130, 700, 100}, TCase{55, 125, 75, 700, 100}}) {
        layer.GetOutlineSimple()->Contours().Move(c.Move, 0);
        SCOPED_TRACE(c.LSB);
        EXPECT_DOUBLE_EQ(metrics.ValueLSB(), c.LSB);
        EXPECT_DOUBLE_EQ(metrics.ValueRSB(), c.RSB);
        EXPECT_DOUBLE_EQ(metrics.ValueTSB(), c.TSB);
        EXPECT_DOUBLE_EQ(metrics.ValueBSB(), c.BSB);
        EXPECT_EQ(metrics.GetIntValueLSB(), int(c.LSB));
    }
    // The point box, as a glyf record states it: the off-curve point reaches y = 400.
    EXPECT_EQ(metrics.IntValueHmtxTSB(), 500);
    EXPECT_EQ(metrics.IntValueHmtxBSB(), 100);
    EXPECT_EQ(layer.IntValueHmtxLSB(), 125);
    EXPECT_EQ(metrics.PosRSB(), 300);
    EXPECT_EQ(metrics.PosBSB(), -100);
}

TEST(OutlineMetrics, SettersMoveTheOutlineOrChangeTheAdvance) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TBaseGlyphLayer& layer = Layer(glyph);
    layer.CreateOutlineSimple().AddContour(Rect(30, 0, 130, 500));
    TOutlineMetrics& metrics = layer.Metrics();
    metrics.InitAW(200);
    // The left side bearing moves the outline by 20 and widens the advance by as much.
    metrics.SetLSBValueInk14(50);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk(), (TDoubleRect{50, 0, 150, 500}));
    EXPECT_DOUBLE_EQ(metrics.AW(), 220);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 70);
    // The right one changes only the advance.
    metrics.SetRSBValueInk14(10);
    EXPECT_DOUBLE_EQ(metrics.AW(), 160);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 50);
    // Both at once, and a left side bearing given with the advance.
    metrics.InitSB(5, 15);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 5);
    EXPECT_DOUBLE_EQ(metrics.AW(), 120);
    metrics.InitMetrics(40, 300);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 40);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 160);
    // Vertical: the top side bearing moves the origin and keeps the bottom one.
    metrics.InitVerticalMetricsOffset(800, 1000);
    metrics.SetTSBValueInk14(100);
    EXPECT_DOUBLE_EQ(metrics.VerticalOffset(), 600);
    EXPECT_DOUBLE_EQ(metrics.ValueBSB(), 200);
    EXPECT_DOUBLE_EQ(metrics.AH(), 800);
    metrics.SetBSBValueInk14(50);
    EXPECT_DOUBLE_EQ(metrics.AH(), 650);
    // A negative advance is not kept.
    metrics.InitAW(-5);
    EXPECT_DOUBLE_EQ(metrics.AW(), 0);
}

TEST(OutlineMetrics, UprightBearingsUndoTheItalicAngle) {
    TFontContainer font;
    font.DefaultMetricsEx().fItalicAngle = -12;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TBaseGlyphLayer& layer = Layer(glyph);
    const double lean = 1000 * std::tan(12 * M_PI / 180);
    auto stem = std::make_unique<TContour>(bcQuadraticTTF);
    stem->AddNewPointDouble(100, 0, true);
    stem->AddNewPointDouble(100 + lean, 1000, true);
    stem->AddNewPointDouble(200 + lean, 1000, true);
    stem->AddNewPointDouble(200, 0, true);
    layer.CreateOutlineSimple().AddContour(std::move(stem));
    layer.Metrics().InitAW(400);
    const TDoubleRect upright = layer.Outline()->BoundingBoxRevSlanted();
    EXPECT_DOUBLE_EQ(layer.Metrics().ValueLSBSlanted(), upright.Left);
    EXPECT_DOUBLE_EQ(layer.Metrics().ValueRSBSlanted(), 400 - upright.Right);
    EXPECT_DOUBLE_EQ(layer.Metrics().ValueLSB(), 100);
    layer.Metrics().SetLSBValueInk14(upright.Left + 10);
    EXPECT_NEAR(layer.Metrics().ValueLSB(), 110, 1e-9);
    EXPECT_DOUBLE_EQ(layer.Metrics().AW(), 410);
}

TEST(OutlineMetrics, ACompositeFollowsItsMembersEdits) {
    TFontContainer font;
    TGlyphContainer& base = font.AddGlyph(TGlyphType::gtSimple);
    Layer(base).CreateOutlineSimple().AddContour(Rect(50, 0, 150, 500));
    TGlyphContainer& composite = font.AddGlyph(TGlyphType::gtComposite);
    TOutlineComposite& outline = Layer(composite).CreateOutlineComposite();
    TCompositeMember& member = outline.Members().Add();
    member.GlyphIndexOrg = base.GlyphIndex();
    member.offsetX = 20;
    TOutlineMetrics& metrics = Layer(composite).Metrics();
    metrics.InitAW(300);
    EXPECT_DOUBLE_EQ(metrics.ValueLSB(), 70);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 130);
    // The member glyph is edited, in place and through its outline: the composite's cached box
    // is measured again.
    Layer(base).GetOutlineSimple()->Contours().Move(-40, 0);
    EXPECT_DOUBLE_EQ(metrics.ValueLSB(), 30);
    Layer(base).Outline()->MoveOutline(0, 100);
    EXPECT_DOUBLE_EQ(metrics.ValueTSB(), -600);
    // Setting the composite's bearing moves its member, not the member glyph.
    metrics.SetLSBValueInk14(60);
    EXPECT_DOUBLE_EQ(outline.Members().Get(0).offsetX, 50);
    EXPECT_EQ(Layer(base).Outline()->BoundingBoxInk().Left, 10);
}

TEST(OutlineMetrics, ALayerThatDrawsNothingKeepsItsGivenBearings) {
    TFontContainer font;
    TGlyphContainer& space = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineMetrics& metrics = Layer(space).Metrics();
    metrics.InitMetrics(20, 500, 100);
    EXPECT_DOUBLE_EQ(metrics.ValueLSB(), 20);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 380);
    metrics.InitAW(600);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 480);
    EXPECT_EQ(Layer(space).IntValueHmtxLSB(), 20);
    // Once it draws, the outline decides.
    Layer(space).GetOutlineSimple()->AddContour(Rect(70, 0, 170, 100));
    EXPECT_DOUBLE_EQ(metrics.ValueLSB(), 70);
    EXPECT_DOUBLE_EQ(metrics.ValueRSB(), 430);
    // A copy measures its own layer's outline.
    TGlyphContainer& other = font.AddGlyph(TGlyphType::gtSimple);
    Layer(other).GetOutlineSimple()->AddContour(Rect(10, 0, 60, 100));
    Layer(other).Metrics() = metrics;
    EXPECT_DOUBLE_EQ(Layer(other).Metrics().ValueLSB(), 10);
    EXPECT_DOUBLE_EQ(Layer(other).Metrics().AW(), 600);
}

// The master layer tells every metrics change through its states.
bool Notified(TGlyphContainer& aGlyph) {
    TGlyphLayers& layers = aGlyph.Layers();
    const bool result = layers.DefaultMaster()->States() & LayerStateBit(lsOutlineChanged);
    layers.ResetStates();
    return result;
}

TEST(OutlineMetrics, TargetAndExpressionSettersNotifyOnlyOnChange) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    Layer(glyph).GetOutlineSimple()->AddContour(Rect(10, 0, 110, 100));
    TOutlineMetrics& metrics = Layer(glyph).Metrics();
    metrics.SetTarget(0, etGlyph);
    glyph.Layers().ResetStates();
    struct TCase {
        TExpressionTarget Request, Stored;
        bool Notify;
    };
    // A reset is a request to take the plain value: stored as etValue, and told even when the
    // value was plain already.
    for (const TCase& c :
         {TCase{etGlyph, etGlyph, false}, TCase{etLayer, etLayer, true}, TCase{etReset, etValue, true},
          TCase{etReset, etValue, true}, TCase{etValue, etValue, false}}) {
        SCOPED_TRACE(int(c.Request));
        metrics.SetTarget(0, c.Request);
        EXPECT_EQ(metrics.Target(0), c.Stored);
        EXPECT_EQ(Notified(glyph), c.Notify);
    }
    metrics.SetExpression(2, "  =A+10 ");
    EXPECT_EQ(metrics.Expression(2), "=A+10");
    EXPECT_TRUE(Notified(glyph));
    metrics.SetExpression(2, "=A+10\t");
    EXPECT_FALSE(Notified(glyph));
    // The setters of values tell a change, and only a change beyond 1e-4.
    metrics.InitAW(300);
    EXPECT_TRUE(Notified(glyph));
    metrics.InitAW(300.00005);
    EXPECT_FALSE(Notified(glyph));
    EXPECT_DOUBLE_EQ(metrics.AW(), 300);
    metrics.SetLSBValueInk14(30);
    EXPECT_TRUE(Notified(glyph));
    metrics.SetVerticalOffset(800);
    EXPECT_TRUE(Notified(glyph));
}

TEST(OutlineMetrics, AssignKeepsValidFlagsAndTheKeptBearing) {
    TFontContainer font;
    TGlyphContainer& a = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphContainer& b = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineMetrics& source = Layer(a).Metrics();
    TOutlineMetrics& target = Layer(b).Metrics();
    source.InitMetrics(0, 640);
    source.SetTarget(1, etLayer);
    source.SetExpression(1, "=B");
    source.Expressions().Valid[1] = false;
    target.InitMetricsInk13(25, 100);
    target.Expressions().Valid[3] = false;
    target.Assign(source);
    EXPECT_DOUBLE_EQ(target.AW(), 640);
    EXPECT_EQ(target.Target(1), etLayer);
    EXPECT_EQ(target.Expression(1), "=B");
    EXPECT_TRUE(target.ExpressionValid(1));
    EXPECT_FALSE(target.ExpressionValid(3));
    EXPECT_TRUE(target.HasLegacyInk13LSB());
    EXPECT_DOUBLE_EQ(target.LegacyInk13LSB(), 25);
    // Clear drops the values and keeps the expressions; ClearExpressions the reverse.
    target.Clear();
    EXPECT_DOUBLE_EQ(target.AW(), 0);
    EXPECT_EQ(target.Expression(1), "=B");
    target.ClearExpressions();
    EXPECT_EQ(target.Expression(1), "");
    EXPECT_EQ(target.Target(1), etLayer);
}

TEST(OutlineMetrics, PropagatedBearingsKeepTheCompositesThatPlaceTheGlyph) {
    struct TCase {
        const char* Name;
        bool Hmtx, Propagate, Batched;
        double Left; // the member glyph's ink left after the call
        double CompositeLeft;
    };
    // The arch's off-curve point lies left of its ink: the point box starts at 50, the ink at 75;
    // the member is placed at half width, from x = 200.
    for (const TCase& c : {TCase{"ink, propagated", false, true, false, 10, 237.5},
                           TCase{"ink, alone", false, false, false, 10, 205},
                           TCase{"hmtx, propagated", true, true, false, 35, 237.5},
                           TCase{"hmtx, propagated in a batch", true, true, true, 35, 237.5},
                           TCase{"hmtx, alone", true, false, false, 35, 217.5}}) {
        SCOPED_TRACE(c.Name);
        TFontContainer font;
        TGlyphContainer& base = font.AddGlyph(TGlyphType::gtSimple);
        auto arch = std::make_unique<TContour>(bcQuadraticTTF);
        arch->AddNewPointDouble(100, 0, true);
        arch->AddNewPointDouble(50, 200, false);
        arch->AddNewPointDouble(100, 400, true);
        arch->AddNewPointDouble(150, 200, true);
        Layer(base).GetOutlineSimple()->AddContour(std::move(arch));
        TGlyphContainer& composite = font.AddGlyph(TGlyphType::gtComposite);
        TCompositeMember& member = Layer(composite).CreateOutlineComposite().Members().Add();
        member.GlyphIndexOrg = base.GlyphIndex();
        member.offsetX = 200;
        member.xScale = 0.5;
        TOutlineMetrics& metrics = Layer(base).Metrics();
        // The importer's batch finds the composites through an index: the same moves.
        if (c.Batched) font.BeginCompositeMoves();
        if (c.Hmtx)
            metrics.InitHmtxMetrics(10, 300, c.Propagate);
        else
            metrics.InitMetrics(10.0, 300.0, c.Propagate);
        font.EndCompositeMoves();
        EXPECT_DOUBLE_EQ(Layer(base).Outline()->BoundingBoxInk().Left, c.Left);
        EXPECT_DOUBLE_EQ(Layer(composite).Outline()->BoundingBoxInk().Left, c.CompositeLeft);
        EXPECT_DOUBLE_EQ(metrics.AW(), 300);
    }
}

TEST(OutlineMetrics, FixLSBAppliesTheKeptBearingOnce) {
    TFontContainer font;
    TGlyphContainer& base = font.AddGlyph(TGlyphType::gtSimple);
    Layer(base).GetOutlineSimple()->AddContour(Rect(40, 0, 140, 100));
    TGlyphContainer& composite = font.AddGlyph(TGlyphType::gtComposite);
    Layer(composite).CreateOutlineComposite().Members().Add().GlyphIndexOrg = base.GlyphIndex();
    TBaseGlyphLayer& layer = Layer(base);
    // The older form's bearing waits: only the advance is taken now.
    layer.InitMetricsInk13(15, 260);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 40);
    EXPECT_DOUBLE_EQ(layer.Metrics().AW(), 260);
    layer.FixLSB();
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 15);
    EXPECT_EQ(Layer(composite).Outline()->BoundingBoxInk().Left, 40);
    EXPECT_DOUBLE_EQ(layer.Metrics().AW(), 260);
    layer.GetOutlineSimple()->Contours().Move(5, 0);
    layer.FixLSB();
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 20);
}

} // namespace
