/*
 * Runs the outline checks on demand and keeps their results until they are dropped. Each reader in
 * the header goes through Update, which returns at once while fFieldsCalculated is set. Invalidate
 * lowers that flag and empties the lists in one go; Update clears nothing itself and relies on
 * this. The readers return references to the members, so one held across Invalidate shows an empty
 * list until a reader is called again.
 */
#include "fontengine/outlines/outlineissues.h"

#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

void TOutlineIssues::Invalidate() {
    fFieldsCalculated = false;
    fSelfIntersectingContours.Clear();
    fIntersectingContours.Clear();
    fIntersectingContoursPoints.Clear();
    fIntersectingComponents.Clear();
    fIntersectingComponentsPoints.Clear();
    fDuplicateKnots.Clear();
    fGlyphsWithOffCurveExtremes.Clear();
    fOffCurveExtremePoints.Clear();
    fRedundantPoints.Clear();
    fSuspiciousPoints.Clear();
    fOneAndTwoPointsContours.Clear();
    fContoursWrongDirection.Clear();
    fContoursOverlapping.Clear();
    fDuplicateGlyphs.Clear();
    fEmptyComposites.Clear();
    fDuplicateContours.Clear();
}

void TOutlineIssues::Update() {
    if (fFieldsCalculated) return;
    // Marked first: a check that raises leaves what the lists hold so far until the next change.
    fFieldsCalculated = true;
    // Counted before the checks, so a run that raises, or one that finds no outline, counts too.
    ++fCalculations;
    using O = TOutlineValidationOptions;
    // The outline is fetched before every step: a check may not keep it, but nothing here
    // replaces it either.
    auto outline = [this]() { return fOwner ? fOwner->Outline() : nullptr; };
    // Without an owner or outline every list stays empty and still passes as calculated; an
    // outline arriving later shows up only after Invalidate.
    if (TOutlineBase* o = outline())
        o->CheckIntersectingContours(&fSelfIntersectingContours, &fIntersectingContours,
                                     &fIntersectingContoursPoints);
    if (TOutlineBase* o = outline())
        o->CheckIntersectingCompositeGlyphComponents(fIntersectingComponents, &fIntersectingComponentsPoints);
    if (TOutlineBase* o = outline()) o->CheckDuplicateKnots(fDuplicateKnots);
    if (TOutlineBase* o = outline())
        o->NeedsAddOnCurveExtremes(fGlyphsWithOffCurveExtremes, &fOffCurveExtremePoints,
                                   O::LocalOffCurveExtremes);
    if (TOutlineBase* o = outline())
        o->CheckRedundantPoints(&fRedundantPoints, &fSuspiciousPoints, O::AllowOnCurveDiagonals,
                                O::AllowOffCurveDiagonals, O::MaximumRedundantOnCurvePointDistance,
                                O::MaximumRedundantOffCurvePointDistance);
    if (TOutlineBase* o = outline()) {
        o->NeedsRemoveContoursWithOneAndTwoPoints(fOneAndTwoPointsContours);
        // This list, the wrong directions, the duplicate glyphs and the empty composites are put
        // in index order; the other lists stay as their check left them.
        fOneAndTwoPointsContours.SortByIndex();
    }
    if (TOutlineBase* o = outline()) {
        // The overlapping contours keep the order the check found them in.
        o->CheckContourDirection(fContoursWrongDirection, &fContoursOverlapping);
        fContoursWrongDirection.SortByIndex();
    }
    if (TOutlineBase* o = outline()) {
        o->CheckDuplicateCompositeGlyphs(fDuplicateGlyphs);
        fDuplicateGlyphs.SortByIndex();
    }
    if (TOutlineBase* o = outline()) {
        o->CheckEmptyComposites(fEmptyComposites);
        fEmptyComposites.SortByIndex();
    }
    if (TOutlineBase* o = outline()) o->CheckDuplicateContours(fDuplicateContours);
}

} // namespace fontengine
