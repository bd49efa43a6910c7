/*
 * Evaluates, splits, cuts and prolongs quadratic and cubic Bezier curves, and tries to replace two
 * adjoining curves by one. The joins treat the two curves as the halves of a single split curve:
 * the ratio of the handles at the joint gives the split parameter, from which the outer control
 * points are extrapolated. The candidate is then measured against the given curves with the
 * nearest-point searches of TIntersecting. Results are returned by value, and a failed join is
 * reported through Found.
 */
#include "fontengine/geometry/curvehelpers.h"

#include "fontengine/geometry/intersecting.h"

#include <cmath>

namespace fontengine {

namespace {

// A t outside 0..1 extrapolates, which the prolonging of cubics relies on.
TCoordinatePoint Lerp(const TCoordinatePoint& a, const TCoordinatePoint& b, double t) {
    return CoordinatePoint((1 - t) * a.X + t * b.X, (1 - t) * a.Y + t * b.Y);
}

TCoordinatePoint Scaled(const TCoordinatePoint& a, double f) {
    return CoordinatePoint(a.X * f, a.Y * f);
}
TCoordinatePoint Plus(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return CoordinatePoint(a.X + b.X, a.Y + b.Y);
}
TCoordinatePoint Minus(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return CoordinatePoint(a.X - b.X, a.Y - b.Y);
}

// The polar form of a cubic at three parameters.
TCoordinatePoint Blossom(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3, double a, double b, double c) {
    const TCoordinatePoint q0 = Lerp(P0, P1, a), q1 = Lerp(P1, P2, a), q2 = Lerp(P2, P3, a);
    const TCoordinatePoint r0 = Lerp(q0, q1, b), r1 = Lerp(q1, q2, b);
    return Lerp(r0, r1, c);
}

// Halves t from 0.5 until the curve point is less than 0.02 from the start. The last t tried is
// 1/8192, as the next half would fall below 1e-4, so a long curve can return a point farther away.
// Sampling the curve itself gives a usable point even where the first control point coincides with
// the start.
template <class F> TCoordinatePoint StartSample(const TCoordinatePoint& aStart, F aPointAt) {
    double t = 0.5;
    TCoordinatePoint p = aPointAt(t);
    while (PointDistance(p, aStart) >= 0.02) {
        if (t / 2 < 1e-4) break;
        t /= 2;
        p = aPointAt(t);
    }
    return p;
}

TQuadraticJoinResult MeasureQuadraticJoin(const TCoordinatePoint& A0, const TCoordinatePoint& A1,
                                          const TCoordinatePoint& A2, const TCoordinatePoint& B1,
                                          const TCoordinatePoint& B2, const TCoordinatePoint& C) {
    TQuadraticJoinResult result;
    result.Control = C;
    // This is the joined curve's own point at t = 0.5, a quarter of each end plus half of C. For
    // ends (0, 0) and (20, 20) with C at (0, 20) it is (5, 15). The error is its distance to the
    // nearer of the two given curves; no other point of the join is measured.
    const TCoordinatePoint m = MidPoint(MidPoint(A0, B2), C);
    const auto first = TIntersecting::FindNearestPointOnBezier({A0, A1, A2}, m, 0, 1, {});
    const auto second = TIntersecting::FindNearestPointOnBezier({A2, B1, B2}, m, 0, 1, {});
    if (first.Found) {
        result.Found = true;
        result.Error = first.Distance;
        result.NearestPoint = first.PointOnCurve;
    }
    if (second.Found) {
        if (!result.Found) result.NearestPoint = second.PointOnCurve;
        result.Error = result.Found ? std::min(result.Error, second.Distance) : second.Distance;
        result.Found = true;
    }
    return result;
}

} // namespace

TCoordinatePoint QuadraticPointAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                  const TCoordinatePoint& P2, double t) {
    const double u = 1 - t;
    return CoordinatePoint(u * u * P0.X + 2 * t * u * P1.X + t * t * P2.X,
                           u * u * P0.Y + 2 * t * u * P1.Y + t * t * P2.Y);
}

TCoordinatePoint QuadraticPointAt(const TBezierQuadratic& q, double t) {
    return QuadraticPointAt(q.PointA, q.PointB, q.PointC, t);
}

TCoordinatePoint CubicPointAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                              const TCoordinatePoint& P2, const TCoordinatePoint& P3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return CoordinatePoint(a * P0.X + b * P1.X + c * P2.X + d * P3.X,
                           a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y);
}

TCoordinatePoint CubicPointAt(const TBezierCubic& k, double t) {
    return CubicPointAt(k.PointA, k.PointB, k.PointC, k.PointD, t);
}

// The five points hold both halves, which share the split point at index 2.
TQuadraticSplit SplitQuadraticAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                 const TCoordinatePoint& P2, double t) {
    return {{P0, Lerp(P0, P1, t), QuadraticPointAt(P0, P1, P2, t), Lerp(P1, P2, t), P2}};
}

TQuadraticSplit SplitQuadraticAt(const TBezierQuadratic& q, double t) {
    return SplitQuadraticAt(q.PointA, q.PointB, q.PointC, t);
}

// De Casteljau's construction: the seven points hold both halves, sharing the split point at index
// 3.
TCubicSplit SplitCubicAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3, double t) {
    const TCoordinatePoint l1 = Lerp(P0, P1, t), m = Lerp(P1, P2, t), r2 = Lerp(P2, P3, t);
    const TCoordinatePoint l2 = Lerp(l1, m, t), r1 = Lerp(m, r2, t);
    return {{P0, l1, l2, Lerp(l2, r1, t), r1, r2, P3}};
}

TCubicSplit SplitCubicAt(const TBezierCubic& k, double t) {
    return SplitCubicAt(k.PointA, k.PointB, k.PointC, k.PointD, t);
}

TBezierQuadratic QuadraticSubCurve(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                   const TCoordinatePoint& P2, double t1, double t2) {
    const TCoordinatePoint a = QuadraticPointAt(P0, P1, P2, t1);
    // A reversed range, a negative start or a start at the very end collapses to the point at t1.
    // The last case also keeps 1 - t1 below from being zero.
    if (t1 > t2 || t1 < 0 || t1 == 1) return {a, a, a};
    const TCoordinatePoint b = QuadraticPointAt(P0, P1, P2, t2);
    // The part from t1 to 1 is a curve of its own, and o is where t2 falls on it: t1 = 0.5 and t2
    // = 0.75 give o = 0.5.
    const double o = (t2 - t1) / (1 - t1);
    return {a, Lerp(a, Lerp(P1, P2, t1), o), b};
}

TBezierCubic CubicSubCurve(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                           const TCoordinatePoint& P3, double a, double b) {
    // The control points of the piece from a to b are the polar form with a replaced by b one
    // argument at a time. Nothing is divided, so a = b gives a single point and b beyond 1
    // prolongs the curve.
    return {Blossom(P0, P1, P2, P3, a, a, a), Blossom(P0, P1, P2, P3, a, a, b),
            Blossom(P0, P1, P2, P3, a, b, b), Blossom(P0, P1, P2, P3, b, b, b)};
}

TBezierCubic CubicSubCurve(const TBezierCubic& k, double a, double b) {
    return CubicSubCurve(k.PointA, k.PointB, k.PointC, k.PointD, a, b);
}

// Returns the same parabola over 0..2, so the old end lies at t = 0.5 of the result. (0, 0), (10,
// 10), (20, 0) becomes (0, 0), (20, 20), (40, -40), whose middle is (20, 0) again.
TBezierQuadratic ExtendQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                 const TCoordinatePoint& P2) {
    return {P0, Minus(Scaled(P1, 2), P0), Plus(Minus(P0, Scaled(P1, 4)), Scaled(P2, 4))};
}

// Doubles the parameter range, then cuts where the result crosses a circle of radius 50 around the
// old end. The match parameter belongs to the doubled curve e, so e has to be split, not the
// original. Without a crossing the curve comes back unchanged.
TBezierQuadratic ProlongQuadraticToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                          const TCoordinatePoint& P2) {
    const TBezierQuadratic e = ExtendQuadratic(P0, P1, P2);
    const TIntersectingData crossings = TIntersecting::IntersectingBezierWithCircle(e, P2, 50);
    if (crossings.NumberOfMatches == 0) return {P0, P1, P2};
    return QuadraticSplitFirstHalf(
        SplitQuadraticAt(e, crossings.Match[crossings.NumberOfMatches - 1].MatchT));
}

// Works as the quadratic form does, with the doubled curve taken as the piece from 0 to 2.
TBezierCubic ProlongCubicToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                  const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
    const TBezierCubic e = CubicSubCurve(P0, P1, P2, P3, 0, 2);
    const TIntersectingData crossings = TIntersecting::IntersectingBezierCubicWithCircle(e, P3, 50);
    if (crossings.NumberOfMatches == 0) return {P0, P1, P2, P3};
    return CubicSplitFirstHalf(SplitCubicAt(e, crossings.Match[crossings.NumberOfMatches - 1].MatchT));
}

// Goes x past B on the line from A: (0, 0), (3, 4) and 5 give (6, 8). A negative x goes back
// towards A, and coinciding points give the direction of positive X.
TCoordinatePoint PointBeyond(const TCoordinatePoint& A, const TCoordinatePoint& B, double x) {
    const double theta = std::atan2(B.Y - A.Y, B.X - A.X);
    return CoordinatePoint(B.X + x * std::cos(theta), B.Y + x * std::sin(theta));
}

// Takes two directions in degrees, both pointing away from a joint, and returns how far the path
// through it departs from straight: 180 and 0 give 0, 170 and 0 give 10. One correction brings the
// result into -180..180 as long as a and b differ by less than 360.
double TurnDifference(double a, double b) {
    double r = b - a + 180;
    if (r <= -180) r += 360;
    if (r > 180) r -= 360;
    return r;
}

TCoordinatePoint QuadraticStartSample(const TBezierQuadratic& q) {
    return StartSample(q.PointA, [&](double t) { return QuadraticPointAt(q, t); });
}

TCoordinatePoint CubicStartSample(const TBezierCubic& k) {
    return StartSample(k.PointA, [&](double t) { return CubicPointAt(k, t); });
}

// Searches from the start of a swapped copy, so both ends share the same limits and the caller's
// curve stays as it is.
TCoordinatePoint QuadraticEndSample(const TBezierQuadratic& q) {
    TBezierQuadratic r = q;
    r.Swap();
    return QuadraticStartSample(r);
}

TCoordinatePoint CubicEndSample(const TBezierCubic& k) {
    TBezierCubic r = k;
    r.Swap();
    return CubicStartSample(r);
}

// Returns 2 if A and B mirror each other through P, 1 if only their directions line up, 0 for a
// corner. With A (0, 0) and P (40, 0) the margin is 1: B at (80, 0) gives 2, B at (60, 0) gives 1.
// The mirror test comes first because such points line up as well.
int SmoothnessClass(const TCoordinatePoint& A, const TCoordinatePoint& P, const TCoordinatePoint& B) {
    const double d1 = PointDistance(A, P), d2 = PointDistance(P, B);
    const double margin = d1 / 40;
    // e is B reflected through P and scaled to A's distance. When either handle is 0.5 or shorter
    // its direction says little, so e becomes A and the next test compares A with itself.
    const TCoordinatePoint e = d1 > 0.5 && d2 > 0.5 ? Minus(P, Scaled(Minus(B, P), d1 / d2)) : A;
    if (TIntersecting::SamePoint(Minus(Scaled(P, 2), B), A, margin)) return 2;
    if (TIntersecting::SamePoint(e, A, margin)) return 1;
    return 0;
}

TQuadraticJoinResult QuadraticJoinTest(const TCoordinatePoint& A0, const TCoordinatePoint& A1,
                                       const TCoordinatePoint& A2, const TCoordinatePoint& B1,
                                       const TCoordinatePoint& B2, bool aFallback) {
    TQuadraticJoinResult result;
    const double d1 = PointDistance(A1, A2), d2 = PointDistance(A2, B1);
    // A handle of zero length gives no ratio, and r or 1 / r would divide by zero.
    if (d1 > 0 && d2 > 0) {
        const double r = d2 / d1;
        // For a curve split at t, r is (1 - t) / t, and each half yields the original control
        // point. A0 (0, 0), A1 (0, 10), A2 (5, 15), B1 (10, 20), B2 (20, 20) give r = 1 and (0,
        // 20) from both sides. Estimates a unit or more apart mean the halves do not fit one
        // curve.
        const TCoordinatePoint k = Minus(Scaled(A1, 1 + r), Scaled(A0, r));
        const TCoordinatePoint k2 = Scaled(Minus(Scaled(B1, 1 + r), B2), 1 / r);
        if (PointDistance(k, k2) < 1) {
            const TCoordinatePoint c = MidPoint(k, k2);
            // With its control point inside the box of its ends, a quadratic has no extremes
            // between them; the margin allows slight overshoot.
            if (TIntersecting::PointInRectMargin(TIntersecting::MakeBoundingBox(A0, B2), c, 0.1))
                result = MeasureQuadraticJoin(A0, A1, A2, B1, B2, c);
        }
    }
    if (!result.Found && aFallback) return QuadraticJoinByTangents(A0, A1, A2, B1, B2);
    return result;
}

// Needs no matching handle ratio: the control point is where the two outer tangents cross. The
// joint must first be nearly straight, within 20 degrees and with A2 at most 2 from the line A1 to
// B1. Error is left for the caller to judge.
TQuadraticJoinResult QuadraticJoinByTangents(const TCoordinatePoint& A0, const TCoordinatePoint& A1,
                                             const TCoordinatePoint& A2, const TCoordinatePoint& B1,
                                             const TCoordinatePoint& B2) {
    if (std::fabs(TurnDifference(LineAngle(A2, A1), LineAngle(A2, B1))) > 20) return {};
    if (TIntersecting::DistancePointToLine(A2, TLineDouble{A1, B1}) > 2) return {};
    TCoordinatePoint c;
    if (!TIntersecting::IntersectingFullLines(TLineDouble{A0, A1}, TLineDouble{B2, B1}, c)) return {};
    if (!TIntersecting::PointInRectMargin(TIntersecting::MakeBoundingBox(A0, B2), c, 0.1)) return {};
    return MeasureQuadraticJoin(A0, A1, A2, B1, B2, c);
}

TCubicJoinResult GetJoinBezierCubicErrorInfo(const TBezierCubic& P, const TCoordinatePoint& Q1,
                                             const TCoordinatePoint& Q2, const TCoordinatePoint& Q3,
                                             const TCoordinatePoint& K1, const TCoordinatePoint& K2,
                                             bool aAllowExtremes, double aMargin,
                                             const TCubicJoinResult& aPrevious) {
    const TBezierCubic candidate{P.PointA, K1, K2, Q3};
    const TBezierCubic second{P.PointD, Q1, Q2, Q3};
    if (!aAllowExtremes) {
        TExtremes extremes;
        TIntersecting::CalcExtremesCubic(extremes, candidate.PointA, candidate.PointB, candidate.PointC,
                                         candidate.PointD);
        if (!extremes.empty()) return aPrevious;
    }
    const auto junction =
        TIntersecting::FindNearestPointOnBezierCubicMargin(candidate, P.PointD, 0, 1, aMargin, {});
    if (!junction.Found) return aPrevious;
    // The final error cannot be below this distance, so a worse joint ends the test before the
    // other searches.
    if (aPrevious.Found && junction.Distance > aPrevious.Error) return aPrevious;
    auto nearestToGiven = [&](double t) {
        const TCoordinatePoint sample = CubicPointAt(candidate, t);
        auto best = TIntersecting::FindNearestPointOnBezierCubicMargin(P, sample, 0, 1, aMargin, {});
        return TIntersecting::FindNearestPointOnBezierCubicMargin(second, sample, 0, 1, aMargin, best);
    };
    const auto quarter = nearestToGiven(0.25);
    if (!quarter.Found) return aPrevious;
    const auto threeQuarters = nearestToGiven(0.75);
    if (!threeQuarters.Found) return aPrevious;
    const double e = std::max(junction.Distance, std::max(quarter.Distance, threeQuarters.Distance));
    if (aPrevious.Found && e > aPrevious.Error) return aPrevious;
    return {true, e, K1, K2};
}

// Starts from the control points a split would imply, then searches for better ones around them.
// aTolerance only sets the search margin; the returned error is not compared with it.
TCubicJoinResult JoinBezierCubics(const TBezierCubic& P, const TCoordinatePoint& Q1,
                                  const TCoordinatePoint& Q2, const TCoordinatePoint& Q3, bool aAllowExtremes,
                                  double aTolerance) {
    const double d1 = PointDistance(P.PointC, P.PointD), d2 = PointDistance(P.PointD, Q1);
    if (!(d1 > 0) || !(d2 > 0)) return {};
    const double r = d2 / d1;
    // Handles of 10 and 30 at the joint give r = 3, a split at 1/4. PointA (0, 0) and PointB (5,
    // 0) then put k1 at (20, 0).
    TCoordinatePoint k1 = Minus(Scaled(P.PointB, 1 + r), Scaled(P.PointA, r));
    TCoordinatePoint k2 = Scaled(Minus(Scaled(Q2, 1 + r), Q3), 1 / r);
    // The controls move only along these end tangents, so the joined curve keeps the outer
    // directions. m is a fraction of the handle's length.
    const TCoordinatePoint tA = Minus(P.PointB, P.PointA), tB = Minus(Q2, Q3);
    const double margin = 2 * aTolerance;
    double m = 0.1;
    TCubicJoinResult best;
    // Each pass halves the step at worst every other time, so the step bound ends the search;
    // the pass cap only guards against error values that never settle.
    for (int pass = 0; pass < 10000; ++pass) {
        const double before = best.Error;
        const bool hadBest = best.Found;
        static constexpr int moves[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                            {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (const auto& move : moves) {
            const TCoordinatePoint c1 = Plus(k1, Scaled(tA, m * move[0]));
            const TCoordinatePoint c2 = Plus(k2, Scaled(tB, m * move[1]));
            best = GetJoinBezierCubicErrorInfo(P, Q1, Q2, Q3, c1, c2, aAllowExtremes, margin, best);
        }
        if (best.Found) {
            k1 = best.K1;
            k2 = best.K2;
        }
        // Refines the step when a pass found nothing, found its first result or gained less than 1
        // percent. The earlier tests also keep the division from running on a zero error. If
        // nothing is ever found, m falls from 0.1 below 0.001 after seven passes.
        if (!hadBest || !best.Found || before == 0 || best.Error / before > 0.99) m /= 2;
        if (m < 0.001 || (best.Found && best.Error < 0.1)) break;
    }
    return best;
}

} // namespace fontengine
