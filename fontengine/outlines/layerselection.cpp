/*
 * Keeps what is selected in one glyph layer and the boxes and pivot derived from it. Member,
 * contour and point selections live in the layer's own object, while colour layer and anchor
 * selections belong to the host glyph and are reached through the owner. Changes to the layer's
 * own lists are passed on to one common notification. The selection mode decides which kinds may
 * stay selected together, and entering a rotate-and-skew mode places the pivot in the middle of
 * the matching box. The boxes are computed on demand from the selected items and kept until their
 * calculated flag is cleared.
 */
#include "fontengine/outlines/layerselection.h"

#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

// ---- TGlyphLayerSelection -------------------------------------------------------------------------

TGlyphLayerSelection::TGlyphLayerSelection(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {
    // The callbacks hold this object's address, so they are valid only while it stays where it was
    // constructed.
    fGlyphSelection.OnChange = [this] { Changed(); };
    fContourSelection.OnChange = [this] { Changed(); };
    fPointSelection.OnChange = [this] { Changed(); };
}

// The lists are destroyed after this body, so the callbacks are detached first; a notification
// from a list on its way out would otherwise reach a partly destroyed object.
TGlyphLayerSelection::~TGlyphLayerSelection() {
    fGlyphSelection.OnChange = nullptr;
    fContourSelection.OnChange = nullptr;
    fPointSelection.OnChange = nullptr;
}

// The list belongs to the host glyph, so layers with the same host see the same colour selection.
// A layer without an owner or host gets null, which the callers here treat as nothing selected.
TGlyphSelection* TGlyphLayerSelection::ColorGlyphSelection() const {
    IGlyphLayerHost* glyph = fOwner ? fOwner->Host() : nullptr;
    return glyph ? &glyph->HostColorLayerSelection() : nullptr;
}

TAnchorSelection* TGlyphLayerSelection::AnchorSelection() const {
    IGlyphLayerHost* glyph = fOwner ? fOwner->Host() : nullptr;
    return glyph ? &glyph->HostAnchorSelection() : nullptr;
}

// An unknown mode is worked out from how the glyph is drawn and then remembered. The field is
// written directly, so this query neither clears selections nor notifies. A draw mode outside the
// three cases leaves it unknown, and the next call asks again.
TElementSelectionMode TGlyphLayerSelection::SelectionMode() {
    if (fSelectionMode != TElementSelectionMode::smUnknown) return fSelectionMode;
    const IGlyphLayerHost* glyph = fOwner ? fOwner->Host() : nullptr;
    // A layer outside a glyph has only its outline to show.
    const TGlyphDrawMode mode =
        glyph ? glyph->HostDrawMode(TGlyphDrawMode::gdmColorIfAvailable) : TGlyphDrawMode::gdmMonochrome;
    switch (mode) {
    case TGlyphDrawMode::gdmMonochrome:
        fSelectionMode = TElementSelectionMode::smContour;
        break;
    case TGlyphDrawMode::gdmColorCOLR:
        fSelectionMode = TElementSelectionMode::smColorCOLR;
        break;
    case TGlyphDrawMode::gdmColorSVG:
        fSelectionMode = TElementSelectionMode::smColorSVG;
        break;
    default:
        break;
    }
    return fSelectionMode;
}

// The new mode is stored before the other kinds are cleared, so callbacks fired by the clearing
// already see it. Setting the unknown mode clears nothing and makes the next query work the mode
// out afresh. The comparison uses the stored value, so naming a mode explicitly while it is still
// unknown counts as a change.
void TGlyphLayerSelection::SetSelectionMode(TElementSelectionMode aMode) {
    if (aMode == fSelectionMode) return;
    fSelectionMode = aMode;
    switch (aMode) {
    case TElementSelectionMode::smContour:
        ClearPointSelection();
        ClearColorGlyphSelection();
        break;
    case TElementSelectionMode::smPoint:
        ClearContourSelection();
        ClearColorGlyphSelection();
        // Point editing starts from the default handles, whatever was in use when points were last
        // edited.
        SetContourSelectionMode(TContourSelectionMode::csmResize);
        SetPointSelectionMode(TPointSelectionMode::psmMove);
        break;
    // The colour layer selection is the one kind that this mode works on, so it is left alone
    // here, unlike in the other three modes.
    case TElementSelectionMode::smColorCOLR:
        ClearPointSelection();
        ClearContourSelection();
        break;
    case TElementSelectionMode::smColorSVG:
        ClearPointSelection();
        ClearContourSelection();
        ClearColorGlyphSelection();
        break;
    case TElementSelectionMode::smUnknown:
        break;
    }
    Changed();
}

void TGlyphLayerSelection::SetContourSelectionMode(TContourSelectionMode aMode) {
    if (aMode == fContourSelection.fContourSelectionMode) return;
    fContourSelection.fContourSelectionMode = aMode;
    // Rotation and skew need a pivot, so it returns to the middle of the selected contours on
    // entry. Resize mode leaves the pivot where it was.
    if (aMode == TContourSelectionMode::csmRotateAndSkew && fOwner)
        fOwner->SelectionBoundingBoxes().ResetControlPointContour();
    Changed();
}

void TGlyphLayerSelection::SetPointSelectionMode(TPointSelectionMode aMode) {
    if (aMode == fPointSelection.fPointSelectionMode) return;
    fPointSelection.fPointSelectionMode = aMode;
    // The same rule as for contours, but measured on the selected points.
    if (aMode == TPointSelectionMode::psmRotateAndSkew && fOwner)
        fOwner->SelectionBoundingBoxes().ResetControlPointPoint();
    Changed();
}

// Translates the two-level mode into the one kind of handle to show. Asking may settle an unknown
// mode first; colour modes and a mode that stays unknown give no handles.
TUserSelector TGlyphLayerSelection::UserSelector() {
    switch (SelectionMode()) {
    case TElementSelectionMode::smContour:
        return ContourSelectionMode() == TContourSelectionMode::csmResize ? TUserSelector::usResize
                                                                          : TUserSelector::usRotateAndSkew;
    case TElementSelectionMode::smPoint:
        switch (PointSelectionMode()) {
        case TPointSelectionMode::psmMove:
            return TUserSelector::usMove;
        case TPointSelectionMode::psmResize:
            return TUserSelector::usResize;
        case TPointSelectionMode::psmRotateAndSkew:
            return TUserSelector::usRotateAndSkew;
        }
        break;
    default:
        break;
    }
    return TUserSelector::usNone;
}

void TGlyphLayerSelection::AddColorGlyphSelection(int aIndex) {
    if (TGlyphSelection* colors = ColorGlyphSelection()) colors->AddSelection(aIndex);
}

void TGlyphLayerSelection::RemoveColorGlyphSelection(int aIndex) {
    if (TGlyphSelection* colors = ColorGlyphSelection()) colors->RemoveSelection(aIndex);
}

bool TGlyphLayerSelection::ColorGlyphSelectionExists(int aIndex) const {
    const TGlyphSelection* colors = ColorGlyphSelection();
    return colors && colors->GlyphSelectionExists(aIndex);
}

void TGlyphLayerSelection::ClearColorGlyphSelection() {
    if (TGlyphSelection* colors = ColorGlyphSelection()) colors->Clear();
}

// Empties the five kinds, including those held by the host, so the effect reaches beyond this
// layer. The modes stay as they are.
void TGlyphLayerSelection::ClearSelections() {
    ClearColorGlyphSelection();
    ClearGlyphSelection();
    ClearContourSelection();
    ClearPointSelection();
    if (TAnchorSelection* anchors = AnchorSelection()) anchors->Clear();
}

void TGlyphLayerSelection::Clear() {
    ClearSelections();
    // The handle modes are set directly rather than through their setters, so this step moves no
    // pivot and sends no notification of its own. The element mode is kept.
    fContourSelection.fContourSelectionMode = TContourSelectionMode::csmResize;
    fPointSelection.fPointSelectionMode = TPointSelectionMode::psmMove;
}

void TGlyphLayerSelection::SelectAllContours() {
    const TOutlineSimple* simple = fOwner ? fOwner->GetOutlineSimple() : nullptr;
    if (!simple) return;
    for (int i = 0; i < simple->ContourCount(); ++i)
        fContourSelection.AddSelection(i);
}

// Points are addressed by contour and point index together: contours of 4 and 3 points yield 7
// entries, from (0, 0) to (1, 2). A layer without a simple outline is left unchanged.
void TGlyphLayerSelection::SelectAllPoints() {
    const TOutlineSimple* simple = fOwner ? fOwner->GetOutlineSimple() : nullptr;
    if (!simple) return;
    for (int i = 0; i < simple->ContourCount(); ++i)
        for (int p = 0; p < simple->Contour(i).Count(); ++p)
            fPointSelection.AddSelection(i, p);
}

void TGlyphLayerSelection::SelectAllGlyphs() {
    const TOutlineComposite* composite = fOwner ? fOwner->GetOutlineComposite() : nullptr;
    if (!composite) return;
    for (int i = 0; i < composite->Members().Count(); ++i)
        fGlyphSelection.AddSelection(i);
}

// The count comes from the host glyph and not from this layer's outline, so this works for a layer
// with no outline as well.
void TGlyphLayerSelection::SelectAllColorGlyphs() {
    IGlyphLayerHost* glyph = fOwner ? fOwner->Host() : nullptr;
    if (!glyph) return;
    for (int i = 0; i < glyph->HostColorLayerCount(); ++i)
        glyph->HostColorLayerSelection().AddSelection(i);
}

// Toggles each index once: of three contours with only 1 selected, 0 and 2 end up selected.
void TGlyphLayerSelection::InvertAllContours() {
    const TOutlineSimple* simple = fOwner ? fOwner->GetOutlineSimple() : nullptr;
    if (!simple) return;
    for (int i = 0; i < simple->ContourCount(); ++i)
        fContourSelection.ToggleSelection(i);
}

void TGlyphLayerSelection::InvertAllPoints() {
    const TOutlineSimple* simple = fOwner ? fOwner->GetOutlineSimple() : nullptr;
    if (!simple) return;
    for (int i = 0; i < simple->ContourCount(); ++i)
        for (int p = 0; p < simple->Contour(i).Count(); ++p)
            fPointSelection.ToggleSelection(i, p);
}

void TGlyphLayerSelection::InvertAllGlyphs() {
    Clear();
    const TOutlineComposite* composite = fOwner ? fOwner->GetOutlineComposite() : nullptr;
    if (!composite) return;
    for (int i = 0; i < composite->Members().Count(); ++i)
        fGlyphSelection.ToggleSelection(i);
}

void TGlyphLayerSelection::InvertAllColorGlyphs() {
    IGlyphLayerHost* glyph = fOwner ? fOwner->Host() : nullptr;
    if (!glyph) return;
    for (int i = 0; i < glyph->HostColorLayerCount(); ++i)
        glyph->HostColorLayerSelection().ToggleSelection(i);
}

// The source is not const because asking for its mode may settle and store it.
void TGlyphLayerSelection::Assign(TGlyphLayerSelection& aSource) {
    if (&aSource == this) return;
    TGlyphSelection* colors = ColorGlyphSelection();
    const TGlyphSelection* sourceColors = aSource.ColorGlyphSelection();
    // Two layers of one glyph share the colour list, and there is then nothing to copy. If either
    // side has no host, the colour selection is left as it is.
    if (colors && sourceColors && colors != sourceColors) colors->Assign(*sourceColors);
    fGlyphSelection.Assign(aSource.fGlyphSelection);
    fContourSelection.Assign(aSource.fContourSelection);
    fPointSelection.Assign(aSource.fPointSelection);
    // Stored directly and last: the setter would clear the kinds that do not belong to the mode
    // and so undo part of the copy.
    fSelectionMode = aSource.SelectionMode();
}

// ---- TSelectionBoundingBoxes ----------------------------------------------------------------------

void TSelectionBoundingBoxes::SetControlPoint(const TCoordinatePoint& aPoint) {
    // An unchanged pivot is not reported, so listeners hear only of real moves.
    if (aPoint == fControlPointUnits) return;
    fControlPointUnits = aPoint;
    if (OnChange) OnChange();
}

// Reads the stored box without refreshing it, so the boxes must have been calculated beforehand.
TCoordinatePoint TSelectionBoundingBoxes::ContourCorner(TCornerKind aKind) const {
    return RectCornerPoint(fContourSelectionBoundingBoxUnits, aKind);
}

TCoordinatePoint TSelectionBoundingBoxes::PointCorner(TCornerKind aKind) const {
    return RectCornerPoint(fPointSelectionBoundingBoxUnits, aKind);
}

// The boxes are brought up to date first: a pivot set before the first read of the boxes would
// otherwise land on the origin.
void TSelectionBoundingBoxes::ResetControlPointContour() {
    Calculate();
    SetControlPoint(ContourCorner(TCornerKind::ckMiddle));
}

void TSelectionBoundingBoxes::ResetControlPointPoint() {
    Calculate();
    SetControlPoint(PointCorner(TCornerKind::ckMiddle));
}

namespace {

// Unites aBox into aTarget; the first box found replaces the empty start.
void Unite(TDoubleRect& aTarget, bool& aAny, const TDoubleRect& aBox) {
    // The empty start is a box at the origin, not a neutral value: uniting it with a box from x =
    // 100 to 200 would give 0 to 200. The flag keeps it out.
    aTarget = aAny ? UnionDoubleRect(aTarget, aBox) : aBox;
    aAny = true;
}

} // namespace

// Refreshes the four boxes together. The flag is set before the work, so a nested call returns at
// once. Without an owner, or for a kind with nothing usable selected, the box stays zero.
void TSelectionBoundingBoxes::Calculate() {
    if (fFieldsCalculated) return;
    fFieldsCalculated = true;
    fColorGlyphSelectionBoundingBoxUnits = fGlyphSelectionBoundingBoxUnits = {};
    fContourSelectionBoundingBoxUnits = fPointSelectionBoundingBoxUnits = {};
    if (!fOwner) return;
    TGlyphLayerSelection& selection = fOwner->Selection();

    // A glyph without colour layers keeps no selection of them.
    if (IGlyphLayerHost* glyph = fOwner->Host(); glyph && glyph->HostColorLayerCount() > 0) {
        const int count = glyph->HostColorLayerCount();
        bool any = false;
        for (const TGlyphSelectionItem& item : glyph->HostColorLayerSelection().Items()) {
            // A selection can name a colour layer beyond the present count, so indices are checked
            // before use.
            if (item.GlyphIndex < 0 || item.GlyphIndex >= count) continue;
            const IGlyphLayerHost* member = glyph->HostColorLayer(item.GlyphIndex).Glyph;
            if (!member) continue;
            // The member glyph is measured at this layer's base layer. The instance is held until
            // its box has been read, since the layer pointer is obtained through it.
            std::unique_ptr<TLayerInstance> instance =
                member->HostLayers().InstanceNeededEx(fOwner->BaseLayer());
            const TGlyphLayerNew* layer = instance ? instance->Layer() : nullptr;
            if (!layer || !layer->Outline() || !layer->Outline()->GetHasOutlines()) continue;
            Unite(fColorGlyphSelectionBoundingBoxUnits, any, layer->Outline()->BoundingBoxInk());
        }
    }

    // Contour and point boxes arise only for a simple outline and the member box only for a
    // composite, so the kinds that do not apply stay zero.
    if (const TOutlineSimple* simple = fOwner->GetOutlineSimple()) {
        const TOutlineContours& contours = simple->Contours();
        bool any = false;
        for (const TContourSelectionItem& item : selection.ContourSelection().Items())
            if (contours.ValidIndex(item.ContourIndex) && contours.Get(item.ContourIndex).Count() > 0)
                Unite(fContourSelectionBoundingBoxUnits, any,
                      contours.CalculateVisualBoundingBox(item.ContourIndex));
        // The point box starts afresh; with the flag left over from the contours, the first point
        // would be joined to the origin.
        any = false;
        for (const TPointSelectionItem& item : selection.PointSelection().Items()) {
            if (!contours.ValidIndex(item)) continue;
            const TCoordinatePoint& p = contours.Get(item.ContourIndex).Get(item.PointIndex).Coordinate;
            // Uses the bare coordinates, so one point gives a box without size, and points (10,
            // 20) and (40, 5) give x from 10 to 40 and y from 5 to 20.
            fPointSelectionBoundingBoxUnits =
                any ? ExtendDoubleRect(fPointSelectionBoundingBoxUnits, p) : DoubleRectFromPoint(p);
            any = true;
        }
    } else if (const TOutlineComposite* composite = fOwner->GetOutlineComposite()) {
        bool any = false;
        for (const TGlyphSelectionItem& item : selection.GlyphSelection().Items()) {
            if (item.GlyphIndex < 0 || item.GlyphIndex >= composite->Members().Count()) continue;
            // A member that places no ink adds nothing.
            const TDoubleRect box = composite->GlyphVisualBoundingBox(item.GlyphIndex);
            // An all-zero box stands for no ink; joining it would stretch the result to the
            // origin.
            if (box.Left == 0 && box.Top == 0 && box.Right == 0 && box.Bottom == 0) continue;
            Unite(fGlyphSelectionBoundingBoxUnits, any, box);
        }
    }
}

} // namespace fontengine
