// The base of every positioning lookup and subtable: what marks a lookup as GPOS, the value record
// writer that all positioning subtables share, and the reading helpers of their subtables.
//
// The writers take the table optimizer as a template parameter: SaveToFontStream hands them the
// table writer's TTableOptimizer, tests may hand a small stand-in with the same OptStore operations.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/model/valuerecords.h"
#include "fontengine/shaping/glyphrun.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace fontengine {

class TItemVariationStore;
class TVariationAxes;

// The undo readers of the positioning items: raise unless the stream holds aBytes more (the stream
// helpers read zeros past its end), or a value layer list's count and its layers.
void RequireBytes(TStream& aStream, int64_t aBytes);
void RequireValueLayers(TStream& aStream);

// The one lock under which apply indexes are built; a build is rare and short.
std::mutex& ApplyIndexBuildMutex();

// A subtable's apply index, built on the first use that needs it rather than when the items are
// read: a font is loaded far more often than all its lookups are applied. The subtable marks it
// wanted once its items are in apply order and drops it with every change of them. Shaping
// threads may meet at the first use, so one builds under the lock and publishes the index
// atomically; changes of the items never run beside shaping.
template <class TIndex> class TLazyApplyIndex {
public:
    TLazyApplyIndex() = default;
    TLazyApplyIndex(const TLazyApplyIndex&) = delete;
    TLazyApplyIndex& operator=(const TLazyApplyIndex&) = delete;

    void Drop() {
        fReady.store(nullptr, std::memory_order_relaxed);
        fIndex.reset();
        fWantedCount = -1;
    }
    // The items, aItemCount of them, are in apply order: the next use builds the index.
    void Want(int aItemCount) {
        Drop();
        fWantedCount = aItemCount;
    }
    // The item count Want was given; -1 while no index is wanted.
    int WantedCount() const { return fWantedCount; }
    // The index, built by aBuild (a shared_ptr to a new index) when wanted and not yet built;
    // null when not wanted.
    template <class FBuild> const TIndex* Get(FBuild&& aBuild) const {
        if (const TIndex* ready = fReady.load(std::memory_order_acquire)) return ready;
        if (fWantedCount < 0) return nullptr;
        return BuildOnce(aBuild);
    }
    // The first use's build, kept out of the apply path, which after it takes Get's first branch.
    template <class FBuild> [[gnu::noinline]] const TIndex* BuildOnce(FBuild& aBuild) const {
        std::lock_guard<std::mutex> lock(ApplyIndexBuildMutex());
        if (const TIndex* ready = fReady.load(std::memory_order_relaxed)) return ready;
        fIndex = aBuild();
        fReady.store(fIndex.get(), std::memory_order_release);
        return fIndex.get();
    }
    // The owner of the index Get returned, for those who keep it.
    std::shared_ptr<const TIndex> Shared() const { return fIndex; }
    // An index made elsewhere, in place at once.
    void Set(std::shared_ptr<const TIndex> aIndex) {
        fIndex = std::move(aIndex);
        fWantedCount = fIndex ? 0 : -1;
        fReady.store(fIndex.get(), std::memory_order_release);
    }

private:
    mutable std::atomic<const TIndex*> fReady{nullptr};
    mutable std::shared_ptr<const TIndex> fIndex;
    int fWantedCount = -1;
};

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
