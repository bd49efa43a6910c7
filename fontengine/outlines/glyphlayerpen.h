// The CFF reader's pen over a glyph layer: each charstring read becomes the layer's outline.
#pragma once

#include "fontengine/charmap/cffoutlines.h"
#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

class TGlyphLayerPen : public TCFFGlyphPen {
public:
    explicit TGlyphLayerPen(TBaseGlyphLayer& aLayer) : fLayer(aLayer) {}
    void BeginContours() override {
        // A simple outline already there is kept, so new contours are added behind those it has.
        if (!fLayer.OutlineIsSimple()) fLayer.CreateOutlineSimple();
    }
    void AddContour(std::unique_ptr<TContour> aContour) override {
        // BeginContours must have run: the simple outline is used here without a test for null.
        fLayer.GetOutlineSimple()->AddContour(std::move(aContour));
    }
    void AddAccented(int32_t aBaseGlyph, int32_t aAccentGlyph, double aAccentX, double aAccentY) override {
        TOutlineComposite& composite = fLayer.CreateOutlineComposite();
        // The base becomes member 0 with its offset left as made; the accent follows as member 1
        // and alone is moved.
        composite.Members().Add().GlyphIndexOrg = aBaseGlyph;
        TCompositeMember& member = composite.Members().Add();
        member.GlyphIndexOrg = aAccentGlyph;
        member.offsetX = aAccentX;
        member.offsetY = aAccentY;
    }
    void EndGlyph(bool aFailed) override {
        // A failed read discards what was drawn, and a glyph that drew nothing ends with an empty
        // outline instead of none.
        if (aFailed || !fLayer.Outline()) fLayer.CreateOutlineEmpty();
    }

private:
    TBaseGlyphLayer& fLayer;
};

} // namespace fontengine
