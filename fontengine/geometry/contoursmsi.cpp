// Rings and crossings of the boolean operations: preparing the copies, the queries on rings and the
// insertion of crossing points between two rings (or a ring and itself).
#include "fontengine/geometry/contoursmsi.h"

#include "fontengine/geometry/contoursmsiwork.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace fontengine {

namespace msi {

// One pointer per thread, so operations running on different threads never charge each other's
// work.
thread_local TActiveWork* gActive = nullptr;

// Work is counted on each call, but the clock is read only after about 65536 units, as reading it
// each time would cost more than many of the steps being counted. Either limit ends the operation
// by an exception, so callers must be ready to unwind from any charged step.
void TActiveWork::Charge(long long aUnits) {
    Clock->Spend(aUnits);
    fUntilTimeCheck -= aUnits;
    if (fUntilTimeCheck > 0) return;
    fUntilTimeCheck = 1 << 16;
    if (Clock->Now() - Start > Timeout) RaiseMSITimeout();
}

} // namespace msi

using msi::Charge;

namespace {

// Compares each axis on its own, so the margin describes a square and not a circle. The test is
// strict: a difference of exactly aMargin is not near.
bool Near(const TCoordinatePoint& a, const TCoordinatePoint& b, double aMargin) {
    return std::fabs(a.X - b.X) < aMargin && std::fabs(a.Y - b.Y) < aMargin;
}

TCoordinatePoint Lerp(const TCoordinatePoint& a, const TCoordinatePoint& b, double t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
}

// Runs a curve search and charges the pieces it visited to the operation.
template <class F> void CountedSearch(F&& aSearch) {
    TSearchBudget budget;
    budget.Left = 1LL << 40;
    aSearch(&budget);
    // The budget is far larger than a search should need; it serves as a counter. What is missing
    // from it afterwards is the number of pieces visited, and that is charged once the search
    // returns.
    Charge((1LL << 40) - budget.Left);
}

// Where a quadratic piece meets a line segment, solved exactly: a curve that runs along the line
// for a while only touches it where it really does, instead of being met at every subdivision
// step that comes within the flatness tolerance of it.
void CurveLineCrossings(const TBezierQuadratic& q, const TLineDouble& aLine,
                        TMSIIntersectingBezierWithDoubleLineResult& aResult) {
    Charge(1);
    const double dx = aLine.P2.X - aLine.P1.X, dy = aLine.P2.Y - aLine.P1.Y;
    const double length2 = dx * dx + dy * dy;
    // A line shorter than about 1e-6 has no usable direction. Written as a negated comparison, the
    // test also turns away a NaN length.
    if (!(length2 > 1e-12)) return;
    // The cross product with the line's direction is zero exactly on the line. Put into the
    // curve's polynomial it gives a*t*t + b*t + c = 0. For the curve (0,0), (10,20), (20,0) and
    // the line from (0,5) to (20,5), a = -800, b = 800 and c = -100, with roots near 0.146 and
    // 0.854.
    auto cross = [&](double x, double y) { return dx * y - dy * x; };
    const double c = cross(q.PointA.X - aLine.P1.X, q.PointA.Y - aLine.P1.Y);
    const double b = cross(2 * (q.PointB.X - q.PointA.X), 2 * (q.PointB.Y - q.PointA.Y));
    const double a =
        cross(q.PointA.X - 2 * q.PointB.X + q.PointC.X, q.PointA.Y - 2 * q.PointB.Y + q.PointC.Y);
    double roots[2];
    int count = 0;
    const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c);
    if (scale == 0) return; // the piece lies on the line: shared, not crossed
    // With a negligible a the curve is linear in this direction and has one root at most. If b is
    // negligible too, the piece runs parallel to the line at a distance and nothing is added.
    if (std::fabs(a) <= 1e-12 * scale) {
        if (std::fabs(b) > 1e-12 * scale) roots[count++] = -c / b;
    } else {
        double disc = b * b - 4 * a * c;
        // A tangent line should give a discriminant of zero, but rounding can leave it slightly
        // negative. Such a value is taken as zero so that the touch is still found.
        if (disc < 0 && disc > -1e-12 * (b * b + std::fabs(4 * a * c))) disc = 0;
        if (disc >= 0) {
            const double root = std::sqrt(disc);
            // The stable pair of roots: no cancellation between b and the root.
            const double k = -0.5 * (b + (b >= 0 ? root : -root));
            const double r1 = k / a;
            const double r2 = k != 0 ? c / k : r1;
            roots[count++] = std::min(r1, r2);
            if (disc > 0 && std::max(r1, r2) != std::min(r1, r2)) roots[count++] = std::max(r1, r2);
        }
    }
    // The slack along the line is a length of 1e-4 divided by the line's length, because the
    // position tested below is a fraction. On a line of 100 units sEps is 1e-6.
    const double tEps = 1e-9, sEps = 1e-4 / std::sqrt(length2);
    for (int i = 0; i < count && aResult.IntersectingCount < 3; ++i) {
        const double t = roots[i];
        if (!(t >= -tEps && t <= 1 + tEps)) continue;
        // A root accepted just outside the piece is brought back to its end, so callers never
        // split a curve at a parameter outside 0 to 1.
        const double tc = std::clamp(t, 0.0, 1.0);
        const TCoordinatePoint p = QuadraticPointAt(q, tc);
        // The roots belong to the endless line. Projecting the point on the line's direction gives
        // 0 at P1 and 1 at P2, and crossings beyond either end are dropped.
        const double along = ((p.X - aLine.P1.X) * dx + (p.Y - aLine.P1.Y) * dy) / length2;
        if (along < -sEps || along > 1 + sEps) continue;
        aResult.TheCrossPoints[aResult.IntersectingCount] = p;
        aResult.TheTs[aResult.IntersectingCount] = tc;
        ++aResult.IntersectingCount;
    }
}

// How close to a ring's edge a test location counts as lying on it: such a location tells neither
// inside nor outside (two nearly equal pieces of edge bound only a sliver there).
constexpr double cOnEdge = 0.05;

double SegmentDistance(const TCoordinatePoint& p, const TCoordinatePoint& a, const TCoordinatePoint& b) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len2 = dx * dx + dy * dy;
    // A segment of no length gives t = 0, so the result is the distance to its single place and no
    // division by zero occurs.
    double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return PointDistance(p, {a.X + t * dx, a.Y + t * dy});
}

// Finds the nearest of 17 samples, then narrows the interval around it by a third in each of 40
// steps. The coarse pass is needed because the distance along a curve can have two low points, and
// narrowing alone could settle in the wrong one.
double QuadraticDistance(const TCoordinatePoint& p, const TBezierQuadratic& q) {
    double bestT = 0, best = 1e300;
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        const double d = PointDistance(p, QuadraticPointAt(q, t));
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    double lo = std::max(0.0, bestT - 1 / 16.0), hi = std::min(1.0, bestT + 1 / 16.0);
    for (int i = 0; i < 40; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (PointDistance(p, QuadraticPointAt(q, m1)) < PointDistance(p, QuadraticPointAt(q, m2)))
            hi = m2;
        else
            lo = m1;
    }
    // The best sample stays in the comparison, so the refinement can only improve the result.
    return std::min(best, PointDistance(p, QuadraticPointAt(q, (lo + hi) / 2)));
}

// A cheap test done before the exact distance. A quadratic lies within the box of its three
// points, so a location outside the widened box cannot be within the margin of the curve.
bool NearBox(const TCoordinatePoint& p, double aMinX, double aMaxX, double aMinY, double aMaxY,
             double aMargin) {
    return p.X >= aMinX - aMargin && p.X <= aMaxX + aMargin && p.Y >= aMinY - aMargin &&
           p.Y <= aMaxY + aMargin;
}

} // namespace

bool OnRingEdge(const TContourMSI& aRing, const TCoordinatePoint& aLocation) {
    const int n = aRing.Count();
    Charge(n);
    int k = 0;
    while (k < n) {
        const TTrueTypePointMSI& p = aRing.Get(k);
        const TTrueTypePointMSI& q = aRing.Get(aRing.NextIndex(k));
        // The same walk is used throughout for rings: an off-curve point after an on-curve one
        // makes a quadratic of three points and a step of two; any other pair is a straight edge
        // and a step of one. It relies on the ring starting on-curve, or the first curve would be
        // read as a line.
        if (q.OnCurve || !p.OnCurve) {
            const TCoordinatePoint &a = p.Coordinate, &b = q.Coordinate;
            if (NearBox(aLocation, std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y),
                        std::max(a.Y, b.Y), cOnEdge) &&
                SegmentDistance(aLocation, a, b) < cOnEdge)
                return true;
            ++k;
            continue;
        }
        const TBezierQuadratic b{p.Coordinate, q.Coordinate,
                                 aRing.Get(aRing.NextIndex(aRing.NextIndex(k))).Coordinate};
        if (NearBox(aLocation, std::min({b.PointA.X, b.PointB.X, b.PointC.X}),
                    std::max({b.PointA.X, b.PointB.X, b.PointC.X}),
                    std::min({b.PointA.Y, b.PointB.Y, b.PointC.Y}),
                    std::max({b.PointA.Y, b.PointB.Y, b.PointC.Y}), cOnEdge) &&
            QuadraticDistance(aLocation, b) < cOnEdge)
            return true;
        k += 2;
    }
    return false;
}

// The steady clock is used because a change of the system time must neither trigger nor delay a
// timeout.
uint64_t MSISteadyTicks() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void TMSIClock::Spend(long long aUnits) {
    // Using up the allowance exactly is still permitted; the first unit beyond it throws.
    fWorkLeft -= aUnits;
    if (fWorkLeft < 0) RaiseMSITimeout();
}

void RaiseMSITimeout() {
    throw EContoursMSIException("Operation failed: too many or too complex contours. [Error E8140]");
}

// ---- Points -------------------------------------------------------------------------------------

void TTrueTypePointMSI::Unconnect(const TTrueTypePointMSI* aPoint) {
    // Removes each entry for aPoint from this point's list alone. The other point keeps its entry
    // for this one, so a full separation needs the call on both.
    auto& list = CrossContourPointList.TheList;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TCrossContourPointItem& i) { return i.ThePoint == aPoint; }),
               list.end());
}

bool TTrueTypePointMSI::IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const {
    for (const auto& item : CrossContourPointList.TheList)
        if (item.ThePoint == aPoint) return true;
    return false;
}

// The on-curve flag counts too, so a control point never equals an on-curve point at the same
// place. Coordinates are compared loosely, which lets points computed by different routes still
// match.
bool TTrueTypePointMSI::Equals(const TTrueTypePointMSI& aPoint) const {
    return OnCurve == aPoint.OnCurve && SameValueLoose(Coordinate.X, aPoint.Coordinate.X) &&
           SameValueLoose(Coordinate.Y, aPoint.Coordinate.Y);
}

void ReleasePointMSI(TTrueTypePointMSI* aPoint) {
    if (!aPoint) return;
    // A count of zero means the point was created but never put in a ring, such as a control point
    // a caller did not need; it is deleted directly. A negative count signals a broken count and
    // throws.
    if (aPoint->RefCount <= 0) {
        if (aPoint->RefCount < 0) throw EContoursMSIException("Illegal RefCount!");
        delete aPoint;
        return;
    }
    if (--aPoint->RefCount == 0) delete aPoint;
}

// ---- Rings --------------------------------------------------------------------------------------

TContourMSI::TContourMSI() : TheProcessedContours(0) {}

TContourMSI::~TContourMSI() {
    // Clear can throw on a bad count, and an exception leaving a destructor would end the program,
    // so it is swallowed here.
    try {
        Clear();
    } catch (...) {
    }
}

TTrueTypePointMSI& TContourMSI::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return *TrueTypePointsList[size_t(aIndex)];
}

// A ring holds one count on each of its points, and several rings may hold the same point. A
// change to a shared point's coordinate or flags is therefore seen by all of them.
void TContourMSI::Add(TTrueTypePointMSI* aValue) {
    ++aValue->RefCount;
    TrueTypePointsList.push_back(aValue);
}

void TContourMSI::Insert(int aIndex, TTrueTypePointMSI* aValue) {
    if (aIndex < 0 || aIndex > Count()) {
        // The count is raised and given back so that a new point nobody else holds is freed.
        // Callers can pass a fresh point without checking whether the index was accepted.
        ++aValue->RefCount;
        ReleasePointMSI(aValue);
        return;
    }
    ++aValue->RefCount;
    TrueTypePointsList.insert(TrueTypePointsList.begin() + aIndex, aValue);
}

void TContourMSI::Delete(int aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    TTrueTypePointMSI* p = TrueTypePointsList[size_t(aIndex)];
    // The pointer leaves the list before its count is given back, so the ring never holds a
    // pointer to a deleted point.
    TrueTypePointsList.erase(TrueTypePointsList.begin() + aIndex);
    ReleasePointMSI(p);
}

void TContourMSI::Clear() {
    std::vector<TTrueTypePointMSI*> points;
    // The list is emptied first, so the ring is already consistent if an exception follows. Points
    // with a bad count are passed over and the rest released; the error is raised only at the end,
    // so that one bad point doesn't leak the others.
    points.swap(TrueTypePointsList);
    bool illegal = false;
    for (TTrueTypePointMSI* p : points) {
        if (p->RefCount <= 0) {
            illegal = true;
            continue;
        }
        ReleasePointMSI(p);
    }
    if (illegal) throw EContoursMSIException("Illegal RefCount!");
}

int TContourMSI::IndexOf(const TTrueTypePointMSI* aValue) const {
    for (int i = 0; i < Count(); ++i)
        if (TrueTypePointsList[size_t(i)] == aValue) return i;
    return -1;
}

// Builds a private copy in the form the crossing code needs: quadratic pieces, whole-number source
// points, an explicit on-curve point between any two control points, no equal neighbours, and an
// on-curve start. Source points are copied, so the outline itself is not changed by what follows.
void TContourMSI::Assign(const TContour& aSource) {
    Clear();
    FContourDirection = TContourDirection::cdNotCalculated;
    // The crossing code knows quadratic pieces only: a cubic contour is converted on the way in.
    std::unique_ptr<TContour> converted;
    const TContour* source = &aSource;
    if (aSource.BezierCurve() == bcCubicCFF) {
        converted = aSource.Clone();
        converted->SetBezierCurve(bcQuadraticTTF, 1);
        source = converted.get();
    }
    fBezierCurve = source->BezierCurve();
    for (int i = 0; i < source->Count(); ++i) {
        const TTrueTypePoint& p = source->Get(i);
        Add(new TTrueTypePointMSI(p.Coordinate, p.OnCurve));
    }
    if (fBezierCurve == bcQuadraticTTF && Count() >= 2) {
        for (TTrueTypePointMSI* p : TrueTypePointsList)
            p->Coordinate = p->Coordinate.Rounded();
        // Runs from the end so that an insertion shifts only places already visited. For the last
        // index the next point is the first one, and the new point goes to the end of the list.
        // The Phantom mark lets AddToContours leave the point out again.
        for (int i = Count() - 1; i >= 0; --i) {
            const TTrueTypePointMSI& a = Get(i);
            const TTrueTypePointMSI& b = Get(NextIndex(i));
            if (!a.OnCurve && !b.OnCurve) {
                auto* mid = new TTrueTypePointMSI(MidPoint(a.Coordinate, b.Coordinate), true);
                mid->Phantom = true;
                Insert(i + 1, mid);
            }
        }
        for (int i = Count() - 1; i >= 0; --i) {
            if (i >= Count()) continue;
            // Equal neighbours would form an edge without length, whose direction and crossings
            // are undefined. The earlier of the two is removed.
            if (Get(i).Equals(Get(NextIndex(i)))) Delete(i);
        }
    }
    // Moving the one control point from the front to the back keeps the cyclic order, so the shape
    // stays the same. One step is enough because the point after it is known to be on-curve.
    if (Count() >= 2 && !Get(0).OnCurve && Get(1).OnCurve) {
        TTrueTypePointMSI* first = TrueTypePointsList.front();
        TrueTypePointsList.erase(TrueTypePointsList.begin());
        TrueTypePointsList.push_back(first);
    }
}

void TContourMSI::StartOnCurve() {
    if (Count() < 2 || Get(0).OnCurve) return;
    for (int i = 1; i < Count(); ++i)
        if (Get(i).OnCurve) {
            // Rotating changes only where the ring begins, not its shape or direction. A ring
            // without on-curve points is left as it is.
            std::rotate(TrueTypePointsList.begin(), TrueTypePointsList.begin() + i, TrueTypePointsList.end());
            return;
        }
}

// Copies the list but shares the points, unlike Assign. The check for the ring itself is needed
// because Clear would otherwise empty the source before it is read.
void TContourMSI::ListCopy(const TContourMSI& aSource) {
    if (&aSource == this) return;
    Clear();
    fBezierCurve = aSource.fBezierCurve;
    for (TTrueTypePointMSI* p : aSource.TrueTypePointsList)
        Add(p);
}

int TContourMSI::GetIndexOfEqualPoint(const TContourMSI& aSourceContour, int aSourceIndex) const {
    const TTrueTypePointMSI& value = aSourceContour.Get(aSourceIndex);
    for (int i = Count() - 1; i >= 0; --i) {
        // Within the same ring a point would always match itself, so its own index is skipped. The
        // search runs backwards and thus gives the highest matching index, which
        // SplitSelfIntersectingContours uses as the far end of its cut.
        if (&aSourceContour == this && i == aSourceIndex) continue;
        if (Get(i).Equals(value)) return i;
    }
    return -1;
}

int TContourMSI::IndexOfEqualPoint(const TTrueTypePointMSI& aValue) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (Get(i).Equals(aValue)) return i;
    return -1;
}

// Counts entries, not points: a point joined to the other ring twice adds two.
int TContourMSI::NumberOfConnectionsWithContour(const TContourMSI& aOtherContour) const {
    int n = 0;
    for (const TTrueTypePointMSI* p : TrueTypePointsList)
        for (const auto& item : p->CrossContourPointList.TheList)
            if (item.TheContour == &aOtherContour) ++n;
    return n;
}

TCoordinatePoint TContourMSI::CurvePosition(int aIndex) const {
    const TTrueTypePointMSI& p = Get(aIndex);
    if (p.OnCurve) return p.Coordinate;
    // A control point is not on the outline, so the middle of its curve stands for it, with the
    // neighbours as the curve's ends. For (0,0), (10,20), (20,0) that is (10,10).
    return QuadraticPointAt(Get(PreviousIndex(aIndex)).Coordinate, p.Coordinate,
                            Get(NextIndex(aIndex)).Coordinate, 0.5);
}

TCoordinatePoint TContourMSI::HalfWayAfterPoint(int aIndex) const {
    return MidPoint(CurvePosition(aIndex), CurvePosition(NextIndex(aIndex)));
}

// Flattens the ring to a polygon and adds up the signed turns in degrees. A ring that goes round
// once gives about 360 either way, while a figure of eight gives about 0 because its loops cancel.
double TContourMSI::TurningAngle() const {
    const int n = Count();
    std::vector<TCoordinatePoint> poly;
    poly.reserve(size_t(n) * 4);
    auto curveEnd = [&](int aIndex, int aNeighbour) {
        const TTrueTypePointMSI& q = Get(aNeighbour);
        // Between two control points the curve ends at their midpoint, so this works on rings
        // without explicit points there as well.
        return q.OnCurve ? q.Coordinate : MidPoint(Get(aIndex).Coordinate, q.Coordinate);
    };
    for (int i = 0; i < n; ++i) {
        const TTrueTypePointMSI& p = Get(i);
        if (p.OnCurve) {
            poly.push_back(p.Coordinate);
            continue;
        }
        const TCoordinatePoint a = curveEnd(i, PreviousIndex(i)), c = curveEnd(i, NextIndex(i));
        // Takes the 39 inner points of a curve cut into 40 parts. The ends are left out because
        // on-curve neighbours add themselves; only an implied end, which is no point of the ring,
        // is added after the loop.
        for (int s = 1; s <= 39; ++s)
            poly.push_back(QuadraticPointAt(a, p.Coordinate, c, s * 0.025));
        if (!Get(NextIndex(i)).OnCurve) poly.push_back(c);
    }
    Charge(static_cast<long long>(poly.size()) + 1);
    std::vector<TCoordinatePoint> kept;
    kept.reserve(poly.size());
    for (const auto& p : poly)
        if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
    // The polygon is closed, so its last point must not repeat the first one. A repeated point
    // would give an edge of no length, with no direction to measure a turn from.
    while (kept.size() > 1 && kept.back() == kept.front())
        kept.pop_back();
    const size_t m = kept.size();
    if (m < 3) return 0;
    double sum = 0;
    // A full reversal (a spike) turns neither way.
    for (size_t i = 0; i < m; ++i) {
        const double turn = TurnAngle(kept[(i + m - 1) % m], kept[i], kept[(i + 1) % m]);
        // At a spike the direction reverses, and rounding alone would decide between +180 and
        // -180. Leaving the turn out keeps the sum from swinging by a full circle.
        if (std::fabs(turn) < 180 - 1e-9) sum += turn;
    }
    return sum;
}

TContourDirection TContourMSI::GetContourDirection() {
    // The answer is kept after the first call, including cdUnknown. The accepted ranges reach 180
    // degrees to each side of a full turn, so errors from flattening or a skipped spike need not
    // spoil it; a sum near 0 gives cdUnknown.
    if (FContourDirection == TContourDirection::cdNotCalculated) {
        const double angle = TurningAngle();
        if (std::isfinite(angle) && angle >= 180 && angle <= 540)
            FContourDirection = TContourDirection::cdClockwise;
        else if (std::isfinite(angle) && angle >= -540 && angle <= -180)
            FContourDirection = TContourDirection::cdCounterClockwise;
        else
            FContourDirection = TContourDirection::cdUnknown;
    }
    return FContourDirection;
}

void TContourMSI::ReversePoints() {
    std::reverse(TrueTypePointsList.begin(), TrueTypePointsList.end());
    // Reversal can bring a control point to the front: A on, B off, C on, D off becomes D, C, B,
    // A, which is rotated to C, B, A, D. The stored direction is swapped below instead of being
    // measured again.
    StartOnCurve();
    if (FContourDirection == TContourDirection::cdClockwise)
        FContourDirection = TContourDirection::cdCounterClockwise;
    else if (FContourDirection == TContourDirection::cdCounterClockwise)
        FContourDirection = TContourDirection::cdClockwise;
}

// Even-odd inside test. Each curve is cut where it turns in y, and each y-monotone piece counts as
// the edge between its ends does with the half-open rule of a polygon edge; where it crosses the
// test height is solved on the curve itself, so the answer is that of the curve flattened without
// limit, at the cost of one pass over the ring.
bool TContourMSI::LocationInside(double aX, double aY) const {
    const int n = Count();
    if (n == 0) return false;
    Charge(n);
    bool inside = false;
    // Exactly one end of an edge is included. Where two edges meet at the test height on their way
    // up, only one of them counts; at a peak both or neither do, so the parity stays right. Level
    // edges never count, which also keeps the divisions below from being by zero.
    auto spans = [&](double y0, double y1) { return (aY >= y0 && aY < y1) || (aY >= y1 && aY < y0); };
    auto line = [&](const TCoordinatePoint& a, const TCoordinatePoint& b) {
        if (!spans(a.Y, b.Y)) return;
        // Counts edges to the right of the location. An edge from (0,0) to (10,10) meets height 5
        // at x = 5, so a location at x = 3 flips the state and one at x = 7 does not.
        const double x = a.X + (aY - a.Y) * (b.X - a.X) / (b.Y - a.Y);
        if (aX < x) inside = !inside;
    };
    auto piece = [&](const TBezierQuadratic& q, double t0, double t1) {
        const TCoordinatePoint a = QuadraticPointAt(q, t0), b = QuadraticPointAt(q, t1);
        if (!spans(a.Y, b.Y)) return;
        const double qa = q.PointA.Y - 2 * q.PointB.Y + q.PointC.Y;
        const double qb = 2 * (q.PointB.Y - q.PointA.Y);
        const double qc = q.PointA.Y - aY;
        // A value of -1 lies below any t0 and so marks that no root was found in the piece; the
        // crossing is then taken on the chord between the piece's ends.
        double t = -1;
        if (std::fabs(qa) < 1e-12) {
            if (qb != 0) t = -qc / qb;
        } else {
            // The ends of the piece lie on different sides of the height, so a crossing exists,
            // and a negative value under the root can only come from rounding. Of the two roots
            // the one inside this piece is kept.
            const double root = std::sqrt(std::max(qb * qb - 4 * qa * qc, 0.0));
            for (const double r : {(-qb + root) / (2 * qa), (-qb - root) / (2 * qa)})
                if (r >= t0 - 1e-9 && r <= t1 + 1e-9) t = r;
        }
        double x;
        if (t < t0 - 1e-9 || t > t1 + 1e-9)
            x = a.X + (aY - a.Y) * (b.X - a.X) / (b.Y - a.Y);
        else
            x = QuadraticPointAt(q, std::clamp(t, t0, t1)).X;
        if (aX < x) inside = !inside;
    };
    int k = 0;
    while (k < n) {
        const TTrueTypePointMSI& p = Get(k);
        const TTrueTypePointMSI& q = Get(NextIndex(k));
        if (q.OnCurve || !p.OnCurve) {
            line(p.Coordinate, q.Coordinate);
            ++k;
            continue;
        }
        const TBezierQuadratic b{p.Coordinate, q.Coordinate, Get(NextIndex(NextIndex(k))).Coordinate};
        k += 2;
        // The curve stays within the hull of its three points, so if all are on one side of the
        // height there is nothing to count. This skips the square root for most curves.
        const bool below = b.PointA.Y < aY && b.PointB.Y < aY && b.PointC.Y < aY;
        const bool above = b.PointA.Y > aY && b.PointB.Y > aY && b.PointC.Y > aY;
        if (below || above) continue;
        const double denominator = b.PointA.Y - 2 * b.PointB.Y + b.PointC.Y;
        // The parameter where the curve's y stops rising or falling. Heights 0, 20, 0 give (0 -
        // 20) / (0 - 40 + 0) = 0.5, so the curve is counted as two pieces. A result outside 0 to 1
        // means y runs one way throughout.
        const double turn = denominator != 0 ? (b.PointA.Y - b.PointB.Y) / denominator : -1;
        if (turn > 0 && turn < 1) {
            piece(b, 0, turn);
            piece(b, turn, 1);
        } else
            piece(b, 0, 1);
    }
    return inside;
}

bool TContourMSI::SameRing(const TContourMSI& aOther, bool aAllowReverse) const {
    const int n = Count();
    if (n == 0 || n != aOther.Count()) return false;
    Charge(n);
    // Rings have no fixed start, so each rotation of the other ring is tried. Points must agree in
    // flag as well as place; the inner loop stops at the first difference, which keeps most
    // rotations cheap.
    for (int r = 0; r < n; ++r) {
        bool same = true;
        for (int i = 0; i < n && same; ++i) {
            const TTrueTypePointMSI& a = Get(i);
            const TTrueTypePointMSI& b = aOther.Get((i + r) % n);
            same = a.OnCurve == b.OnCurve && a.Coordinate == b.Coordinate;
        }
        if (same) return true;
    }
    if (!aAllowReverse) return false;
    for (int r = 0; r < n; ++r) {
        bool same = true;
        for (int i = 0; i < n && same; ++i) {
            const TTrueTypePointMSI& a = Get(i);
            // Walks the other ring backwards from r. The remainder of a negative number is
            // negative in C++, hence the added n: with n = 4 and r = 1 the indices are 1, 0, 3, 2.
            const TTrueTypePointMSI& b = aOther.Get(((r - i) % n + n) % n);
            same = a.OnCurve == b.OnCurve && a.Coordinate.AsPoint() == b.Coordinate.AsPoint();
        }
        if (same) return true;
    }
    return false;
}

bool TContourMSI::IsSameContour(const TContourMSI& aOtherContour) const {
    return SameRing(aOtherContour, true);
}

bool TContourMSI::IsSameContourForward(const TContourMSI& aOtherContour) const {
    return SameRing(aOtherContour, false);
}

// Whether the segment starting at aIndex runs along consecutive points of aOther (either way).
bool TContourMSI::SharedEdge(int aIndex, const TContourMSI& aOther) const {
    const int m = aOther.Count();
    if (m == 0) return false;
    const TTrueTypePointMSI& p0 = Get(aIndex);
    const TTrueTypePointMSI& p1 = Get(NextIndex(aIndex));
    const bool quad = p0.OnCurve && !p1.OnCurve;
    const TTrueTypePointMSI& p2 = Get(NextIndex(NextIndex(aIndex)));
    Charge(m);
    // The search goes on after a failed match because a ring can pass through the same place more
    // than once, and only one of those visits may share the edge. For a curve the control point
    // and the far end must match as well, as two different curves can join the same ends.
    for (int j = 0; j < m; ++j) {
        if (!aOther.Get(j).Equals(p0)) continue;
        const int f1 = aOther.NextIndex(j), b1 = aOther.PreviousIndex(j);
        if (!quad) {
            if (aOther.Get(f1).Equals(p1) || aOther.Get(b1).Equals(p1)) return true;
        } else {
            if (aOther.Get(f1).Equals(p1) && aOther.Get(aOther.NextIndex(f1)).Equals(p2)) return true;
            if (aOther.Get(b1).Equals(p1) && aOther.Get(aOther.PreviousIndex(b1)).Equals(p2)) return true;
        }
    }
    return false;
}

// The result is 3 when all tested segments lie inside aOther, 4 when all lie outside, 1 when they
// differ and 0 when nothing could be tested. A second pass, which accepts locations on the edge,
// runs only if the first found nothing and had passed some over.
int TContourMSI::Classify(const TContourMSI& aOther) const {
    // Locations on the other ring's edge are passed over, unless nothing else is left to test.
    bool onEdge = false;
    const int result = Classify(aOther, true, onEdge);
    if (result != 0 || !onEdge) return result;
    return Classify(aOther, false, onEdge);
}

int TContourMSI::Classify(const TContourMSI& aOther, bool aSkipOnEdge, bool& aOnEdge) const {
    int result = 0;
    const int n = Count();
    int k = 0;
    while (k < n) {
        const TTrueTypePointMSI& p = Get(k);
        const TTrueTypePointMSI& q = Get(NextIndex(k));
        const bool quad = p.OnCurve && !q.OnCurve;
        // One location stands for the whole segment. That holds only if the segment does not cross
        // aOther between its ends, so crossings should already have been inserted as points.
        const TCoordinatePoint location =
            quad ? QuadraticPointAt(p.Coordinate, q.Coordinate, Get(NextIndex(NextIndex(k))).Coordinate, 0.5)
                 : MidPoint(p.Coordinate, q.Coordinate);
        // A segment shared by both rings is neither inside nor outside, and testing a location on
        // it would give an answer decided by rounding.
        bool test = !SharedEdge(k, aOther);
        if (test && aSkipOnEdge && OnRingEdge(aOther, location)) {
            test = false;
            aOnEdge = true;
        }
        if (test) {
            const int side = aOther.LocationInside(location) ? 3 : 4;
            if (result == 0)
                result = side;
            else if (result != side)
                return 1;
        }
        k += quad ? 2 : 1;
    }
    return result;
}

// The cheap and certain answers come first. One classification cannot tell a ring around the other
// from two separate rings, since its edges lie outside in both cases, so the other ring is
// classified against this one. A large square around a small one gives 4 and then 3, hence
// osOutside.
TOverlapStatus TContourMSI::OverlapStatus(const TContourMSI& aOtherContour) const {
    if (Count() == 0 || aOtherContour.Count() == 0) return osNotOverlapping;
    if (IsSameContour(aOtherContour)) return osEqual;
    const int first = Classify(aOtherContour);
    if (first == 3) return osInside;
    if (first == 1) return osOverlapping;
    const int second = aOtherContour.Classify(*this);
    if (second == 3) return osOutside;
    if (second == 4) return osNotOverlapping;
    return first == 4 ? osOutside : osNotOverlapping;
}

// Tells where the edge of the other ring from aSourceIndex to the next point lies with respect to
// this ring: 0 inside, 1 outside, 2 when this ring has the same edge in either direction. Indices
// go point by point, so a curve is asked about in two halves.
int TContourMSI::EdgeStatus(const TContourMSI& aOtherContour, int aSourceIndex) const {
    const TTrueTypePointMSI& a = aOtherContour.Get(aSourceIndex);
    const int next = aOtherContour.NextIndex(aSourceIndex);
    const TTrueTypePointMSI& b = aOtherContour.Get(next);
    const int n = Count();
    Charge(n);
    for (int j = 0; j < n; ++j) {
        if (!Get(j).Equals(a)) continue;
        if (Get(NextIndex(j)).Equals(b) || Get(PreviousIndex(j)).Equals(b)) return 2;
    }
    // The test location lies on the curve itself, half-way between the two curve positions: a
    // chord's midpoint can fall on the wrong side of a thin region between two close curves.
    TCoordinatePoint location;
    // From the on-curve point to the control point is the first half of the curve, so its middle
    // is at 0.25; the second half has its middle at 0.75. For (0,0), (10,20), (20,0) the first
    // location is (5,7.5).
    if (a.OnCurve && !b.OnCurve)
        location = QuadraticPointAt(a.Coordinate, b.Coordinate,
                                    aOtherContour.Get(aOtherContour.NextIndex(next)).Coordinate, 0.25);
    else if (!a.OnCurve && b.OnCurve)
        location = QuadraticPointAt(aOtherContour.Get(aOtherContour.PreviousIndex(aSourceIndex)).Coordinate,
                                    a.Coordinate, b.Coordinate, 0.75);
    else
        location = MidPoint(aOtherContour.CurvePosition(aSourceIndex), aOtherContour.CurvePosition(next));
    return LocationInside(location) ? 0 : 1;
}

// Empties only the lists of this ring's own points. Entries in other rings that name these points
// stay until those rings are cleared too.
void TContourMSI::ClearConnections() {
    for (TTrueTypePointMSI* p : TrueTypePointsList)
        p->CrossContourPointList.Clear();
}

// The rule by which a crossing near an existing point of this ring is taken there: once per pair
// of points, so the same crossing is never found twice.
TTrueTypePointMSI* TContourMSI::ExistingCrossing(TTrueTypePointMSI* aCandidate, TTrueTypePointMSI* aPointA1,
                                                 TTrueTypePointMSI* aPointA2, bool& aFirst,
                                                 bool& aSecond) const {
    aFirst = aSecond = false;
    // A candidate at an end of the tested segment is accepted only while the two are not yet
    // connected. Once they are, the result is null and the caller goes on, which is what lets the
    // repeated searches come to an end.
    if (aCandidate->Equals(*aPointA1) && !aCandidate->IsConnectedWithPoint(aPointA1)) {
        aFirst = true;
        return aCandidate;
    }
    if (aCandidate->Equals(*aPointA2) && !aCandidate->IsConnectedWithPoint(aPointA2)) {
        aSecond = true;
        return aCandidate;
    }
    // A candidate away from both ends is accepted without a flag: the tested segment then has to
    // get a point of its own there.
    if (!aCandidate->Equals(*aPointA1) && !aCandidate->Equals(*aPointA2)) return aCandidate;
    return nullptr;
}

namespace {

// Splits this ring's quadratic (k, k+1, k+2) at t: the control point k+1 becomes the on-curve
// split point between two new control points.
TTrueTypePointMSI* SplitRingQuadratic(TContourMSI& aRing, int aK, double aT) {
    TTrueTypePointMSI* p0 = &aRing.Get(aK);
    TTrueTypePointMSI* p1 = &aRing.Get(aRing.NextIndex(aK));
    TTrueTypePointMSI* p2 = &aRing.Get(aRing.NextIndex(aRing.NextIndex(aK)));
    // The ends stop being implied midpoints once the control points beside them change, so they
    // must be written out from now on.
    p0->Phantom = false;
    p2->Phantom = false;
    // The usual subdivision of a quadratic. For (0,0), (10,20), (20,0) at 0.5 the new control
    // points are (5,10) and (15,10) and the split point is (10,10). All three are computed before
    // p1 is overwritten.
    const TCoordinatePoint c1 = Lerp(p0->Coordinate, p1->Coordinate, aT);
    const TCoordinatePoint c2 = Lerp(p1->Coordinate, p2->Coordinate, aT);
    const TCoordinatePoint s = QuadraticPointAt(p0->Coordinate, p1->Coordinate, p2->Coordinate, aT);
    // The old control point object is kept and becomes the split point, so pointers to it remain
    // valid. Places are looked up again for each insertion because the one before has shifted
    // them.
    aRing.Insert(aRing.IndexOf(p0) + 1, new TTrueTypePointMSI(c1, false));
    p1->Coordinate = s;
    p1->OnCurve = true;
    p1->Phantom = false;
    aRing.Insert(aRing.IndexOf(p1) + 1, new TTrueTypePointMSI(c2, false));
    return p1;
}

} // namespace

// Finds the first acceptable crossing of this ring with the line from A1 to A2 and makes sure the
// ring has an on-curve point there. Only one crossing is handled per call, since it changes the
// ring; the caller repeats the call until nothing is found. This method does not connect the
// points.
TIntersectingWithLineRecord TContourMSI::IntersectingWithLine(TTrueTypePointMSI* aPointA1,
                                                              TTrueTypePointMSI* aPointA2) {
    TIntersectingWithLineRecord r;
    const TLineDouble line{aPointA1->Coordinate, aPointA2->Coordinate};
    auto takeNew = [&](const TCoordinatePoint& c) {
        r.Intersecting = true;
        if (Near(c, aPointA1->Coordinate, 0.1))
            r.IntersectsWithFirstPoint = true;
        else if (Near(c, aPointA2->Coordinate, 0.1))
            r.IntersectsWithSecondPoint = true;
    };
    // A new crossing taken at an end of the other segment lies exactly there, so that the two
    // points that meet are the same point and the crossing is never found a second time.
    auto snapped = [&](const TCoordinatePoint& c) {
        return r.IntersectsWithFirstPoint    ? aPointA1->Coordinate
               : r.IntersectsWithSecondPoint ? aPointA2->Coordinate
                                             : c;
    };
    auto takeExisting = [&](TTrueTypePointMSI* aCandidate) {
        bool first, second;
        TTrueTypePointMSI* found = ExistingCrossing(aCandidate, aPointA1, aPointA2, first, second);
        if (!found) return;
        r.Intersecting = true;
        r.IntersectsWithFirstPoint = first;
        r.IntersectsWithSecondPoint = second;
        r.IntersectingPoint = found;
    };
    int k = 0;
    while (k < Count() && !r.Intersecting) {
        Charge(1);
        TTrueTypePointMSI* p = TrueTypePointsList[size_t(k)];
        TTrueTypePointMSI* q = TrueTypePointsList[size_t(NextIndex(k))];
        if (q->OnCurve || !p->OnCurve) {
            // Matters when a ring is tested against itself: the segment itself and the ones joined
            // to it meet the line at their common points, which are not crossings.
            const bool skip = (p == aPointA1 && q == aPointA2) || q == aPointA1 || p == aPointA2;
            TCoordinatePoint c;
            if (!skip &&
                TIntersecting::IntersectingLines({p->Coordinate, q->Coordinate}, line, 0, {}, {}, c)) {
                if (Near(c, p->Coordinate, 0.1))
                    takeExisting(p);
                else if (Near(c, q->Coordinate, 0.1))
                    takeExisting(q);
                else {
                    // The flags must be set before snapped is called, because it reads them to
                    // choose the position.
                    takeNew(c);
                    auto* point = new TTrueTypePointMSI(snapped(c), true);
                    Insert(k + 1, point);
                    r.IntersectingPoint = point;
                }
            }
            // An end point refused by ExistingCrossing leaves the result empty, so the walk moves
            // to the next segment.
            if (!r.Intersecting) ++k;
            continue;
        }
        TTrueTypePointMSI* p2 = TrueTypePointsList[size_t(NextIndex(NextIndex(k)))];
        const TBezierQuadratic b{p->Coordinate, q->Coordinate, p2->Coordinate};
        TMSIIntersectingBezierWithDoubleLineResult crossings;
        CurveLineCrossings(b, line, crossings);
        // A curve can meet the line more than once. If the first crossing is refused because it is
        // already connected, the next is tried; after an accepted one the loop must stop, as a
        // split makes the remaining parameters invalid.
        for (int m = 0; m < std::min(crossings.IntersectingCount, 3) && !r.Intersecting; ++m) {
            const TCoordinatePoint c = crossings.TheCrossPoints[m];
            if (Near(c, p->Coordinate, 0.1))
                takeExisting(p);
            else if (Near(c, p2->Coordinate, 0.1))
                takeExisting(p2);
            else {
                takeNew(c);
                r.IntersectingPoint = SplitRingQuadratic(*this, k, crossings.TheTs[m]);
                // The split point is computed from the parameter and could miss the line's end
                // slightly, so it is moved there when the crossing was taken at that end.
                r.IntersectingPoint->Coordinate = snapped(r.IntersectingPoint->Coordinate);
            }
        }
        if (!r.Intersecting) k += 2;
    }
    return r;
}

TIntersectingWithCurveRecord TContourMSI::IntersectingWithCurve(TTrueTypePointMSI* aPointA1,
                                                                TTrueTypePointMSI* aPointA2,
                                                                TTrueTypePointMSI* aPointA3) {
    TIntersectingWithCurveRecord r;
    // With the control point on one of its ends the curve is practically straight, so it is
    // handled as a line between its outer points. No new control points are returned in this case.
    if (Near(aPointA2->Coordinate, aPointA1->Coordinate, 0.01) ||
        Near(aPointA2->Coordinate, aPointA3->Coordinate, 0.01)) {
        const TIntersectingWithLineRecord line = IntersectingWithLine(aPointA1, aPointA3);
        r.Intersecting = line.Intersecting;
        r.IntersectsWithFirstPoint = line.IntersectsWithFirstPoint;
        r.IntersectsWithSecondPoint = line.IntersectsWithSecondPoint;
        r.IntersectingPoint = line.IntersectingPoint;
        return r;
    }
    const TBezierQuadratic a{aPointA1->Coordinate, aPointA2->Coordinate, aPointA3->Coordinate};
    // Stays at -1 while no parameter is known. An existing point taken at an end of A leaves it
    // there, since A needs no split at its own end.
    double crossingT = -1; // on A, where A must be split
    auto takeNew = [&](const TCoordinatePoint& c, double aTOnA) {
        r.Intersecting = true;
        if (Near(c, aPointA1->Coordinate, 0.1))
            r.IntersectsWithFirstPoint = true;
        else if (Near(c, aPointA3->Coordinate, 0.1))
            r.IntersectsWithSecondPoint = true;
        crossingT = aTOnA;
    };
    auto snapped = [&](const TCoordinatePoint& c) {
        return r.IntersectsWithFirstPoint    ? aPointA1->Coordinate
               : r.IntersectsWithSecondPoint ? aPointA3->Coordinate
                                             : c;
    };
    auto takeExisting = [&](TTrueTypePointMSI* aCandidate, double aTOnA) {
        bool first, second;
        TTrueTypePointMSI* found = ExistingCrossing(aCandidate, aPointA1, aPointA3, first, second);
        if (!found) return;
        r.Intersecting = true;
        r.IntersectsWithFirstPoint = first;
        r.IntersectsWithSecondPoint = second;
        r.IntersectingPoint = found;
        if (!first && !second) crossingT = aTOnA;
    };
    int k = 0;
    while (k < Count() && !r.Intersecting) {
        Charge(1);
        TTrueTypePointMSI* p = TrueTypePointsList[size_t(k)];
        TTrueTypePointMSI* q = TrueTypePointsList[size_t(NextIndex(k))];
        if (q->OnCurve || !p->OnCurve) {
            // An edge whose ends fall on the same whole-number place is too short to give a
            // meaningful crossing.
            if (!(p->Coordinate.AsPoint() == q->Coordinate.AsPoint())) {
                TMSIIntersectingBezierWithDoubleLineResult crossings;
                // The parameters returned belong to the curve A, not to the ring's edge. The
                // straight edge only needs an extra point, while A must later be cut at exactly
                // this parameter.
                CurveLineCrossings(a, {p->Coordinate, q->Coordinate}, crossings);
                for (int m = 0; m < std::min(crossings.IntersectingCount, 3) && !r.Intersecting; ++m) {
                    const TCoordinatePoint c = crossings.TheCrossPoints[m];
                    const double t = crossings.TheTs[m];
                    if (Near(c, p->Coordinate, 0.1))
                        takeExisting(p, t);
                    else if (Near(c, q->Coordinate, 0.1))
                        takeExisting(q, t);
                    else {
                        takeNew(c, t);
                        auto* point = new TTrueTypePointMSI(snapped(c), true);
                        Insert(k + 1, point);
                        r.IntersectingPoint = point;
                    }
                }
            }
            if (!r.Intersecting) ++k;
            continue;
        }
        TTrueTypePointMSI* p2 = TrueTypePointsList[size_t(NextIndex(NextIndex(k)))];
        const TPoint r0 = p->Coordinate.AsPoint();
        const bool degenerate = r0 == q->Coordinate.AsPoint() && r0 == p2->Coordinate.AsPoint();
        const bool itself = p == aPointA1 && q == aPointA2 && p2 == aPointA3;
        // Leaves out curves shrunk to one place, the tested curve itself, and the curves that end
        // where it starts or start where it ends.
        if (!degenerate && !itself && p2 != aPointA1 && p != aPointA3) {
            const TBezierQuadratic b{p->Coordinate, q->Coordinate, p2->Coordinate};
            TMSIIntersectingBeziersResult crossings;
            CountedSearch([&](TSearchBudget* budget) {
                // The ring's curve is passed first, so TheTs belongs to it and is used to split
                // it, and TheOtherTs belongs to A.
                TIntersecting::MSIIntersectingBeziers(b, a, 0, 1, 0, 1, crossings, budget);
            });
            for (int m = 0; m < std::min(crossings.IntersectingCount, 3) && !r.Intersecting; ++m) {
                const TCoordinatePoint c = crossings.TheCrossPoints[m];
                const double tA = crossings.TheOtherTs[m];
                if (Near(c, p->Coordinate, 0.1))
                    takeExisting(p, tA);
                else if (Near(c, p2->Coordinate, 0.1))
                    takeExisting(p2, tA);
                else {
                    takeNew(c, tA);
                    r.IntersectingPoint = SplitRingQuadratic(*this, k, crossings.TheTs[m]);
                    r.IntersectingPoint->Coordinate = snapped(r.IntersectingPoint->Coordinate);
                }
            }
        }
        if (!r.Intersecting) k += 2;
    }
    if (r.Intersecting && crossingT >= 0) {
        // The control points of A's two halves. They are in no ring yet, so the caller owns them
        // and must either insert or release them.
        r.FirstControlPoint = new TTrueTypePointMSI(Lerp(a.PointA, a.PointB, crossingT), false);
        r.SecondControlPoint = new TTrueTypePointMSI(Lerp(a.PointB, a.PointC, crossingT), false);
    }
    return r;
}

void ReleaseContourMSI(TContourMSI* aContour) {
    if (!aContour) return;
    // A ring that was never put in a list has a count of zero and drops below it here; the
    // comparison therefore deletes it as well.
    if (--aContour->RefCount <= 0) delete aContour;
}

// ---- Lists --------------------------------------------------------------------------------------

TContourMSIList::TContourMSIList(int aTimeout, TMSIClock* aClock)
    : fTimeout(msi::EffectiveTimeout(aTimeout)), fStartTime(0), fClock(aClock) {
    // With a shared clock the time runs from the list's creation. Without one it starts at the
    // first use, in ClockRef.
    if (fClock) fStartTime = fClock->Now();
}

TContourMSIList::~TContourMSIList() {
    for (TContourMSI* c : ContourList)
        ReleaseContourMSI(c);
}

TMSIClock& TContourMSIList::ClockRef() {
    // The list's own clock is created only when needed, so lists that merely hold rings cost
    // nothing extra.
    if (!fClock) {
        fOwnClock = std::make_unique<TMSIClock>();
        fClock = fOwnClock.get();
        fStartTime = fClock->Now();
    }
    return *fClock;
}

void TContourMSIList::CheckTimeout() {
    TMSIClock& clock = ClockRef();
    clock.Spend(1);
    // The time is read on each call here, unlike in TActiveWork::Charge, so this belongs in outer
    // loops, once per segment or cut.
    if (clock.Now() - fStartTime > fTimeout) RaiseMSITimeout();
}

void TContourMSIList::Add(TContourMSI* aValue) {
    ++aValue->RefCount;
    ContourList.push_back(aValue);
}

void TContourMSIList::Insert(int aIndex, TContourMSI* aValue) {
    ++aValue->RefCount;
    if (aIndex < 0 || aIndex > Count()) {
        // As with points, a ring passed with an invalid index is given back at once, which frees
        // it if no other list holds it.
        ReleaseContourMSI(aValue);
        return;
    }
    ContourList.insert(ContourList.begin() + aIndex, aValue);
}

TContourMSI& TContourMSIList::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    return *ContourList[size_t(aIndex)];
}

void TContourMSIList::Delete(int aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
    TContourMSI* c = ContourList[size_t(aIndex)];
    ContourList.erase(ContourList.begin() + aIndex);
    ReleaseContourMSI(c);
}

void TContourMSIList::Clear() {
    std::vector<TContourMSI*> rings;
    // Emptied before anything is released, so the list never shows rings that are already gone.
    rings.swap(ContourList);
    for (TContourMSI* c : rings)
        ReleaseContourMSI(c);
}

void TContourMSIList::Append(const TContourMSIList& aSource) {
    // The pointers are copied first because a list may be appended to itself, and Add would then
    // change the vector being walked.
    const std::vector<TContourMSI*> rings = aSource.ContourList;
    for (TContourMSI* c : rings)
        Add(c);
}

void TContourMSIList::ListCopy(const TContourMSIList& aSource) {
    if (&aSource == this) return;
    Clear();
    Append(aSource);
}

int TContourMSIList::IndexOf(const TContourMSI* aValue) const {
    for (int i = 0; i < Count(); ++i)
        if (ContourList[size_t(i)] == aValue) return i;
    return -1;
}

bool TContourMSIList::Contains(const TTrueTypePointMSI& aValue) const {
    for (const TContourMSI* c : ContourList)
        if (c->Contains(aValue)) return true;
    return false;
}

void TContourMSIList::DeleteWhere(const std::function<bool(const TContourMSI&)>& aPredicate) {
    // Backwards, so that a deletion does not shift rings still to be tested.
    for (int i = Count() - 1; i >= 0; --i)
        if (aPredicate(Get(i))) Delete(i);
}

void TContourMSIList::AddToContours(TOutlineContours& aOutlineContours) const {
    for (const TContourMSI* ring : ContourList) {
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        // Phantom points lie midway between two control points, where a quadratic outline implies
        // them anyway. Points that took part in a crossing have lost the mark and are written.
        for (const TTrueTypePointMSI* p : ring->TrueTypePointsList)
            if (!p->Phantom) contour->AddNewCoordinatePoint(p->Coordinate, p->OnCurve);
        aOutlineContours.Add(std::move(contour));
    }
}

namespace {

void ConnectBothWays(TContourMSI& aRingA, TTrueTypePointMSI* aPointA, TContourMSI& aRingB,
                     TTrueTypePointMSI* aPointB) {
    // Both lists get an entry, so that the test for an existing connection gives the same answer
    // from either point. The entries are plain pointers and keep neither ring nor point alive.
    aPointA->ConnectToOtherContour(&aRingB, aPointB);
    aPointB->ConnectToOtherContour(&aRingA, aPointA);
}

} // namespace

// Walks the segments of A and asks B for a crossing with each. After a hit both rings have a point
// there, the two are connected, and the same start is examined again, since the shortened segment
// may cross B elsewhere. The connection keeps that crossing from being found twice. Both arguments
// may be the same ring.
void TContourMSIList::PrepairConnectionsBetweenTwoContours(TContourMSI& aContourA, TContourMSI& aContourB) {
    TContourMSI& A = aContourA;
    int i = 0;
    while (i < A.Count()) {
        CheckTimeout();
        TTrueTypePointMSI* a0 = &A.Get(i);
        TTrueTypePointMSI* a1 = &A.Get(A.NextIndex(i));
        if (a1->OnCurve || !a0->OnCurve) {
            const TIntersectingWithLineRecord r = aContourB.IntersectingWithLine(a0, a1);
            if (!r.Intersecting) {
                ++i;
                continue;
            }
            TTrueTypePointMSI* b = r.IntersectingPoint;
            if (r.IntersectsWithFirstPoint)
                ConnectBothWays(A, a0, aContourB, b);
            else if (r.IntersectsWithSecondPoint)
                ConnectBothWays(A, a1, aContourB, b);
            else {
                // Takes the coordinate of B's point exactly. The next pass compares the two with
                // Equals, and a difference there could make it find the crossing again.
                auto* point = new TTrueTypePointMSI(b->Coordinate, true);
                ConnectBothWays(A, point, aContourB, b);
                A.Insert(A.IndexOf(a0) + 1, point);
            }
            // Insertions can shift a0, also through B when both are one ring, so its index is
            // looked up afresh.
            i = A.IndexOf(a0);
            continue;
        }
        TTrueTypePointMSI* a2 = &A.Get(A.NextIndex(A.NextIndex(i)));
        TIntersectingWithCurveRecord r = aContourB.IntersectingWithCurve(a0, a1, a2);
        if (!r.Intersecting) {
            ReleasePointMSI(r.FirstControlPoint);
            ReleasePointMSI(r.SecondControlPoint);
            i += 2;
            continue;
        }
        TTrueTypePointMSI* b = r.IntersectingPoint;
        if (r.IntersectsWithFirstPoint) {
            // A point that carries a connection has to appear in the result even if it began as an
            // implied midpoint.
            a0->Phantom = false;
            ConnectBothWays(A, a0, aContourB, b);
        } else if (r.IntersectsWithSecondPoint) {
            a2->Phantom = false;
            ConnectBothWays(A, a2, aContourB, b);
        } else {
            a0->Phantom = false;
            a2->Phantom = false;
            const bool both = r.FirstControlPoint && r.SecondControlPoint;
            if (both) {
                A.Insert(A.IndexOf(a0) + 1, r.FirstControlPoint);
                // The ring now holds the only count on this point. Without clearing the pointer,
                // the release at the end of the pass would delete a point still in the ring.
                r.FirstControlPoint = nullptr;
            }
            // A's own control point becomes the crossing, giving a0, first control, a1, second
            // control, a2. When the curve was handled as a line there are no controls, and two
            // straight edges remain.
            a1->Coordinate = b->Coordinate;
            a1->OnCurve = true;
            a1->Phantom = false;
            ConnectBothWays(A, a1, aContourB, b);
            if (both) {
                A.Insert(A.IndexOf(a1) + 1, r.SecondControlPoint);
                r.SecondControlPoint = nullptr;
            }
        }
        // Frees control points that were made but not inserted, which happens when a new crossing
        // was taken at an end of A's curve. Null is accepted.
        ReleasePointMSI(r.FirstControlPoint);
        ReleasePointMSI(r.SecondControlPoint);
        i = std::max(A.IndexOf(a0), 0);
    }
}

// Cuts each ring where it meets itself until no ring visits a place twice. Going backwards lets
// the pieces be appended at the end without being visited again by this loop.
void TContourMSIList::SplitSelfIntersectingContours() {
    for (int index = Count() - 1; index >= 0; --index) {
        TContourMSI* ring = ContourList[size_t(index)];
        // Lists hold every ring of the cut, so that an exception on the way frees them all.
        TContourMSIList work(0), done(0);
        work.Add(ring);
        // Testing the ring against itself puts a point on both passes through each crossing, so a
        // crossing shows up below as two equal points.
        PrepairConnectionsBetweenTwoContours(*ring, *ring);
        while (work.Count() > 0) {
            CheckTimeout();
            TContourMSI* r = work.ContourList.back();
            int s = -1, e = -1;
            for (int i = 0; i < r->Count() && s < 0; ++i) {
                const int j = r->GetIndexOfEqualPoint(*r, i);
                if (j >= 0) {
                    s = i;
                    e = j;
                }
            }
            if (s < 0) {
                // Added to the finished list before leaving the work list, so its count never
                // reaches zero in between.
                done.Add(r);
                work.Delete(work.Count() - 1);
                continue;
            }
            auto* first = new TContourMSI;
            auto* second = new TContourMSI;
            TContourMSIList pieces(0);
            pieces.Add(first);
            pieces.Add(second);
            first->fBezierCurve = second->fBezierCurve = r->fBezierCurve;
            const int n = r->Count();
            // The two runs share out the points at s and e, which lie at the same place, so each
            // piece closes on itself. With 8 points, s = 2 and e = 5, the first piece gets 2, 3, 4
            // and the second 5, 6, 7, 0, 1.
            for (int i = s; i != e; i = (i + 1) % n)
                first->Add(&r->Get(i));
            for (int i = e; i != s; i = (i + 1) % n)
                second->Add(&r->Get(i));
            first->StartOnCurve();
            second->StartOnCurve();
            // The pieces already hold their own counts on the points, so those survive when the
            // cut ring is released. Both pieces go back to the work list because either may still
            // meet itself.
            work.Delete(work.Count() - 1);
            work.Add(second);
            work.Add(first);
        }
        // The ring itself leaves the list; its pieces (or itself, uncut) go to the end.
        Delete(IndexOf(ring));
        Append(done);
    }
    // The connections served only to find the cuts, and they point to rings that may have been
    // deleted since, so none may remain.
    for (TContourMSI* c : ContourList)
        c->ClearConnections();
}

} // namespace fontengine
