/*
 * Serves the CFF writer from the font's current glyphs: each outline is looked up at the chosen
 * location and handed to the callback together with its width.
 */
#include "fontengine/model/fontcffsource.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/outlinecff.h"

namespace fontengine {

int32_t TFontCFFSource::GlyphCount() const {
    return fFont.Count();
}

std::string TFontCFFSource::GlyphName(int32_t aIndex) const {
    return fFont.Glyph(aIndex).Name();
}

void TFontCFFSource::DrawGlyph(int32_t aIndex, const TCFFGlyphDraw& aDraw) const {
    TGlyphContainer& glyph = fFont.Glyph(aIndex);
    auto instance = glyph.Layers().InstanceNeededEx(fLayerInstance.Layer());
    const TGlyphLayerNew* layer = instance ? instance->Layer() : nullptr;
    if (!layer || !layer->Outline()) {
        // A glyph without an outline here still gets its one call, with null contours and width 0.
        aDraw(nullptr, 0);
        return;
    }
    const TOutlineBase& outline = *layer->Outline();
    const int32_t width = layer->Metrics().GetIntValueAW();
    if (auto* cff = dynamic_cast<const TOutlineCFF*>(&outline)) {
        aDraw(&cff->Contours(), width);
        return;
    }
    // Composites are decomposed through the glyph's font at the layer's location.
    TOutlineCFF carrier;
    // The carrier is local, so these contours are valid only during the call of aDraw.
    carrier.Assign(outline, layer->OutlineSource(&glyph));
    aDraw(&carrier.Contours(), width);
}

} // namespace fontengine
