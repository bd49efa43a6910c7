#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/linkedmetrics.h"
#include "fontengine/outlines/layermetrics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fontengine;

namespace {

std::unique_ptr<TContour> Box(double aLeft, double aBottom, double aWidth, double aHeight) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(aLeft, aBottom, true);
    c->AddNewPointDouble(aLeft, aBottom + aHeight, true);
    c->AddNewPointDouble(aLeft + aWidth, aBottom + aHeight, true);
    c->AddNewPointDouble(aLeft + aWidth, aBottom, true);
    return c;
}

// Glyph "a": ink 50..350 x 0..500, advance 400 (both side bearings 50). Glyph "b": ink 0..100 x
// 0..700, advance 200 (RSB 100). A master gives x-height 480.
struct TLinkedFont {
    TFontContainer Font;
    TFontMaster* Master;
    TGlyphContainer* A;
    TGlyphContainer* B;
    TLinkedFont() {
        Master = &Font.FontMasters().AddDefault();
        Master->SetName("Regular");
        Master->Metrics().f_xhgt = 480;
        A = &Simple("a", 50, 300, 500, 400);
        B = &Simple("b", 0, 100, 700, 200);
    }
    TGlyphContainer& Simple(const char* aName, double aLeft, double aWidth, double aHeight, double aAW) {
        TGlyphContainer& glyph = Font.AddGlyph(TGlyphType::gtSimple);
        glyph.SetName(aName);
        TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
        layer.CreateOutlineSimple().AddContour(Box(aLeft, 0, aWidth, aHeight));
        layer.Metrics().InitMetrics(aLeft, aAW, aWidth);
        layer.Metrics().InitVerticalMetrics(100, 1000, aHeight);
        return glyph;
    }
    static TGlyphLayerMaster& Layer(TGlyphContainer& aGlyph) { return *aGlyph.Layers().DefaultMaster(); }
    // Places a, then b 500 units to its right, in aGlyph's layer, both at aOffset and aScale.
    TOutlineComposite& PlaceAAndB(TGlyphContainer& aGlyph, double aOffset, double aScale) {
        TOutlineComposite& composite = Layer(aGlyph).CreateOutlineComposite();
        for (auto [glyph, x] : {std::pair{A, aOffset}, {B, aOffset + 500}}) {
            TCompositeMember& member = composite.Members().Add();
            member.GlyphIndexOrg = glyph->GlyphIndex();
            member.offsetX = x;
            member.xScale = aScale;
        }
        return composite;
    }
    static TLayerMetricsAccess Metrics(TGlyphContainer& aGlyph) { return {Layer(aGlyph), aGlyph}; }
    void NewPass() {
        for (TGlyphContainer* glyph : Font)
            glyph->DoStateChange({}, {gsProcessedLinkedMetrics, gsAutoAttachProcessed});
    }
};

void SetGlyphExpression(TGlyphContainer& aGlyph, TExpressionDestination aDestination,
                        const std::string& aText) {
    // A switch, not a table of member pointers: GCC's bounds check misreads indexes into those.
    switch (aDestination) {
    case edLSB:
        return aGlyph.SetExpressionLSB(aText);
    case edRSB:
        return aGlyph.SetExpressionRSB(aText);
    case edAW:
        return aGlyph.SetExpressionAW(aText);
    case edTSB:
        return aGlyph.SetExpressionTSB(aText);
    case edBSB:
        return aGlyph.SetExpressionBSB(aText);
    case edAH:
        return aGlyph.SetExpressionAH(aText);
    }
}

double ValueOf(const TLayerMetricsAccess& aMetrics, TExpressionDestination aDestination) {
    switch (aDestination) {
    case edLSB:
        return aMetrics.ValueLSBSlanted();
    case edRSB:
        return aMetrics.ValueRSBSlanted();
    case edAW:
        return aMetrics.ValueAW();
    case edTSB:
        return aMetrics.ValueTSB();
    case edBSB:
        return aMetrics.ValueBSB();
    default:
        return aMetrics.ValueAH();
    }
}

} // namespace

// One expression on glyph b at a time, through the glyph's own update: the value applied and
// whether the expression counted as valid; an invalid one leaves the metric as it was.
TEST(LinkedMetrics, ExpressionsResolveNamesOfOtherGlyphsAndMasters) {
    struct TCase {
        TExpressionDestination Destination;
        TExpressionTarget Target;
        const char* Text;
        bool Valid;
        double Expected;
    } cases[] = {
        {edLSB, etGlyph, "a", true, 50}, // a bare name: the same metric of that glyph
        {edLSB, etGlyph, "lsb(a)+10", true, 60},
        {edLSB, etGlyph, "=bw(a) / 2", true, 150}, // "=" prefix; box width of a
        {edRSB, etGlyph, "rsb(a)", true, 50},
        {edAW, etGlyph, "aw(a)", true, 400},
        {edAW, etGlyph, "aw(a, Regular)", true, 400},       // a master by name
        {edAW, etGlyph, "aw(a, Bold)", false, 200},         // no such master
        {edLSB, etGlyph, "lsb(a, Regular, x)", false, 0},   // more than two arguments
        {edLSB, etGlyph, "missing", false, 0},              // no such glyph
        {edLSB, etGlyph, "wobble(a)", false, 0},            // no such value
        {edLSB, etGlyph, "self()", false, 0},               // not auto-attached in this pass
        {edLSB, etGlyph, "lsb(a", false, 0},                // unparsable
        {edTSB, etGlyph, "snap(xheight)", true, 480 - 700}, // the level minus the ink's top
        {edBSB, etGlyph, "snap(baseline)", true, 0},
        {edLSB, etGlyph, "snap(xheight)", false, 0}, // snap works only vertically
        {edTSB, etGlyph, "snap(ascent)", false, 100},
        {edLSB, etLayer, "#lsb(a)", true, 50}, // the layer's text from its second character
        {edLSB, etLayer, "lsb(a)", false, 0},  // "sb(a)" is no value name
        {edLSB, etValue, "lsb(a)", true, 0},   // plain value: nothing evaluated
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TLinkedFont font;
        TGlyphLayerMaster& layer = TLinkedFont::Layer(*font.B);
        layer.Metrics().Expressions().Targets[c.Destination] = c.Target;
        if (c.Target == etLayer)
            layer.Metrics().Expressions().LayerExpressions[c.Destination] = c.Text;
        else
            SetGlyphExpression(*font.B, c.Destination, c.Text);
        font.B->UpdateLinkedMetrics();
        EXPECT_EQ(layer.Metrics().Expressions().Valid[c.Destination], c.Valid);
        EXPECT_DOUBLE_EQ(ValueOf(TLinkedFont::Metrics(*font.B), c.Destination), c.Expected);
    }
}

TEST(LinkedMetrics, BearingsAppliedInOrderMoveTheOutlineAndFixTheAdvance) {
    TLinkedFont font;
    // LSB moves the outline and keeps the RSB; RSB then changes the advance; the AW expression
    // is not evaluated (reported invalid) because both bearings are linked.
    font.B->SetExpressionLSB("lsb(a)");
    font.B->SetExpressionRSB("rsb(a) * 3");
    font.B->SetExpressionAW("1000");
    font.B->UpdateLinkedMetrics();
    const TLayerMetricsAccess metrics = TLinkedFont::Metrics(*font.B);
    EXPECT_DOUBLE_EQ(metrics.BoundingBoxInk().Left, 50);
    EXPECT_DOUBLE_EQ(metrics.ValueRSBSlanted(), 150);
    EXPECT_DOUBLE_EQ(metrics.ValueAW(), 300);
    const auto& valid = TLinkedFont::Layer(*font.B).Metrics().Expressions().Valid;
    EXPECT_TRUE(valid[edLSB] && valid[edRSB]);
    EXPECT_FALSE(valid[edAW]);

    // ClearInvalidExpressions turns the invalid one into a plain value; its text stays.
    TLinkedMetrics(*font.B, TLinkedFont::Layer(*font.B)).ClearInvalidExpressions();
    const auto& targets = TLinkedFont::Layer(*font.B).Metrics().Expressions().Targets;
    EXPECT_EQ(targets[edAW], etValue);
    EXPECT_EQ(targets[edLSB], etGlyph);
    EXPECT_EQ(font.B->ExpressionAW(), "1000");

    // An advance with only the RSB linked keeps that RSB by moving the outline.
    TLinkedFont other;
    other.B->SetExpressionRSB("rsb(a)");
    other.B->SetExpressionAW("aw(a)");
    other.B->UpdateLinkedMetrics();
    const TLayerMetricsAccess moved = TLinkedFont::Metrics(*other.B);
    EXPECT_DOUBLE_EQ(moved.ValueAW(), 400);
    EXPECT_DOUBLE_EQ(moved.ValueRSBSlanted(), 50);
    EXPECT_DOUBLE_EQ(moved.BoundingBoxInk().Left, 250);
}

// A composite of b at 0, a at 200 and a at 700: "comp(a)" measures from the first a on the left
// and from the last a on the right; "base()" from the first member.
TEST(LinkedMetrics, CompositeMembersGiveBearingsOfTheirGlyph) {
    TLinkedFont font;
    TGlyphContainer& c = font.Font.AddGlyph(TGlyphType::gtComposite);
    c.SetName("c");
    TGlyphLayerMaster& layer = TLinkedFont::Layer(c);
    TOutlineComposite& composite = layer.CreateOutlineComposite();
    for (auto [glyph, x] : {std::pair{font.B, 0}, {font.A, 200}, {font.A, 700}}) {
        TCompositeMember& member = composite.Members().Add();
        member.GlyphIndexOrg = glyph->GlyphIndex();
        member.offsetX = x;
    }
    layer.Metrics().InitMetrics(0, 1100, 1050);
    c.SetExpressionLSB("comp(a)");
    c.SetExpressionRSB("umm(a)");
    c.UpdateLinkedMetrics();
    const TLayerMetricsAccess metrics(layer, c);
    // a's LSB 50 + own left 0 - first a's left 250, the outline moved by -200.
    EXPECT_DOUBLE_EQ(metrics.ValueLSBSlanted(), -200);
    EXPECT_DOUBLE_EQ(metrics.BoundingBoxInk().Left, -200);
    // a's RSB 50 - own right + last a's right (the same box edge).
    EXPECT_DOUBLE_EQ(metrics.ValueRSBSlanted(), 50);

    font.NewPass();
    c.SetExpressionLSB("base()");
    c.SetExpressionRSB("");
    EXPECT_TRUE(TLinkedMetrics(c, layer).UseBaseLeft());
    EXPECT_FALSE(TLinkedMetrics(c, layer).UseBaseRight());
    c.UpdateLinkedMetrics();
    EXPECT_DOUBLE_EQ(metrics.ValueLSBSlanted(), 0); // b's LSB, b being the first member
}

// "base()" alone, as the import links composites, is taken without the parser: it gives what the
// parser gives for the same link written another way, valid or not.
TEST(LinkedMetrics, PlainBaseLinkGivesWhatTheParserGives) {
    struct TResult {
        double LSB, RSB, Left;
        bool ValidLSB, ValidRSB;
        bool operator==(const TResult&) const = default;
    };
    auto linked = [](const std::string& aText, double aOffset, double aScale, bool aComposite) {
        TLinkedFont font;
        TGlyphContainer& c = font.Font.AddGlyph(aComposite ? TGlyphType::gtComposite : TGlyphType::gtSimple);
        c.SetName("c");
        TGlyphLayerMaster& layer = TLinkedFont::Layer(c);
        if (aComposite) font.PlaceAAndB(c, aOffset, aScale);
        layer.Metrics().InitMetrics(30, 1100, 1000);
        c.SetExpressionLSB(aText);
        c.SetExpressionRSB(aText);
        c.UpdateLinkedMetrics();
        const TLayerMetricsAccess metrics(layer, c);
        const auto& valid = layer.Metrics().Expressions().Valid;
        return TResult{metrics.ValueLSBSlanted(), metrics.ValueRSBSlanted(), metrics.BoundingBoxInk().Left,
                       valid[edLSB], valid[edRSB]};
    };
    for (double offset : {0.0, 37.5, -120.25})
        for (double scale : {1.0, 0.5})
            for (bool composite : {true, false}) {
                SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(scale) +
                             (composite ? " composite" : ""));
                const TResult plain = linked("base()", offset, scale, composite);
                EXPECT_TRUE(plain == linked("base() + 0", offset, scale, composite));
                EXPECT_EQ(plain.ValidLSB, composite);
            }
}

// Chains of links end: two glyphs naming each other are each updated once per pass, a glyph
// naming itself is evaluated against itself, and a chain far longer than the nesting bound runs
// without exhausting the stack.
TEST(LinkedMetrics, CyclesAndLongChainsEndInOnePass) {
    TLinkedFont font;
    font.A->SetExpressionLSB("lsb(b) + 10");
    font.B->SetExpressionLSB("lsb(a) + 10");
    font.A->UpdateLinkedMetrics();
    // a asks b first; b sees a as it stands (50) and becomes 60; a becomes 70.
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*font.B).ValueLSBSlanted(), 60);
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*font.A).ValueLSBSlanted(), 70);
    font.B->UpdateLinkedMetrics(); // already done in this pass
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*font.B).ValueLSBSlanted(), 60);

    // "+=" adds to the value as it stands, which only the auto-attach pass may read.
    font.NewPass();
    font.B->SetExpressionLSB("+=5");
    font.B->UpdateLinkedMetrics();
    EXPECT_FALSE(TLinkedFont::Layer(*font.B).Metrics().Expressions().Valid[edLSB]);
    font.NewPass();
    font.B->DoStateChange({gsAutoAttachProcessed}, {});
    font.B->UpdateLinkedMetrics();
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*font.B).ValueLSBSlanted(), 65);

    font.NewPass();
    font.A->SetExpressionLSB("lsb(a) + 5");
    font.A->UpdateLinkedMetrics();
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*font.A).ValueLSBSlanted(), 75);

    TLinkedFont chain;
    const int length = 20000;
    for (int i = 0; i < length; ++i) {
        TGlyphContainer& glyph = chain.Simple(("g" + std::to_string(i)).c_str(), 0, 10, 10, 20);
        glyph.SetExpressionAW("aw(" + (i + 1 < length ? "g" + std::to_string(i + 1) : std::string("a")) +
                              ") + 1");
    }
    TGlyphContainer* first = nullptr;
    ASSERT_TRUE(chain.Font.GlyphByName("g0", first));
    first->UpdateLinkedMetrics();
    // The bound passes the deeper glyphs as they stand (advance 20).
    EXPECT_DOUBLE_EQ(TLinkedFont::Metrics(*first).ValueAW(), 20 + TLinkedMetrics::cMaxReferenceDepth + 1);
}

// In an italic font the linked bearings are the upright ones: the outline's box with the slant
// undone by the font's angle in degrees (read as radians, -12 turned the box the wrong way).
TEST(LinkedMetrics, ItalicBearingsAreMeasuredUpright) {
    TFontContainer font;
    font.DefaultMetricsEx().fItalicAngle = -12;
    ASSERT_EQ(font.ItalicAngle(), -12);
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
    layer.CreateOutlineSimple().AddContour(Box(50, 0, 300, 500));
    layer.Metrics().InitAW(400);
    const TDoubleRect upright = layer.Outline()->BoundingBoxRevSlanted();
    ASSERT_GT(std::fabs(upright.Left - 50), 10);
    TLayerMetricsAccess metrics{layer, glyph};
    EXPECT_DOUBLE_EQ(metrics.BoundingBoxRevSlanted().Left, upright.Left);
    EXPECT_DOUBLE_EQ(metrics.ValueLSBSlanted(), upright.Left);
    EXPECT_DOUBLE_EQ(metrics.ValueRSBSlanted(), 400 - upright.Right);
    // A composite's member is measured upright by the same angle.
    TGlyphContainer& composite = font.AddGlyph(TGlyphType::gtComposite);
    TGlyphLayerMaster& compositeLayer = *composite.Layers().DefaultMaster();
    compositeLayer.CreateOutlineComposite().Members().Add().GlyphIndexOrg = glyph.GlyphIndex();
    const TDoubleRect member = TLinkedMetrics::MemberBox(compositeLayer, composite, 0);
    EXPECT_NEAR(member.Left, upright.Left, 1e-9);
    EXPECT_NEAR(member.Right, upright.Right, 1e-9);
    // Setting the upright bearing moves the outline by the difference.
    metrics.SetLSBValueInk14(upright.Left + 25);
    EXPECT_DOUBLE_EQ(layer.Outline()->BoundingBoxInk().Left, 75);
    EXPECT_DOUBLE_EQ(metrics.ValueAW(), 425);
}

// A member's box taken from its glyph's own box is the box of the member decomposed, for every
// transform along the axes (flips swap the edges), for members that are decomposed (rotated,
// nested), and for a glyph whose one-point contour the member box leaves out though the glyph's
// ink box holds it as a dot.
TEST(LinkedMetrics, MemberBoxesAreThoseOfTheDecomposedMember) {
    auto hump = [] {
        auto c = std::make_unique<TContour>(bcQuadraticTTF);
        c->AddNewPointDouble(0, 0, true);
        c->AddNewPointDouble(100, 200, false);
        c->AddNewPointDouble(200, 0, true);
        return c;
    };
    auto dot = [](double aX, double aY) {
        auto c = std::make_unique<TContour>(bcQuadraticTTF);
        c->AddNewPointDouble(aX, aY, true);
        return c;
    };
    struct TTransform {
        const char* Name;
        double OffsetX, OffsetY, XScale, YScale, Scale01, Scale10;
    };
    const TTransform transforms[] = {
        {"in place", 0, 0, 1, 1, 0, 0},         {"moved", 30, -40, 1, 1, 0, 0},
        {"scaled", 5, 7, 2, 0.5, 0, 0},         {"flipped in x", 0, 0, -1, 1, 0, 0},
        {"flipped in y", 10, 0, 1, -0.5, 0, 0}, {"flipped in both", 3, 4, -2, -3, 0, 0},
        {"collapsed", 8, 9, 0, 1, 0, 0},        {"rotated", 0, 0, 0, 0, 1, -1},
        {"skewed", 0, 0, 1, 1, 0.25, 0},
    };
    const struct {
        const char* Name;
        int Glyph;
    } members[] = {{"curve", 0}, {"curve and dot", 1}, {"dot alone", 2}, {"empty", 3}, {"nested", 4}};
    for (const TTransform& t : transforms)
        for (const auto& m : members) {
            SCOPED_TRACE(std::string(t.Name) + ", " + m.Name);
            TFontContainer font;
            font.FontMasters().AddDefault();
            auto simple = [&font]() -> TOutlineSimple& {
                return font.AddGlyph(TGlyphType::gtSimple).Layers().DefaultMaster()->CreateOutlineSimple();
            };
            simple().AddContour(hump());
            TOutlineSimple& dotted = simple();
            dotted.AddContour(hump());
            dotted.AddContour(dot(900, -300));
            simple().AddContour(dot(50, 60));
            simple();
            TGlyphContainer& nested = font.AddGlyph(TGlyphType::gtComposite);
            TCompositeMember& inner =
                nested.Layers().DefaultMaster()->CreateOutlineComposite().Members().Add();
            inner.GlyphIndexOrg = 0;
            inner.offsetX = -500;
            TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtComposite);
            TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
            TOutlineComposite& composite = layer.CreateOutlineComposite();
            composite.Members().Add().GlyphIndexOrg = 0;
            TCompositeMember& member = composite.Members().Add();
            member.GlyphIndexOrg = m.Glyph;
            member.offsetX = t.OffsetX, member.offsetY = t.OffsetY;
            member.xScale = t.XScale, member.yScale = t.YScale;
            member.scale01 = t.Scale01, member.scale10 = t.Scale10;
            composite.Changed();
            const TDoubleRect expected = TLinkedMetrics::DecomposedMemberBox(layer, glyph, 1);
            EXPECT_EQ(TLinkedMetrics::MemberBox(layer, glyph, 1), expected);
            if (m.Glyph == 1) {
                // The dot lies outside the curve's box: the member measures as the curve alone.
                member.GlyphIndexOrg = 0;
                composite.Changed();
                EXPECT_EQ(expected, TLinkedMetrics::DecomposedMemberBox(layer, glyph, 1));
            }
        }
}

namespace {

// Every notice of a dispatch, with the names of the glyphs it lists.
class TNoticeLog : public IFontContainerEventListener {
public:
    std::vector<std::string> Lines;
    void NotifyBeginDispatch(TFontContainerEventManager&) override { Lines.push_back("begin"); }
    void NotifyEndDispatch(TFontContainerEventManager&) override { Lines.push_back("end"); }
    void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("inserted", g);
    }
    void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("changed", g);
    }
    void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("deleted", g);
    }
    void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("properties", g);
    }
    void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("selection", g);
    }
    void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates aStates) override {
        Lines.push_back("font " + std::to_string(aStates.Bits()));
    }
    void NotifyGlyphSyncSelection(TFontContainerEventManager&) override { Lines.push_back("sync"); }

private:
    void Log(const std::string& aWhat, const TGlyphListEx& aGlyphs) {
        std::string line = aWhat;
        for (int i = 0; i < aGlyphs.Count(); ++i)
            line += ' ' + aGlyphs.Items(i)->Name();
        Lines.push_back(line);
    }
};

} // namespace

// The import's "base()" on both bearings of a composite measures its member and itself once while
// the update has moved nothing. A left bearing that moves the composite is followed by a right
// one measured on the moved members; a first member linked back to the composite is updated
// first and sees it as it stands. "base(x)" is the same link measured afresh for each bearing:
// both give the same bearings, member places and notices, and the moved case its known values.
TEST(LinkedMetrics, BaseLinksOfBothBearingsGiveWhatFreshMeasuresGive) {
    struct TOutcome {
        std::vector<double> Values;
        std::vector<std::string> Notices;
    };
    auto run = [](const std::string& aLink, double aOffset, double aScale, bool aCycle) {
        TLinkedFont font;
        TGlyphContainer& c = font.Font.AddGlyph(TGlyphType::gtComposite);
        c.SetName("c");
        TGlyphLayerMaster& layer = TLinkedFont::Layer(c);
        TOutlineComposite& composite = font.PlaceAAndB(c, aOffset, aScale);
        layer.Metrics().InitMetrics(30, 1100, 1000);
        // The glyphs' insertion is told first, so that the links' own notices follow alone.
        font.Font.BeginUpdate();
        font.Font.EndUpdate();
        auto log = std::make_shared<TNoticeLog>();
        font.Font.AddListener(log);
        font.Font.BeginUpdate();
        c.SetExpressionLSB(aLink);
        c.SetExpressionRSB(aLink);
        if (aCycle) font.A->SetExpressionLSB("lsb(c) + 10");
        font.Font.ProcessAutoAttach();
        font.Font.EndUpdate();
        font.Font.RemoveListener(log);
        TOutcome outcome{{}, log->Lines};
        for (TGlyphContainer* glyph : {font.A, &c}) {
            const TLayerMetricsAccess metrics = TLinkedFont::Metrics(*glyph);
            const auto& valid = TLinkedFont::Layer(*glyph).Metrics().Expressions().Valid;
            outcome.Values.insert(outcome.Values.end(), {metrics.ValueLSBSlanted(), metrics.ValueRSBSlanted(),
                                                         metrics.ValueAW(), metrics.BoundingBoxInk().Left,
                                                         double(valid[edLSB]), double(valid[edRSB])});
        }
        for (int m = 0; m < composite.Members().Count(); ++m)
            outcome.Values.push_back(composite.Members().Get(m).offsetX);
        return outcome;
    };
    for (double offset : {0.0, 37.5, -120.25})
        for (double scale : {1.0, 0.5})
            for (bool cycle : {false, true}) {
                SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(scale) + (cycle ? " cycle" : ""));
                const TOutcome kept = run("base()", offset, scale, cycle);
                const TOutcome fresh = run("base(x)", offset, scale, cycle);
                EXPECT_EQ(kept.Values, fresh.Values);
                EXPECT_EQ(kept.Notices, fresh.Notices);
                if (offset == 37.5 && scale == 1 && !cycle) {
                    // a's LSB 50 puts a back at 0 (the composite moves by -37.5); then a's RSB 50
                    // minus the composite's right 600 plus a's right 350 gives the advance 400.
                    EXPECT_EQ(kept.Values,
                              (std::vector<double>{50, 50, 400, 50, 1, 1, 50, -200, 400, 50, 1, 1, 0, 500}));
                    EXPECT_NE(std::find(kept.Notices.begin(), kept.Notices.end(), "changed c"),
                              kept.Notices.end());
                    EXPECT_EQ(kept.Notices,
                              (std::vector<std::string>{"begin", "changed c", "properties c", "end"}));
                }
            }
}
