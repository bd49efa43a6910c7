#include "fontengine/outlines/glyphlayers.h"

#include "fontengine/model/colorglyphs.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/glyphlayerinterpolator.h"

#include <algorithm>
#include <map>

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

int32_t TBaseGlyphLayer::IntValueHmtxLSB() const {
    if (const TOutlineSimple* simple = GetOutlineSimple(); simple && simple->ContourCount() > 0)
        return RoundHalfUp(simple->BoundingBox().Left - fMetrics.HorizontalOffset());
    return fMetrics.GetIntValueLSB();
}

void TBaseGlyphLayer::ContoursOperation(TContourSelection& aContourSelection, TMSIOperation aOperation,
                                        int aTimeout, TMSIClock* aClock) {
    TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return;
    aContourSelection.SortByIndex();
    TOutlineContours& contours = simple->Contours();
    TOutlineContours scratch;
    for (const auto& item : aContourSelection.Items())
        if (contours.ValidIndex(item.ContourIndex)) {
            auto copy = contours.Get(item.ContourIndex).Clone();
            copy->SetBezierCurve(bcQuadraticTTF, 1);
            scratch.Add(std::move(copy));
        }
    // Everything that can fail runs before the outline is touched.
    TContourMSIManager manager(aTimeout, aClock);
    const bool done = manager.OverlapAdd(scratch, aOperation);
    const std::vector<TContourSelectionItem> selected = aContourSelection.Items();
    for (auto i = selected.rbegin(); i != selected.rend(); ++i)
        if (contours.ValidIndex(i->ContourIndex)) contours.Delete(i->ContourIndex);
    aContourSelection.Clear();
    if (done)
        for (int i = 0; i < manager.OutlineContours.Count(); ++i) {
            contours.Add(manager.OutlineContours.Get(i).Clone());
            aContourSelection.AddSelection(contours.Count() - 1);
        }
    if (contours.Count() == 0)
        CreateOutlineEmpty();
    else
        OutlineChanged();
}

void TBaseGlyphLayer::RemoveOverlap(TMSIClock* aClock) {
    const TOutlineSimple* simple = GetOutlineSimple();
    if (!simple) return;
    TContourSelection all;
    for (int i = 0; i < simple->ContourCount(); ++i)
        all.AddSelection(i);
    try {
        ContoursOperation(all, opUnion, 100 * simple->ContourCount() + 1000, aClock);
    } catch (const std::exception&) {
        // The command reports nothing and keeps the outline.
    }
}

void TGlyphLayers::RemoveOverlap() {
    for (auto& layer : fLayers)
        layer->RemoveOverlap();
    InvalidateInstance();
}

void TGlyphLayerMaster::OutlineChanged() {
    if (Owner() && !(States() & LayerStateBit(lsInterpolating))) Owner()->InvalidateInstance();
}

// ---- TLayerInstance ------------------------------------------------------------------------------

TLayerInstance::TLayerInstance(TGlyphLayers& aGlyphLayers, const TBaseLayer* aLayer) {
    if (!aLayer) {
        fLayer = aGlyphLayers.DefaultMaster();
    } else if (aLayer->Enabled()) {
        fLayer = aGlyphLayers.FindByLayer(aLayer);
    }
    if (fLayer) return;
    fOwned = std::make_unique<TGlyphLayerInterpolated>(aLayer ? aLayer->GetTuple() : TVarTuple());
    fOwned->fOwner = &aGlyphLayers;
    fLayer = fOwned.get();
    // Without a location (and no default layer to stand for it) there is nothing to interpolate.
    if (!aLayer || aGlyphLayers.Count() == 0)
        fOwned->CreateOutlineEmpty();
    else
        aGlyphLayers.Generate(*fOwned);
}

// ---- TGlyphLayers --------------------------------------------------------------------------------

TGlyphLayers::TGlyphLayers(TGlyphContainer* aGlyph) : fGlyph(aGlyph) {}

TGlyphLayers::~TGlyphLayers() = default;

void TGlyphLayers::Assign(const TGlyphLayers& aSource,
                          const std::function<TFontMaster*(TFontMaster*)>& aMapMaster) {
    Clear();
    for (auto& layer : aSource.fLayers)
        AddMaster(aMapMaster(layer->Master())).CopyFrom(*layer);
}

void TGlyphLayers::Clear() {
    InvalidateInstance();
    fLayers.clear();
}

TGlyphLayerMaster& TGlyphLayers::AddMaster(TFontMaster* aMaster) {
    InvalidateInstance();
    fLayers.push_back(std::make_unique<TGlyphLayerMaster>(aMaster));
    fLayers.back()->fOwner = this;
    return *fLayers.back();
}

void TGlyphLayers::InvalidateInstance() {
    fInterpolator.reset();
}

std::unique_ptr<TLayerInstance> TGlyphLayers::InstanceNeededEx(const TBaseLayer* aLayer) {
    return std::make_unique<TLayerInstance>(*this, aLayer);
}

TGlyphLayerInterpolator* TGlyphLayers::ForceInterpolator() {
    if (fInterpolator || !fGlyph) return fInterpolator.get();
    auto interpolator =
        std::make_unique<TGlyphLayerInterpolator>(fGlyph->FontContainer().VariationAxes(), this);
    interpolator->Prepare();
    fInterpolator = std::move(interpolator);
    return fInterpolator.get();
}

bool TGlyphLayers::Generate(TGlyphLayerInterpolated& aLayer) {
    // Without a font there are no axes to interpolate over: the default master stands.
    TGlyphLayerInterpolator* interpolator = ForceInterpolator();
    if (!interpolator) {
        if (const TGlyphLayerMaster* layer = DefaultMaster()) aLayer.CopyFrom(*layer);
        return false;
    }
    return interpolator->Generate(aLayer, aLayer.BaseLayer()->GetTuple());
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

TGlyphLayerMaster* TGlyphLayers::FindByLayer(const TBaseLayer* aLayer) const {
    for (auto& layer : fLayers)
        if (layer->Master() && layer->Master() == aLayer) return layer.get();
    return nullptr;
}

TGlyphLayerMaster& TGlyphLayers::ForceMaster(TFontMaster* aMaster) {
    TGlyphLayerMaster* layer = FindByMaster(aMaster);
    return layer ? *layer : AddMaster(aMaster);
}

void TGlyphLayers::DeleteVarLayers() {
    InvalidateInstance();
    TGlyphLayerMaster* keep = DefaultMaster();
    std::erase_if(fLayers, [keep](auto& layer) { return layer.get() != keep; });
}

TGlyphLayerMaster* TGlyphLayers::FindByMaster(const TFontMaster* aMaster) const {
    for (auto& layer : fLayers)
        if (layer->Master() == aMaster) return layer.get();
    return nullptr;
}

void TGlyphLayers::DeleteMaster(const TFontMaster* aMaster) {
    InvalidateInstance();
    std::erase_if(fLayers, [aMaster](auto& layer) { return layer->Master() == aMaster; });
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
    for (auto& layer : fLayers)
        if (layer->Outline() && layer->Outline()->UsesGlyph(aGlyphIndex)) return true;
    return false;
}

namespace {

// The layers of other glyphs (composite members, colour layers) at one layer's location. A layer
// without location takes their default masters'. Instances made here live as long as this, one
// per glyph however often a composite places it.
class TSameLocationLayers {
public:
    explicit TSameLocationLayers(const TBaseGlyphLayer& aLayer) : fBaseLayer(aLayer.BaseLayer()) {}
    const TBaseGlyphLayer* LayerOf(TGlyphContainer& aGlyph) {
        if (!fBaseLayer) return aGlyph.Layers().DefaultMaster();
        std::unique_ptr<TLayerInstance>& instance = fInstances[&aGlyph];
        if (!instance) instance = aGlyph.Layers().InstanceNeededEx(fBaseLayer);
        return instance->Layer();
    }

private:
    const TBaseLayer* fBaseLayer;
    std::map<const TGlyphContainer*, std::unique_ptr<TLayerInstance>> fInstances;
};

// Each colour layer is its glyph's outline filled in its palette colour, painted in order.
void DrawColorGlyphs(TCanvasBitmap& aBitmap, const TGlyphContainer& aGlyph, const TBaseGlyphLayer& aLayer,
                     TOutlineDrawOptions aOptions, const TOutlinePositionScaleTransformData& aTransform,
                     const TFontPalette& aPalette) {
    const TColorGlyphs& colors = aGlyph.ColorGlyphs();
    TSameLocationLayers layers(aLayer);
    for (int i = 0; i < colors.Count(); ++i) {
        const TColorGlyph& color = colors.Items(i);
        if (!color.Glyph()) continue;
        const TBaseGlyphLayer* layer = layers.LayerOf(*color.Glyph());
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
    // The source is copied around; the member instances it made stay with every copy.
    auto layers = std::make_shared<TSameLocationLayers>(*this);
    return [font, layers](int32_t aIndex) -> const TOutlineBase* {
        if (!font->ValidGlyphId(aIndex)) return nullptr;
        const TBaseGlyphLayer* layer = layers->LayerOf(font->Glyph(aIndex));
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
