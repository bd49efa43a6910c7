/*
 * Checks the Bezier arithmetic: root solving, turning cubics into quadratics within a tolerance,
 * sampled lengths, splitting, and joining split curves again. Expected values come from curves
 * whose answer is known beforehand, such as an elevated quadratic or the two parts of one split
 * curve. Degenerate, huge and NaN input is run too, to hold the conversion to bounded output.
 */
#include "fontengine/geometry/beziermaths.h"
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace fontengine;
using namespace geometrytest;

// The order of roots is part of the contract: x² - 3x + 2 gives 2 before 1. A double root is
// reported twice, a constant or a negative discriminant gives none, and with a = 0 the linear
// equation 2x - 4 = 0 gives 2.
TEST(BezierMaths, SolveQuadraticAppendsRootsInSolverOrder) {
    struct {
        double a, b, c;
        std::vector<double> roots;
    } cases[] = {{0, 0, 5, {}}, {0, 2, -4, {2}}, {1, -3, 2, {2, 1}}, {1, 0, 1, {}}, {1, -2, 1, {1, 1}}};
    for (const auto& c : cases) {
        TSolutions roots;
        EXPECT_EQ(SolveQuadratic(c.a, c.b, c.c, roots), !c.roots.empty());
        EXPECT_EQ(roots, c.roots) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(BezierMaths, ElevatedQuadraticComesBackAsOnePieceWithItsControl) {
    const TBezierCubic k =
        ElevateQuadratic(CoordinatePoint(0, 0), CoordinatePoint(50, 100), CoordinatePoint(100, 0));
    EXPECT_EQ(QuadraticPieceCount(k, 1), 1);
    TContour c;
    CubicToQuadratics(c, k, 1);
    // Two points for one piece: the start and the control. The end point is left out, for the
    // caller or the next piece to add.
    ASSERT_EQ(c.Count(), 2);
    EXPECT_NEAR(c.Get(1).Coordinate.X, 50, 1e-9);
    EXPECT_NEAR(c.Get(1).Coordinate.Y, 100, 1e-9);
}

TEST(BezierMaths, HorizontalStartTangentIsKeptExactly) {
    const TBezierCubic k{{0, 0}, {60, 0}, {100, 40}, {100, 100}};
    TContour c;
    CubicToQuadratics(c, k, 0.5);
    ASSERT_GE(c.Count(), 2);
    // Compared exactly, not within a tolerance: the first control must stay on the horizontal line
    // of the start tangent, where even a rounding error would tilt it.
    EXPECT_EQ(c.Get(1).Coordinate.Y, 0);
}

TEST(BezierMaths, TinyCubicBecomesOneQuadraticWithTheMidpointControl) {
    const TBezierCubic k{{0, 0}, {0.01, 0.02}, {0.03, 0.02}, {0.04, 0}};
    const TQuadraticApproximation a = ApproximateCubicByQuadratic(k, 1);
    EXPECT_TRUE(a.Accepted);
    // The start tangent puts the control at 0 + 1.5 * 0.01 = 0.015, the end tangent at 0.04 - 1.5
    // * 0.01 = 0.025; their midpoint is 0.02.
    EXPECT_NEAR(a.Control.X, 0.02, 1e-12);
}

// The quadratic through the midpoint of the two end-tangent controls strays from its cubic by at
// most sqrt(3) / 36 of the cubic's third difference, and exactly that much at one parameter.
TEST(BezierMaths, ApproximationErrorIsTheLargestDistanceAtOneParameter) {
    const TBezierCubic cases[] = {{{0, 0}, {10, 80}, {90, 120}, {100, 0}},
                                  {{0, 0}, {300, 50}, {-200, 50}, {100, 0}},
                                  {{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
    for (const TBezierCubic& k : cases) {
        const TCoordinatePoint m = MidPoint(QuadraticControlFromStart(k), QuadraticControlFromEnd(k));
        // For the first cubic the difference is (-140, -120), about 184.4 long, so the expected
        // error is about 8.87. The cubic with four equal points gives 0.
        const double third = std::hypot(k.PointD.X - 3 * k.PointC.X + 3 * k.PointB.X - k.PointA.X,
                                        k.PointD.Y - 3 * k.PointC.Y + 3 * k.PointB.Y - k.PointA.Y);
        const double error = QuadraticApproximationError({k.PointA, m, k.PointD}, k, 1);
        EXPECT_GE(error, std::sqrt(3.0) / 36 * third - 1e-12) << k.PointB.X;
        EXPECT_LE(error, std::sqrt(3.0) / 36 * third + 1e-4) << k.PointB.X;
    }
    // A NaN control must give the fixed value 9999, as a NaN error would compare false with every
    // tolerance.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(QuadraticApproximationError({{0, 0}, {nan, 0}, {1, 1}}, {{0, 0}, {0, 0}, {1, 1}, {1, 1}}, 1),
              9999);
}

TEST(BezierMaths, SCurveIsSplitAtItsInflectionFirst) {
    TExtremes none;
    // This cubic bends one way throughout, so nothing is found.
    EXPECT_FALSE(CubicInflections({{0, 0}, {0, 60}, {40, 100}, {100, 100}}, none));
    TExtremes inflections;
    // The wave is symmetric about (50, 0), which it reaches at parameter 0.5, so its one
    // inflection lies there.
    const TBezierCubic wave{{0, 0}, {50, 100}, {50, -100}, {100, 0}};
    EXPECT_TRUE(CubicInflections(wave, inflections));
    ASSERT_EQ(inflections.size(), 1u);
    EXPECT_NEAR(inflections[0], 0.5, 1e-9);
    TContour c;
    CubicToQuadratics(c, wave, 0.5);
    bool throughMiddle = false;
    for (int i = 0; i + 1 < c.Count(); ++i)
        throughMiddle |= c.Get(i).OnCurve && std::fabs(c.Get(i).Coordinate.X - 50) < 1e-6;
    // The inflection starts a piece of its own: an on-curve point at the middle of the wave.
    EXPECT_TRUE(throughMiddle);
}

TEST(BezierMaths, PieceCountsStayBoundedWhateverTheInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TBezierCubic cases[] = {{{0, 0}, {1e6, -1e6}, {-1e6, 1e6}, {1, 1}},
                                  {{0, 0}, {nan, 0}, {0, 0}, {1, 1}},
                                  {{0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    for (const auto& k : cases) {
        // The tolerance of 0.01 is far too small for the first cubic, with coordinates of a
        // million, so the count has to stop at its ceiling.
        EXPECT_LE(QuadraticPieceCount(k, 0.01), 21);
        TContour c;
        const auto start = std::chrono::steady_clock::now();
        CubicToQuadratics(c, k, 0.01);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // Even a cubic collapsed to one point leaves at least its start in the contour.
        EXPECT_GE(c.Count(), 1);
    }
}

TEST(BezierMaths, LengthsAreSampled) {
    // With evenly spaced controls X is 100t, so 99.9 is the distance covered up to t = 0.999; the
    // sampled sum ends just short of the true length of 100.
    EXPECT_NEAR(QuadraticLength({{0, 0}, {50, 0}, {100, 0}}), 99.9, 1e-6);
    EXPECT_NEAR(CubicLength(ElevateQuadratic({0, 0}, {50, 0}, {100, 0})), 99.9, 1e-6);
}

TEST(CurveHelpers, SplitsAndSubCurves) {
    const TQuadraticSplit q =
        SplitQuadraticAt(CoordinatePoint(0, 0), CoordinatePoint(50, 100), CoordinatePoint(100, 0), 0.5);
    // P holds both halves, which share P[2]: X is (0 + 2 * 50 + 100) / 4 = 50 and Y is 2 * 100 / 4
    // = 50.
    EXPECT_EQ(q.P[2].X, 50);
    EXPECT_EQ(q.P[2].Y, 50);
    // An empty parameter range collapses to a single point, also at the very end of the curve.
    const TBezierQuadratic same = QuadraticSubCurve({0, 0}, {50, 100}, {100, 0}, 0.25, 0.25);
    EXPECT_EQ(same.PointA, same.PointB);
    EXPECT_EQ(same.PointB, same.PointC);
    const TBezierQuadratic atEnd = QuadraticSubCurve({0, 0}, {50, 100}, {100, 0}, 1, 1);
    EXPECT_EQ(atEnd.PointA, CoordinatePoint(100, 0));
    EXPECT_EQ(atEnd.PointC, CoordinatePoint(100, 0));
    const TBezierCubic k{{0, 0}, {10, 40}, {60, 50}, {100, 0}};
    const TBezierCubic whole = CubicSubCurve(k, 0, 1);
    EXPECT_NEAR(whole.PointB.X, 10, 1e-12);
    EXPECT_NEAR(whole.PointC.Y, 50, 1e-12);
}

TEST(CurveHelpers, TurnDifference) {
    // Both values fit the second angle minus the first minus 180: opposite directions give 0, a
    // quarter turn gives 90 - 180 = -90.
    EXPECT_EQ(TurnDifference(10, 190), 0);
    EXPECT_EQ(TurnDifference(0, 90), -90);
}

TEST(CurveHelpers, HalvesOfOneQuadraticJoinAgain) {
    // Refitting cuts runs at extremes, so a curve to rejoin keeps its control inside the chord's box.
    for (double t : {0.3, 0.5, 0.7}) {
        const TQuadraticSplit s =
            SplitQuadraticAt(CoordinatePoint(0, 0), CoordinatePoint(80, 20), CoordinatePoint(100, 100), t);
        // The two parts are passed as five points with the shared one in the middle; the join has
        // to recover the control (80, 20) wherever the cut was made.
        const TQuadraticJoinResult r = QuadraticJoinTest(s.P[0], s.P[1], s.P[2], s.P[3], s.P[4], true);
        EXPECT_TRUE(r.Found) << t;
        EXPECT_LT(r.Error, 0.01) << t;
        EXPECT_NEAR(r.Control.X, 80, 1e-6);
        EXPECT_NEAR(r.Control.Y, 20, 1e-6);
    }
}

TEST(CurveHelpers, CubicJoin) {
    const TCubicSplit s = SplitCubicAt(TBezierCubic{{0, 0}, {0, 60}, {40, 100}, {100, 100}}, 0.5);
    // P[3] is the junction, so the second cubic is passed as only its three remaining points.
    const TCubicJoinResult r =
        JoinBezierCubics({s.P[0], s.P[1], s.P[2], s.P[3]}, s.P[4], s.P[5], s.P[6], false, 1);
    EXPECT_TRUE(r.Found);
    EXPECT_LE(r.Error, 1);
    // A zero-length leg at the junction cannot be joined.
    EXPECT_FALSE(
        JoinBezierCubics({{0, 0}, {0, 50}, {50, 50}, {50, 50}}, {60, 50}, {100, 20}, {100, 0}, false, 1)
            .Found);
}
