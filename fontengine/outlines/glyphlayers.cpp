#include "fontengine/outlines/glyphlayers.h"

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

} // namespace fontengine
