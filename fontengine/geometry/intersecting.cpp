// Tests, measures, boxes, lines and curve shape of TIntersecting.
#include "fontengine/geometry/intersecting.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

// Puts the smaller x in Left and the smaller y in Top, because the margin and overlap tests take
// an ordered box.
TDoubleRect Normalized(TDoubleRect r) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
}

// Copies the two ends in line order, so the edges can come out reversed when P2 lies left of or
// above P1. The callers here pass the result through Normalized, directly or by way of
// PointInRectMargin.
TDoubleRect LineRect(const TLineDouble& aLine) {
    return DoubleRect(aLine.P1.X, aLine.P1.Y, aLine.P2.X, aLine.P2.Y);
}

// The box must already be ordered: on reversed edges a positive margin would move them towards
// each other instead of apart.
TDoubleRect Grown(const TDoubleRect& r, double m) {
    return DoubleRect(r.Left - m, r.Top - m, r.Right + m, r.Bottom + m);
}

// True unless the box lies wholly beyond both x or both y values of the line.
bool BoxMeetsLine(const TDoubleRect& b, const TLineDouble& l) {
    // A quick rejection, not an exact test. For the box 0..10 in x and y, the segment
    // (-8,5)-(5,18) passes outside the corner (0,10), yet both its ranges overlap the box and the
    // answer is true. The comparisons are strict, so touching counts as meeting.
    if (b.Right < l.P1.X && b.Right < l.P2.X) return false;
    if (b.Left > l.P1.X && b.Left > l.P2.X) return false;
    if (b.Bottom < l.P1.Y && b.Bottom < l.P2.Y) return false;
    if (b.Top > l.P1.Y && b.Top > l.P2.Y) return false;
    return true;
}

// The quotient of a quadratic's extreme, exact for the integer and half-integer coordinates of
// fonts: the wider mantissa keeps p0 - 2·p1 + p2 exact, so its zero test is exact too.
// Extremes go into a small array of the caller: boxes are taken for every segment of every
// outline and allocate nothing.
int QuadraticExtreme(double* aOut, double p0, double p1, double p2) {
    // An axis on which the three values nearly agree has no extreme worth adding, and the quotient
    // below would be mostly noise.
    if (TIntersecting::SameValue(p1, p0, 0.01) && TIntersecting::SameValue(p2, p0, 0.01)) return 0;
    const long double denominator = (long double)p0 - 2.0L * p1 + p2;
    // A zero denominator means p1 lies midway between p0 and p2: the value then runs evenly from
    // end to end and has no turning point.
    if (denominator == 0) return 0;
    // The derivative vanishes at t = (p0 - p1) / (p0 - 2·p1 + p2). For 0, 100, 0 that is -100 /
    // -200 = 0.5.
    const double t = double(((long double)p0 - p1) / denominator);
    if (!TIntersecting::ValueBetween(t, 0, 1, false)) return 0;
    *aOut = t;
    return 1;
}

// Writes at most two parameters into aOut and returns how many, so the caller must offer room for
// two from the pointer it passes.
int CubicExtreme(double* aOut, double p0, double p1, double p2, double p3) {
    if (TIntersecting::SameValue(p1, p0, 0.01) && TIntersecting::SameValue(p2, p0, 0.01) &&
        TIntersecting::SameValue(p3, p0, 0.01))
        return 0;
    double roots[2];
    // The arguments are the coefficients of the derivative, highest power first. The values 0,
    // 100, -100, 0 give 1800t² - 1800t + 300 = 0, with roots near 0.211 and 0.789. The values 0,
    // 100, 100, 0 give a leading coefficient of 0, which leaves -600t + 300 = 0 and t = 0.5.
    const int n =
        SolveQuadraticRoots(3 * (3 * p1 - p0 - 3 * p2 + p3), 6 * (p0 - 2 * p1 + p2), 3 * (p1 - p0), roots);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (TIntersecting::ValueBetween(roots[i], 0, 1, false)) aOut[kept++] = roots[i];
    return kept;
}

// The y result is packed directly behind the x results, so the first n slots are valid whatever
// each axis yields. The list is unsorted, and one t can occur twice when both axes turn at the
// same place.
int QuadraticExtremes(const TBezierQuadratic& b, double aOut[2]) {
    const int n = QuadraticExtreme(aOut, b.PointA.X, b.PointB.X, b.PointC.X);
    return n + QuadraticExtreme(aOut + n, b.PointA.Y, b.PointB.Y, b.PointC.Y);
}

// Two slots per axis make four the upper bound, and the packing is that of QuadraticExtremes.
int CubicExtremes(const TCoordinatePoint& p1, const TCoordinatePoint& p2, const TCoordinatePoint& p3,
                  const TCoordinatePoint& p4, double aOut[4]) {
    const int n = CubicExtreme(aOut, p1.X, p2.X, p3.X, p4.X);
    return n + CubicExtreme(aOut + n, p1.Y, p2.Y, p3.Y, p4.Y);
}

// The result is ordered whatever the order of the two points, so Extend and PointInRect can use it
// without Normalized.
inline TDoubleRect BoxOf(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    TDoubleRect r;
    r.Left = std::min(a.X, b.X);
    r.Right = std::max(a.X, b.X);
    r.Top = std::min(a.Y, b.Y);
    r.Bottom = std::max(a.Y, b.Y);
    return r;
}

// A cubic's point, here where the box routines can inline it.
inline TCoordinatePoint CubicAt(const TCoordinatePoint& p0, const TCoordinatePoint& p1,
                                const TCoordinatePoint& p2, const TCoordinatePoint& p3, double t) {
    const double u = 1 - t;
    // The four weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y};
}

inline void Extend(TDoubleRect& r, const TCoordinatePoint& p) {
    r.Left = std::min(r.Left, p.X);
    r.Right = std::max(r.Right, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Bottom = std::max(r.Bottom, p.Y);
}

bool SameLinePoint(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return TIntersecting::SamePointIntersecting(a, b);
}

} // namespace

// Compares the rounded results, not the distance: 0.6 and 1.4 both round to 1 and match, while the
// closer pair 0.4 and 0.6 does not.
bool TIntersecting::SameRoundedValue(double aValue1, double aValue2) {
    return RoundHalfUp(aValue1) == RoundHalfUp(aValue2);
}

bool TIntersecting::SameRoundedPoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
    return RoundHalfUp(aPoint1.X) == RoundHalfUp(aPoint2.X) &&
           RoundHalfUp(aPoint1.Y) == RoundHalfUp(aPoint2.Y);
}

// Expects degrees between -180 and 180, where the two ends of the range are the same direction. Of
// -179.9999 and 179.9999 the first becomes 180.0001, and the difference shrinks to 0.0002, within
// the tolerance.
bool TIntersecting::SameAngle(double aDeg1, double aDeg2) {
    if (aDeg1 < -179 && aDeg2 > 179)
        aDeg1 += 360;
    else if (aDeg2 < -179 && aDeg1 > 179)
        aDeg2 += 360;
    return SameValue(aDeg1, aDeg2, 0.001);
}

TCoordinatePoint TIntersecting::RoundPoint(const TCoordinatePoint& aPoint) {
    return CoordinatePoint(RoundHalfUp(aPoint.X), RoundHalfUp(aPoint.Y));
}

double TIntersecting::DistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                            const TCoordinatePoint& aPoint2) {
    return std::hypot(aPoint1.X - aPoint2.X, aPoint1.Y - aPoint2.Y);
}

double TIntersecting::DistanceBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Differences of 32-bit values need 33 bits; doubles hold them exactly.
    return std::hypot(double(x1) - double(x2), double(y1) - double(y2));
}

// The larger of the two axis distances: a step of 3 across and 4 up gives 4, where
// DistanceBetweenPoints gives 5.
double TIntersecting::MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                                     const TCoordinatePoint& aPoint2) {
    return std::max(std::fabs(aPoint1.X - aPoint2.X), std::fabs(aPoint1.Y - aPoint2.Y));
}

double TIntersecting::LineLength(const TLineDouble& aLine) {
    return DistanceBetweenPoints(aLine.P1, aLine.P2);
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TLineDouble& aLine, const TCoordinatePoint& aPoint) {
    const double dx = aLine.P2.X - aLine.P1.X, dy = aLine.P2.Y - aLine.P1.Y;
    const double length2 = dx * dx + dy * dy;
    // A line without length has no direction to project on. The point itself comes back, so a
    // distance measured to the result is 0.
    if (length2 == 0) return aPoint;
    // Projects the point on the line, with u = 0 at P1 and u = 1 at P2. It is not clamped, so the
    // foot may lie beyond the ends: for (0,0)-(10,0) and the point (15,3), u = 150 / 100 = 1.5 and
    // the foot is (15,0).
    const double u = ((aPoint.X - aLine.P1.X) * dx + (aPoint.Y - aLine.P1.Y) * dy) / length2;
    return CoordinatePoint(aLine.P1.X + u * dx, aLine.P1.Y + u * dy);
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                                   const TCoordinatePoint& aPoint) {
    const double radians = aLineAngle * M_PI / 180;
    // A second point one unit along the angle turns the point-and-angle form into the two-point
    // form, which does the projection.
    const TCoordinatePoint end =
        CoordinatePoint(aLinePoint.X + std::cos(radians), aLinePoint.Y + std::sin(radians));
    return ClosestPointOnLine(TLineDouble{aLinePoint, end}, aPoint);
}

double TIntersecting::DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                          const TCoordinatePoint& aPoint) {
    return DistanceBetweenPoints(aPoint, ClosestPointOnLine(aLinePoint, aLineAngle, aPoint));
}

double TIntersecting::DistancePointToLine(const TCoordinatePoint& aPoint, const TLineDouble& aLine) {
    double slope = 0, intercept = 0;
    // A line without a slope form is taken as vertical, where the distance is purely horizontal.
    if (!LineSlopeIntercept(aLine, slope, intercept)) return std::fabs(aPoint.X - aLine.P1.X);
    // The distance to the endless line, not to the segment. With slope 0.75, intercept 0 and the
    // point (0,5) it is 5 / 1.25 = 4.
    return std::fabs(slope * aPoint.X - aPoint.Y + intercept) / std::sqrt(slope * slope + 1);
}

TNearestPointOnLineResult TIntersecting::FindNearestPointOnLine(const TLineDouble& aLine,
                                                                const TCoordinatePoint& aPoint,
                                                                double aMargin,
                                                                const TNearestPointOnLineResult& aResult) {
    // Starts from the caller's result, so a miss returns it unchanged. A hit overwrites it without
    // comparing distances; keeping the nearest of several lines is left to the caller.
    TNearestPointOnLineResult result = aResult;
    // The direction of the line turned by 90 degrees, (dx, dy) to (-dy, dx), and laid through
    // aPoint: its crossing with the line is the foot of the perpendicular.
    const TLineDouble perpendicular{
        aPoint, CoordinatePoint(aPoint.X + (aLine.P1.Y - aLine.P2.Y), aPoint.Y + (aLine.P2.X - aLine.P1.X))};
    TCoordinatePoint foot;
    if (!IntersectingFullLines(aLine, perpendicular, foot)) return result;
    const double distance = DistanceBetweenPoints(aPoint, foot);
    // A negative margin switches both limits off, and the foot may then lie anywhere on the
    // endless line.
    if (aMargin >= 0) {
        // The box test keeps the point near the segment's stretch, the distance test near the line
        // itself. Both are needed: for (0,0)-(100,100) the point (90,10) lies inside the box but
        // about 56.6 away from the line.
        if (!PointInRectMargin(LineRect(aLine), aPoint, aMargin)) return result;
        if (distance > aMargin) return result;
    }
    result.Found = true;
    result.PointOnCurve = foot;
    result.Distance = distance;
    return result;
}

TCoordinatePoint TIntersecting::PointBetween(const TCoordinatePoint& aPoint1,
                                             const TCoordinatePoint& aPoint2) {
    return CoordinatePoint((aPoint1.X + aPoint2.X) / 2, (aPoint1.Y + aPoint2.Y) / 2);
}

// aT = 0 gives the first point and aT = 1 the second. Values outside that range are not clamped
// and extrapolate.
TCoordinatePoint TIntersecting::PointBetweenEx(const TCoordinatePoint& aPoint1,
                                               const TCoordinatePoint& aPoint2, double aT) {
    return CoordinatePoint((1 - aT) * aPoint1.X + aT * aPoint2.X, (1 - aT) * aPoint1.Y + aT * aPoint2.Y);
}

// Mirrors the first point through the second: (0,0) and (3,1) give (6,2).
TCoordinatePoint TIntersecting::PointExtended(const TCoordinatePoint& aPoint1,
                                              const TCoordinatePoint& aPoint2) {
    return CoordinatePoint(2 * aPoint2.X - aPoint1.X, 2 * aPoint2.Y - aPoint1.Y);
}

TCoordinatePoint TIntersecting::ForcePointInBoundingBox(const TDoubleRect& aBB,
                                                        const TCoordinatePoint& aPoint) {
    // std::clamp requires its lower bound not to exceed the upper one. The max keeps that true for
    // a reversed box, where the point then lands on Left or Top.
    return CoordinatePoint(std::clamp(aPoint.X, aBB.Left, std::max(aBB.Left, aBB.Right)),
                           std::clamp(aPoint.Y, aBB.Top, std::max(aBB.Top, aBB.Bottom)));
}

TDoubleRect TIntersecting::MakeBoundingBox(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
    return BoxOf(aPoint1, aPoint2);
}

TDoubleRect TIntersecting::MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint) {
    return DoubleRectFromPoint(aPoint);
}

TDoubleRect TIntersecting::MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
    return UnionDoubleRect(aBB1, aBB2);
}

TDoubleRect TIntersecting::MergeBoundingBoxAndPoint(const TDoubleRect& aBB, const TCoordinatePoint& aPoint) {
    return ExtendDoubleRect(aBB, aPoint);
}

TDoubleRect TIntersecting::BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin) {
    return Grown(aRect, aMargin);
}

// The box of all control points. A Bézier curve stays within the hull of its controls, so this box
// holds the whole curve and needs no roots, but it can be larger than the curve. That makes it fit
// for quick rejections.
TDoubleRect TIntersecting::BezierGlyfBoundingBox(const TBezierQuadratic& b) {
    return MergeBoundingBoxAndPoint(MakeBoundingBox(b.PointA, b.PointC), b.PointB);
}

TDoubleRect TIntersecting::BezierCubicGlyfBoundingBox(const TBezierCubic& b) {
    return MergeBoundingBoxAndPoint(MergeBoundingBoxAndPoint(MakeBoundingBox(b.PointA, b.PointD), b.PointB),
                                    b.PointC);
}

// The tight box, from the end points and the places where x or y turns. For (0,0), (50,100),
// (100,0) y reaches 50 at t = 0.5, while BezierGlyfBoundingBox goes up to 100.
TDoubleRect TIntersecting::MakeBoundingBoxFromQuadratic(const TBezierQuadratic& b) {
    TDoubleRect box = BoxOf(b.PointA, b.PointC);
    // With the control point inside the box of the ends, the whole hull is inside too, and no
    // extreme can enlarge the box.
    if (PointInRect(box, b.PointB)) return box;
    double extremes[2];
    const int n = QuadraticExtremes(b, extremes);
    for (int i = 0; i < n; ++i)
        Extend(box, QuadraticPointAt(b, extremes[i]));
    return box;
}

TDoubleRect TIntersecting::MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1,
                                                    const TCoordinatePoint& aPoint2,
                                                    const TCoordinatePoint& aPoint3,
                                                    const TCoordinatePoint& aPoint4) {
    TDoubleRect box = BoxOf(aPoint1, aPoint4);
    // Both inner controls must lie in the box of the ends; one outside is enough to let the curve
    // leave it.
    if (PointInRect(box, aPoint2) && PointInRect(box, aPoint3)) return box;
    double extremes[4];
    const int n = CubicExtremes(aPoint1, aPoint2, aPoint3, aPoint4, extremes);
    for (int i = 0; i < n; ++i)
        Extend(box, CubicAt(aPoint1, aPoint2, aPoint3, aPoint4, extremes[i]));
    return box;
}

bool TIntersecting::PointInRectMargin(const TDoubleRect& aRect, const TCoordinatePoint& aPoint,
                                      double aMargin) {
    // Ordering comes before growing, so callers may pass a LineRect whose edges are reversed.
    return PointInRect(Grown(Normalized(aRect), aMargin), aPoint);
}

bool TIntersecting::PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint,
                                        double aMargin) {
    // Measures the distance to the four edges as endless lines. A point outside the box but level
    // with an edge passes as well: for the box 0..100 and margin 0.1, (300, 0.05) counts as on it.
    return std::fabs(aPoint.X - aRect.Left) <= aMargin || std::fabs(aPoint.X - aRect.Right) <= aMargin ||
           std::fabs(aPoint.Y - aRect.Top) <= aMargin || std::fabs(aPoint.Y - aRect.Bottom) <= aMargin;
}

bool TIntersecting::OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
    // Both edges of aBB1 are compared each time, so its order does not matter, but aBB2 must be
    // ordered. Boxes that merely touch overlap.
    if (aBB1.Left < aBB2.Left && aBB1.Right < aBB2.Left) return false;
    if (aBB1.Left > aBB2.Right && aBB1.Right > aBB2.Right) return false;
    if (aBB1.Top < aBB2.Top && aBB1.Bottom < aBB2.Top) return false;
    if (aBB1.Top > aBB2.Bottom && aBB1.Bottom > aBB2.Bottom) return false;
    return true;
}

bool TIntersecting::OverlappingBoundingBoxes(const TBezierQuadratic& aBezier1,
                                             const TBezierQuadratic& aBezier2) {
    // Control-point boxes can give a false yes but not miss a real crossing; the small margin
    // keeps rounding from separating curves that only touch.
    return OverlappingBoundingBoxesReal(Grown(BezierGlyfBoundingBox(aBezier1), 1e-5),
                                        Grown(BezierGlyfBoundingBox(aBezier2), 1e-5));
}

bool TIntersecting::OverlappingBoundingBoxesCubic(const TBezierCubic& aBezier1,
                                                  const TBezierCubic& aBezier2) {
    return OverlappingBoundingBoxesReal(Grown(BezierCubicGlyfBoundingBox(aBezier1), 1e-5),
                                        Grown(BezierCubicGlyfBoundingBox(aBezier2), 1e-5));
}

bool TIntersecting::OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& aBezier1,
                                                           const TBezierCubic& aBezier2) {
    return OverlappingBoundingBoxesReal(Grown(BezierGlyfBoundingBox(aBezier1), 1e-5),
                                        Grown(BezierCubicGlyfBoundingBox(aBezier2), 1e-5));
}

bool TIntersecting::OverlappingBoundingBoxAndLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine) {
    return BoxMeetsLine(Grown(BezierGlyfBoundingBox(aBezier), 1e-5), aLine);
}

bool TIntersecting::OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& aBezier,
                                                             const TLineDouble& aLine) {
    // The margin here is 0.001, wider than the 1e-5 of the quadratic test against a line.
    return BoxMeetsLine(Grown(BezierCubicGlyfBoundingBox(aBezier), 0.001), aLine);
}

bool TIntersecting::IntersectingFullLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                          TCoordinatePoint& aCrossPoint) {
    bool sameLine = false;
    // Drops the same-line flag, so true can also mean that the lines coincide; the cross point is
    // then aLine2.P1.
    return IntersectingFullLines(aLine1, aLine2, aCrossPoint, sameLine);
}

bool TIntersecting::IntersectingFullLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                          TCoordinatePoint& aCrossPoint, bool& aSameLine) {
    const double x1 = aLine1.P1.X, y1 = aLine1.P1.Y, x2 = aLine1.P2.X, y2 = aLine1.P2.Y;
    const double x3 = aLine2.P1.X, y3 = aLine2.P1.Y, x4 = aLine2.P2.X, y4 = aLine2.P2.Y;
    aSameLine = false;
    // The cross product of the two directions, which is 0 for parallel lines and for a line
    // without length.
    const double m = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    if (m != 0) {
        // u is the position along aLine1, which need not lie between 0 and 1. For (0,0)-(10,10)
        // and (0,10)-(10,0), m = -200 and u = -100 / -200 = 0.5, so the lines cross at (5,5).
        const double u = ((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / m;
        aCrossPoint = CoordinatePoint(x1 + u * (x2 - x1), y1 + u * (y2 - y1));
        return true;
    }
    // For parallel lines, checks whether the start of aLine2 lies on aLine1. An aLine1 without
    // length makes this product 0 too and therefore reports the same line.
    if (SameValue((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1), 0)) {
        aSameLine = true;
        aCrossPoint = aLine2.P1;
        return true;
    }
    return false;
}

bool TIntersecting::IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                      int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                      const TCoordinatePoint& aExcludePoint2, TCoordinatePoint& aCrossPoint) {
    if (!DoubleRectsIntersect(Normalized(LineRect(aLine1)), Normalized(LineRect(aLine2)))) return false;
    TCoordinatePoint cross;
    bool sameLine = false;
    if (!IntersectingFullLines(aLine1, aLine2, cross, sameLine)) return false;
    if (!sameLine) {
        // The crossing belongs to the endless lines, so it must also lie on both segments. Being
        // on the line already, it only needs the box test, with a little room for rounding at the
        // ends.
        if (!PointInRectMargin(LineRect(aLine1), cross, 1e-4) ||
            !PointInRectMargin(LineRect(aLine2), cross, 1e-4))
            return false;
        // A crossing at an excluded point is no crossing, which lets a caller ignore an end that
        // two neighbouring segments share.
        if (aExcludePointsCount >= 1 && SameLinePoint(cross, aExcludePoint1)) return false;
        if (aExcludePointsCount >= 2 && SameLinePoint(cross, aExcludePoint2)) return false;
        aCrossPoint = cross;
        return true;
    }
    // The shared stretch of two segments on one line, ordered along y for a vertical line1.
    const bool vertical = std::fabs(aLine1.P1.X - aLine1.P2.X) < 0.001;
    auto key = [&](const TCoordinatePoint& p) { return vertical ? p.Y : p.X; };
    auto low = [&](const TLineDouble& l) { return key(l.P1) <= key(l.P2) ? l.P1 : l.P2; };
    auto high = [&](const TLineDouble& l) { return key(l.P1) <= key(l.P2) ? l.P2 : l.P1; };
    const TCoordinatePoint low1 = low(aLine1), low2 = low(aLine2), high1 = high(aLine1), high2 = high(aLine2);
    // The shared stretch runs from the higher of the two starts to the lower of the two ends:
    // 0..10 and 5..20 share 5..10.
    const TCoordinatePoint s1 = key(low1) >= key(low2) ? low1 : low2;
    const TCoordinatePoint s2 = key(high1) <= key(high2) ? high1 : high2;
    // Segments on one line that meet in a single point, or leave a gap, do not cross. The negated
    // form also turns away NaN.
    if (!(key(s2) > key(s1))) return false;
    if (aExcludePointsCount <= 0) {
        aCrossPoint = s1;
        return true;
    }
    if (aExcludePointsCount == 2) {
        auto excluded = [&](const TCoordinatePoint& p) {
            return SameLinePoint(p, aExcludePoint1) || SameLinePoint(p, aExcludePoint2);
        };
        // With two excluded points either end of the stretch will do, the start being preferred.
        // When both ends are excluded the segments share nothing new, as with an edge that lies on
        // its twin.
        if (!excluded(s1)) {
            aCrossPoint = s1;
            return true;
        }
        if (excluded(s2)) return false;
        aCrossPoint = s2;
        return true;
    }
    if (!SameLinePoint(s1, aExcludePoint1)) {
        aCrossPoint = s1;
        return true;
    }
    if (!SameLinePoint(s2, aExcludePoint1)) {
        aCrossPoint = s2;
        return true;
    }
    // Reached when both ends of the stretch match the one excluded point, so the stretch is tiny.
    // Its middle is the last candidate.
    const TCoordinatePoint middle = PointBetween(s1, s2);
    if (SameLinePoint(middle, aExcludePoint1)) return false;
    aCrossPoint = middle;
    return true;
}

bool TIntersecting::SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect, TLineDouble& aSegment) {
    // Left, right, top, bottom, met as endless lines and in this order. The line y = x in a box of
    // 0..100 by 0..50 gives (0,0) and (100,100): the ends lie on the left and right edge lines,
    // even beyond the box's height.
    const TLineDouble edges[4] = {
        {CoordinatePoint(aRect.Left, aRect.Top), CoordinatePoint(aRect.Left, aRect.Bottom)},
        {CoordinatePoint(aRect.Right, aRect.Top), CoordinatePoint(aRect.Right, aRect.Bottom)},
        {CoordinatePoint(aRect.Left, aRect.Top), CoordinatePoint(aRect.Right, aRect.Top)},
        {CoordinatePoint(aRect.Left, aRect.Bottom), CoordinatePoint(aRect.Right, aRect.Bottom)}};
    int first = -1;
    // The first crossing is sought among three edges, because the second must come from a later
    // one. A vertical line is parallel to left and right and so ends up with top and bottom.
    for (int i = 0; i < 3 && first < 0; ++i) {
        TCoordinatePoint p;
        bool same = false;
        if (IntersectingFullLines(aLine, edges[i], p, same) && !same) {
            aSegment.P1 = p;
            first = i;
        }
    }
    if (first < 0) return false;
    for (int i = first + 1; i < 4; ++i) {
        TCoordinatePoint p;
        bool same = false;
        // An edge on the line itself offers no single crossing and is skipped. If no second edge
        // is found, the result is false although P1 has already been written.
        if (IntersectingFullLines(aLine, edges[i], p, same) && !same) {
            aSegment.P2 = p;
            return true;
        }
    }
    return false;
}

TLineDouble TIntersecting::GetDiagonalGuidelineSegment(const TDoubleRect& aRect, const TLineDouble& aLine) {
    double slope = 0, intercept = 0;
    if (!LineSlopeIntercept(aLine, slope, intercept))
        return {CoordinatePoint(aLine.P1.X, aRect.Bottom), CoordinatePoint(aLine.P1.X, aRect.Top)};
    TLineDouble edge1, edge2;
    // A flat line is cut at the left and right edges, a steep one at bottom and top, so it is not
    // cut by an edge nearly parallel to it. In a box of 0..100, y = 2x runs from (50,100) to
    // (0,0).
    if (std::fabs(slope) <= 1) {
        edge1 = {CoordinatePoint(aRect.Left, aRect.Top), CoordinatePoint(aRect.Left, aRect.Bottom)};
        edge2 = {CoordinatePoint(aRect.Right, aRect.Top), CoordinatePoint(aRect.Right, aRect.Bottom)};
    } else {
        edge1 = {CoordinatePoint(aRect.Left, aRect.Bottom), CoordinatePoint(aRect.Right, aRect.Bottom)};
        edge2 = {CoordinatePoint(aRect.Left, aRect.Top), CoordinatePoint(aRect.Right, aRect.Top)};
    }
    TLineDouble result{};
    bool same = false;
    // A box without height or width can leave an edge without length. Without a first crossing the
    // result is a zero line; without a second one P1 stays and P2 becomes (0,0).
    if (!IntersectingFullLines(aLine, edge1, result.P1, same) || same) return TLineDouble{};
    if (!IntersectingFullLines(aLine, edge2, result.P2, same) || same) result.P2 = CoordinatePoint(0, 0);
    return result;
}

bool TIntersecting::IsLocalTopOrBottomLL(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                         const TCoordinatePoint& aCrossPoint) {
    // aLine1 must end at the crossing; aLine2 is not checked and is expected to go on from there.
    if (!SameValue(aLine1.P2.X, aCrossPoint.X, 1e-7) || !SameValue(aLine1.P2.Y, aCrossPoint.Y, 1e-7))
        return false;
    // The product is negative when y changes direction at the crossing. (0,0)-(5,10) followed by
    // (5,10)-(10,0) gives -10 · 10 = -100, a turning point. A horizontal line gives 0 and does not
    // count.
    return (aLine1.P1.Y - aLine1.P2.Y) * (aLine2.P1.Y - aLine2.P2.Y) < 0;
}

// Each area is a pair of rays from Point2. The areas touch when the second pair lies wholly on one
// side of the first, and cross when the first pair separates it. Against rays at 0 and 90 degrees,
// 120 and 170 touch, 45 and 120 cross.
bool TIntersecting::TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2) {
    const double a1 = LineAngle(aArea1.Point2, aArea1.Point1), b1 = LineAngle(aArea1.Point2, aArea1.Point3);
    const double a2 = LineAngle(aArea2.Point2, aArea2.Point1), b2 = LineAngle(aArea2.Point2, aArea2.Point3);
    // A shared direction decides neither way and is reported as not touching.
    if (SameAngle(a2, a1) || SameAngle(a2, b1) || SameAngle(b2, a1) || SameAngle(b2, b1)) return false;
    const double lo = std::min(a1, b1), hi = std::max(a1, b1);
    const bool in2 = a2 >= lo && a2 <= hi, inB2 = b2 >= lo && b2 <= hi;
    // Either side of the first pair may count as inside, since only separation matters; no
    // correction for the jump at 180 degrees is needed.
    return in2 == inB2;
}

// Decides whether a piece of a curve may be treated as a line, aTDiff being its share of the
// parameter range. When halved from 1, it first passes the 0.01 limit at 1/128 and the 1e-4 limit
// at 1/16384.
bool TIntersecting::Flat(const TBezierQuadratic& b, double aTDiff) {
    if (aTDiff > 0.01) return false;
    if (PointDistance(b.PointA, b.PointB) + PointDistance(b.PointB, b.PointC) < 0.01) return true;
    if (aTDiff > 1e-4) return false;
    // Keeps out a control point that lies on the line but beyond the ends: the curve would run
    // past an end and fold back, which the distance below cannot show.
    if (!PointInRectMargin(MakeBoundingBox(b.PointA, b.PointC), b.PointB, 0.001)) return false;
    return DistancePointToLine(b.PointB, TLineDouble{b.PointA, b.PointC}) < 5e-4;
}

bool TIntersecting::FlatCubic(const TBezierCubic& b, double aTDiff) {
    if (aTDiff > 0.01) return false;
    if (PointDistance(b.PointA, b.PointB) + PointDistance(b.PointB, b.PointC) +
            PointDistance(b.PointC, b.PointD) <
        0.01)
        return true;
    if (aTDiff > 1e-4) return false;
    const TCoordinatePoint &A = b.PointA, &B = b.PointB, &C = b.PointC, &D = b.PointD;
    // These second differences vanish when the controls are evenly spaced on a line. On one axis
    // 0, 1, 2, 3 gives 0, while 0, 1.1, 2, 3 gives 0.2 + 0.1 = 0.3 and is not flat.
    return std::fabs(A.X + C.X - 2 * B.X) + std::fabs(B.X + D.X - 2 * C.X) + std::fabs(A.Y + C.Y - 2 * B.Y) +
               std::fabs(B.Y + D.Y - 2 * C.Y) <
           0.05;
}

void TIntersecting::SubDivideBezier(const TBezierQuadratic& b, TBezierQuadratic& aLeft,
                                    TBezierQuadratic& aRight) {
    // De Casteljau's construction at t = 0.5. (0,0), (50,100), (100,0) gives ab = (25,50), bc =
    // (75,50) and the shared point abc = (50,50).
    const TCoordinatePoint ab = PointBetween(b.PointA, b.PointB), bc = PointBetween(b.PointB, b.PointC);
    const TCoordinatePoint abc = PointBetween(ab, bc);
    // aLeft must not be the same object as b, because PointC is still read after this assignment.
    aLeft = {b.PointA, ab, abc};
    aRight = {abc, bc, b.PointC};
}

void TIntersecting::SubDivideBezierCubic(const TBezierCubic& b, TBezierCubic& aLeft, TBezierCubic& aRight) {
    const TCoordinatePoint ab = PointBetween(b.PointA, b.PointB), bc = PointBetween(b.PointB, b.PointC),
                           cd = PointBetween(b.PointC, b.PointD);
    const TCoordinatePoint abc = PointBetween(ab, bc), bcd = PointBetween(bc, cd);
    const TCoordinatePoint abcd = PointBetween(abc, bcd);
    // As with the quadratic split, b is read again after aLeft is written, so the two must be
    // separate objects.
    aLeft = {b.PointA, ab, abc, abcd};
    aRight = {abcd, bcd, cd, b.PointD};
}

void TIntersecting::CalcExtremesQuadratic(TExtremes& aExtremes, const TBezierQuadratic& b) {
    double extremes[2];
    const int n = QuadraticExtremes(b, extremes);
    // Appends to what the caller already collected and then sorts the whole list. Equal parameters
    // stay in it twice.
    aExtremes.insert(aExtremes.end(), extremes, extremes + n);
    std::sort(aExtremes.begin(), aExtremes.end());
}

void TIntersecting::CalcExtremesCubic(TExtremes& aExtremes, const TCoordinatePoint& aPoint1,
                                      const TCoordinatePoint& aPoint2, const TCoordinatePoint& aPoint3,
                                      const TCoordinatePoint& aPoint4) {
    double extremes[4];
    const int n = CubicExtremes(aPoint1, aPoint2, aPoint3, aPoint4, extremes);
    aExtremes.insert(aExtremes.end(), extremes, extremes + n);
    std::sort(aExtremes.begin(), aExtremes.end());
}

bool TIntersecting::IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                 const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                                 const TCoordinatePoint& aPoint5) {
    // Each quadratic's bend is the turn at its midpoint. Opposite signs mean an inflection at
    // aPoint3, but only if both bends exceed 0.1, so that a nearly straight piece cannot cause one
    // by rounding.
    const double turn1 = TurnAngle(aPoint1, QuadraticPointAt(aPoint1, aPoint2, aPoint3, 0.5), aPoint3);
    const double turn2 = TurnAngle(aPoint3, QuadraticPointAt(aPoint3, aPoint4, aPoint5, 0.5), aPoint5);
    return std::fabs(turn1) > 0.1 && std::fabs(turn2) > 0.1 && (turn1 > 0) != (turn2 > 0);
}

// TrueType implies an on-curve point midway between two off-curve ones. aPoint3 is redundant when
// that implied point can replace it with hardly any change of shape.
bool TIntersecting::IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1, const TTrueTypePoint& aPoint2,
                                             const TTrueTypePoint& aPoint3, const TTrueTypePoint& aPoint4,
                                             const TTrueTypePoint& aPoint5) {
    if (aPoint2.OnCurve || !aPoint3.OnCurve || aPoint4.OnCurve) return false;
    const TCoordinatePoint &p1 = aPoint1.Coordinate, &p2 = aPoint2.Coordinate, &p3 = aPoint3.Coordinate,
                           &p4 = aPoint4.Coordinate, &p5 = aPoint5.Coordinate;
    TDoubleRect box = MakeBoundingBox(p1, p2);
    box = MergeBoundingBoxAndPoint(MergeBoundingBoxAndPoint(box, p4), p5);
    // A point on the border of its neighbours' box may be an extreme of the outline and is kept.
    if (PointOnBoundingRect(box, p3, 0.1)) return false;
    if (!(DistancePointToLine(p3, TLineDouble{p2, p4}) < 1)) return false;
    const TCoordinatePoint m = PointBetween(p2, p4);
    // An off-curve neighbour is not where the curve starts; the start is then the implied point
    // between it and p2.
    const TCoordinatePoint s = aPoint1.OnCurve ? p1 : PointBetween(p1, p2);
    // Compares the curve's midpoint with p3 as its end and with m. The end has weight 1/4 at t =
    // 0.5, so the limit of 0.5 lets p3 lie just under 2 units from m: 1.6 units shift the midpoint
    // by 0.4.
    if (!(PointDistance(QuadraticPointAt(s, p2, p3, 0.5), QuadraticPointAt(s, p2, m, 0.5)) < 0.5))
        return false;
    // The curve after p3 is treated the same way, taken backwards from its far end.
    const TCoordinatePoint e = aPoint5.OnCurve ? p5 : PointBetween(p4, p5);
    return PointDistance(QuadraticPointAt(e, p4, p3, 0.5), QuadraticPointAt(e, p4, m, 0.5)) < 0.5;
}

} // namespace fontengine
