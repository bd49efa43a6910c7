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

// The crossing test of two segments of one contour; shared points of neighbours are excluded.
bool TestSegmentPair(const TContourSegment& aS1, const TContourSegment& aS2,
                     TContourIterationSelfIntersecting& aWork);

} // namespace fontengine
