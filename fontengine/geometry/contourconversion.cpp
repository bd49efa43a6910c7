// Changing a contour's curve flavour, and the compatible cubic-to-quadratic conversion of masters.
#include "fontengine/geometry/contour.h"

#include "foundation/listsupport.h"

#include <algorithm>

namespace fontengine {

namespace {

using enum TSegmentType;

// Elevates a quadratic segment; an implied end becomes a real on-curve point through the next segment.
void AddElevated(TContour& aTarget, const TContourSegment& aSegment) {
    aTarget.AddCubicABC(ElevateQuadratic(aSegment.fPoint1, aSegment.fPoint2, aSegment.fPoint3));
}

} // namespace

void TContour::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
    if (fBezierCurve == aBezierCurve) return;
    ConvertFlavour(aBezierCurve, aTolerance);
}

void TContour::ConvertFlavour(TBezierCurve aBezierCurve, double aTolerance) {
    TContour target(aBezierCurve);
    target.SetClosed(fClosed);
    IterateSegments([&](const TContourSegment& s, bool&) {
        switch (s.SegmentType) {
        case stPoint:
        case stLine:
            target.AddNewCoordinatePoint(s.fPoint1, true);
            break;
        case stQuadratic:
            AddElevated(target, s);
            break;
        case stCubic:
            CubicToQuadratics(target, s.ToBezierRecCubic(), aTolerance);
            break;
        default:
            break;
        }
    });
    Assign(target);
    ChangeDirection();
    StartWithON();
}

void TContour::CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance) const {
    int index = 0;
    IterateSegments([&](const TContourSegment& s, bool&) {
        const int n = s.SegmentType == stCubic ? QuadraticPieceCount(s.ToBezierRecCubic(), aTolerance) : 1;
        if (index < aMaxSegments.Count())
            aMaxSegments[index] = std::max(aMaxSegments[index], n);
        else
            aMaxSegments.Add(n);
        ++index;
    });
}

void TContour::CompatConvertToQuadraticApply(const TIntegerList& aMaxSegments, double aTolerance) {
    TContour target(bcQuadraticTTF);
    int index = 0;
    IterateSegments([&](const TContourSegment& s, bool&) {
        switch (s.SegmentType) {
        case stPoint:
        case stLine:
            target.AddNewCoordinatePoint(s.fPoint1, true);
            break;
        case stQuadratic:
            AddElevated(target, s);
            break;
        case stCubic:
            if (index >= aMaxSegments.Count()) RaiseListIndexError(index);
            AddCubicAsQuadratics(target, s.ToBezierRecCubic(), aTolerance, aMaxSegments[index]);
            break;
        default:
            break;
        }
        ++index;
    });
    Assign(target);
    ChangeDirection();
}

} // namespace fontengine
