// Editing, measuring and hit tests of simple and composite outlines and the layer operations that
// reach them: points by running index, new contours and points, hinting, scaling, ink boxes of
// contour ranges and members, selections by rectangle, contour and position, member editing and
// repairs, duplicating layers, the logo and drawing the mask.
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecanvas.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/outlinestreams.h"
#include "fontengine/outlines/tests/testcontours.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fontengine;
using fontengine::testcontours::Rect;

namespace {

// Dereferences the default master without a check, so the glyph passed in must already have one;
// glyphs made by AddGlyph in these tests are relied on to bring it along.
TGlyphLayerMaster& Layer(TGlyphContainer& aGlyph) {
    return *aGlyph.Layers().DefaultMaster();
}

// Counts what a layer hears of its outline and its metrics.
struct TCountingLayer : TGlyphLayerMaster {
    // Built with no glyph behind it, so tests on this layer have to stay with operations that need
    // neither a glyph nor a font.
    TCountingLayer() : TGlyphLayerMaster(nullptr) {}
    int OutlineChanges = 0, MetricsChanges = 0;
    // Both overrides replace the base handlers and do not call them, so a test on this layer sees
    // the notification itself and none of the base class's reaction to it.
    void OutlineChanged() override { ++OutlineChanges; }
    void MetricsChanged() override { ++MetricsChanges; }
};

// Makes a quadratic contour whose points are all on the curve. With two points it gives the
// degenerate contour that the ink box tests need, one that encloses no area.
std::unique_ptr<TContour> Line(std::initializer_list<std::pair<double, double>> aPoints) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    for (auto [x, y] : aPoints)
        c->AddNewPointDouble(x, y, true);
    return c;
}

// Glyph 0 a square (0..100), glyph 1 a square (200..300), glyph 2 empty, then composites.
class Outlines : public ::testing::Test {
protected:
    // The tests address these three glyphs by index, and the first composite a test makes becomes
    // glyph 3. Adding or reordering glyphs here shifts those numbers and breaks tests that name
    // them.
    void SetUp() override {
        Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple().AddContour(Rect(0, 0, 100, 100));
        Layer(font.AddGlyph(TGlyphType::gtSimple)).CreateOutlineSimple().AddContour(Rect(200, 0, 300, 100));
        Layer(font.AddGlyph(TGlyphType::gtEmpty)).CreateOutlineEmpty();
    }
    // Each pair is a glyph index and a horizontal offset, and the index must belong to a glyph
    // already in the font. Members are linked directly through SetGlyphContainer instead of
    // AddGlyphMember, so the refusals of the latter are not exercised here. Callers keep the
    // returned reference while they add more glyphs, which relies on the font not moving its
    // existing layers.
    TGlyphLayerMaster& NewComposite(std::initializer_list<std::pair<int, double>> aMembers) {
        TGlyphLayerMaster& layer = Layer(font.AddGlyph(TGlyphType::gtComposite));
        TOutlineComposite& composite = layer.CreateOutlineComposite();
        for (auto [index, offsetX] : aMembers) {
            // GlyphIndexOrg is not set here although the repair test reads it back, so it has to
            // follow from linking the container.
            TCompositeMember& member = composite.Members().Add();
            member.SetGlyphContainer(&font.Glyph(index));
            member.offsetX = offsetX;
        }
        return layer;
    }
    TFontContainer font;
};

TEST(SimpleOutline, PointsByRunningIndexNewContoursAndHinting) {
    TCountingLayer layer;
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    int& changes = layer.OutlineChanges;
    // Making the outline is itself reported as a change, so the count starts again here to cover
    // just the edits below.
    changes = 0;
    EXPECT_EQ(simple.AddNewContour(10, 20, true), 0);
    simple.AddNextPoint(0, 30, 40, false);
    simple.AddNextPoint(1, 99, 99, true); // no such contour: nothing
    EXPECT_EQ(simple.AddNewContour(50, 60, true), 1);
    // Two new contours and one added point make three. The call for contour 99 changes nothing and
    // so must not be reported either.
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(simple.ContourCount(), 2);
    EXPECT_EQ(simple.Contour(0).Count(), 2);
    EXPECT_EQ(simple.Contour(1).BezierCurve(), bcQuadraticTTF);

    // GetPoint and HasHintingData are asked through the base type, as code that does not know the
    // outline's kind would ask them.
    const TOutlineBase& base = simple;
    struct TCase {
        int Index;
        double X;
        bool OnCurve, Found;
    };
    // The running index goes on across contours: contour 0 holds points 0 and 1, so index 2 is the
    // first point of contour 1, with X 50. Index 3 is one past the last point and -1 lies before
    // the first; both must give null and not a neighbouring point.
    for (const TCase& c : {TCase{0, 10, true, true}, TCase{1, 30, false, true}, TCase{2, 50, true, true},
                           TCase{3, 0, false, false}, TCase{-1, 0, false, false}}) {
        const TTrueTypePoint* point = base.GetPoint(c.Index);
        ASSERT_EQ(point != nullptr, c.Found) << c.Index;
        // A null that was expected has passed the check above, and there is no point left to
        // compare.
        if (!point) continue;
        EXPECT_EQ(point->Coordinate.X, c.X) << c.Index;
        EXPECT_EQ(point->OnCurve, c.OnCurve) << c.Index;
    }
    EXPECT_EQ(TOutlineEmpty().GetPoint(0), nullptr);

    EXPECT_FALSE(base.HasHintingData());
    foundation::TMemoryStream source(std::string("\x01\x02\x03\x04", 4));
    // A count of 0 copies nothing and returns 0, the number of bytes copied.
    EXPECT_EQ(simple.HintingDataCopyFrom(source, 0), 0);
    EXPECT_EQ(simple.HintingDataCopyFrom(source, 3), 3);
    // Placing the source at 3 makes the single byte copied next the fourth. The outline should
    // then hold all four bytes in order, which shows that a second copy is added after the first
    // and does not replace it.
    source.SetPosition(3);
    EXPECT_EQ(simple.HintingDataCopyFrom(source, 1), 1) << "appended";
    EXPECT_EQ(simple.InstructionStream().AsBytes(), std::string("\x01\x02\x03\x04", 4));
    EXPECT_TRUE(base.HasHintingData());
    changes = 0;
    simple.RemoveHintingData();
    EXPECT_FALSE(simple.HasHintingData());
    // Dropping the instructions counts as one change of the outline, just as an edit of its points
    // does.
    EXPECT_EQ(changes, 1);
}

// A layer hears of every change of the outline it holds, of its mask as a change of the layer, and
// of nothing once an outline has left it; of its own metrics, not of scratch metrics measuring it.
TEST(LayerChanges, TheLayerHearsWhatItHoldsAndNothingElse) {
    TCountingLayer layer;
    layer.CreateOutlineSimple().AddNewContour(0, 0, true);
    // One change for making the outline and one for its new contour.
    EXPECT_EQ(layer.OutlineChanges, 2);

    // Clears the state bits left by the edits above, so that what is read below can come only from
    // the mask calls.
    layer.RestoreStates(0);
    EXPECT_NE(layer.Mask(), nullptr);
    EXPECT_EQ(layer.States(), 0) << "the empty mask a layer starts with is no change";
    // Kept for the comparison of addresses below and never dereferenced: CopyToMask puts another
    // object in place, so a mask pointer held across that call no longer names the layer's mask.
    auto* mask = static_cast<TGlyphLayerNew&>(layer).Mask();
    layer.CopyToMask(false);
    EXPECT_NE(layer.States() & LayerStateBit(lsOutlineChanged), 0);
    EXPECT_EQ(layer.OutlineChanges, 2) << "a mask edit is no change of the outline";
    EXPECT_NE(layer.Mask(), mask);

    // The swap brings another outline into place and counts once, taking the total from 2 to 3.
    // Later expectations are written relative to this value.
    layer.SwapWithMask();
    const int afterSwap = layer.OutlineChanges;
    EXPECT_EQ(afterSwap, 3);
    // The cast holds because the outline that the swap moved into the mask was made simple at the
    // top of the test.
    static_cast<TOutlineSimple*>(layer.Mask())->AddNewContour(5, 5, true);
    EXPECT_EQ(layer.OutlineChanges, afterSwap) << "the former outline is now the mask";
    // The outline now in place is the former mask, a copy of the simple outline, so it can be
    // edited as simple, and its edits have to reach the layer from now on.
    layer.GetOutlineSimple()->AddNewContour(5, 5, true);
    EXPECT_EQ(layer.OutlineChanges, afterSwap + 1);

    // Taking the outline out is not reported: the count is still afterSwap + 1 after both the
    // taking and the edit that follows. Ownership passes to the caller until ReplaceOutline hands
    // it back.
    std::unique_ptr<TOutlineBase> taken = layer.Main().TakeOutline();
    static_cast<TOutlineSimple&>(*taken).AddNewContour(9, 9, true);
    EXPECT_EQ(layer.OutlineChanges, afterSwap + 1) << "an outline handed out tells nobody";
    // Being constructed with the layer is not enough to be heard. The layer has to hold the
    // outline, or each temporary outline used for a calculation would mark the glyph as changed.
    TOutlineSimple loose(&layer);
    loose.AddNewContour(1, 1, true);
    EXPECT_EQ(layer.OutlineChanges, afterSwap + 1) << "nor does a scratch outline of the layer";
    layer.Main().ReplaceOutline(std::move(taken));
    // Putting the outline back counts once; the contour added while it was out is not counted in
    // addition.
    EXPECT_EQ(layer.OutlineChanges, afterSwap + 2);

    layer.Metrics().InitAW(500);
    EXPECT_EQ(layer.MetricsChanges, 1);
    // These metrics know the layer but are not the layer's own. Setting a value and an expression
    // on them must neither be reported nor alter the 500 stored above.
    TOutlineMetrics scratch(&layer);
    scratch.InitAW(700);
    scratch.SetExpression(0, "=A");
    EXPECT_EQ(layer.MetricsChanges, 1);
    EXPECT_EQ(layer.Metrics().AW(), 500);
}

// The layer answers its outline's kind without reading the outline: whatever puts an outline in
// place or takes it away must keep that answer true.
TEST(LayerChanges, TheOutlineKindFollowsEveryWayAnOutlineComesAndGoes) {
    TCountingLayer layer;
    // Takes the kind from the outline actually in place and compares the layer's quick answers
    // with it. A missing outline counts as empty, so the check also holds between TakeOutline and
    // ReplaceOutline.
    const auto expectKind = [&](const char* aStep) {
        const TOutlineBase* outline = layer.Outline();
        const TGlyphType kind = outline ? outline->GlyphType() : TGlyphType::gtEmpty;
        EXPECT_EQ(layer.OutlineIsEmpty(), kind == TGlyphType::gtEmpty) << aStep;
        EXPECT_EQ(layer.OutlineIsSimple(), kind == TGlyphType::gtSimple) << aStep;
        EXPECT_EQ(layer.OutlineIsComposite(), kind == TGlyphType::gtComposite) << aStep;
        EXPECT_EQ(layer.GetOutlineComposite() != nullptr, kind == TGlyphType::gtComposite) << aStep;
    };
    expectKind("a new layer");
    layer.CreateOutlineComposite();
    expectKind("made composite");
    ASSERT_TRUE(layer.OutlineIsComposite());
    // While the outline is out, the layer must answer empty and not go on saying composite, or
    // callers would ask for members of an outline that is no longer there.
    std::unique_ptr<TOutlineBase> taken = layer.Main().TakeOutline();
    expectKind("outline handed out");
    EXPECT_TRUE(layer.OutlineIsEmpty());
    layer.Main().ReplaceOutline(std::move(taken));
    expectKind("composite put back");
    // The composite has no members, so decomposing gives a simple outline with no contours. The
    // kind changes to simple all the same and becomes empty only with Normalize below.
    layer.Main().Decompose(nullptr, nullptr);
    expectKind("decomposed");
    EXPECT_TRUE(layer.OutlineIsSimple());
    layer.Main().Normalize();
    expectKind("normalised without contours");
    EXPECT_TRUE(layer.OutlineIsEmpty());
    layer.CreateOutlineSimple().AddNewContour(0, 0, true);
    expectKind("made simple");
    // The mask has not been filled, so the swap leaves the layer with an empty outline and parks
    // the simple one in the mask, from where the second swap fetches it.
    layer.SwapWithMask();
    expectKind("swapped with the empty mask");
    EXPECT_TRUE(layer.OutlineIsEmpty());
    layer.SwapWithMask();
    expectKind("swapped back");
    EXPECT_TRUE(layer.OutlineIsSimple());

    // A layer read back from its stream form, mask included.
    foundation::TMemoryStream stream;
    layer.SaveOutlineToStream(stream);
    TCountingLayer read;
    // Writing leaves the stream at its end, so it has to be rewound before the second layer can
    // read it.
    stream.SetPosition(0);
    // Loading is one more way for an outline to arrive, and it too must update the kind that the
    // layer answers.
    read.LoadOutlineFromStream(stream, cPreciseStreamVersion);
    EXPECT_TRUE(read.OutlineIsSimple());
}

// An outline makes its instruction stream at the first write. Until then it must count, read and
// write as one holding an empty stream, and a stream once handed out stays good when cleared.
TEST(OutlineHinting, AnOutlineWithoutInstructionsActsAsOneWithAnEmptyStream) {
    // Gives the two byte forms an outline writes, the whole outline and its hinting block, so that
    // two outlines can be compared by what they would store.
    const auto forms = [](const auto& aOutline) {
        foundation::TMemoryStream precise, hinting;
        aOutline.PreciseSaveToStream(precise);
        aOutline.SaveHintingDataToStream(hinting);
        return std::make_pair(precise.AsBytes(), hinting.AsBytes());
    };
    // Takes two outlines with equal content: the first has never been given instructions, the
    // second gets some and loses them again. It is generic so that simple and composite outlines
    // go through the same steps.
    const auto check = [&](auto& aUntouched, auto& aEmptied) {
        aEmptied.InstructionStream().WriteBytes(std::string("\x01\x02", 2));
        aEmptied.RemoveHintingData();
        // Reading through a const reference keeps to the read access, which must answer for a
        // stream not made yet. Asking the non-const outline would use the access meant for
        // writing.
        const auto& untouched = aUntouched;
        EXPECT_EQ(untouched.InstructionStream().AsBytes(), "");
        EXPECT_EQ(untouched.SizeOfInstructions(), 0);
        EXPECT_FALSE(untouched.HasHintingData());
        // Compared before anything is written to the first outline; afterwards the two no longer
        // stand for never written and emptied.
        EXPECT_EQ(forms(aUntouched), forms(aEmptied));

        // The reference is held across RemoveHintingData on purpose. Clearing has to empty the
        // same stream object: if it were replaced or destroyed, this reference would dangle.
        foundation::TMemoryStream& held = aEmptied.InstructionStream();
        held.WriteBytes(std::string("\x07", 1));
        aEmptied.RemoveHintingData();
        held.WriteBytes(std::string("\x08\x09", 2));
        // Exactly the two new bytes are expected, so clearing must drop the earlier byte and also
        // put the write position back to the start.
        EXPECT_EQ(aEmptied.InstructionStream().AsBytes(), std::string("\x08\x09", 2));
        EXPECT_EQ(aEmptied.SizeOfInstructions(), 2);

        foundation::TMemoryStream block;
        aEmptied.SaveHintingDataToStream(block);
        block.SetPosition(0);
        // Loading a block into the outline that has had no stream so far must make one and fill
        // it.
        aUntouched.LoadHintingDataFromStream(block);
        EXPECT_EQ(untouched.InstructionStream().AsBytes(), std::string("\x08\x09", 2));
    };
    TOutlineSimple simple, simpleEmptied;
    // Both get the same contour, so a difference in their stored forms can come only from the
    // instructions.
    for (TOutlineSimple* s : {&simple, &simpleEmptied})
        s->AddNewContour(10, 20, true);
    check(simple, simpleEmptied);
    TOutlineComposite composite, compositeEmptied;
    check(composite, compositeEmptied);
}

TEST(SimpleOutline, ScalesAboutTheOriginAPointAndEachContoursCorner) {
    // Each kind of scaling gets a fresh pair of squares, so no result builds on an earlier one.
    auto make = [] {
        auto simple = std::make_unique<TOutlineSimple>();
        simple->AddContour(Rect(100, 100, 200, 200));
        simple->AddContour(Rect(300, 0, 400, 100));
        return simple;
    };
    auto box = [](const TOutlineSimple& aOutline, int aContour) {
        return aOutline.ContourVisualBoundingBox(aContour);
    };
    auto rescaled = make();
    // About the origin each coordinate is simply doubled, so the distance of a contour from the
    // origin doubles too: 300..400 becomes 600..800.
    rescaled->RescaleGlyph(2);
    EXPECT_EQ(box(*rescaled, 0), DoubleRect(200, 200, 400, 400));
    EXPECT_EQ(box(*rescaled, 1), DoubleRect(600, 0, 800, 200));

    auto about = make();
    // Each point moves to 100 + (p - 100) * factor. For the second square, x 300 gives 100 + 200 *
    // 2 = 500 and y 0 gives 100 - 100 * 3 = -200, while y 100 stays where it is.
    about->DoTransformScale(2, 3, {100, 100});
    EXPECT_EQ(box(*about, 0), DoubleRect(100, 100, 300, 400));
    EXPECT_EQ(box(*about, 1), DoubleRect(500, -200, 700, 100));

    auto perContour = make();
    // Each contour is scaled about its own middle and so keeps its place. The second square has
    // its middle at (350, 50), and its half width grows from 50 to 100, giving 250..450 and
    // -50..150.
    perContour->DoTransformScalePerContour(2, 2, TCornerKind::ckMiddle);
    EXPECT_EQ(box(*perContour, 0), DoubleRect(50, 50, 250, 250));
    EXPECT_EQ(box(*perContour, 1), DoubleRect(250, -50, 450, 150));
}

TEST(SimpleOutline, InkBoxesOfContourRangesUprightAndSkewed) {
    TOutlineSimple simple;
    simple.AddContour(Rect(0, 0, 100, 100));
    simple.AddContour(Line({{500, 500}, {600, 600}})); // two points: does not count
    simple.AddContour(Rect(200, 0, 300, 50));
    struct TCase {
        int Index, Count;
        bool Found;
        TDoubleRect Box;
    };
    // Index 0 with count 0 stands for the whole outline, whereas a count of 0 at another index
    // finds nothing. A range running past the last contour is refused as a whole: {2, 2} fails
    // although contour 2 exists. {1, 2} succeeds on contour 2 alone, because the two-point contour
    // in it is passed over.
    const TCase cases[] = {
        {0, 0, true, DoubleRect(0, 0, 300, 100)},
        {0, 1, true, DoubleRect(0, 0, 100, 100)},
        {1, 2, true, DoubleRect(200, 0, 300, 50)},
        {1, 1, false, {}},
        {2, 2, false, {}},
        {-1, 1, false, {}},
        {1, 0, false, {}},
    };
    for (const TCase& c : cases) {
        TDoubleRect box;
        EXPECT_EQ(simple.VisualBoundingBoxRange(box, c.Index, c.Count), c.Found) << c.Index << "," << c.Count;
        // The box is compared only where one was found; a failed call makes no promise here about
        // what it leaves in it.
        if (c.Found) {
            EXPECT_EQ(box, c.Box) << c.Index << "," << c.Count;
        }
    }
    // Upright at angle 0; skewed about the centre of the upright box (y 50), each counting contour
    // by its own height: x moves by (y - 50) * tan(angle).
    EXPECT_EQ(simple.VisualBoundingBoxSkewed(0), DoubleRect(0, 0, 300, 100));
    // The first square spans y 0..100, so its x moves by -25 to 25 and its left edge reaches -25.
    // The second spans y 0..50 and moves by -25 to 0, so its right edge stays at 300. Using the
    // height of the whole box for both would give 325.
    const TDoubleRect skewed = simple.VisualBoundingBoxSkewed(std::atan(0.5));
    EXPECT_NEAR(skewed.Left, -25, 1e-9);
    EXPECT_NEAR(skewed.Right, 300, 1e-9);
    EXPECT_NEAR(skewed.Top, 0, 1e-9);
    EXPECT_NEAR(skewed.Bottom, 100, 1e-9);

    TOutlineSimple tiny;
    tiny.AddContour(Line({{0, 0}, {10, 10}}));
    TDoubleRect box;
    // The range that stands for the whole outline also fails when no contour counts, and the
    // skewed box is then all zeros.
    EXPECT_FALSE(tiny.VisualBoundingBoxRange(box, 0, 0));
    EXPECT_EQ(tiny.VisualBoundingBoxSkewed(10), TDoubleRect{});
}

TEST(SimpleOutline, SelectionsByRectangleAndContour) {
    TOutlineSimple simple;
    simple.AddContour(Rect(0, 0, 100, 100));
    simple.AddContour(Rect(200, 0, 300, 100));

    TPointSelection points;
    // Given the wrong way round: normalised first.
    EXPECT_TRUE(simple.PointsInRectangle(DoubleRect(150, 150, -10, 50), points));
    // Normalised, the rectangle covers x -10..150 and y 50..150. That takes in the two upper
    // corners of the first square, its points 1 and 2, and ends before the second square begins at
    // x 200.
    EXPECT_EQ(points.Count(), 2);
    EXPECT_TRUE(points.PointSelectionExists(0, 1));
    EXPECT_TRUE(points.PointSelectionExists(0, 2));
    TPointSelection none;
    EXPECT_FALSE(simple.PointsInRectangle(DoubleRect(400, 0, 500, 100), none));
    EXPECT_FALSE(TOutlineSimple().PointsInRectangle(DoubleRect(-1000, -1000, 1000, 1000), none));

    // Surrounds the second square with a margin and leaves the first one out, which serves both
    // the point selection here and the whole-glyph test further down.
    const auto lasso = Rect(150, -10, 350, 110);
    TPointSelection lassoed;
    EXPECT_TRUE(simple.PointsInContour(*lasso, lassoed));
    EXPECT_EQ(lassoed.Count(), 4);
    EXPECT_TRUE(lassoed.PointSelectionExists(1, 0));

    TContourSelection contours;
    // Both axes are given reversed. A contour is selected only when it lies wholly inside, unlike
    // points, which are picked one by one.
    EXPECT_TRUE(simple.ContoursInRectangleEx(DoubleRect(310, 110, 150, -10), contours));
    ASSERT_EQ(contours.Count(), 1);
    EXPECT_TRUE(contours.ContourSelectionExists(1));
    TContourSelection partly;
    EXPECT_FALSE(simple.ContoursInRectangleEx(DoubleRect(50, 0, 250, 100), partly)) << "each pokes out";

    // All contours have to be inside, and the first square is not. An outline without contours is
    // never inside, even though nothing of it pokes out.
    EXPECT_FALSE(simple.GlyphInContour(*lasso));
    EXPECT_TRUE(simple.GlyphInContour(*Rect(-10, -10, 310, 110)));
    EXPECT_FALSE(TOutlineSimple().GlyphInContour(*Rect(-10, -10, 310, 110)));
}

TEST_F(Outlines, TheLogoIsAFrameAndFourBarsScaledToTheEm) {
    TGlyphLayerMaster& layer = Layer(font.Glyph(0));
    // Replaces the square that the fixture put in glyph 0.
    layer.MakeVQLogo(1000);
    const TOutlineSimple* logo = layer.GetOutlineSimple();
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->ContourCount(), 5);
    // Counts the off-curve points of the frame, so that a point changing its kind is noticed even
    // if the total of 28 stays the same.
    int offCurve = 0;
    for (const TTrueTypePoint& point : logo->Contour(0).Points())
        offCurve += !point.OnCurve;
    EXPECT_EQ(logo->Contour(0).Count(), 28);
    EXPECT_EQ(offCurve, 2);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(logo->Contour(c).BezierCurve(), bcQuadraticTTF);
    for (int c = 1; c < 5; ++c) {
        EXPECT_EQ(logo->Contour(c).Count(), 4);
        for (const TTrueTypePoint& point : logo->Contour(c).Points())
            EXPECT_TRUE(point.OnCurve);
    }
    // The design grid of 2048 units becomes 1000, and both bearings 100 / 2048 of the em.
    EXPECT_NEAR(logo->BoundingBoxInk().Bottom, 1000, 1e-6);
    // 100 * 1000 / 2048 is 48.83, which the integer value rounds to 49.
    EXPECT_EQ(layer.Metrics().GetIntValueLSB(), 49);
    EXPECT_EQ(layer.Metrics().GetIntValueRSB(), 49);
}

TEST_F(Outlines, MembersAreAddedMovedAndCopiedWithTheirGlyphs) {
    // The composite becomes glyph 3 and places glyph 0. The index matters, since the next
    // composite refers to it as 3.
    TGlyphLayerMaster& outer = NewComposite({{0, 0}});
    TOutlineComposite& composite = *outer.GetOutlineComposite();
    TGlyphContainer& self = font.Glyph(3);
    // Its own glyph, and a composite that places it, are refused.
    EXPECT_FALSE(composite.AddGlyphMember(&self));
    // This glyph places glyph 3. Adding it to glyph 3 would close a loop, and resolving the
    // members would then never end.
    TGlyphLayerMaster& user = NewComposite({{3, 0}});
    EXPECT_FALSE(composite.AddGlyphMember(user.Glyph()));
    EXPECT_TRUE(composite.AddGlyphMember(&font.Glyph(1)));
    ASSERT_EQ(composite.Members().Count(), 2);
    EXPECT_EQ(composite.Members().Get(1).GlyphContainer(), &font.Glyph(1));
    EXPECT_EQ(composite.Members().Get(1).GlyphIndexOrg, 1);
    EXPECT_EQ(composite.BoundingBoxInk(), DoubleRect(0, 0, 300, 100));

    // Moves the member that places glyph 1 to 210..310 by 5..105; the other stays, so the common
    // box runs from 0,0 to 310,105.
    composite.MoveGlyph(&font.Glyph(1), 10, 5);
    EXPECT_EQ(composite.BoundingBoxInk(), DoubleRect(0, 0, 310, 105));
    // Moves all members alike. The second one's offset returns to 0 in x and keeps its 5 in y,
    // values the matrix step below starts from.
    composite.MoveGlyphs(-10, 0);
    EXPECT_EQ(composite.GlyphVisualBoundingBox(0), DoubleRect(-10, 0, 90, 100));
    EXPECT_EQ(composite.GlyphVisualBoundingBox(1), DoubleRect(200, 5, 300, 105));
    // A member index past the end gives a zero box, as the skewed variant does further down.
    EXPECT_EQ(composite.GlyphVisualBoundingBox(2), TDoubleRect{});

    TCM shift;
    InitIdentityMatrix(shift);
    ScaleMatrix(shift, 2, 2);
    // The matrix acts on the offsets alone: (-10, 0) becomes (-20, 0) and (0, 5) becomes (0, 10).
    // The squares move apart but keep their size of 100.
    composite.TransMatrix(shift);
    EXPECT_EQ(composite.Members().Get(1).offsetX, 0);
    EXPECT_EQ(composite.Members().Get(1).offsetY, 10);
    EXPECT_EQ(composite.Members().Get(0).offsetX, -20);
    EXPECT_EQ(composite.Members().Get(0).xScale, 1) << "the scales stay";
    EXPECT_EQ(composite.BoundingBoxInk(), DoubleRect(-20, 0, 300, 110));

    // Skewed by tan 0.5 about the centre of the box measured: the member's own, or the whole's.
    const double angle = std::atan(0.5);
    EXPECT_EQ(composite.VisualBoundingBoxSkewedMember(0, 0), composite.GlyphVisualBoundingBox(0));
    // The member covers x -20..80 and y 0..100. About its own centre, y 50, the edges move by 50 *
    // 0.5 = 25 each way, giving -45 and 105.
    const TDoubleRect member = composite.VisualBoundingBoxSkewedMember(0, angle);
    EXPECT_NEAR(member.Left, -45, 1e-9);
    EXPECT_NEAR(member.Right, 105, 1e-9);
    // The whole spans y 0..110, so the centre is now 55. The left edge comes from the first member
    // at y 0, -20 - 27.5, and the right edge from the second at y 110, 300 + 27.5.
    const TDoubleRect whole = composite.VisualBoundingBoxSkewed(angle);
    EXPECT_NEAR(whole.Left, -47.5, 1e-9);
    EXPECT_NEAR(whole.Right, 327.5, 1e-9);
    EXPECT_EQ(composite.VisualBoundingBoxSkewedMember(5, angle), TDoubleRect{});

    composite.InstructionStream().WriteBytes("\xB0\x01");
    TOutlineComposite copy;
    // The copy belongs to no layer, yet its members must still point at the glyphs of the font,
    // with offsets and instructions carried over.
    copy.AssignWithConnections(composite);
    ASSERT_EQ(copy.Members().Count(), 2);
    EXPECT_EQ(copy.Members().Get(1).GlyphContainer(), &font.Glyph(1));
    EXPECT_EQ(copy.Members().Get(1).offsetY, 10);
    EXPECT_EQ(copy.InstructionStream().AsBytes(), "\xB0\x01");
    EXPECT_TRUE(copy.HasHintingData());
    copy.RemoveHintingData();
    EXPECT_FALSE(copy.HasHintingData());
}

TEST_F(Outlines, RepairsDropDuplicateAndEmptyMembersThroughTheLayer) {
    // The third member repeats the first in glyph and offset, and the fourth places the empty
    // glyph 2, so each repair has exactly one member to drop.
    TGlyphLayerMaster& layer = NewComposite({{0, 0}, {1, 0}, {0, 0}, {2, 0}});
    EXPECT_FALSE(layer.RemoveDuplicateContours()) << "not a simple outline";
    EXPECT_TRUE(layer.RemoveDuplicateComponents());
    // The result tells whether anything was dropped, so a second pass over a repaired outline
    // answers false.
    EXPECT_FALSE(layer.RemoveDuplicateComponents());
    ASSERT_EQ(layer.GetOutlineComposite()->Members().Count(), 3);
    EXPECT_TRUE(layer.RemoveEmptyComponents());
    const TCompositeGlyph& members = layer.GetOutlineComposite()->Members();
    ASSERT_EQ(members.Count(), 2);
    EXPECT_EQ(members.Get(0).GlyphIndexOrg, 0);
    EXPECT_EQ(members.Get(1).GlyphIndexOrg, 1);

    // Members that all draw nothing leave an empty outline.
    TGlyphLayerMaster& hollow = NewComposite({{2, 0}, {2, 30}});
    EXPECT_TRUE(hollow.RemoveEmptyComponents());
    EXPECT_TRUE(hollow.OutlineIsEmpty());
    // The outline is no longer composite after the first call, so there are no members left to
    // repair.
    EXPECT_FALSE(hollow.RemoveEmptyComponents());

    // The simple kind's repairs reach its outline; another kind answers false.
    TGlyphLayerMaster& square = Layer(font.Glyph(0));
    // Puts a point at (0, 50), halfway along the straight edge from (0, 0) to (0, 100). It does
    // not alter the shape, so the repair has to take it out and return to four points.
    square.GetOutlineSimple()->Contour(0).InsertNewPointDouble(1, 0, 50, true);
    EXPECT_TRUE(square.RemoveRedundantPoints(false, false, 0, 0));
    EXPECT_EQ(square.GetOutlineSimple()->Contour(0).Count(), 4);
    EXPECT_FALSE(layer.RemoveRedundantPoints(false, false, 0, 0));
    EXPECT_FALSE(layer.AddOnCurveExtremes(false));
}

TEST_F(Outlines, OnCurveExtremesAreAddedToCurvesThatLeaveThem) {
    TGlyphLayerMaster& layer = Layer(font.Glyph(0));
    TOutlineSimple& simple = layer.CreateOutlineSimple();
    // The control point lies at y 100, but the curve itself peaks at its middle, (50, 50), where
    // it has no point.
    auto bump = std::make_unique<TContour>(bcQuadraticTTF);
    bump->AddNewPoint(0, 0, true);
    bump->AddNewPoint(50, 100, false);
    bump->AddNewPoint(100, 0, true);
    simple.AddContour(std::move(bump));
    EXPECT_TRUE(layer.AddOnCurveExtremes(true));
    // More than the three original points shows that the peak was added; the exact number is left
    // open.
    EXPECT_GT(layer.GetOutlineSimple()->Contour(0).Count(), 3);
    EXPECT_FALSE(layer.AddOnCurveExtremes(true)) << "done once";
}

TEST_F(Outlines, MembersAreFoundByPositionRectangleAndContour) {
    TGlyphLayerMaster& layer = NewComposite({{0, 0}, {1, 0}, {2, 0}});
    const TOutlineComposite& composite = *layer.GetOutlineComposite();
    // Screen positions: origin (0, 1000), scale 1, y downwards.
    TGlyphSelection hit;
    // x 250 stays 250 and y becomes 1000 - 950 = 50, a position inside the second square. At x
    // 150, used for the misses, lies the gap between the squares.
    EXPECT_TRUE(composite.GlyphAtPos({0, 1000}, 1, {250, 950}, hit));
    ASSERT_EQ(hit.Count(), 1);
    EXPECT_TRUE(hit.GlyphSelectionExists(1));
    TGlyphSelection miss;
    EXPECT_FALSE(composite.GlyphAtPos({0, 1000}, 1, {150, 950}, miss));
    // The layer answers the same question for its outline as a whole, with the same origin and
    // scale.
    EXPECT_TRUE(layer.OutlineAtPos({0, 1000}, 1, {50, 950}));
    EXPECT_FALSE(layer.OutlineAtPos({0, 1000}, 1, {150, 950}));

    TGlyphSelection inRect;
    EXPECT_TRUE(composite.GlyphsInRectangle(DoubleRect(-10, -10, 150, 110), inRect));
    EXPECT_EQ(inRect.Count(), 2) << "the square, and the empty member in any rectangle";
    EXPECT_TRUE(inRect.GlyphSelectionExists(0));
    EXPECT_TRUE(inRect.GlyphSelectionExists(2));

    TGlyphSelection inContour;
    // Unlike the rectangle above, the contour leaves the empty member out, so the two selections
    // must not be assumed to treat such members alike.
    EXPECT_TRUE(composite.GlyphsInContour(*Rect(150, -10, 350, 110), inContour));
    ASSERT_EQ(inContour.Count(), 1) << "an empty member is never inside a contour";
    EXPECT_TRUE(inContour.GlyphSelectionExists(1));
    TGlyphSelection outside;
    EXPECT_FALSE(composite.GlyphsInContour(*Rect(1000, 0, 1100, 10), outside));
}

TEST_F(Outlines, DuplicatesCopyTheOutlineWithoutHinting) {
    TGlyphLayerMaster& composite = NewComposite({{0, 0}, {1, 10}});
    composite.GetOutlineComposite()->InstructionStream().WriteBytes("\xB0\x01");
    composite.Metrics().InitMetrics(0, 700);
    // Starts with a small square and a width of 300, so that what is taken over can be told from
    // what was there before.
    TGlyphLayerMaster& target = Layer(font.AddGlyph(TGlyphType::gtSimple));
    target.CreateOutlineSimple().AddContour(Rect(0, 0, 10, 10));
    target.Metrics().InitMetrics(0, 300);

    // With both flags off, the members stay linked to their glyphs and the target keeps its own
    // metrics.
    target.Duplicate_C222(&composite, false, false);
    ASSERT_TRUE(target.OutlineIsComposite());
    EXPECT_EQ(target.GetOutlineComposite()->Members().Get(1).GlyphContainer(), &font.Glyph(1));
    EXPECT_FALSE(target.Outline()->HasHintingData());
    EXPECT_TRUE(composite.Outline()->HasHintingData()) << "the source keeps its own";
    EXPECT_EQ(target.Metrics().GetIntValueAW(), 300) << "metrics not asked for";

    // With both flags on, the members become plain contours and the metrics come along. The second
    // square, placed at offset 10, ends at 310.
    target.Duplicate_C222(&composite, true, true);
    ASSERT_TRUE(target.OutlineIsSimple());
    EXPECT_EQ(target.GetOutlineSimple()->ContourCount(), 2);
    EXPECT_EQ(target.Outline()->BoundingBoxInk(), DoubleRect(0, 0, 310, 100));
    EXPECT_EQ(target.Metrics().GetIntValueAW(), 700);

    // Source and target are the same layer here; replacing the outline before reading it would
    // lose it.
    target.Duplicate_C222(&target, false, true);
    EXPECT_TRUE(target.OutlineIsSimple()) << "itself: nothing";
    // Without a source the target ends up with an empty outline instead of keeping the old one.
    target.Duplicate_C222(nullptr, true, true);
    EXPECT_TRUE(target.OutlineIsEmpty());
}

TEST(LayerDuplicates, AMasterTakesTheDefaultMastersOutlineAndMetrics) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    TFontMaster* bold = &font.FontMasters().AddMaster();
    TGlyphContainer& square = font.AddGlyph(TGlyphType::gtSimple);
    square.Layers().DefaultMaster()->CreateOutlineSimple().AddContour(Rect(0, 0, 100, 100));
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtComposite);
    TGlyphLayerMaster& regular = *glyph.Layers().DefaultMaster();
    ASSERT_TRUE(regular.CreateOutlineComposite().AddGlyphMember(&square));
    regular.Metrics().InitMetrics(0, 640);
    // Gives the layer of this glyph for the second master. It is filled with a small square next,
    // so that the outline taken over visibly replaces something.
    TGlyphLayerMaster& boldLayer = glyph.Layers().ForceMaster(bold, false);
    boldLayer.CreateOutlineSimple().AddContour(Rect(0, 0, 5, 5));
    boldLayer.DuplicateDefaultOutline_C111();
    ASSERT_TRUE(boldLayer.OutlineIsComposite());
    // The member still refers to the glyph as a whole and not to the layer of one master.
    EXPECT_EQ(boldLayer.GetOutlineComposite()->Members().Get(0).GlyphContainer(), &square);
    EXPECT_EQ(boldLayer.Metrics().GetIntValueAW(), 640);
}

// Counts what the mask draws.
class TCountingCanvas : public TOutlineCanvas {
public:
    // Reports success, so that drawing code that checks the result goes on to draw.
    bool BeginScene() override { return true; }
    void EndScene() override {}
    void Clear(TAlphaColor) override {}
    void SetStrokeStyle(TCanvasCap, TCanvasJoin) override {}
    // Filled and stroked paths add to one sum, so a path drawn both ways counts twice. The tests
    // therefore ask only whether the sum is zero.
    void FillPath(const TCanvasPath& aPath, TAlphaColor, double, TCanvasFillRule) override {
        Elements += int(aPath.Elements().size());
    }
    void StrokePath(const TCanvasPath& aPath, TAlphaColor, double, double) override {
        Elements += int(aPath.Elements().size());
    }
    void FillRect(const TRectF&, TAlphaColor, double) override {}
    void FillEllipse(const TRectF&, TAlphaColor, double) override {}
    void DrawLine(TPointF, TPointF, TAlphaColor, double, double) override {}
    bool DrawSVGDocument(const std::string&, double, double, TPointF) override { return true; }
    int Elements = 0;
};

class TCountingBitmap : public TCanvasBitmap {
public:
    int Width() const override { return 100; }
    int Height() const override { return 100; }
    void SetSize(int, int) override {}
    // Hands out the same recorder on each call, so the count covers all drawing done on this
    // bitmap.
    TOutlineCanvas& Canvas() override { return Recorder; }
    // There are no pixels behind this bitmap, so the drawing under test has to go through the
    // canvas and must not write to scan lines.
    uint8_t* ScanLine(int) override { return nullptr; }
    TCountingCanvas Recorder;
};

TEST_F(Outlines, TheMaskIsDrawnInMonochromeOnly) {
    TGlyphContainer& glyph = font.Glyph(0);
    TGlyphLayerMaster& layer = Layer(glyph);
    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = TGlyphOutlineMode::gomFMX_Winding;
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {0, 100};
    // Makes a new bitmap for each call, so every count starts at zero, and changes just the mode
    // in the shared options.
    auto drawn = [&](TGlyphDrawMode aMode) {
        TCountingBitmap bitmap;
        options.GlyphDrawMode = aMode;
        layer.DrawMaskOnBitmap(bitmap, options, transform, &glyph);
        return bitmap.Recorder.Elements;
    };
    EXPECT_EQ(drawn(TGlyphDrawMode::gdmMonochrome), 0) << "the mask starts empty";
    layer.CopyToMask(false);
    // Empties the outline after it was copied, so anything drawn now can come only from the mask.
    layer.CreateOutlineEmpty();
    EXPECT_GT(drawn(TGlyphDrawMode::gdmMonochrome), 0) << "the mask, not the outline";
    // The mask is still filled at this point, so the zero is due to the mode and not, as in the
    // first check, to an empty mask.
    EXPECT_EQ(drawn(TGlyphDrawMode::gdmColorSVG), 0);
}

} // namespace
