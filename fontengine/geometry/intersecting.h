// The geometry vocabulary of the outline engine: how close counts as the same point, when a curve
// piece is flat, boxes, lines, curve crossings and nearest points. Every decision of the engine
// about sameness, flatness and crossing is made here, so the tolerances are part of the contract.
#pragma once

#include "fontengine/geometry/beziermaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fontengine {

// Both types appear below only behind pointers and references, so naming them is enough here. Code
// that builds one or looks inside it must include the full definition itself.
class TCoordinateList;
class TTrueTypePoint;

// Two legs that meet at Point2.
struct TCrossArea {
    TCoordinatePoint Point1, Point2, Point3;
};

// Found decides whether the other fields mean anything. A fresh result has Distance 0, which would
// read as a perfect hit if Found were not tested first.
struct TNearestPointOnLineResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double Distance = 0;
};

// Searches take the best result so far and return one of the same type, so the result of one curve
// can be handed straight to the search on the next. Start such a chain with a default-made value,
// whose Found is false.
struct TNearestPointOnBezierQuadraticResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double TPossible = 0;
    double Distance = 0;
};

struct TNearestPointOnBezierCubicResult {
    bool Found = false;
    TCoordinatePoint PointOnCurve;
    double T = 0;
    double Distance = 0;
};

// Sizes the Match arrays of both result types below, so changing it alters the size of every such
// result, including those passed by value.
inline constexpr int cMaxMatches = 10;

// Crossings of a line with one curve: at most ten, near-duplicates (0.01 in t and position) held once.
struct TIntersectingLineBezier {
    struct TMatch {
        TCoordinatePoint Point;
        double T = 0;
    };
    // FoundIt and NumberOfIntersections both start out as "nothing found", so a default-made
    // result needs no Init. Init is for using the same object again.
    bool FoundIt = false;
    int NumberOfIntersections = 0;
    // The matches lie inside the struct, so a result needs no heap memory, but copying one copies
    // all ten slots however few are filled.
    TMatch Match[cMaxMatches];

    // Resets the flag and the count but leaves the old entries in Match. After Init those slots
    // still hold points of the earlier search, so read only indexes below NumberOfIntersections.
    void Init() {
        FoundIt = false;
        NumberOfIntersections = 0;
    }
    bool Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const;
    void AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint);
};

// Crossings of two curves, with the parameter on each.
struct TIntersectingBeziers {
    struct TMatch {
        TCoordinatePoint Point;
        double T1 = 0;
        double T2 = 0;
    };
    bool FoundIt = false;
    int NumberOfIntersections = 0;
    TMatch Match[cMaxMatches];

    // As in the line version, old matches stay in the array. Only the count says which slots are
    // current.
    void Init() {
        FoundIt = false;
        NumberOfIntersections = 0;
    }
    bool Exists(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) const;
    void AddMatch(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint);
};

struct TCircleMatch {
    double MatchT = 0;
    double MatchError = 0;
    TCoordinatePoint MatchPoint;
};

// A quadratic piece is part of a parabola, and a parabola meets a circle in at most four points,
// which the four slots can hold.
struct TIntersectingData {
    int NumberOfMatches = 0;
    TCircleMatch Match[4];
};

// TheCrossPoints and TheTs run in parallel: one index gives a crossing and its parameter on the
// curve. A line meets a quadratic curve in at most two separate points, unless the curve is itself
// straight and lies along the line.
struct TMSIIntersectingBezierWithDoubleLineResult {
    int IntersectingCount = 0;
    TCoordinatePoint TheCrossPoints[3];
    double TheTs[3] = {};
};

// TheTs belongs to the first curve and TheOtherTs to the second, so swapping the curves in a call
// swaps the meaning of the two arrays. A default-made result starts with a count of 0.
struct TMSIIntersectingBeziersResult {
    int IntersectingCount = 0;
    TCoordinatePoint TheCrossPoints[3];
    double TheTs[4] = {};
    double TheOtherTs[4] = {};
};

// Work shared by a run of curve searches, one unit per visited piece: once it is spent the searches
// end with what they have found, so a caller can bound a whole run rather than each search alone.
struct TSearchBudget {
    // The default grants nothing: with Left at 0 the first Take already fails. The owner must set
    // Left before handing the budget to a search.
    long long Left = 0;
    // Whether an indexed search charges the pairs it passes over as the full walk would spend on
    // them. Without it the budget counts only the work done, so a search that meets few pairs
    // spends little whatever the contour's size.
    bool ChargeSkippedPairs = true;
    // Tests first and counts down afterwards. With Left = 2 the calls give true, true, false and
    // leave Left at 1, 0 and -1. A refused call also lowers Left, and that step below zero is what
    // Spent looks for.
    bool Take() { return Left-- > 0; }
    // True only once a Take has been refused. A run that used up its budget exactly stands at 0
    // and does not count as cut short, so a caller can tell a complete run from one that was
    // stopped.
    bool Spent() const { return Left < 0; }
};

// Stateless: every operation is a static member.
class TIntersecting {
public:
    TIntersecting() = delete;

    // Tolerance tests and rounding.
    static bool SameValue(double a, double b, double aEpsilon = 0) {
        // An epsilon of 0 asks for a tolerance that grows with the values but never falls below
        // 1e-12. For two values near 1000 it is about 1e-9, so a difference of 5e-10 counts as the
        // same. For 0 and 1e-11 it is 1e-12, and they differ. Passing 0 therefore never means
        // exact equality.
        if (aEpsilon == 0) aEpsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
        // Subtracting the smaller from the larger keeps the difference from being negative. A NaN
        // on either side fails the comparison, so it is the same as nothing, itself included. Two
        // equal infinities are not the same either, because their difference is NaN.
        return a > b ? a - b <= aEpsilon : b - a <= aEpsilon;
    }
    // The limit itself is included here, through the <= in SameValue, whereas SamePoint uses a
    // strict < for its margin.
    static bool SameValueEx(double aValue1, double aValue2) { return SameValue(aValue1, aValue2, 0.001); }
    static bool SameRoundedValue(double aValue1, double aValue2);
    // Compares each axis on its own, so the margin describes a square, not a circle: with a margin
    // of 1, (0, 0) and (0.9, 0.9) are the same although they lie about 1.27 apart. The test is
    // strict, so a margin of 0 makes even identical points differ. Sameness also does not chain: A
    // may match B and B match C while A and C differ.
    static bool SamePoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2, double aMargin) {
        return std::fabs(aPoint1.X - aPoint2.X) < aMargin && std::fabs(aPoint1.Y - aPoint2.Y) < aMargin;
    }
    static bool SamePointEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
        return SamePoint(aPoint1, aPoint2, 0.001);
    }
    // Has the same margin as SamePointEx but holds its own constant. Changing one of the two
    // leaves the other as it was, so decide for each whether it should follow.
    static bool SamePointIntersecting(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
        return SamePoint(aPoint1, aPoint2, 0.001);
    }
    static bool SameRoundedPoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    static bool SameAngle(double aDeg1, double aDeg2);
    static TCoordinatePoint RoundPoint(const TCoordinatePoint& aPoint);
    static bool ValueBetween(double aValue, double aMin, double aMax, bool aIncludeMinAndMax) {
        // The ends are settled first and by tolerance, so that rounding noise cannot decide them.
        // With bounds 0 and 1, the value 1 + 5e-13 is accepted when the ends are included, and 1 -
        // 5e-13 is refused when they are not.
        if (SameValue(aValue, aMin) || SameValue(aValue, aMax)) return aIncludeMinAndMax;
        // The bounds are not sorted. With aMin above aMax no value lies strictly between them, and
        // only one at an end can still be accepted.
        return aValue > aMin && aValue < aMax;
    }

    // Distances and projections.
    static double DistanceBetweenPoints(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    // Four plain integers select this overload, while points with fractions need the one above.
    // Passing doubles here would drop their fractions on conversion.
    static double DistanceBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    static double MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                                 const TCoordinatePoint& aPoint2);
    static double LineLength(const TLineDouble& aLine);
    static TCoordinatePoint ClosestPointOnLine(const TLineDouble& aLine, const TCoordinatePoint& aPoint);
    static TCoordinatePoint ClosestPointOnLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                               const TCoordinatePoint& aPoint);
    static double DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                      const TCoordinatePoint& aPoint);
    // Here the measured point comes first and the line second. In the overload that takes a line
    // point and an angle, the measured point comes last.
    static double DistancePointToLine(const TCoordinatePoint& aPoint, const TLineDouble& aLine);
    static TNearestPointOnLineResult FindNearestPointOnLine(const TLineDouble& aLine,
                                                            const TCoordinatePoint& aPoint, double aMargin,
                                                            const TNearestPointOnLineResult& aResult);

    // Points.
    static TCoordinatePoint PointBetween(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    static TCoordinatePoint PointBetweenEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                           double aT);
    static TCoordinatePoint PointExtended(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    static TCoordinatePoint ForcePointInBoundingBox(const TDoubleRect& aBB, const TCoordinatePoint& aPoint);

    // Boxes.
    static TDoubleRect MakeBoundingBox(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
    static TDoubleRect MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint);
    static TDoubleRect MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
    static TDoubleRect MergeBoundingBoxAndPoint(const TDoubleRect& aBB, const TCoordinatePoint& aPoint);
    static TDoubleRect BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin);
    static TDoubleRect BezierGlyfBoundingBox(const TBezierQuadratic& aBezier);
    static TDoubleRect BezierCubicGlyfBoundingBox(const TBezierCubic& aBezier);
    static TDoubleRect MakeBoundingBoxFromQuadratic(const TBezierQuadratic& aBezier);
    static TDoubleRect MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1,
                                                const TCoordinatePoint& aPoint2,
                                                const TCoordinatePoint& aPoint3,
                                                const TCoordinatePoint& aPoint4);
    // Top is the smaller Y value and Bottom the larger, whatever way up the outline is drawn. All
    // four edges belong to the box, so a box of no size still holds its one point. A box whose
    // Left exceeds its Right, or whose Top exceeds its Bottom, holds no point, and a NaN
    // coordinate lies in no box.
    static bool PointInRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint) {
        return aRect.Left <= aPoint.X && aPoint.X <= aRect.Right && aRect.Top <= aPoint.Y &&
               aPoint.Y <= aRect.Bottom;
    }
    static bool PointInRectMargin(const TDoubleRect& aRect, const TCoordinatePoint& aPoint, double aMargin);
    static bool PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint, double aMargin);
    static bool OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
    static bool OverlappingBoundingBoxes(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2);
    static bool OverlappingBoundingBoxesCubic(const TBezierCubic& aBezier1, const TBezierCubic& aBezier2);
    static bool OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& aBezier1,
                                                       const TBezierCubic& aBezier2);
    static bool OverlappingBoundingBoxAndLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine);
    static bool OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& aBezier,
                                                         const TLineDouble& aLine);

    // Lines and corners.
    static bool IntersectingFullLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                      TCoordinatePoint& aCrossPoint);
    // The extra output sets this overload apart from the one above. Use it where two lines lying
    // on top of each other must be told from two that merely have no single crossing.
    static bool IntersectingFullLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                      TCoordinatePoint& aCrossPoint, bool& aSameLine);
    static bool IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                  int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                  const TCoordinatePoint& aExcludePoint2, TCoordinatePoint& aCrossPoint);
    static bool SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect, TLineDouble& aSegment);
    static TLineDouble GetDiagonalGuidelineSegment(const TDoubleRect& aRect, const TLineDouble& aLine);
    static bool IsLocalTopOrBottomLL(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                     const TCoordinatePoint& aCrossPoint);
    static bool TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2);

    // Curve shape.
    static bool Flat(const TBezierQuadratic& aBezier, double aTDiff);
    static bool FlatCubic(const TBezierCubic& aBezier, double aTDiff);
    static void SubDivideBezier(const TBezierQuadratic& aBezier, TBezierQuadratic& aLeft,
                                TBezierQuadratic& aRight);
    static void SubDivideBezierCubic(const TBezierCubic& aBezier, TBezierCubic& aLeft, TBezierCubic& aRight);
    static void CalcExtremesQuadratic(TExtremes& aExtremes, const TBezierQuadratic& aBezier);
    static void CalcExtremesCubic(TExtremes& aExtremes, const TCoordinatePoint& aPoint1,
                                  const TCoordinatePoint& aPoint2, const TCoordinatePoint& aPoint3,
                                  const TCoordinatePoint& aPoint4);
    static bool IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                             const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                             const TCoordinatePoint& aPoint5);
    static bool IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1, const TTrueTypePoint& aPoint2,
                                         const TTrueTypePoint& aPoint3, const TTrueTypePoint& aPoint4,
                                         const TTrueTypePoint& aPoint5);

    // Curve intersections by subdivision.
    // A given budget is shared with the caller's other searches (see TSearchBudget).
    static TIntersectingLineBezier
    IntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine,
                                     int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                     const TCoordinatePoint& aExcludePoint2,
                                     TCoordinateList* aIntersectingPoints = nullptr,
                                     TSearchBudget* aBudget = nullptr);
    // The list of points and the budget are both optional and default to null. The budget comes
    // last, so a caller who wants it must also write out the argument for the list.
    static TIntersectingLineBezier
    IntersectingBezierCubicWithDoubleLine(const TBezierCubic& aBezier, const TLineDouble& aLine,
                                          int aExcludePointsCount, const TCoordinatePoint& aExcludePoint1,
                                          const TCoordinatePoint& aExcludePoint2,
                                          TCoordinateList* aIntersectingPoints = nullptr,
                                          TSearchBudget* aBudget = nullptr);
    // The order of the curves matters to the caller: in the result T1 is the parameter on the
    // first curve and T2 the one on the second.
    static TIntersectingBeziers IntersectingBeziers(const TBezierQuadratic& aBezier1,
                                                    const TBezierQuadratic& aBezier2, int aExcludePointsCount,
                                                    const TCoordinatePoint& aExcludePoint1,
                                                    const TCoordinatePoint& aExcludePoint2,
                                                    TCoordinateList* aIntersectingPoints = nullptr,
                                                    int aInitialNumberOfIntersectingPoints = 0,
                                                    TSearchBudget* aBudget = nullptr);
    static TIntersectingBeziers IntersectingBeziersCubic(
        const TBezierCubic& aBezier1, const TBezierCubic& aBezier2, int aExcludePointsCount,
        const TCoordinatePoint& aExcludePoint1, const TCoordinatePoint& aExcludePoint2,
        TCoordinateList* aIntersectingPoints = nullptr, int aInitialNumberOfIntersectingPoints = 0,
        TSearchBudget* aBudget = nullptr);
    // Takes no budget, unlike the two searches above. A caller that bounds a whole run with a
    // TSearchBudget cannot have this search counted in it through its arguments.
    static TIntersectingBeziers IntersectingBezierQuadraticCubic(
        const TBezierQuadratic& aBezier1, const TBezierCubic& aBezier2, int aExcludePointsCount,
        const TCoordinatePoint& aExcludePoint1, const TCoordinatePoint& aExcludePoint2,
        TCoordinateList* aIntersectingPoints = nullptr, int aInitialNumberOfIntersectingPoints = 0);
    static TIntersectingData IntersectingBezierWithCircle(const TBezierQuadratic& aBezier,
                                                          const TCoordinatePoint& aCircleMid,
                                                          double aCircleRadius);
    static TIntersectingData IntersectingBezierCubicWithCircle(const TBezierCubic& aBezier,
                                                               const TCoordinatePoint& aCircleMid,
                                                               double aCircleRadius);

    // Nearest points on curves; each takes the best found so far and returns it, replaced or not.
    static TNearestPointOnBezierQuadraticResult
    FindNearestPointOnBezier(const TBezierQuadratic& aBezier, const TCoordinatePoint& aPoint, double aTStart,
                             double aTEnd, const TNearestPointOnBezierQuadraticResult& aResult);
    // The margin goes in ahead of the result so far. In a chain of calls pass the returned value
    // on, since aResult is const and is not updated in place.
    static TNearestPointOnBezierQuadraticResult
    FindNearestPointOnBezierMargin(const TBezierQuadratic& aBezier, const TCoordinatePoint& aPoint,
                                   double aTStart, double aTEnd, double aMargin,
                                   const TNearestPointOnBezierQuadraticResult& aResult);
    static TNearestPointOnBezierCubicResult
    FindNearestPointOnBezierCubic(const TBezierCubic& aBezier, const TCoordinatePoint& aPoint, double aTStart,
                                  double aTEnd, const TNearestPointOnBezierCubicResult& aResult);
    static TNearestPointOnBezierCubicResult
    FindNearestPointOnBezierCubicMargin(const TBezierCubic& aBezier, const TCoordinatePoint& aPoint,
                                        double aTStart, double aTEnd, double aMargin,
                                        const TNearestPointOnBezierCubicResult& aResult);

    // Crossings for the boolean operations (quadratic pieces only); a given budget counts the
    // pieces visited.
    static void MSIIntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine,
                                                    double aTStart, double aTEnd,
                                                    TMSIIntersectingBezierWithDoubleLineResult& aResult,
                                                    TSearchBudget* aBudget = nullptr);
    // Fills a result the caller supplies instead of returning one. The two parameter ranges follow
    // in the order of the curves, start and end of the first and then of the second.
    static void MSIIntersectingBeziers(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2,
                                       double aTStart1, double aTEnd1, double aTStart2, double aTEnd2,
                                       TMSIIntersectingBeziersResult& aResult, TSearchBudget* aBudget = nullptr);
};

// Subdivisions stop at this depth whatever the flatness test says, and after this many visited
// pieces: coordinates that never get flat (huge or not finite) end the search instead of hanging it.
inline constexpr int cMaxSubdivisionDepth = 48;
// The depth limit alone would not bound the work: if no piece ever tested flat, halving 48 times
// could produce up to 2^48 pieces. This count stops the search long before that. The depth limit
// still has its use, as a range of 1 halved 48 times is about 3.6e-15 wide, close to what a double
// can resolve near 1.
inline constexpr int cMaxSubdivisionVisits = 20000;

} // namespace fontengine
