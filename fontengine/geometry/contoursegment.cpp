// Operations of the segment record: its points, neighbours, tangents, rounding and conversions.
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/curvehelpers.h"
#include "fontengine/geometry/intersecting.h"

namespace fontengine {

namespace {

using enum TSegmentType;

bool IsCurve(TSegmentType t) {
    return t == stQuadratic || t == stCubic;
}

} // namespace

TCoordinatePoint TContourSegment::Point1() const {
    // Point1 to Point4 give a stored point only when the segment type uses it and a default point
    // otherwise, so callers can ask for one without testing the type first.
    return SegmentType == stUndefined ? TCoordinatePoint{} : fPoint1;
}

TCoordinatePoint TContourSegment::Point2() const {
    return SegmentType == stLine || IsCurve(SegmentType) ? fPoint2 : TCoordinatePoint{};
}

TCoordinatePoint TContourSegment::Point3() const {
    return IsCurve(SegmentType) ? fPoint3 : TCoordinatePoint{};
}

TCoordinatePoint TContourSegment::Point4() const {
    return SegmentType == stCubic ? fPoint4 : TCoordinatePoint{};
}

TCoordinatePoint TContourSegment::LastPoint() const {
    switch (SegmentType) {
    case stLine:
        return fPoint2;
    case stQuadratic:
        return fPoint3;
    case stCubic:
        return fPoint4;
    default:
        return {};
    }
}

TCoordinatePoint TContourSegment::PointBeforeLast() const {
    switch (SegmentType) {
    case stPoint:
    case stLine:
        return fPoint1;
    case stQuadratic:
        return fPoint2;
    case stCubic:
        return fPoint3;
    default:
        return {};
    }
}

// Gives a direction at the start even when the control point sits on the start point. For a curve
// this is a sample taken near the start of the curve itself; for a line it is the other end.
TCoordinatePoint TContourSegment::PointCloseToStart() const {
    switch (SegmentType) {
    case stLine:
        return fPoint2;
    case stQuadratic:
        return QuadraticStartSample(ToBezierRecQuadratic());
    case stCubic:
        return CubicStartSample(ToBezierRecCubic());
    default:
        return fPoint1;
    }
}

TCoordinatePoint TContourSegment::PointCloseToEnd() const {
    switch (SegmentType) {
    case stLine:
        return fPoint1;
    case stQuadratic:
        return QuadraticEndSample(ToBezierRecQuadratic());
    case stCubic:
        return CubicEndSample(ToBezierRecCubic());
    default:
        return fPoint1;
    }
}

// A cubic's successor starts three places on. Otherwise one place on is tried first: behind a
// quadratic that is its control point, where no segment starts, so an undefined answer leads to
// one more step. Indices wrap at the contour's end.
TContourSegment TContourSegment::GetNextSegment() const {
    int index = FirstIndex + (SegmentType == stCubic ? 3 : 1);
    TContourSegment next = Source->SegmentAt(index % Source->Count());
    if (next.SegmentType == stUndefined) next = Source->SegmentAt((index + 1) % Source->Count());
    return next;
}

// Steps back until a segment starts there. Three steps are enough, because a cubic's start lies
// behind its two control points; the third answer is returned whatever its type.
TContourSegment TContourSegment::GetPrevSegment() const {
    for (int back = 1; back <= 3; ++back) {
        const TContourSegment prev = Source->SegmentAt(Source->RealIndex(FirstIndex - back));
        if (prev.SegmentType != stUndefined || back == 3) return prev;
    }
    return {};
}

bool TContourSegment::IsFirstSegment() const {
    return FirstIndex == 0 && !HasVirtual(vpFirst);
}

bool TContourSegment::IsLastSegment() const {
    // LastIndex may run past the end without being wrapped. In a contour of 8 points a closing
    // line from 7 has LastIndex 8, and 8 % 8 = 0 marks it as the one that returns to the start.
    return LastIndex % Source->Count() == 0 && !HasVirtual(vpLast);
}

bool TContourSegment::InRange(int aIndex) const {
    // A segment that wraps covers indices on both sides of the seam. With 8 points, FirstIndex 6
    // and LastIndex 8, index 0 is in range since 8 % 8 >= 0, while index 1 is not.
    if (aIndex < FirstIndex && LastIndex >= Source->Count()) return LastIndex % Source->Count() >= aIndex;
    return FirstIndex <= aIndex && aIndex <= LastIndex;
}

bool TContourSegment::IsLastIndex(int aIndex) const {
    return aIndex == LastIndex % Source->Count();
}

int TContourSegment::OffsetFromFirstIndex(int aOffset) const {
    return (FirstIndex + aOffset) % Source->Count();
}

// When the second point coincides with the start there is no direction between them, so a sample
// from the curve replaces it. Both angle methods pass the inner point first and the end point
// second, which keeps their results comparable.
double TContourSegment::AngleAtStart() const {
    const TCoordinatePoint second =
        TIntersecting::SamePointEx(Point2(), Point1()) ? PointCloseToStart() : Point2();
    return LineAngle(second, Point1());
}

double TContourSegment::AngleAtEnd() const {
    const TCoordinatePoint before =
        TIntersecting::SamePointEx(PointBeforeLast(), LastPoint()) ? PointCloseToEnd() : PointBeforeLast();
    return LineAngle(before, LastPoint());
}

bool TContourSegment::PointIsFirst(const TCoordinatePoint& aPoint) const {
    return TIntersecting::SamePointIntersecting(aPoint, Point1());
}

bool TContourSegment::PointIsLast(const TCoordinatePoint& aPoint) const {
    return TIntersecting::SamePointIntersecting(aPoint, LastPoint());
}

// True when the segment has shrunk to one place. The control points must coincide too, since a
// curve with equal ends can still form a loop. Types other than lines and curves give false.
bool TContourSegment::SameLocation() const {
    switch (SegmentType) {
    case stLine:
        return TIntersecting::SamePointEx(fPoint1, fPoint2);
    case stQuadratic:
        return TIntersecting::SamePointEx(fPoint1, fPoint2) && TIntersecting::SamePointEx(fPoint1, fPoint3);
    case stCubic:
        return TIntersecting::SamePointEx(fPoint1, fPoint2) && TIntersecting::SamePointEx(fPoint1, fPoint3) &&
               TIntersecting::SamePointEx(fPoint1, fPoint4);
    default:
        return false;
    }
}

// Flattens a curve by moving its control points half-way to the middle of the chord; the ends
// stay. With (0,0), (10,20), (20,0) the middle is (10,0) and the control point becomes (10,10).
// Lines and points are unchanged.
void TContourSegment::Pull() {
    const TCoordinatePoint m = MidPoint(Point1(), LastPoint());
    if (SegmentType == stQuadratic) fPoint2 = MidPoint(fPoint2, m);
    if (SegmentType == stCubic) {
        fPoint2 = MidPoint(fPoint2, m);
        fPoint3 = MidPoint(fPoint3, m);
    }
}

void TContourSegment::RoundAll() {
    auto round = [](TCoordinatePoint& p) { p = TIntersecting::RoundPoint(p); };
    switch (SegmentType) {
    case stPoint:
        round(fPoint1);
        break;
    case stLine:
        round(fPoint1);
        round(fPoint2);
        break;
    case stQuadratic:
        // A virtual end of a quadratic keeps its unrounded position; RoundAllIncludingVirtual is
        // the variant that rounds it as well.
        if (!HasVirtual(vpFirst)) round(fPoint1);
        round(fPoint2);
        if (!HasVirtual(vpLast)) round(fPoint3);
        break;
    case stCubic:
        round(fPoint1);
        round(fPoint2);
        round(fPoint3);
        round(fPoint4);
        break;
    default:
        break;
    }
}

void TContourSegment::RoundAllIncludingVirtual() {
    for (TCoordinatePoint* p : {&fPoint1, &fPoint2, &fPoint3, &fPoint4})
        *p = TIntersecting::RoundPoint(*p);
}

// The type must match exactly: asking for the wrong curve throws instead of building one from
// points the segment does not use.
TBezierQuadratic TContourSegment::ToBezierRecQuadratic() const {
    if (SegmentType != stQuadratic) throw EContourException("Wrong bezier curver type");
    return {fPoint1, fPoint2, fPoint3};
}

TBezierCubic TContourSegment::ToBezierRecCubic() const {
    if (SegmentType != stCubic) throw EContourException("Wrong bezier curver type");
    return {fPoint1, fPoint2, fPoint3, fPoint4};
}

} // namespace fontengine
