/*
 * Holds the contours of an outline, edits them as a group and judges how they lie to one another.
 * The list owns its contours through unique pointers, and raw pointers to them, as in
 * TContourPairs, are good only while the contours live. The pairwise checks first drop pairs whose
 * boxes are far apart, then test for overlap, and then ask whether a point of one lies in the
 * other. BuildNestingPairs turns those answers into pairs, from which CheckContourDirection works
 * out the expected directions and OrderBySVG the order. CheckContourDirection stores the
 * directions before it builds the pairs, because the pair building reads the stored values.
 */
#include "fontengine/geometry/outlinecontours.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/geometry/contourcrossings.h"
#include "fontengine/geometry/intersecting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace fontengine {

namespace {

using enum TContourDirection;

// The point of a contour that stands for it in inside tests: one not among the touching points.
bool TestPoint(const TContour& aContour, const TCoordinateList& aTouching, TCoordinatePoint& aPoint) {
    // Fails when every point of the contour is in the touching list, as none of them could then
    // tell inside from outside. Callers read aPoint only after a true result.
    return aContour.HasPointNotInList(aTouching, &aPoint);
}

// Tells whether a contour runs opposite to the direction of an outermost one, which is clockwise
// for quadratic curves and counterclockwise otherwise. It reads the stored direction and does not
// work it out, and an unknown direction gives false.
bool RunsAgainst(const TContour& c) {
    return c.fContourDirectionTmp == (c.BezierCurve() == bcQuadraticTTF ? cdCounterClockwise : cdClockwise);
}

// The contours' point boxes, computed once for the pair walks below.
std::vector<TDoubleRect> PointBoxes(const TOutlineContours& aContours) {
    // Entry i is the box of contour i. The list is a snapshot, so it no longer fits once contours
    // are moved, added or reordered.
    std::vector<TDoubleRect> boxes;
    boxes.reserve(size_t(aContours.Count()));
    for (int i = 0; i < aContours.Count(); ++i)
        boxes.push_back(aContours.Get(i).CalculateFullBoundingBox());
    return boxes;
}

// Whether two contours are far enough apart that neither crosses, touches nor holds the other's
// test point: that point is rounded, so it may stand up to half a unit outside its own box. Boxes
// that are not finite and plain numbers, or too large to round, are never taken as apart.
bool FarApart(const TDoubleRect& a, const TDoubleRect& b) {
    // The gap of 1 covers the half unit of rounding with room to spare. Below 1e14 doubles lie at
    // most 1/64 apart, so adding the gap still has its effect; for far larger values it would
    // vanish in rounding.
    constexpr double cGap = 1, cLargest = 1e14;
    // The test is written as "not smaller" so that a NaN fails it as well as an infinity. Such a
    // pair goes on to the full test instead of being skipped.
    for (double v : {a.Left, a.Top, a.Right, a.Bottom, b.Left, b.Top, b.Right, b.Bottom})
        if (!(std::fabs(v) < cLargest)) return false;
    // One axis with a clear gap is enough. With a.Right = 10, a box starting at 11.5 is apart,
    // while one starting at 11 or 10.8 is not, since the gap must be exceeded.
    return a.Right + cGap < b.Left || b.Right + cGap < a.Left || a.Bottom + cGap < b.Top ||
           b.Bottom + cGap < a.Top;
}

} // namespace

int TContourPairs::CountAsContour1(const TContour* aContour) const {
    return int(std::count_if(fItems.begin(), fItems.end(),
                             [&](const TContourPair& p) { return p.fContour1 == aContour; }));
}

// In a cmInside pair the first contour is the inner one and the second the outer. OrderBySVG uses
// this to ask whether a contour still holds others that have not been placed.
bool TContourPairs::SecondContains(const TContour* aContour) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [&](const TContourPair& p) { return p.fContour2 == aContour; });
}

// Only marks the pairs, so that every contour looked at in the same pass sees the same set.
// RemoveMarked drops them when the pass is over.
void TContourPairs::MarkForRemovalFirstContains(const TContour* aContour) {
    for (auto& p : fItems)
        if (p.fContour1 == aContour) p.MarkForRemoval();
}

void TContourPairs::RemoveMarked() {
    std::erase_if(fItems, [](const TContourPair& p) { return p.fMarkedForRemoval; });
}

// Settles the pairs that BuildNestingPairs could not decide. If A overlaps B, B runs against the
// outer direction and B lies inside C, then an undecided pair (A, C) is taken as nesting. The
// opposite pair (C, A) needs its own proof. Changing cmThroughMaybe to cmThroughFine cannot affect
// the outer loops, which look only for cmThroughDir and cmInside, so the order of the pairs does
// not matter.
void TContourPairs::FixCertains() {
    for (const auto& a : fItems) {
        if (a.fContourMatch != cmThroughDir) continue;
        for (const auto& b : fItems) {
            if (b.fContourMatch != cmInside || b.fContour1 != a.fContour2) continue;
            for (auto& c : fItems)
                if (c.fContourMatch == cmThroughMaybe && c.fContour1 == a.fContour1 &&
                    c.fContour2 == b.fContour2)
                    c.fContourMatch = cmThroughFine;
        }
    }
    // What was not proven above must go, or it would count as a level of nesting in
    // CheckContourDirection. This has to wait until all pairs have been tried.
    std::erase_if(fItems, [](const TContourPair& p) { return p.fContourMatch == cmThroughMaybe; });
}

// Only ever grows, and leaves the size alone. All iterators into the list are invalid after it has
// grown.
void TOutlineContourList::reserve(size_t aCapacity) {
    if (aCapacity <= fCapacity) return;
    // The capacity is stored in 32 bits, so a larger request is refused before the cast below
    // could cut it short.
    if (aCapacity > UINT32_MAX) throw std::length_error("Too many contours");
    // The new block is allocated before anything is moved, so a failed allocation leaves the list
    // as it was.
    auto heap = std::make_unique<value_type[]>(aCapacity);
    std::move(begin(), end(), heap.get());
    // The inline slots are part of the object and must never be deleted. Their pointers were moved
    // out, so they stay behind as nulls.
    if (fData != fInline) delete[] fData;
    fData = heap.release();
    fCapacity = uint32_t(aCapacity);
}

TOutlineContourList::iterator TOutlineContourList::insert(const_iterator aPosition, value_type aValue) {
    // Taken before a possible reserve, which would leave aPosition pointing into the old block.
    const size_t index = size_t(aPosition - begin());
    if (fSize == fCapacity) reserve(fCapacity * 2);
    // The ranges overlap, so the last element has to move first. Inserting at 1 in a list of 3
    // moves slot 2 to 3, then 1 to 2, and leaves slot 1 free for the new value. Inserting at the
    // end moves nothing.
    std::move_backward(fData + index, end(), end() + 1);
    fData[index] = std::move(aValue);
    ++fSize;
    return fData + index;
}

TOutlineContourList::iterator TOutlineContourList::erase(const_iterator aPosition) {
    const size_t index = size_t(aPosition - begin());
    // The contour is destroyed here, before the others close up. ChangeContourOrder and OrderBySVG
    // move the pointer out first, so for them this resets an empty slot and the contour lives on.
    fData[index].reset();
    std::move(fData + index + 1, end(), fData + index);
    // Keeps every slot past the size null. The returned position holds the element that followed
    // the erased one, or is the end.
    fData[--fSize].reset();
    return fData + index;
}

// Takes over the contours and leaves null pointers in the given vector. The reserve up front means
// that the loop can write to the slots without checking for room.
void TOutlineContourList::assign(std::vector<value_type>&& aList) {
    clear();
    reserve(aList.size());
    for (value_type& contour : aList)
        fData[fSize++] = std::move(contour);
}

namespace {

// Copies (as TContour::Clone) that lie together with their points, like a loaded glyph's.
std::vector<std::unique_ptr<TContour>> CopyContours(const TOutlineContourList& aSource) {
    // The point counts are gathered first because CreateAdjacent takes them all at once to lay the
    // contours out together. Copy i is then filled from source i, so the order is kept.
    std::vector<int> counts;
    counts.reserve(aSource.size());
    for (const auto& c : aSource)
        counts.push_back(c->Count());
    std::vector<std::unique_ptr<TContour>> copy =
        TContour::CreateAdjacent(bcQuadraticTTF, counts.data(), counts.size());
    for (size_t i = 0; i < copy.size(); ++i)
        copy[i]->Assign(*aSource[i]);
    return copy;
}

} // namespace

void TOutlineContours::Add(std::unique_ptr<TContour> aValue) {
    fContours.push_back(std::move(aValue));
    Changed();
}

// Any index is accepted: a negative one inserts at the front and one past the end appends.
void TOutlineContours::Insert(int aIndex, std::unique_ptr<TContour> aValue) {
    fContours.insert(fContours.begin() + std::clamp(aIndex, 0, Count()), std::move(aValue));
    Changed();
}

void TOutlineContours::AddDuplicateFrom(const TContour& aSource) {
    Add(aSource.Clone());
}

void TOutlineContours::Delete(int aIndex) {
    // The erase below does no range check of its own, so the index has to pass through Get first.
    Get(aIndex);
    fContours.erase(fContours.begin() + aIndex);
    Changed();
}

void TOutlineContours::Clear() {
    // An outline that is already empty reports no change.
    if (fContours.empty()) return;
    fContours.clear();
    Changed();
}

void TOutlineContours::DeleteOpenContours() {
    fContours.erase_if([](const std::unique_ptr<TContour>& c) { return !c->Closed(); });
}

// aToIndex is the place the contour has afterwards. Moving 0 to 2 in A B C D first gives B C D and
// then B C A D. Both indexes go through Get before anything is moved.
void TOutlineContours::ChangeContourOrder(int aFromIndex, int aToIndex) {
    Get(aFromIndex);
    Get(aToIndex);
    auto contour = std::move(fContours[size_t(aFromIndex)]);
    fContours.erase(fContours.begin() + aFromIndex);
    fContours.insert(fContours.begin() + aToIndex, std::move(contour));
    Changed();
}

void TOutlineContours::SwapContours(int aIndex1, int aIndex2) {
    Get(aIndex1);
    Get(aIndex2);
    std::swap(fContours[size_t(aIndex1)], fContours[size_t(aIndex2)]);
    Changed();
}

void TOutlineContours::Assign(const TOutlineContours& aSource) {
    // Copied in memory, so contours of any size survive.
    if (&aSource == this) return;
    // The copy is complete before the old list is cleared, so a failure while copying leaves this
    // outline as it was.
    fContours.assign(CopyContours(aSource.fContours));
    Changed();
}

void TOutlineContours::AddContours(const TOutlineContours& aSource) {
    // Copying everything first lets aSource be this very outline, which then ends up with each
    // contour twice. Pushing straight from the source would walk a list that grows under the loop.
    std::vector<std::unique_ptr<TContour>> copy = CopyContours(aSource.fContours);
    for (auto& c : copy)
        fContours.push_back(std::move(c));
    Changed();
}

// Gives null for an item that does not name an existing point, so callers can pass on a selection
// that has gone stale.
TTrueTypePoint* TOutlineContours::GetTrueTypePoint(const TPointSelectionItem& aItem) const {
    return ValidIndex(aItem) ? &Get(aItem.ContourIndex).Get(aItem.PointIndex) : nullptr;
}

void TOutlineContours::UpdateContourIndexes() {
    for (int i = 0; i < Count(); ++i)
        Get(i).SetContourIndex(i);
}

// Compares addresses, not shapes: a contour with equal points that is another object gives -1.
int TOutlineContours::IndexOf(const TContour* aContour) const {
    for (int i = 0; i < Count(); ++i)
        if (fContours[size_t(i)].get() == aContour) return i;
    return -1;
}

void TOutlineContours::InitFlags() {
    for (auto& c : fContours)
        c->InitFlags();
}

void TOutlineContours::ExtendCorners() {
    for (auto& c : fContours)
        c->ExtendCorners();
    Changed();
}

void TOutlineContours::ChangeThickness(int aSizeX, int aSizeY) {
    for (auto& c : fContours)
        c->ChangeThickness(aSizeX, aSizeY);
    Changed();
}

void TOutlineContours::ChangeDirections() {
    for (auto& c : fContours)
        c->ChangeDirection();
    Changed();
}

void TOutlineContours::Move(double aOffsetX, double aOffsetY) {
    for (auto& c : fContours)
        c->Move(aOffsetX, aOffsetY);
    Changed();
}

void TOutlineContours::Transform(double aOffsetX, double aOffsetY, double aXScale, double aYScale,
                                 double aScale01, double aScale10, bool aIs2By2) {
    for (auto& c : fContours)
        c->Transform(aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10, aIs2By2);
    Changed();
}

void TOutlineContours::TransMatrix(const TCM& aMatrix) {
    for (auto& c : fContours)
        c->TransMatrix(aMatrix);
    Changed();
}

void TOutlineContours::RemoveCloseOnOffOn() {
    for (auto& c : fContours)
        c->RemoveCloseOnOffOn();
    Changed();
}

void TOutlineContours::StartWithON() {
    for (int i = Count() - 1; i >= 0; --i)
        Get(i).StartWithON();
    Changed();
}

void TOutlineContours::OptimizeAllContours() {
    for (auto& c : fContours)
        c->OptimizeContour(1.0);
    Changed();
}

void TOutlineContours::OptimizeContour(int aIndex) {
    Get(aIndex).OptimizeContour(1.0);
    Changed();
}

void TOutlineContours::PerformSingleStroke() {
    for (auto& c : fContours)
        c->PerformSingleStroke();
}

void TOutlineContours::PerformDoubleStroke() {
    for (auto& c : fContours)
        c->PerformDoubleStroke();
}

void TOutlineContours::UndoReversedStrokes() {
    for (auto& c : fContours)
        c->UndoReversedStrokes();
}

// An outline without contours gives true for every curve type.
bool TOutlineContours::AllBezierCurves(TBezierCurve aValue) const {
    return std::all_of(fContours.begin(), fContours.end(),
                       [&](const std::unique_ptr<TContour>& c) { return c->BezierCurve() == aValue; });
}

// Contours that already have the wanted type are left alone, so the tolerance never touches them,
// and an outline with nothing to convert reports no change.
void TOutlineContours::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
    for (auto& c : fContours)
        if (c->BezierCurve() != aBezierCurve) {
            c->SetBezierCurve(aBezierCurve, aTolerance);
            Changed();
        }
}

void TOutlineContours::SaveToStream(foundation::TStream& aStream) const {
    // The count is written in 16 bits, where 65536 would come out as 0. The check comes before the
    // first write, so a refused outline leaves nothing in the stream.
    if (Count() > 0xFFFF)
        throw EContourException("Outline with " + std::to_string(Count()) +
                                " contours exceeds the stream limit");
    WriteUInt16BE(aStream, uint32_t(Count()));
    for (const auto& c : fContours)
        c->SaveToStream(aStream);
}

void TOutlineContours::LoadFromStream(foundation::TStream& aStream) {
    fContours.clear();
    const int count = ReadUInt16BE(aStream);
    // The stored count is an upper limit. If it says 5 and the data ends after 3 contours, the
    // outline has 3.
    for (int i = 0; i < count && Remaining(aStream) > 0; ++i) {
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        contour->LoadFromStream(aStream);
        // A contour joins the list only after its load has returned.
        fContours.push_back(std::move(contour));
    }
    Changed();
}

// Writes the index each contour remembers, not its present position, at two bytes each and without
// a count. The reader relies on having the same number of contours. An index of -1 is written as
// 65535.
void TOutlineContours::SaveContourIndexesToStream(foundation::TStream& aStream) const {
    for (const auto& c : fContours)
        WriteUInt16BE(aStream, uint32_t(c->ContourIndex()) & 0xFFFF);
}

void TOutlineContours::RestoreContourIndexesFromStream(foundation::TStream& aStream) {
    // Done before the contours move, so that afterwards each one remembers the position it came
    // from rather than its new one.
    UpdateContourIndexes();
    std::vector<std::unique_ptr<TContour>> placed(fContours.size());
    std::vector<std::unique_ptr<TContour>> unplaced;
    for (auto& c : fContours) {
        // With fewer than two bytes left the target becomes the number of slots, which is no valid
        // slot, so the contour is placed later.
        const size_t target = Remaining(aStream) >= 2 ? ReadUInt16BE(aStream) : placed.size();
        // The first contour to claim a slot keeps it. With three contours and the record 2, 2, 0,
        // the first goes to slot 2, the second waits and the third goes to slot 0. The waiting one
        // then fills slot 1.
        if (target < placed.size() && !placed[target])
            placed[target] = std::move(c);
        else
            unplaced.push_back(std::move(c));
    }
    // A short or damaged record leaves no hole: contours it does not place fill the free slots in order.
    size_t next = 0;
    for (auto& c : unplaced) {
        // Needs no end check: there are as many slots as contours, so each unplaced contour has a
        // free slot waiting.
        while (placed[next])
            ++next;
        placed[next] = std::move(c);
    }
    fContours.assign(std::move(placed));
    Changed();
}

TDoubleRect TOutlineContours::CalculateContourGlyfBoundings() const {
    if (fContours.empty()) return {};
    // Starts from the box of the first contour, because merging into a default-made box would
    // count that box as part of the outline.
    TDoubleRect box = Get(0).CalculateFullBoundingBox();
    for (int i = 1; i < Count(); ++i)
        box = TIntersecting::MergeBoundingBoxes(box, Get(i).CalculateFullBoundingBox());
    return box;
}

TDoubleRect TOutlineContours::CalculateContourOnBoundings() const {
    if (fContours.empty()) return {};
    TDoubleRect box = Get(0).CalculateBoundingBoxOn();
    for (int i = 1; i < Count(); ++i)
        box = TIntersecting::MergeBoundingBoxes(box, Get(i).CalculateBoundingBoxOn());
    return box;
}

TDoubleRect TOutlineContours::CalculateContourVisualBoundings() const {
    TDoubleRect box;
    // Contours may be skipped, so the first box used is not always that of contour 0. If none
    // qualifies, a default-made box is returned.
    bool any = false;
    for (const auto& c : fContours) {
        if (c->Count() <= 1) continue;
        const TDoubleRect b = c->CalculateVisualBoundingBox();
        box = any ? TIntersecting::MergeBoundingBoxes(box, b) : b;
        any = true;
    }
    return box;
}

TDoubleRect TOutlineContours::CalculateContourRevSlantedBoundings(double aAngle) const {
    TSkewRecord skew;
    skew.AngleX = aAngle;
    TDoubleRect box;
    bool any = false;
    for (const auto& c : fContours) {
        // Asks for three points at least, where the visual box above takes two. A contour of two
        // points therefore counts there but not here.
        if (c->Count() <= 2) continue;
        const TDoubleRect b = c->VisualBoundingBoxSkewed(skew);
        box = any ? TIntersecting::MergeBoundingBoxes(box, b) : b;
        any = true;
    }
    return box;
}

bool TOutlineContours::ContoursAtPos(const TCoordinatePoint& aPos,
                                     TContourSelection& aContourSelection) const {
    bool found = false;
    for (int i = 0; i < Count(); ++i) {
        const TContour& c = Get(i);
        if (!c.PointInContour(aPos)) continue;
        found = true;
        bool first = false;
        // The contour is compared with the one now at the head of the selection, so the selection
        // tends to start with the smallest one under the position. The caller may pass a selection
        // that is already filled, so its first index is checked before use.
        if (aContourSelection.Count() > 0 && ValidIndex(aContourSelection[0].ContourIndex)) {
            const TContour& s = Get(aContourSelection[0].ContourIndex);
            TCoordinateList touching;
            // The overlap test also fills the list of touching points that the inside test needs.
            // When the two cross, the shorter outline goes first. Otherwise the new one goes first
            // if it lies inside. A click in a hole at index 1 of a shape at index 0 thus gives the
            // order 1, 0.
            if (s.OverlapsWithContourInternaly(c, false, nullptr, &touching)) {
                first = c.ContourLength() < s.ContourLength();
            } else {
                TCoordinatePoint test;
                first = TestPoint(c, touching, test) && s.PointInContour(test);
            }
        }
        if (first)
            aContourSelection.AddFirstSelection(i);
        else
            aContourSelection.AddSelection(i);
    }
    return found;
}

bool TOutlineContours::ContoursInContour(const TContour& aContour,
                                         TContourSelection& aContourSelection) const {
    bool found = false;
    for (int i = 0; i < Count(); ++i) {
        TCoordinateList touching;
        // A contour that crosses aContour is not contained in it, even if most of it lies inside.
        // The touching list is made anew for each contour, as points from another pair would rule
        // out the wrong test points.
        if (aContour.OverlapsWithContourInternaly(Get(i), false, nullptr, &touching)) continue;
        TCoordinatePoint test;
        if (TestPoint(Get(i), touching, test) && aContour.PointInContour(test)) {
            aContourSelection.AddSelection(i);
            found = true;
        }
    }
    return found;
}

bool TOutlineContours::IntersectsWithContour(const TContour& aContour,
                                             TCoordinateList* aIntersectingPoints) const {
    bool found = false;
    for (const auto& original : fContours) {
        // Removing redundant points changes a contour, so this const method works on a clone.
        // There is no early return, since the caller may want the crossing points of every
        // contour.
        auto c = original->Clone();
        c->RemoveRedundantPoints(false, false, 0, 0);
        if (c->OverlapsWithContourInternaly(aContour, true, aIntersectingPoints, nullptr)) found = true;
    }
    return found;
}

bool TOutlineContours::PointOnOutline(const TCoordinatePoint& aPos, double aMargin) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (Get(i).PointOnOutline(aPos, aMargin)) return true;
    return false;
}

double TOutlineContours::CalculateMinDistanceBetweenContours(int aIndex) const {
    // A negative value stands for "no distance", both here and in what DistanceBetweenContours
    // returns. The result is -1 if there is no other contour or none gives a distance, while 0 is
    // a real result.
    double best = -1;
    for (int i = 0; i < Count(); ++i) {
        if (i == aIndex) continue;
        const double d = Get(aIndex).DistanceBetweenContours(Get(i));
        if (d >= 0 && (best < 0 || d < best)) best = d;
    }
    return best;
}

bool TOutlineContours::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin,
                                                TPointSelection& aPointSelection) {
    // Cleared before the search, so a false result comes with an empty selection. Only the first
    // contour with a segment at the position is split, even where several lie on top of each
    // other.
    aPointSelection.Clear();
    for (int i = 0; i < Count(); ++i) {
        int pointIndex = -1;
        if (Get(i).SplitContourSegmentAtPos(aPos, aMargin, pointIndex)) {
            aPointSelection.AddSelection(i, pointIndex);
            Changed();
            return true;
        }
    }
    return false;
}

bool TOutlineContours::PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                                          double aMargin) {
    for (auto& c : fContours)
        if (c->PerformSegmentMove(aPosStart, aPosEnd, aMargin)) {
            Changed();
            return true;
        }
    return false;
}

bool TOutlineContours::CheckIntersectingContours(TContourSelection* aSelfIntersectingContours,
                                                 TContourSelection* aIntersectingContours,
                                                 TCoordinateList* aIntersectingPoints) const {
    // The cleanup works on a copy. It removes points but no contours, so the indexes found in the
    // copy are also those of this outline.
    TOutlineContours copy;
    copy.Assign(*this);
    copy.RemoveRedundantPoints(false, false, 0, 0);
    bool found = false;
    std::vector<int> candidates;
    const std::vector<int> firstEqual = FirstEqualContours(copy);
    for (int i = 0; i < copy.Count(); ++i) {
        const TContour& c = copy.Get(i);
        if (c.EqualCoordinates(aIntersectingPoints)) {
            found = true;
            if (aSelfIntersectingContours) aSelfIntersectingContours->AddSelection(i);
        }
        // A contour equal to another is selected along with it and then left out of the
        // candidates. The equal one stands for both in the costly crossing tests below.
        const int equal = firstEqual[size_t(i)];
        if (equal >= 0) {
            if (aIntersectingContours) {
                aIntersectingContours->AddSelection(equal);
                aIntersectingContours->AddSelection(i);
            }
            continue;
        }
        candidates.push_back(i);
    }
    const std::vector<TDoubleRect> boxes = PointBoxes(copy);
    for (size_t k = 0; k < candidates.size(); ++k) {
        const TContour& c = copy.Get(candidates[k]);
        if (c.SelfIntersecting(aIntersectingPoints)) {
            found = true;
            if (aSelfIntersectingContours) aSelfIntersectingContours->AddSelection(candidates[k]);
        }
        // Looks only at earlier candidates, so each pair is tested once: with three of them, (1,
        // 0), (2, 0) and (2, 1). The cheap box test comes first and spares most distant pairs the
        // overlap test.
        for (size_t e = 0; e < k; ++e)
            if (!FarApart(boxes[size_t(candidates[k])], boxes[size_t(candidates[e])]) &&
                c.OverlapsWithContourInternaly(copy.Get(candidates[e]), true, aIntersectingPoints, nullptr)) {
                found = true;
                if (aIntersectingContours) {
                    aIntersectingContours->AddSelection(candidates[e]);
                    aIntersectingContours->AddSelection(candidates[k]);
                }
            }
    }
    return found;
}

bool TOutlineContours::CheckDuplicateContours(TContourSelection& aDuplicateContours) const {
    const std::vector<int> first = FirstEqualContours(*this);
    bool found = false;
    // Stops at 1 because contour 0 has no earlier contour to equal. The first of a group is not
    // selected and survives a removal: of three equal contours 0, 1 and 2, the last two are
    // selected.
    for (int i = Count() - 1; i >= 1; --i)
        if (first[size_t(i)] >= 0) {
            aDuplicateContours.AddSelection(i);
            found = true;
        }
    return found;
}

void TOutlineContours::DeleteSelected(TContourSelection& aSelection) {
    // Deletion runs from the highest index down, so the indexes still to come stay right. Deleting
    // 2 before 5 would shift contour 5 to 4. The indexes must be valid and differ from one
    // another, as the erase does not check them. The caller's selection is left sorted, and
    // calling Changed() is left to the caller.
    aSelection.SortByIndex();
    for (int i = aSelection.Count() - 1; i >= 0; --i)
        fContours.erase(fContours.begin() + aSelection[i].ContourIndex);
}

bool TOutlineContours::RemoveDuplicateContours() {
    TContourSelection duplicates;
    if (!CheckDuplicateContours(duplicates)) return false;
    DeleteSelected(duplicates);
    Changed();
    return true;
}

bool TOutlineContours::NeedsRemoveContoursWithOneAndTwoPoints(TContourSelection& aContours) const {
    bool found = false;
    // Contours without any points are selected too.
    for (int i = 0; i < Count(); ++i)
        if (Get(i).Count() <= 2) {
            aContours.AddSelection(i);
            found = true;
        }
    return found;
}

bool TOutlineContours::RemoveContoursWithOneAndTwoPoints() {
    TContourSelection small;
    if (!NeedsRemoveContoursWithOneAndTwoPoints(small)) return false;
    DeleteSelected(small);
    Changed();
    return true;
}

bool TOutlineContours::CheckRedundantPoints(TPointSelection* aRedundantPoints,
                                            TPointSelection* aSuspiciousPoints, bool aAllowOnCurveDiagonals,
                                            bool aAllowOffCurveDiagonals,
                                            double aMaximumRedundantOnCurvePointDistance,
                                            double aMaximumRedundantOffCurvePointDistance) const {
    bool found = false;
    for (int i = 0; i < Count(); ++i)
        found |= Get(i).CheckRedundantPoints(i, aRedundantPoints, aSuspiciousPoints, aAllowOnCurveDiagonals,
                                             aAllowOffCurveDiagonals, aMaximumRedundantOnCurvePointDistance,
                                             aMaximumRedundantOffCurvePointDistance);
    return found;
}

bool TOutlineContours::RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                             double aMaximumRedundantOnCurvePointDistance,
                                             double aMaximumRedundantOffCurvePointDistance) {
    bool removed = false;
    // Here too |= matters, as || would clean only the contours up to the first one that changed.
    for (auto& c : fContours)
        removed |= c->RemoveRedundantPoints(aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                            aMaximumRedundantOnCurvePointDistance,
                                            aMaximumRedundantOffCurvePointDistance);
    if (removed) Changed();
    return removed;
}

bool TOutlineContours::RemoveExactlyRedundantPoints() {
    bool removed = false;
    for (auto& c : fContours)
        removed |= c->RemoveExactlyRedundantPoints();
    if (removed) Changed();
    return removed;
}

bool TOutlineContours::CheckDuplicateKnots(TPointSelection& aDuplicateKnots) const {
    for (int i = 0; i < Count(); ++i)
        Get(i).CheckDuplicateKnots(i, &aDuplicateKnots);
    // The answer covers all that the selection holds, including entries from before the call. Pass
    // an empty one if it should speak for this call alone.
    return aDuplicateKnots.Count() > 0;
}

bool TOutlineContours::HasAlmostSmoothConnections(TPointSelection& aAlmostSmoothConnections) const {
    for (int i = 0; i < Count(); ++i)
        Get(i).HasAlmostSmoothConnections(i, &aAlmostSmoothConnections);
    return aAlmostSmoothConnections.Count() > 0;
}

bool TOutlineContours::FixDuplicateKnots() {
    bool changed = false;
    for (auto& c : fContours)
        changed |= c->FixDuplicateKnots();
    if (changed) Changed();
    return changed;
}

// Looks at each two contours once and records how they are nested, with the inner contour first in
// the pair and the outer second. Contours that overlap are also added to aOverlapping, if given.
void TOutlineContours::BuildNestingPairs(TContourPairs& aPairs, TContourSelection* aOverlapping) const {
    // Which contours the selection holds, so that thousands of overlaps need no look through it.
    std::vector<char> selected(size_t(Count()), 0);
    if (aOverlapping)
        for (const TContourSelectionItem& item : aOverlapping->Items())
            if (ValidIndex(item.ContourIndex)) selected[size_t(item.ContourIndex)] = 1;
    // Uses aOverlapping without a null check, so it may only be called where the pointer has been
    // tested.
    auto select = [&](int aIndex) {
        if (selected[size_t(aIndex)]) return;
        aOverlapping->AddSelection(aIndex);
        selected[size_t(aIndex)] = 1;
    };
    const std::vector<TDoubleRect> boxes = PointBoxes(*this);
    for (int i = 0; i < Count(); ++i)
        for (int j = i + 1; j < Count(); ++j) {
            if (FarApart(boxes[size_t(i)], boxes[size_t(j)])) continue;
            TContour &ci = Get(i), &cj = Get(j);
            TCoordinateList touching;
            if (ci.OverlapsWithContourInternaly(cj, false, nullptr, &touching)) {
                if (aOverlapping) {
                    select(i);
                    select(j);
                }
                // When two overlapping contours run in different directions, the one that runs
                // against the outer direction becomes the second of the pair.
                const bool againstI = RunsAgainst(ci), againstJ = RunsAgainst(cj);
                if (againstI != againstJ) {
                    if (againstJ)
                        aPairs.AddPair(&ci, &cj, cmThroughDir);
                    else
                        aPairs.AddPair(&cj, &ci, cmThroughDir);
                } else if (!againstI) {
                    // Both run in the outer direction, so the overlap does not show which holds
                    // which. Both orders are entered and FixCertains keeps those it can prove. If
                    // both run against it, no pair is made.
                    aPairs.AddPair(&cj, &ci, cmThroughMaybe);
                    aPairs.AddPair(&ci, &cj, cmThroughMaybe);
                }
                continue;
            }
            TCoordinatePoint test;
            // Without an overlap one point decides, as the contour then lies wholly inside or
            // outside. If cj has no usable point or is not inside, the other way round is tried.
            if (TestPoint(cj, touching, test) && ci.PointInContour(test))
                aPairs.AddPair(&cj, &ci, cmInside);
            else if (TestPoint(ci, touching, test) && cj.PointInContour(test))
                aPairs.AddPair(&ci, &cj, cmInside);
        }
    aPairs.FixCertains();
}

bool TOutlineContours::CheckContourDirection(TContourSelection& aWrongDirection,
                                             TContourSelection* aOverlapping) {
    // Must come before the pairs are built: RunsAgainst and the loop below read the stored
    // direction.
    for (auto& c : fContours)
        c->StoreContourDirection();
    TContourPairs pairs;
    BuildNestingPairs(pairs, aOverlapping);
    // How often each contour is a pair's first, counted once rather than per contour.
    std::unordered_map<const TContour*, int> asFirst;
    for (int p = 0; p < pairs.Count(); ++p)
        ++asFirst[pairs[p].fContour1];
    for (int i = 0; i < Count(); ++i) {
        const TContour& c = Get(i);
        // Open contours and those with fewer than three points enclose no area, so they have no
        // direction to be wrong.
        if (!c.Closed() || c.Count() <= 2) continue;
        const auto first = asFirst.find(&c);
        // An even value calls for clockwise and an odd one for counterclockwise. An outermost
        // quadratic contour has 0, its hole 1 and an island in that hole 2, because the island is
        // first in two pairs. The 1 added for cubic curves turns the whole scheme round.
        const int parity =
            ((first == asFirst.end() ? 0 : first->second) + (c.BezierCurve() == bcCubicCFF ? 1 : 0)) % 2;
        const TContourDirection d = c.fContourDirectionTmp;
        // An unknown direction is wrong at any depth.
        const bool wrong =
            (d == cdCounterClockwise && parity == 0) || (d == cdClockwise && parity == 1) || d == cdUnknown;
        if (wrong) aWrongDirection.AddSelection(i);
    }
    return aWrongDirection.Count() > 0;
}

bool TOutlineContours::FixContourDirection() {
    TContourSelection wrong, overlapping;
    if (!CheckContourDirection(wrong, &overlapping)) return false;
    for (int i = 0; i < wrong.Count(); ++i)
        Get(wrong[i].ContourIndex).ChangeDirection();
    Changed();
    return true;
}

// Reverses only contours from aStartIndex on that overlap no other, because for overlapping ones
// the nesting depth is less certain. The result tells that wrong directions were found, not that
// any was reversed.
bool TOutlineContours::CorrectContourDirections(int aStartIndex) {
    TContourSelection wrong, overlapping;
    if (!CheckContourDirection(wrong, &overlapping)) return false;
    bool reversed = false;
    for (int k = wrong.Count() - 1; k >= 0; --k) {
        const int index = wrong[k].ContourIndex;
        if (index < aStartIndex || overlapping.ContourSelectionExists(index)) continue;
        Get(index).ChangeDirection();
        reversed = true;
    }
    if (reversed) Changed();
    return true;
}

bool TOutlineContours::RemoveWrongDirection() {
    TContourSelection wrong, overlapping;
    if (!CheckContourDirection(wrong, &overlapping)) return false;
    DeleteSelected(wrong);
    Changed();
    return true;
}

std::string TOutlineContours::ToPath(bool aSingleLine, const std::string& aFill) const {
    std::string data;
    for (const auto& c : fContours) {
        const std::string path = c->ToPath(aSingleLine);
        // A contour without a path is skipped before the separator is added, so no double spaces
        // arise.
        if (path.empty()) continue;
        if (!data.empty()) data += ' ';
        data += path;
    }
    // aFill goes in as a whole attribute, such as fill="red", with just a space before it. An
    // outline without contours still gives a path element, with empty data.
    return "<path d=\"" + data + "\"" + (aFill.empty() ? " />" : " " + aFill + "/>");
}

std::string TOutlineContours::GlyphDataToText() const {
    std::string text;
    for (const auto& c : fContours)
        text += "Contour:\r\n" + c->GlyphDataToText();
    return text;
}

// Puts outer contours ahead of the ones they hold, working from the inside out. Each round moves
// the contours that hold nothing more to the front, so those of later rounds end up before them.
// For A with a hole B, round one gives B A and round two gives A B. Contours moved in the same
// round end up in reverse order.
void TOutlineContours::OrderBySVG() {
    TContourPairs pairs;
    BuildNestingPairs(pairs, nullptr);
    std::vector<TContour*> working;
    for (int i = Count() - 1; i >= 0; --i)
        working.push_back(&Get(i));
    while (!working.empty()) {
        for (auto it = working.rbegin(); it != working.rend(); ++it)
            if (!pairs.SecondContains(*it)) {
                // Looked up again each time, since every move shifts the positions of others.
                const int at = IndexOf(*it);
                auto contour = std::move(fContours[size_t(at)]);
                fContours.erase(fContours.begin() + at);
                fContours.insert(fContours.begin(), std::move(contour));
            }
        std::vector<TContour*> remaining;
        for (auto it = working.rbegin(); it != working.rend(); ++it) {
            // The pairs have not changed since the loop above, so the same contours pass the test
            // as were moved there. Inserting at the front during a backward walk keeps the order
            // of working.
            if (pairs.SecondContains(*it))
                remaining.insert(remaining.begin(), *it);
            else
                pairs.MarkForRemovalFirstContains(*it);
        }
        // Taking out the pairs of the placed contours is what frees the ones around them for the
        // next round.
        pairs.RemoveMarked();
        // Pairs that form a cycle free nothing: the contours in it keep their places.
        if (remaining.size() == working.size()) break;
        working = std::move(remaining);
    }
}

void TOutlineContours::MakeHollow(int aSizeX, int aSizeY) {
    // Fixed before the loop, because each round appends a contour. Reading Count() anew would make
    // hollow the copies as well, without end.
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        TContour& c = Get(i);
        // Brings every contour to the same direction first, so that the signs of the size changes
        // below act alike on each.
        if (c.ContourDirection() == cdCounterClockwise) c.ChangeDirection();
        auto copy = c.Clone();
        // The halves are whole numbers: a size of 5 gives 2 on the copy and -2 on the original, 4
        // in all, and a size of 1 changes nothing.
        copy->ChangeThickness(aSizeX / 2, aSizeY / 2);
        c.ChangeThickness(-(aSizeX / 2), -(aSizeY / 2));
        // One of the two is reversed so that they run in opposite directions and the space between
        // them is the stroke. Normally that is the original. If the copy has come out
        // counterclockwise, the copy is turned instead.
        if (copy->ContourDirection() == cdCounterClockwise)
            copy->ChangeDirection();
        else
            c.ChangeDirection();
        Add(std::move(copy));
    }
    Changed();
}

} // namespace fontengine
