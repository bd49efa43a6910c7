// Arithmetic on single Bézier curves: the root solver, inflections, lengths, degree elevation and
// the sampled approximation of a cubic by quadratics that turns CFF outlines into TrueType ones.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <cmath>
#include <vector>

namespace fontengine {

class TContour;

struct TBezierQuadratic {
    TCoordinatePoint PointA, PointB, PointC;
    void Swap() { std::swap(PointA, PointC); }
};

struct TBezierCubic {
    TCoordinatePoint PointA, PointB, PointC, PointD;
    void Swap() {
        std::swap(PointA, PointD);
        std::swap(PointB, PointC);
    }
};

// Roots of an equation, and curve parameters of inflections or extremes.
using TSolutions = std::vector<double>;
using TExtremes = std::vector<double>;

// A cubic split at a parameter: halves (P[0]..P[3]) and (P[3]..P[6]).
struct TCubicSplit {
    TCoordinatePoint P[7];
};
// A quadratic split at a parameter: halves (P[0]..P[2]) and (P[2]..P[4]).
struct TQuadraticSplit {
    TCoordinatePoint P[5];
};

struct TQuadraticApproximation {
    bool Accepted = false;
    TCoordinatePoint Control;
    double Error = 0;
};

// The most pieces a cubic is cut into when it becomes quadratics.
inline constexpr int cMaxQuadraticPieces = 21;

inline bool IsZero(double aValue) {
    return std::fabs(aValue) <= 1e-12;
}

// Appends the real roots of a·t² + b·t + c = 0 (unsorted) and tells whether there is any.
bool SolveQuadratic(double a, double b, double c, TSolutions& aSolutions);
// The same into a caller's array of two; returns the number of roots.
inline int SolveQuadraticRoots(double a, double b, double c, double aRoots[2]) {
    if (IsZero(a)) {
        if (IsZero(b)) return 0;
        aRoots[0] = -c / b;
        return 1;
    }
    const double h = b / 2;
    const double d = h * h - a * c;
    if (d < 0) return 0;
    // The sign that avoids cancellation.
    const double q = h < 0 ? -(h - std::sqrt(d)) : -(h + std::sqrt(d));
    aRoots[0] = q / a;
    if (IsZero(q)) return 1;
    aRoots[1] = c / q;
    return 2;
}
TBezierCubic AlignCubic(const TBezierCubic& aCubic);
bool CubicInflections(const TBezierCubic& aCubic, TExtremes& aExtremes);

double SampledCurveLength(double ax, double bx, double cx, double dx, double ay, double by, double cy,
                          double dy);
double QuadraticLength(const TBezierQuadratic& aQuadratic);
double CubicLength(const TBezierCubic& aCubic);

TBezierCubic ElevateQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                              const TCoordinatePoint& P2);
TCoordinatePoint QuadraticControlFromStart(const TBezierCubic& aCubic);
TCoordinatePoint QuadraticControlFromEnd(const TBezierCubic& aCubic);
double QuadraticApproximationError(const TBezierQuadratic& aQuadratic, const TBezierCubic& aCubic,
                                   double aTolerance);
TQuadraticApproximation ApproximateCubicByQuadratic(const TBezierCubic& aCubic, double aTolerance);

// Appends the cubic's start on-curve and the controls of its quadratic pieces off-curve.
void CubicToQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance);
int QuadraticPieceCount(const TBezierCubic& aCubic, double aTolerance);
void AddCubicAsQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, int aCount);

TBezierCubic CubicSplitFirstHalf(const TCubicSplit& aSplit);
TBezierCubic CubicSplitSecondHalf(const TCubicSplit& aSplit);
TBezierQuadratic QuadraticSplitFirstHalf(const TQuadraticSplit& aSplit);
TBezierQuadratic QuadraticSplitSecondHalf(const TQuadraticSplit& aSplit);
bool CubicHalfIsStraight(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3);
bool CubicSecondHalfIsStraight(const TCubicSplit& aSplit);
bool QuadraticHalfIsStraight(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                             const TCoordinatePoint& P2);
bool QuadraticSecondHalfIsStraight(const TQuadraticSplit& aSplit);

} // namespace fontengine
