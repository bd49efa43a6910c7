/*
 * Finds crossings between contour segments, sums the turning angle of a contour, and cuts a
 * contour that crosses itself into separate loops. TestSegmentPair picks the geometry routine by
 * segment type and stores its result in a work object, which the split search reads back after
 * each pair. The search first turns crossings into real points, splitting segments in place, and
 * remembers the two points of a crossing by tag. Only when it ends within its budget does a second
 * pass look the tags up and move the ranges between them into new contours. The indexed and the
 * pairwise search share these steps and differ in how they pick the pairs to test.
 */
#include "fontengine/geometry/contouriteration.h"

#include "fontengine/geometry/curvehelpers.h"

#include <cmath>
#include <memory>

namespace fontengine {

namespace {

// The adder takes precedence and the plain list is the fallback; with neither, the point is
// dropped. Both ways stop at cMaxReportedCrossings, so the reported points may be fewer than the
// crossings found.
void AddReportedCrossing(TCoordinateList* aPoints, TUniquePointAdder* aAdder,
                         const TCoordinatePoint& aPoint) {
    if (aAdder)
        aAdder->Add(aPoint, cMaxReportedCrossings);
    else if (aPoints && aPoints->Count() < cMaxReportedCrossings)
        aPoints->AddCoordinateUnique(aPoint);
}

// The split search rebuilds its box index after splits at most this often, then walks every pair.
constexpr int cMaxIndexBuilds = 64;

using enum TSegmentType;

// The path through a crossing as three points: one before it, the crossing itself, one after it.
// Valid stays false when the crossing lies inside a curve, where CornerAt forms no corner.
struct TCorner {
    bool Valid = false;
    TCrossArea Area;
};

// At an end of the segment, the corner reaches into the neighbouring segment, so it shows how the
// contour passes through the joint. Inside a line the line's own ends serve: for (0,0) to (10,0)
// crossed at (4,0), Area is (0,0), (4,0), (10,0).
TCorner CornerAt(const TContourSegment& aSegment, const TCoordinatePoint& aCross) {
    TCorner corner;
    if (aSegment.PointIsFirst(aCross)) {
        corner.Area = {aSegment.GetPrevSegment().PointCloseToEnd(), aCross, aSegment.PointCloseToStart()};
        corner.Valid = true;
    } else if (aSegment.PointIsLast(aCross)) {
        corner.Area = {aSegment.PointCloseToEnd(), aCross, aSegment.GetNextSegment().PointCloseToStart()};
        corner.Valid = true;
    } else if (aSegment.SegmentType == stLine) {
        corner.Area = {aSegment.fPoint1, aCross, aSegment.fPoint2};
        corner.Valid = true;
    }
    return corner;
}

} // namespace

// Stores the segment with the lower FirstIndex as Segment1 and swaps the parameters with it. For
// indexes 7 and 3 with parameters 0.2 and 0.6, Segment1 is the one at 3 and CrossT1 is 0.6. The
// split search relies on this when it uses CrossT1 for its earlier segment and CrossT2 for the
// later one.
void TContourIterationSelfIntersecting::Record(const TContourSegment& aSegment1,
                                               const TContourSegment& aSegment2,
                                               const TCoordinatePoint& aPoint, double aT1, double aT2) {
    Intersecting = true;
    IntersectionData.Found = true;
    IntersectionData.CrossPoint = aPoint;
    if (aSegment1.FirstIndex < aSegment2.FirstIndex) {
        IntersectionData.Segment1 = aSegment1;
        IntersectionData.Segment2 = aSegment2;
        IntersectionData.CrossT1 = aT1;
        IntersectionData.CrossT2 = aT2;
    } else {
        IntersectionData.Segment1 = aSegment2;
        IntersectionData.Segment2 = aSegment1;
        IntersectionData.CrossT1 = aT2;
        IntersectionData.CrossT2 = aT1;
    }
}

void TContourIterationSelfIntersecting::SetIntersectionLines(const TContourSegment& aSegment1,
                                                             const TContourSegment& aSegment2,
                                                             const TCoordinatePoint& aCrossPoint) {
    // Zero parameters will do here, because SplitSegment cuts a line at the cross point and
    // ignores t.
    Record(aSegment1, aSegment2, aCrossPoint, 0, 0);
}

void TContourIterationSelfIntersecting::SetIntersectionLineBezier(const TContourSegment& aSegment1,
                                                                  const TContourSegment& aSegment2,
                                                                  const TIntersectingLineBezier& aMatches) {
    if (!aMatches.FoundIt || aMatches.NumberOfIntersections == 0) return;
    // The match carries one T, which is passed for both segments. The curve therefore gets it
    // whichever way Record orders them, and the line has no use for it.
    Record(aSegment1, aSegment2, aMatches.Match[0].Point, aMatches.Match[0].T, aMatches.Match[0].T);
}

void TContourIterationSelfIntersecting::SetIntersectionBeziers(const TContourSegment& aSegment1,
                                                               const TContourSegment& aSegment2,
                                                               const TIntersectingBeziers& aMatches) {
    // An empty result leaves the work object as it was, Intersecting included, so a caller that
    // wants the answer for one pair must clear that flag first.
    if (!aMatches.FoundIt || aMatches.NumberOfIntersections == 0) return;
    Record(aSegment1, aSegment2, aMatches.Match[0].Point, aMatches.Match[0].T1, aMatches.Match[0].T2);
}

// Sorts a crossing into touching or intersecting. It counts as touching only if both segments give
// a valid corner and TouchingCrossAreas accepts the two; a crossing inside a curve therefore
// always counts as intersecting. A touch leaves Intersecting unchanged, and its points are not
// held to cMaxReportedCrossings.
void TContourIterationIntersecting::ProcessMatch(const TCoordinatePoint& aCrossPoint,
                                                 const TContourSegment& aSegment1,
                                                 const TContourSegment& aSegment2) {
    const TCorner c1 = CornerAt(aSegment1, aCrossPoint), c2 = CornerAt(aSegment2, aCrossPoint);
    if (c1.Valid && c2.Valid && TIntersecting::TouchingCrossAreas(c1.Area, c2.Area)) {
        if (TouchingAdder)
            TouchingAdder->Add(aCrossPoint, INT32_MAX);
        else if (TouchingPoints)
            TouchingPoints->AddCoordinateUnique(aCrossPoint);
        return;
    }
    Intersecting = true;
    AddReportedCrossing(TheIntersectingPoints, Adder, aCrossPoint);
}

// Adds the signed turn from the previous direction to ContourAngle, in degrees. The first call
// only sets the starting direction. The call made while LastAngle is set is still counted, and
// later ones are ignored.
void TContourIterationContourDirection::AddAngle(double aAngle) {
    if (Done) return;
    if (FirstAngle)
        FirstAngle = false;
    else {
        double turn = aAngle - PreviousAngle;
        // Brings the turn into the range above -180 up to 180, so that passing the wrap does not
        // count as nearly a full circle: from 170 to -170 the difference is -340, which becomes a
        // turn of 20.
        if (turn <= -180) turn += 360;
        if (turn > 180) turn -= 360;
        // In a near reversal a tiny error decides between a left and a right turn, which would
        // shift the sum by about 360, so it adds nothing. PreviousAngle still moves on.
        if (std::fabs(turn) < 179.95) ContourAngle += turn;
    }
    PreviousAngle = aAngle;
    if (LastAngle) Done = true;
}

// Returns true only if this pair switches Intersecting from false to true; if the flag was already
// set, the result is false even for a crossing pair.
bool TestSegmentPair(const TContourSegment& aS1, const TContourSegment& aS2,
                     TContourIterationSelfIntersecting& aWork) {
    if (aS1.SameLocation() || aS2.SameLocation()) return false;
    if (aS1.SegmentType == stPoint || aS2.SegmentType == stPoint) return false;
    const int count = aS1.Source->Count();
    int excludeCount = 0;
    TCoordinatePoint exclude[2];
    // Neighbours meet at their joint by construction, so that point is excluded from the
    // crossings. The modulo covers the closing segment: with 4 points, a LastIndex of 4 matches a
    // FirstIndex of 0. Two segments that make up a whole contour share both ends, hence room for
    // two points.
    if (aS2.LastIndex % count == aS1.FirstIndex % count) exclude[excludeCount++] = aS1.Point1();
    if (aS1.LastIndex % count == aS2.FirstIndex % count) exclude[excludeCount++] = aS1.LastPoint();
    const bool before = aWork.Intersecting;
    // The line and the curve come sorted by kind, while the result is stored with aS1 and aS2 in
    // their original order.
    auto lineWithCurve = [&](const TContourSegment& aLine, const TContourSegment& aCurve) {
        const TLineDouble line = aLine.ToLine();
        const TIntersectingLineBezier m =
            aCurve.SegmentType == stQuadratic
                ? TIntersecting::IntersectingBezierWithDoubleLine(aCurve.ToBezierRecQuadratic(), line,
                                                                  excludeCount, exclude[0], exclude[1],
                                                                  nullptr, aWork.Budget)
                : TIntersecting::IntersectingBezierCubicWithDoubleLine(aCurve.ToBezierRecCubic(), line,
                                                                       excludeCount, exclude[0], exclude[1],
                                                                       nullptr, aWork.Budget);
        aWork.SetIntersectionLineBezier(aS1, aS2, m);
        // Every match is reported here, whereas the call before keeps only the first one in
        // IntersectionData.
        if (aWork.TheIntersectingPoints)
            for (int i = 0; i < m.NumberOfIntersections; ++i)
                AddReportedCrossing(aWork.TheIntersectingPoints, aWork.Adder, m.Match[i].Point);
    };
    auto curves = [&](const TIntersectingBeziers& m) {
        aWork.SetIntersectionBeziers(aS1, aS2, m);
        if (aWork.TheIntersectingPoints)
            for (int i = 0; i < m.NumberOfIntersections; ++i)
                AddReportedCrossing(aWork.TheIntersectingPoints, aWork.Adder, m.Match[i].Point);
    };
    const TSegmentType t1 = aS1.SegmentType, t2 = aS2.SegmentType;
    if (t1 == stLine && t2 == stLine) {
        TCoordinatePoint cross;
        if (TIntersecting::IntersectingLines(aS1.ToLine(), aS2.ToLine(), excludeCount, exclude[0], exclude[1],
                                             cross)) {
            aWork.SetIntersectionLines(aS1, aS2, cross);
            AddReportedCrossing(aWork.TheIntersectingPoints, aWork.Adder, cross);
        }
    } else if (t1 == stLine) {
        lineWithCurve(aS1, aS2);
    } else if (t2 == stLine) {
        lineWithCurve(aS2, aS1);
    } else if (t1 == stQuadratic && t2 == stQuadratic) {
        curves(TIntersecting::IntersectingBeziers(aS1.ToBezierRecQuadratic(), aS2.ToBezierRecQuadratic(),
                                                  excludeCount, exclude[0], exclude[1], nullptr, 0,
                                                  aWork.Budget));
    } else if (t1 == stCubic && t2 == stCubic) {
        curves(TIntersecting::IntersectingBeziersCubic(aS1.ToBezierRecCubic(), aS2.ToBezierRecCubic(),
                                                       excludeCount, exclude[0], exclude[1], nullptr, 0,
                                                       aWork.Budget));
    }
    return aWork.Intersecting && !before;
}

namespace {

// Splits the segment of aContour that starts at aSegment.FirstIndex at parameter t and returns how
// far the index moves to stand on the split point.
int SplitSegment(TContour& aContour, const TContourSegment& aSegment, double t,
                 const TCoordinatePoint& aCross) {
    const int first = aSegment.FirstIndex % aContour.Count();
    switch (aSegment.SegmentType) {
    case stLine:
        aContour.InsertNewCoordinatePoint(first + 1, aCross, true);
        return 1;
    case stQuadratic: {
        // The split is worked out before any point is overwritten. Its outer ends are already in
        // the contour, so only the points between them are written.
        const TQuadraticSplit s = SplitQuadraticAt(aSegment.ToBezierRecQuadratic(), t);
        // With the segment starting at 6, the control point at 7 is overwritten, the split point
        // goes in at 8 and the second control point at 9. The returned 2 leads from 6 to the split
        // point at 8.
        const int control = aContour.RealIndex(first + 1);
        aContour.Get(control).Coordinate = s.P[1];
        aContour.InsertNewCoordinatePoint(control + 1, s.P[2], true);
        aContour.InsertNewCoordinatePoint(control + 2, s.P[3], false);
        return 2;
    }
    case stCubic: {
        const TCubicSplit s = SplitCubicAt(aSegment.ToBezierRecCubic(), t);
        // Both control indexes are taken and written before the inserts, which shift the points
        // behind them. The on-curve split point lands right after c2, three places from the start
        // of the segment.
        const int c1 = aContour.RealIndex(first + 1), c2 = aContour.RealIndex(first + 2);
        aContour.Get(c1).Coordinate = s.P[1];
        aContour.Get(c2).Coordinate = s.P[2];
        aContour.InsertNewCoordinatePoint(c2 + 1, s.P[3], true);
        aContour.InsertNewCoordinatePoint(c2 + 2, s.P[4], false);
        aContour.InsertNewCoordinatePoint(c2 + 3, s.P[5], false);
        return 3;
    }
    default:
        // Nothing is inserted, but the caller's index must still move on or its loop would stay on
        // the same point.
        return 1;
    }
}

// The two points at a crossing, by their tags: the splits after it insert points, and the cuts
// move points into other contours.
struct TCrossPair {
    uint32_t Point1;
    uint32_t Point2;
};
using TCrossPairList = std::vector<TCrossPair>;

// The crossing must lie at an end of the segment, since anything but the first point is taken as
// the last. A point that already has a tag keeps it, so several crossings can share one point.
// Counting up before writing makes the first tag 1 and leaves 0 to mean untagged.
uint32_t PointAtCrossing(TContour& aContour, const TContourSegment& aSegment, const TCoordinatePoint& aCross,
                         uint32_t& aLastTag) {
    TTrueTypePoint& point =
        aContour.RealPoint(aSegment.PointIsFirst(aCross) ? aSegment.FirstIndex : aSegment.LastIndex);
    if (point.Tag == 0) point.Tag = ++aLastTag;
    return point.Tag;
}

// PointAtCrossing keeps a non-zero tag, so one left over here could pass for a tag of a later
// search.
void ClearTags(TContour& aContour) {
    for (int i = 0; i < aContour.Count(); ++i)
        aContour.Get(i).Tag = 0;
}

// Gives -1 when the point is not in this contour, which is the normal case once a cut has moved it
// to another.
int IndexOfTag(const TContour& aContour, uint32_t aTag) {
    const TContour::TPoints& points = aContour.Points();
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].Tag == aTag) return int(i);
    return -1;
}

} // namespace

// Appends the pieces to this list and leaves aContour unchanged, as all work is done on a clone. A
// null budget means no budget limit; the caps on splits and cutting steps still hold.
void TContourList::SplitSelfIntersectingContour(const TContour& aContour, TSearchBudget* aBudget) {
    auto copy = aContour.Clone();
    copy->InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    // Rounding can bring points together, so redundant points are removed after it. Starting on an
    // on-curve point comes last, so that the walk from index 0 begins at the start of a segment.
    copy->RoundCoordinates();
    copy->DeleteRedundantPoints(0, 0);
    copy->StartWithON();
    // The reference must be taken before the move, which leaves copy empty.
    TContour& work = *copy;
    Add(std::move(copy));

    TContourIterationSelfIntersecting data;
    data.Budget = aBudget;
    TCrossPairList pairs;
    uint32_t lastTag = 0;
    // Every split adds points. A true crossing splits each of its two segments once, so more splits
    // than that mean a search that keeps finding the same crossing again: it ends there.
    int splitsLeft = 2 * work.Count() + 64;
    auto spent = [aBudget] { return aBudget && aBudget->Spent(); };
    std::unique_ptr<TSegmentBoxes> index;
    // These two tell whether the index still fits the contour. Comparing the count is enough to
    // notice a split, because splits add points.
    const TContour* boxesFor = nullptr;
    int boxesCount = -1, rebuilds = 0;
    // positionAt maps a point index to the position of the segment that starts there, or -1 if
    // none does, as at a control point.
    std::vector<int> positionAt, candidates;
    int i = 0;
    // With 10 points after the preparation, splitsLeft starts at 2 * 10 + 64 = 84. Whichever limit
    // is reached first ends the search.
    while (i < work.Count() && splitsLeft > 0 && !spent()) {
        int next = i;
        const TContourSegment s1 = work.NextSegment(next);
        bool split = false;
        if (s1.SegmentType != stUndefined) {
            int j = i + 1;
            // While the contour is as the index saw it, pairs whose boxes are apart are passed
            // over; they find nothing but take a unit of the budget each, which is taken for them.
            if (boxesFor != &work || boxesCount != work.Count()) index.reset();
            // Once the rebuilds are used up, index stays null and the loop below tests the pairs
            // one by one.
            if (!index && rebuilds < cMaxIndexBuilds) {
                ++rebuilds;
                index = std::make_unique<TSegmentBoxes>(WalkSegments(work, 0, work.Count() - 1));
                positionAt.assign(size_t(work.Count()), -1);
                for (size_t p = 0; p < index->Segments().size(); ++p)
                    if (index->Segments()[p].FirstIndex < work.Count())
                        positionAt[size_t(index->Segments()[p].FirstIndex)] = int(p);
                boxesFor = &work;
                boxesCount = work.Count();
            }
            bool haveCandidates = false;
            // This next is a cursor into candidates and hides the outer next, which still holds
            // the index behind s1 and is needed after the loop.
            size_t next = 0;
            while (j < work.Count() && !split && splitsLeft > 0 && !spent()) {
                // A split of s2 changes the count in the middle of this loop. From then on the
                // index is left alone and the remaining partners of s1 are walked pairwise, until
                // the outer loop can rebuild it.
                if (index && boxesCount == work.Count() && positionAt[size_t(j)] >= 0) {
                    const int at = positionAt[size_t(j)];
                    if (!haveCandidates) {
                        index->Meeting(SegmentSearchBox(s1), at, candidates);
                        haveCandidates = true;
                        next = 0;
                    }
                    // The cursor only moves forward, so candidates has to be in ascending order.
                    // With at = 5 and candidates 7 and 12, to becomes 7 and j jumps to the start
                    // of segment 7; on the next round at is 8 and to becomes 12.
                    while (next < candidates.size() && candidates[next] < at)
                        ++next;
                    const int to =
                        next < candidates.size() ? candidates[next] : int(index->Segments().size());
                    // The charge comes before the break below, so the skipped tail of the list is
                    // paid for as well.
                    if (aBudget && aBudget->ChargeSkippedPairs)
                        aBudget->Left -= index->BudgetUnits(s1, at, to);
                    if (to >= int(index->Segments().size())) break;
                    j = index->Segments()[size_t(to)].FirstIndex;
                    // The charge itself may use up the budget, so this is checked before another
                    // pair is tested.
                    if (spent()) break;
                }
                int after = j;
                const TContourSegment s2 = work.NextSegment(after);
                if (s2.SegmentType == stUndefined) {
                    j = after;
                    continue;
                }
                // The test only ever sets this flag, so without the reset an earlier crossing
                // would be taken for one of this pair.
                data.Intersecting = false;
                TestSegmentPair(s1, s2, data);
                if (!data.Intersecting) {
                    j = after;
                    continue;
                }
                const TCoordinatePoint cross = data.IntersectionData.CrossPoint;
                // A crossing inside both segments takes three rounds. First s1 is split and i
                // moves to the new point; then s1 starts at the crossing and s2 is split; then
                // both have it at an end and the pair is recorded.
                if (!s1.PointIsFirstOrLast(cross)) {
                    split = true;
                } else if (s2.PointIsFirstOrLast(cross)) {
                    pairs.push_back({PointAtCrossing(work, s1, cross, lastTag),
                                     PointAtCrossing(work, s2, cross, lastTag)});
                    j = after;
                } else {
                    // The new points go in behind s1, since j is greater than i, so s1 and the
                    // outer next stay valid and the loop can go on with the same s1.
                    j += SplitSegment(work, s2, data.IntersectionData.CrossT2, cross);
                    --splitsLeft;
                }
            }
        }
        if (!split) {
            i = next;
        } else {
            i += SplitSegment(work, s1, data.IntersectionData.CrossT1, data.IntersectionData.CrossPoint);
            --splitsLeft;
        }
    }

    // A search cut short may have missed crossings, and a partial cut gives loops that say nothing.
    [&] {
        // The lambda lets one return leave both loops, and the tags are still cleared afterwards.
        if (spent()) return;
        int steps = 0;
        for (const TCrossPair& pair : pairs) {
            // Count() is read anew each time, so loops added by a cut are searched too.
            for (int c = 0; c < Count(); ++c) {
                if (++steps > cMaxSplitSteps) return;
                TContour& contour = (*this)[c];
                const int index1 = IndexOfTag(contour, pair.Point1),
                          index2 = IndexOfTag(contour, pair.Point2);
                // The points may have ended up in different contours through an earlier cut, or be
                // one and the same point; either way there is no loop to take out. A figure of
                // eight with a single pair is cut once and ends as two contours.
                if (index1 < 0 || index2 < 0 || index1 == index2) continue;
                auto loop = std::make_unique<TContour>(contour.BezierCurve());
                contour.MoveRangeTo(*loop, index1, index2, false);
                Add(std::move(loop));
            }
        }
    }();
    for (int c = 0; c < Count(); ++c)
        ClearTags((*this)[c]);
}

// The split search above without its box index, for comparison.
void PairwiseSplitSelfIntersecting(TContourList& aPieces, const TContour& aContour, TSearchBudget* aBudget) {
    // The preparation, the limits and the cutting have to stay the same as in the indexed search,
    // or a difference in the pieces would no longer point to the index.
    auto copy = aContour.Clone();
    copy->InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    copy->RoundCoordinates();
    copy->DeleteRedundantPoints(0, 0);
    copy->StartWithON();
    TContour& work = *copy;
    aPieces.Add(std::move(copy));

    TContourIterationSelfIntersecting data;
    data.Budget = aBudget;
    TCrossPairList pairs;
    uint32_t lastTag = 0;
    // Every split adds points. A true crossing splits each of its two segments once, so more splits
    // than that mean a search that keeps finding the same crossing again: it ends there.
    int splitsLeft = 2 * work.Count() + 64;
    auto spent = [aBudget] { return aBudget && aBudget->Spent(); };
    int i = 0;
    while (i < work.Count() && splitsLeft > 0 && !spent()) {
        int next = i;
        const TContourSegment s1 = work.NextSegment(next);
        bool split = false;
        if (s1.SegmentType != stUndefined) {
            int j = i + 1;
            while (j < work.Count() && !split && splitsLeft > 0 && !spent()) {
                int after = j;
                const TContourSegment s2 = work.NextSegment(after);
                if (s2.SegmentType == stUndefined) {
                    j = after;
                    continue;
                }
                data.Intersecting = false;
                // Each pair reaches the geometry routines with the budget in hand, so no separate
                // charge for skipped pairs is needed here.
                TestSegmentPair(s1, s2, data);
                if (!data.Intersecting) {
                    j = after;
                    continue;
                }
                const TCoordinatePoint cross = data.IntersectionData.CrossPoint;
                if (!s1.PointIsFirstOrLast(cross)) {
                    split = true;
                } else if (s2.PointIsFirstOrLast(cross)) {
                    pairs.push_back({PointAtCrossing(work, s1, cross, lastTag),
                                     PointAtCrossing(work, s2, cross, lastTag)});
                    j = after;
                } else {
                    j += SplitSegment(work, s2, data.IntersectionData.CrossT2, cross);
                    --splitsLeft;
                }
            }
        }
        if (!split) {
            i = next;
        } else {
            // For a cubic s1 at i = 3 the step is 3, so the next round starts from the split point
            // at 6 with the second half as s1.
            i += SplitSegment(work, s1, data.IntersectionData.CrossT1, data.IntersectionData.CrossPoint);
            --splitsLeft;
        }
    }

    // A search cut short may have missed crossings, and a partial cut gives loops that say nothing.
    [&] {
        if (spent()) return;
        int steps = 0;
        for (const TCrossPair& pair : pairs) {
            for (int c = 0; c < aPieces.Count(); ++c) {
                if (++steps > cMaxSplitSteps) return;
                TContour& contour = aPieces[c];
                const int index1 = IndexOfTag(contour, pair.Point1),
                          index2 = IndexOfTag(contour, pair.Point2);
                if (index1 < 0 || index2 < 0 || index1 == index2) continue;
                auto loop = std::make_unique<TContour>(contour.BezierCurve());
                contour.MoveRangeTo(*loop, index1, index2, false);
                aPieces.Add(std::move(loop));
            }
        }
    }();
    // Runs on every contour in aPieces, those present before the call included, and also after a
    // search that ran out of budget.
    for (int c = 0; c < aPieces.Count(); ++c)
        ClearTags(aPieces[c]);
}

} // namespace fontengine
