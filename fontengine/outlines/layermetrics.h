// The metrics of one glyph layer as the outline gives them: the ink box, the side bearings and
// advances measured from it, and the setters that move the outline or the advance to reach a
// wanted bearing. Linked metrics and automatic attachment work through this view.
#pragma once

#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

class TLayerMetricsAccess {
public:
    // aGlyph owns the layer (its font gives the composite members and the italic angle).
    TLayerMetricsAccess(TBaseGlyphLayer& aLayer, const IGlyphLayerHost& aGlyph)
        : fLayer(&aLayer), fGlyph(&aGlyph) {}

    // The box of the drawn outline, composites decomposed; Top is the smallest y. An outline
    // without contours has the empty box at the origin.
    TDoubleRect BoundingBoxInk() const;
    // The ink box of the outline slanted back upright by the font's italic angle.
    TDoubleRect BoundingBoxRevSlanted() const;

    double ValueLSBSlanted() const;
    double ValueRSBSlanted() const;
    double ValueAW() const { return fLayer->Metrics().AW(); }
    // The vertical origin above the ink's top, and the ink's bottom above the vertical advance.
    double ValueTSB() const;
    double ValueBSB() const;
    double ValueAH() const { return fLayer->Metrics().AH(); }
    int32_t IntValueLSBSlanted() const { return RoundHalfUp(ValueLSBSlanted()); }
    int32_t IntValueRSBSlanted() const { return RoundHalfUp(ValueRSBSlanted()); }
    int32_t IntValueTSB() const { return RoundHalfUp(ValueTSB()); }
    int32_t IntValueBSB() const { return RoundHalfUp(ValueBSB()); }
    int32_t IntValueAH() const { return RoundHalfUp(ValueAH()); }
    int32_t IntValueAW() const { return fLayer->Metrics().GetIntValueAW(); }

    // Moves the outline to that left side bearing; the right side bearing stays, so the advance
    // follows.
    void SetLSBValueInk14(double aValue);
    // Changes the advance to give that right side bearing.
    void SetRSBValueInk14(double aValue);
    void InitAW(double aValue);
    // Moves the vertical origin to that top side bearing; the bottom side bearing stays.
    void SetTSBValueInk14(double aValue);
    // Changes the vertical advance to give that bottom side bearing.
    void SetBSBValueInk14(double aValue);
    void InitAH(double aValue);
    // Moves the outline horizontally, the advance unchanged.
    void ApplyHorizontalOffset(double aOffset);
    // Places the vertical origin at that y.
    void SetVerticalOffset(double aValue);
    // Moves the outline (points or member offsets); the advance stays.
    void MoveOutline(double aDiffX, double aDiffY);

private:
    TBaseGlyphLayer* fLayer;
    const IGlyphLayerHost* fGlyph;
};

} // namespace fontengine
