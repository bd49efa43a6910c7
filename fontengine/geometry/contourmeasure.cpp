// Read-only questions about one contour or a pair: boxes, length, direction, self-crossings,
// overlap, inside and on-outline tests, angles, equality and the match score between masters.
#include "fontengine/geometry/contouriteration.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/polypolygon.h"

#include <cmath>

namespace fontengine {

namespace {

using enum TSegmentType;

TDoubleRect SegmentBox(const TContourSegment& s) {
    switch (s.SegmentType) {
    case stPoint:
        return TIntersecting::MakeBoundingBoxFromSinglePoint(s.fPoint1);
    case stLine:
        return TIntersecting::MakeBoundingBox(s.fPoint1, s.fPoint2);
    case stQuadratic:
        return TIntersecting::MakeBoundingBoxFromQuadratic(s.ToBezierRecQuadratic());
    case stCubic:
        return TIntersecting::MakeBoundingBoxFromCubic(s.fPoint1, s.fPoint2, s.fPoint3, s.fPoint4);
    default:
        return {};
    }
}

// Points and undefined segments add zero, so ContourLength can sum whatever a walk hands over
// without filtering it first.
double SegmentLength(const TContourSegment& s) {
    switch (s.SegmentType) {
    case stLine:
        return TIntersecting::LineLength(s.ToLine());
    case stQuadratic:
        return QuadraticLength(s.ToBezierRecQuadratic());
    case stCubic:
        return CubicLength(s.ToBezierRecCubic());
    default:
        return 0;
    }
}

bool IsCurve(const TContourSegment& s) {
    return s.SegmentType == stQuadratic || s.SegmentType == stCubic;
}

// The turn at the junction of two segments, measured again on pulled-in controls when it is near
// a reversal.
double JunctionTurn(const TContourSegment& aSegment, const TContourSegment& aNext) {
    const double turn = TurnDifference(aSegment.AngleAtEnd(), aNext.AngleAtStart());
    // Close to a reversal the sign of the turn is fragile: +179 and -179 describe nearly the same
    // corner, yet they differ by 358 in the turning sum and could flip the direction derived from
    // it. Below 175 the first measurement is taken as it is.
    if (std::fabs(turn) < 175) return turn;
    // Pull changes a segment, so it works on copies; the chords further down are still measured on
    // the untouched segments.
    TContourSegment s = aSegment, n = aNext;
    s.Pull();
    n.Pull();
    const double again = TurnDifference(s.AngleAtEnd(), n.AngleAtStart());
    if (std::fabs(again) < 179.9) return again;
    // Still within 0.1 degree of a full reversal, the angles can no longer tell the side. The
    // chord lengths decide instead: a shorter incoming segment gives -180, a longer or equally
    // long one 180.
    const double chord1 = PointDistance(aSegment.Point1(), aSegment.LastPoint());
    const double chord2 = PointDistance(aNext.Point1(), aNext.LastPoint());
    return chord1 < chord2 ? -180 : 180;
}

// Compares the two ends alone, and exactly. A curve that rises and comes back to its starting
// height counts as horizontal, which is why PointInContour inserts extreme points before it relies
// on this.
TScanDirection VerticalMovement(const TContourSegment& s) {
    const double y1 = s.Point1().Y, y2 = s.LastPoint().Y;
    if (y1 == y2) return TScanDirection::sdHorizontal;
    return y2 > y1 ? TScanDirection::sdUp : TScanDirection::sdDown;
}

TScanDirection NextVerticalMovement(const TContour& aContour, int aFrom) {
    TContourIterationNextVerticalMovement work;
    auto visit = [&](const TContourSegment& aSegment, bool& aAbort) { work.AddSegment(aSegment, aAbort); };
    aContour.IterateSegmentRange(aFrom, aContour.Count() - 1, visit);
    // Nothing vertical between aFrom and the end, so the search wraps round to point 0. It covers
    // the first stretch again, which has already proved flat. On a wholly flat contour the result
    // stays sdUndefined.
    if (work.ScanDirection == TScanDirection::sdUndefined)
        aContour.IterateSegmentRange(0, aContour.Count() - 1, visit);
    return work.ScanDirection;
}

// The first segment that ends where the segment at aIndex starts.
TContourSegment SegmentBefore(const TContour& aContour, int aIndex) {
    // The step back depends on the kind of segment: a line starts one point before its end, a
    // cubic with its two controls three. The third try is returned even when it is undefined, so
    // callers may receive such a segment.
    for (int back = 1; back <= 3; ++back) {
        const TContourSegment s = aContour.SegmentAt(aContour.RealIndex(aIndex - back));
        if (s.SegmentType != stUndefined || back == 3) return s;
    }
    return {};
}

// The position of a point as a fraction of the box: X 150 in a box with Left 100 and width 200
// gives 0.25. A box that is almost flat in either direction gives a default point, which avoids
// dividing by nearly zero.
TCoordinatePoint Relative(const TCoordinatePoint& p, const TDoubleRect& box) {
    const double w = box.GetWidth(), h = box.GetHeight();
    if (std::fabs(w) <= 1e-4 || std::fabs(h) <= 1e-4) return {};
    return CoordinatePoint((p.X - box.Left) / w, (p.Y - box.Top) / h);
}

double Length(const TCoordinatePoint& p) {
    return std::hypot(p.X, p.Y);
}

} // namespace

// Off-curve controls are included, so the box can be larger than the drawn shape but does not cut
// into it. PointInContour and PointOnOutline depend on that when they use it for a quick
// rejection.
TDoubleRect TContour::CalculateFullBoundingBox() const {
    if (Count() == 0) return {};
    TDoubleRect box = DoubleRectFromPoint(Get(0).Coordinate);
    for (const TTrueTypePoint& p : fPoints)
        box = ExtendDoubleRect(box, p.Coordinate);
    return box;
}

TDoubleRect TContour::CalculateBoundingBoxOn() const {
    bool any = false;
    TDoubleRect box;
    auto add = [&](const TCoordinatePoint& p) {
        // The first point has to replace the default box; extending that box would pull its own
        // corner values into the result.
        box = any ? ExtendDoubleRect(box, p) : DoubleRectFromPoint(p);
        any = true;
    };
    for (int i = 0; i < Count(); ++i) {
        const TTrueTypePoint &p = Get(i), &next = PointAfter(i);
        if (p.OnCurve)
            add(p.Coordinate);
        else if (!next.OnCurve)
            add(MidPoint(p.Coordinate, next.Coordinate));
    }
    return box;
}

void TContourIterationBounding::AddSegment(const TContourSegment& aSegment) {
    const TDoubleRect b = SegmentBox(aSegment);
    // SegmentCount, not the box itself, tells whether there is something to unite with, because a
    // single point legitimately gives a box of zero size.
    BoundingBox = SegmentCount > 0 ? UnionDoubleRect(BoundingBox, b) : b;
    ++SegmentCount;
}

void TContourIterationBoundingSkewed::AddSegment(const TContourSegment& aSegment) {
    TContourSegment s = aSegment;
    // The points are mapped before the box is taken, since a slant moves the extremes of a curve;
    // mapping the corners of a finished box would give too large a result. The loop works on a
    // copy and includes points the segment type may not use.
    for (TCoordinatePoint* p : {&s.fPoint1, &s.fPoint2, &s.fPoint3, &s.fPoint4})
        *p = TransformPoint(fMatrix, *p);
    const TDoubleRect b = SegmentBox(s);
    BoundingBox = SegmentCount > 0 ? UnionDoubleRect(BoundingBox, b) : b;
    ++SegmentCount;
}

void TContourIterationContourLength::AddSegment(const TContourSegment& aSegment) {
    ContourLength += SegmentLength(aSegment);
}

void TContourIterationNextVerticalMovement::AddSegment(const TContourSegment& aSegment, bool& aAbort) {
    TContourSegment s = aSegment;
    // Rounding comes before the test, so a slight rise that disappears in rounding counts as flat
    // and the walk goes on to the next segment.
    s.RoundAll();
    const TScanDirection d = VerticalMovement(s);
    if (d == TScanDirection::sdUp || d == TScanDirection::sdDown) {
        ScanDirection = d;
        aAbort = true;
    }
}

TDoubleRect TContour::CalculateVisualBoundingBox() const {
    TContourIterationBounding work;
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
    return work.BoundingBox;
}

TDoubleRect TContour::VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const {
    TContourIterationBoundingSkewed work(aSkewRecord.Matrix());
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
    return work.BoundingBox;
}

bool TContour::IsTiny() const {
    const TDoubleRect box = CalculateFullBoundingBox();
    // Both sides must be small; a long hairline is not tiny. CompareEx uses this to skip the
    // direction test on such contours.
    return box.GetWidth() < 0.1 && box.GetHeight() < 0.1;
}

// The plain average of all points, controls included, not the centre of the area: adding points on
// one side shifts it. CompareEx can use it to cancel an offset because it compares contours with
// equal point counts.
TCoordinatePoint TContour::CalcCenter() const {
    if (Count() == 0) return {};
    double x = 0, y = 0;
    for (const TTrueTypePoint& p : fPoints) {
        x += p.Coordinate.X;
        y += p.Coordinate.Y;
    }
    return CoordinatePoint(x / Count(), y / Count());
}

double TContour::ContourLength() const {
    // Every segment counts once, the one from point 0 included.
    TContourIterationContourLength work;
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
    return work.ContourLength;
}

// Adds up how far the tangent turns on one trip round the contour. A simple closed outline comes
// to about 360 or -360, positive meaning clockwise to DirectionOfPieces. The clean-up at the start
// changes this contour, so const callers go through SignedTurningAngle, which works on a clone.
double TContour::TurningAngleSum() {
    DeleteRedundantPoints(0, 0);
    if (Count() < 3) return 0;
    TContourIterationContourDirection work;
    work.Init();
    IterateSegments([&](const TContourSegment& s, bool&) {
        // A curve turns inside itself as well as at its end, while a line turns only at the
        // junction. A clockwise square therefore gets its 360 from four junctions of 90.
        if (IsCurve(s)) work.AddAngleComplete(TurnDifference(s.AngleAtStart(), s.AngleAtEnd()));
        work.AddAngleComplete(JunctionTurn(s, s.GetNextSegment()));
    });
    return work.ContourAngle;
}

double TContour::SignedTurningAngle() const {
    return Clone()->TurningAngleSum();
}

namespace {

// The curve work the crossing test before a sure direction may spend: it walks every pair.
TSearchBudget DirectionBudget(const TContour& aContour) {
    // The allowance grows in step with the point count while the number of pairs grows with its
    // square, so large contours can run out. The cast keeps the product from overflowing an int.
    return {cDirectionVisitsFloor + cDirectionVisitsPerPoint * static_cast<long long>(aContour.Count())};
}

// Clockwise with the y axis up when the polygon through all points has a negative shoelace area.
TContourDirection AreaDirection(const TContour& aContour) {
    // Twice the signed area. The square (0,0), (0,10), (10,10), (10,0) sums to 0 - 100 - 100 + 0 =
    // -200 and is clockwise. An area of zero, as for an empty contour, is reported as clockwise
    // too.
    double twiceArea = 0;
    for (int i = 0, n = aContour.Count(); i < n; ++i) {
        const TCoordinatePoint& a = aContour.Get(i).Coordinate;
        const TCoordinatePoint& b = aContour.Get((i + 1) % n).Coordinate;
        twiceArea += a.X * b.Y - b.X * a.Y;
    }
    return twiceArea > 0 ? TContourDirection::cdCounterClockwise : TContourDirection::cdClockwise;
}

} // namespace

TSearchBudget DirectionSplitBudget(const TContour& aContour) {
    return {cDirectionWorkFloor + cDirectionWorkPerPoint * static_cast<long long>(aContour.Count()), false};
}

TContourDirection DirectionOfPieces(const TContour& aContour, TContourList& aPieces, bool aSpent) {
    // The pieces of a search cut short are not known to be simple: their turning says nothing.
    if (aSpent) return AreaDirection(aContour);
    if (aPieces.Count() == 1)
        return aPieces[0].SignedTurningAngle() >= 0 ? TContourDirection::cdClockwise
                                                    : TContourDirection::cdCounterClockwise;
    // Weighting by length keeps a small loop from outvoting the main outline: 900 units turning
    // 360 and 100 units turning -360 average 288, hence clockwise. No pieces, zero length and a
    // zero average all end up clockwise as well.
    double weighted = 0, total = 0;
    for (int i = 0; i < aPieces.Count(); ++i) {
        const double length = aPieces[i].ContourLength();
        weighted += aPieces[i].SignedTurningAngle() * length;
        total += length;
    }
    if (total > 0 && weighted / total < 0) return TContourDirection::cdCounterClockwise;
    return TContourDirection::cdClockwise;
}

// Gives a definite answer in all cases, falling back on the area when the split runs out of
// budget. Use ContourDirectionSure where a guess would do harm.
TContourDirection TContour::ContourDirection() const {
    TContourList pieces;
    TSearchBudget budget = DirectionSplitBudget(*this);
    pieces.SplitSelfIntersectingContour(*this, &budget);
    return DirectionOfPieces(*this, pieces, budget.Spent());
}

TContourDirection TContour::ContourDirectionSure() const {
    // HasSelfIntersection also says true when its budget runs out, so an undecided search ends
    // here as not calculated instead of as a direction.
    if (HasSelfIntersection()) return TContourDirection::cdNotCalculated;
    TContourList pieces;
    TSearchBudget budget = DirectionSplitBudget(*this);
    pieces.SplitSelfIntersectingContour(*this, &budget);
    if (budget.Spent() || pieces.Count() != 1) return TContourDirection::cdNotCalculated;
    const double angle = pieces[0].SignedTurningAngle();
    // A simple outline turns by about 360 either way, so a sum between -30 and 30 shows that the
    // angles did not add up and no direction is claimed.
    if (angle > 30) return TContourDirection::cdClockwise;
    if (angle < -30) return TContourDirection::cdCounterClockwise;
    return TContourDirection::cdNotCalculated;
}

TContourDirection TContour::StoreContourDirection() {
    fContourDirectionTmp = ContourDirection();
    return fContourDirectionTmp;
}

bool TContour::HasSelfIntersection() const {
    auto copy = Clone();
    // The order matters: extremes go in first, rounding may then drop points onto each other, and
    // the redundant points are deleted after that. Starting on an on-curve point lets the walk
    // begin at the start of a segment. All of it happens on a clone.
    copy->InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
    copy->RoundCoordinates();
    copy->DeleteRedundantPoints(0, 0);
    copy->StartWithON();
    // Without a crossing every pair is searched, and near-coincident curves cost a full curve search
    // each: one budget bounds the whole run.
    TSearchBudget budget = DirectionBudget(*this);
    TContourIterationSelfIntersecting work;
    work.Budget = &budget;
    int p = 0;
    while (p < copy->Count()) {
        const int start = p;
        // NextSegment moves p on to the following segment; nothing else in the loop advances it.
        // The start index is saved beforehand because the inner walk needs it.
        const TContourSegment s1 = copy->NextSegment(p);
        if (s1.SegmentType == stUndefined) continue;
        bool found = false;
        // Pairing a segment just with those that start after it tests a pair once and keeps the
        // segment from being tested against itself.
        copy->IterateSegmentRange(start + 1, copy->Count() - 1, [&](const TContourSegment& s2, bool& aAbort) {
            if (TestSegmentPair(s1, s2, work)) found = aAbort = true;
            if (budget.Spent()) aAbort = true;
        });
        // A search cut short has not ruled a crossing out.
        if (found || budget.Spent()) return true;
    }
    return false;
}

bool TContour::SelfIntersecting(TCoordinateList* aIntersectingPoints, bool aFindAllIntersections) const {
    // Only the flag and the points are asked for: the search may end once they are settled.
    return SearchSelfCrossings(*this, aIntersectingPoints, aFindAllIntersections, true).Found;
}

TIntersectionData TContour::FindFirstSelfIntersectingEx(TCoordinateList* aIntersectingPoints,
                                                        bool aFindAllIntersections) const {
    // The last argument differs from SelfIntersecting: the caller receives the whole intersection
    // record here, so the search may not end as soon as the flag and points are settled.
    return SearchSelfCrossings(*this, aIntersectingPoints, aFindAllIntersections, false);
}

bool TContour::SelfIntersectingOpenContour(TCoordinateList* aIntersectingPoints) const {
    TContourIterationSelfIntersecting work;
    work.TheIntersectingPoints = aIntersectingPoints;
    // Stopping at Count() - 2 leaves out the segment that would start at the last point and close
    // the contour. The inner walk begins where the outer segment ends, and no abort is set, so the
    // walk continues after a hit.
    IterateSegmentRange(0, Count() - 2, [&](const TContourSegment& s, bool&) {
        IterateSegmentRange(s.LastIndex, Count() - 2,
                            [&](const TContourSegment& s2, bool&) { TestSegmentPair(s, s2, work); });
    });
    return work.Intersecting;
}

TIntersectionData TContour::FindFirstSelfIntersecting() const {
    return FindFirstSelfIntersectingEx(nullptr, false);
}

bool TContour::EqualCoordinates(TCoordinateList* aIntersectingPoints) const {
    return SearchEqualCoordinates(*this, aIntersectingPoints);
}

bool TContour::OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                            TCoordinateList* aIntersectingPoints,
                                            TCoordinateList* aTouchingPoints) const {
    return SearchContourOverlaps(*this, aContour, aFindAllIntersections, aIntersectingPoints,
                                 aTouchingPoints);
}

// Counts how often the outline crosses a horizontal line through the point, and calls the point
// inside when the count to its left is odd. Extreme points are inserted into a clone first, so
// that curves run in one vertical direction between their ends.
bool TContour::PointInContour(const TCoordinatePoint& aPoint) const {
    if (Count() <= 2) return false;
    if (!TIntersecting::PointInRect(CalculateFullBoundingBox(), aPoint)) return false;
    auto copy = Clone();
    copy->InsertOnCurveExtremePoints(true, nullptr, true, false, TDoubleRect{});
    TContourIterationPointInContour work;
    work.Point = aPoint;
    // The line is finite, so the outline has to lie within five million units either side of zero
    // for its crossings to be found.
    work.VertLineDouble = {CoordinatePoint(-5000000, aPoint.Y), CoordinatePoint(5000000, aPoint.Y)};
    const TLineDouble& ray = work.VertLineDouble;
    copy->IterateSegments([&](const TContourSegment& s, bool&) {
        if (s.SegmentType == stPoint || s.SameLocation()) return;
        const TScanDirection movement = VerticalMovement(s);
        const bool moves = movement == TScanDirection::sdUp || movement == TScanDirection::sdDown;
        std::vector<TCoordinatePoint> crossings;
        if (s.SegmentType == stLine) {
            TCoordinatePoint cross;
            if (TIntersecting::IntersectingLines(ray, s.ToLine(), 1, s.Point1(), {}, cross))
                crossings.push_back(cross);
        } else {
            const TIntersectingLineBezier m = s.SegmentType == stQuadratic
                                                  ? TIntersecting::IntersectingBezierWithDoubleLine(
                                                        s.ToBezierRecQuadratic(), ray, 1, s.Point1(), {})
                                                  : TIntersecting::IntersectingBezierCubicWithDoubleLine(
                                                        s.ToBezierRecCubic(), ray, 1, s.Point1(), {});
            for (int i = 0; i < m.NumberOfIntersections; ++i)
                crossings.push_back(m.Match[i].Point);
        }
        // A curve met twice goes through the line and back, so both crossings count, even if its
        // ends are level and it has no vertical movement of its own.
        const bool bothCount = s.SegmentType != stLine && crossings.size() == 2;
        for (const TCoordinatePoint& cross : crossings) {
            bool counts = bothCount;
            if (!counts && moves) {
                // A crossing at the end of a segment counts when the outline goes on in the same
                // vertical direction. Rising through the vertex crosses the line; rising to it and
                // falling again merely touches it. Flat segments in between are skipped by the
                // search.
                if (!TIntersecting::SamePoint(cross, s.LastPoint(), 1e-8))
                    counts = true;
                else
                    counts = NextVerticalMovement(*copy, s.LastIndex % copy->Count()) == movement;
            }
            // A crossing exactly at the point counts as left. For a square from 0 to 100, the
            // point (0, 50) has one crossing on the left and is inside, while (100, 50) has two
            // and is outside.
            if (counts) ++(cross.X <= aPoint.X ? work.LeftCount : work.RightCount);
        }
    });
    return work.LeftCount % 2 == 1;
}

bool TContour::PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const {
    if (Count() <= 2) return false;
    if (!TIntersecting::PointInRectMargin(CalculateFullBoundingBox(), aPoint, aMargin)) return false;
    return FindSegmentAtPosition(aPoint, aMargin).Found;
}

double TContour::AngleAtIndex(int aIndex) const {
    const TContourSegment s = SegmentAt(aIndex);
    if (s.SegmentType == stUndefined || s.SegmentType == stPoint) return 0;
    const TContourSegment prev = SegmentBefore(*this, aIndex);
    // Both angles run into the point, one from each neighbour, so a straight continuation gives a
    // difference of 180. A negative difference is lifted by 360: c = 0 and b = 90 give 270.
    const double b = LineAngle(s.Point2(), s.Point1());
    const double c = LineAngle(prev.PointBeforeLast(), prev.LastPoint());
    double r = c - b;
    if (r > 360) r -= 360;
    if (r < 0) r += 360;
    return r;
}

bool TContour::AlmostHorizontalOrVerticalAtIndex(int aIndex) const {
    const TContourSegment s = SegmentAt(aIndex);
    if (s.SegmentType == stUndefined || s.SegmentType == stPoint) return false;
    const TContourSegment prev = SegmentBefore(*this, aIndex);
    // Shifts angles into the range from -45 up to but not including 315, so that values just below
    // 360 land next to 0: 355 becomes -5 and passes the ten-degree test, which it would otherwise
    // miss.
    auto bring = [](double a) {
        while (a < -45)
            a += 360;
        while (a >= 315)
            a -= 360;
        return a;
    };
    const double b = bring(LineAngle(s.Point2(), s.Point1()));
    const double c = bring(LineAngle(prev.PointBeforeLast(), prev.LastPoint()));
    auto near = [](double a, double target) { return std::fabs(a - target) <= 10; };
    auto horizontal = [&](double a) { return near(a, 90) || near(a, 270); };
    auto vertical = [&](double a) { return near(a, 0) || near(a, 180); };
    // Both sides must follow the same axis, so a square corner, horizontal on one side and
    // vertical on the other, gives false.
    return (horizontal(b) && horizontal(c)) || (vertical(b) && vertical(c));
}

bool TContour::CoordinateExists(const TCoordinatePoint& aCoordinate, bool aOnCurveOnly) const {
    for (const TTrueTypePoint& p : fPoints)
        if ((!aOnCurveOnly || p.OnCurve) && TIntersecting::SameRoundedPoint(p.Coordinate, aCoordinate))
            return true;
    return false;
}

bool TContour::HasPointNotInList(const TCoordinateList& aList, TCoordinatePoint* aPoint) const {
    auto check = [&](const TCoordinatePoint& p) {
        if (aList.Contains(p)) return false;
        if (aPoint) *aPoint = p;
        return true;
    };
    for (const TTrueTypePoint& p : fPoints)
        if (p.OnCurve && check(TIntersecting::RoundPoint(p.Coordinate))) return true;
    // After the on-curve points come midpoints: pass 0 takes neighbours that are both on the
    // curve, pass 1 those that are both off it, and mixed pairs are passed over. Midpoints are
    // looked up unrounded. aPoint receives the first miss and is left alone when there is none.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < Count(); ++i) {
            const TTrueTypePoint &a = Get(i), &b = PointAfter(i);
            if (a.OnCurve == (pass == 0) && b.OnCurve == (pass == 0) &&
                check(MidPoint(a.Coordinate, b.Coordinate)))
                return true;
        }
    return false;
}

bool TContour::Equals(const TContour& aOther) const {
    // Two empty contours are not equal here.
    if (fBezierCurve != aOther.fBezierCurve || Count() == 0 || Count() != aOther.Count()) return false;
    const int n = Count();
    for (int direction = 0; direction < 2; ++direction)
        for (int s = 0; s < n; ++s) {
            bool same = true;
            for (int i = 0; i < n && same; ++i) {
                // Tries each starting point in both directions, so the same outline matches
                // wherever it begins and whichever way it runs. Backwards with n = 4 and s = 1,
                // the partners are 1, 0, 3, 2.
                const TTrueTypePoint& a = Get(direction == 0 ? (s + i) % n : ((n + s - i) % n + n) % n);
                const TTrueTypePoint& b = aOther.Get(i);
                same = a.OnCurve == b.OnCurve && TIntersecting::SameRoundedPoint(a.Coordinate, b.Coordinate);
            }
            if (same) return true;
        }
    return false;
}

// Looks for the start index and direction that pair the points of both contours at the lowest
// score. A pairing is valid only if on-curve and off-curve points match throughout, so contours
// with equal counts can still have no match.
TComparedContours TContour::CompareEx(const TContour& aContour) const {
    TComparedContours result;
    if (Count() == 0 || Count() != aContour.Count()) {
        result.Valid = false;
        return result;
    }
    const int n = Count();
    const TCoordinatePoint c1 = CalcCenter(), c2 = aContour.CalcCenter();
    const TDoubleRect box1 = CalculateVisualBoundingBox(), box2 = aContour.CalculateVisualBoundingBox();
    // In C++ the remainder of a negative number is negative, hence the second step: n = 4, s = 0,
    // i = 3 backwards gives -3, then 1. Index -1, used for the point before the first, works the
    // same way.
    auto partner = [&](int s, int i, bool same) { return ((same ? s + i : s - i) % n + n) % n; };
    struct TBest {
        bool Valid = false;
        int Start = 0;
        double Score = 0;
    } best[2];
    for (int d = 0; d < 2; ++d) {
        const bool same = d == 0;
        for (int s = 0; s < n; ++s) {
            double score = 0;
            bool valid = true;
            for (int i = 0; i < n && valid; ++i) {
                const TTrueTypePoint &a = Get(i), &b = aContour.Get(partner(s, i, same));
                if (a.OnCurve != b.OnCurve) {
                    valid = false;
                    break;
                }
                const TCoordinatePoint &pa = PointBefore(i).Coordinate,
                                       &pb = aContour.Get(partner(s, i - 1, same)).Coordinate;
                // Subtracting each contour's own centre removes any offset between the masters,
                // and the box fractions below remove their difference in size. The midpoint
                // towards the previous point makes the edges count as well as the points.
                const TCoordinatePoint ma = MidPoint(a.Coordinate, pa).Subtract(c1);
                const TCoordinatePoint mb = MidPoint(b.Coordinate, pb).Subtract(c2);
                const TCoordinatePoint ra = Relative(a.Coordinate, box1), rb = Relative(b.Coordinate, box2);
                const double e = PointDistance(ra, rb);
                // The distance between the points weighs more the further apart their relative
                // positions are. With midpoints 10 apart, points 20 apart and e = 0.5, this step
                // adds 10 + 1.5 * 20 = 40.
                score += Length(ma.Subtract(mb)) +
                         (1 + e) * Length(a.Coordinate.Subtract(c1).Subtract(b.Coordinate.Subtract(c2)));
                // No term is negative, so a sum already above the best one cannot recover and the
                // start is dropped early.
                if (best[d].Valid && score > best[d].Score) valid = false;
            }
            if (!valid) continue;
            if (!best[d].Valid || GreaterNotSameValue(best[d].Score, score)) best[d] = {true, s, score};
        }
    }
    auto take = [&](int d) {
        result.Valid = true;
        result.SameDirection = d == 0;
        result.StartIndex = best[d].Start;
        result.Score = best[d].Score;
    };
    if (!best[0].Valid && !best[1].Valid)
        result.Valid = false;
    else if (!best[1].Valid)
        take(0);
    else if (!best[0].Valid)
        take(1);
    else if (LessOrSameValue(best[1].Score, best[0].Score) && !IsTiny() && !aContour.IsTiny()) {
        // Reached when the reversed pairing scores no worse. If both contours surely run the same
        // way, the forward pairing is kept regardless; if a direction differs or could not be
        // calculated, the reversal stands. The costly direction search runs in this case alone.
        const TContourDirection d1 = ContourDirectionSure(), d2 = aContour.ContourDirectionSure();
        const bool bothCW = d1 == TContourDirection::cdClockwise && d2 == TContourDirection::cdClockwise;
        const bool bothCCW =
            d1 == TContourDirection::cdCounterClockwise && d2 == TContourDirection::cdCounterClockwise;
        take(bothCW || bothCCW ? 0 : 1);
    } else
        take(0);
    return result;
}

double TContour::CalcContourMatchScore(const TComparedContours& aCompared, const TContour& aContour1,
                                       const TContour& aContour2, const TCoordinatePoint& aOffset1,
                                       const TCoordinatePoint& aOffset2) {
    const int n = aContour1.Count();
    // A sum of distances cannot be negative, so -1 marks contours that cannot be compared. The
    // Valid flag of aCompared is not consulted; callers have to check it.
    if (n == 0 || n != aContour2.Count()) return -1;
    double score = 0;
    for (int i = 0; i < n; ++i) {
        const int k =
            ((aCompared.SameDirection ? aCompared.StartIndex + i : aCompared.StartIndex - i) % n + n) % n;
        // Plain distances after the given offsets, without the midpoints and weights of CompareEx,
        // so the two scores are not on the same scale.
        score += Length(aContour1.Get(i).Coordinate.Subtract(aOffset1).Subtract(
            aContour2.Get(k).Coordinate.Subtract(aOffset2)));
    }
    return score;
}

double TContour::DistanceBetweenContours(const TContour& aContour) const {
    auto flatten = [](const TContour& aSource, TPolyPolyGon& aPolygon) {
        aPolygon.Scale = 1;
        aPolygon.xscale = aPolygon.yscale = 1;
        aPolygon.MinScale = 0.1;
        aPolygon.AddOutlines(aSource, 0.1);
    };
    TPolyPolyGon first, second;
    flatten(*this, first);
    flatten(aContour, second);
    // Each contour must flatten to exactly one polygon, otherwise -1 is returned. The result is
    // the smallest distance between polygon vertices, found by trying all pairs, so the work grows
    // with the product of the two point counts.
    if (first.NumberOfContours != 1 || second.NumberOfContours != 1) return -1;
    double best = -1;
    for (int i = 0; i < first.NumberOfPoints; ++i)
        for (int j = 0; j < second.NumberOfPoints; ++j) {
            const TPoint &a = first.PolysArray[size_t(i)], &b = second.PolysArray[size_t(j)];
            const double d = TIntersecting::DistanceBetweenPoints(a.X, a.Y, b.X, b.Y);
            if (best < 0 || d < best) best = d;
        }
    return best;
}

} // namespace fontengine
