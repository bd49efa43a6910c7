// Changing a contour's curve flavour, and the compatible cubic-to-quadratic conversion of masters.
#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/contouriteration.h"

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

void TContourIterationConvertBezier::AddSegment(const TContourSegment& s) {
    switch (s.SegmentType) {
    case stPoint:
    case stLine:
        Contour.AddNewCoordinatePoint(s.fPoint1, true);
        break;
    case stQuadratic:
        AddElevated(Contour, s);
        break;
    case stCubic:
        AddCubic(s);
        break;
    default:
        break;
    }
}

void TContourIterationConvertBezier::AddCubic(const TContourSegment& s) {
    CubicToQuadratics(Contour, s.ToBezierRecCubic(), Tolerance);
}

void TContourIterationCompatConvertApply::AddCubic(const TContourSegment& s) {
    if (!MaxSegments || Index >= MaxSegments->Count()) RaiseListIndexError(Index);
    AddCubicAsQuadratics(Contour, s.ToBezierRecCubic(), Tolerance, (*MaxSegments)[Index]);
}

void TContour::ConvertFlavour(TBezierCurve aBezierCurve, double aTolerance) {
    TContourIterationConvertBezier work(aBezierCurve);
    work.Tolerance = aTolerance;
    work.Contour.SetClosed(fClosed);
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
    Assign(work.Contour);
    ChangeDirection();
    StartWithON();
}

void TContourIterationCompatConvertInit::AddSegment(const TContourSegment& aSegment) {
    const int n =
        aSegment.SegmentType == stCubic ? QuadraticPieceCount(aSegment.ToBezierRecCubic(), Tolerance) : 1;
    if (Index < MaxSegments->Count())
        (*MaxSegments)[Index] = std::max((*MaxSegments)[Index], n);
    else
        MaxSegments->Add(n);
    ++Index;
}

void TContour::CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance) const {
    TContourIterationCompatConvertInit work;
    work.Tolerance = aTolerance;
    work.MaxSegments = &aMaxSegments;
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
}

void TContour::CompatConvertToQuadraticApply(const TIntegerList& aMaxSegments, double aTolerance) {
    TContourIterationCompatConvertApply work(bcQuadraticTTF);
    work.Tolerance = aTolerance;
    work.MaxSegments = &aMaxSegments;
    IterateSegments([&](const TContourSegment& s, bool&) { work.AddSegment(s); });
    Assign(work.Contour);
    ChangeDirection();
}

} // namespace fontengine
