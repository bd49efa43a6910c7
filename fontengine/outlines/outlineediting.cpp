// Editing, measuring and hit tests of simple and composite outlines: what the layer's editing
// operations and the editor's tools ask of one outline.
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

// ---- Simple outline ----------------------------------------------------------------------------

const TTrueTypePoint* TOutlineSimple::GetPoint(int aIndex) const {
    if (aIndex < 0) return nullptr;
    const TOutlineContours& contours = Decoded();
    for (int c = 0; c < contours.Count(); ++c) {
        const TContour& contour = contours.Get(c);
        // aIndex counts through the contours in order, and each contour passed takes its points
        // off it. With contours of 4 and 3 points, index 5 becomes index 1 of the second contour.
        if (aIndex < contour.Count()) return &contour.Get(aIndex);
        aIndex -= contour.Count();
    }
    // The index lies at or past the total number of points.
    return nullptr;
}

// Starts a contour with a single point. The index returned is that of the last contour, and
// AddNextPoint takes it to continue the shape.
int TOutlineSimple::AddNewContour(int aX, int aY, bool aOnCurve) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    contour->AddNewPoint(aX, aY, aOnCurve);
    // The contour list tells the outline of the new contour.
    Decoded().Add(std::move(contour));
    return ContourCount() - 1;
}

// An invalid contour index is ignored and no change is told. The point goes into a contour the
// list already holds, so the outline calls Changed itself.
void TOutlineSimple::AddNextPoint(int aContourIndex, int aX, int aY, bool aOnCurve) {
    if (!Decoded().ValidIndex(aContourIndex)) return;
    Decoded().Get(aContourIndex).AddNewPoint(aX, aY, aOnCurve);
    Changed();
}

void TOutlineSimple::RemoveHintingData() {
    // Instructions still waiting in the record's bytes would come back at their first read.
    EnsureInstructions();
    fInstructionStream.Clear();
    Changed();
}

int64_t TOutlineSimple::HintingDataCopyFrom(foundation::TStream& aSource, int64_t aCount) {
    // A count of zero or less ends here, before the waiting instructions are read or the stream is
    // touched.
    if (aCount <= 0) return 0;
    // Appended after the instructions the record holds, not before them.
    EnsureInstructions();
    fInstructionStream.Stream().Seek(0, foundation::soEnd);
    return fInstructionStream.Stream().CopyFrom(aSource, aCount);
}

// Scales both axes about the origin, without offset or cross terms: a factor of 2 takes (100, 50)
// to (200, 100).
void TOutlineSimple::RescaleGlyph(double aScale) {
    Decoded().Transform(0, 0, aScale, aScale, 0, 0, false);
    Changed();
}

// One matrix serves all contours, so the gaps between them scale too and only aControlPoint stays
// in place. With aScaleX 2 about x = 100, a point at x = 150 moves to 200.
void TOutlineSimple::DoTransformScale(double aScaleX, double aScaleY, const TCoordinatePoint& aControlPoint) {
    const TCM matrix = ScaleAboutPointMatrix({aScaleX, aScaleY, aControlPoint});
    TOutlineContours& contours = Decoded();
    for (int c = 0; c < contours.Count(); ++c)
        contours.Get(c).TransMatrixComplete(matrix);
    Changed();
}

// Each contour scales about a corner of its own ink box, so these corners stay where they were and
// the shapes grow or shrink in place. The box is measured before the contour is transformed, as it
// supplies the fixed point.
void TOutlineSimple::DoTransformScalePerContour(double aScaleX, double aScaleY, TCornerKind aCornerKind) {
    TOutlineContours& contours = Decoded();
    for (int c = 0; c < contours.Count(); ++c) {
        TContour& contour = contours.Get(c);
        const TCoordinatePoint anchor = RectCornerPoint(contour.CalculateVisualBoundingBox(), aCornerKind);
        contour.TransMatrixComplete(ScaleAboutPointMatrix({aScaleX, aScaleY, anchor}));
    }
    Changed();
}

void TOutlineSimple::OptimizeContours(double aTolerance) {
    // The curves change but not the glyph: the layer is not told, only the boxes are measured
    // again.
    TOutlineContours& contours = Contours();
    // Contours are optimized one by one and none is added or dropped here, so contour indexes keep
    // their meaning; point indexes may not.
    for (int c = 0; c < contours.Count(); ++c)
        contours.Get(c).OptimizeContour(aTolerance);
}

bool TOutlineSimple::RemoveRedundantPoints(bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                           double aMaxOnCurveDistance, double aMaxOffCurveDistance) {
    const bool changed = Decoded().RemoveRedundantPoints(aAllowOnCurveDiagonals, aAllowOffCurveDiagonals,
                                                         aMaxOnCurveDistance, aMaxOffCurveDistance);
    // A pass that removes nothing leaves the layer undisturbed.
    if (changed) Changed();
    return changed;
}

bool TOutlineSimple::AddOnCurveExtremes(bool aLocal) {
    // Measured once, before any contour is edited, so that all contours are compared with the same
    // box of the whole outline. In local mode the box passed is empty.
    const TDoubleRect box = aLocal ? TDoubleRect{} : BoundingBoxInk();
    TOutlineContours& contours = Decoded();
    // Collected with |= below, which still visits the remaining contours after one has inserted
    // points; a short-circuiting || would stop there.
    bool inserted = false;
    for (int c = 0; c < contours.Count(); ++c)
        inserted |= contours.Get(c).InsertOnCurveExtremePoints(true, nullptr, aLocal, true, box);
    if (inserted) Changed();
    return inserted;
}

// Joins the ink boxes of aCount contours from aIndex on; 0 and 0 together mean the whole outline.
// A range that is empty or runs past the last contour gives false. On false aBoundingBox keeps its
// old value.
bool TOutlineSimple::VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int aIndex, int aCount) const {
    const TOutlineContours& contours = Decoded();
    if (aIndex == 0 && aCount == 0) aCount = contours.Count();
    if (aIndex < 0 || aCount <= 0 || aIndex + aCount > contours.Count()) return false;
    bool any = false;
    for (int c = aIndex; c < aIndex + aCount; ++c) {
        const TContour& contour = contours.Get(c);
        // One or two points enclose no area, so such a contour has no ink to measure.
        if (contour.Count() <= 2) continue;
        const TDoubleRect box = contour.CalculateVisualBoundingBox();
        // The first box is taken as it is. Joining it with the caller's initial value would
        // stretch the result towards a box that belongs to no contour.
        aBoundingBox = any ? UnionDoubleRect(aBoundingBox, box) : box;
        any = true;
    }
    return any;
}

// Measures the range upright first, because the centre of that box is the point about which all
// its contours are skewed. A centre for each contour would shift them against one another.
bool TOutlineSimple::VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int aIndex, int aCount,
                                                  double aAngleX) const {
    TDoubleRect upright;
    if (!VisualBoundingBoxRange(upright, aIndex, aCount)) return false;
    // Without an angle the upright box is already the answer.
    if (aAngleX == 0) {
        aBoundingBox = upright;
        return true;
    }
    const TOutlineContours& contours = Decoded();
    // The count was widened only in the parameter of VisualBoundingBoxRange, so 0 and 0 must be
    // resolved again here; otherwise the loop below would visit nothing.
    if (aIndex == 0 && aCount == 0) aCount = contours.Count();
    TSkewRecord skew;
    skew.PerformPoint = upright.CenterPoint();
    skew.AngleX = aAngleX;
    bool any = false;
    for (int c = aIndex; c < aIndex + aCount; ++c) {
        const TContour& contour = contours.Get(c);
        if (contour.Count() <= 2) continue;
        const TDoubleRect box = contour.VisualBoundingBoxSkewed(skew);
        aBoundingBox = any ? UnionDoubleRect(aBoundingBox, box) : box;
        any = true;
    }
    return any;
}

TDoubleRect TOutlineSimple::VisualBoundingBoxSkewed(double aAngleX) const {
    TDoubleRect box;
    // An outline whose contours all have two points or fewer gives an empty box.
    if (!VisualBoundingBoxRangeSkewed(box, 0, 0, aAngleX)) return {};
    return box;
}

TDoubleRect TOutlineSimple::ContourVisualBoundingBox(int aContourIndex) const {
    return Decoded().CalculateVisualBoundingBox(aContourIndex);
}

bool TOutlineSimple::ContourAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos,
                                  TContourSelection& aContours) const {
    // Guards the divisions below.
    if (aScale == 0) return false;
    // Screen y runs downwards and font y upwards, hence the swapped difference for y. With origin
    // (100, 500) and scale 0.5, screen position (150, 400) becomes (100, 200) in font units.
    return ContourAtPosEx({(aPos.X - aOrigin.X) / aScale, (aOrigin.Y - aPos.Y) / aScale}, aContours);
}

bool TOutlineSimple::ContourAtPosEx(const TCoordinatePoint& aPos, TContourSelection& aContours) const {
    return Decoded().ContoursAtPos(aPos, aContours);
}

// Tests the stored points, off-curve ones included, and not the curve between them. Finds are
// added to aPoints, and the result tells whether this call found any.
bool TOutlineSimple::PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aPoints) const {
    // A rectangle dragged towards the left or upwards can arrive with its sides swapped, so a copy
    // is put in order before the test.
    TDoubleRect rect = aRect;
    rect.NormalizeRect();
    const TOutlineContours& contours = Decoded();
    bool any = false;
    for (int c = 0; c < contours.Count(); ++c) {
        const TContour& contour = contours.Get(c);
        for (int p = 0; p < contour.Count(); ++p)
            if (rect.Contains(contour.Get(p).Coordinate)) {
                aPoints.AddSelection(c, p);
                any = true;
            }
    }
    return any;
}

// As with the rectangle, off-curve points count too, so a point may be selected although the
// visible curve does not pass through it.
bool TOutlineSimple::PointsInContour(const TContour& aContour, TPointSelection& aPoints) const {
    const TOutlineContours& contours = Decoded();
    bool any = false;
    for (int c = 0; c < contours.Count(); ++c) {
        const TContour& contour = contours.Get(c);
        for (int p = 0; p < contour.Count(); ++p)
            if (aContour.PointInContour(contour.Get(p).Coordinate)) {
                aPoints.AddSelection(c, p);
                any = true;
            }
    }
    return any;
}

// A contour is selected only when its whole ink box lies in the rectangle; one that merely crosses
// the edge is left out.
bool TOutlineSimple::ContoursInRectangleEx(const TDoubleRect& aRect, TContourSelection& aContours) const {
    TDoubleRect rect = aRect;
    rect.NormalizeRect();
    const TOutlineContours& contours = Decoded();
    bool any = false;
    for (int c = 0; c < contours.Count(); ++c) {
        TDoubleRect box = contours.CalculateVisualBoundingBox(c);
        box.NormalizeRect();
        if (!rect.Contains(box)) continue;
        aContours.AddSelection(c);
        any = true;
    }
    return any;
}

bool TOutlineSimple::GlyphInContour(const TContour& aContour) const {
    const TOutlineContours& contours = Decoded();
    TContourSelection inside;
    contours.ContoursInContour(aContour, inside);
    // The count check matters for an outline without contours: 0 found of 0 would otherwise pass
    // as lying inside.
    return contours.Count() > 0 && inside.Count() == contours.Count();
}

void TOutlineSimple::AddOrvendalLogo(int aUnitsPerEm) {
    // The frame, clockwise: rounded at its two left corners (one off-curve point each, at 1 and
    // 26), open on the right, with four teeth along its inner edge.
    static const int frame[28][2] = {
        {0, 200},    {0, 2048},   {200, 2048}, {1848, 2048}, {1848, 1648}, {200, 1648}, {200, 1548},
        {300, 1548}, {300, 1448}, {200, 1448}, {200, 1248},  {300, 1248},  {300, 1148}, {200, 1148},
        {200, 948},  {300, 948},  {300, 848},  {200, 848},   {200, 648},   {300, 648},  {300, 548},
        {200, 548},  {200, 400},  {1848, 400}, {1848, 0},    {200, 0},     {0, 0},      {0, 100},
    };
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < 28; ++i)
        contour->AddNewPoint(frame[i][0], frame[i][1], i != 1 && i != 26);
    Decoded().Add(std::move(contour));
    // Four bars inside the frame: two letters of two strokes each.
    static const int bars[4][4] = {
        {500, 600, 700, 1448}, {900, 600, 1100, 1448}, {1300, 600, 1500, 1448}, {1500, 600, 1700, 800}};
    // Each bar runs up its left side, across the top and down its right side, which is clockwise
    // like the frame.
    for (const auto& bar : bars) {
        auto rectangle = std::make_unique<TContour>(bcQuadraticTTF);
        rectangle->AddNewPoint(bar[0], bar[1], true);
        rectangle->AddNewPoint(bar[0], bar[3], true);
        rectangle->AddNewPoint(bar[2], bar[3], true);
        rectangle->AddNewPoint(bar[2], bar[1], true);
        Decoded().Add(std::move(rectangle));
    }
    // The coordinates above are drawn on a grid of 2048 units. For an em of 1000 the factor is
    // about 0.488, so 1848 becomes about 902. The scaling covers the entire outline, including
    // contours it held before the call.
    RescaleGlyph(double(aUnitsPerEm) / 2048);
}

// ---- Composite outline -------------------------------------------------------------------------

void TOutlineComposite::RemoveHintingData() {
    // Only the composite's own instructions go; those of the member glyphs stay with their
    // outlines.
    fInstructionStream.Clear();
    Changed();
}

int64_t TOutlineComposite::HintingDataCopyFrom(foundation::TStream& aSource, int64_t aCount) {
    // Returning early also avoids making the stream when there is nothing to append.
    if (aCount <= 0) return 0;
    fInstructionStream.Stream().Seek(0, foundation::soEnd);
    return fInstructionStream.Stream().CopyFrom(aSource, aCount);
}

// Members are matched by the identity of their glyph container, so a glyph placed several times
// moves in each of its placements. Glyphs nested inside a member are not searched.
void TOutlineComposite::MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY) {
    for (int i = 0; i < fMembers.Count(); ++i)
        if (fMembers.Get(i).GlyphContainer() == aGlyph) fMembers.Get(i).Move(aDiffX, aDiffY);
    Changed();
}

void TOutlineComposite::MoveGlyphs(double aDiffX, double aDiffY) {
    for (int i = 0; i < fMembers.Count(); ++i)
        fMembers.Get(i).Move(aDiffX, aDiffY);
    Changed();
}

// Only the place of each member goes through the matrix. Under a matrix that doubles both axes, an
// offset of (100, 50) becomes (200, 100) while the member keeps its size.
void TOutlineComposite::TransMatrix(const TCM& aMatrix) {
    for (int i = 0; i < fMembers.Count(); ++i) {
        TCompositeMember& member = fMembers.Get(i);
        // Both coordinates are computed before either is stored, since the new X may depend on the
        // old Y.
        const TCoordinatePoint offset = TransformPoint(aMatrix, {member.offsetX, member.offsetY});
        member.offsetX = offset.X;
        member.offsetY = offset.Y;
    }
    // The caller tells the layer once it has transformed the rest; the boxes follow now.
    MarkOutdated();
}

// The own members and instructions are emptied before aSource is read, so aSource must be a
// different outline.
void TOutlineComposite::AssignWithConnections(const TOutlineComposite& aSource) {
    fMembers.Clear();
    fInstructionStream.Clear();
    for (int i = 0; i < aSource.fMembers.Count(); ++i)
        fMembers.Add().AssignEx(aSource.fMembers.Get(i));
    fInstructionStream.WriteBytes(aSource.fInstructionStream.AsBytes());
    Changed();
}

namespace {

// Deletes the members a check selected, from the highest index down.
bool DeleteSelectedMembers(TCompositeGlyph& aMembers, TGlyphSelection& aSelected) {
    if (aSelected.Count() == 0) return false;
    aSelected.SortByIndex();
    bool deleted = false;
    // Deleting shifts the members behind the deleted one down. With 1 and 3 selected, removing 3
    // first leaves 1 valid, whereas removing 1 first would turn the old 3 into 2. This is why the
    // selection is sorted beforehand.
    for (int i = aSelected.Count() - 1; i >= 0; --i) {
        const int index = aSelected[i].GlyphIndex;
        if (!aMembers.ValidIndex(index)) continue;
        aMembers.Delete(index);
        deleted = true;
    }
    return deleted;
}

} // namespace

// The check reports the later member of an equal pair, so the earlier placement survives and the
// glyph looks the same.
bool TOutlineComposite::RemoveDuplicateComponents() {
    TGlyphSelection duplicates;
    if (!CheckDuplicateCompositeGlyphs(duplicates)) return false;
    const bool deleted = DeleteSelectedMembers(fMembers, duplicates);
    if (deleted) Changed();
    return deleted;
}

bool TOutlineComposite::RemoveEmptyComponents() {
    TGlyphSelection empty;
    if (!CheckEmptyComposites(empty)) return false;
    const bool deleted = DeleteSelectedMembers(fMembers, empty);
    // Told only when a member was really deleted, not merely because the check found one.
    if (deleted) Changed();
    return deleted;
}

// The member's contours are added to aTarget with the member's own transform, so callers pass a
// fresh outline to measure it alone.
void TOutlineComposite::PlaceMemberAlone(TOutlineSimple& aTarget, int aIndex) const {
    ConvertMemberToSimple(aTarget.Contours(), aIndex, MemberSource());
}

// The arguments describe an identity placement: no offset, scale 1 on both axes and no cross
// terms. The contours thus land where the composite itself shows them.
void TOutlineComposite::PlaceAllAlone(TOutlineSimple& aTarget) const {
    ConvertToSimple(aTarget.Contours(), 0, 0, 1, 1, 0, 0, false, MemberSource());
}

TDoubleRect TOutlineComposite::GlyphVisualBoundingBox(int aIndex) const {
    if (!fMembers.ValidIndex(aIndex)) return {};
    // A temporary outline for the same layer, used for measuring and dropped on return; the
    // composite stays as it is.
    TOutlineSimple placed(Parent());
    PlaceMemberAlone(placed, aIndex);
    return placed.BoundingBoxInk();
}

// The member is skewed about the centre of its own box. Its result can therefore lie elsewhere
// than the same member does in the skewed box of the whole composite.
TDoubleRect TOutlineComposite::VisualBoundingBoxSkewedMember(int aMemberIndex, double aAngleX) const {
    if (!fMembers.ValidIndex(aMemberIndex)) return {};
    TOutlineSimple placed(Parent());
    PlaceMemberAlone(placed, aMemberIndex);
    return placed.VisualBoundingBoxSkewed(aAngleX);
}

// All members are placed together first, so they skew about one common centre.
TDoubleRect TOutlineComposite::VisualBoundingBoxSkewed(double aAngleX) const {
    TOutlineSimple placed(Parent());
    PlaceAllAlone(placed);
    return placed.VisualBoundingBoxSkewed(aAngleX);
}

// The hit test runs on the complete decomposition, and each contour hit is then traced back to its
// member. This relies on placing the members one by one giving the same contours in the same order
// as placing them together.
bool TOutlineComposite::GlyphAtPos(const TPoint& aOrigin, double aScale, const TPoint& aPos,
                                   TGlyphSelection& aGlyphs) const {
    TOutlineSimple decomposed(Parent());
    PlaceAllAlone(decomposed);
    TContourSelection hit;
    decomposed.ContourAtPos(aOrigin, aScale, aPos, hit);
    const TGlyphOutlineSource source = MemberSource();
    for (int h = 0; h < hit.Count(); ++h) {
        // The member whose contours, placed in order, first reach past the contour hit.
        TOutlineContours placed;
        // If member 0 places 2 contours and member 1 places 3, a hit on contour 3 is not reached
        // by the first total of 2 but is by the next, 5, so member 1 is selected.
        for (int i = 0; i < fMembers.Count(); ++i) {
            ConvertMemberToSimple(placed, i, source);
            if (placed.Count() > hit[h].ContourIndex) {
                aGlyphs.AddSelection(i);
                break;
            }
        }
    }
    return aGlyphs.Count() > 0;
}

bool TOutlineComposite::GlyphsInRectangle(const TDoubleRect& aRect, TGlyphSelection& aGlyphs) const {
    for (int i = 0; i < fMembers.Count(); ++i) {
        // A new outline for each member, so that its contour count is that of this member alone.
        TOutlineSimple placed(Parent());
        PlaceMemberAlone(placed, i);
        TContourSelection inside;
        placed.ContoursInRectangleEx(aRect, inside);
        // A member that places nothing lies in any rectangle.
        if (inside.Count() == placed.ContourCount()) aGlyphs.AddSelection(i);
    }
    // Members already in aGlyphs before the call count as well.
    return aGlyphs.Count() > 0;
}

bool TOutlineComposite::GlyphsInContour(const TContour& aContour, TGlyphSelection& aGlyphs) const {
    bool selected = false;
    for (int i = 0; i < fMembers.Count(); ++i) {
        TOutlineSimple placed(Parent());
        PlaceMemberAlone(placed, i);
        // A member that places no contours is passed over here, unlike in GlyphsInRectangle,
        // because GlyphInContour requires at least one contour.
        if (!placed.GlyphInContour(aContour)) continue;
        aGlyphs.AddSelection(i);
        selected = true;
    }
    // Answers only for members found by this call, whatever aGlyphs held before.
    return selected;
}

} // namespace fontengine
