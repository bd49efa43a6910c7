// The base of every positioning lookup and subtable: what marks a lookup as GPOS, the value record
// writer that all positioning subtables share, and the reading helpers of their subtables.
//
// The writers take the table optimizer as a template parameter: SaveToFontStream hands them the
// table writer's TTableOptimizer, tests may hand a small stand-in with the same OptStore operations.
#pragma once

#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/model/valuerecords.h"
#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/shaping/glyphrun.h"

#include <cstdint>
#include <memory>

namespace fontengine {

class TItemVariationStore;
class TVariationAxes;

// The undo readers of the positioning items: raise unless the stream holds aBytes more (the stream
// helpers read zeros past its end), or a value layer list's count and its layers.
void RequireBytes(TStream& aStream, int64_t aBytes);
void RequireValueLayers(TStream& aStream);

class TAbstractGPOSLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TAbstractGPOSLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    bool IsGPOS() const override { return true; }
};

class TAbstractGPOSLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TAbstractGPOSLookupSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;

    // Writes the subtable through its WriteTo with the table writer's optimizer.
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;

    // The placement and advance fields of bits 0-3 that aFormat sets.
    static void WriteValueFields(TStream& aStream, TValueFormats aFormat, const TOTGPOSValue& aValue);
    // One zero word for every set bit 0-7: the record of a pair that has no value.
    static void WriteEmptyValueRecord(TStream& aStream, TValueFormats aFormat);

    // The default layer's fields, then a VariationIndex offset for every device bit of aFormat.
    template <class TOptimizer>
    void WriteValueRecord(TStream& aStream, TValueFormats aFormat, TGPOSValueLayers& aLayers,
                          TOptimizer& aOptimizer);
    // The offset of a VariationIndex table for device field aField (vfXPlaDevice .. vfYAdvDevice),
    // or 0 when no region's delta for it differs from 0.
    template <class TOptimizer>
    uint16_t WriteVariationIndex(TStream& aStream, TValueFormat aField,
                                 const TGPOSValueInterpolator& aInterpolator, TOptimizer& aOptimizer);

protected:
    // The font's variation store and axes; null without a variable font.
    TItemVariationStore* VariationStore() const;
    const TVariationAxes* VariationAxes() const;
    // The deltas of one field stored in the font's variation store (MergeVariation), its indexes
    // in aRecord; false without a variable font or when every delta is 0. A full store raises.
    bool StoreFieldVariation(TValueFormat aField, const TGPOSValueInterpolator& aInterpolator,
                             TVarValueRecord& aRecord);
};

// The value of aLayers for the segment's layer: the layer itself or one interpolated there.
TPositioningValue ValueForSegment(TGPOSValueLayers& aLayers, const TScriptSegment& aSegment);

// ---- Template bodies ----------------------------------------------------------------------------

template <class TOptimizer>
void TAbstractGPOSLookupSub::WriteValueRecord(TStream& aStream, TValueFormats aFormat,
                                              TGPOSValueLayers& aLayers, TOptimizer& aOptimizer) {
    const TGPOSValueLayerMasterPrimary* def = aLayers.DefaultMaster();
    if (!def && aLayers.Count()) def = &aLayers.Get(0);
    TOTGPOSValue empty;
    WriteValueFields(aStream, aFormat, def ? def->Value() : empty);
    if (!(aFormat & 0x00F0)) return;
    const TVariationAxes* axes = VariationAxes();
    std::unique_ptr<TGPOSValueInterpolator> interpolator;
    if (axes && def) {
        interpolator = std::make_unique<TGPOSValueInterpolator>(*axes, aLayers);
        interpolator->Prepare();
    }
    for (TValueFormat field : {vfXPlaDevice, vfYPlaDevice, vfXAdvDevice, vfYAdvDevice}) {
        if (!(aFormat & ValueFormatBit(field))) continue;
        const uint16_t offset =
            interpolator ? WriteVariationIndex(aStream, field, *interpolator, aOptimizer) : 0;
        WriteUInt16BE(aStream, offset);
    }
}

template <class TOptimizer>
uint16_t TAbstractGPOSLookupSub::WriteVariationIndex(TStream& aStream, TValueFormat aField,
                                                     const TGPOSValueInterpolator& aInterpolator,
                                                     TOptimizer& aOptimizer) {
    TVarValueRecord record;
    if (!StoreFieldVariation(aField, aInterpolator, record)) return 0;
    return aOptimizer.OptStoreVariationIndex(aStream, aStream.Position(), 16, record);
}

} // namespace fontengine
