// Flattening quadratic contours into integer polygons laid out for a multi-polygon draw call (one
// point array, one count array), and refitting a contour with fewer curves within a tolerance.
#pragma once

#include "fontengine/geometry/contour.h"

#include <memory>
#include <vector>

namespace fontengine {

class TPolyPolyGon {
public:
    void Clear();
    // Appends the contour as one polygon; aScale is the subdivision scale (chords of at most 1/aScale).
    void AddOutlines(const TContour& aContour, double aScale);
    void CloseOutline();
    // The contour's box in device coordinates, unrounded.
    TDoubleRect CalculateBoundingRect(const TContour& aContour);

    bool CalculateExactBounding = false;
    bool StartCalculateBoundingRect = false;
    int NumberOfPoints = 0;
    int NumberOfContours = 0;
    int tmpNumberOfPoints = 0;
    TCoordinatePoint PreviousPoint;
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    double MinScale = 1.0;
    std::vector<TPoint> PolysArray;
    std::vector<int> PolyCountsArray;
    TPoint Origin;
    double Scale = 1;
    int OffsetX = 0, OffsetY = 0;
    double xscale = 1, yscale = 1, scale01 = 0, scale10 = 0;
    TRect DestRect;

private:
    struct TSink;
    TCoordinatePoint Device(const TCoordinatePoint& aPoint) const;
    void Walk(const TContour& aContour, double aScale, TSink& aSink);
};

// One run of curves between corners and extremes, refitted on its own.
class TOutlineSegment {
public:
    explicit TOutlineSegment(TBezierCurve aBezierCurve) : fBezierCurve(aBezierCurve) {}

    void AddPoint(const TTrueTypePoint& aPoint) {
        Points.push_back(std::make_unique<TTrueTypePoint>(aPoint.Coordinate, aPoint.OnCurve));
    }
    void Assign(const TOutlineSegment& aSource);
    // Appends every point but the last, which starts the next run.
    void AddToContour(TContour& aContour) const;
    void OptimizeSegment(double aTolerance);

    bool fFast = true;
    TBezierCurve fBezierCurve;
    std::vector<std::unique_ptr<TTrueTypePoint>> Points;
};

class TOutlineOptimizer {
public:
    void OptimizeOutline(TContour& aContour);

    std::vector<std::unique_ptr<TOutlineSegment>> Segments;
    double Tolerance = 1.0;

private:
    void OptimizeQuadratic(TContour& aContour);
    void OptimizeCubic(TContour& aContour);
    void RebuildFromRuns(TContour& aContour);
};

} // namespace fontengine
