// Contour operations that find or change points: redundant and suspicious points, humps,
// duplicate knots, strokes, thickness, inserted points, ellipses and refitting.
#include "fontengine/geometry/contouriteration.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/polypolygon.h"
#include "fontengine/geometry/selectionlists.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

using enum TSegmentType;

// One stretch of the contour between two on-curve points, given as real indices. Start == End
// means there was no second on-curve point to run to, and both stay -1 when the contour has no
// on-curve point. Done tells the walk to stop: the run has reached the stop index or there is
// nothing to walk.
struct TCollinearRun {
    int Start = -1, End = -1;
    bool Collinear = false, SamePoint = false, Done = false;
};

// What may be dropped between two on-curve points. The Allow flags open the distance limits for
// on-curve and off-curve points separately. A point less than 0.01 from the line passes even with
// both flags false. Exact measures stored positions instead of rounded ones.
struct TRedundancyRules {
    bool AllowOn, AllowOff;
    double MaxOn, MaxOff;
    bool Exact = false;
};

// The search includes i itself and wraps past the end: with on-curve points at 0 and 3 of five, i
// = 4 gives 0 and i = 3 gives 3. Callers that want the following one pass i + 1.
int NextOnCurveIndex(const TContour& c, int i) {
    const int start = c.RealIndex(i);
    for (int k = 0; k < c.Count(); ++k) {
        const int j = (start + k) % c.Count();
        if (c.Get(j).OnCurve) return j;
    }
    // Without any on-curve point there is no chord to measure against, and CollinearRun turns this
    // into a finished run.
    return -1;
}

// Tests the points strictly between aStart and aEnd, walking forward with wrap, against the chord
// of those two. Neighbouring indices have nothing between them and pass. aEnd must be a real
// index, since the loop stops on equality alone.
bool PointsBetweenPass(const TContour& c, int aStart, int aEnd, const TRedundancyRules& aRules) {
    auto at = [&](const TCoordinatePoint& aPoint) {
        return aRules.Exact ? aPoint : TIntersecting::RoundPoint(aPoint);
    };
    const TLineDouble line{at(c.Get(aStart).Coordinate), at(c.Get(aEnd).Coordinate)};
    for (int i = (aStart + 1) % c.Count(); i != aEnd; i = (i + 1) % c.Count()) {
        const TTrueTypePoint& p = c.Get(i);
        // The smaller of the rounded and the stored position's distance counts, so a point passes
        // if either one is close enough. With Exact both are the same.
        const double d = std::min(TIntersecting::DistancePointToLine(at(p.Coordinate), line),
                                  TIntersecting::DistancePointToLine(p.Coordinate, line));
        if (d < 0.01) continue;
        // The conditional binds looser than &&, so each kind of point is held to its own flag and
        // its own limit. With AllowOff false, a control 0.3 off the chord fails however large
        // MaxOff is.
        if (p.OnCurve ? aRules.AllowOn && d <= aRules.MaxOn : aRules.AllowOff && d <= aRules.MaxOff) continue;
        return false;
    }
    return true;
}

// Grows a run from the first on-curve point at or after a. End moves on one on-curve point at a
// time, and each step retests every point in between, because a new end gives a new chord. With
// aHasStop the run goes no further than z.
TCollinearRun CollinearRun(const TContour& c, int a, int z, bool aHasStop, const TRedundancyRules& aRules) {
    TCollinearRun run;
    run.Start = NextOnCurveIndex(c, a);
    if (run.Start < 0) {
        run.Done = true;
        return run;
    }
    // When a is an off-curve index, this search can land on the same point as Start. The run then
    // comes back empty with Start == End, and the caller continues from that on-curve point.
    run.End = NextOnCurveIndex(c, a + 1);
    if (aHasStop && run.End == z) run.Done = true;
    if (run.Start == run.End) return run;
    if (!PointsBetweenPass(c, run.Start, run.End, aRules)) return run;
    run.Collinear = true;
    while (!run.Done) {
        const int next = NextOnCurveIndex(c, run.End + 1);
        // Coming back to Start means the run has swallowed the whole contour. Stopping here keeps
        // a fully collinear contour from looping for ever and keeps Start and End distinct.
        if (next == run.Start || !PointsBetweenPass(c, run.Start, next, aRules)) break;
        run.End = next;
        if (aHasStop && run.End == z) run.Done = true;
    }
    const TCoordinatePoint &start = c.Get(run.Start).Coordinate, &end = c.Get(run.End).Coordinate;
    // A run whose ends coincide goes out and comes back, so its start is as redundant as the
    // points inside it.
    run.SamePoint =
        aRules.Exact ? TIntersecting::SamePointEx(start, end) : TIntersecting::SameRoundedPoint(start, end);
    return run;
}

// A control that lies on its chord but sticks out beyond an end.
bool StickingOut(const TCoordinatePoint& aControl, const TCoordinatePoint& aStart,
                 const TCoordinatePoint& aEnd, double aReach) {
    // aReach is the control's distance to the farther end of the chord. With a chord of 10, a
    // reach of 14 exceeds 10.5 and counts as sticking out; a reach of 10.4 is within the
    // tolerance.
    return TIntersecting::DistancePointToLine(aControl, TLineDouble{aStart, aEnd}) <= 0.5 &&
           PointDistance(aStart, aEnd) + 0.5 < aReach;
}

// A quadratic has one control to test. The two controls of a cubic are judged separately and both
// may be marked. The result tells the caller whether anything was marked, in which case it skips
// the test of the segment's ends. RealIndex wraps controls that lie past the last index.
bool MarkSuspiciousControls(const TContourSegment& s, int aContourIndex, TPointSelection& aSelection) {
    const TContour& c = *s.Source;
    if (s.SegmentType == stQuadratic) {
        if (!StickingOut(s.fPoint2, s.fPoint1, s.fPoint3,
                         std::max(PointDistance(s.fPoint1, s.fPoint2), PointDistance(s.fPoint2, s.fPoint3))))
            return false;
        aSelection.AddSelection(aContourIndex, c.RealIndex(s.FirstIndex + 1));
        return true;
    }
    bool marked = false;
    if (StickingOut(s.fPoint2, s.fPoint1, s.fPoint4,
                    std::max(PointDistance(s.fPoint1, s.fPoint2), PointDistance(s.fPoint2, s.fPoint4)))) {
        aSelection.AddSelection(aContourIndex, c.RealIndex(s.FirstIndex + 1));
        marked = true;
    }
    if (StickingOut(s.fPoint3, s.fPoint1, s.fPoint4,
                    std::max(PointDistance(s.fPoint1, s.fPoint3), PointDistance(s.fPoint3, s.fPoint4)))) {
        aSelection.AddSelection(aContourIndex, c.RealIndex(s.FirstIndex + 2));
        marked = true;
    }
    return marked;
}

// The nearest point of the curve to aPoint, within 2 units.
bool NearestOnCurve(const TContourSegment& s, const TCoordinatePoint& aPoint, TCoordinatePoint& aNearest) {
    // aNearest is written even when the result is false, so it may be used only after a true
    // result.
    if (s.SegmentType == stQuadratic) {
        const auto r = TIntersecting::FindNearestPointOnBezier(s.ToBezierRecQuadratic(), aPoint, 0, 1, {});
        aNearest = r.PointOnCurve;
        return r.Found && r.Distance < 2;
    }
    const auto r = TIntersecting::FindNearestPointOnBezierCubic(s.ToBezierRecCubic(), aPoint, 0, 1, {});
    aNearest = r.PointOnCurve;
    return r.Found && r.Distance < 2;
}

// A line that runs into a curve almost along its tangent, but not quite: a kink at the knot.
bool KinkAt(const TContourSegment& aCurve, const TContourSegment& aLine, const TCoordinatePoint& aLineEnd,
            const TCoordinatePoint& aKnot, const TCoordinatePoint& aControl) {
    // aLineEnd is the end of the line away from the knot. It must lie within 0.2 of the line
    // through knot and control, and inside their box widened by 0.5. For a knot at (0,0) and a
    // control at (50,0), a line end at (20,0.1) qualifies.
    if (aLine.SegmentType != stLine || TIntersecting::SamePointEx(aLine.fPoint1, aLine.fPoint2)) return false;
    const TLineDouble tangent{aKnot, aControl};
    if (TIntersecting::DistancePointToLine(aLineEnd, tangent) > 0.2) return false;
    if (!TIntersecting::PointInRectMargin(TIntersecting::MakeBoundingBox(aKnot, aControl), aLineEnd, 0.5))
        return false;
    TCoordinatePoint nearest;
    if (!NearestOnCurve(aCurve, aLineEnd, nearest)) return false;
    // A curve that still runs along its tangent there has no kink, nor has one whose nearest point
    // is the knot itself. Both cases are filtered out here.
    return TIntersecting::DistancePointToLine(nearest, tangent) > 0.001 &&
           PointDistance(nearest, aKnot) > 0.001;
}

// Looks at the straight neighbours on both sides of a curve. The start is tested first and ends
// the method when it is marked, so one call marks at most one knot.
void MarkSuspiciousEnds(const TContourSegment& s, int aContourIndex, TPointSelection& aSelection) {
    const TContour& c = *s.Source;
    TContourSegment before = s.GetPrevSegment();
    before.RoundAll();
    if (KinkAt(s, before, before.Point1(), s.fPoint1, s.fPoint2)) {
        aSelection.AddSelection(aContourIndex, c.RealIndex(s.FirstIndex));
        return;
    }
    TContourSegment after = s.GetNextSegment();
    after.RoundAll();
    const bool cubic = s.SegmentType == stCubic;
    const TCoordinatePoint end = cubic ? s.fPoint4 : s.fPoint3;
    if (KinkAt(s, after, after.LastPoint(), end, cubic ? s.fPoint3 : s.fPoint2))
        aSelection.AddSelection(aContourIndex, c.RealIndex(s.FirstIndex + (cubic ? 3 : 2)));
}

// Needs nothing of the selection but its point indices; the contour index in each item is ignored.
// At least one point of the contour survives even when all are selected.
void DeleteSelected(TContour& c, TPointSelection& aSelection) {
    aSelection.SortByIndex();
    // From the last point down while more than one is left; in one pass when the indices are
    // distinct and valid, as one erase per point moves a long contour's tail each time.
    const int n = aSelection.Count(), deleting = std::min(n, std::max(0, c.Count() - 1));
    std::vector<int> indices;
    // Takes the highest indices, the ones a walk from the last point down would reach first. With
    // five points all selected, deleting is 4 and the indices are 1 to 4, so point 0 stays.
    for (int i = n - deleting; i < n; ++i)
        indices.push_back(aSelection[i].PointIndex);
    bool plain = true;
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || indices[i] >= c.Count() || (i > 0 && indices[i] <= indices[i - 1]))
            plain = false;
    if (plain) {
        c.DeleteSorted(indices);
        return;
    }
    // Going down keeps the lower indices valid after each delete. The count is tested again every
    // time because it shrinks inside the loop.
    for (int i = n - 1; i >= 0; --i)
        if (c.Count() > 1) c.Delete(aSelection[i].PointIndex);
}

// The extremes at which a curve is cut: every extreme when working locally, otherwise only those
// whose curve point lies outside the box. The segment's end always closes the last piece, so the
// rebuilt contour keeps the curve's whole shape.
template <class F>
std::vector<double> AcceptedCuts(const TExtremes& aExtremes, bool aLocal, const TDoubleRect& aBox,
                                 F aPointAt) {
    // The list holds at least the closing 1, so callers read a size of 1 as "not cut". An accepted
    // extreme at 0.5 gives {0.5, 1}, that is, the pieces 0 to 0.5 and 0.5 to 1.
    std::vector<double> cuts;
    for (double t : aExtremes)
        if (aLocal || !TIntersecting::PointInRect(aBox, aPointAt(t))) cuts.push_back(t);
    cuts.push_back(1);
    return cuts;
}

// The tolerance of 0.1 decides when a piece cut from a curve has shrunk to a line or a point.
bool Near(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return TIntersecting::SamePoint(a, b, 0.1);
}

} // namespace

// Walks the contour in collinear runs and reports what lies inside them, then looks separately for
// suspicious points on the curves. The contour is not changed. Either list may be null. The result
// speaks for redundant points alone, and with two points or fewer neither list is touched.
bool TContour::CheckRedundantPoints(int aContourIndex, TPointSelection* aRedundantPoints,
                                    TPointSelection* aSuspiciousPoints, bool aAllowOnCurveDiagonals,
                                    bool aAllowOffCurveDiagonals,
                                    double aMaximumRedundantOnCurvePointDistance,
                                    double aMaximumRedundantOffCurvePointDistance,
                                    bool aExactPositions) const {
    if (Count() <= 2) return false;
    const TRedundancyRules rules{aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                 aMaximumRedundantOnCurvePointDistance,
                                 aMaximumRedundantOffCurvePointDistance, aExactPositions};
    bool found = false;
    // The points of this contour the list holds already: runs may come round to a point twice, and
    // a long contour's list is not searched per point.
    std::vector<char> listed;
    if (aRedundantPoints) {
        listed.assign(size_t(Count()), 0);
        for (const TPointSelectionItem& item : aRedundantPoints->Items())
            if (item.ContourIndex == aContourIndex && item.PointIndex >= 0 && item.PointIndex < Count())
                listed[size_t(item.PointIndex)] = 1;
    }
    // This run is not reported. It only finds an on-curve index where a run ends, so that the real
    // walk does not begin in the middle of a straight side. Take (50,0), (100,0), (100,100),
    // (0,100), (0,0): the first run ends at index 1. The walk from there ends with the run 4 to 1,
    // which holds point 0 inside it and reports it.
    const TCollinearRun first = CollinearRun(*this, 0, -1, false, rules);
    if (!first.Done) {
        const int z = first.End;
        int a = z;
        // Every run ends at a later on-curve index, so the walk is round after Count runs at most.
        for (int guard = 0; guard <= Count(); ++guard) {
            const TCollinearRun run = CollinearRun(*this, a, z, true, rules);
            if (run.Collinear && run.Start != run.End) {
                // The end of a run is left out because the next run starts there.
                for (int i = run.Start; i != run.End; i = (i + 1) % Count()) {
                    // The start is the corner that holds the run, so it is kept unless the run
                    // returns to the same position. Then the end stands in for it.
                    if (i == run.Start && !run.SamePoint) continue;
                    found = true;
                    if (aRedundantPoints && !listed[size_t(i)]) {
                        aRedundantPoints->AddSelection(aContourIndex, i);
                        listed[size_t(i)] = 1;
                    }
                }
            }
            if (run.Done || run.End < 0) break;
            // The next run starts at this one's end, so neighbouring runs share one on-curve point
            // and no side is skipped.
            a = run.End;
        }
    }
    if (aSuspiciousPoints) {
        TContourIterationCheckRedundantPointsCubic work;
        work.ContourIndex = aContourIndex;
        work.SuspiciousPoints = aSuspiciousPoints;
        work.AllowOnCurveDiagonals = aAllowOnCurveDiagonals;
        work.AllowOffCurveDiagonals = aAllowOffCurveDiagonals;
        work.TheMaximumRedundantOnCurvePointDistance = aMaximumRedundantOnCurvePointDistance;
        work.TheMaximumRedundantOffCurvePointDistance = aMaximumRedundantOffCurvePointDistance;
        // Lines and points are passed over. A curve with a marked control is not tested at its
        // ends, as the kink test measures along that same control.
        IterateSegments([&](const TContourSegment& aSegment, bool&) {
            TContourSegment s = aSegment;
            if (work.PointsRounded) s.RoundAll();
            if (s.SegmentType != stQuadratic && s.SegmentType != stCubic) return;
            if (MarkSuspiciousControls(s, work.ContourIndex, *work.SuspiciousPoints)) return;
            MarkSuspiciousEnds(s, work.ContourIndex, *work.SuspiciousPoints);
        });
    }
    return found;
}

// The index -1 is just a tag in a selection that starts empty and is dropped afterwards;
// DeleteSelected reads the point indices alone. Both kinds of point may lie off the chord up to
// their limits.
bool TContour::DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                                     double aMaximumRedundantOffCurvePointDistance) {
    TPointSelection found;
    if (!CheckRedundantPoints(-1, &found, nullptr, true, true, aMaximumRedundantOnCurvePointDistance,
                              aMaximumRedundantOffCurvePointDistance))
        return false;
    DeleteSelected(*this, found);
    return true;
}

bool TContour::RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                     double aMaximumRedundantOnCurvePointDistance,
                                     double aMaximumRedundantOffCurvePointDistance) {
    TPointSelection found;
    if (!CheckRedundantPoints(0, &found, nullptr, aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                              aMaximumRedundantOnCurvePointDistance, aMaximumRedundantOffCurvePointDistance))
        return false;
    DeleteSelected(*this, found);
    return true;
}

// With both flags off and the limits at 0, the 0.01 tolerance is all that is left, measured on
// unrounded positions. Points that merely round onto the line are kept.
bool TContour::RemoveExactlyRedundantPoints() {
    TPointSelection found;
    if (!CheckRedundantPoints(0, &found, nullptr, false, false, 0, 0, true)) return false;
    DeleteSelected(*this, found);
    return true;
}

// Goes from the last point down, since a delete leaves the lower indices where they are. The count
// is tested again at each step because the contour may drop below three points on the way.
void TContour::DeleteRedundantOnBetweenOffs() {
    if (Count() < 3) return;
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count() || Count() < 3) continue;
        if (TIntersecting::IsRedundantOnBetweenOffs(PointNear(i, -2), PointNear(i, -1), Get(i),
                                                    PointNear(i, 1), PointNear(i, 2)))
            Delete(i);
    }
}

// Collapses tiny on-off-on humps into a single on-curve point halfway between the two ends. The
// index does not advance after a collapse, and each collapse takes two points away, so the loop
// still ends.
void TContour::RemoveCloseOnOffOn() {
    if (Count() < 3) return;
    int i = 0;
    while (i < Count() && Count() >= 3) {
        TTrueTypePoint &p = PointNear(i, 0), &q = PointNear(i, 1), &r = PointNear(i, 2);
        // The control must be less than 6 from both ends and less than 1 from their chord. For
        // (0,0), (4,0.5), (8,0) the distances are about 4.03 and the height is 0.5, so this is a
        // hump and its midpoint is (4,0).
        const bool hump =
            p.OnCurve && !q.OnCurve && r.OnCurve && PointDistance(p.Coordinate, q.Coordinate) < 6 &&
            PointDistance(q.Coordinate, r.Coordinate) < 6 &&
            TIntersecting::DistancePointToLine(q.Coordinate, TLineDouble{p.Coordinate, r.Coordinate}) < 1;
        if (hump) {
            const TTrueTypePoint &a = PointNear(i, -1), &b = PointNear(i, 3);
            // An on-curve neighbour that shares an X or a Y with its end of the hump, to within 1,
            // forms an upright or level line. Moving that end to the midpoint could tilt the line,
            // so such humps stay.
            const bool keep = (a.OnCurve && (std::fabs(a.Coordinate.X - p.Coordinate.X) < 1 ||
                                             std::fabs(a.Coordinate.Y - p.Coordinate.Y) < 1)) ||
                              (b.OnCurve && (std::fabs(b.Coordinate.X - r.Coordinate.X) < 1 ||
                                             std::fabs(b.Coordinate.Y - r.Coordinate.Y) < 1));
            if (!keep) {
                p.Coordinate = MidPoint(p.Coordinate, r.Coordinate);
                Delete((i + 1) % Count());
                Delete((i + 1) % Count());
                continue;
            }
        }
        ++i;
    }
}

// Reports off-curve points that round to the same position as a neighbour, for quadratic contours.
// The contour is walked once with a window of previous, current and next point, closed at the end
// by a test of the last point against point 0.
bool TContour::CheckDuplicateKnots(int aContourIndex, TPointSelection* aDuplicateKnots) const {
    if (fBezierCurve != bcQuadraticTTF || Count() < 3) return false;
    bool found = false;
    auto test = [&](const TTrueTypePoint& prev, const TTrueTypePoint& cur, const TTrueTypePoint& next,
                    int index) {
        // A control between two on-curve points is left out, even when it coincides with one of
        // them.
        if (cur.OnCurve || (prev.OnCurve && next.OnCurve)) return false;
        if (!TIntersecting::SameRoundedPoint(cur.Coordinate, prev.Coordinate) &&
            !TIntersecting::SameRoundedPoint(cur.Coordinate, next.Coordinate))
            return false;
        found = true;
        if (aDuplicateKnots) aDuplicateKnots->AddSelection(aContourIndex, index);
        return true;
    };
    const TTrueTypePoint* prev = &Get(Count() - 1);
    const TTrueTypePoint* cur = &Get(0);
    for (int i = 1; i < Count(); ++i) {
        const TTrueTypePoint* next = &Get(i);
        // After a hit prev stays where it is, so the next point is compared with the last point
        // that was not reported. Of two controls at the same place the first is reported and the
        // second is not, unless it also meets another neighbour.
        if (!test(*prev, *cur, *next, i - 1)) prev = cur;
        cur = next;
    }
    test(*prev, *cur, Get(0), Count() - 1);
    return found;
}

// Turns a control that coincides with a neighbour into on-curve points that draw the same shape: a
// quadratic whose control sits on one of its ends is a straight line. The index i names the point
// after the one being fixed, and the walk goes down so that inserts mostly move points already
// handled.
bool TContour::FixDuplicateKnots() {
    if (fBezierCurve != bcQuadraticTTF || Count() < 3) return false;
    bool changed = false;
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;
        const TTrueTypePoint &prev = PointNear(i, -2), &cur = PointNear(i, -1), &next = PointNear(i, 0);
        if (cur.OnCurve) continue;
        // Flags and positions are copied here because prev, cur and next refer to points inside
        // the contour, which an insert may move.
        const bool prevOn = prev.OnCurve, nextOn = next.OnCurve;
        const bool atNext = TIntersecting::SameRoundedPoint(cur.Coordinate, next.Coordinate);
        const bool atPrev = TIntersecting::SameRoundedPoint(cur.Coordinate, prev.Coordinate);
        const TCoordinatePoint position = cur.Coordinate;
        const TCoordinatePoint middle = MidPoint(prev.Coordinate, next.Coordinate);
        // The point is followed by its index: an insert moves the points, and those after it.
        int moved = RealIndex(i - 1);
        // With five points and i = 0 the control is at 4 and the next point at 0. An insert at 0
        // still falls between them on the closed contour, but pushes the control to 5, which is
        // why moved is corrected.
        auto insert = [&](int aIndex) {
            InsertNewCoordinatePoint(aIndex, position, true);
            if (aIndex <= moved) ++moved;
        };
        // The midpoint of prev and next is the implied on-curve point beside the doubled control.
        // The control is moved there and made real.
        auto centre = [&] {
            Get(moved).Coordinate = middle;
            Get(moved).OnCurve = true;
        };
        // The control shares its place with a following control, so the implied point between them
        // is that same place. After an on-curve point a plain line leads there and changing the
        // flag is enough. After another control, the implied point before it has to become real as
        // well, hence the extra point.
        if (!nextOn && atNext) {
            if (prevOn)
                Get(moved).OnCurve = true;
            else {
                insert(RealIndex(i));
                centre();
            }
        } else if (!prevOn && atPrev) {
            if (nextOn)
                Get(moved).OnCurve = true;
            else {
                insert(RealIndex(i - 1));
                centre();
            }
        } else if (!nextOn && atPrev) {
            if (!prevOn) insert(RealIndex(i - 1));
            centre();
        } else if (!prevOn && atNext) {
            if (!nextOn) insert(RealIndex(i));
            centre();
        } else {
            continue;
        }
        changed = true;
    }
    return changed;
}

// Appends a copy of point 0, so the closing line is present in the point list itself. Contours
// that begin or end with a control are left alone.
void TContour::PerformSingleStroke() {
    if (fBezierCurve != bcQuadraticTTF || !fClosed || Count() <= 2) return;
    if (Get(0).OnCurve && Get(Count() - 1).OnCurve) AddCopy(Get(0));
}

// Adds the way back along an open contour without repeating its two ends: 0 1 2 3 becomes 0 1 2 3
// 2 1. IsReversedStroke recognises this layout.
void TContour::PerformDoubleStroke() {
    if (fBezierCurve != bcQuadraticTTF || fClosed || Count() < 3) return;
    for (int i = Count() - 2; i >= 1; --i)
        AddCopy(Get(i));
}

// Compares point i with point Count - i. With six points these are the pairs 1 and 5, 2 and 4;
// points 0 and 3 are the turning ends and have no partner. Two points or none have no pairs and
// give true.
bool TContour::IsReversedStroke() const {
    if (Count() % 2 != 0) return false;
    for (int i = 1; i <= Count() / 2 - 1; ++i)
        if (!Get(i).IsEqual(Get(Count() - i))) return false;
    return true;
}

// Removes the way back: of six points the last two go and four remain. The empty contour is turned
// away first, because IsReversedStroke accepts it.
void TContour::UndoReversedStrokes() {
    if (fBezierCurve != bcQuadraticTTF || Count() == 0 || !IsReversedStroke()) return;
    fClosed = false;
    for (int k = Count() / 2 - 1; k > 0; --k)
        Delete(Count() - 1);
}

// Shifts the two edges that meet at each point and puts the point where the shifted edges cross.
// Controls are treated like on-curve points, so curves follow their control polygon. The sign is
// turned for cubic contours, whose outlines conventionally run the other way round.
void TContour::ChangeThickness(int aSizeX, int aSizeY) {
    double sx = aSizeX, sy = aSizeY;
    if (fBezierCurve == bcCubicCFF) {
        sx = -sx;
        sy = -sy;
    }
    // Edges are read from the copy, as the loop overwrites the points and a later edge would
    // otherwise start from one already moved.
    const auto copy = Clone();
    const double limit = 25 * std::max(std::fabs(sx), std::fabs(sy));
    for (int i = 0; i < Count(); ++i) {
        const TCoordinatePoint A = copy->PointNear(i, 0).Coordinate, B = copy->PointNear(i, 1).Coordinate,
                               C = copy->PointNear(i, 2).Coordinate;
        const double a = LineAngle(A, B), d = LineAngle(B, C);
        const double ra = a * M_PI / 180, rd = d * M_PI / 180;
        const TCoordinatePoint oA = CoordinatePoint(-sx * std::cos(ra), sy * std::sin(ra));
        const TCoordinatePoint oC = CoordinatePoint(-sx * std::cos(rd), sy * std::sin(rd));
        TCoordinatePoint x = B.Add(oA);
        // Edges with nearly the same direction have no usable crossing, so the point just takes
        // the first edge's shift. The reassignment after a failed search keeps the result
        // independent of what that search left in x.
        if (std::fabs(a - d) > 0.01 &&
            !TIntersecting::IntersectingFullLines(TLineDouble{A.Add(oA), B.Add(oA)},
                                                  TLineDouble{B.Add(oC), C.Add(oC)}, x))
            x = B.Add(oA);
        // At a sharp corner the shifted edges meet far away and would form a spike. A size of 10
        // allows a move of up to 250; beyond that a plain shift is used.
        if (std::fabs(x.X) > 32000 || std::fabs(x.Y) > 32000 || PointDistance(B, x) > limit)
            x = std::fabs(a - d) < 90 ? B.Add(oA) : B.Subtract(oA);
        PointNear(i, 1).Coordinate = x;
    }
}

// Runs from the last point down, because an insert at i + 1 moves only points that have had their
// turn.
void TContour::AddOffCurvesBetweenOnCurves() {
    // Every line becomes a curve of the same shape, the one from point 0 included.
    for (int i = Count() - 1; i >= 0; --i) {
        const TTrueTypePoint &a = Get(i), &b = PointNear(i, 1);
        if (!a.OnCurve || !b.OnCurve || Count() < 2) continue;
        // Both positions are copied before the first insert, as a and b refer to points inside the
        // contour.
        const TCoordinatePoint pa = a.Coordinate, pb = b.Coordinate;
        if (fBezierCurve == bcQuadraticTTF) {
            InsertNewCoordinatePoint(i + 1, MidPoint(pa, pb), false);
        } else {
            // The control at two thirds goes in first; the one at one third then takes the same
            // index and pushes it back, which leaves them in drawing order. On a line from 0 to 90
            // they stand at 30 and 60.
            InsertNewCoordinatePoint(i + 1, TIntersecting::PointBetweenEx(pa, pb, 2.0 / 3), false);
            InsertNewCoordinatePoint(i + 1, TIntersecting::PointBetweenEx(pa, pb, 1.0 / 3), false);
        }
    }
}

// Cuts the quadratic made by points 0, 1 and 2 at aT. The new controls are where the tangent at
// the cut crosses the two legs of the old control polygon. For (0,0), (50,100), (100,0) and aT
// 0.5, the cut is (50,50) and the controls lie at about (25,50) and (75,50).
void TContour::AddPoint(double aT) {
    if (Count() < 3 || !Get(0).OnCurve || Get(1).OnCurve || !Get(2).OnCurve || aT < 0.001 || aT > 0.999)
        return;
    const TCoordinatePoint p0 = Get(0).Coordinate, p1 = Get(1).Coordinate, p2 = Get(2).Coordinate;
    const TCoordinatePoint m = QuadraticPointAt(p0, p1, p2, aT);
    // The tangent is taken as a short chord around aT, which on a quadratic has exactly the
    // tangent's direction. The range check on aT keeps both ends of the chord within the curve.
    const TLineDouble tangent{QuadraticPointAt(p0, p1, p2, aT - 0.001),
                              QuadraticPointAt(p0, p1, p2, aT + 0.001)};
    TCoordinatePoint c1, c2;
    // Both crossings are found before anything is edited, so a straight or degenerate curve leaves
    // the contour unchanged.
    if (!TIntersecting::IntersectingFullLines(TLineDouble{p0, p1}, tangent, c1) ||
        !TIntersecting::IntersectingFullLines(tangent, TLineDouble{p1, p2}, c2))
        return;
    // The insert moves the old control to index 2, where it is reused as the on-curve cut point.
    // The second control then goes in at 3, before the old end.
    InsertNewCoordinatePoint(1, c1, false);
    Get(2).Coordinate = m;
    Get(2).OnCurve = true;
    InsertNewCoordinatePoint(3, c2, false);
}

void TContour::ExtendCorners() {
    // The corners keep their flag until their turn: extending one inserts points, which moves
    // every index taken before. They are handled from the last to the first.
    for (TTrueTypePoint& p : fPoints)
        if (!p.OnCurve) p.Flags.Exclude(ttpfExtendCorners);
    // One corner inserts at most three points, so the next one lies at most three places above
    // where this one was, even when the inserts wrap round to the start.
    for (int i = Count() - 1; i >= 0; --i) {
        if (!Get(i).Flags.Contains(ttpfExtendCorners)) continue;
        // Cleared before the extension, so the corner is not handled again when the walk steps
        // back over it.
        Get(i).Flags.Exclude(ttpfExtendCorners);
        ExtendCorner(i);
        i = std::min(i + 3, Count() - 1) + 1;
    }
}

// Doubles the corner and pushes the two points apart, each along its own side. The copy ends the
// side that comes in and the corner starts the side that goes out. Both sides are extended from
// the saved position, so the first move does not affect the second.
void TContour::ExtendCorner(int aCorner) {
    const TCoordinatePoint position = Get(aCorner).Coordinate;
    InsertNewCoordinatePoint(aCorner, position, true);
    // The copy and the corner are followed by index across the inserts below.
    int copy = aCorner, corner = aCorner + 1;
    auto insert = [&](int aIndex, const TCoordinatePoint& aPoint) {
        InsertNewCoordinatePoint(aIndex, aPoint, true);
        for (int* tracked : {&copy, &corner})
            if (*tracked >= aIndex) ++*tracked;
    };
    // aStep -1 extends the side before the corner (moving the copy), +1 the side after (moving the corner).
    auto extendSide = [&](const int& aMoving, int aStep) {
        // aMoving is a reference to copy or corner, which insert keeps up to date, so near stays
        // correct after an insert. Points must be fetched through it again afterwards instead of
        // being held.
        auto near = [&](int k) -> TTrueTypePoint& { return PointNear(aMoving, aStep * k); };
        if (near(1).OnCurve) {
            Get(aMoving).Coordinate = PointBeyond(near(1).Coordinate, position, 40);
            return;
        }
        if (fBezierCurve == bcQuadraticTTF) {
            if (!near(2).OnCurve) {
                // The implied point between two controls becomes real before the control moves.
                const int control = RealIndex(aMoving + aStep);
                const TCoordinatePoint implied = MidPoint(near(1).Coordinate, near(2).Coordinate);
                // Either index puts the implied point between the two controls: at the control's
                // own index when walking back, one after it when walking forward. near(2) is then
                // on-curve, as the prolonging below requires.
                insert(aStep < 0 ? control : control + 1, implied);
            }
            TTrueTypePoint& control = near(1);
            const TBezierQuadratic q =
                ProlongQuadraticToCircle(near(2).Coordinate, control.Coordinate, position);
            control.Coordinate = q.PointB;
            Get(aMoving).Coordinate = q.PointC;
            return;
        }
        TTrueTypePoint &c1 = near(1), &c2 = near(2);
        // A cubic side needs two controls and then an on-curve point. Any other pattern leaves
        // this side where it is.
        if (c2.OnCurve || !near(3).OnCurve) return;
        const TBezierCubic k =
            ProlongCubicToCircle(near(3).Coordinate, c2.Coordinate, c1.Coordinate, position);
        c2.Coordinate = k.PointB;
        c1.Coordinate = k.PointC;
        Get(aMoving).Coordinate = k.PointD;
    };
    extendSide(copy, -1);
    extendSide(corner, 1);
}

// Builds a new contour segment by segment. Each segment contributes its start and its controls but
// not its end, which the next one adds as its start. The result tells whether extremes were
// counted, and the contour is replaced only if they were and aPerformMethod is set.
bool TContour::InsertOnCurveExtremePoints(bool aPerformMethod, TCoordinateList* aIntersectingPoints,
                                          bool aLocal, bool aRound,
                                          const TDoubleRect& aVisualGlyphBoundingBox) {
    TContourIterationExtremes work(fBezierCurve);
    work.Contour.SetClosed(fClosed);
    work.PerformMethod = aPerformMethod;
    work.ExtremePoints = aIntersectingPoints;
    work.Local = aLocal;
    work.Round = aRound;
    work.BoundingBox = aVisualGlyphBoundingBox;
    auto prepared = [&](TContourSegment s) {
        if (aRound) s.RoundAll();
        return s;
    };
    // Used for a segment and for the one before it, so both reach the same answer on whether that
    // earlier curve is cut.
    auto quadraticCuts = [&](const TContourSegment& s) {
        TExtremes extremes;
        TIntersecting::CalcExtremesQuadratic(extremes, s.ToBezierRecQuadratic());
        return AcceptedCuts(extremes, aLocal, aVisualGlyphBoundingBox,
                            [&](double t) { return QuadraticPointAt(s.ToBezierRecQuadratic(), t); });
    };
    IterateSegments([&](const TContourSegment& aSegment, bool&) {
        const TContourSegment s = prepared(aSegment);
        const TCoordinatePoint &p1 = s.fPoint1, &p2 = s.fPoint2, &p3 = s.fPoint3;
        // Leaves out piece ends that coincide with the segment's own ends, as those were there
        // already. A cut between two curved pieces is passed on twice, as the end of one and the
        // start of the next.
        auto countEnds = [&](const TCoordinatePoint& a, const TCoordinatePoint& b,
                             const TCoordinatePoint& aEnd) {
            if (!Near(a, p1) && !Near(a, aEnd)) work.AddToExtremeList(a);
            if (!Near(b, p1) && !Near(b, aEnd)) work.AddToExtremeList(b);
        };
        if (s.SegmentType == stPoint || s.SegmentType == stLine) {
            work.PerformAddToContour(p1, true);
        } else if (s.SegmentType == stQuadratic) {
            // A real start is always written. An implied one stays implied unless the curve before
            // it is cut or it is an extreme itself.
            bool keepImplied = !s.HasVirtual(vpFirst);
            if (s.HasVirtual(vpFirst)) {
                // An implied start must become real when the curve before it is cut: its control moves.
                const TContourSegment prev = prepared(s.GetPrevSegment());
                if (prev.SegmentType == stQuadratic && quadraticCuts(prev).size() > 1) keepImplied = true;
                if (aLocal || !TIntersecting::PointInRect(aVisualGlyphBoundingBox, p1)) {
                    const TCoordinatePoint ps = prev.Point1();
                    // The implied point is an extreme in X when both far ends lie on the same side
                    // of it and both controls share its X. With ends at X 0 and the point at 50,
                    // the product is -50 * -50 = 2500, which is positive. The test in Y works the
                    // same way.
                    const bool extremeX = (ps.X - p1.X) * (p3.X - p1.X) > 0 &&
                                          TIntersecting::SameRoundedValue(prev.PointBeforeLast().X, p1.X) &&
                                          TIntersecting::SameRoundedValue(p2.X, p1.X);
                    const bool extremeY = (ps.Y - p1.Y) * (p3.Y - p1.Y) > 0 &&
                                          TIntersecting::SameRoundedValue(prev.PointBeforeLast().Y, p1.Y) &&
                                          TIntersecting::SameRoundedValue(p2.Y, p1.Y);
                    if (extremeX || extremeY) {
                        work.AddToExtremeList(p1);
                        keepImplied = true;
                    }
                }
            }
            const std::vector<double> cuts = quadraticCuts(s);
            if (cuts.size() == 1) {
                if (keepImplied) work.PerformAddToContour(p1, true);
                work.PerformAddToContour(p2, false);
                return;
            }
            double from = 0;
            for (double t : cuts) {
                const TBezierQuadratic piece = QuadraticSubCurve(p1, p2, p3, from, t);
                from = t;
                // A control that falls on an end of its piece makes the piece a line, so just its
                // start is written. A piece shrunk to a point adds nothing.
                if (Near(piece.PointA, piece.PointB)) {
                    if (!Near(piece.PointB, piece.PointC)) work.PerformAddToContour(piece.PointA, true);
                } else if (Near(piece.PointB, piece.PointC)) {
                    work.PerformAddToContour(piece.PointA, true);
                } else {
                    work.PerformAddToContour(piece.PointA, true);
                    work.PerformAddToContour(piece.PointB, false);
                    countEnds(piece.PointA, piece.PointC, p3);
                }
            }
        } else if (s.SegmentType == stCubic) {
            TExtremes extremes;
            TIntersecting::CalcExtremesCubic(extremes, p1, p2, p3, s.fPoint4);
            const TBezierCubic cubic = s.ToBezierRecCubic();
            const std::vector<double> cuts = AcceptedCuts(extremes, aLocal, aVisualGlyphBoundingBox,
                                                          [&](double t) { return CubicPointAt(cubic, t); });
            if (cuts.size() == 1) {
                work.PerformAddToContour(p1, true);
                work.PerformAddToContour(p2, false);
                work.PerformAddToContour(p3, false);
                return;
            }
            bool startAdded = false;
            double from = 0;
            for (double t : cuts) {
                const TBezierCubic piece = CubicSubCurve(cubic, from, t);
                from = t;
                const bool atStart = Near(piece.PointB, piece.PointA) && Near(piece.PointC, piece.PointA);
                const bool atEnd = Near(piece.PointB, piece.PointD) && Near(piece.PointC, piece.PointD);
                if (atStart && Near(piece.PointA, piece.PointD)) continue;
                work.PerformAddToContour(piece.PointA, true);
                startAdded = true;
                if (atStart || atEnd) continue;
                work.PerformAddToContour(piece.PointB, false);
                work.PerformAddToContour(piece.PointC, false);
                countEnds(piece.PointA, piece.PointD, s.fPoint4);
            }
            // If every piece shrank to a point, the start is still written, so the segment does
            // not vanish from the rebuilt contour.
            if (!startAdded) work.PerformAddToContour(p1, true);
        }
    });
    if (work.ExtremesCount == 0) return false;
    if (aPerformMethod) Assign(work.Contour);
    return true;
}

// Stops at the first segment within the margin, in contour order, even if a later one lies closer.
// A line reports T as 0, so users of a hit on a line must work from Nearest.
void TContourIterationPointOnOutline::AddSegment(const TContourSegment& s, bool& aAbort) {
    if (s.SameLocation()) return;
    switch (s.SegmentType) {
    case stLine: {
        const auto r = TIntersecting::FindNearestPointOnLine(s.ToLine(), Point, Margin, {});
        if (r.Found) Found = true, Segment = s, T = 0, Nearest = r.PointOnCurve;
        break;
    }
    case stQuadratic: {
        const auto r =
            TIntersecting::FindNearestPointOnBezierMargin(s.ToBezierRecQuadratic(), Point, 0, 1, Margin, {});
        if (r.Found) Found = true, Segment = s, T = r.TPossible, Nearest = r.PointOnCurve;
        break;
    }
    case stCubic: {
        const auto r =
            TIntersecting::FindNearestPointOnBezierCubicMargin(s.ToBezierRecCubic(), Point, 0, 1, Margin, {});
        if (r.Found) Found = true, Segment = s, T = r.T, Nearest = r.PointOnCurve;
        break;
    }
    default:
        break;
    }
    if (Found) {
        PointIndex = s.FirstIndex;
        aAbort = true;
    }
}

TContour::TSegmentHit TContour::FindSegmentAtPosition(const TCoordinatePoint& aPosition,
                                                      double aMargin) const {
    TContourIterationPointOnOutline work;
    work.Point = aPosition;
    work.Margin = aMargin;
    IterateSegments([&](const TContourSegment& s, bool& aAbort) { work.AddSegment(s, aAbort); });
    TSegmentHit hit;
    if (work.Found) hit = {true, work.Segment, work.T, work.Nearest};
    return hit;
}

// Puts an on-curve point where the outline passes aPos, keeping the shape up to clamping of the
// coordinates. A negative margin skips the early test against the bounding box. aPointIndex is set
// on success and left as it was otherwise.
bool TContour::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin, int& aPointIndex) {
    if (Count() < 3) return false;
    if (aMargin >= 0 && !TIntersecting::PointInRectMargin(CalculateFullBoundingBox(), aPos, aMargin))
        return false;
    const TSegmentHit hit = FindSegmentAtPosition(aPos, aMargin);
    if (!hit.Found) return false;
    const TContourSegment& s = hit.Segment;
    if (s.SegmentType == stLine) {
        // For the closing line this index equals Count, which appends the point.
        aPointIndex = RealIndex(s.FirstIndex) + 1;
        InsertNewCoordinatePoint(aPointIndex, ClampCoordinatePoint(hit.Nearest), true);
        return true;
    }
    // The curve's controls are replaced by the halves' controls around the cut point.
    std::vector<std::pair<TCoordinatePoint, bool>> points;
    auto add = [&](const TCoordinatePoint& p, bool aOn) {
        points.emplace_back(ClampCoordinatePoint(p), aOn);
    };
    int cutOffset = 0;
    int controls = 0;
    if (s.SegmentType == stQuadratic) {
        controls = 1;
        const TQuadraticSplit h = SplitQuadraticAt(s.ToBezierRecQuadratic(), hit.T);
        // An implied end is the midpoint of two controls and would move once this segment's
        // control is replaced. It is written out as a real point first, and the same goes for the
        // end below.
        if (s.HasVirtual(vpFirst)) add(s.fPoint1, true);
        if (!QuadraticHalfIsStraight(h.P[0], h.P[1], h.P[2])) add(h.P[1], false);
        // The number of points written before the cut gives its place: 1 after a single control, 2
        // when an implied start came first, 0 when the first half is straight.
        cutOffset = int(points.size());
        add(h.P[2], true);
        if (!QuadraticSecondHalfIsStraight(h)) add(h.P[3], false);
        if (s.HasVirtual(vpLast)) add(s.fPoint3, true);
    } else {
        controls = 2;
        const TCubicSplit h = SplitCubicAt(s.ToBezierRecCubic(), hit.T);
        if (!CubicHalfIsStraight(h.P[0], h.P[1], h.P[2], h.P[3])) {
            add(h.P[1], false);
            add(h.P[2], false);
        }
        cutOffset = int(points.size());
        add(h.P[3], true);
        if (!CubicSecondHalfIsStraight(h)) {
            add(h.P[4], false);
            add(h.P[5], false);
        }
    }
    // Deleting at the same index removes the controls one after the other. With six points and
    // controls at 5 and 0, the first delete leaves five points, so the index 5 wraps to 0 for the
    // second. The new points then go in at 0, which on the closed contour is the same gap.
    int at = RealIndex(s.FirstIndex + 1);
    for (int k = 0; k < controls; ++k) {
        if (at >= Count()) at = 0;
        Delete(at);
    }
    if (at > Count()) at = Count();
    for (size_t k = 0; k < points.size(); ++k)
        InsertNewCoordinatePoint(at + int(k), points[k].first, points[k].second);
    aPointIndex = at + cutOffset;
    return true;
}

// Drags the outline at aPosStart towards aPosEnd while the segment's ends stay put. A line becomes
// a curve. A quadratic gets a new control and passes through aPosEnd, up to clamping; a cubic has
// its controls shifted and follows approximately.
bool TContour::PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd,
                                  double aMargin) {
    if (Count() < 3) return false;
    if (aMargin >= 0 && !TIntersecting::PointInRectMargin(CalculateFullBoundingBox(), aPosStart, aMargin))
        return false;
    const TSegmentHit hit = FindSegmentAtPosition(aPosStart, aMargin);
    if (!hit.Found) return false;
    const TContourSegment& s = hit.Segment;
    const TCoordinatePoint d = aPosEnd.Subtract(aPosStart);
    auto scaled = [](const TCoordinatePoint& p, double f) { return CoordinatePoint(p.X * f, p.Y * f); };
    // The control that makes a quadratic from a to b pass through aPosEnd at parameter r.
    auto quadraticControl = [&](const TCoordinatePoint& a, const TCoordinatePoint& b, double r) {
        // The curve point at r is x * g + (1 - x) * control, where g is the weighted mean of the
        // ends, and this is solved for the control. For ends (0,0) and (100,0), r = 0.5 and a
        // target of (50,30), g is (50,0), e is 1 and the control is (50,60).
        const double x = r * r + (1 - r) * (1 - r);
        const double c = (1 - r) * (1 - r) / x, e = std::fabs((x - 1) / x);
        const TCoordinatePoint g = scaled(a, c).Add(scaled(b, 1 - c));
        return aPosEnd.Add(scaled(aPosEnd.Subtract(g), 1 / e));
    };
    const int first = RealIndex(s.FirstIndex);
    if (s.SegmentType == stLine) {
        const double length = PointDistance(s.fPoint1, s.fPoint2);
        const double r = length > 0 ? PointDistance(s.fPoint1, hit.Nearest) / length : 0.5;
        // At either end of the line e would be 0 and the factors 0.6 / r or 0.6 / (1 - r) would
        // divide by zero. The test on t below guards the curves in the same way.
        if (r <= 0 || r >= 1) return false;
        if (fBezierCurve == bcCubicCFF) {
            // The controls start halfway between the hit and each end, then move by a share of the
            // drag that grows towards the nearer end. At r = 0.5 a drag of 10 moves both by 12,
            // which moves the middle of the curve by 9.
            const TCoordinatePoint m1 = MidPoint(s.fPoint1, hit.Nearest),
                                   m2 = MidPoint(hit.Nearest, s.fPoint2);
            InsertNewCoordinatePoint(first + 1, ClampCoordinatePoint(m2.Add(scaled(d, 0.6 / (1 - r)))),
                                     false);
            InsertNewCoordinatePoint(first + 1, ClampCoordinatePoint(m1.Add(scaled(d, 0.6 / r))), false);
        } else {
            InsertNewCoordinatePoint(first + 1,
                                     ClampCoordinatePoint(quadraticControl(s.fPoint1, s.fPoint2, r)), false);
        }
        return true;
    }
    const double t = hit.T;
    if (t <= 0 || t >= 1) return false;
    if (s.SegmentType == stQuadratic) {
        const int control = RealIndex(first + 1);
        Get(control).Coordinate = ClampCoordinatePoint(quadraticControl(s.fPoint1, s.fPoint3, t));
        // The implied ends are fixed as real points, as they would otherwise follow the moved
        // control. The last one goes in first, because inserting at control would shift the index
        // the other insert needs.
        if (s.HasVirtual(vpLast))
            InsertNewCoordinatePoint(control + 1, ClampCoordinatePoint(s.fPoint3), true);
        if (s.HasVirtual(vpFirst)) InsertNewCoordinatePoint(control, ClampCoordinatePoint(s.fPoint1), true);
    } else {
        TTrueTypePoint &c1 = PointNear(first, 1), &c2 = PointNear(first, 2);
        c1.Coordinate = ClampCoordinatePoint(c1.Coordinate.Add(scaled(d, 0.6 / t)));
        c2.Coordinate = ClampCoordinatePoint(c2.Coordinate.Add(scaled(d, 0.6 / (1 - t))));
    }
    return true;
}

// Replaces the contour by a circle drawn in a square from 0 to 100 and then maps that square onto
// the ellipse's box. The curve type decides between eight quadratic arcs and four cubic ones. The
// last arc closes onto point 0.
void TContour::AsEllipse(double aCX, double aCY, double aRX, double aRY) {
    Clear();
    static constexpr double a = 14.644660940672624, b = 85.35533905932738, c = 29.28932188134525,
                            d = 70.71067811865476, e = 22.38576250846033, f = 77.61423749153967;
    if (fBezierCurve == bcQuadraticTTF) {
        static constexpr double on[8][2] = {{50, 0},   {a, a}, {0, 50},   {a, b},
                                            {50, 100}, {b, b}, {100, 50}, {b, a}};
        static constexpr double off[8][2] = {{c, 0},   {0, c},   {0, d},   {c, 100},
                                             {d, 100}, {100, d}, {100, c}, {d, 0}};
        for (int i = 0; i < 8; ++i) {
            AddNewPointDouble(on[i][0], on[i][1], true);
            AddNewPointDouble(off[i][0], off[i][1], false);
        }
    } else {
        static constexpr double on[4][2] = {{50, 0}, {0, 50}, {50, 100}, {100, 50}};
        static constexpr double off[8][2] = {{e, 0},   {0, e},   {0, f},   {e, 100},
                                             {f, 100}, {100, f}, {100, e}, {f, 0}};
        for (int i = 0; i < 4; ++i) {
            AddNewPointDouble(on[i][0], on[i][1], true);
            AddNewPointDouble(off[2 * i][0], off[2 * i][1], false);
            AddNewPointDouble(off[2 * i + 1][0], off[2 * i + 1][1], false);
        }
    }
    // Scales by radius / 50 and moves the square's corner to centre minus radius. For aCX 10 and
    // aRX 20, X values 0, 50 and 100 become -10, 10 and 30.
    TCM m{aRX / 50, 0, aCX - aRX, 0, aRY / 50, aCY - aRY, 0, 0, 1};
    TransMatrix(m);
}

// The optimizer receives this contour itself, so indices and references taken before the call
// should not be relied on after it.
void TContour::OptimizeContour(double aTolerance) {
    if (Count() < 2) return;
    TOutlineOptimizer optimizer;
    optimizer.Tolerance = aTolerance;
    optimizer.OptimizeOutline(*this);
}

} // namespace fontengine
