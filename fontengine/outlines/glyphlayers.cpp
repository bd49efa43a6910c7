#include "fontengine/outlines/glyphlayers.h"

#include "fontengine/model/colorglyphs.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/variations/fontmasters.h"

#include <algorithm>

namespace fontengine {

void TBaseGlyphLayer::CopyFrom(const TBaseGlyphLayer& aLayer) {
    fMetrics = aLayer.fMetrics;
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple()) {
        TOutlineSimple& copy = CreateOutlineSimple();
        for (int i = 0; i < simple->ContourCount(); ++i)
            copy.AddContour(simple->Contour(i).Clone());
        copy.InstructionStream().WriteBytes(simple->InstructionStream().AsBytes());
        copy.SetHasOverlap(simple->HasOverlap());
    } else if (const TOutlineComposite* composite = aLayer.GetOutlineComposite()) {
        TOutlineComposite& copy = CreateOutlineComposite();
        copy.Members().Assign(composite->Members());
        copy.InstructionStream().WriteBytes(composite->InstructionStream().AsBytes());
        copy.SetHasOverlap(composite->HasOverlap());
    } else if (aLayer.Outline()) {
        CreateOutlineEmpty();
    } else {
        fOutline.reset();
    }
}

void TGlyphLayers::Assign(const TGlyphLayers& aSource,
                          const std::function<TFontMaster*(TFontMaster*)>& aMapMaster) {
    fLayers.clear();
    for (auto& layer : aSource.fLayers)
        AddMaster(aMapMaster(layer->Master())).CopyFrom(*layer);
}

TGlyphLayerMaster& TGlyphLayers::AddMaster(TFontMaster* aMaster) {
    fLayers.push_back(std::make_unique<TGlyphLayerMaster>(aMaster));
    return *fLayers.back();
}

TGlyphLayerMaster* TGlyphLayers::DefaultMaster() const {
    TGlyphLayerMaster* first = nullptr;
    for (auto& layer : fLayers) {
        if (layer->Ignore()) continue;
        if (!layer->Master() || layer->Master()->IsDefault()) return layer.get();
        if (!first) first = layer.get();
    }
    return first;
}

TGlyphLayerMaster& TGlyphLayers::ForceMaster(TFontMaster* aMaster) {
    TGlyphLayerMaster* layer = FindByMaster(aMaster);
    return layer ? *layer : AddMaster(aMaster);
}

void TGlyphLayers::DeleteVarLayers() {
    TGlyphLayerMaster* keep = DefaultMaster();
    std::erase_if(fLayers, [keep](auto& layer) { return layer.get() != keep; });
}

TGlyphLayerMaster* TGlyphLayers::FindByMaster(const TFontMaster* aMaster) const {
    for (auto& layer : fLayers)
        if (layer->Master() == aMaster) return layer.get();
    return nullptr;
}

void TGlyphLayers::DeleteMaster(const TFontMaster* aMaster) {
    std::erase_if(fLayers, [aMaster](auto& layer) { return layer->Master() == aMaster; });
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
    for (auto& layer : fLayers)
        if (layer->Outline() && layer->Outline()->UsesGlyph(aGlyphIndex)) return true;
    return false;
}

namespace {

// The layer of aGlyph that belongs to the master of aLayer, else its default master's layer.
const TBaseGlyphLayer* SameMasterLayer(const TGlyphContainer& aGlyph, const TBaseGlyphLayer& aLayer) {
    const auto* master = dynamic_cast<const TGlyphLayerMaster*>(&aLayer);
    if (master)
        if (const TGlyphLayerMaster* same = aGlyph.Layers().FindByMaster(master->Master())) return same;
    return aGlyph.Layers().DefaultMaster();
}

// Each colour layer is its glyph's outline filled in its palette colour, painted in order.
void DrawColorGlyphs(TCanvasBitmap& aBitmap, const TGlyphContainer& aGlyph, const TBaseGlyphLayer& aLayer,
                     TOutlineDrawOptions aOptions, const TOutlinePositionScaleTransformData& aTransform,
                     const TFontPalette& aPalette) {
    const TColorGlyphs& colors = aGlyph.ColorGlyphs();
    for (int i = 0; i < colors.Count(); ++i) {
        const TColorGlyph& color = colors.Items(i);
        if (!color.Glyph()) continue;
        const TBaseGlyphLayer* layer = SameMasterLayer(*color.Glyph(), aLayer);
        if (!layer || !layer->Outline()) continue;
        aOptions.FillColor = aPalette.GetColor(color.PaletteEntryIndex());
        layer->Outline()->DrawOnBitmap(aBitmap, aOptions, aTransform, layer->OutlineSource(color.Glyph()));
        // Only the first layer paints the background.
        aOptions.FillBackground = false;
    }
}

} // namespace

TGlyphOutlineSource TBaseGlyphLayer::OutlineSource(const TGlyphContainer* aGlyph) const {
    if (!aGlyph) return {};
    TFontContainer* font = &aGlyph->FontContainer();
    return [font, this](int32_t aIndex) -> const TOutlineBase* {
        if (!font->ValidGlyphId(aIndex)) return nullptr;
        const TBaseGlyphLayer* layer = SameMasterLayer(font->Glyph(aIndex), *this);
        return layer ? layer->Outline() : nullptr;
    };
}

void TBaseGlyphLayer::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                   const TOutlinePositionScaleTransformData& aTransform,
                                   const TGlyphContainer* aGlyph) const {
    const TGlyphDrawMode mode =
        aGlyph ? aGlyph->ModeNormalized(aOptions.GlyphDrawMode) : TGlyphDrawMode::gdmMonochrome;
    switch (mode) {
    case TGlyphDrawMode::gdmMonochrome:
        if (fOutline) fOutline->DrawOnBitmap(aBitmap, aOptions, aTransform, OutlineSource(aGlyph));
        break;
    case TGlyphDrawMode::gdmColorCOLR:
    case TGlyphDrawMode::gdmColorDev: {
        TOutlineDrawOptions options = aOptions;
        if (aOptions.GlyphDrawMode == TGlyphDrawMode::gdmColorDev) options.DrawLine = true;
        TPalettesList& palettes = aGlyph->FontContainer().Palettes();
        if (palettes.ValidIndex(options.Palette4567))
            DrawColorGlyphs(aBitmap, *aGlyph, *this, options, aTransform,
                            palettes.Items(options.Palette4567));
        break;
    }
    case TGlyphDrawMode::gdmColorSVG:
        DrawSVGDocumentFMX(aBitmap, aGlyph->ColorSVGDocument.AsBytes(),
                           int(aGlyph->FontContainer().GlobalMetrics().fUnitsPerEm), aOptions, aTransform);
        break;
    default:
        break;
    }
}

} // namespace fontengine
