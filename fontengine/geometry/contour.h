// Points and contours: a contour is an ordered, cyclic list of on- and off-curve points of one
// curve flavour, cut into line, quadratic and cubic segments for every algorithm that walks it.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/geometry/beziermaths.h"
#include "fontengine/geometry/contourpoints.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace fontengine {

using TGeometryExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(EContourException, TGeometryExceptionBase);

class TCoordinateList;
class TPointSelection;
struct TContourSegment;
// What a segment walk calls for each segment; setting the flag ends the walk.
using TContourGetSegmentProc = std::function<void(const TContourSegment& aSegment, bool& aAbort)>;

// An index outside a list: the list's own range error.
[[noreturn]] void RaiseListIndexError(int aIndex);

enum TTrueTypePointFlag : uint16_t {
    ttpfOriginal = 0,
    ttpfPrevIsOff = 1,
    ttpfNextIsOff = 2,
    ttpfMarkForDeletion = 3,
    ttpfExtendCorners = 4,
    ttpIsSmooth = 5,
    ttpfSelected = 6,
    ttpfG1 = 7,
    ttpfC1 = 8,
    ttpfC1BS = 9,
    ttpfG1BS = 10,
    ttpfAlign = 11,
};

// A set of TTrueTypePointFlag, one bit per member.
class TTrueTypePointFlags {
public:
    TTrueTypePointFlags() = default;
    TTrueTypePointFlags(std::initializer_list<TTrueTypePointFlag> aFlags) {
        for (TTrueTypePointFlag f : aFlags)
            Include(f);
    }
    bool Contains(TTrueTypePointFlag aFlag) const { return fBits & (1u << aFlag); }
    void Include(TTrueTypePointFlag aFlag) { fBits = uint16_t(fBits | (1u << aFlag)); }
    void Exclude(TTrueTypePointFlag aFlag) { fBits = uint16_t(fBits & ~(1u << aFlag)); }
    bool Empty() const { return fBits == 0; }
    uint16_t Bits() const { return fBits; }
    bool operator==(const TTrueTypePointFlags&) const = default;

private:
    uint16_t fBits = 0;
};

enum TBezierCurve : uint8_t { bcQuadraticTTF = 0, bcCubicCFF = 1 };
enum class TContourDirection : uint8_t { cdClockwise, cdCounterClockwise, cdUnknown, cdNotCalculated };
enum class TContourDeletionState : uint8_t { cdsNone, cdsSome, cdsAll };
enum class TSegmentType : uint8_t { stUndefined, stPoint, stLine, stQuadratic, stCubic };
enum TVirtualPoint : uint8_t { vpFirst = 1, vpLast = 2 };
using TVirtualPoints = uint8_t; // a set of TVirtualPoint bits

class TTrueTypePoint {
public:
    TTrueTypePoint() = default;
    TTrueTypePoint(const TCoordinatePoint& aCoordinate, bool aOnCurve)
        : Coordinate(aCoordinate), OnCurve(aOnCurve) {}

    TCoordinatePoint Coordinate;
    bool OnCurve = true;
    TTrueTypePointFlags Flags;
    // A working tag an algorithm may set to find a point again after inserts, removals or moves
    // to another contour have shifted its index. Copies of a contour start without tags.
    uint32_t Tag = 0;

    void MarkForDeletion() { Flags.Include(ttpfMarkForDeletion); }
    bool IsEqual(const TTrueTypePoint& aPoint) const {
        return OnCurve == aPoint.OnCurve && Coordinate.IsEqual(aPoint.Coordinate);
    }
    void Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale, double aScale01,
                   double aScale10);
    void TransMatrix(const TCM& aMatrix) { Coordinate = TransformPoint(aMatrix, Coordinate); }

    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);
};

// Contours hold their points by value, one after another: the box walks read them in one pass.
static_assert(sizeof(TTrueTypePoint) == 24);

struct TPointInfo {
    TCoordinatePoint Coordinate;
    bool OnCurve = false;
    bool IsSmooth = false;
};

class TContour;

// One segment of a contour, handed by value to segment callbacks.
struct TContourSegment {
    TCoordinatePoint fPoint1, fPoint2, fPoint3, fPoint4;
    const TContour* Source = nullptr;
    TSegmentType SegmentType = TSegmentType::stUndefined;
    TVirtualPoints VirtualPoints = 0;
    int FirstIndex = 0;
    int LastIndex = 0;

    bool HasVirtual(TVirtualPoint aPoint) const { return VirtualPoints & aPoint; }

    TCoordinatePoint Point1() const;
    TCoordinatePoint Point2() const;
    TCoordinatePoint Point3() const;
    TCoordinatePoint Point4() const;
    TCoordinatePoint LastPoint() const;
    TCoordinatePoint PointBeforeLast() const;
    TCoordinatePoint PointCloseToStart() const;
    TCoordinatePoint PointCloseToEnd() const;

    TContourSegment GetNextSegment() const;
    TContourSegment GetPrevSegment() const;
    bool IsFirstSegment() const;
    bool IsLastSegment() const;
    bool InRange(int aIndex) const;
    bool IsLastIndex(int aIndex) const;
    int OffsetFromFirstIndex(int aOffset) const;

    double AngleAtStart() const;
    double AngleAtEnd() const;
    bool PointIsFirst(const TCoordinatePoint& aPoint) const;
    bool PointIsLast(const TCoordinatePoint& aPoint) const;
    bool PointIsFirstOrLast(const TCoordinatePoint& aPoint) const {
        return PointIsFirst(aPoint) || PointIsLast(aPoint);
    }
    bool SameLocation() const;
    void Pull();
    void RoundAll();
    void RoundAllIncludingVirtual();
    TBezierQuadratic ToBezierRecQuadratic() const;
    TBezierCubic ToBezierRecCubic() const;
    TLineDouble ToLine() const { return {Point1(), Point2()}; }
};

struct TComparedContours {
    bool Valid = true;
    bool SameDirection = true;
    int StartIndex = 0;
    double Score = 0;
    void Init() { *this = TComparedContours{}; }
};

struct TIntersectionData {
    bool Found = false;
    TContourSegment Segment1, Segment2;
    TCoordinatePoint CrossPoint;
    double CrossT1 = 0;
    double CrossT2 = 0;
};

class TContour final {
public:
    using TPoints = TContourPointStore<TTrueTypePoint>;

    explicit TContour(TBezierCurve aBezierCurve = bcQuadraticTTF) noexcept : fBezierCurve(aBezierCurve) {}
    TContour(const TContour&) = delete;
    TContour& operator=(const TContour&) = delete;

    // Empty contours of one flavour with places for exactly aCounts[i] points, laid out one after
    // another, each followed by its places, in one block of memory: a loader that knows a glyph's
    // counts gets its contours and points next to each other. The contours are as any other: each
    // may be edited, grown past its places, moved to another outline or deleted on its own; the
    // block goes with the last of them.
    static std::vector<std::unique_ptr<TContour>> CreateAdjacent(TBezierCurve aBezierCurve,
                                                                 const int* aCounts, size_t aCount);
    // A contour made by CreateAdjacent hands its share of the block back; others free themselves.
    static void operator delete(TContour* aContour, std::destroying_delete_t);
    // A contour allocated on its own, which the deletion above frees.
    static void* operator new(std::size_t aSize);
    static void operator delete(void* aMemory) noexcept;

    // Construction and ownership.
    void Clear() { fPoints.clear(); }
    void Assign(const TContour& aSource);
    std::unique_ptr<TContour> Clone() const;

    // Access. The points are held by value, in order: a reference or pointer to one stays valid
    // only until points are added, inserted, removed or reordered.
    TTrueTypePoint& Get(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
        return const_cast<TTrueTypePoint&>(fPoints[size_t(aIndex)]);
    }
    TTrueTypePoint& operator[](int aIndex) const { return Get(aIndex); }
    int Count() const { return int(fPoints.size()); }
    // All points at once, for walks over the whole contour.
    const TPoints& Points() const { return fPoints; }
    int IndexOf(const TTrueTypePoint* aPoint) const;
    int RealIndex(int aIndex) const;
    TTrueTypePoint& RealPoint(int aIndex) const { return Get(RealIndex(aIndex)); }
    TTrueTypePoint& PointNear(int aIndex, int aOffset) const;
    TTrueTypePoint& PointBefore(int aIndex) const { return PointNear(aIndex, -1); }
    TTrueTypePoint& PointAfter(int aIndex) const { return PointNear(aIndex, 1); }
    bool SameIndex(int aIndex1, int aIndex2) const;
    int NumberOfPointsInRange(int aIndex1, int aIndex2) const;
    TPointInfo GetPointInfo(int aIndex) const;
    bool CompatibleNodes(const TContour& aContour) const;
    bool CompatibleFlavour(const TContour& aContour) const { return fBezierCurve == aContour.fBezierCurve; }
    TContourDeletionState ContourDeletionState() const;

    bool Closed() const { return fClosed; }
    void SetClosed(bool aClosed) { fClosed = aClosed; }
    TBezierCurve BezierCurve() const { return fBezierCurve; }
    int ContourIndex() const { return fContourIndex; }
    void SetContourIndex(int aIndex) { fContourIndex = aIndex; }

    // Adding, inserting and removing points.
    void Add(std::unique_ptr<TTrueTypePoint> aValue) { Add(*aValue); }
    void Add(const TTrueTypePoint& aValue) { fPoints.push_back(aValue); }
    void Insert(int aIndex, std::unique_ptr<TTrueTypePoint> aValue) { Insert(aIndex, *aValue); }
    void Insert(int aIndex, const TTrueTypePoint& aValue);
    void Reserve(int aCount) { fPoints.reserve(size_t(aCount)); }
    void AddCopy(const TTrueTypePoint& aValue) { AddNewCoordinatePoint(aValue.Coordinate, aValue.OnCurve); }
    void AddNewPoint(int aX, int aY, bool aOnCurve) { AddNewPointDouble(aX, aY, aOnCurve); }
    void AddNewPointDouble(double aX, double aY, bool aOnCurve) {
        AddNewCoordinatePoint(CoordinatePoint(aX, aY), aOnCurve);
    }
    TTrueTypePoint& AddNewCoordinatePoint(const TCoordinatePoint& aPoint, bool aOnCurve);
    void InsertNewPointDouble(int aIndex, double aX, double aY, bool aOnCurve) {
        InsertNewCoordinatePoint(aIndex, CoordinatePoint(aX, aY), aOnCurve);
    }
    TTrueTypePoint& InsertNewCoordinatePoint(int aIndex, const TCoordinatePoint& aPoint, bool aOnCurve);
    TTrueTypePoint& InsertNewOnCurveCoordinatePoint(int aIndex, const TCoordinatePoint& aPoint) {
        return InsertNewCoordinatePoint(aIndex, aPoint, true);
    }
    TTrueTypePoint& InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint,
                                                   const TCoordinatePoint& aPoint, bool aOnCurve);
    TTrueTypePoint& InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint,
                                                  const TCoordinatePoint& aPoint, bool aOnCurve);
    void AddCubic(const TBezierCubic& aCubic);
    void AddCubicABC(const TBezierCubic& aCubic);
    void AddFromContour(TContour& aContour);
    void MoveRangeTo(TContour& aContour, int aStart, int aEnd, bool aIncludeEnd);
    void Delete(int aIndex);
    // Deletes the points at these distinct, ascending, valid indices in one pass.
    void DeleteSorted(const std::vector<int>& aIndices);
    void DeleteLastPointIfEqualToFirst();

    // Order and orientation.
    void SetFirstPoint(int aIndex);
    void StartWithON();
    void StartWithOnAtBottomLeft();
    void ChangeDirection();
    void ToggleOpenContour() { fClosed = !fClosed; }

    // Transforms and positions.
    void Move(double aDiffX, double aDiffY);
    void Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale, double aScale01,
                   double aScale10, bool aIs2By2);
    void TransMatrix(const TCM& aMatrix);
    void TransMatrixComplete(const TCM& aMatrix);
    void RoundCoordinates();
    void MarkAllOrg();
    void InitFlags();

    // Segments. The callback is called as aCallback(const TContourSegment&, bool& aAbort), the
    // form of TContourGetSegmentProc; setting aAbort ends the walk after that segment.
    TContourSegment NextSegment(int& aIndex) const;
    TContourSegment SegmentAt(int aIndex) const;
    template <class F> void IterateSegmentRange(int aFirst, int aLast, F&& aCallback) const {
        static_assert(std::is_convertible_v<F, TContourGetSegmentProc>, "a segment walk's callback");
        if (aFirst >= Count() || aLast < aFirst) return;
        bool abort = false;
        int p = aFirst;
        while (p <= aLast && !abort) {
            const TContourSegment segment = NextSegment(p);
            if (segment.SegmentType != TSegmentType::stUndefined) aCallback(segment, abort);
        }
    }
    template <class F> void IterateSegments(F&& aCallback) const {
        IterateSegmentRange(0, Count() - 1, std::forward<F>(aCallback));
    }

    // Streams. The plain form (used for copies) and the project form.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream, int aVersion);

    // Text.
    std::string GlyphDataToText() const;
    std::string ToPath(bool aSingleLine) const;

    bool HasAlmostSmoothConnections(int aContourIndex, TPointSelection* aPoints) const;

    // Editing and clean-up.
    // aExactPositions compares the points where they are instead of at their rounded positions.
    bool CheckRedundantPoints(int aContourIndex, TPointSelection* aRedundantPoints,
                              TPointSelection* aSuspiciousPoints, bool aAllowOnCurveDiagonals,
                              bool aAllowOffCurveDiagonals, double aMaximumRedundantOnCurvePointDistance,
                              double aMaximumRedundantOffCurvePointDistance,
                              bool aExactPositions = false) const;
    bool DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                               double aMaximumRedundantOffCurvePointDistance);
    bool RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                               double aMaximumRedundantOnCurvePointDistance,
                               double aMaximumRedundantOffCurvePointDistance);
    // Removes only the points that are truly redundant: at the same position as the next one, or
    // on the line between their neighbours, by their exact positions. The boolean operations'
    // results need this: a crossing less than a unit from a corner rounds to the same point.
    bool RemoveExactlyRedundantPoints();
    void DeleteRedundantOnBetweenOffs();
    void RemoveCloseOnOffOn();
    bool CheckDuplicateKnots(int aContourIndex, TPointSelection* aDuplicateKnots) const;
    bool FixDuplicateKnots();
    void PerformSingleStroke();
    void PerformDoubleStroke();
    bool IsReversedStroke() const;
    void UndoReversedStrokes();
    void ChangeThickness(int aSizeX, int aSizeY);
    void AddOffCurvesBetweenOnCurves();
    void AddPoint(double aT);
    void ExtendCorners();
    bool InsertOnCurveExtremePoints(bool aPerformMethod, TCoordinateList* aIntersectingPoints, bool aLocal,
                                    bool aRound, const TDoubleRect& aVisualGlyphBoundingBox);
    bool SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin, int& aPointIndex);
    bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                            double aMargin);
    void AsEllipse(double aCX, double aCY, double aRX, double aRY);
    void OptimizeContour(double aTolerance);

    // Quadratic and cubic conversion.
    void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance);
    void CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance) const;
    void CompatConvertToQuadraticApply(const TIntegerList& aMaxSegments, double aTolerance);

    // Measurement and comparison.
    TDoubleRect CalculateFullBoundingBox() const;
    TDoubleRect CalculateBoundingBoxOn() const;
    TDoubleRect CalculateVisualBoundingBox() const;
    TDoubleRect VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const;
    bool IsTiny() const;
    TCoordinatePoint CalcCenter() const;
    double ContourLength() const;
    TContourDirection ContourDirection() const;
    TContourDirection ContourDirectionSure() const;
    TContourDirection StoreContourDirection();
    double TurningAngleSum();
    double SignedTurningAngle() const;
    bool SelfIntersecting(TCoordinateList* aIntersectingPoints, bool aFindAllIntersections = true) const;
    bool SelfIntersectingOpenContour(TCoordinateList* aIntersectingPoints) const;
    TIntersectionData FindFirstSelfIntersecting() const;
    // True when a crossing is found, and also when the bounded search ends before ruling one out.
    bool HasSelfIntersection() const;
    bool EqualCoordinates(TCoordinateList* aIntersectingPoints) const;
    bool OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                      TCoordinateList* aIntersectingPoints,
                                      TCoordinateList* aTouchingPoints) const;
    bool PointInContour(const TCoordinatePoint& aPoint) const;
    bool PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const;
    double AngleAtIndex(int aIndex) const;
    bool AlmostHorizontalOrVerticalAtIndex(int aIndex) const;
    bool CoordinateExists(const TCoordinatePoint& aCoordinate, bool aOnCurveOnly) const;
    bool HasPointNotInList(const TCoordinateList& aList, TCoordinatePoint* aPoint = nullptr) const;
    bool Equals(const TContour& aOtherContour) const;
    TComparedContours CompareEx(const TContour& aContour) const;
    static double CalcContourMatchScore(const TComparedContours& aCompared, const TContour& aContour1,
                                        const TContour& aContour2, const TCoordinatePoint& aOffset1,
                                        const TCoordinatePoint& aOffset2);
    double DistanceBetweenContours(const TContour& aContour) const;

    // Working state the outline and the compatibility test fill.
    TContourDirection fContourDirectionTmp = TContourDirection::cdClockwise;
    int RecommendedStartPoint = 0;
    bool RecommendedChangeDirection = false;
    bool RecommendedSwap = false;

    // The first segment that passes within aMargin of a position, with the nearest point on it.
    struct TSegmentHit {
        bool Found = false;
        TContourSegment Segment;
        double T = 0;
        TCoordinatePoint Nearest;
    };
    TSegmentHit FindSegmentAtPosition(const TCoordinatePoint& aPosition, double aMargin) const;

private:
    friend class TContourList;

    TIntersectionData FindFirstSelfIntersectingEx(TCoordinateList* aIntersectingPoints,
                                                  bool aFindAllIntersections) const;

    void ConvertFlavour(TBezierCurve aBezierCurve, double aTolerance);
    void ExtendCorner(int aCorner);
    TCoordinatePoint OffCurveMidPoint(const TTrueTypePoint& a, const TTrueTypePoint& b) const;

    struct TBlock;

    int fContourIndex = 0;
    TBezierCurve fBezierCurve;
    bool fClosed = true;
    TPoints fPoints;
    // The block CreateAdjacent placed the contour in; null for a contour allocated on its own,
    // on the stack or inside another object.
    TBlock* fBlock = nullptr;
};

struct TSearchBudget;

// An owning list of contours; cuts a self-intersecting contour into simple loops.
class TContourList {
public:
    int Count() const { return int(fItems.size()); }
    TContour& operator[](int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
        return *fItems[size_t(aIndex)];
    }
    void Add(std::unique_ptr<TContour> aContour) { fItems.push_back(std::move(aContour)); }
    void Clear() { fItems.clear(); }
    // With a budget, the crossing search stops once it is spent and the list holds the copy uncut.
    void SplitSelfIntersectingContour(const TContour& aContour, TSearchBudget* aBudget = nullptr);

private:
    std::vector<std::unique_ptr<TContour>> fItems;
};

// The most (pair, contour) steps the self-crossing split takes.
inline constexpr int cMaxSplitSteps = 20500;

// The curve pieces a direction test may visit in its self-crossing search: this floor plus this
// many per point of the contour. Beyond that the direction follows the contour's signed area.
// The crossing test before a sure direction has a budget of the same size.
inline constexpr long long cDirectionVisitsFloor = 200000;
inline constexpr long long cDirectionVisitsPerPoint = 2000;

} // namespace fontengine
