/*
 * Keeps an outline's cached boxes current, moves the outline and finds where a straight line
 * crosses it. Changed flags the boxes and raises an edit count shared by all outlines; nothing is
 * measured until a box accessor calls UpdateBoundingBoxes. That compares the stored count and
 * italic angle with the present ones and measures only when something differs. The line probes
 * share one routine, which crosses the outline with a temporary contour and picks one of the
 * crossings.
 */
#include "fontengine/outlines/outlinebase.h"

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <algorithm>

namespace fontengine {

// The flag and the count are set before the layer is told, so a box read during that call is
// already treated as outdated.
void TOutlineBase::Changed() {
    fBoundingBoxesOutdated = true;
    ++sOutlineEdits;
    TellLayer();
}

void TOutlineBase::TellLayer() {
    if (fWired && fParent) fParent->HeldOutlineChanged(*this);
}

void TOutlineBase::UpdateBoundingBoxes() const {
    // Without a parent the stored boxes are returned as they are, even when flagged outdated.
    if (!fParent) return;
    // For example, boxes measured at count 7 are measured again once an edit elsewhere makes it 8,
    // but only for kinds that depend on other outlines.
    if (fBoxesEdit != sOutlineEdits && BoxesFollowOtherOutlines()) fBoundingBoxesOutdated = true;
    // The upright box depends on the font's italic angle, which the font's settings change.
    const double angle = ParentItalicAngle();
    if (angle != fBoxesAngle) fBoundingBoxesOutdated = true;
    if (!fBoundingBoxesOutdated) return;
    // While a font loads, members may not be read yet: the boxes wait for the load pass.
    if (fParent->GlyphIsLoading()) return;
    // The flag is cleared only after measuring, so an exception here leaves the boxes outdated and
    // the next read tries again.
    CalculateBoundingBoxes();
    fBoundingBoxesOutdated = false;
    // Measuring may itself count edits (the members are decomposed into a scratch outline).
    fBoxesEdit = sOutlineEdits;
    fBoxesAngle = angle;
}

double TOutlineBase::ParentItalicAngle() const {
    return fParent ? fParent->FontItalicAngle() : 0;
}

void TOutlineBase::WOFF2ForceBoundingBox(int aXMin, int aYMin, int aXMax, int aYMax) {
    fBoundingBoxPoint = {double(aXMin), double(aYMin), double(aXMax), double(aYMax)};
    fBoundingBoxesOutdated = false;
    // Without the current angle stored as well, the next read under a different italic angle would
    // measure again and replace the stated box. The other three boxes keep their old values.
    fBoxesEdit = sOutlineEdits;
    fBoxesAngle = ParentItalicAngle();
}

void TOutlineBase::MoveOutline(double aDiffX, double aDiffY) {
    if (GlyphType() == TGlyphType::gtSimple) {
        if (auto* simple = dynamic_cast<TOutlineSimple*>(this)) simple->Contours().Move(aDiffX, aDiffY);
    } else if (GlyphType() == TGlyphType::gtComposite) {
        if (auto* composite = dynamic_cast<TOutlineComposite*>(this)) {
            TCompositeGlyph& members = composite->Members();
            for (int i = 0; i < members.Count(); ++i)
                members.Get(i).Move(aDiffX, aDiffY);
        }
    }
    // Runs for a zero offset and for kinds with nothing to move too.
    Changed();
    // The anchors of a glyph's master layer stay where they are on the outline (empty and CFF
    // outlines too); a mask and a layer at a location that is no master have none.
    if ((aDiffX == 0 && aDiffY == 0) || !fParent || fParent->Outline() != this) return;
    auto* layer = dynamic_cast<TGlyphLayerMaster*>(fParent);
    if (IGlyphLayerHost* glyph = layer ? layer->Host() : nullptr)
        glyph->HostMoveAnchors(layer->Master(), aDiffX, aDiffY);
}

// The larger of the own and resolved counts decides: 0 own points and 120 resolved ones count as
// 120. A count equal to its limit passes.
bool TOutlineBase::AllowValidation() const {
    return std::max(NumberOfPoints(), NumberOfCompositePoints()) <= TValidationLimits::MaxPoints &&
           std::max(NumberOfContours(), NumberOfCompositeContours()) <= TValidationLimits::MaxContours &&
           NumberOfComponentsElements() <= TValidationLimits::MaxComponents;
}

bool TOutlineBase::Probe(TProbe aProbe, double aPos, TCoordinatePoint& aPoint) const {
    // A rectangle whose only edge inside any outline is the probe line.
    constexpr double cFar = 50000;
    TContour probe(bcQuadraticTTF);
    // A kind not named here is probed with a vertical line, so aPos is then an x coordinate.
    const bool horizontal =
        aProbe == TProbe::MostLeft || aProbe == TProbe::MostRight || aProbe == TProbe::CenterLeft;
    if (horizontal) {
        probe.AddNewPointDouble(-cFar, aPos, true);
        probe.AddNewPointDouble(cFar, aPos, true);
        probe.AddNewPointDouble(cFar, cFar, true);
        probe.AddNewPointDouble(-cFar, cFar, true);
    } else {
        probe.AddNewPointDouble(aPos, -cFar, true);
        probe.AddNewPointDouble(aPos, cFar, true);
        probe.AddNewPointDouble(cFar, cFar, true);
        probe.AddNewPointDouble(cFar, -cFar, true);
    }
    TCoordinateList crossings;
    // On false aPoint is left untouched. The count test also protects the indexing below from an
    // empty list.
    if (!IntersectsWithContour(probe, &crossings) || crossings.Count() == 0) return false;
    // There is no default: a new kind without a case would return true with aPoint unset.
    switch (aProbe) {
    case TProbe::MostLeft:
        aPoint = crossings.PointMostLeft();
        break;
    case TProbe::MostRight:
        aPoint = crossings.PointMostRight();
        break;
    case TProbe::CenterLeft:
        aPoint = crossings.PointCenterLeft();
        break;
    case TProbe::MostTop:
        aPoint = crossings.PointMostTop();
        break;
    case TProbe::VertTopBot:
        crossings.SortVertical();
        // With a single crossing, index 1 would be past the end.
        aPoint = crossings[crossings.Count() == 1 ? 0 : 1];
        break;
    }
    return true;
}

bool TOutlineBase::HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint) const {
    return Probe(TProbe::MostLeft, aYPos, aPoint);
}
bool TOutlineBase::HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint) const {
    return Probe(TProbe::MostRight, aYPos, aPoint);
}
bool TOutlineBase::HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint) const {
    return Probe(TProbe::CenterLeft, aYPos, aPoint);
}
bool TOutlineBase::HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint) const {
    return Probe(TProbe::MostTop, aXPos, aPoint);
}
bool TOutlineBase::HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint) const {
    return Probe(TProbe::VertTopBot, aXPos, aPoint);
}

} // namespace fontengine
