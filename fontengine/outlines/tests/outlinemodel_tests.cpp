// The outline model: cached boxes, counts and probes of the outline kinds, the layer's kind
// changes, composite connections and decomposition across a font, and hostile composites.
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/selectedglyphlist.h"
#include "fontengine/outlines/tests/testcontours.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fontengine;
using fontengine::testcontours::Rect;

namespace {

// A hump: on (0, 0), off (100, 200), on (200, 0); the curve itself peaks at y = 100.
std::unique_ptr<TContour> Hump() {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(0, 0, true);
    c->AddNewPointDouble(100, 200, false);
    c->AddNewPointDouble(200, 0, true);
    return c;
}

TOutlineSimple& Simple(TGlyphContainer& aGlyph) {
    return aGlyph.Layers().DefaultMaster()->CreateOutlineSimple();
}

TOutlineComposite& Composite(TGlyphContainer& aGlyph, const std::vector<int32_t>& aMembers,
                             double aOffsetX = 0) {
    TOutlineComposite& composite = aGlyph.Layers().DefaultMaster()->CreateOutlineComposite();
    for (int32_t index : aMembers) {
        TCompositeMember& member = composite.Members().Add();
        member.GlyphIndexOrg = index;
        member.offsetX = aOffsetX;
    }
    return composite;
}

TBaseGlyphLayer& Layer(TGlyphContainer& aGlyph) {
    return *aGlyph.Layers().DefaultMaster();
}

TEST(OutlineModel, BoxesAreRecomputedOnceAfterAChangeAndNeverWhileLoading) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineSimple& simple = Simple(glyph);
    // The layer marks a new outline outdated, so the first read computes.
    EXPECT_TRUE(simple.BoundingBoxesOutdated());
    simple.AddContour(Hump());
    EXPECT_EQ(simple.BoundingBox(), (TDoubleRect{0, 0, 200, 200}));
    EXPECT_FALSE(simple.BoundingBoxesOutdated());
    EXPECT_EQ(simple.BoundingBoxInk(), (TDoubleRect{0, 0, 200, 100}));
    EXPECT_EQ(simple.BoundingBoxOn(), (TDoubleRect{0, 0, 200, 0}));
    // No italic angle: the reverse-slanted box is the ink box.
    EXPECT_EQ(simple.BoundingBoxRevSlanted(), simple.BoundingBoxInk());

    // A contour edited in place through the outline counts as a change.
    simple.Contour(0).Get(1).Coordinate.Y = 400;
    EXPECT_TRUE(simple.BoundingBoxesOutdated());
    EXPECT_EQ(simple.BoundingBoxInk().Bottom, 200);

    // While the glyph loads the stored boxes stand; the load pass makes them current.
    glyph.DoStateChange({gsLoading}, {});
    simple.AddContour(Rect(300, -50, 400, 50));
    EXPECT_EQ(simple.BoundingBoxInk(), (TDoubleRect{0, 0, 200, 200}));
    EXPECT_TRUE(simple.BoundingBoxesOutdated());
    font.InitCompositeConnections();
    EXPECT_FALSE(glyph.States().Contains(gsLoading));
    EXPECT_EQ(simple.BoundingBoxInk(), (TDoubleRect{0, -50, 400, 200}));

    // An outline without a layer keeps what it has; a stated WOFF2 box is current at once.
    TOutlineSimple loose;
    loose.AddContour(Rect(0, 0, 10, 10));
    EXPECT_EQ(loose.BoundingBoxInk(), TDoubleRect{});
    simple.WOFF2ForceBoundingBox(10, -20, 500, 700);
    EXPECT_EQ(simple.BoundingBox(), (TDoubleRect{10, -20, 500, 700}));
    EXPECT_EQ(simple.BoundingBoxInk(), (TDoubleRect{0, -50, 400, 200}));
}

// The ink box takes the on-curve box and adds a curve's extreme only where a control point lies
// outside: also when the contour with that control comes after contours that add nothing, when
// no point of the glyph is on the curve, and for a lone point.
TEST(OutlineModel, InkBoxAddsTheCurvesThatLeaveTheOnCurveBox) {
    struct TPointCase {
        double X, Y;
        bool On;
    };
    struct TCase {
        const char* Name;
        std::vector<std::pair<TBezierCurve, std::vector<TPointCase>>> Contours;
        TDoubleRect Ink, On;
    };
    const std::vector<TPointCase> square = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};
    const std::vector<TCase> cases = {
        {"controls inside the on-curve box",
         {{bcQuadraticTTF, square}, {bcQuadraticTTF, {{20, 0, true}, {50, 80, false}, {80, 0, true}}}},
         {0, 0, 100, 100},
         {0, 0, 100, 100}},
        {"a later contour's control outside",
         {{bcQuadraticTTF, square}, {bcQuadraticTTF, {{20, 0, true}, {50, 300, false}, {80, 0, true}}}},
         {0, 0, 100, 150},
         {0, 0, 100, 100}},
        {"no point on the curve",
         {{bcQuadraticTTF, {{0, 100, false}, {100, 200, false}, {200, 100, false}, {100, 0, false}}}},
         {25, 25, 175, 175},
         {}},
        {"a cubic curve over two controls",
         {{bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}}}},
         {0, 0, 100, 75},
         {0, 0, 100, 0}},
        {"a lone point beside a curve",
         {{bcQuadraticTTF, {{500, 500, true}}},
          {bcQuadraticTTF, {{20, 0, true}, {50, 300, false}, {80, 0, true}}}},
         {20, 0, 500, 500},
         {20, 0, 500, 500}},
    };
    for (const TCase& c : cases) {
        TFontContainer font;
        TOutlineSimple& simple = Simple(font.AddGlyph(TGlyphType::gtSimple));
        for (const auto& [flavour, points] : c.Contours) {
            auto contour = std::make_unique<TContour>(flavour);
            for (const TPointCase& p : points)
                contour->AddNewPointDouble(p.X, p.Y, p.On);
            simple.AddContour(std::move(contour));
        }
        EXPECT_EQ(simple.BoundingBoxInk(), c.Ink) << c.Name;
        EXPECT_EQ(simple.BoundingBoxOn(), c.On) << c.Name;
    }
}

TEST(OutlineModel, ReverseSlantedBoxUndoesTheItalicAngle) {
    TFontContainer font;
    font.DefaultMetricsEx().fItalicAngle = -12;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineSimple& simple = Simple(glyph);
    // A stem slanted by 12 degrees: straight again, it is as wide as at its foot.
    const double lean = 1000 * std::tan(12 * M_PI / 180);
    auto stem = std::make_unique<TContour>(bcQuadraticTTF);
    stem->AddNewPointDouble(100, 0, true);
    stem->AddNewPointDouble(100 + lean, 1000, true);
    stem->AddNewPointDouble(200 + lean, 1000, true);
    stem->AddNewPointDouble(200, 0, true);
    simple.AddContour(std::move(stem));
    const TDoubleRect upright = simple.BoundingBoxRevSlanted();
    EXPECT_NEAR(upright.GetWidth(), 100, 1e-6);
    EXPECT_NEAR(simple.BoundingBoxInk().GetWidth(), 100 + lean, 1e-6);
}

TEST(OutlineModel, CompositeCountsBoxesAndReferencesFollowTheMembers) {
    TFontContainer font;
    TOutlineSimple& a = Simple(font.AddGlyph(TGlyphType::gtSimple));
    a.AddContour(Hump());
    a.AddContour(Rect(0, 0, 10, 10));
    a.InstructionStream().WriteBytes(std::string("\x01\x02\x03", 3));
    TGlyphContainer& b = font.AddGlyph(TGlyphType::gtComposite);
    Composite(b, {0, 0}, 1000);
    TGlyphContainer& c = font.AddGlyph(TGlyphType::gtComposite);
    TOutlineComposite& outer = Composite(c, {1, 0});

    EXPECT_EQ(outer.NumberOfComponentsElements(), 2);
    EXPECT_EQ(outer.NumberOfCompositeContours(), 6);
    EXPECT_EQ(outer.NumberOfCompositePoints(), 21);
    EXPECT_EQ(outer.NumberOfComponentDepth(), 2);
    EXPECT_EQ(outer.SizeOfInstructions(), 9);
    EXPECT_TRUE(outer.UsesGlyph(0));
    EXPECT_FALSE(outer.UsesGlyph(2));
    // Member 1 places glyph a at x = 1000 (both members), member 2 at 0.
    EXPECT_EQ(outer.BoundingBoxInk(), (TDoubleRect{0, 0, 1200, 100}));
    EXPECT_EQ(outer.BoundingBox(), (TDoubleRect{0, 0, 1200, 200}));
    // Nothing is validated with the limits at their start value 0, except an outline of nothing.
    EXPECT_FALSE(outer.AllowValidation());
    EXPECT_TRUE(font.AddGlyph(TGlyphType::gtEmpty).MainOutline()->AllowValidation());
}

TEST(OutlineModel, ProbesFindTheCrossingsOfALine) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineSimple& simple = Simple(glyph);
    simple.AddContour(Rect(100, 0, 180, 700));
    simple.AddContour(Rect(400, 0, 480, 700));
    TCoordinatePoint p;
    ASSERT_TRUE(simple.HasPointOnCenterLeftStem(300, p));
    EXPECT_DOUBLE_EQ(p.X, 140);
    ASSERT_TRUE(simple.HasPointOnOutlineMostLeft(300, p));
    EXPECT_DOUBLE_EQ(p.X, 100);
    ASSERT_TRUE(simple.HasPointOnOutlineMostRight(300, p));
    EXPECT_DOUBLE_EQ(p.X, 480);
    ASSERT_TRUE(simple.HasPointOnOutlineMostTop(150, p));
    EXPECT_DOUBLE_EQ(p.Y, 700);
    ASSERT_TRUE(simple.HasPointOnOutlineVertTopBot(150, p));
    EXPECT_DOUBLE_EQ(p.Y, 700);
    EXPECT_FALSE(simple.HasPointOnOutlineMostLeft(900, p));
    EXPECT_FALSE(font.AddGlyph(TGlyphType::gtEmpty).MainOutline()->HasPointOnOutlineMostLeft(300, p));
}

TEST(OutlineModel, LoadPassDropsForeignMembersAndBreaksSelfReferenceAndCycles) {
    TFontContainer font;
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 100, 100)); // 0
    TOutlineComposite& mixed = Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 99, -1});
    Composite(font.AddGlyph(TGlyphType::gtComposite), {77});   // 2: nothing left
    Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 3}); // 3: itself
    Composite(font.AddGlyph(TGlyphType::gtComposite), {5});    // 4 -> 5
    Composite(font.AddGlyph(TGlyphType::gtComposite), {4, 0}); // 5 -> 4
    Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 7}); // 6 -> 7 -> 8 -> 6
    Composite(font.AddGlyph(TGlyphType::gtComposite), {8});
    Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 6});
    Composite(font.AddGlyph(TGlyphType::gtComposite), {5, 0}); // 9 nests a kept composite
    for (TGlyphContainer* glyph : font)
        glyph->DoStateChange({gsLoading}, {});
    font.InitCompositeConnections();

    ASSERT_EQ(mixed.Members().Count(), 1);
    EXPECT_EQ(mixed.Members().Get(0).GlyphIndexOrg, 0);
    EXPECT_EQ(mixed.BoundingBoxInk(), (TDoubleRect{0, 0, 100, 100}));
    EXPECT_TRUE(Layer(font.Glyph(2)).OutlineIsEmpty());
    EXPECT_TRUE(Layer(font.Glyph(3)).OutlineIsEmpty());
    // The first glyph of the cycle to be checked is emptied; the other then reaches no cycle.
    EXPECT_TRUE(Layer(font.Glyph(4)).OutlineIsEmpty());
    ASSERT_TRUE(Layer(font.Glyph(5)).OutlineIsComposite());
    EXPECT_EQ(font.Glyph(5).MainOutline()->BoundingBoxInk(), (TDoubleRect{0, 0, 100, 100}));
    // A longer cycle is broken at its first glyph as well, through members' members.
    EXPECT_TRUE(Layer(font.Glyph(6)).OutlineIsEmpty());
    EXPECT_TRUE(Layer(font.Glyph(7)).OutlineIsComposite());
    EXPECT_TRUE(Layer(font.Glyph(8)).OutlineIsComposite());
    ASSERT_TRUE(Layer(font.Glyph(9)).OutlineIsComposite());
    EXPECT_EQ(font.Glyph(9).MainOutline()->BoundingBoxInk(), (TDoubleRect{0, 0, 100, 100}));
    for (TGlyphContainer* glyph : font)
        EXPECT_FALSE(glyph->States().Contains(gsLoading));
}

// Every metric of a composite's layer first asks whether it draws anything, an answer kept
// between edits: it follows the members' contours and the composite's own members.
TEST(OutlineModel, ACompositeDrawsWhileSomeMemberHasContours) {
    TFontContainer font;
    TOutlineSimple& first = Simple(font.AddGlyph(TGlyphType::gtSimple));
    TOutlineSimple& second = Simple(font.AddGlyph(TGlyphType::gtSimple));
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtComposite);
    TOutlineComposite& composite = Composite(glyph, {0});
    TOutlineMetrics& metrics = Layer(glyph).Metrics();
    for (int again = 0; again < 2; ++again)
        EXPECT_FALSE(composite.GetHasOutlines()) << again;
    first.AddContour(Rect(30, 0, 40, 10));
    EXPECT_TRUE(composite.GetHasOutlines());
    EXPECT_EQ(metrics.ValueLSBSlanted(), 30);
    first.Contours().Clear();
    EXPECT_FALSE(composite.GetHasOutlines());
    second.AddContour(Rect(50, 0, 60, 10));
    EXPECT_FALSE(composite.GetHasOutlines());
    composite.Members().Add().GlyphIndexOrg = 1;
    EXPECT_TRUE(composite.GetHasOutlines());
    EXPECT_EQ(metrics.ValueLSBSlanted(), 50);
    composite.Members().Delete(1);
    EXPECT_FALSE(composite.GetHasOutlines());
}

TEST(OutlineModel, HostileCompositesCostNoMoreThanTheFontAllows) {
    // A cycle the load pass never saw, a 10,000 deep chain and a chain where every level places
    // the next twice (2^40 placements unbounded): each question ends.
    TFontContainer font;
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 10, 10));
    Composite(font.AddGlyph(TGlyphType::gtComposite), {2, 0});
    Composite(font.AddGlyph(TGlyphType::gtComposite), {1, 0});
    const int deep = 10000;
    for (int i = 0, previous = 0; i < deep; ++i) {
        TGlyphContainer& link = font.AddGlyph(TGlyphType::gtComposite);
        Composite(link, {previous});
        previous = link.GlyphIndex();
    }
    for (int i = 0, previous = 0; i <= 40; ++i) {
        TGlyphContainer& level = font.AddGlyph(TGlyphType::gtComposite);
        Composite(level, {previous, previous});
        previous = level.GlyphIndex();
    }

    const TOutlineBase& cyclic = *font.Glyph(1).MainOutline();
    EXPECT_EQ(cyclic.BoundingBoxInk(), (TDoubleRect{0, 0, 10, 10}));
    EXPECT_GE(cyclic.NumberOfCompositeContours(), 1);
    EXPECT_TRUE(cyclic.UsesGlyph(1));

    const TOutlineBase& chain = *font.Glyph(2 + deep).MainOutline();
    EXPECT_TRUE(chain.UsesGlyph(0));
    // The whole chain is walked, past the outlines a short list of those seen holds.
    EXPECT_FALSE(chain.UsesGlyph(1));
    EXPECT_TRUE(font.Glyph(2 + deep).MainOutline()->UsesGlyph(3));
    EXPECT_LE(chain.NumberOfComponentDepth(), TOutlineComposite::cMaxComponentDepth + 1);
    // Past the depth limit members give no contours: the chain's end draws nothing.
    EXPECT_FALSE(chain.GetHasOutlines());

    const TOutlineBase& fan = *font.Glyph(font.Count() - 1).MainOutline();
    EXPECT_TRUE(fan.UsesGlyph(0));
    EXPECT_LE(fan.NumberOfCompositeContours(), TOutlineComposite::cMaxMemberPlacements);
    EXPECT_EQ(fan.BoundingBoxInk(), (TDoubleRect{0, 0, 10, 10}));

    // A composite placing a hundred composites: more wait to be looked into than the short list
    // holds, and the glyphs placed by the first and by the last of them are both found.
    const int firstTarget = font.AddGlyph(TGlyphType::gtSimple).GlyphIndex();
    const int lastTarget = font.AddGlyph(TGlyphType::gtSimple).GlyphIndex();
    std::vector<int> wide;
    for (int i = 0; i < 100; ++i) {
        TGlyphContainer& member = font.AddGlyph(TGlyphType::gtComposite);
        Composite(member, {i == 0 ? firstTarget : i == 99 ? lastTarget : 0});
        wide.push_back(member.GlyphIndex());
    }
    TGlyphContainer& wideGlyph = font.AddGlyph(TGlyphType::gtComposite);
    Composite(wideGlyph, wide);
    const TOutlineBase& spread = *wideGlyph.MainOutline();
    EXPECT_TRUE(spread.UsesGlyph(firstTarget));
    EXPECT_TRUE(spread.UsesGlyph(lastTarget));
    EXPECT_TRUE(spread.UsesGlyph(wide[50]));
    EXPECT_FALSE(spread.UsesGlyph(1));
}

TEST(OutlineModel, DecomposeCompositesThatUseGlyphFlattensEveryUser) {
    TFontContainer font;
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 100, 100)); // 0
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 50, 50));   // 1
    Composite(font.AddGlyph(TGlyphType::gtComposite), {3}, 7);                    // 2 -> 3 -> 0
    Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 1}, 300);               // 3
    Composite(font.AddGlyph(TGlyphType::gtComposite), {1});                       // 4: keeps
    font.DecomposeCompositesThatUseGlyph(0);

    for (int user : {2, 3}) {
        TBaseGlyphLayer& layer = Layer(font.Glyph(user));
        ASSERT_TRUE(layer.OutlineIsSimple()) << user;
        EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 2);
    }
    EXPECT_EQ(font.Glyph(2).MainOutline()->BoundingBoxInk(), (TDoubleRect{307, 0, 407, 100}));
    EXPECT_EQ(font.Glyph(3).MainOutline()->BoundingBoxInk(), (TDoubleRect{300, 0, 400, 100}));
    EXPECT_TRUE(Layer(font.Glyph(4)).OutlineIsComposite());
}

TEST(OutlineModel, LayerKindChanges) {
    TFontContainer font;
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 100, 100));
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
    TBaseGlyphLayer& layer = Layer(glyph);
    layer.OutlineConvertToSimple();
    ASSERT_TRUE(layer.OutlineIsSimple());
    EXPECT_EQ(layer.GetOutlineSimple()->ContourCount(), 0);
    EXPECT_EQ(layer.OutlineTypeString(), "Simple");
    layer.NormalizeEmptyOutline();
    EXPECT_TRUE(layer.OutlineIsEmpty());

    TOutlineComposite& composite = Composite(glyph, {0}, 20);
    composite.Members().Get(0).xScale = 2;
    layer.ResetComposites();
    EXPECT_TRUE(composite.Members().Get(0).IsIdentity());
    composite.Members().Get(0).offsetX = 5;
    layer.OutlineConvertToSimple();
    ASSERT_TRUE(layer.OutlineIsSimple());
    EXPECT_EQ(layer.Outline()->BoundingBoxInk(), (TDoubleRect{5, 0, 105, 100}));
    EXPECT_EQ(layer.Outline()->Parent(), &layer);
}

TEST(OutlineModel, BoundingBoxByModeAndMetricsIssues) {
    TFontContainer font;
    font.GlobalMetrics().fUnitsPerEm = 1000;
    TVariationMetrics& metrics = font.FontMasters().AddDefault().Metrics();
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
    TBaseGlyphLayer& layer = Layer(glyph);
    layer.Metrics().InitMetrics(0, 600);
    metrics.f_hcla = 900;
    metrics.f_hcld = -250;
    EXPECT_EQ(layer.BoundingBoxByMode(TGlyphDrawMode::gdmMonochrome), (TDoubleRect{0, -250, 600, 900}));
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Rect(10, 0, 500, 700));
    EXPECT_EQ(layer.BoundingBoxByMode(TGlyphDrawMode::gdmMonochrome), (TDoubleRect{10, 0, 500, 700}));
    EXPECT_FALSE(layer.HasOutlineMetricsIssues());
    simple.AddContour(Rect(16000, 0, 16384, 10));
    EXPECT_TRUE(layer.HasOutlineMetricsIssues());

    // A letter needs an advance; a mark of no width is fine.
    InitializeUnicodeDatabase();
    TGlyphContainer& letter = font.AddGlyph(TGlyphType::gtSimple);
    Simple(letter).AddContour(Rect(0, 0, 100, 100));
    letter.CodePoints().push_back(0x61);
    EXPECT_TRUE(Layer(letter).HasOutlineMetricsIssues());
    letter.SetOTType(gotMark);
    EXPECT_FALSE(Layer(letter).HasOutlineMetricsIssues());
    FinalizeUnicodeDatabase();
}

TEST(OutlineModel, MovingAMemberGlyphKeepsScaledCompositesInPlace) {
    TFontContainer font;
    TGlyphContainer& base = font.AddGlyph(TGlyphType::gtSimple);
    Simple(base).AddContour(Rect(0, 0, 100, 100));
    TOutlineComposite& composite = Composite(font.AddGlyph(TGlyphType::gtComposite), {0});
    TCompositeMember& member = composite.Members().Get(0);
    member.xScale = 2;
    member.scale01 = 0.5;
    const TDoubleRect before = composite.BoundingBox();
    Layer(base).GetOutlineSimple()->Contours().Move(30, 0);
    font.MoveCompositeMembers(base, -30);
    EXPECT_EQ(composite.BoundingBox(), before);
}

TEST(OutlineModel, MaskCopiesAndSwaps) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
    EXPECT_EQ(layer.Mask()->GlyphType(), TGlyphType::gtEmpty);
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    simple.AddContour(Rect(0, 0, 10, 10));
    simple.AddContour(Rect(20, 0, 30, 10));
    TContourSelection second;
    second.AddSelection(1);
    layer.CopyToMask(false, &second);
    ASSERT_EQ(layer.Mask()->NumberOfContours(), 1);
    // Adding with nothing selected still makes the mask a copy of the whole outline.
    layer.CopyToMask(true);
    EXPECT_EQ(layer.Mask()->NumberOfContours(), 2);

    layer.ClearMask();
    Composite(glyph, {});
    layer.SwapWithMask();
    EXPECT_TRUE(layer.OutlineIsEmpty());
    EXPECT_EQ(layer.Mask()->GlyphType(), TGlyphType::gtComposite);
    // A composite mask takes no copies.
    layer.CopyToMask(false);
    EXPECT_EQ(layer.Mask()->GlyphType(), TGlyphType::gtComposite);
    // Swapped back, both outlines stay the layer's: an edit of the mask is a change of the layer,
    // and one of the outline reaches its checks too.
    layer.SwapWithMask();
    glyph.Layers().ResetStates();
    layer.Mask()->MoveOutline(5, 0);
    EXPECT_TRUE(layer.States() & LayerStateBit(lsOutlineChanged));
    EXPECT_EQ(layer.Mask()->Parent(), &layer);
    EXPECT_EQ(layer.Outline()->Parent(), &layer);
    glyph.Layers().ResetStates();
    layer.Outline()->MoveOutline(5, 0);
    EXPECT_TRUE(glyph.Layers().States() & LayerStateBit(lsOutlineChanged));
}

} // namespace

namespace {

TEST(SelectedGlyphList, StaysSortedAndUnique) {
    TSelectedGlyphList list;
    for (int32_t index : {7, 3, 5, 5})
        list.SetSelected(index, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), 3);
    EXPECT_EQ(list.Items(2), 7);
    list.SetSelected(5, false);
    EXPECT_FALSE(list.GetSelected(5));
    EXPECT_EQ(list.Count(), 2);
    list.DeleteLast(1);
    EXPECT_TRUE(list.GetSelected(3));
    EXPECT_FALSE(list.GetSelected(7));
    list.DeleteLast(10);
    EXPECT_EQ(list.Count(), 0);

    // A stream in any order is searched sorted.
    foundation::TMemoryStream stream;
    TIntegerList{9, 2, 4}.SaveToStream(stream);
    stream.SetPosition(0);
    list.LoadFromStream(stream);
    EXPECT_TRUE(list.GetSelected(4));
    EXPECT_EQ(list.Items(0), 2);
    TSelectedGlyphList other;
    other.SelectSingleGlyph(4);
    list.Exclude(other);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.Items(2), std::exception);
}

} // namespace

namespace {

TEST(FontContainerNames, ReplaceNameVariablesFillsThePlaceholders) {
    TFontContainer font;
    font.GlobalMetrics().fFontName.SetDefaultName("Orbis");
    font.GlobalMetrics().fNameCopyright.SetDefaultName("Copyright <Family>");
    font.ReplaceNameVariables();
    EXPECT_EQ(font.GlobalMetrics().fNameCopyright.DefaultName(), "Copyright Orbis");
}

} // namespace

namespace {

TEST(OutlineModel, BezierConversionKeepsTheInk) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TOutlineSimple& simple = *glyph.Layers().DefaultMaster()->GetOutlineSimple();
    simple.AddContour(Hump());
    glyph.SetAllBezierCurves(bcCubicCFF, 1);
    ASSERT_EQ(simple.ContourCount(), 1);
    EXPECT_EQ(simple.Contour(0).BezierCurve(), bcCubicCFF);
    const TDoubleRect ink = simple.BoundingBoxInk();
    // The cubic control points are rounded to whole units: the peak moves by a quarter unit.
    EXPECT_NEAR(ink.Bottom, 100, 0.5);
    EXPECT_NEAR(ink.Right, 200, 1e-6);
}

} // namespace

namespace {

TEST(OutlineModel, SideBearingsMoveTheOutline) {
    TFontContainer font;
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    TBaseGlyphLayer& layer = Layer(glyph);
    layer.GetOutlineSimple()->AddContour(Rect(30, 0, 130, 100));
    layer.Metrics().InitMetrics(30, 200, 100);
    layer.SetLSBValueInk14(50);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk(), (TDoubleRect{50, 0, 150, 100}));
    EXPECT_DOUBLE_EQ(layer.Metrics().AW(), 220);
    EXPECT_DOUBLE_EQ(layer.Metrics().RSB(), 70);
    layer.InitSB(10, 40);
    EXPECT_EQ(layer.Outline()->BoundingBoxInk().Left, 10);
    EXPECT_DOUBLE_EQ(layer.Metrics().AW(), 150);
    // A composite moves its members.
    TOutlineComposite& composite = Composite(font.AddGlyph(TGlyphType::gtComposite), {0});
    composite.MoveOutline(5, 7);
    EXPECT_EQ(composite.Members().Get(0).offsetX, 5);
    EXPECT_EQ(composite.Members().Get(0).offsetY, 7);
}

} // namespace

namespace {

TEST(OutlineModel, WrittenCompositeStatesTheBoxOfItsMembers) {
    TFontContainer font;
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 100, 100));
    TOutlineComposite& composite = Composite(font.AddGlyph(TGlyphType::gtComposite), {0}, 20);
    composite.WOFF2ForceBoundingBox(0, 0, 1, 1);
    composite.Members().Get(0).offsetY = -5;
    foundation::TMemoryStream stream;
    composite.SaveToStreamTTF(stream, false, false);
    const std::string bytes = stream.AsBytes();
    auto int16At = [&](size_t aAt) { return int16_t(uint8_t(bytes[aAt]) << 8 | uint8_t(bytes[aAt + 1])); };
    EXPECT_EQ(int16At(2), 20);
    EXPECT_EQ(int16At(4), -5);
    EXPECT_EQ(int16At(6), 120);
    EXPECT_EQ(int16At(8), 95);
}

} // namespace

namespace {

TEST(OutlineModel, GlyphMarksItsMembersGenericOnceEach) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Rect(0, 0, 100, 100)); // 0
    Composite(font.AddGlyph(TGlyphType::gtComposite), {2, 0});                    // 1 -> 2 -> 1
    Composite(font.AddGlyph(TGlyphType::gtComposite), {1});                       // 2
    font.AddGlyph(TGlyphType::gtSimple);                                          // 3: unused
    font.Glyph(1).MarkGeneric(nullptr);
    for (int i : {0, 1, 2})
        EXPECT_TRUE(font.Glyph(i).States().Contains(gsGeneric)) << i;
    EXPECT_FALSE(font.Glyph(3).States().Contains(gsGeneric));
    EXPECT_EQ(font.Glyph(1).BoundingBoxInk(nullptr), (TDoubleRect{0, 0, 100, 100}));
    TFontMasterReferenceList masters;
    font.Glyph(1).CollectMasters(masters);
    font.Glyph(2).CollectMasters(masters);
    EXPECT_EQ(masters.size(), 1u);
}

} // namespace

namespace {

TEST(OutlineModel, MembersFollowTheirGlyphsThroughInsertsMovesAndDeletes) {
    TFontContainer font;
    TGlyphContainer& a = font.AddGlyph(TGlyphType::gtSimple);
    Simple(a).AddContour(Rect(0, 0, 100, 100));
    TGlyphContainer& b = font.AddGlyph(TGlyphType::gtSimple);
    Simple(b).AddContour(Rect(0, 0, 30, 300));
    // Connected by the font's pass, and one member left named only by its number.
    TOutlineComposite& connected = Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 1});
    connected.Members().Get(1).offsetX = 200;
    font.InitCompositeConnections();
    TOutlineComposite& named = Composite(font.AddGlyph(TGlyphType::gtComposite), {1});
    ASSERT_EQ(connected.Members().Get(0).GlyphContainer(), &a);
    ASSERT_EQ(named.Members().Get(0).GlyphContainer(), nullptr);
    const TDoubleRect box = connected.BoundingBoxInk();

    font.BeginUpdate();
    font.InsertGlyph(0, TGlyphType::gtSimple);
    font.InsertGlyph(2, TGlyphType::gtEmpty);
    font.EndUpdate();
    ASSERT_EQ(a.GlyphIndex(), 1);
    ASSERT_EQ(b.GlyphIndex(), 3);
    EXPECT_EQ(connected.Members().Get(0).GlyphIndexOrg, 1);
    EXPECT_EQ(connected.Members().Get(1).GlyphIndexOrg, 3);
    EXPECT_EQ(named.Members().Get(0).GlyphIndexOrg, 3);
    EXPECT_EQ(named.Members().Get(0).GlyphContainer(), &b);
    EXPECT_EQ(connected.BoundingBoxInk(), box);

    // A glyph that leaves: the composite that placed it keeps its look as contours.
    TGlyphContainer& user = *connected.Parent()->Glyph();
    font.BeginUpdate();
    a.MarkForDeletion();
    font.EndUpdate();
    ASSERT_EQ(b.GlyphIndex(), 2);
    TBaseGlyphLayer& layer = Layer(user);
    ASSERT_TRUE(layer.OutlineIsSimple());
    EXPECT_EQ(layer.Outline()->BoundingBoxInk(), box);
    EXPECT_EQ(layer.Outline()->NumberOfContours(), 2);
    EXPECT_EQ(Layer(*named.Parent()->Glyph()).GetOutlineComposite()->Members().Get(0).GlyphIndexOrg, 2);
    // A copy names its glyph by number only.
    TCompositeMember copy = named.Members().Get(0);
    EXPECT_EQ(copy.GlyphContainer(), nullptr);
    EXPECT_EQ(copy.GlyphIndexOrg, 2);
}

} // namespace
// A composite measures members moved or scaled along the axes on their own boxes: flipped,
// squashed and shifted members, a rotated one and a nested composite next to them, give the boxes
// of the decomposed outline.
TEST(OutlineModel, CompositeBoxesEqualTheDecomposedOutlineForEveryTransform) {
    struct TCase {
        const char* Name;
        double OffsetX, OffsetY, XScale, YScale, Scale01, Scale10;
    };
    const TCase cases[] = {
        {"moved", 30, -40, 1, 1, 0, 0},          {"scaled", 5, 7, 2, 0.5, 0, 0},
        {"flipped in x", 0, 0, -1, 1, 0, 0},     {"flipped in y", 10, 0, 1, -0.5, 0, 0},
        {"flipped in both", 3, 4, -2, -3, 0, 0}, {"collapsed", 8, 9, 0, 1, 0, 0},
        {"rotated", 0, 0, 0, 0, 1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFontContainer font;
        Simple(font.AddGlyph(TGlyphType::gtSimple)).AddContour(Hump());                           // 0
        Composite(font.AddGlyph(TGlyphType::gtComposite), {0}, -500);                             // 1
        TOutlineComposite& composite = Composite(font.AddGlyph(TGlyphType::gtComposite), {0, 1}); // 2
        TCompositeMember& member = composite.Members().Get(0);
        member.offsetX = c.OffsetX, member.offsetY = c.OffsetY;
        member.xScale = c.XScale, member.yScale = c.YScale;
        member.scale01 = c.Scale01, member.scale10 = c.Scale10;
        composite.Changed();
        TOutlineSimple decomposed(&Layer(font.Glyph(2)));
        composite.ConvertToSimple(decomposed.Contours(), 0, 0, 1, 1, 0, 0, false, composite.MemberSource());
        EXPECT_EQ(composite.BoundingBox(), decomposed.BoundingBox());
        EXPECT_EQ(composite.BoundingBoxOn(), decomposed.BoundingBoxOn());
        EXPECT_EQ(composite.BoundingBoxInk(), decomposed.BoundingBoxInk());
        EXPECT_EQ(composite.BoundingBoxRevSlanted(), decomposed.BoundingBoxInk());
    }
}

// Layers make their mask at its first use. Until then a layer must write, and behave, as one that
// holds the empty mask, and the first read of it is no change of the layer.
TEST(OutlineModel, AMaskNotYetMadeActsAsTheEmptyOne) {
    TFontContainer font;
    TGlyphLayerMaster& touched = *font.AddGlyph(TGlyphType::gtSimple).Layers().DefaultMaster();
    TGlyphLayerMaster& untouched = *font.AddGlyph(TGlyphType::gtSimple).Layers().DefaultMaster();
    const auto forms = [](const TGlyphLayerMaster& aLayer) {
        foundation::TMemoryStream mask, universal;
        aLayer.SaveMaskToStream(mask);
        aLayer.SaveToUniversalStream(universal);
        return mask.AsBytes() + '|' + universal.AsBytes();
    };
    const std::string before = forms(untouched);
    touched.Owner()->ResetStates();
    ASSERT_EQ(touched.Mask()->GlyphType(), TGlyphType::gtEmpty);
    EXPECT_EQ(touched.States(), 0);
    EXPECT_EQ(forms(touched), before);
    EXPECT_EQ(forms(untouched), before);

    // The first edit of a mask never made still tells the layer.
    font.Glyph(1).Layers().ResetStates();
    untouched.ClearMask();
    EXPECT_TRUE(untouched.States() & LayerStateBit(lsOutlineChanged));
    TGlyphLayerMaster& swapped = *font.AddGlyph(TGlyphType::gtSimple).Layers().DefaultMaster();
    swapped.GetOutlineSimple()->AddContour(Rect(0, 0, 10, 10));
    swapped.SwapWithMask();
    EXPECT_TRUE(swapped.OutlineIsEmpty());
    EXPECT_EQ(swapped.Mask()->NumberOfContours(), 1);
    EXPECT_EQ(swapped.Mask()->Parent(), &swapped);

    // A mask read from its stream form lands in a layer that had none.
    foundation::TMemoryStream stream;
    swapped.SaveMaskToStream(stream);
    TGlyphLayerMaster& read = *font.AddGlyph(TGlyphType::gtSimple).Layers().DefaultMaster();
    stream.SetPosition(0);
    read.LoadMaskFromStream(stream);
    EXPECT_EQ(read.Mask()->NumberOfContours(), 1);
}
