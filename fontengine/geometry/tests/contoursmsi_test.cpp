/*
 * Checks outline overlap removal, boolean operations and knife cuts on small shapes whose exact
 * results can be worked out by hand. The operation tests pass contours through RunOperation, which
 * hands them to a TContourMSIManager and returns a copy of its outline. Results are judged mainly
 * by signed area, positive for clockwise and negative for counter-clockwise contours, so a hole
 * lowers the total. Other tests drive the ring list and the rings directly, to check crossings,
 * containment, winding and the selection of rings. Time and work limits are tested through a clock
 * given to the manager, so no test has to wait.
 */
#include "fontengine/geometry/contoursmsi.h"

#include "msitestsupport.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fontengine;
using namespace geometrytest;

namespace {

// Square runs clockwise, so reversing it gives a ring of winding -1 with negative area, which acts
// as a hole inside a clockwise one.
std::unique_ptr<TContour> CounterSquare(double aLeft, double aBottom, double aSize) {
    auto c = Square(aLeft, aBottom, aSize);
    c->ChangeDirection();
    return c;
}

struct TRun {
    bool Result = false;
    TOutlineContours Out;
};

// Runs one operation on a copy of the given contours.
std::unique_ptr<TOutlineContours> RunOperation(std::vector<std::unique_ptr<TContour>> aContours,
                                               TMSIOperation aOperation, bool* aResult = nullptr) {
    // The contours are moved into this outline, so the caller's pointers are empty afterwards. An
    // exception from the operation passes through to the test, which
    // DegenerateInputGivesADefinedResult relies on.
    TOutlineContours source;
    for (auto& c : aContours)
        source.Add(std::move(c));
    TContourMSIManager manager(1000);
    const bool result = manager.OverlapAdd(source, aOperation);
    if (aResult) *aResult = result;
    auto out = std::make_unique<TOutlineContours>();
    // The result belongs to the manager, which is destroyed on return, so it has to be copied into
    // an outline that outlives it.
    out->Assign(manager.OutlineContours);
    return out;
}

// Filled with push_back because a braced initializer list can only copy its elements, and a
// unique_ptr cannot be copied.
std::vector<std::unique_ptr<TContour>> Pair(std::unique_ptr<TContour> a, std::unique_ptr<TContour> b) {
    std::vector<std::unique_ptr<TContour>> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    return v;
}

// Goes left, top, right, bottom, which is clockwise like Square, so the two add up in a union. Its
// area is 2r²: 5000 for r = 50.
std::unique_ptr<TContour> Diamond(double cx, double cy, double r) {
    return MakeContour({{cx - r, cy}, {cx, cy + r}, {cx + r, cy}, {cx, cy - r}});
}

} // namespace

TEST(ContoursMSI, UnionOfOverlappingSquaresIsOneClockwiseContour) {
    auto out = RunOperation(Pair(Square(0, 0, 100), Square(50, 50, 100)), opUnion);
    ASSERT_EQ(out->Count(), 1) << out->GlyphDataToText();
    // 10000 + 10000 less the shared 50 by 50 corner, 2500, gives 17500. Each square loses the one
    // corner that lies inside the other, so 3 + 3 corners and the crossings (50, 100) and (100,
    // 50) make the 8 points.
    EXPECT_NEAR(ContourArea(out->Get(0)), 17500, 1e-6);
    EXPECT_EQ(out->Get(0).Count(), 8);
}

TEST(ContoursMSI, DisjointSquaresStayAsTheyAre) {
    auto out = RunOperation(Pair(Square(0, 0, 100), Square(200, 0, 100)), opUnion);
    ASSERT_EQ(out->Count(), 2);
    EXPECT_NEAR(ContourArea(out->Get(0)) + ContourArea(out->Get(1)), 20000, 1e-6);
    // The sum alone would not show a wrongly turned contour with a compensating area, so each sign
    // is checked too.
    EXPECT_GT(ContourArea(out->Get(0)), 0);
    EXPECT_GT(ContourArea(out->Get(1)), 0);
}

TEST(ContoursMSI, CounterClockwiseSquareInsideIsKeptAsHole) {
    auto out = RunOperation(Pair(Square(0, 0, 300), CounterSquare(100, 100, 100)), opUnion);
    ASSERT_EQ(out->Count(), 2);
    double outer = 0, inner = 0;
    for (int i = 0; i < 2; ++i) {
        // The order of the result is not assumed: the sign decides which variable takes the area.
        // If both contours had the same sign, one variable would stay 0 and its check below would
        // fail.
        const double a = ContourArea(out->Get(i));
        (a > 0 ? outer : inner) = a;
    }
    EXPECT_NEAR(outer, 90000, 1e-6);
    EXPECT_NEAR(inner, -10000, 1e-6);
}

TEST(ContoursMSI, IntersectionKeepsTheLensAndExclusionTheOuterParts) {
    auto lens = RunOperation(Pair(Square(0, 0, 100), Square(50, 50, 100)), opIntersection);
    ASSERT_EQ(lens->Count(), 1);
    // The squares share the region from (50, 50) to (100, 100), 50 * 50 = 2500. Exclusion leaves
    // each square without it: two L shapes of 10000 - 2500 = 7500.
    EXPECT_NEAR(ContourArea(lens->Get(0)), 2500, 1e-6);
    auto parts = RunOperation(Pair(Square(0, 0, 100), Square(50, 50, 100)), opExclusion);
    ASSERT_EQ(parts->Count(), 2) << parts->GlyphDataToText();
    EXPECT_NEAR(ContourArea(parts->Get(0)), 7500, 1e-6);
    EXPECT_NEAR(ContourArea(parts->Get(1)), 7500, 1e-6);
}

TEST(ContoursMSI, IntersectionKeepsACornerBesideACrossing) {
    // The corner (271, 53) lies 0.14 units from the crossing (270.947, 52.867) of the result: by
    // rounded position they were one point, and the intersection lost a sliver of 8.6 units².
    auto a = MakeContour({{271, 53}, {219, -78}, {5, 14}, {-184, 119}, {4, 155}, {85, 233}, {150, 179}});
    auto b = MakeContour({{461, 260},
                          {349, 213},
                          {294, 45},
                          {168, 88},
                          {200, 258},
                          {146, 295},
                          {189, 354},
                          {242, 506},
                          {365, 471},
                          {464, 362}});
    auto out = RunOperation(Pair(std::move(a), std::move(b)), opIntersection);
    // The exact area, which booleanOperations gives too.
    EXPECT_NEAR(OutlineArea(*out), 3318.104431, 0.01) << out->GlyphDataToText();
}

// Compares the two clean-ups on the same shapes. Rounding turns (100.947, 0.867) into (101, 1),
// the point after it, and (50, 0.3) into (50, 0), which lies on the bottom side; so the rounded
// clean-up drops a point there while the exact one keeps all 5. In the last two cases the point is
// redundant without rounding, and both drop it.
TEST(ContoursMSI, ExactCleanUpDropsOnlyTrulyRedundantPoints) {
    struct {
        const char* What;
        std::vector<TP> Points;
        int ExactCount, RoundedCount;
    } cases[] = {
        {"a corner 0.14 from the next point",
         {{0, 0}, {0, 100}, {100, 100}, {100.947, 0.867}, {101, 1}},
         5,
         4},
        {"a point 0.3 off the line", {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, 0.3}}, 5, 4},
        {"a point on the line", {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, 0}}, 4, 4},
        {"the same point twice", {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {100, 0}}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Both clean-ups edit the contour in place, so each needs its own.
        auto exact = MakeContour(c.Points), rounded = MakeContour(c.Points);
        exact->RemoveExactlyRedundantPoints();
        rounded->RemoveRedundantPoints(false, false, 0, 0);
        EXPECT_EQ(exact->Count(), c.ExactCount) << Points(*exact);
        EXPECT_EQ(rounded->Count(), c.RoundedCount) << Points(*rounded);
    }
}

// The windings add up to 1 - 1 = 0 over the whole square, so nothing is left to fill.
TEST(ContoursMSI, EqualContoursOfOppositeDirectionCancel) {
    auto out = RunOperation(Pair(Square(0, 0, 100), CounterSquare(0, 0, 100)), opUnion);
    EXPECT_EQ(out->Count(), 0) << out->GlyphDataToText();
}

TEST(ContoursMSI, EqualContoursOfOneDirectionGiveOne) {
    auto out = RunOperation(Pair(Square(0, 0, 100), Square(0, 0, 100)), opUnion);
    ASSERT_EQ(out->Count(), 1);
    // The shared region has winding 2 but is filled once: the area is that of one square, not
    // 20000.
    EXPECT_NEAR(ContourArea(out->Get(0)), 10000, 1e-6);
}

TEST(ContoursMSI, EmptyOutlineGivesFalse) {
    // Starts as true so that the false checked below can only have come from the operation.
    bool result = true;
    auto out = RunOperation({}, opUnion, &result);
    EXPECT_FALSE(result);
    EXPECT_EQ(out->Count(), 0);
}

TEST(ContoursMSI, CurvedContoursUnite) {
    auto a = MakeContour({{-100, 0},
                          {-100, 100, false},
                          {0, 100},
                          {100, 100, false},
                          {100, 0},
                          {100, -100, false},
                          {0, -100},
                          {-100, -100, false}});
    auto b = MakeContour({{0, 0},
                          {0, 100, false},
                          {100, 100},
                          {200, 100, false},
                          {200, 0},
                          {200, -100, false},
                          {100, -100},
                          {0, -100, false}});
    // Measured before the contours are moved into the operation, after which a is empty.
    const double area = ContourArea(*a);
    ASSERT_GT(area, 0);
    auto out = RunOperation(Pair(std::move(a), std::move(b)), opUnion);
    ASSERT_EQ(out->Count(), 1) << out->GlyphDataToText();
    const double united = ContourArea(out->Get(0));
    // Both shapes are the same rounded outline, the second 100 units to the right. They overlap,
    // so the union must be clearly larger than one and smaller than the two together; the bounds
    // leave room for the curved parts.
    EXPECT_GT(united, area * 1.2);
    EXPECT_LT(united, area * 2);
}

// The second and fourth sides cross at (50, 50), so the ring is cut there into two triangles.
TEST(ContoursMSI, FigureEightBecomesTwoRings) {
    TContourMSIList list;
    auto* ring = new TContourMSI;
    list.Add(ring);
    ring->Assign(*MakeContour({{0, 0}, {0, 100}, {100, 0}, {100, 100}}));
    list.SplitSelfIntersectingContours();
    EXPECT_EQ(list.Count(), 2);
}

TEST(ContoursMSI, RingPreparationAndQueries) {
    // Two control points in a row get a phantom on-curve point between them.
    TContourMSI ring;
    ring.Assign(*MakeContour({{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}}));
    // Four points plus the phantom at the midpoint of the two controls, (50, 100). Converting back
    // to contours below drops it again, which gives 4.
    ASSERT_EQ(ring.Count(), 5);
    EXPECT_TRUE(ring.Get(2).Phantom);
    EXPECT_EQ(ring.Get(2).Coordinate.X, 50);
    TContourMSIList list;
    auto* held = new TContourMSI;
    list.Add(held);
    held->Assign(*MakeContour({{0, 0}, {0, 100, false}, {100, 100, false}, {100, 0}}));
    TOutlineContours back;
    list.AddToContours(back);
    EXPECT_EQ(back.Get(0).Count(), 4);

    // All points equal: an empty ring.
    TContourMSI dot;
    // The third point is 0.00001 away from the others, so this also shows that equality of points
    // has a tolerance.
    dot.Assign(*MakeContour({{5, 5}, {5, 5}, {5.00001, 5}}));
    EXPECT_EQ(dot.Count(), 0);

    TContourMSI outer, inner, reversed, apart, crossing;
    outer.Assign(*Square(0, 0, 300));
    inner.Assign(*Square(100, 100, 100));
    reversed.Assign(*CounterSquare(0, 0, 300));
    apart.Assign(*Square(500, 0, 100));
    crossing.Assign(*Square(220, 230, 100));
    // The status describes the ring it is called on relative to the argument, so swapping the two
    // turns osInside into osOutside. Direction plays no part: the reversed square still counts as
    // equal. The crossing square spans x 220 to 320 and y 230 to 330, so it cuts the right and top
    // sides of the outer one at 300.
    EXPECT_EQ(outer.OverlapStatus(reversed), osEqual);
    EXPECT_EQ(inner.OverlapStatus(outer), osInside);
    EXPECT_EQ(outer.OverlapStatus(inner), osOutside);
    EXPECT_EQ(outer.OverlapStatus(apart), osNotOverlapping);
    EXPECT_EQ(apart.OverlapStatus(outer), osNotOverlapping);
    EXPECT_EQ(crossing.OverlapStatus(outer), osOverlapping);
    EXPECT_EQ(outer.GetContourDirection(), TContourDirection::cdClockwise);
    EXPECT_EQ(reversed.GetContourDirection(), TContourDirection::cdCounterClockwise);

    TContourMSI flat;
    // All points lie on one line, so there is no area or turn to take a direction from.
    flat.Assign(*MakeContour({{0, 0}, {100, 0}, {200, 0}}));
    EXPECT_EQ(flat.GetContourDirection(), TContourDirection::cdUnknown);
}

TEST(ContoursMSI, TouchingRingsShareOneCrossingEachSide) {
    TContourMSIList list;
    auto* a = new TContourMSI;
    auto* b = new TContourMSI;
    list.Add(a);
    list.Add(b);
    a->Assign(*Square(0, 0, 100));
    b->Assign(*Diamond(150, 50, 50)); // its left corner touches a's right edge at (100, 50)
    list.PrepairConnectionsBetweenTwoContours(*a, *b);
    // The contact is a corner on one ring and the middle of a side on the other; it must be
    // recorded once on each, not once for each diamond side that ends there.
    EXPECT_EQ(a->NumberOfConnectionsWithContour(*b), 1);
    EXPECT_EQ(b->NumberOfConnectionsWithContour(*a), 1);
    a->ClearConnections();
    b->ClearConnections();
}

TEST(ContoursMSI, TouchingContoursBothSurviveTheUnion) {
    auto out = RunOperation(Pair(Square(0, 0, 100), Diamond(150, 50, 50)), opUnion);
    // 10000 for the square plus 2 * 50² = 5000 for the diamond. Only the total is fixed, not how
    // many contours carry it.
    EXPECT_NEAR(OutlineArea(*out), 15000, 1e-6) << out->GlyphDataToText();
}

TEST(ContoursMSI, SharedEdgeMerges) {
    auto out = RunOperation(Pair(Square(0, 0, 100), Square(100, 0, 100)), opUnion);
    EXPECT_NEAR(OutlineArea(*out), 20000, 1e-6) << out->GlyphDataToText();
    // The common side at x = 100 is inside the united shape, so it must vanish and leave one 200
    // by 100 rectangle.
    EXPECT_EQ(out->Count(), 1) << out->GlyphDataToText();
}

TEST(ContoursMSI, TimeoutOfZeroOrTenSecondsAndMoreIsTenSeconds) {
    // Values outside the range between 0 and 10000 milliseconds, negative ones included, fall back
    // to the ten-second limit; 1300 lies inside it and is kept.
    for (int timeout : {0, 10000, 25000, -5})
        EXPECT_EQ(TContourMSIManager(timeout).Timeout(), 10000u) << timeout;
    EXPECT_EQ(TContourMSIManager(1300).Timeout(), 1300u);
    // Each row holds the timeout, the time that passes and whether the operation must fail. The
    // 20000 row fails at 10001 because its limit was lowered to 10000.
    for (const auto& [timeout, elapsed, raises] : std::vector<std::tuple<int, uint64_t, bool>>{
             {0, 9999, false}, {0, 10001, true}, {20000, 10001, true}, {500, 499, false}, {500, 501, true}}) {
        uint64_t now = 1000;
        // The clock reads now by reference, so the test moves time by changing the variable. Both
        // are declared before the manager, which is given a pointer to the clock, and so outlive
        // it.
        TMSIClock clock([&] { return now; });
        TContourMSIManager manager(timeout, &clock);
        // Time passes after the manager is built but before the operation starts, so the limit
        // cannot be counted from the call to OverlapAdd.
        now += elapsed;
        TOutlineContours source;
        source.Add(Square(0, 0, 100));
        source.Add(Square(50, 50, 100));
        if (raises) {
            try {
                manager.OverlapAdd(source, opUnion);
                ADD_FAILURE() << timeout << " " << elapsed;
            } catch (const EContoursMSIException& e) {
                EXPECT_STREQ(e.what(), "Operation failed: too many or too complex contours. [Error E8140]");
            }
            // A failed operation must leave no partial result behind.
            EXPECT_EQ(manager.OutlineContours.Count(), 0);
        } else
            EXPECT_TRUE(manager.OverlapAdd(source, opUnion));
    }
}

TEST(ContoursMSI, WorkBudgetEndsAnOperation) {
    // Allows 50 units of work and supplies no time function. Even the union of two squares needs
    // more than that, and it ends with the same exception type as a timeout.
    TMSIClock clock({}, 50);
    TContourMSIManager manager(1000, &clock);
    TOutlineContours source;
    source.Add(Square(0, 0, 100));
    source.Add(Square(50, 50, 100));
    EXPECT_THROW(manager.OverlapAdd(source, opUnion), EContoursMSIException);
    EXPECT_EQ(manager.OutlineContours.Count(), 0);
}

TEST(ContoursMSI, DegenerateInputGivesADefinedResult) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A coordinate that is not a number must end in an exception rather than an arbitrary outline.
    EXPECT_THROW(RunOperation(Pair(MakeContour({{0, 0}, {nan, 5}, {10, 10}}), Square(0, 0, 10)), opUnion),
                 EContoursMSIException);
    // Zero-area and coincident contours.
    auto zero = RunOperation(Pair(MakeContour({{0, 0}, {100, 0}, {200, 0}}), Square(0, 0, 100)), opUnion);
    // The flat contour runs along the square's bottom side and on to x = 200, but encloses
    // nothing, so just the square's 10000 remains.
    EXPECT_NEAR(OutlineArea(*zero), 10000, 1e-6);
    auto spike = RunOperation(
        Pair(MakeContour({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {150, 0}, {100, 0}}), Square(50, 50, 100)),
        opUnion);
    // The spike to (150, 0) goes out and back over the same line and adds no area, so the result
    // equals that of two plain squares: 20000 - 2500.
    EXPECT_NEAR(OutlineArea(*spike), 17500, 1e-6) << spike->GlyphDataToText();
}

TEST(ContoursMSI, KnifeThroughSquareGivesTwoPieces) {
    TContourMSIManager manager(1000);
    auto square = Square(0, 0, 100);
    // The knife starts and ends outside the square and crosses it at x = 50, which leaves two
    // halves of 50 by 100.
    ASSERT_TRUE(manager.CutThroughContour(*square, {{50, -50}, {50, 150}}));
    ASSERT_EQ(manager.OutlineContours.Count(), 2) << manager.OutlineContours.GlyphDataToText();
    EXPECT_NEAR(ContourArea(manager.OutlineContours.Get(0)), 5000, 1e-6);
    EXPECT_NEAR(ContourArea(manager.OutlineContours.Get(1)), 5000, 1e-6);
}

TEST(ContoursMSI, KnifeThatMissesGivesACopy) {
    TContourMSIManager manager(1000);
    auto square = Square(0, 0, 100);
    // Missing the contour is not a failure: the call returns true and the outline holds the uncut
    // square.
    ASSERT_TRUE(manager.CutThroughContour(*square, {{150, -50}, {150, 150}}));
    ASSERT_EQ(manager.OutlineContours.Count(), 1);
    EXPECT_NEAR(ContourArea(manager.OutlineContours.Get(0)), 10000, 1e-6);
    TContourMSIManager single(1000);
    auto dot = MakeContour({{0, 0}});
    // The knife passes right through the point, but a contour of one point has nothing to cut, and
    // the call returns false.
    EXPECT_FALSE(single.CutThroughContour(*dot, {{0, -1}, {0, 1}}));
}

TEST(ContoursMSI, KnifeCutsSeparateContoursAndRefusesOverlappingOnes) {
    TContourMSIList separate(1000);
    // The temporary vector lives until the loop ends, so its contours remain valid while each is
    // copied into a ring.
    for (auto& c : Pair(Square(0, 0, 100), Square(200, 0, 100))) {
        auto* ring = new TContourMSI;
        separate.Add(ring);
        ring->Assign(*c);
    }
    TContourMSIList pieces(1000);
    separate.PerformCutThroughContours({{-50, 50}, {350, 50}}, pieces);
    // The knife at y = 50 runs through both squares and halves each one: 2 * 2 = 4 pieces, placed
    // in the second list.
    EXPECT_EQ(pieces.Count(), 4);

    TContourMSIList overlapping(1000);
    for (auto& c : Pair(Square(0, 0, 100), Square(50, 20, 100))) {
        auto* ring = new TContourMSI;
        overlapping.Add(ring);
        ring->Assign(*c);
    }
    TContourMSIList none(1000);
    try {
        overlapping.PerformCutThroughContours({{-50, 50}, {350, 50}}, none);
        // Reached only if the cut raised nothing, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const EContoursMSIException& e) {
        EXPECT_NE(std::string(e.what()).find("[Error E8138]"), std::string::npos);
    }
}

TEST(ContoursMSI, RingListSelection) {
    TContourMSIList list;
    auto add = [&](std::unique_ptr<TContour> c) {
        auto* ring = new TContourMSI;
        list.Add(ring);
        ring->Assign(*c);
        return ring;
    };
    TContourMSI* outer = add(Square(0, 0, 300));
    TContourMSI* hole = add(CounterSquare(100, 100, 100));
    EXPECT_TRUE(hole->IsPartOf(*outer));
    EXPECT_FALSE(outer->IsPartOf(*hole));
    // The point (150, 150) lies in both rings, 1 - 1 = 0; (50, 50) lies in the outer one alone,
    // which gives 1.
    EXPECT_EQ(list.GetLocationUnitedDirection({150, 150}), 0);
    EXPECT_EQ(list.GetLocationUnitedDirection({50, 50}), 1);
    // Cuts the first ring between its points 0 and 2 into two triangles, both of which hold the
    // two cut points. They end up at positions 1 and 2, so the four-point hole moves to position
    // 0: indices taken before a split no longer fit.
    list.Split(0, 0, 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2].Count(), 3);
    EXPECT_EQ(list[1].Count(), 3);
    TContourMSIList initial;
    // The list of unwanted rings is empty, so nothing may be removed.
    list.RemoveUnwantedOriginals(initial);
    EXPECT_EQ(list.Count(), 3);
    add(Square(0, 0, 50));
    add(Square(0, 0, 50));
    list.RemoveDuplicates();
    // The two equal small squares raise the count from 3 to 5; one of them goes and the other
    // stays.
    EXPECT_EQ(list.Count(), 4);
}

TEST(ContoursMSI, SelectionByDirectionAndContainment) {
    auto ring = [](std::unique_ptr<TContour> c) {
        auto* r = new TContourMSI;
        r->Assign(*c);
        return r;
    };
    // A hole inside its holder stays with it; the holder is a free clockwise ring.
    TContourMSIList nested;
    nested.Add(ring(Square(0, 0, 300)));
    nested.Add(ring(CounterSquare(100, 100, 100)));
    TContourMSIList initial;
    nested.PerformOperation(initial, opUnion);
    ASSERT_EQ(nested.Count(), 2);
    EXPECT_EQ(nested[0].GetContourDirection(), TContourDirection::cdClockwise);

    // Overlapping rings of opposite direction both go; the rest stays.
    TContourMSIList overlapping;
    overlapping.Add(ring(Square(0, 0, 100)));
    overlapping.Add(ring(CounterSquare(50, 20, 100)));
    overlapping.Add(ring(Square(500, 0, 100)));
    overlapping.RemoveOverlappingContours();
    ASSERT_EQ(overlapping.Count(), 1);
    // The first point's x tells which ring is left: the separate square at 500.
    EXPECT_EQ(overlapping[0][0].Coordinate.X, 500);

    // Two rings joined by two crossings are marked unwanted, together.
    TContourMSIList crossing;
    crossing.Add(ring(Square(0, 0, 100)));
    crossing.Add(ring(Square(50, 50, 100)));
    // The crossings are recorded on the rings first, since the marking below works from them.
    // These squares meet at (50, 100) and (100, 50).
    crossing.PrepairConnectionsBetweenTwoContours(crossing[0], crossing[1]);
    crossing.MarkUnwantedContours();
    EXPECT_FALSE(crossing[0].IsWanted);
    EXPECT_FALSE(crossing[1].IsWanted);
    TContourMSIList unwanted;
    unwanted.Add(ring(Square(50, 50, 100)));
    unwanted[0].IsWanted = false;
    TContourMSIList copies;
    copies.Add(ring(Square(50, 50, 100)));
    copies.Add(ring(Square(0, 0, 100)));
    // The unwanted ring is a separate object from the one in copies, so the match is made by shape
    // and not by identity.
    copies.RemoveUnwantedOriginals(unwanted);
    ASSERT_EQ(copies.Count(), 1);
    EXPECT_EQ(copies[0][0].Coordinate.X, 0);
    crossing[0].ClearConnections();
    crossing[1].ClearConnections();

    // Winding numbers by containment: the hole adds up to 0 inside its holder.
    TContourMSIList holder;
    holder.Add(ring(Square(0, 0, 300)));
    holder.Add(ring(CounterSquare(100, 100, 100)));
    TContourMSIList inputs;
    inputs.Add(ring(Square(0, 0, 300)));
    inputs.Add(ring(CounterSquare(100, 100, 100)));
    // The rings to judge and the rings that supply the winding are separate lists with the same
    // shapes. The outer ring gets 1, and both rings stay because the hole still bounds the filled
    // area.
    holder.PerformActualOperation(inputs, opUnion);
    ASSERT_EQ(holder.Count(), 2);
    EXPECT_EQ(holder[0].UnitedDirection, 1);
    EXPECT_EQ(holder[1].UnitedDirection, 0);
}
