// Free routines on quadratic and cubic curves beside the contour: evaluation, splits, sub-curves,
// prolongation, samples near an end, the smoothness class of a knot and the join tests with which
// refitting decides whether two consecutive curves can become one.
#pragma once

#include "fontengine/geometry/beziermaths.h"

namespace fontengine {

// Declares curve maths whose inputs arrive by const reference and whose results come back by
// value, so callers keep ownership of their control points. Several operations exist in two forms,
// one for loose control points and one for a whole curve, and a caller picks the one that fits the
// data it holds. The nearest-point and intersection code evaluates curves through these routines,
// while the join tests answer through small result structs that also carry the geometry of the
// merged curve.
struct TQuadraticJoinResult {
    bool Found = false;
    double Error = 0;
    TCoordinatePoint NearestPoint;
    TCoordinatePoint Control; // of the merged curve
};

// A default-constructed result means no join, yet its Error is 0. Test Found before comparing
// errors, or an empty result would pass for a perfect fit.
struct TCubicJoinResult {
    bool Found = false;
    double Error = 0;
    TCoordinatePoint K1, K2;
};

// The curve is weighted by the squares of 1 - t and t, with twice their product on P1. For (0,0),
// (4,8), (8,0) and t = 0.25 the weights are 0.5625, 0.375 and 0.0625, which gives (2,3).
TCoordinatePoint QuadraticPointAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                  const TCoordinatePoint& P2, double t);
TCoordinatePoint QuadraticPointAt(const TBezierQuadratic& aQuadratic, double t);
TCoordinatePoint CubicPointAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                              const TCoordinatePoint& P2, const TCoordinatePoint& P3, double t);
// The cubic nearest-point search calls this 41 times in each pass, so added cost here is
// multiplied there.
TCoordinatePoint CubicPointAt(const TBezierCubic& aCubic, double t);

// Searches that halve curves with the inline Halve do not pass through here, so a change to this
// split does not reach them.
TQuadraticSplit SplitQuadraticAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                 const TCoordinatePoint& P2, double t);
TQuadraticSplit SplitQuadraticAt(const TBezierQuadratic& aQuadratic, double t);
TCubicSplit SplitCubicAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3, double t);
TCubicSplit SplitCubicAt(const TBezierCubic& aCubic, double t);

// The piece between t1 and t2 as (start, control, end).
TBezierQuadratic QuadraticSubCurve(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                   const TCoordinatePoint& P2, double t1, double t2);
TBezierCubic CubicSubCurve(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                           const TCoordinatePoint& P3, double a, double b);
TBezierCubic CubicSubCurve(const TBezierCubic& aCubic, double a, double b);

TBezierQuadratic ExtendQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                 const TCoordinatePoint& P2);
TBezierQuadratic ProlongQuadraticToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                          const TCoordinatePoint& P2);
TBezierCubic ProlongCubicToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                  const TCoordinatePoint& P2, const TCoordinatePoint& P3);

TCoordinatePoint PointBeyond(const TCoordinatePoint& A, const TCoordinatePoint& B, double x);
double TurnDifference(double a, double b);

TCoordinatePoint QuadraticStartSample(const TBezierQuadratic& aQuadratic);
TCoordinatePoint CubicStartSample(const TBezierCubic& aCubic);
TCoordinatePoint QuadraticEndSample(const TBezierQuadratic& aQuadratic);
TCoordinatePoint CubicEndSample(const TBezierCubic& aCubic);

int SmoothnessClass(const TCoordinatePoint& A, const TCoordinatePoint& P, const TCoordinatePoint& B);

// The second curve is given without its start point: it begins at A2, where the first one ends.
// Both curves must already share that knot.
TQuadraticJoinResult QuadraticJoinTest(const TCoordinatePoint& A0, const TCoordinatePoint& A1,
                                       const TCoordinatePoint& A2, const TCoordinatePoint& B1,
                                       const TCoordinatePoint& B2, bool aFallback);
TQuadraticJoinResult QuadraticJoinByTangents(const TCoordinatePoint& A0, const TCoordinatePoint& A1,
                                             const TCoordinatePoint& A2, const TCoordinatePoint& B1,
                                             const TCoordinatePoint& B2);

TCubicJoinResult GetJoinBezierCubicErrorInfo(const TBezierCubic& P, const TCoordinatePoint& Q1,
                                             const TCoordinatePoint& Q2, const TCoordinatePoint& Q3,
                                             const TCoordinatePoint& K1, const TCoordinatePoint& K2,
                                             bool aAllowExtremes, double aMargin,
                                             const TCubicJoinResult& aPrevious);
// P brings all four of its points, but Q lacks its start, for which P.PointD serves. Callers have
// to pass the curves in path order.
TCubicJoinResult JoinBezierCubics(const TBezierCubic& P, const TCoordinatePoint& Q1,
                                  const TCoordinatePoint& Q2, const TCoordinatePoint& Q3, bool aAllowExtremes,
                                  double aTolerance);

} // namespace fontengine
