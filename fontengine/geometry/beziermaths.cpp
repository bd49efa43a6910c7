/*
 * Converts cubic Bézier curves to quadratic ones for a contour, and supplies the splitting,
 * measuring and inflection maths this needs. CubicToQuadratics cuts a cubic at its inflections,
 * then tries growing numbers of equal pieces until AllPiecesAccepted agrees or the cap is reached,
 * and AddCubicAsQuadratics stores the result. Test and output both take their controls from
 * PieceControl, so what was measured is what gets stored. A converted cubic contributes its start
 * point but not its end point, which has to come from whatever follows in the contour.
 */
#include "fontengine/geometry/beziermaths.h"

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
        // Taking 1/k of a remainder that still spans k parts keeps the pieces equal: for three, a
        // third of the whole, then half of the remaining two thirds, then the rest.
        const TCubicSplit split = SplitCubicAt(rest, 1.0 / k);
        if (!aVisit(CubicSplitFirstHalf(split))) return false;
        rest = CubicSplitSecondHalf(split);
    }
    return aVisit(rest);
}

// The control polygon is never shorter than the curve, so a small result proves that the curve is
// tiny too.
double ControlPolygonLength(const TBezierCubic& k) {
    return PointDistance(k.PointA, k.PointB) + PointDistance(k.PointB, k.PointC) +
           PointDistance(k.PointC, k.PointD);
}

// The control ApproximateCubicByQuadratic gives a piece. A horizontal or vertical tangent at either
// end is kept exactly; the end one wins.
TCoordinatePoint PieceControl(const TBezierCubic& k) {
    TCoordinatePoint control = MidPoint(QuadraticControlFromStart(k), QuadraticControlFromEnd(k));
    if (ControlPolygonLength(k) < 0.1) return control;
    // The control from the start lies on the line through A and B, so using it alone keeps that
    // tangent: A (0,0) and B (10,0) give (15,0), still at height 0. The average of both controls
    // could tilt it.
    if (TIntersecting::SameValueEx(k.PointA.X, k.PointB.X) ||
        TIntersecting::SameValueEx(k.PointA.Y, k.PointB.Y))
        control = QuadraticControlFromStart(k);
    if (TIntersecting::SameValueEx(k.PointC.X, k.PointD.X) ||
        TIntersecting::SameValueEx(k.PointC.Y, k.PointD.Y))
        control = QuadraticControlFromEnd(k);
    return control;
}

// Whether the quadratic pieces of aCount equal parts of the cubic all lie within the tolerance, as
// the contour stores them: only their controls are kept, so between two pieces the curve passes
// the midpoint of their controls, not the cubic's own point there. Each piece is measured from
// that midpoint to the next.
bool AllPiecesAccepted(const TBezierCubic& aCubic, int aCount, double aTolerance) {
    std::vector<TBezierCubic> pieces;
    ForEachEqualPiece(aCubic, aCount, [&](const TBezierCubic& aPiece) {
        pieces.push_back(aPiece);
        return true;
    });
    const size_t n = pieces.size();
    std::vector<TCoordinatePoint> controls(n);
    for (size_t i = 0; i < n; ++i)
        controls[i] = PieceControl(pieces[i]);
    for (size_t i = 0; i < n; ++i) {
        // Tiny pieces count as fitting without being measured, as in ApproximateCubicByQuadratic.
        if (ControlPolygonLength(pieces[i]) < 0.1) continue;
        const TCoordinatePoint start = i == 0 ? aCubic.PointA : MidPoint(controls[i - 1], controls[i]);
        const TCoordinatePoint end = i + 1 == n ? aCubic.PointD : MidPoint(controls[i], controls[i + 1]);
        const double error = QuadraticApproximationError({start, controls[i], end}, pieces[i], aTolerance);
        // The fixed limit of 10 holds even when the caller's tolerance is larger.
        if (!(error <= aTolerance && error < 10)) return false;
    }
    return true;
}

void CubicToQuadraticsRange(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, double t0,
                            double t1, int aDepth) {
    ++aDepth;
    // t0 and t1 tell which part of the original cubic this piece covers, and the flatness test
    // gets that share. A flat piece stores only its start, on the curve, and so becomes a straight
    // line to the next point. The depth limit ends the recursion whatever the inflection search
    // returns.
    if (TIntersecting::FlatCubic(aCubic, t1 - t0) || aDepth > 20) {
        aContour.AddNewCoordinatePoint(aCubic.PointA, true);
        return;
    }
    TExtremes inflections;
    if (CubicInflections(aCubic, inflections)) {
        // One inflection is cut per call; a second one is found again when the half that holds it
        // is processed.
        const double t = inflections.front();
        const TCubicSplit split = SplitCubicAt(aCubic, t);
        // Maps the cut back to the original cubic's parameter: half way through the part 0.5 to 1
        // is 0.75.
        const double tm = t0 + (t1 - t0) * t;
        CubicToQuadraticsRange(aContour, CubicSplitFirstHalf(split), aTolerance, t0, tm, aDepth);
        CubicToQuadraticsRange(aContour, CubicSplitSecondHalf(split), aTolerance, tm, t1, aDepth);
        return;
    }
    // The piece count is capped as QuadraticPieceCount caps it, so that a cubic no quadratic fits
    // (not finite, or a tolerance of 0) ends instead of looping.
    int n = 1;
    // At the cap the loop stops without testing that count, so the tolerance may not be met there.
    while (n < cMaxQuadraticPieces && !AllPiecesAccepted(aCubic, n, aTolerance))
        ++n;
    AddCubicAsQuadratics(aContour, aCubic, aTolerance, n);
}

} // namespace

// Roots are appended, so whatever aSolutions held before remains.
bool SolveQuadratic(double a, double b, double c, TSolutions& aSolutions) {
    double roots[2];
    const int n = SolveQuadraticRoots(a, b, c, roots);
    aSolutions.insert(aSolutions.end(), roots, roots + n);
    return n > 0;
}

// Moves A to the origin and turns the chord from A to D onto the X axis. The shape is unchanged,
// and with it the parameters of the inflections.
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
    // Inflections are where the cross product of the first and second derivatives vanishes. With A
    // at the origin and D on the X axis its cubic terms cancel, leaving a quadratic in t. For B
    // (1,1), C (2,-1), D (3,0) the products are 2, 3, -1 and -3, so the equation is 108t - 54 = 0
    // and t is 0.5.
    const double p = x2 * y1, q = x3 * y1, r = x1 * y2, s = x3 * y2;
    TSolutions roots;
    SolveQuadratic(18 * (-3 * p + 2 * q + 3 * r - s), 18 * (3 * p - q - 3 * r), 18 * (r - p), roots);
    bool any = false;
    // Roots close to the ends are dropped. This also keeps a half from finding, at its own end,
    // the inflection it was just cut at, which would split it again for nothing.
    for (double t : roots)
        if (t >= 0.01 && t <= 0.99) {
            aExtremes.push_back(t);
            any = true;
        }
    return any;
}

// Adds up chords of a curve given per axis as ((a t + b) t + c) t + d. Chords cut corners, so a
// bent curve comes out slightly short.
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

// The control points are expanded into powers of t, with 0 for the cubic term. On one axis, 0, 10,
// 20 give 0 for the square and 20 for the linear term, so the value is 20t.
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

// Gives the same curve as a cubic, each inner control two thirds of the way from an end to P1: on
// one axis, 0, 3, 6 becomes 0, 2, 4, 6.
TBezierCubic ElevateQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                              const TCoordinatePoint& P2) {
    return {P0, CoordinatePoint((P0.X + 2 * P1.X) / 3, (P0.Y + 2 * P1.Y) / 3),
            CoordinatePoint((2 * P1.X + P2.X) / 3, (2 * P1.Y + P2.Y) / 3), P2};
}

// Reverses ElevateQuadratic from the start side: 0 and 2 give back 1.5 * 2 - 0 = 3. The version
// from the end gets 1.5 * 4 - 0.5 * 6 = 3 as well; the two differ when the cubic is not a raised
// quadratic.
TCoordinatePoint QuadraticControlFromStart(const TBezierCubic& k) {
    return CoordinatePoint(1.5 * k.PointB.X - 0.5 * k.PointA.X, 1.5 * k.PointB.Y - 0.5 * k.PointA.Y);
}

TCoordinatePoint QuadraticControlFromEnd(const TBezierCubic& k) {
    return CoordinatePoint(1.5 * k.PointC.X - 0.5 * k.PointD.X, 1.5 * k.PointC.Y - 0.5 * k.PointD.Y);
}

double QuadraticApproximationError(const TBezierQuadratic& aQuadratic, const TBezierCubic& aCubic,
                                   double /*aTolerance*/) {
    // The largest distance between the cubic and the quadratic at the same parameter, which bounds
    // how far either curve strays from the other. The difference of the cubic and the quadratic
    // raised to a cubic is a cubic; its largest length is bracketed by its control points' (above)
    // and the points it reaches (below), and pieces are halved until the bracket is closed.
    const TBezierCubic q = ElevateQuadratic(aQuadratic.PointA, aQuadratic.PointB, aQuadratic.PointC);
    auto difference = [](const TCoordinatePoint& a, const TCoordinatePoint& b) {
        return CoordinatePoint(a.X - b.X, a.Y - b.Y);
    };
    TBezierCubic d{difference(aCubic.PointA, q.PointA), difference(aCubic.PointB, q.PointB),
                   difference(aCubic.PointC, q.PointC), difference(aCubic.PointD, q.PointD)};
    auto length = [](const TCoordinatePoint& p) { return std::hypot(p.X, p.Y); };
    auto above = [&](const TBezierCubic& k) {
        return std::max(std::max(length(k.PointA), length(k.PointB)),
                        std::max(length(k.PointC), length(k.PointD)));
    };
    // With a NaN the bracket would not close and the halving would run down to the level limit on
    // every branch. The value 9999 fails the limit of 10 that both callers apply.
    if (!AllFinite(d)) return 9999;
    double reached = std::max(length(d.PointA), length(d.PointD)), largest = reached;
    constexpr double cPrecision = 1e-4;
    // The stack is worked depth first and each halving replaces one entry by two, so with 40
    // levels at most 41 entries wait at once.
    TBezierCubic pending[64];
    int depth[64], count = 0;
    pending[count] = d;
    depth[count++] = 0;
    while (count > 0) {
        --count;
        const TBezierCubic k = pending[count];
        const int level = depth[count];
        const double bound = above(k);
        if (bound <= reached + cPrecision || level >= 40 || count + 2 > 64) {
            // A finished piece counts with its upper bound, so stopping early can only overstate
            // the error.
            largest = std::max(largest, bound);
            continue;
        }
        const TCubicSplit split = SplitCubicAt(k, 0.5);
        // P[3] is the point on the curve at the middle, a distance really attained. Raising the
        // lower bound with it lets the remaining pieces close sooner.
        reached = std::max(reached, length(split.P[3]));
        pending[count] = CubicSplitFirstHalf(split);
        depth[count++] = level + 1;
        pending[count] = CubicSplitSecondHalf(split);
        depth[count++] = level + 1;
    }
    // Never below the true largest distance, and at most a ten-thousandth above it.
    return largest;
}

TQuadraticApproximation ApproximateCubicByQuadratic(const TBezierCubic& k, double aTolerance) {
    TQuadraticApproximation result;
    result.Control = PieceControl(k);
    if (ControlPolygonLength(k) < 0.1) {
        result.Accepted = true;
        return result;
    }
    // The quadratic is measured between the cubic's own end points here, whereas AllPiecesAccepted
    // uses the midpoints between neighbouring controls.
    result.Error = QuadraticApproximationError({k.PointA, result.Control, k.PointD}, k, aTolerance);
    result.Accepted = result.Error <= aTolerance && result.Error < 10;
    return result;
}

void CubicToQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance) {
    // A cubic with an infinite or NaN coordinate leaves just its start point, as a flat one does.
    if (!AllFinite(aCubic)) {
        aContour.AddNewCoordinatePoint(aCubic.PointA, true);
        return;
    }
    CubicToQuadraticsRange(aContour, aCubic, aTolerance, 0, 1, 0);
}

// Counts pieces for the whole cubic, without the cuts at inflections that CubicToQuadratics makes.
// The cap as a result does not mean the tolerance was met.
int QuadraticPieceCount(const TBezierCubic& aCubic, double aTolerance) {
    for (int n = 1; n <= 20; ++n)
        if (AllPiecesAccepted(aCubic, n, aTolerance)) return n;
    return cMaxQuadraticPieces;
}

// Stores one point on the curve and then one control per piece: three pieces give four points. The
// joints between pieces are implied by the midpoints of neighbouring controls. A count below 1 is
// taken as 1.
void AddCubicAsQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, int aCount) {
    aContour.AddNewCoordinatePoint(aCubic.PointA, true);
    ForEachEqualPiece(aCubic, std::max(aCount, 1), [&](const TBezierCubic& aPiece) {
        aContour.AddNewCoordinatePoint(ApproximateCubicByQuadratic(aPiece, aTolerance).Control, false);
        return true;
    });
}

// A split cubic is seven points in a row, with P[3], the cut, shared by both halves.
TBezierCubic CubicSplitFirstHalf(const TCubicSplit& s) {
    return {s.P[0], s.P[1], s.P[2], s.P[3]};
}
TBezierCubic CubicSplitSecondHalf(const TCubicSplit& s) {
    return {s.P[3], s.P[4], s.P[5], s.P[6]};
}
// A split quadratic is five points, and the halves share P[2].
TBezierQuadratic QuadraticSplitFirstHalf(const TQuadraticSplit& s) {
    return {s.P[0], s.P[1], s.P[2]};
}
TBezierQuadratic QuadraticSplitSecondHalf(const TQuadraticSplit& s) {
    return {s.P[2], s.P[3], s.P[4]};
}

// True when each inner control coincides with one of the ends, within the tolerance of
// SamePointEx. Controls lying elsewhere on the chord do not count, although that curve is straight
// as well.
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

// The single control needs to match just one end for the curve to collapse into its chord.
bool QuadraticHalfIsStraight(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                             const TCoordinatePoint& P2) {
    return TIntersecting::SamePointEx(P1, P0) || TIntersecting::SamePointEx(P1, P2);
}

bool QuadraticSecondHalfIsStraight(const TQuadraticSplit& s) {
    return QuadraticHalfIsStraight(s.P[2], s.P[3], s.P[4]);
}

} // namespace fontengine
