/*
 * Edits a contour's cyclic point list, allocates and frees contours, and cuts the list into line
 * and curve segments. Index arithmetic goes through RealIndex, which wraps round the ends, so
 * neighbour lookups and segment walks need no special case at the start point. NextSegment is the
 * one place that turns on- and off-curve points into segments; SegmentAt and the walks built on it
 * depend on how it advances the index. A contour has either its own allocation or a share in a
 * counted block, and the deletion operator tells the two apart by fBlock. Adding, removing or
 * reordering points invalidates references to them.
 */
#include "fontengine/geometry/contour.h"

#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"
#include "foundation/listsupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>

namespace fontengine {

void RaiseListIndexError(int aIndex) {
    throw foundation::EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
}

// Both old coordinates are read first, because the new Y still needs the X from before the change.
// With aXScale = aYScale = 0, aScale01 = 1, aScale10 = -1 and no offset, (10, 0) becomes (0, 10).
void TTrueTypePoint::Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale,
                               double aScale01, double aScale10) {
    const double x = Coordinate.X, y = Coordinate.Y;
    Coordinate.X = aXScale * x + aScale10 * y + aOffsetX;
    Coordinate.Y = aYScale * y + aScale01 * x + aOffsetY;
}

// The contour index, the recommendations and the stored direction of the target stay as they were;
// tags of the new points start at 0. Assigning a contour to itself must return early, since the
// points are cleared before the source is read.
void TContour::Assign(const TContour& aSource) {
    // Copied in memory: the stream form's 16-bit count would drop points past 65535.
    if (&aSource == this) return;
    fBezierCurve = aSource.fBezierCurve;
    fClosed = aSource.fClosed;
    // The copy takes positions and kinds; flags start clear.
    fPoints.clear();
    fPoints.reserve(aSource.fPoints.size());
    for (const TTrueTypePoint& p : aSource.fPoints)
        fPoints.emplace_back(p.Coordinate, p.OnCurve);
}

// The contours' share count, then the contours, each followed by its places.
struct TContour::TBlock {
    std::atomic<size_t> Users;
};

namespace {

// The header size is rounded up to the contour's alignment, so the first contour can start right
// behind the counter.
constexpr size_t cBlockHeader =
    (sizeof(std::atomic<size_t>) + alignof(TContour) - 1) / alignof(TContour) * alignof(TContour);
// Contours and points alternate in the block without padding between them. That works only while a
// run of points, whatever its length, ends on an address where a contour may start.
static_assert(sizeof(TTrueTypePoint) % alignof(TContour) == 0 &&
              alignof(TTrueTypePoint) <= alignof(TContour));
constexpr size_t cContourSlot =
    (sizeof(TContour) + alignof(TTrueTypePoint) - 1) / alignof(TTrueTypePoint) * alignof(TTrueTypePoint);

} // namespace

std::vector<std::unique_ptr<TContour>> TContour::CreateAdjacent(TBezierCurve aBezierCurve, const int* aCounts,
                                                                size_t aCount) {
    std::vector<std::unique_ptr<TContour>> contours;
    // With no contour there would be nobody to hold a share and release the block, so none is
    // allocated.
    if (aCount == 0) return contours;
    // Reserving before the block exists means that emplace_back below cannot fail on growth and
    // leave a placed contour without an owner.
    contours.reserve(aCount);
    size_t size = cBlockHeader;
    for (size_t i = 0; i < aCount; ++i) {
        const size_t places = size_t(std::max(aCounts[i], 0));
        // The limit is tested by division, because multiplying places by the point size could
        // itself overflow before the comparison.
        const size_t room = std::numeric_limits<size_t>::max() - size - cContourSlot;
        if (places > room / sizeof(TTrueTypePoint)) throw std::length_error("Too many points in a glyph");
        size += cContourSlot + places * sizeof(TTrueTypePoint);
    }
    char* const memory = static_cast<char*>(::operator new(size));
    // The counter starts at the full number of contours: each one placed below owns one share.
    TBlock* const block = ::new (memory) TBlock{aCount};
    char* at = memory + cBlockHeader;
    for (size_t i = 0; i < aCount; ++i) {
        auto* contour = ::new (at) TContour(aBezierCurve);
        contour->fBlock = block;
        // Must treat a negative count as 0 just as the sizing loop does, or the positions would
        // run out of step with the allocated size.
        const size_t places = size_t(std::max(aCounts[i], 0));
        at += cContourSlot;
        if (places > 0)
            contour->fPoints.Lend(std::launder(reinterpret_cast<TTrueTypePoint*>(at)), uint32_t(places));
        at += places * sizeof(TTrueTypePoint);
        contours.emplace_back(contour);
    }
    return contours;
}

// Out of line: the compiler then does not take the global allocation it would see inlined for one
// that the destroying deletion cannot free.
void* TContour::operator new(std::size_t aSize) {
    return ::operator new(aSize);
}

void TContour::operator delete(void* aMemory) noexcept {
    ::operator delete(aMemory);
}

// As a destroying deletion it receives the object still alive and has to run the destructor
// itself. That lets it read fBlock first, which is gone once the destructor has run.
void TContour::operator delete(TContour* aContour, std::destroying_delete_t) {
    TBlock* const block = aContour->fBlock;
    aContour->~TContour();
    if (!block) {
        ::operator delete(aContour);
        return;
    }
    // fetch_sub returns the value before the subtraction, so 1 means this was the last share. The
    // acquire-release order makes the work of other threads on their contours complete before the
    // memory is freed.
    if (block->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~TBlock();
        ::operator delete(static_cast<void*>(block));
    }
}

std::unique_ptr<TContour> TContour::Clone() const {
    auto copy = std::make_unique<TContour>(fBezierCurve);
    copy->Assign(*this);
    return copy;
}

// Finds the index from the address alone, not by comparing values. std::less is used because it
// orders unrelated pointers too, so a pointer to a point held elsewhere gives -1.
int TContour::IndexOf(const TTrueTypePoint* aPoint) const {
    const std::less<const TTrueTypePoint*> before;
    const TTrueTypePoint* data = fPoints.data();
    if (before(aPoint, data) || !before(aPoint, data + fPoints.size())) return -1;
    return int(aPoint - data);
}

// Wraps any index into 0..Count() - 1. The remainder keeps the sign of aIndex, hence the
// correction: with 5 points, -1 gives -1 and then 4, while 7 gives 2. An empty contour raises the
// list error instead of dividing by zero.
int TContour::RealIndex(int aIndex) const {
    const int n = Count();
    if (n == 0) RaiseListIndexError(aIndex);
    int r = aIndex % n;
    return r < 0 ? r + n : r;
}

TTrueTypePoint& TContour::PointNear(int aIndex, int aOffset) const {
    return Get(RealIndex(aIndex + aOffset));
}

bool TContour::SameIndex(int aIndex1, int aIndex2) const {
    return aIndex1 % Count() == aIndex2 % Count();
}

// Counts both ends and follows the cyclic order. With 5 points, 3 to 1 covers 3, 4, 0 and 1: 5 - 3
// + 1 + 1 = 4.
int TContour::NumberOfPointsInRange(int aIndex1, int aIndex2) const {
    const int a = RealIndex(aIndex1), b = RealIndex(aIndex2);
    return b >= a ? b - a + 1 : Count() - a + b + 1;
}

// Smoothness is worked out only for an on-curve point in a contour of more than two points;
// otherwise IsSmooth stays false.
TPointInfo TContour::GetPointInfo(int aIndex) const {
    const TTrueTypePoint& p = RealPoint(aIndex);
    TPointInfo info{p.Coordinate, p.OnCurve, false};
    if (!p.OnCurve || Count() <= 2) return info;
    info.IsSmooth = SmoothnessClass(PointBefore(RealIndex(aIndex)).Coordinate, p.Coordinate,
                                    PointAfter(RealIndex(aIndex)).Coordinate) != 0;
    return info;
}

// Kinds are compared index by index, so two equal shapes that start at different points may not
// match.
bool TContour::CompatibleNodes(const TContour& aContour) const {
    if (Count() != aContour.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (fPoints[size_t(i)].OnCurve != aContour.fPoints[size_t(i)].OnCurve) return false;
    return true;
}

TContourDeletionState TContour::ContourDeletionState() const {
    int marked = 0;
    for (const TTrueTypePoint& p : fPoints)
        marked += p.Flags.Contains(ttpfMarkForDeletion);
    // This test comes first, so an empty contour, with 0 marked of 0, counts as cdsAll.
    if (marked == Count()) return TContourDeletionState::cdsAll;
    return marked == 0 ? TContourDeletionState::cdsNone : TContourDeletionState::cdsSome;
}

// An index equal to Count() is allowed and appends.
void TContour::Insert(int aIndex, const TTrueTypePoint& aValue) {
    if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
    fPoints.insert(fPoints.begin() + aIndex, aValue);
}

TTrueTypePoint& TContour::AddNewCoordinatePoint(const TCoordinatePoint& aPoint, bool aOnCurve) {
    return fPoints.emplace_back(aPoint, aOnCurve);
}

TTrueTypePoint& TContour::InsertNewCoordinatePoint(int aIndex, const TCoordinatePoint& aPoint,
                                                   bool aOnCurve) {
    Insert(aIndex, TTrueTypePoint(aPoint, aOnCurve));
    return fPoints[size_t(aIndex)];
}

// A pointer that is not into this contour gives index -1, which Insert rejects with the list
// error.
TTrueTypePoint& TContour::InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint,
                                                         const TCoordinatePoint& aPoint, bool aOnCurve) {
    return InsertNewCoordinatePoint(IndexOf(aCurrentPoint), aPoint, aOnCurve);
}

TTrueTypePoint& TContour::InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint,
                                                        const TCoordinatePoint& aPoint, bool aOnCurve) {
    return InsertNewCoordinatePoint(IndexOf(aCurrentPoint) + 1, aPoint, aOnCurve);
}

// Leaves out PointA: the curve continues from the on-curve point that is already last in the
// contour.
void TContour::AddCubic(const TBezierCubic& aCubic) {
    AddNewCoordinatePoint(aCubic.PointB, false);
    AddNewCoordinatePoint(aCubic.PointC, false);
    AddNewCoordinatePoint(aCubic.PointD, true);
}

// Leaves out PointD: the next curve's start, or the first point when the contour closes, has to
// supply it.
void TContour::AddCubicABC(const TBezierCubic& aCubic) {
    AddNewCoordinatePoint(aCubic.PointA, true);
    AddNewCoordinatePoint(aCubic.PointB, false);
    AddNewCoordinatePoint(aCubic.PointC, false);
}

// Points move over whole, with flags and tags, and the source is left empty.
void TContour::AddFromContour(TContour& aContour) {
    if (&aContour == this) return;
    fPoints.insert(fPoints.end(), aContour.fPoints.begin(), aContour.fPoints.end());
    aContour.fPoints.clear();
}

void TContour::MoveRangeTo(TContour& aContour, int aStart, int aEnd, bool aIncludeEnd) {
    if (Count() == 0 || &aContour == this) return;
    // From here on aEnd is exclusive. If it equals aStart after wrapping, the count is 0 and
    // nothing moves.
    if (aIncludeEnd) aEnd = RealIndex(aEnd + 1);
    aStart = RealIndex(aStart);
    aEnd = RealIndex(aEnd);
    // A range that wraps moves the tail up to and including the last point, then the head: the
    // whole stretch leaves this contour.
    const int count = aEnd >= aStart ? aEnd - aStart : Count() - aStart + aEnd;
    const auto begin = fPoints.begin();
    if (aStart + count <= Count()) {
        aContour.fPoints.insert(aContour.fPoints.end(), begin + aStart, begin + aStart + count);
        fPoints.erase(begin + aStart, begin + aStart + count);
    } else {
        // With 6 points, start 4 and exclusive end 2, count is 6 - 4 + 2 = 4 and head is 4 + 4 - 6
        // = 2: points 4, 5, 0 and 1 move in that order and 2 and 3 remain. The tail is erased
        // first so that the head keeps its positions.
        const int head = aStart + count - Count();
        aContour.fPoints.insert(aContour.fPoints.end(), begin + aStart, fPoints.end());
        aContour.fPoints.insert(aContour.fPoints.end(), begin, begin + head);
        fPoints.erase(begin + aStart, fPoints.end());
        fPoints.erase(fPoints.begin(), fPoints.begin() + head);
    }
}

void TContour::Delete(int aIndex) {
    // Called only for its range check, which raises before the erase can touch an invalid
    // position.
    Get(aIndex);
    fPoints.erase(fPoints.begin() + aIndex);
}

// Kept points slide down over the deleted ones: indices {1, 3} of 5 points leave 0, 2 and 4. The
// next index is only compared with the current position, so a repeated or descending entry would
// never match and would block those after it.
void TContour::DeleteSorted(const std::vector<int>& aIndices) {
    size_t next = 0, kept = 0;
    for (size_t i = 0; i < fPoints.size(); ++i) {
        if (next < aIndices.size() && size_t(aIndices[next]) == i) {
            ++next;
            continue;
        }
        fPoints[kept++] = std::move(fPoints[i]);
    }
    fPoints.resize(kept);
}

void TContour::DeleteLastPointIfEqualToFirst() {
    if (Count() < 2) return;
    const TTrueTypePoint &first = Get(0), &last = Get(Count() - 1);
    if (first.OnCurve && last.OnCurve && first.Coordinate.IsEqual(last.Coordinate)) Delete(Count() - 1);
}

// Rotates without changing the cyclic order: index 2 turns A B C D into C D A B. Zero and negative
// indices do nothing; larger ones wrap.
void TContour::SetFirstPoint(int aIndex) {
    if (Count() == 0 || aIndex <= 0) return;
    std::rotate(fPoints.begin(), fPoints.begin() + aIndex % Count(), fPoints.end());
}

// Looks no further than the third point, which is enough for a cubic with its two controls between
// on-curve points. If the first three are all off-curve, the order stays as it is.
void TContour::StartWithON() {
    if (Count() <= 1 || Get(0).OnCurve) return;
    if (Get(1).OnCurve)
        SetFirstPoint(1);
    else if (Count() > 2 && Get(2).OnCurve)
        SetFirstPoint(2);
}

void TContour::StartWithOnAtBottomLeft() {
    if (Count() < 2) return;
    int best = -1;
    for (int i = 0; i < Count(); ++i) {
        const TTrueTypePoint& p = Get(i);
        if (!p.OnCurve) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const TCoordinatePoint b = Get(best).Coordinate;
        // Heights are compared after rounding, so differences that vanish on whole units do not
        // decide the start point.
        const int py = RoundHalfUp(p.Coordinate.Y), by = RoundHalfUp(b.Y);
        if (py < by || (py == by && RoundHalfUp(p.Coordinate.X) > RoundHalfUp(b.X))) best = i;
    }
    if (best > 0) SetFirstPoint(best);
}

// The first point keeps its place and only the rest is reversed: A B C D becomes A D C B.
void TContour::ChangeDirection() {
    if (Count() < 2) return;
    std::reverse(fPoints.begin() + 1, fPoints.end());
}

void TContour::Move(double aDiffX, double aDiffY) {
    for (TTrueTypePoint& p : fPoints) {
        p.Coordinate.X += aDiffX;
        p.Coordinate.Y += aDiffY;
    }
}

void TContour::Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale, double aScale01,
                         double aScale10, bool) {
    for (TTrueTypePoint& p : fPoints)
        p.Transform(aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10);
}

void TContour::TransMatrix(const TCM& aMatrix) {
    for (TTrueTypePoint& p : fPoints)
        p.TransMatrix(aMatrix);
}

// Mirroring along one axis turns the winding round, so the points are reversed when entries 0 and
// 4 have opposite signs. No other entry is consulted.
void TContour::TransMatrixComplete(const TCM& aMatrix) {
    TransMatrix(aMatrix);
    if (aMatrix[0] * aMatrix[4] < 0) ChangeDirection();
}

void TContour::RoundCoordinates() {
    for (TTrueTypePoint& p : fPoints)
        p.Coordinate = TIntersecting::RoundPoint(p.Coordinate);
}

// Replaces the whole flag set, so deletion marks and neighbour flags are lost as well.
void TContour::MarkAllOrg() {
    for (TTrueTypePoint& p : fPoints)
        p.Flags = TTrueTypePointFlags{ttpfOriginal};
}

// Drops all earlier flags, deletion marks included, then records on each on-curve point whether a
// neighbour is off-curve. Off-curve points end without flags.
void TContour::InitFlags() {
    for (TTrueTypePoint& p : fPoints)
        p.Flags = {};
    for (int i = 0; i < Count(); ++i) {
        TTrueTypePoint& p = Get(i);
        if (!p.OnCurve) continue;
        if (!PointBefore(i).OnCurve) p.Flags.Include(ttpfPrevIsOff);
        if (!PointAfter(i).OnCurve) p.Flags.Include(ttpfNextIsOff);
    }
}

// Only two adjacent off-curve points imply an on-curve point between them, so any other pair is
// refused.
TCoordinatePoint TContour::OffCurveMidPoint(const TTrueTypePoint& a, const TTrueTypePoint& b) const {
    if (a.OnCurve || b.OnCurve) throw EContourException("Illegal midpoint call!");
    return MidPoint(a.Coordinate, b.Coordinate);
}

// Builds the segment that starts at aIndex and moves aIndex to where the next one starts. Take
// quadratic points on (0,0), off (10,0), off (20,10), on (30,10). Index 0 gives a curve ending at
// the virtual point (15,5) and moves on to 1; index 1 starts at that virtual point, ends at
// (30,10) and moves on to 3. LastIndex is not wrapped, so it can reach Count() or more. An empty
// contour raises the list error.
TContourSegment TContour::NextSegment(int& aIndex) const {
    TContourSegment s;
    s.Source = this;
    s.FirstIndex = aIndex;
    const int p = aIndex;
    if (Count() == 1) {
        s.SegmentType = TSegmentType::stPoint;
        s.fPoint1 = Get(0).Coordinate;
        s.FirstIndex = s.LastIndex = 0;
        aIndex += 1;
        return s;
    }
    const TTrueTypePoint &q = PointNear(p, 0), &r = PointNear(p, 1), &t = PointNear(p, 2);
    const bool cubic = fBezierCurve == bcCubicCFF;
    // The default step is one point, so a walk also gets past a point where no segment starts; the
    // type then stays stUndefined. Branches that use up more points overwrite it.
    aIndex += 1;
    if (q.OnCurve && r.OnCurve) {
        s.SegmentType = TSegmentType::stLine;
        s.fPoint1 = q.Coordinate;
        s.fPoint2 = r.Coordinate;
        s.LastIndex = p + 1;
    } else if (q.OnCurve && t.OnCurve) {
        if (!cubic) {
            s.SegmentType = TSegmentType::stQuadratic;
            s.fPoint1 = q.Coordinate;
            s.fPoint2 = r.Coordinate;
            s.fPoint3 = t.Coordinate;
            s.LastIndex = p + 2;
            aIndex = p + 2;
        }
    } else if (q.OnCurve) {
        if (cubic) {
            const TTrueTypePoint& u = PointNear(p, 3);
            if (u.OnCurve) {
                s.SegmentType = TSegmentType::stCubic;
                s.fPoint1 = q.Coordinate;
                s.fPoint2 = r.Coordinate;
                s.fPoint3 = t.Coordinate;
                s.fPoint4 = u.Coordinate;
                s.LastIndex = p + 3;
                aIndex = p + 3;
            }
        } else {
            s.SegmentType = TSegmentType::stQuadratic;
            s.fPoint1 = q.Coordinate;
            s.fPoint2 = r.Coordinate;
            s.fPoint3 = OffCurveMidPoint(r, t);
            s.VirtualPoints = vpLast;
            // The index stays on the control point r, because the next segment starts at the
            // virtual point derived from r and t.
            s.LastIndex = p + 1;
        }
    } else if (!cubic && !r.OnCurve) {
        // An off-curve start followed by an on-curve point never gets here: that curve has already
        // been returned from the point before.
        s.SegmentType = TSegmentType::stQuadratic;
        s.fPoint1 = OffCurveMidPoint(q, r);
        s.fPoint2 = r.Coordinate;
        if (t.OnCurve) {
            s.fPoint3 = t.Coordinate;
            s.VirtualPoints = vpFirst;
            s.LastIndex = p + 2;
            aIndex = p + 2;
        } else {
            s.fPoint3 = OffCurveMidPoint(r, t);
            s.VirtualPoints = vpFirst | vpLast;
            s.LastIndex = p + 1;
        }
    }
    return s;
}

// Works on its own copy of the index, so the caller's does not move. One negative turn is
// accepted: -1 means the segment that starts at the last point.
TContourSegment TContour::SegmentAt(int aIndex) const {
    if (aIndex < 0) aIndex += Count();
    return NextSegment(aIndex);
}

std::string TContour::GlyphDataToText() const {
    std::string text;
    char line[64];
    for (const TTrueTypePoint& p : fPoints) {
        std::snprintf(line, sizeof line, "%6d %6d %s\r\n", RoundHalfUp(p.Coordinate.X),
                      RoundHalfUp(p.Coordinate.Y), p.OnCurve ? "on" : "off");
        text += line;
    }
    return text;
}

bool TContour::HasAlmostSmoothConnections(int, TPointSelection*) const {
    return false;
}

} // namespace fontengine
