#include "fontengine/shaping/gpos.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"

namespace fontengine {

void TAbstractGPOSLookupSub::WriteValueFields(TStream& aStream, TValueFormats aFormat,
                                              const TOTGPOSValue& aValue) {
    for (TValueFormat field : {vfXPlacement, vfYPlacement, vfXAdvance, vfYAdvance})
        if (aFormat & ValueFormatBit(field)) WriteInt16BE(aStream, aValue.ValueByFormat(field));
}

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

bool TAbstractGPOSLookupSub::MergeFieldDeltas(TValueFormat aField,
                                              const TGPOSValueInterpolator& aInterpolator,
                                              TVarValueRecord& aRecord) {
    TItemVariationStore* store = VariationStore();
    if (!store) return false;
    auto data = std::make_unique<TItemVariationDataSubtable>();
    TDeltaSet& row = data->AddDeltaSet();
    auto& regions = store->VariationRegionList();
    for (const auto& header : aInterpolator.Headers()) {
        const int32_t delta = header->GetSingleValue(aField);
        if (delta == 0) continue;
        // The header is the region itself; an equal region of the store is shared.
        int region = regions.FindEqualRegion(*header);
        if (region < 0) {
            auto copy = std::make_unique<TVariationRegion>();
            copy->Assign(*header);
            regions.push_back(std::move(copy));
            region = int(regions.size()) - 1;
        }
        data->RegionIndexes.Add(region);
        row.Add(delta);
    }
    if (row.empty()) return false;
    // A data subtable over the same regions takes the row; otherwise the row gets one of its own.
    auto& subtables = store->ItemVariationDataSubtables();
    for (size_t outer = 0; outer < subtables.size(); ++outer) {
        TItemVariationDataSubtable& existing = *subtables[outer];
        if (existing.RegionIndexes != data->RegionIndexes || existing.DeltaSets.size() >= 0xFFFF) continue;
        int inner = existing.FindEqualSet(row);
        if (inner < 0) {
            existing.AddDeltaSet().assign(row.begin(), row.end());
            inner = int(existing.DeltaSets.size()) - 1;
        }
        aRecord.deltaSetOuterIndex = uint16_t(outer);
        aRecord.deltaSetInnerIndex = uint16_t(inner);
        return true;
    }
    if (subtables.size() >= 0xFFFF) return false;
    subtables.push_back(std::move(data));
    aRecord.deltaSetOuterIndex = uint16_t(subtables.size() - 1);
    aRecord.deltaSetInnerIndex = 0;
    return true;
}

TPositioningValue ValueForSegment(TGPOSValueLayers& aLayers, const TScriptSegment& aSegment) {
    TPositioningValue out;
    const TOTGPOSValue* value = nullptr;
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
    aStream.SetPosition(at);
    if (count < 0) throw foundation::EReadError("Undo/Redo stream error: a negative layer count");
    RequireBytes(aStream, 4 + int64_t(count) * 12);
}

} // namespace fontengine
