// GPOS value records: the four placement and advance adjustments of one font master, the list of
// them across the masters of a variable font (one list per value record of a single or pair
// adjustment), the reading of a value record with its VariationIndex device tables, and the
// interpolator that gives a value at any location.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/layout/model/masterlayers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/interpolators.h"
#include "foundation/stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fontengine {

class TOpenTypeFeatureSet;
class TFontContainer;

// The OpenType ValueFormat bits, in bit order.
enum TValueFormat : uint8_t {
    vfXPlacement,
    vfYPlacement,
    vfXAdvance,
    vfYAdvance,
    vfXPlaDevice,
    vfYPlaDevice,
    vfXAdvDevice,
    vfYAdvDevice,
    vfReserved
};
// Bit n stands for the n-th format: the 16-bit ValueFormat of a table.
using TValueFormats = uint16_t;
constexpr TValueFormats ValueFormatBit(TValueFormat aFormat) {
    return TValueFormats(1u << aFormat);
}

// "[XPlacement,XPlaDevice]" for the bits 0 to 7 that are set; "[]" for none.
std::string ValueFormatToString(TValueFormats aFlags);
// Two bytes per set bit among bits 0 to 7.
int ValueFormatSize(TValueFormats aFlags);

class TOTGPOSValue : public foundation::TObjectEx {
public:
    int16_t XPlacement() const { return fXPlacement; }
    int16_t YPlacement() const { return fYPlacement; }
    int16_t XAdvance() const { return fXAdvance; }
    int16_t YAdvance() const { return fYAdvance; }
    void SetXPlacement(int16_t aValue) { fXPlacement = aValue; }
    void SetYPlacement(int16_t aValue) { fYPlacement = aValue; }
    void SetXAdvance(int16_t aValue) { fXAdvance = aValue; }
    void SetYAdvance(int16_t aValue) { fYAdvance = aValue; }
    void SetValues(int16_t aXPlacement, int16_t aYPlacement, int16_t aXAdvance, int16_t aYAdvance) {
        fXPlacement = aXPlacement, fYPlacement = aYPlacement, fXAdvance = aXAdvance, fYAdvance = aYAdvance;
    }

    bool Empty() const { return !fXPlacement && !fYPlacement && !fXAdvance && !fYAdvance; }
    void Clear() { SetValues(0, 0, 0, 0); }
    void Assign(const TOTGPOSValue& aValue) {
        SetValues(aValue.fXPlacement, aValue.fYPlacement, aValue.fXAdvance, aValue.fYAdvance);
    }
    // aValue is assigned and all four fields are equal.
    bool Matches(const TOTGPOSValue* aValue) const { return aValue && HasEqualValues(*aValue, 0); }
    bool HasEqualValues(const TOTGPOSValue& aValue, int aMaxDiff) const;
    // The placement and advance bits of the fields that are not 0.
    TValueFormats ValueFormats() const;
    // The field vfXPlacement .. vfYAdvance names; 0 for any other format.
    int16_t ValueByFormat(TValueFormat aValueFormat) const;
    void SetValueByFormat(TValueFormat aValueFormat, int16_t aValue);
    // "no change", or "xy (x, y)" and/or "wh (w, h)".
    std::string ToInfoString() const;
    // Four int16, little-endian: XPlacement, YPlacement, XAdvance, YAdvance.
    void LoadFromStreamInk14(foundation::TStream& aStream);
    void SaveToStreamInk14(foundation::TStream& aStream) const;

private:
    int16_t fXPlacement = 0, fYPlacement = 0, fXAdvance = 0, fYAdvance = 0;
};

class TGPOSValueLayerMaster : public foundation::TObjectEx {
public:
    TOTGPOSValue& Value() { return fValue; }
    const TOTGPOSValue& Value() const { return fValue; }
    // The location the layer stands for.
    virtual const TBaseLayer& BaseLayer() const = 0;
    void Clear() { fValue.Clear(); }

private:
    TOTGPOSValue fValue;
};

// The layers beyond a list's own slot (one per master a value varies in) come from an import's blocks.
class TGPOSValueLayerMasterPrimary final : public TMasterBoundLayer<TGPOSValueLayerMaster>, public TBlockAllocated {
public:
    using TMasterBoundLayer::TMasterBoundLayer;
    void Assign(const TGPOSValueLayerMasterPrimary& aSource) {
        fMaster = aSource.fMaster;
        Value().Assign(aSource.Value());
    }
};

class TGPOSValueLayerIntermediate : public TLocatedLayer<TGPOSValueLayerMaster> {
public:
    using TLocatedLayer::TLocatedLayer;
};

// A value made by interpolation.
class TGPOSValueLayerInterpolated : public TGPOSValueLayerIntermediate {
public:
    using TGPOSValueLayerIntermediate::TGPOSValueLayerIntermediate;
};

// The value that stands for one location: a master's own layer, or an owned interpolated one.
class TGPOSLayerInstance : public foundation::TObjectEx {
public:
    TGPOSLayerInstance(TGPOSValueLayerMaster* aLayer, bool aOwnsLayer);
    ~TGPOSLayerInstance() override;
    TGPOSLayerInstance(const TGPOSLayerInstance&) = delete;
    TGPOSLayerInstance& operator=(const TGPOSLayerInstance&) = delete;
    TGPOSValueLayerMaster* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwnsLayer; }

private:
    bool fOwnsLayer;
    TGPOSValueLayerMaster* fLayer;
};

// A device-table variation index and the field it varies (vfXPlaDevice .. vfYAdvDevice).
class TVarValValueRecord : public TVarValueRecord {
public:
    TValueFormat ValueFormat = vfXPlaDevice;
};
class TVarValValueRecordList : public std::vector<std::unique_ptr<TVarValValueRecord>> {};

// What the value records read from one table share: the font masters at the regions of each
// item variation data, found once per data rather than once per value. Lives no longer than the
// reading, during which no master goes away.
class TValueRecordReadCache {
public:
    // The masters the regions of item variation data aOuter start, peak and end at, each forced
    // into the font's list, in region order without repeats.
    const std::vector<TFontMaster*>& MastersOf(TFontContainer& aFont, uint16_t aOuter);
    // The region scalars of data aOuter at aLocation's tuple (TItemVariationStore::RegionScalars),
    // measured once per location.
    const double* ScalarsAt(const TItemVariationStore& aStore, uint16_t aOuter, const TBaseLayer& aLocation);

    // What the device tables of one value record made: its layers' masters in order (the default
    // master's first) and per layer the delta of each placement and advance field. A kerning
    // table points many records at the same few device tables.
    struct TDeviceLayer {
        TFontMaster* Master;
        int32_t Deltas[4];
    };
    using TDeviceKey = std::array<int64_t, 4>;
    const std::vector<TDeviceLayer>* FindDevices(const TDeviceKey& aKey) const;
    void AddDevices(const TDeviceKey& aKey, std::vector<TDeviceLayer> aLayers);

    // The font of the layout model the records belong to and its masters, taken once for the
    // table: the same for every record read with this cache. Null before Bind.
    TFontContainer* Font() const { return fFont; }
    TFontMasters* Masters() const { return fMastersOfFont; }
    void Bind(TFontContainer& aFont);

private:
    static size_t HashOf(const TDeviceKey& aKey) {
        uint64_t hash = 0;
        for (const int64_t offset : aKey)
            hash = (hash ^ uint64_t(offset)) * 0x9E3779B97F4A7C15ull;
        return size_t(hash >> 32);
    }
    // Open addressing over fDeviceLayers, at most half full: slot value 0 is empty, else the
    // entry's index plus one.
    std::vector<uint32_t> fDeviceSlots;
    std::vector<std::pair<TDeviceKey, std::vector<TDeviceLayer>>> fDeviceLayers;
    TFontContainer* fFont = nullptr;
    TFontMasters* fMastersOfFont = nullptr;
    struct TScalars {
        const TBaseLayer* Location;
        std::vector<double> Values;
    };
    std::vector<std::vector<TScalars>> fScalars;
    std::vector<std::vector<TFontMaster*>> fMasters;
    std::vector<bool> fKnown;
};

// The values of one value record, one layer per font master (lookup, forcing, reinterpolation
// and deletion of layers come from TMasterLayerList).
class TGPOSValueLayers : public TMasterLayerList<TGPOSValueLayerMasterPrimary> {
public:
    // aFeatureSet is the layout model that owns the value; its font gives masters and axes.
    explicit TGPOSValueLayers(TOpenTypeFeatureSet* aFeatureSet) : TMasterLayerList(aFeatureSet) {}

    // Always appends a layer with an empty value.
    TGPOSValueLayerMasterPrimary& AddMaster(TFontMaster* aMaster);
    void ForceDefault(TFontMaster* aMaster);
    // The caller owns the result.
    std::unique_ptr<TGPOSLayerInstance> InstanceNeededEx(const TBaseLayer& aLayer);
    // Leaves one empty layer for the font's default master.
    void SetEmpty();
    void LayersToDefault();
    void ClearValues();
    bool AllEmpty() const;
    bool Matches(const TGPOSValueLayers& aOther) const;
    // The bits a written value record needs: the default's non-zero fields plus the device bit of
    // every field that varies. Needs a layer.
    TValueFormats GetValueFormats() const;
    void Assign(const TGPOSValueLayers& aSource);

    // Reads one value record of aFields at the stream's position; device offsets count from
    // aParentTableStartPos. In a variable font VariationIndex tables give one layer per master
    // at their regions' peaks. The stream ends after the record. The records of one table may
    // share aCache.
    void ReadValueRecord(foundation::TStream& aStream, int64_t aParentTableStartPos, TValueFormats aFields,
                         TValueRecordReadCache* aCache = nullptr);
    // The same read from the record's own bytes at aRecord, which the caller has found inside the
    // table; only the device tables are read through aStream, the table's stream.
    void ReadValueRecord(const uint8_t* aRecord, foundation::TStream& aStream, int64_t aParentTableStartPos,
                         TValueFormats aFields, TValueRecordReadCache* aCache = nullptr);

    // What ReadValueRecord reads from a record of no fields: one empty layer of the default master.
    // A kerning table's second values are mostly such records.
    void ReadEmptyValueRecord(TValueRecordReadCache& aCache) {
        if (!aCache.Masters()) aCache.Bind(Font());
        ResetToLayer(aCache.Masters()->DefaultMaster());
    }

    void SaveToStreamInk14(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);
    // One value that becomes a layer of the default master; nothing is cleared.
    void LoadFromStreamInk13(foundation::TStream& aStream);

protected:
    void FillFromInstance(TGPOSValueLayerMasterPrimary& aLayer) override;

private:
    // The layers of the masters that the VariationIndex tables at aOffsets (0: none) vary in.
    void ReadDevices(TFontContainer& aFont, foundation::TStream& aStream, int64_t aParentTableStartPos,
                     const uint16_t (&aOffsets)[4], TValueRecordReadCache* aCache);
};

// Four deltas: XPlacement, YPlacement, XAdvance, YAdvance.
class TGPOSValueHeader : public TVarIntegerHeader {
public:
    using TVarIntegerHeader::TVarIntegerHeader;
    // Appends aMasterPeak's fields minus aMasterDefault's.
    void BuildDeltas(const TGPOSValueLayerMaster& aMasterDefault, const TGPOSValueLayerMaster& aMasterPeak);
    // The delta of a device field (vfXPlaDevice .. vfYAdvDevice); 0 for any other format.
    int32_t GetSingleValue(TValueFormat aValueFormat) const;
};

class TGPOSValueHeaders : public TObjectVarIntegerHeaderList<TGPOSValueHeader> {
public:
    using TObjectVarIntegerHeaderList::TObjectVarIntegerHeaderList;
    // aLayer's value becomes the default value plus the summed deltas at its location.
    void InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer, bool aAllowExtrapolation) const;
};

class TGPOSValueInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TGPOSValueInterpolator(const TVariationAxes& aVariationAxes, TGPOSValueLayers& aLayers);
    void Generate(TGPOSValueLayerMaster& aInstance) const;
    const TGPOSValueHeaders& Headers() const { return fGPOSValueHeaders; }

protected:
    TFontMaster* GetDefaultMaster() const override;
    void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) override;
    void DoFillMasters() override;
    void DoOptimize() override { fGPOSValueHeaders.DoCombineEx(); }

private:
    TGPOSValueLayers* fLayers;
    TGPOSValueHeaders fGPOSValueHeaders;
};

} // namespace fontengine
