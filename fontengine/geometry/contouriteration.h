// The work objects that segment walks fill: crossings of a contour with itself or another one,
// the turning-angle sum, and the extremes collected while a contour is rebuilt.
#pragma once

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/contourcrossings.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/geometry/intersecting.h"

namespace fontengine {

class TContourIterationSelfIntersecting {
public:
    TCoordinateList* TheIntersectingPoints = nullptr;
    bool FindAllIntersections = false;
    TIntersectionData IntersectionData;
    bool Intersecting = false;
    TSearchBudget* Budget = nullptr;    // shared by the curve searches of the pair tests when set
    TUniquePointAdder* Adder = nullptr; // adds to TheIntersectingPoints when set

    void SetIntersectionLines(const TContourSegment& aSegment1, const TContourSegment& aSegment2,
                              const TCoordinatePoint& aCrossPoint);
    void SetIntersectionLineBezier(const TContourSegment& aSegment1, const TContourSegment& aSegment2,
                                   const TIntersectingLineBezier& aMatches);
    void SetIntersectionBeziers(const TContourSegment& aSegment1, const TContourSegment& aSegment2,
                                const TIntersectingBeziers& aMatches);

private:
    void Record(const TContourSegment& aSegment1, const TContourSegment& aSegment2,
                const TCoordinatePoint& aPoint, double aT1, double aT2);
};

class TContourIterationIntersecting {
public:
    TCoordinateList* TheIntersectingPoints = nullptr;
    TCoordinateList* TouchingPoints = nullptr;
    TUniquePointAdder* Adder = nullptr;         // adds to TheIntersectingPoints when set
    TUniquePointAdder* TouchingAdder = nullptr; // adds to TouchingPoints when set
    bool FindAllIntersections = false;
    bool Intersecting = false;
    bool SimilarCurve = false;

    void Init() {
        Intersecting = false;
        SimilarCurve = false;
    }
    // Tells a true crossing from two paths that only touch there.
    void ProcessMatch(const TCoordinatePoint& aCrossPoint, const TContourSegment& aSegment1,
                      const TContourSegment& aSegment2);
};

class TContourIterationContourDirection {
public:
    double ContourAngle = 0;
    double PreviousAngle = 0;
    bool FirstAngle = true;
    bool LastAngle = false;
    bool Done = false;

    void Init() {
        Done = false;
        FirstAngle = true;
        LastAngle = false;
    }
    void AddAngleComplete(double aAngle) { ContourAngle += aAngle; }
    void AddAngle(double aAngle);
};

// Base of the work objects that build a new contour while a walk goes along the old one.
class TContourIterationContourBase {
public:
    explicit TContourIterationContourBase(TBezierCurve aBezierCurve) : Contour(aBezierCurve) {}
    virtual ~TContourIterationContourBase() = default;
    TContour Contour;
};

// Collects the extremes of curves and, when asked to, rebuilds the contour with on-curve points there.
class TContourIterationExtremes : public TContourIterationContourBase {
public:
    using TContourIterationContourBase::TContourIterationContourBase;

    bool PerformMethod = false;
    TCoordinateList* ExtremePoints = nullptr;
    bool Local = false;
    bool Round = false;
    TDoubleRect BoundingBox;
    int ExtremesCount = 0;

    void AddToExtremeList(const TCoordinatePoint& aPoint) {
        ++ExtremesCount;
        if (ExtremePoints) ExtremePoints->AddCoordinateUnique(aPoint);
    }
    void PerformAddToContour(const TCoordinatePoint& aPoint, bool aOnCurve) {
        if (PerformMethod) Contour.AddNewCoordinatePoint(aPoint, aOnCurve);
    }
};

// Rebuilds a contour in the other curve flavour: lines stay, quadratics are elevated exactly, cubics
// become quadratics within Tolerance.
class TContourIterationConvertBezier : public TContourIterationContourBase {
public:
    using TContourIterationContourBase::TContourIterationContourBase;
    double Tolerance = 0;
    void AddSegment(const TContourSegment& aSegment);

protected:
    virtual void AddCubic(const TContourSegment& aSegment);
};

// The same with a fixed number of quadratic pieces per segment, so that compatible masters stay
// compatible; MaxSegments holds the counts by segment index.
class TContourIterationCompatConvertApply : public TContourIterationConvertBezier {
public:
    using TContourIterationConvertBezier::TContourIterationConvertBezier;
    const TIntegerList* MaxSegments = nullptr;
    int Index = 0;
    void AddSegment(const TContourSegment& aSegment) {
        TContourIterationConvertBezier::AddSegment(aSegment);
        ++Index;
    }

protected:
    void AddCubic(const TContourSegment& aSegment) override;
};

// The union of the segments' boxes: a point gives a box of zero size, a curve its true extent.
class TContourIterationBounding {
public:
    TDoubleRect BoundingBox;
    int SegmentCount = 0;
    void AddSegment(const TContourSegment& aSegment);
};

// The same after mapping every segment point through fMatrix.
class TContourIterationBoundingSkewed {
public:
    explicit TContourIterationBoundingSkewed(const TCM& aMatrix) : fMatrix(aMatrix) {}
    TCM fMatrix;
    TDoubleRect BoundingBox;
    int SegmentCount = 0;
    void AddSegment(const TContourSegment& aSegment);
};

// The sum of the segments' lengths.
class TContourIterationContourLength {
public:
    double ContourLength = 0;
    void AddSegment(const TContourSegment& aSegment);
};

enum class TScanDirection { sdUndefined, sdHorizontal, sdUp, sdDown };

// The first segment that goes up or down, its points rounded; the walk stops there.
class TContourIterationNextVerticalMovement {
public:
    TScanDirection ScanDirection = TScanDirection::sdUndefined;
    void AddSegment(const TContourSegment& aSegment, bool& aAbort);
};

// Crossings of a horizontal test line through Point with the contour, counted on either side.
class TContourIterationPointInContour {
public:
    TCoordinatePoint Point;
    TLineDouble VertLineDouble;
    int LeftCount = 0;
    int RightCount = 0;
};

// Whether and where a position lies on the outline within Margin: the first segment found.
class TContourIterationPointOnOutline {
public:
    TCoordinatePoint Point;
    TCoordinatePoint PointEnd;
    double Margin = 0;
    bool OnlyHorizontalOrVertical = false;
    bool Found = false;
    bool Process = false;
    bool ProcessMove = false;
    int PointIndex = -1;
    // Where it was found: the segment, the curve parameter and the nearest point on it.
    TContourSegment Segment;
    double T = 0;
    TCoordinatePoint Nearest;
    void AddSegment(const TContourSegment& aSegment, bool& aAbort);
};

// Curve control points and ends that lie suspiciously close to a straight run.
class TContourIterationCheckRedundantPointsCubic {
public:
    int ContourIndex = 0;
    TPointSelection* SuspiciousPoints = nullptr;
    bool PointsRounded = true;
    bool AllowOnCurveDiagonals = false;
    bool AllowOffCurveDiagonals = false;
    double TheMaximumRedundantOnCurvePointDistance = 0;
    double TheMaximumRedundantOffCurvePointDistance = 0;
};

// The quadratic piece counts per segment for a compatible conversion of several masters: each
// entry is the most any master needs at that segment.
class TContourIterationCompatConvertInit {
public:
    double Tolerance = 0;
    TIntegerList* MaxSegments = nullptr;
    int Index = 0;
    void AddSegment(const TContourSegment& aSegment);
};

// The crossing test of two segments of one contour; shared points of neighbours are excluded.
bool TestSegmentPair(const TContourSegment& aS1, const TContourSegment& aS2,
                     TContourIterationSelfIntersecting& aWork);

} // namespace fontengine
