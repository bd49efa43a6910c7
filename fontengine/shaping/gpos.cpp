/*
 * Supports the positioning subtables when they are written to a font, applied to text and read
 * back from undo data. On writing, plain fields go out directly, while device fields pass their
 * per-region deltas through StoreFieldVariation into the font's shared variation store. On
 * applying, ValueForSegment reduces the value layers to one value. The undo checks must run before
 * the data they cover is read.
 */
#include "fontengine/shaping/gpos.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"

namespace fontengine {

// One non-recursive mutex serves every index type, and builders run while holding it, so a builder
// must not trigger another index's first build.
std::mutex& ApplyIndexBuildMutex() {
    static std::mutex mutex;
    return mutex;
}

void TAbstractGPOSLookupSub::WriteValueFields(TStream& aStream, TValueFormats aFormat,
                                              const TOTGPOSValue& aValue) {
    for (TValueFormat field : {vfXPlacement, vfYPlacement, vfXAdvance, vfYAdvance})
        if (aFormat & ValueFormatBit(field)) WriteInt16BE(aStream, aValue.ValueByFormat(field));
}

// Device bits count too, keeping the size equal to WriteValueRecord's: format 0x0011 gives two
// words, 4 bytes.
void TAbstractGPOSLookupSub::WriteEmptyValueRecord(TStream& aStream, TValueFormats aFormat) {
    for (int bit = 0; bit < 8; ++bit)
        if (aFormat & (1u << bit)) WriteUInt16BE(aStream, 0);
}

TItemVariationStore* TAbstractGPOSLookupSub::VariationStore() const {
    TFontContainer* font = FeatureSet() ? FeatureSet()->FontContainer() : nullptr;
    return font && font->IsVariable() ? &font->ItemVariationStore() : nullptr;
}

const TVariationAxes* TAbstractGPOSLookupSub::VariationAxes() const {
    TFontContainer* font = FeatureSet() ? FeatureSet()->FontContainer() : nullptr;
    return font && font->IsVariable() ? &font->VariationAxes() : nullptr;
}

bool TAbstractGPOSLookupSub::StoreFieldVariation(TValueFormat aField,
                                                 const TGPOSValueInterpolator& aInterpolator,
                                                 TVarValueRecord& aRecord) {
    TItemVariationStore* store = VariationStore();
    if (!store) return false;
    TItemVariationDataSubtable temporary;
    // Entry n of the row belongs to entry n of RegionIndexes, so a zero delta must skip both.
    TDeltaSet& row = temporary.AddDeltaSet();
    for (const auto& header : aInterpolator.Headers()) {
        const int32_t delta = header->GetSingleValue(aField);
        if (delta == 0) continue;
        // The header is the region itself; an equal region of the store is shared.
        temporary.RegionIndexes.Add(store->ForceRegion(*header));
        row.Add(delta);
    }
    store->MergeVariation(temporary, aRecord);
    // The index pair 0xFFFF/0xFFFF means no variation; WriteVariationIndex then returns offset 0.
    return !(aRecord.deltaSetOuterIndex == 0xFFFF && aRecord.deltaSetInnerIndex == 0xFFFF);
}

TPositioningValue ValueForSegment(TGPOSValueLayers& aLayers, const TScriptSegment& aSegment) {
    TPositioningValue out;
    const TOTGPOSValue* value = nullptr;
    // Declared out here because value may point into the instance until the fields are copied.
    std::unique_ptr<TGPOSLayerInstance> instance;
    if (aSegment.Layer() && aLayers.Count() > 1) {
        instance = aLayers.InstanceNeededEx(*aSegment.Layer());
        if (instance && instance->Layer()) value = &instance->Layer()->Value();
    }
    if (!value) {
        if (const auto* def = aLayers.DefaultMaster())
            value = &def->Value();
        else if (aLayers.Count())
            value = &aLayers.Get(0).Value();
    }
    if (value) {
        out.XPlacement = value->XPlacement();
        out.YPlacement = value->YPlacement();
        out.XAdvance = value->XAdvance();
        out.YAdvance = value->YAdvance();
    }
    return out;
}

void RequireBytes(TStream& aStream, int64_t aBytes) {
    if (!HasBytes(aStream, aBytes))
        throw foundation::EReadError("Undo/Redo stream error: the stream ends inside a record");
}

// A master index and four values a layer.
void RequireValueLayers(TStream& aStream) {
    RequireBytes(aStream, 4);
    const int64_t at = aStream.Position();
    const int32_t count = aStream.ReadValue<int32_t>();
    // Rewound so that the caller's reader meets the count again; the check below therefore
    // includes its 4 bytes.
    aStream.SetPosition(at);
    if (count < 0) throw foundation::EReadError("Undo/Redo stream error: a negative layer count");
    // Two layers need 4 + 24 = 28 bytes. The 64-bit product keeps a huge count from overflowing
    // and passing.
    RequireBytes(aStream, 4 + int64_t(count) * 12);
}

} // namespace fontengine
