// The validation checks and the interpolation compatibility of the simple and composite outline
// kinds. Simple outlines ask their contour list; composites place their members one by one.
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <cmath>
#include <vector>

namespace fontengine {

// ---- Simple outline ------------------------------------------------------------------------------

bool TOutlineSimple::CheckIntersectingContours(TContourSelection* aSelfIntersecting,
                                               TContourSelection* aIntersecting, TCoordinateList* aPoints) {
    // The verdict is also stored in fHasOverlap, so the check changes the outline's state besides
    // filling the selections.
    const bool found = Decoded().CheckIntersectingContours(aSelfIntersecting, aIntersecting, aPoints);
    fHasOverlap = found ? THasOverlap::hoYes : THasOverlap::hoNo;
    return found;
}

bool TOutlineSimple::CheckDuplicateKnots(TPointSelection& aKnots) {
    return Decoded().CheckDuplicateKnots(aKnots);
}

bool TOutlineSimple::NeedsAddOnCurveExtremes(TGlyphSelection& /*aGlyphs*/, TCoordinateList* aPoints,
                                             bool aLocal) {
    // With aLocal the box stays empty, as the search is told to work without it; otherwise the
    // contours are all measured against the on-curve box of the whole outline.
    const TDoubleRect box = aLocal ? TDoubleRect{} : BoundingBoxOn();
    bool found = false;
    for (int i = 0; i < Decoded().Count(); ++i) {
        // The search inserts nothing without PerformMethod, but it works on a contour it may edit.
        std::unique_ptr<TContour> copy = Decoded().Get(i).Clone();
        // The |= does not short-circuit, so every contour is searched even after a hit and aPoints
        // can gather the points of them all.
        found |= copy->InsertOnCurveExtremePoints(false, aPoints, aLocal, true, box);
    }
    return found;
}

bool TOutlineSimple::CheckRedundantPoints(TPointSelection* aRedundant, TPointSelection* aSuspicious,
                                          bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                          double aMaxOnCurveDistance, double aMaxOffCurveDistance) {
    return Decoded().CheckRedundantPoints(aRedundant, aSuspicious, aAllowOnCurveDiagonals,
                                          aAllowOffCurveDiagonals, aMaxOnCurveDistance, aMaxOffCurveDistance);
}

bool TOutlineSimple::NeedsRemoveContoursWithOneAndTwoPoints(TContourSelection& aContours) {
    return Decoded().NeedsRemoveContoursWithOneAndTwoPoints(aContours);
}

bool TOutlineSimple::CheckContourDirection(TContourSelection& aWrongDirection,
                                           TContourSelection* aOverlapping) {
    return Decoded().CheckContourDirection(aWrongDirection, aOverlapping);
}

bool TOutlineSimple::CheckDuplicateContours(TContourSelection& aDuplicates) {
    return Decoded().CheckDuplicateContours(aDuplicates);
}

bool TOutlineSimple::HasAlmostSmoothConnections(TPointSelection& aPoints) {
    return Decoded().HasAlmostSmoothConnections(aPoints);
}

// Compares structure only: the number of contours and the points in each, in order. Contours of 4
// and 7 points do not match contours of 7 and 4. Coordinates, on-curve flags and direction are not
// looked at; Compatible goes further.
bool TOutlineSimple::CompatibleBasic(const TOutlineBase& aOutline) const {
    // The kind must be checked before the static_cast below, since the reference may be to any
    // outline kind.
    if (aOutline.GlyphType() != TGlyphType::gtSimple) return false;
    const TOutlineContours& other = static_cast<const TOutlineSimple&>(aOutline).Decoded();
    if (other.Count() != Decoded().Count()) return false;
    for (int i = 0; i < Decoded().Count(); ++i)
        if (Decoded().Get(i).Count() != other.Get(i).Count()) return false;
    return true;
}

namespace {

TCoordinatePoint MidPointOf(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

// Whether own contours i and j fit the other outline's j and i better than i and i, j and j: the
// straight pairs score worse than the mean of the crossed ones, measured about the pairs' centres.
bool CrossedFitsBetter(const TContour& aOwnI, const TContour& aOwnJ, const TContour& aOtherI,
                       const TContour& aOtherJ, const TComparedContours& aII, const TComparedContours& aJJ,
                       const TComparedContours& aIJ, const TComparedContours& aJI) {
    const TCoordinatePoint p1 = MidPointOf(aOwnI.CalcCenter(), aOwnJ.CalcCenter());
    const TCoordinatePoint p2 = MidPointOf(aOtherI.CalcCenter(), aOtherJ.CalcCenter());
    const double ii = TContour::CalcContourMatchScore(aII, aOwnI, aOtherI, p1, p2);
    const double jj = TContour::CalcContourMatchScore(aJJ, aOwnJ, aOtherJ, p1, p2);
    const double ij = TContour::CalcContourMatchScore(aIJ, aOwnI, aOtherJ, p1, p2);
    const double ji = TContour::CalcContourMatchScore(aJI, aOwnJ, aOtherI, p1, p2);
    const double mean = (ij + ji) / 2;
    // Both straight pairs must lose to the mean. With crossed scores 4 and 8 the mean is 6:
    // straight scores 10 and 12 give true, while 10 and 5 give false because one contour already
    // fits well where it is.
    return ii > mean && jj > mean;
}

} // namespace

// Returns an empty set when the outlines can be interpolated, otherwise the first kind of issue
// met. The contour and point counts come first, because the later steps index both outlines with
// the same i. The extended comparison, which suggests repairs, runs before the flavour and closed
// tests, so a swap, start or direction issue hides those.
TInterpolationIssues TOutlineSimple::Compatible(const TOutlineBase& aOutline, bool aExtended) const {
    if (aOutline.GlyphType() != TGlyphType::gtSimple) return {lciOutlines};
    const TOutlineContours& other = static_cast<const TOutlineSimple&>(aOutline).Decoded();
    const int n = Decoded().Count();
    if (other.Count() != n) return {lciOutlines};
    for (int i = 0; i < n; ++i)
        if (Decoded().Get(i).Count() != other.Get(i).Count()) return {lciOutlines, lciOutlineContourMismatch};
    if (aExtended) {
        bool swap = false, start = false, direction = false;
        for (int i = 0; i < n; ++i) {
            TContour& own = Decoded().Get(i);
            // The recommendations are kept on this outline's own contours although the method is
            // const. Resetting them first drops what an earlier comparison left; a contour whose
            // comparison is not valid keeps these neutral values.
            own.RecommendedStartPoint = 0;
            own.RecommendedChangeDirection = false;
            own.RecommendedSwap = false;
            const TComparedContours ii = own.CompareEx(other.Get(i));
            if (!ii.Valid) continue;
            if (!ii.SameDirection) {
                own.RecommendedChangeDirection = true;
                direction = true;
            }
            if (ii.StartIndex != 0) {
                own.RecommendedStartPoint = ii.StartIndex;
                start = true;
            }
            // The search for a partner ends at the first j that suggests a swap, so
            // RecommendedSwap says that contour i seems misplaced but not with which contour.
            for (int j = 0; j < n && !own.RecommendedSwap; ++j) {
                if (j == i) continue;
                const TComparedContours ij = own.CompareEx(other.Get(j));
                if (!ij.Valid) continue;
                const TContour& ownJ = Decoded().Get(j);
                const TComparedContours ji = ownJ.CompareEx(other.Get(i));
                const TComparedContours jj = ownJ.CompareEx(other.Get(j));
                if (!ji.Valid || !jj.Valid) {
                    // The scores are compared only when all four comparisons of the two pairs are
                    // valid; this branch decides without them.
                    own.RecommendedSwap = true;
                } else if ((ii.Score + jj.Score) * 2 > ij.Score + ji.Score &&
                           CrossedFitsBetter(own, ownJ, other.Get(i), other.Get(j), ii, jj, ij, ji)) {
                    // The cheap test on the comparison scores comes first: straight scores 30 and
                    // 40 against crossed scores 50 and 60 give 140 > 110 and go on to
                    // CrossedFitsBetter, while 20 and 30 give 100 and stop there.
                    own.RecommendedSwap = true;
                }
            }
            swap |= own.RecommendedSwap;
        }
        // Only one issue is reported, in the order swap, start, direction, since a wrong pairing
        // makes the start and direction found for that pair doubtful. The contours still hold all
        // recommendations: one with a direction and a start finding reports the start but keeps
        // both fields.
        if (swap) return {lciOutlineContourSwapped};
        if (start) return {lciOutlineContourStart};
        if (direction) return {lciOutlineContourDirection};
    }
    for (int i = 0; i < n; ++i) {
        const TContour &own = Decoded().Get(i), &theirs = other.Get(i);
        if (!own.CompatibleFlavour(theirs)) return {lciOutlines, lciOutlineContourFlavour};
        if (own.Closed() != theirs.Closed()) return {lciOutlines};
    }
    // Node types are compared last, once counts, flavour and closedness agree, and only for the
    // extended check.
    if (aExtended)
        for (int i = 0; i < n; ++i)
            if (!Decoded().Get(i).CompatibleNodes(other.Get(i))) return {lciOutlineNodeType};
    return {};
}

// ---- Composite outline ---------------------------------------------------------------------------

bool TOutlineComposite::CheckDuplicateCompositeGlyphs(TGlyphSelection& aDuplicates) {
    // Each member is compared with the ones before it and the later one is selected, once. Of
    // three identical members 0, 1 and 2, the selection gets 1 and 2, so one copy stays
    // unselected. Offsets and scales must be exactly equal; a difference in OverlapCompound alone
    // does not keep two members apart. Earlier entries of aDuplicates are left in place.
    bool found = false;
    for (int j = 1; j < fMembers.Count(); ++j) {
        const TCompositeMember& b = fMembers.Get(j);
        for (int i = 0; i < j; ++i) {
            const TCompositeMember& a = fMembers.Get(i);
            if (a.GlyphIndexOrg == b.GlyphIndexOrg && a.AreXYValues == b.AreXYValues &&
                a.Is2By2() == b.Is2By2() && a.xScale == b.xScale && a.yScale == b.yScale &&
                a.scale01 == b.scale01 && a.scale10 == b.scale10 && a.offsetX == b.offsetX &&
                a.offsetY == b.offsetY && a.Match1 == b.Match1 && a.Match2 == b.Match2) {
                aDuplicates.AddSelection(j);
                found = true;
                break;
            }
        }
    }
    return found;
}

bool TOutlineComposite::CheckEmptyComposites(TGlyphSelection& aEmpty) {
    // Without a parent layer there is no way to look up members, so nothing is reported.
    const TGlyphOutlineSource source = Parent() ? Parent()->MainOutlineSource() : TGlyphOutlineSource();
    if (!source) return false;
    bool found = false;
    for (int i = 0; i < fMembers.Count(); ++i) {
        const TOutlineBase* outline = source(fMembers.Get(i).GlyphIndexOrg);
        // An index for which the source has no outline is not reported as empty; only an outline
        // of the empty kind is. A nested composite that draws nothing is of another kind and is
        // not reported either.
        if (outline && outline->GlyphType() == TGlyphType::gtEmpty) {
            aEmpty.AddSelection(i);
            found = true;
        }
    }
    return found;
}

bool TOutlineComposite::CheckIntersectingCompositeGlyphComponents(TGlyphSelection& aComponents,
                                                                  TCoordinateList* aPoints) {
    // Works in two passes: each member is placed as contours of its own with its control box, then
    // each pair is tested, boxes first and contours after. The selection holds member indices, not
    // glyph indices, and is emptied first.
    aComponents.Clear();
    const TGlyphOutlineSource source = MemberSource();
    const int n = fMembers.Count();
    std::vector<std::unique_ptr<TOutlineContours>> placed;
    std::vector<TDoubleRect> boxes;
    placed.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // An entry is added even for a member that places nothing, so that placed and boxes stay
        // indexed by member.
        placed.push_back(std::make_unique<TOutlineContours>());
        ConvertMemberToSimple(*placed.back(), i, source);
        boxes.push_back(placed.back()->Count() > 0 ? placed.back()->CalculateContourGlyfBoundings()
                                                   : TDoubleRect{});
    }
    TGlyphSelection duplicates;
    CheckDuplicateCompositeGlyphs(duplicates);
    bool found = false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // A repeated member j covers its earlier twin completely and belongs to the duplicate
            // check, so its pairs with earlier members are skipped. It is still tested as i
            // against the members after it.
            if (duplicates.GlyphSelectionExists(j) || placed[i]->Count() == 0 || placed[j]->Count() == 0)
                continue;
            // Members whose control boxes are apart cannot cross.
            const TDoubleRect &a = boxes[size_t(i)], &b = boxes[size_t(j)];
            // Top is the smaller y here. The comparisons are strict, so boxes that merely touch,
            // such as one ending at x 100 and one starting there, still go on to the contour test.
            if (a.Right < b.Left || b.Right < a.Left || a.Bottom < b.Top || b.Bottom < a.Top) continue;
            bool overlap = false;
            for (int ci = 0; ci < placed[i]->Count(); ++ci)
                for (int cj = 0; cj < placed[j]->Count(); ++cj)
                    if (placed[i]->Get(ci).OverlapsWithContourInternaly(placed[j]->Get(cj), true, aPoints,
                                                                        nullptr))
                        overlap = true;
            // The contour loops run to their end after a hit, so aPoints can receive the crossings
            // of every contour pair and not just the first.
            if (overlap) {
                aComponents.AddSelection(i);
                aComponents.AddSelection(j);
                found = true;
            }
        }
    // SaveToStreamTTF reads this state to decide on the overlap bit of the first member.
    fHasOverlap = found ? THasOverlap::hoYes : THasOverlap::hoNo;
    return found;
}

// The members must name the same glyphs in the same order; offsets and scales may differ, as they
// may between the masters of a variable font.
bool TOutlineComposite::CompatibleBasic(const TOutlineBase& aOutline) const {
    if (aOutline.GlyphType() != TGlyphType::gtComposite) return false;
    const TCompositeGlyph& other = static_cast<const TOutlineComposite&>(aOutline).fMembers;
    if (other.Count() != fMembers.Count()) return false;
    for (int i = 0; i < fMembers.Count(); ++i)
        if (fMembers.Get(i).GlyphIndexOrg != other.Get(i).GlyphIndexOrg) return false;
    return true;
}

namespace {

double OffsetDistance(const TCompositeMember& a, const TCompositeMember& b) {
    return std::hypot(a.offsetX - b.offsetX, a.offsetY - b.offsetY);
}

} // namespace

TInterpolationIssues TOutlineComposite::Compatible(const TOutlineBase& aOutline, bool aExtended) const {
    if (aOutline.GlyphType() != TGlyphType::gtComposite) return {lciOutlines};
    const TCompositeGlyph& other = static_cast<const TOutlineComposite&>(aOutline).fMembers;
    const int n = fMembers.Count();
    if (other.Count() != n) return {lciOutlines};
    for (int i = 0; i < n; ++i)
        if (fMembers.Get(i).GlyphIndexOrg != other.Get(i).GlyphIndexOrg)
            return {lciOutlines, lciOutlineGlyphMismatch};
    // The basic comparison ends here; matrices and swapped members matter only to the extended
    // one.
    if (!aExtended) return {};
    for (int i = 0; i < n; ++i) {
        const TCompositeMember &a = fMembers.Get(i), &b = other.Get(i);
        if (!SameValueLoose(a.xScale, b.xScale) || !SameValueLoose(a.yScale, b.yScale) ||
            !SameValueLoose(a.scale01, b.scale01) || !SameValueLoose(a.scale10, b.scale10))
            return {lciOutlineGlyphMatrix};
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // Only members of the same glyph can trade places unnoticed, as the index test above
            // catches any other exchange.
            if (fMembers.Get(i).GlyphIndexOrg != fMembers.Get(j).GlyphIndexOrg) continue;
            const double d = OffsetDistance(fMembers.Get(i), other.Get(i));
            const double e = OffsetDistance(fMembers.Get(i), other.Get(j));
            const double f = OffsetDistance(fMembers.Get(j), other.Get(i));
            // Suppose this outline has two equal glyphs at x 0 and 100 and the other has them at
            // 100 and 0. Then d is 100 and e and f are 0, so a swap is reported. The factor 2
            // keeps small shifts from counting, and a member that did not move has d = 0 and never
            // does.
            if (d > 2 * e && d > 2 * f) return {lciOutlineGlyphSwapped};
        }
    return {};
}

} // namespace fontengine
