// What the user has selected in one glyph layer (members, contours, points, and the glyph's colour
// layers and anchors, which all layers of a glyph share), the mode that decides which of these
// kinds is active, and the cached boxes of the selected elements with the pivot for rotating.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/geometry/selectionlists.h"

#include <functional>

namespace fontengine {

class TBaseGlyphLayer;

enum class TElementSelectionMode : uint8_t { smUnknown, smContour, smPoint, smColorCOLR, smColorSVG };
// What a drag of the selection does; derived from the modes, never stored.
enum class TUserSelector : uint8_t { usNone, usMove, usResize, usRotateAndSkew };

class TGlyphLayerSelection {
public:
    explicit TGlyphLayerSelection(TBaseGlyphLayer* aOwner);
    ~TGlyphLayerSelection();
    TGlyphLayerSelection(const TGlyphLayerSelection&) = delete;
    TGlyphLayerSelection& operator=(const TGlyphLayerSelection&) = delete;

    TBaseGlyphLayer* Owner() const { return fOwner; }
    // Decided from the glyph's drawing mode on the first read while unknown.
    TElementSelectionMode SelectionMode();
    // A new mode clears what it cannot show.
    void SetSelectionMode(TElementSelectionMode aMode);
    TContourSelectionMode ContourSelectionMode() const { return fContourSelection.fContourSelectionMode; }
    void SetContourSelectionMode(TContourSelectionMode aMode);
    TPointSelectionMode PointSelectionMode() const { return fPointSelection.fPointSelectionMode; }
    void SetPointSelectionMode(TPointSelectionMode aMode);
    TUserSelector UserSelector();

    TGlyphSelection& GlyphSelection() { return fGlyphSelection; }
    const TGlyphSelection& GlyphSelection() const { return fGlyphSelection; }
    TContourSelection& ContourSelection() { return fContourSelection; }
    const TContourSelection& ContourSelection() const { return fContourSelection; }
    TPointSelection& PointSelection() { return fPointSelection; }
    const TPointSelection& PointSelection() const { return fPointSelection; }
    // The glyph's: null for a layer outside a glyph.
    TGlyphSelection* ColorGlyphSelection() const;
    TAnchorSelection* AnchorSelection() const;

    void AddGlyphSelection(int aIndex) { fGlyphSelection.AddSelection(aIndex); }
    void RemoveGlyphSelection(int aIndex) { fGlyphSelection.RemoveSelection(aIndex); }
    bool GlyphSelectionExists(int aIndex) const { return fGlyphSelection.GlyphSelectionExists(aIndex); }
    void AddContourSelection(int aIndex) { fContourSelection.AddSelection(aIndex); }
    void RemoveContourSelection(int aIndex) { fContourSelection.RemoveSelection(aIndex); }
    bool ContourSelectionExists(int aIndex) const { return fContourSelection.ContourSelectionExists(aIndex); }
    void AddPointSelection(int aContour, int aPoint) { fPointSelection.AddSelection(aContour, aPoint); }
    void RemovePointSelection(int aContour, int aPoint) { fPointSelection.RemoveSelection(aContour, aPoint); }
    bool PointSelectionExists(int aContour, int aPoint) const {
        return fPointSelection.PointSelectionExists(aContour, aPoint);
    }
    void AddColorGlyphSelection(int aIndex);
    void RemoveColorGlyphSelection(int aIndex);
    bool ColorGlyphSelectionExists(int aIndex) const;
    void ClearGlyphSelection() { fGlyphSelection.Clear(); }
    void ClearContourSelection() { fContourSelection.Clear(); }
    void ClearPointSelection() { fPointSelection.Clear(); }
    void ClearColorGlyphSelection();

    // Every kind, the glyph's colour layers and anchors included.
    void ClearSelections();
    // ClearSelections, and both transform modes back to their start values.
    void Clear();
    // Contours and points of a simple outline; members of a composite; the glyph's colour layers.
    void SelectAllContours();
    void SelectAllPoints();
    void SelectAllGlyphs();
    void SelectAllColorGlyphs();
    void InvertAllContours();
    void InvertAllPoints();
    // Clears everything first, so it ends with every member selected.
    void InvertAllGlyphs();
    void InvertAllColorGlyphs();
    // The lists and the source's mode; the anchors stay.
    void Assign(TGlyphLayerSelection& aSource);

    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }

    TBaseGlyphLayer* fOwner;
    TGlyphSelection fGlyphSelection;
    TContourSelection fContourSelection;
    TPointSelection fPointSelection;
    TElementSelectionMode fSelectionMode = TElementSelectionMode::smUnknown;
};

// The boxes of a layer's selection in font units, computed on the first read after Invalidate.
class TSelectionBoundingBoxes {
public:
    explicit TSelectionBoundingBoxes(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {}
    TSelectionBoundingBoxes(const TSelectionBoundingBoxes&) = delete;
    TSelectionBoundingBoxes& operator=(const TSelectionBoundingBoxes&) = delete;

    void Invalidate() { fFieldsCalculated = false; }
    bool Calculated() const { return fFieldsCalculated; }
    const TDoubleRect& ColorGlyph() { return Calculate(), fColorGlyphSelectionBoundingBoxUnits; }
    const TDoubleRect& Glyph() { return Calculate(), fGlyphSelectionBoundingBoxUnits; }
    const TDoubleRect& Contour() { return Calculate(), fContourSelectionBoundingBoxUnits; }
    const TDoubleRect& Point() { return Calculate(), fPointSelectionBoundingBoxUnits; }
    // The rotation pivot.
    const TCoordinatePoint& ControlPoint() const { return fControlPointUnits; }
    void SetControlPoint(const TCoordinatePoint& aPoint);
    // Corners of the boxes as they stand, without recalculating them.
    TCoordinatePoint ContourCorner(TCornerKind aKind) const;
    TCoordinatePoint PointCorner(TCornerKind aKind) const;
    // The pivot to the middle of the contour or point box.
    void ResetControlPointContour();
    void ResetControlPointPoint();

    std::function<void()> OnChange;

private:
    void Calculate();

    TBaseGlyphLayer* fOwner;
    bool fFieldsCalculated = false;
    TDoubleRect fColorGlyphSelectionBoundingBoxUnits;
    TDoubleRect fGlyphSelectionBoundingBoxUnits;
    TDoubleRect fContourSelectionBoundingBoxUnits;
    TDoubleRect fPointSelectionBoundingBoxUnits;
    TCoordinatePoint fControlPointUnits;
};

} // namespace fontengine
