// Boolean operations on the closed contours of one outline (union, intersection, exclusion), overlap
// removal and the contour knife. The engine works on its own copies of the contours: rings of shared,
// reference-counted points that remember where they cross other rings. Every loop of an operation is
// bounded by its time limit and by a work budget, so a hostile outline ends in an exception, never a
// hang; the caller keeps its contours when one is raised.
#pragma once

#include "fontengine/geometry/outlinecontours.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fontengine {

FOUNDATION_EXCEPTION(EContoursMSIException, TGeometryExceptionBase);

enum TMSIOperation : uint8_t { opUnion = 0, opIntersection = 1, opExclusion = 2 };
enum TOverlapStatus : uint8_t {
    osNotOverlapping = 0,
    osOverlapping = 1,
    osEqual = 2,
    osInside = 3,
    osOutside = 4
};

// Milliseconds of a monotonic clock; tests hand in their own.
using TMSITickSource = std::function<uint64_t()>;
uint64_t MSISteadyTicks();

// The work units one operation may spend (roughly one per polygon edge visited); far above what
// any real glyph needs, and reached within seconds by an outline built to defeat the time checks.
inline constexpr long long cMSIWorkBudget = 200'000'000;

// The clock and the work budget shared by the manager and the lists of one operation.
class TMSIClock {
public:
    explicit TMSIClock(TMSITickSource aTicks = {}, long long aWorkBudget = cMSIWorkBudget)
        : fTicks(std::move(aTicks)), fWorkLeft(aWorkBudget) {}
    uint64_t Now() const { return fTicks ? fTicks() : MSISteadyTicks(); }
    // Raises the time-out error once the budget is spent.
    void Spend(long long aUnits);
    long long WorkLeft() const { return fWorkLeft; }

private:
    TMSITickSource fTicks;
    long long fWorkLeft;
};

[[noreturn]] void RaiseMSITimeout();

class TContourMSI;
class TContourMSIList;
class TTrueTypePointMSI;

// This point lies at ThePoint of ring TheContour.
struct TCrossContourPointItem {
    TContourMSI* TheContour = nullptr;
    TTrueTypePointMSI* ThePoint = nullptr;
};

class TCrossPointList {
public:
    void Add(TContourMSI* aContour, TTrueTypePointMSI* aPoint) { TheList.push_back({aContour, aPoint}); }
    const TCrossContourPointItem& Get(int aIndex) const { return TheList.at(size_t(aIndex)); }
    int Count() const { return int(TheList.size()); }
    void Clear() { TheList.clear(); }

    std::vector<TCrossContourPointItem> TheList;
};

class TTrueTypePointMSI {
public:
    TTrueTypePointMSI() = default;
    TTrueTypePointMSI(const TCoordinatePoint& aCoordinate, bool aOnCurve)
        : Coordinate(aCoordinate), OnCurve(aOnCurve) {}
    TTrueTypePointMSI(const TTrueTypePointMSI&) = delete;
    TTrueTypePointMSI& operator=(const TTrueTypePointMSI&) = delete;

    int RefCount = 0;
    TCoordinatePoint Coordinate;
    bool OnCurve = true;
    bool Phantom = false;
    TCrossPointList CrossContourPointList;
    int AlreadyWalked = 0;

    void ConnectToOtherContour(TContourMSI* aContour, TTrueTypePointMSI* aPoint) {
        CrossContourPointList.Add(aContour, aPoint);
    }
    void Unconnect(const TTrueTypePointMSI* aPoint);
    bool IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const;
    bool HasCrossings() const { return CrossContourPointList.Count() > 0; }
    // Same on-curve flag and both coordinates within 1e-4.
    bool Equals(const TTrueTypePointMSI& aPoint) const;
};

// Drops one reference; the point is freed when nothing holds it any more.
void ReleasePointMSI(TTrueTypePointMSI* aPoint);

struct TIntersectingWithLineRecord {
    bool Intersecting = false;
    bool IntersectsWithFirstPoint = false;
    bool IntersectsWithSecondPoint = false;
    TTrueTypePointMSI* IntersectingPoint = nullptr;
};

struct TIntersectingWithCurveRecord {
    bool Intersecting = false;
    bool IntersectsWithFirstPoint = false;
    bool IntersectsWithSecondPoint = false;
    // New off-curve points, held by nothing yet, that split the other ring's curve at the crossing.
    TTrueTypePointMSI* FirstControlPoint = nullptr;
    TTrueTypePointMSI* IntersectingPoint = nullptr;
    TTrueTypePointMSI* SecondControlPoint = nullptr;
};

// A list of rings that holds a reference to each; also the time limit of the work done on it.
class TContourMSIList {
public:
    // A time-out in 1..9999 ms is kept, anything else is 10000. Without a clock the list measures
    // with the steady clock and a budget of its own.
    explicit TContourMSIList(int aTimeout = 0, TMSIClock* aClock = nullptr);
    ~TContourMSIList();
    TContourMSIList(const TContourMSIList&) = delete;
    TContourMSIList& operator=(const TContourMSIList&) = delete;

    void Add(TContourMSI* aValue);
    void Insert(int aIndex, TContourMSI* aValue);
    TContourMSI& Get(int aIndex) const;
    TContourMSI& operator[](int aIndex) const { return Get(aIndex); }
    int Count() const { return int(ContourList.size()); }
    void Delete(int aIndex);
    void Clear();
    void Append(const TContourMSIList& aSource);
    void ListCopy(const TContourMSIList& aSource);
    int IndexOf(const TContourMSI* aValue) const;
    bool Includes(const TContourMSI* aValue) const { return IndexOf(aValue) >= 0; }
    bool Contains(const TTrueTypePointMSI& aValue) const;
    void AddToContours(TOutlineContours& aOutlineContours) const;
    void PrepairConnectionsBetweenTwoContours(TContourMSI& aContourA, TContourMSI& aContourB);
    void SplitSelfIntersectingContours();
    void CheckTimeout();
    uint64_t Timeout() const { return fTimeout; }
    TMSIClock* Clock() const { return fClock; }

    // Tracing, winding and assembly.
    void RemoveEqualContours();
    void AssignWindingNumbers(const TContourMSIList& aInputs);
    void ApplyOperation(const TContourMSIList& aInputs, TMSIOperation aOperation);
    void CalculateElementDepth2();
    TContourMSI* GetParentContour(const TContourMSI& aContour) const;
    void JoinContours();
    int GetLocationUnitedDirection(const TCoordinatePoint& aLocation) const;

    // The knife and the selection by direction and containment.
    void PerformCutThroughContours(const TLineDouble& aCutLine, TContourMSIList& aNewContourMSIList);
    void CutThroughContour(int aIndex, TContourMSI& aCutContour, TContourMSIList& aNewContourMSIList);
    void PerformOperation(const TContourMSIList& aInitialContourMSIList, TMSIOperation aOperation);
    void PerformActualOperation(const TContourMSIList& aInitialContourMSIList, TMSIOperation aOperation);
    void RemoveUnwantedContours(TContourMSI& aContourMSIA, TContourMSI& aContourMSIB,
                                TMSIOperation aOperation);
    void RemoveOverlappingContours();
    void RemoveUnwantedOriginals(const TContourMSIList& aInitialContourMSIList);
    void MarkUnwantedContours();
    void RemoveDuplicates();
    void Split(int aContourIndex, int aPointIndex1, int aPointIndex2);

    std::vector<TContourMSI*> ContourList;

private:
    TMSIClock& ClockRef();
    void DeleteWhere(const std::function<bool(const TContourMSI&)>& aPredicate);

    uint64_t fTimeout;
    uint64_t fStartTime;
    TMSIClock* fClock;
    std::unique_ptr<TMSIClock> fOwnClock;
};

class TContourMSI {
public:
    TContourMSI();
    ~TContourMSI();
    TContourMSI(const TContourMSI&) = delete;
    TContourMSI& operator=(const TContourMSI&) = delete;

    TBezierCurve fBezierCurve = bcQuadraticTTF;
    int RefCount = 0;
    TContourDirection FContourDirection = TContourDirection::cdNotCalculated;
    std::vector<TTrueTypePointMSI*> TrueTypePointsList;
    TContourMSIList TheProcessedContours;
    bool IsWanted = true;
    bool IsValidElementaryContour = false;
    int ElementDepth = 0;
    int ElementDepth2 = 0;
    int UnitedDirection = 0;

    TTrueTypePointMSI& Get(int aIndex) const;
    TTrueTypePointMSI& operator[](int aIndex) const { return Get(aIndex); }
    int Count() const { return int(TrueTypePointsList.size()); }
    void Add(TTrueTypePointMSI* aValue);
    // An index beyond the end inserts nothing: the point is released instead.
    void Insert(int aIndex, TTrueTypePointMSI* aValue);
    void Delete(int aIndex);
    void Clear();
    int IndexOf(const TTrueTypePointMSI* aValue) const;

    void Assign(const TContour& aSource);
    void ListCopy(const TContourMSI& aSource);
    void BasicCopy(const TContourMSI& aSource) { ListCopy(aSource); }
    int NextIndex(int aIndex) const { return aIndex + 1 >= Count() ? 0 : aIndex + 1; }
    int PreviousIndex(int aIndex) const { return aIndex <= 0 ? Count() - 1 : aIndex - 1; }
    bool Contains(const TTrueTypePointMSI& aValue) const { return IndexOfEqualPoint(aValue) >= 0; }
    int GetIndexOfEqualPoint(const TContourMSI& aSourceContour, int aSourceIndex) const;
    int IndexOfEqualPoint(const TTrueTypePointMSI& aValue) const;
    int NumberOfConnectionsWithContour(const TContourMSI& aOtherContour) const;
    TCoordinatePoint HalfWayAfterPoint(int aIndex) const;
    TContourDirection GetContourDirection();
    double TurningAngle() const;
    void ReversePoints();
    bool LocationInside(double aX, double aY) const;
    bool LocationInside(const TCoordinatePoint& aLocation) const {
        return LocationInside(aLocation.X, aLocation.Y);
    }
    bool IsSameContour(const TContourMSI& aOtherContour) const;
    bool IsSameContourForward(const TContourMSI& aOtherContour) const;
    TOverlapStatus OverlapStatus(const TContourMSI& aOtherContour) const;
    int EdgeStatus(const TContourMSI& aOtherContour, int aSourceIndex) const;
    bool IsPartOf(const TContourMSI& aOtherContour) const;
    TIntersectingWithLineRecord IntersectingWithLine(TTrueTypePointMSI* aPointA1,
                                                     TTrueTypePointMSI* aPointA2);
    TIntersectingWithCurveRecord IntersectingWithCurve(TTrueTypePointMSI* aPointA1,
                                                       TTrueTypePointMSI* aPointA2,
                                                       TTrueTypePointMSI* aPointA3);
    void ClearConnections();
    // The curve position of a point: itself on the curve, else its quadratic's point at t = 0.5.
    TCoordinatePoint CurvePosition(int aIndex) const;
    // Turns the ring so that it starts on an on-curve point where its first point is a control point.
    void StartOnCurve();

private:
    int Classify(const TContourMSI& aOther) const;
    int Classify(const TContourMSI& aOther, bool aSkipOnEdge, bool& aOnEdge) const;
    bool SharedEdge(int aIndex, const TContourMSI& aOther) const;
    bool SameRing(const TContourMSI& aOther, bool aAllowReverse) const;
    TTrueTypePointMSI* ExistingCrossing(TTrueTypePointMSI* aCandidate, TTrueTypePointMSI* aPointA1,
                                        TTrueTypePointMSI* aPointA2, bool& aFirst, bool& aSecond) const;
};

// Whether a location lies on a ring's edge, within a twentieth of a unit.
bool OnRingEdge(const TContourMSI& aRing, const TCoordinatePoint& aLocation);

// Drops one reference to a ring; the ring is freed when no list holds it any more.
void ReleaseContourMSI(TContourMSI* aContour);

class TContourMSIManager {
public:
    // A time-out in 1..9999 ms is kept, anything else is 10000; a clock given is used by the
    // manager and every list of its operations.
    explicit TContourMSIManager(int aTimeout, TMSIClock* aClock = nullptr);
    TContourMSIManager(const TContourMSIManager&) = delete;
    TContourMSIManager& operator=(const TContourMSIManager&) = delete;

    // The operation on all closed contours of aSource; the result is appended to OutlineContours.
    // False only when aSource has no contours.
    bool OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation);
    // Cuts aSource along the line; the pieces are appended to OutlineContours.
    bool CutThroughContour(TContour& aSource, const TLineDouble& aCutLine);
    void TraceElementaryContours(TContourMSIList& aInputs, TContourMSIList& aElementary);
    bool TraceFrom(TContourMSI& aContour, TContourMSI& aOther, TContourMSI* aNew, int aStart, bool aFirst,
                   TContourMSIList& aPending);
    void CheckTimeout();
    uint64_t Timeout() const { return fTimeout; }

    TOutlineContours OutlineContours;

private:
    uint64_t fTimeout;
    TMSIClock* fClock;
    std::unique_ptr<TMSIClock> fOwnClock;
    uint64_t fStartTime;
};

// Limits of the walks.
inline constexpr int cMSIMaxTracePoints = 20500;
inline constexpr int cMSIMaxJoinSteps = 20500;
inline constexpr int cMSIMaxPendingRings = 400;

} // namespace fontengine
