// The CFF writer's outline source over a font: the font's glyph names, and each glyph's outline
// at one design-space location, composites decomposed through the font and curves made cubic.
#pragma once

#include "fontengine/charmap/cffoutlines.h"
#include "fontengine/variations/fontmasters.h"

namespace fontengine {

class TFontContainer;

class TFontCFFSource : public TCFFOutlineSource {
public:
    // aFont is not owned and must outlive the source.
    explicit TFontCFFSource(TFontContainer& aFont) : fFont(aFont) {}
    // The location written; without a layer, the default master.
    TBaseLayerInstance& LayerInstance() { return fLayerInstance; }
    const TBaseLayerInstance& LayerInstance() const { return fLayerInstance; }

    int32_t GlyphCount() const override;
    std::string GlyphName(int32_t aIndex) const override;
    void DrawGlyph(int32_t aIndex, const TCFFGlyphDraw& aDraw) const override;

private:
    TFontContainer& fFont;
    TBaseLayerInstance fLayerInstance;
};

} // namespace fontengine
