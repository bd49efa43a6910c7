/*
 * Checks the static functions of TIntersecting with lines and curves whose answers can be worked
 * out by hand. The tests share no state and can run in any order. Searches return a count with an
 * array of matches, and a test asserts the count before it reads an entry, because a failed ASSERT
 * leaves the test where an EXPECT goes on.
 */
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace fontengine;
using namespace geometrytest;

// The segments share the stretch from x = 50 to x = 100, and the answer is its lower end unless
// that end is excluded. Excluding (50, 0) moves the answer to 100, excluding both ends leaves no
// crossing, and a point away from the stretch, such as (-7, 3), changes nothing.
TEST(Primitives, CollinearSegmentsCrossAtTheirSharedStretch) {
    const TLineDouble a{{0, 0}, {100, 0}}, b{{50, 0}, {150, 0}};
    struct {
        int Excluded;
        TCoordinatePoint E1, E2;
        bool Found;
        double X;
    } cases[] = {{0, {}, {}, true, 50},           {1, {50, 0}, {}, true, 100},
                 {1, {-7, 3}, {}, true, 50},      {2, {50, 0}, {100, 0}, false, 0},
                 {2, {50, 0}, {7, 7}, true, 100}, {2, {7, 7}, {100, 0}, true, 50}};
    for (const auto& c : cases) {
        TCoordinatePoint cross;
        EXPECT_EQ(TIntersecting::IntersectingLines(a, b, c.Excluded, c.E1, c.E2, cross), c.Found)
            << c.Excluded;
        if (c.Found) {
            EXPECT_EQ(cross.X, c.X);
        }
    }
    // With one excluded point equal to both ends of the stretch only the middle remains.
    TCoordinatePoint cross;
    // The stretch runs from 0 to 10; with (0, 0) excluded the answer is the other end, 10.
    EXPECT_TRUE(TIntersecting::IntersectingLines({{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}, 1, {0, 0}, {}, cross));
    EXPECT_EQ(cross.X, 10);
    // A vertical line orders the stretch by y.
    EXPECT_TRUE(TIntersecting::IntersectingLines({{5, 0}, {5, 10}}, {{5, 20}, {5, 4}}, 0, {}, {}, cross));
    // The stretch is y = 4 to y = 10, and its lower end wins although the second segment runs
    // downwards.
    EXPECT_EQ(cross.Y, 4);
}

TEST(Primitives, NoPieceWiderThanOneHundredthIsFlat) {
    // The curve is straight, so only the width w can make the answer false: 0.01 still passes,
    // 0.0101 does not.
    const TBezierQuadratic straight{{0, 0}, {0.001, 0}, {0.002, 0}};
    for (double w : {0.0101, 0.02, 0.5, 1.0}) {
        EXPECT_FALSE(TIntersecting::Flat(straight, w)) << w;
        EXPECT_FALSE(TIntersecting::FlatCubic({{0, 0}, {0.001, 0}, {0.002, 0}, {0.003, 0}}, w)) << w;
    }
    EXPECT_TRUE(TIntersecting::Flat(straight, 0.01));
    // At a tiny width the shape decides: a control point 5 units off the chord is not flat, one
    // 0.0001 off is.
    EXPECT_FALSE(TIntersecting::Flat({{0, 0}, {5, 5}, {10, 0}}, 1e-5));
    EXPECT_TRUE(TIntersecting::Flat({{0, 0}, {5, 0.0001}, {10, 0}}, 1e-5));
}

TEST(Primitives, ExtremesAtTheEndsAreNotReported) {
    TExtremes e;
    // dx/dt is zero at t = 0 and dy/dt is constant, so the only extreme sits on an end point.
    TIntersecting::CalcExtremesQuadratic(e, {{0, 0}, {0, 50}, {100, 100}});
    EXPECT_TRUE(e.empty());
    TIntersecting::CalcExtremesCubic(e, {0, 0}, {0, 50}, {50, 100}, {100, 100});
    EXPECT_TRUE(e.empty());
    // y rises and falls by the same 100, so it turns at t = 0.5; x grows steadily and adds
    // nothing.
    TIntersecting::CalcExtremesQuadratic(e, {{0, 0}, {50, 100}, {100, 0}});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], 0.5);
}

TEST(Primitives, TolerancesAndBoxes) {
    // Angles are compared around the circle: the first pair is 0.9 degrees apart, too much, the
    // second 0.0005 across the wrap at 180.
    EXPECT_FALSE(TIntersecting::SameAngle(-179.5, 179.6));
    EXPECT_TRUE(TIntersecting::SameAngle(-179.9995, 180.0));
    EXPECT_TRUE(TIntersecting::OverlappingBoundingBoxesReal({0, 0, 10, 10}, {10, 10, 20, 20}));
    EXPECT_FALSE(TIntersecting::OverlappingBoundingBoxesReal({0, 0, 10, 10}, {10.5, 0, 20, 20}));
    const TDoubleRect box = TIntersecting::MakeBoundingBoxFromQuadratic({{0, 0}, {5, 5}, {10, 10}});
    EXPECT_EQ(box, (TDoubleRect{0, 0, 10, 10}));
    // The x difference is 2^32 - 1, more than a signed 32-bit integer holds, so it must be taken
    // in a wider type.
    EXPECT_EQ(TIntersecting::DistanceBetweenPoints(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN), 4294967295.0);
    // The limit of 0.001 applies to each axis by itself: this offset is about 0.00127 long and
    // still matches. A difference of exactly 0.001 does not.
    EXPECT_TRUE(TIntersecting::SamePointEx({0, 0}, {0.0009, -0.0009}));
    EXPECT_FALSE(TIntersecting::SamePointEx({0, 0}, {0.001, 0}));
}

TEST(Primitives, RedundantOnCurvePointBetweenControls) {
    // p3 is the exact midpoint of the controls p2 and p4, a point that TrueType outlines imply and
    // need not store. With x at 20 instead of 25 it is no longer the midpoint and must stay.
    const TTrueTypePoint p1({0, 0}, true), p2({0, 50}, false), p3({25, 75}, true), p4({50, 100}, false),
        p5({100, 100}, true);
    EXPECT_TRUE(TIntersecting::IsRedundantOnBetweenOffs(p1, p2, p3, p4, p5));
    const TTrueTypePoint bent({20, 75}, true);
    EXPECT_FALSE(TIntersecting::IsRedundantOnBetweenOffs(p1, p2, bent, p4, p5));
}

TEST(CurveCrossings, IdenticalQuadraticsMeetOnceInTheMiddle) {
    const TBezierQuadratic q{{0, 0}, {50, 100}, {100, 0}};
    // The curves coincide everywhere, in the same or the opposite direction, so one match at t =
    // 0.5 stands for the whole overlap.
    for (const TBezierQuadratic& other : {q, TBezierQuadratic{{100, 0}, {50, 100}, {0, 0}}}) {
        const TIntersectingBeziers m = TIntersecting::IntersectingBeziers(q, other, 0, {}, {});
        ASSERT_EQ(m.NumberOfIntersections, 1);
        EXPECT_EQ(m.Match[0].T1, 0.5);
        EXPECT_EQ(m.Match[0].T2, 0.5);
        EXPECT_EQ(m.Match[0].Point, CoordinatePoint(50, 50));
    }
    const TBezierCubic k{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    EXPECT_EQ(TIntersecting::IntersectingBeziersCubic(k, k, 0, {}, {}).NumberOfIntersections, 1);
    // A reversed cubic has no shortcut: the search runs, and ends with a bounded list.
    TBezierCubic reversed = k;
    reversed.Swap();
    const TIntersectingBeziers r = TIntersecting::IntersectingBeziersCubic(k, reversed, 0, {}, {});
    EXPECT_GT(r.NumberOfIntersections, 1);
    EXPECT_LE(r.NumberOfIntersections, cMaxMatches);
}

TEST(CurveCrossings, ExcludedPointsCountOnlyNearTheEnds) {
    // The quadratic starts on the line: excluded there, but not where it crosses inside.
    const TBezierQuadratic q{{0, 0}, {50, 100}, {100, -100}};
    // On this curve y = 200t - 300t^2, so it meets the line at t = 0 and at t = 2/3, near x =
    // 66.7.
    const TLineDouble line{{-10, 0}, {200, 0}};
    const auto all = TIntersecting::IntersectingBezierWithDoubleLine(q, line, 0, {}, {});
    const auto excluded = TIntersecting::IntersectingBezierWithDoubleLine(q, line, 1, {0, 0}, {});
    EXPECT_EQ(all.NumberOfIntersections, 2);
    ASSERT_EQ(excluded.NumberOfIntersections, 1);
    EXPECT_GT(excluded.Match[0].T, 0.1);
    // The same point excluded in the middle of the curve is still found.
    const TCoordinatePoint middle = excluded.Match[0].Point;
    EXPECT_EQ(TIntersecting::IntersectingBezierWithDoubleLine(q, line, 1, middle, {}).NumberOfIntersections,
              2);
}

TEST(CurveCrossings, MatchListsHoldNearDuplicatesOnce) {
    TIntersectingLineBezier m;
    m.Init();
    m.AddMatch(0.5, {10, 10});
    m.AddMatch(0.505, {10, 10});
    EXPECT_EQ(m.NumberOfIntersections, 1);
    // These points are 1 unit apart, too far to merge, so they fill the list; a match that comes
    // when it is full is dropped without an error.
    for (int i = 0; i < 20; ++i)
        m.AddMatch(i / 20.0 + 0.001, {double(i), 0});
    EXPECT_EQ(m.NumberOfIntersections, cMaxMatches);
}

TEST(CurveCrossings, CircleCrossingFoundFromBothSidesIsStoredOnce) {
    const TIntersectingData d =
        TIntersecting::IntersectingBezierWithCircle({{0, 0}, {50, 0}, {100, 0}}, {50, 0}, 25);
    // The curve is a straight line with x = 100t, so the circle cuts it at t = 0.25 and t = 0.75.
    ASSERT_EQ(d.NumberOfMatches, 2);
    EXPECT_NEAR(d.Match[0].MatchPoint.X, 25, 0.01);
    EXPECT_NEAR(d.Match[1].MatchPoint.X, 75, 0.01);
    EXPECT_LT(d.Match[0].MatchT, d.Match[1].MatchT);
}

TEST(NearestPoints, NegativeMarginsAndDefaults) {
    const TBezierQuadratic q{{0, 0}, {50, 100}, {100, 0}};
    // A margin of -1 finds nothing on a quadratic, but sets no limit for the line and the cubic
    // below, which are 500 and 425 away.
    EXPECT_FALSE(TIntersecting::FindNearestPointOnBezierMargin(q, {50, 60}, 0, 1, -1, {}).Found);
    // The top of the curve is (50, 50) at t = 0.5, so the distance is 2, inside the margin of 3.
    const auto near = TIntersecting::FindNearestPointOnBezierMargin(q, {50, 52}, 0, 1, 3, {});
    ASSERT_TRUE(near.Found);
    EXPECT_NEAR(near.Distance, 2, 1e-9);
    EXPECT_NEAR(near.TPossible, 0.5, 1e-9);
    EXPECT_TRUE(TIntersecting::FindNearestPointOnLine({{0, 0}, {10, 0}}, {5, 500}, -1, {}).Found);
    const auto cubic = TIntersecting::FindNearestPointOnBezierCubicMargin(
        {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {50, 500}, 0, 1, -1, {});
    ASSERT_TRUE(cubic.Found);
    // The top of the cubic is at y = 0.75 * 100 = 75. Near the minimum the distance hardly changes
    // with t, so t gets the looser tolerance.
    EXPECT_NEAR(cubic.T, 0.5, 1e-4);
    EXPECT_NEAR(cubic.Distance, 425, 1e-6);
}

TEST(CurveCrossings, NonFiniteOrHugeInputEndsQuickly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto start = std::chrono::steady_clock::now();
    // The results are ignored, only the ending matters. Comparisons with NaN are false and the
    // square of 1e300 overflows to infinity, so a search that waits only for a tolerance could go
    // on splitting.
    for (double bad : {nan, inf, 1e300}) {
        const TBezierCubic k{{0, 0}, {bad, 0}, {0, bad}, {1, 1}};
        const TBezierCubic other{{1, 0}, {0, 1}, {bad, 1}, {0, 0}};
        TIntersecting::IntersectingBeziersCubic(k, other, 0, {}, {});
        TIntersecting::IntersectingBezierCubicWithDoubleLine(k, {{0, 0}, {bad, 1}}, 0, {}, {});
        TIntersecting::IntersectingBeziers({{0, 0}, {bad, 0}, {1, 1}}, {{1, 0}, {0, bad}, {0, 1}}, 0, {}, {});
        TIntersecting::IntersectingBezierCubicWithCircle(k, {0, 0}, 50);
        TIntersecting::FindNearestPointOnBezierCubicMargin(k, {0, 0}, 0, 1, -1, {});
        TIntersecting::FindNearestPointOnBezierMargin({{0, 0}, {bad, 0}, {1, 1}}, {0, 0}, 0, 1, 3, {});
        TMSIIntersectingBeziersResult msi;
        TIntersecting::MSIIntersectingBeziers({{0, 0}, {bad, 0}, {1, 1}}, {{1, 0}, {0, bad}, {0, 1}}, 0, 1, 0,
                                              1, msi);
    }
    // Overlapping curves that are not the same segment explore many pieces, within a budget.
    const TBezierCubic a{{0, 0}, {0, 1e6}, {1e6, 1e6}, {1e6, 0}};
    // The first half lies on the curve but has other control points, so the two are not equal as
    // segments.
    const TCubicSplit half = SplitCubicAt(a, 0.5);
    TIntersecting::IntersectingBeziersCubic(a, CubicSplitFirstHalf(half), 0, {}, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(CurveCrossings, BooleanOperationCrossingsKeepAtMostThree) {
    // 200t(1 - t) = 50 - 200t(1 - t) gives t near 0.146 and 0.854, both at y = 25.
    TMSIIntersectingBeziersResult r;
    TIntersecting::MSIIntersectingBeziers({{0, 0}, {50, 100}, {100, 0}}, {{0, 50}, {50, -50}, {100, 50}}, 0,
                                          1, 0, 1, r);
    EXPECT_EQ(r.IntersectingCount, 2);
    TMSIIntersectingBeziersResult same;
    // Identical curves give two entries here, the second at t = 1, where IntersectingBeziers
    // reports one in the middle.
    TIntersecting::MSIIntersectingBeziers({{0, 0}, {50, 100}, {100, 0}}, {{0, 0}, {50, 100}, {100, 0}}, 0, 1,
                                          0, 1, same);
    ASSERT_EQ(same.IntersectingCount, 2);
    EXPECT_EQ(same.TheTs[1], 1);
    TMSIIntersectingBezierWithDoubleLineResult line;
    TIntersecting::MSIIntersectingBezierWithDoubleLine({{0, 0}, {50, 100}, {100, 0}}, {{-10, 25}, {110, 25}},
                                                       0, 1, line);
    EXPECT_EQ(line.IntersectingCount, 2);
}
