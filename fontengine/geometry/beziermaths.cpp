#include "fontengine/geometry/beziermaths.h"

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <cmath>

namespace fontengine {

namespace {

bool AllFinite(const TBezierCubic& k) {
    for (const TCoordinatePoint* p : {&k.PointA, &k.PointB, &k.PointC, &k.PointD})
        if (!std::isfinite(p->X) || !std::isfinite(p->Y)) return false;
    return true;
}

// Cuts the cubic into aCount pieces of equal parameter length, each split off the remainder.
template <class F> bool ForEachEqualPiece(const TBezierCubic& aCubic, int aCount, F aVisit) {
    TBezierCubic rest = aCubic;
    for (int k = aCount; k >= 2; --k) {
        const TCubicSplit split = SplitCubicAt(rest, 1.0 / k);
        if (!aVisit(CubicSplitFirstHalf(split))) return false;
        rest = CubicSplitSecondHalf(split);
    }
    return aVisit(rest);
}

bool AllPiecesAccepted(const TBezierCubic& aCubic, int aCount, double aTolerance) {
    return ForEachEqualPiece(aCubic, aCount, [&](const TBezierCubic& aPiece) {
        return ApproximateCubicByQuadratic(aPiece, aTolerance).Accepted;
    });
}

void CubicToQuadraticsRange(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, double t0,
                            double t1, int aDepth) {
    ++aDepth;
    if (TIntersecting::FlatCubic(aCubic, t1 - t0) || aDepth > 20) {
        aContour.AddNewCoordinatePoint(aCubic.PointA, true);
        return;
    }
    TExtremes inflections;
    if (CubicInflections(aCubic, inflections)) {
        const double t = inflections.front();
        const TCubicSplit split = SplitCubicAt(aCubic, t);
        const double tm = t0 + (t1 - t0) * t;
        CubicToQuadraticsRange(aContour, CubicSplitFirstHalf(split), aTolerance, t0, tm, aDepth);
        CubicToQuadraticsRange(aContour, CubicSplitSecondHalf(split), aTolerance, tm, t1, aDepth);
        return;
    }
    // The piece count is capped as QuadraticPieceCount caps it, so that a cubic no quadratic fits
    // (not finite, or a tolerance of 0) ends instead of looping.
    int n = 1;
    while (n < cMaxQuadraticPieces && !AllPiecesAccepted(aCubic, n, aTolerance))
        ++n;
    AddCubicAsQuadratics(aContour, aCubic, aTolerance, n);
}

} // namespace

bool SolveQuadratic(double a, double b, double c, TSolutions& aSolutions) {
    double roots[2];
    const int n = SolveQuadraticRoots(a, b, c, roots);
    aSolutions.insert(aSolutions.end(), roots, roots + n);
    return n > 0;
}

TBezierCubic AlignCubic(const TBezierCubic& aCubic) {
    TCM m;
    InitIdentityMatrix(m);
    const double angle =
        TurnAngle(CoordinatePoint(aCubic.PointD.X, aCubic.PointA.Y), aCubic.PointA, aCubic.PointD) * M_PI /
        180;
    RotateMatrix(m, angle);
    TranslateMatrix(m, -aCubic.PointA.X, -aCubic.PointA.Y);
    return {TransformPoint(m, aCubic.PointA), TransformPoint(m, aCubic.PointB),
            TransformPoint(m, aCubic.PointC), TransformPoint(m, aCubic.PointD)};
}

bool CubicInflections(const TBezierCubic& aCubic, TExtremes& aExtremes) {
    const TBezierCubic k = AlignCubic(aCubic);
    const double x1 = k.PointB.X, y1 = k.PointB.Y, x2 = k.PointC.X, y2 = k.PointC.Y, x3 = k.PointD.X;
    const double p = x2 * y1, q = x3 * y1, r = x1 * y2, s = x3 * y2;
    TSolutions roots;
    SolveQuadratic(18 * (-3 * p + 2 * q + 3 * r - s), 18 * (3 * p - q - 3 * r), 18 * (r - p), roots);
    bool any = false;
    for (double t : roots)
        if (t >= 0.01 && t <= 0.99) {
            aExtremes.push_back(t);
            any = true;
        }
    return any;
}

double SampledCurveLength(double ax, double bx, double cx, double dx, double ay, double by, double cy,
                          double dy) {
    double length = 0;
    double px = dx, py = dy;
    double t = 0;
    // The accumulated step ends just short of 1, so 1000 samples and 999 chords are measured.
    for (int i = 1; i < 1000; ++i) {
        t += 0.001;
        const double x = ((ax * t + bx) * t + cx) * t + dx;
        const double y = ((ay * t + by) * t + cy) * t + dy;
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    return length;
}

double QuadraticLength(const TBezierQuadratic& q) {
    const TCoordinatePoint &A = q.PointA, &B = q.PointB, &C = q.PointC;
    return SampledCurveLength(0, C.X - 2 * B.X + A.X, 2 * B.X - 2 * A.X, A.X, 0, C.Y - 2 * B.Y + A.Y,
                              2 * B.Y - 2 * A.Y, A.Y);
}

double CubicLength(const TBezierCubic& k) {
    const TCoordinatePoint &A = k.PointA, &B = k.PointB, &C = k.PointC, &D = k.PointD;
    return SampledCurveLength(D.X - 3 * C.X + 3 * B.X - A.X, 3 * C.X - 6 * B.X + 3 * A.X, 3 * B.X - 3 * A.X,
                              A.X, D.Y - 3 * C.Y + 3 * B.Y - A.Y, 3 * C.Y - 6 * B.Y + 3 * A.Y,
                              3 * B.Y - 3 * A.Y, A.Y);
}

TBezierCubic ElevateQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                              const TCoordinatePoint& P2) {
    return {P0, CoordinatePoint((P0.X + 2 * P1.X) / 3, (P0.Y + 2 * P1.Y) / 3),
            CoordinatePoint((2 * P1.X + P2.X) / 3, (2 * P1.Y + P2.Y) / 3), P2};
}

TCoordinatePoint QuadraticControlFromStart(const TBezierCubic& k) {
    return CoordinatePoint(1.5 * k.PointB.X - 0.5 * k.PointA.X, 1.5 * k.PointB.Y - 0.5 * k.PointA.Y);
}

TCoordinatePoint QuadraticControlFromEnd(const TBezierCubic& k) {
    return CoordinatePoint(1.5 * k.PointC.X - 0.5 * k.PointD.X, 1.5 * k.PointC.Y - 0.5 * k.PointD.Y);
}

double QuadraticApproximationError(const TBezierQuadratic& aQuadratic, const TBezierCubic& aCubic,
                                   double aTolerance) {
    // The middle of the curve, where one quadratic fits worst, is sampled first.
    static constexpr double intervals[7][2] = {{0.2, 0.3},  {0.7, 0.8},  {0.45, 0.55}, {0, 0.2},
                                               {0.3, 0.45}, {0.55, 0.7}, {0.8, 1}};
    double error = 0;
    for (const auto& interval : intervals) {
        if (error >= aTolerance) break;
        for (double t = interval[0]; t <= interval[1]; t += 0.02) {
            if (error >= aTolerance) break;
            const TCoordinatePoint sample = CubicPointAt(aCubic, t);
            const TNearestPointOnBezierQuadraticResult nearest =
                TIntersecting::FindNearestPointOnBezierMargin(aQuadratic, sample, 0, 1, aTolerance, {});
            error = nearest.Found ? std::max(error, nearest.Distance) : 9999;
        }
    }
    return error;
}

TQuadraticApproximation ApproximateCubicByQuadratic(const TBezierCubic& k, double aTolerance) {
    const double length = PointDistance(k.PointA, k.PointB) + PointDistance(k.PointB, k.PointC) +
                          PointDistance(k.PointC, k.PointD);
    const TCoordinatePoint q0 = QuadraticControlFromStart(k);
    const TCoordinatePoint q1 = QuadraticControlFromEnd(k);
    TQuadraticApproximation result;
    result.Control = MidPoint(q0, q1);
    if (length < 0.1) {
        result.Accepted = true;
        return result;
    }
    // A horizontal or vertical tangent at either end is kept exactly; the end one wins.
    if (TIntersecting::SameValueEx(k.PointA.X, k.PointB.X) ||
        TIntersecting::SameValueEx(k.PointA.Y, k.PointB.Y))
        result.Control = q0;
    if (TIntersecting::SameValueEx(k.PointC.X, k.PointD.X) ||
        TIntersecting::SameValueEx(k.PointC.Y, k.PointD.Y))
        result.Control = q1;
    result.Error = QuadraticApproximationError({k.PointA, result.Control, k.PointD}, k, aTolerance);
    result.Accepted = result.Error < 10;
    return result;
}

void CubicToQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance) {
    if (!AllFinite(aCubic)) {
        aContour.AddNewCoordinatePoint(aCubic.PointA, true);
        return;
    }
    CubicToQuadraticsRange(aContour, aCubic, aTolerance, 0, 1, 0);
}

int QuadraticPieceCount(const TBezierCubic& aCubic, double aTolerance) {
    for (int n = 1; n <= 20; ++n)
        if (AllPiecesAccepted(aCubic, n, aTolerance)) return n;
    return cMaxQuadraticPieces;
}

void AddCubicAsQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, int aCount) {
    aContour.AddNewCoordinatePoint(aCubic.PointA, true);
    ForEachEqualPiece(aCubic, std::max(aCount, 1), [&](const TBezierCubic& aPiece) {
        aContour.AddNewCoordinatePoint(ApproximateCubicByQuadratic(aPiece, aTolerance).Control, false);
        return true;
    });
}

TBezierCubic CubicSplitFirstHalf(const TCubicSplit& s) {
    return {s.P[0], s.P[1], s.P[2], s.P[3]};
}
TBezierCubic CubicSplitSecondHalf(const TCubicSplit& s) {
    return {s.P[3], s.P[4], s.P[5], s.P[6]};
}
TBezierQuadratic QuadraticSplitFirstHalf(const TQuadraticSplit& s) {
    return {s.P[0], s.P[1], s.P[2]};
}
TBezierQuadratic QuadraticSplitSecondHalf(const TQuadraticSplit& s) {
    return {s.P[2], s.P[3], s.P[4]};
}

bool CubicHalfIsStraight(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3) {
    auto onEnd = [&](const TCoordinatePoint& p) {
        return TIntersecting::SamePointEx(p, P0) || TIntersecting::SamePointEx(p, P3);
    };
    return onEnd(P1) && onEnd(P2);
}

bool CubicSecondHalfIsStraight(const TCubicSplit& s) {
    return CubicHalfIsStraight(s.P[3], s.P[4], s.P[5], s.P[6]);
}

bool QuadraticHalfIsStraight(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                             const TCoordinatePoint& P2) {
    return TIntersecting::SamePointEx(P1, P0) || TIntersecting::SamePointEx(P1, P2);
}

bool QuadraticSecondHalfIsStraight(const TQuadraticSplit& s) {
    return QuadraticHalfIsStraight(s.P[2], s.P[3], s.P[4]);
}

} // namespace fontengine
