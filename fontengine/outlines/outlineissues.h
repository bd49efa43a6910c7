// The validation results of one layer's outline: sixteen lists filled together by the outline's
// ten checks the first time any of them is read after a change, and kept until the next change.
#pragma once

#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/geometry/selectionlists.h"

namespace fontengine {

class TBaseGlyphLayer;

// Process-wide settings handed to two of the checks. Nothing in the program changes them.
struct TOutlineValidationOptions {
    static inline bool LocalOffCurveExtremes = false;
    static inline bool AllowOnCurveDiagonals = false;
    static inline bool AllowOffCurveDiagonals = false;
    static inline double MaximumRedundantOnCurvePointDistance = 0;
    static inline double MaximumRedundantOffCurvePointDistance = 0;
};

class TOutlineIssues {
public:
    explicit TOutlineIssues(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {}
    TOutlineIssues(const TOutlineIssues&) = delete;
    TOutlineIssues& operator=(const TOutlineIssues&) = delete;

    // Empties every list; the next read runs the checks again.
    void Invalidate();
    bool Calculated() const { return fFieldsCalculated; }
    // How often the checks ran: each read after a change runs them once.
    int Calculations() const { return fCalculations; }

    const TContourSelection& SelfIntersectingContours() { return Update(), fSelfIntersectingContours; }
    const TContourSelection& IntersectingContours() { return Update(), fIntersectingContours; }
    const TCoordinateList& IntersectingContoursPoints() { return Update(), fIntersectingContoursPoints; }
    const TGlyphSelection& IntersectingComponents() { return Update(), fIntersectingComponents; }
    const TCoordinateList& IntersectingComponentsPoints() { return Update(), fIntersectingComponentsPoints; }
    const TPointSelection& DuplicateKnots() { return Update(), fDuplicateKnots; }
    const TGlyphSelection& GlyphsWithOffCurveExtremes() { return Update(), fGlyphsWithOffCurveExtremes; }
    const TCoordinateList& OffCurveExtremePoints() { return Update(), fOffCurveExtremePoints; }
    const TPointSelection& RedundantPoints() { return Update(), fRedundantPoints; }
    const TPointSelection& SuspiciousPoints() { return Update(), fSuspiciousPoints; }
    const TContourSelection& OneAndTwoPointsContours() { return Update(), fOneAndTwoPointsContours; }
    const TContourSelection& ContoursWrongDirection() { return Update(), fContoursWrongDirection; }
    const TContourSelection& ContoursOverlapping() { return Update(), fContoursOverlapping; }
    const TGlyphSelection& DuplicateGlyphs() { return Update(), fDuplicateGlyphs; }
    const TGlyphSelection& EmptyComposites() { return Update(), fEmptyComposites; }
    const TContourSelection& DuplicateContours() { return Update(), fDuplicateContours; }

private:
    void Update();

    TBaseGlyphLayer* fOwner;
    bool fFieldsCalculated = false;
    int fCalculations = 0;
    TContourSelection fSelfIntersectingContours;
    TContourSelection fIntersectingContours;
    TCoordinateList fIntersectingContoursPoints;
    TGlyphSelection fIntersectingComponents;
    TCoordinateList fIntersectingComponentsPoints;
    TPointSelection fDuplicateKnots;
    TGlyphSelection fGlyphsWithOffCurveExtremes;
    TCoordinateList fOffCurveExtremePoints;
    TPointSelection fRedundantPoints;
    TPointSelection fSuspiciousPoints;
    TContourSelection fOneAndTwoPointsContours;
    TContourSelection fContoursWrongDirection;
    TContourSelection fContoursOverlapping;
    TGlyphSelection fDuplicateGlyphs;
    TGlyphSelection fEmptyComposites;
    TContourSelection fDuplicateContours;
};

} // namespace fontengine
