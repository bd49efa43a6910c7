/*
 * Holds glyph positioning values as one layer per font master, reads them from binary value
 * records and interpolates them between masters. ReadValueRecord puts a record's plain fields into
 * the default master's layer; ReadDevices then follows the device offsets into the item variation
 * store and adds a layer for each master the variation needs, its value being the default plus a
 * delta. A TValueRecordReadCache passed along with the records of one table keeps masters, region
 * scalars and finished deltas between them. In the other direction TGPOSValueInterpolator turns
 * the layers into headers of deltas in Prepare, which has to run before Generate makes a value at
 * some location.
 */
#include "fontengine/layout/model/valuerecords.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"
#include "foundation/strings.h"

#include <cstdlib>
#include <optional>

namespace fontengine {

namespace {

// This array and the next run in parallel: field i varies through device i. The same index 0 to 3
// is used for offsets, deltas and interpolation sums, so neither order can change alone.
constexpr TValueFormat cPlacementAdvance[] = {vfXPlacement, vfYPlacement, vfXAdvance, vfYAdvance};
constexpr TValueFormat cDevices[] = {vfXPlaDevice, vfYPlaDevice, vfXAdvDevice, vfYAdvDevice};
// Third word of a device table that refers to the variation store; a table with another value
// there is passed over by ReadDevices.
constexpr uint16_t cVariationIndexFormat = 0x8000;

bool Has(TValueFormats aFlags, TValueFormat aFormat) {
    return aFlags & ValueFormatBit(aFormat);
}

} // namespace

// Bits above the low eight have no name and are left out: 0x0011 gives "[XPlacement,XPlaDevice]"
// and 0xFF00 gives "[]".
std::string ValueFormatToString(TValueFormats aFlags) {
    static const char* const names[] = {"XPlacement", "YPlacement", "XAdvance",   "YAdvance",
                                        "XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};
    std::string result = "[";
    for (int bit = 0; bit < 8; ++bit)
        if (aFlags & (1u << bit)) result += std::string(names[bit]) + ",";
    // With no bit set the last character is the opening bracket, which has to stay.
    if (result.back() == ',') result.pop_back();
    return result + "]";
}

// Bytes a record of this format takes, two for each of the low eight bits: 0xFF05 has bits 0 and 2
// there and gives 4.
int ValueFormatSize(TValueFormats aFlags) {
    int size = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (aFlags & (1u << bit)) size += 2;
    return size;
}

// ---- Value ---------------------------------------------------------------------------------------

bool TOTGPOSValue::HasEqualValues(const TOTGPOSValue& aValue, int aMaxDiff) const {
    // The 16-bit values are subtracted as int, so even -32768 against 32767 does not wrap. A
    // difference of exactly aMaxDiff still counts as equal.
    for (TValueFormat format : cPlacementAdvance)
        if (std::abs(ValueByFormat(format) - aValue.ValueByFormat(format)) > aMaxDiff) return false;
    return true;
}

// A single value can only tell which plain fields are not zero. Device bits come from comparing
// layers, in TGPOSValueLayers::GetValueFormats.
TValueFormats TOTGPOSValue::ValueFormats() const {
    TValueFormats result = 0;
    for (TValueFormat format : cPlacementAdvance)
        if (ValueByFormat(format) != 0) result |= ValueFormatBit(format);
    return result;
}

int16_t TOTGPOSValue::ValueByFormat(TValueFormat aValueFormat) const {
    switch (aValueFormat) {
    case vfXPlacement:
        return fXPlacement;
    case vfYPlacement:
        return fYPlacement;
    case vfXAdvance:
        return fXAdvance;
    case vfYAdvance:
        return fYAdvance;
    default:
        // Device formats have no number in a plain value, so they read as zero, and
        // SetValueByFormat ignores them.
        return 0;
    }
}

void TOTGPOSValue::SetValueByFormat(TValueFormat aValueFormat, int16_t aValue) {
    switch (aValueFormat) {
    case vfXPlacement:
        fXPlacement = aValue;
        break;
    case vfYPlacement:
        fYPlacement = aValue;
        break;
    case vfXAdvance:
        fXAdvance = aValue;
        break;
    case vfYAdvance:
        fYAdvance = aValue;
        break;
    default:
        break;
    }
}

std::string TOTGPOSValue::ToInfoString() const {
    if (Empty()) return "no change";
    std::string result;
    if (fXPlacement || fYPlacement) result = foundation::Format("xy (%d, %d)", {fXPlacement, fYPlacement});
    // The leading space parts this from a placement text; when there is none, Trim takes it off,
    // so an advance of 30 alone reads "wh (30, 0)".
    if (fXAdvance || fYAdvance) result += foundation::Format(" wh (%d, %d)", {fXAdvance, fYAdvance});
    return foundation::Trim(result);
}

// All four fields are present whatever their values, eight bytes without a format word, in the
// order SaveToStreamInk14 writes them.
void TOTGPOSValue::LoadFromStreamInk14(foundation::TStream& aStream) {
    fXPlacement = ReadSmallInt(aStream);
    fYPlacement = ReadSmallInt(aStream);
    fXAdvance = ReadSmallInt(aStream);
    fYAdvance = ReadSmallInt(aStream);
}

void TOTGPOSValue::SaveToStreamInk14(foundation::TStream& aStream) const {
    WriteSmallInt(aStream, fXPlacement);
    WriteSmallInt(aStream, fYPlacement);
    WriteSmallInt(aStream, fXAdvance);
    WriteSmallInt(aStream, fYAdvance);
}

// ---- Instance ------------------------------------------------------------------------------------

TGPOSLayerInstance::TGPOSLayerInstance(TGPOSValueLayerMaster* aLayer, bool aOwnsLayer)
    : fOwnsLayer(aOwnsLayer), fLayer(aLayer) {}

TGPOSLayerInstance::~TGPOSLayerInstance() {
    // An interpolated layer belongs to the instance, while a layer found in the list is only
    // borrowed and must survive it.
    if (fOwnsLayer) delete fLayer;
}

// ---- Layers --------------------------------------------------------------------------------------

TGPOSValueLayerMasterPrimary& TGPOSValueLayers::AddMaster(TFontMaster* aMaster) {
    return Append(NewLayer(aMaster));
}

// InstanceNeededEx hands an enabled layer of this list back to itself unless its Ignore flag is
// set, and the assignment then changes nothing. A new value is computed only for a layer that is
// ignored, disabled or not in the list.
void TGPOSValueLayers::FillFromInstance(TGPOSValueLayerMasterPrimary& aLayer) {
    std::unique_ptr<TGPOSLayerInstance> instance = InstanceNeededEx(aLayer.BaseLayer());
    aLayer.Value().Assign(instance->Layer()->Value());
}

void TGPOSValueLayers::ForceDefault(TFontMaster* aMaster) {
    if (FindByLayer(aMaster)) return;
    TLayerPtr layer = NewLayer(aMaster);
    // The value is interpolated before the layer is appended, so the new layer is not among its
    // own sources. In an empty list it keeps the value it was made with.
    if (!fItems.empty()) {
        TGPOSValueInterpolator interpolator(Font().VariationAxes(), *this);
        interpolator.Prepare();
        interpolator.Generate(*layer);
    }
    Append(std::move(layer));
}

// The result either borrows a layer of the list, which must then outlive it, or owns a freshly
// interpolated one. Writing to a borrowed layer changes the list.
std::unique_ptr<TGPOSLayerInstance> TGPOSValueLayers::InstanceNeededEx(const TBaseLayer& aLayer) {
    // A disabled layer is interpolated from the others even when the list has a value for it.
    if (aLayer.Enabled()) {
        // A layer set aside for reinterpolation stands for no value of its own.
        TGPOSValueLayerMasterPrimary* found = FindByLayer(&aLayer);
        if (found && !found->Ignore()) return std::make_unique<TGPOSLayerInstance>(found, false);
    }
    auto interpolated = std::make_unique<TGPOSValueLayerInterpolated>(aLayer.GetTuple());
    if (!fItems.empty()) {
        TGPOSValueInterpolator interpolator(Font().VariationAxes(), *this);
        interpolator.Prepare();
        interpolator.Generate(*interpolated);
    }
    return std::make_unique<TGPOSLayerInstance>(interpolated.release(), true);
}

// Leaves one layer for the default master, not an empty list, since GetValueFormats raises an
// error without a default layer.
void TGPOSValueLayers::SetEmpty() {
    fItems.clear();
    AddMaster(Font().FontMasters().DefaultMaster());
}

// ReadDevices calls this before adding deltas, because the layers it has just forced hold no value
// yet.
void TGPOSValueLayers::LayersToDefault() {
    TGPOSValueLayerMasterPrimary* defaultLayer = DefaultMaster();
    if (!defaultLayer) return;
    for (const auto& layer : fItems)
        if (layer.get() != defaultLayer) layer->Value().Assign(defaultLayer->Value());
}

// Resets the values but keeps the layers and their masters.
void TGPOSValueLayers::ClearValues() {
    for (const auto& layer : fItems)
        layer->Clear();
}

// Also true for a list without layers.
bool TGPOSValueLayers::AllEmpty() const {
    for (const auto& layer : fItems)
        if (!layer->Value().Empty()) return false;
    return true;
}

// Layers are compared position by position, so the same layers in another order do not match.
// Masters are compared by location, which lets lists of different fonts match.
bool TGPOSValueLayers::Matches(const TGPOSValueLayers& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const auto& mine = *fItems[size_t(i)];
        const auto& theirs = *aOther.fItems[size_t(i)];
        if (!mine.BaseLayer().GetTuple().Equals(theirs.BaseLayer().GetTuple())) return false;
        if (!mine.Value().Matches(&theirs.Value())) return false;
    }
    return true;
}

// Plain bits come from the default layer alone, device bits from any layer that differs from it.
// Default advance 0 and another master's 20 give XAdvDevice without XAdvance.
TValueFormats TGPOSValueLayers::GetValueFormats() const {
    const TGPOSValueLayerMasterPrimary* defaultLayer = DefaultMaster();
    if (!defaultLayer) RaiseIndexOutOfRange(0);
    TValueFormats result = defaultLayer->Value().ValueFormats();
    for (const auto& layer : fItems)
        for (int i = 0; i < 4; ++i)
            if (layer->Value().ValueByFormat(cPlacementAdvance[i]) !=
                defaultLayer->Value().ValueByFormat(cPlacementAdvance[i]))
                result |= ValueFormatBit(cDevices[i]);
    return result;
}

void TGPOSValueLayers::Assign(const TGPOSValueLayers& aSource) {
    // Clearing the list below would otherwise destroy the source before it is copied.
    if (&aSource == this) return;
    fItems.clear();
    TFontMasters& masters = Font().FontMasters();
    // Within one feature set the master itself is the link; a layer whose master is no longer in
    // the font's list is dropped.
    if (aSource.fFeatureSet == fFeatureSet) {
        for (const auto& layer : aSource.fItems) {
            TFontMaster* master = nullptr;
            if (masters.FindByLayer(layer->Master(), master))
                ForceMaster(master, false).Value().Assign(layer->Value());
        }
        return;
    }
    TFontMasters& sourceMasters = aSource.Font().FontMasters();
    // Two fonts with a single master each are paired whatever the masters are called.
    if (masters.Count() == 1 && sourceMasters.Count() == 1 && aSource.Count() == 1) {
        ForceMaster(masters.DefaultMaster(), false).Value().Assign(aSource.fItems.front()->Value());
        return;
    }
    // Otherwise masters are paired by name, and layers without a counterpart are left out, so the
    // result can have fewer layers than the source or none.
    for (const auto& layer : aSource.fItems) {
        TFontMaster* master = nullptr;
        if (layer->Master() && masters.FindByName(layer->Master()->GetName(), master))
            ForceMaster(master, false).Value().Assign(layer->Value());
    }
}

// Finds or creates the masters at the locations the subtable aOuter needs, once per subtable. The
// reference holds until a call with a higher index resizes the list.
const std::vector<TFontMaster*>& TValueRecordReadCache::MastersOf(TFontContainer& aFont, uint16_t aOuter) {
    if (aOuter >= fKnown.size()) {
        fKnown.resize(size_t(aOuter) + 1, false);
        fMasters.resize(size_t(aOuter) + 1);
    }
    std::vector<TFontMaster*>& masters = fMasters[aOuter];
    // A flag of its own is needed because an empty list of masters is a valid answer and must not
    // be worked out again.
    if (!fKnown[aOuter]) {
        TVarTupleRefs tuples;
        aFont.ItemVariationStore().ApplicableTuples(aOuter, tuples);
        for (const TVarTuple* tuple : tuples)
            masters.push_back(&aFont.FontMasters().ForceMaster(*tuple));
        fKnown[aOuter] = true;
    }
    return masters;
}

// Region scalars depend only on the location and the subtable, so one set serves every row.
// Locations are told apart by address, not by tuple.
const double* TValueRecordReadCache::ScalarsAt(const TItemVariationStore& aStore, uint16_t aOuter,
                                               const TBaseLayer& aLocation) {
    if (aOuter >= fScalars.size()) fScalars.resize(size_t(aOuter) + 1);
    std::vector<TScalars>& known = fScalars[aOuter];
    for (const TScalars& scalars : known)
        if (scalars.Location == &aLocation) return scalars.Values.data();
    TScalars& added = known.emplace_back(TScalars{&aLocation, {}});
    aStore.RegionScalars(aLocation.GetTuple(), aOuter, added.Values);
    return added.Values.data();
}

// Reads the record at the stream's position and leaves the stream right behind it, also after
// following device tables elsewhere.
void TGPOSValueLayers::ReadValueRecord(foundation::TStream& aStream, int64_t aParentTableStartPos,
                                       TValueFormats aFields, TValueRecordReadCache* aCache) {
    fItems.clear();
    TOTGPOSValue value;
    for (TValueFormat format : cPlacementAdvance)
        if (Has(aFields, format)) value.SetValueByFormat(format, ReadInt16BE(aStream));
    TFontContainer& font = Font();
    AddMaster(font.FontMasters().DefaultMaster()).Value().Assign(value);

    uint16_t offsets[4] = {0, 0, 0, 0};
    bool anyDevice = false;
    // The offsets are read even if the font does not vary, or the stream would stop short of the
    // next record: format 0x00F4 takes 10 bytes either way.
    for (int i = 0; i < 4; ++i)
        if (Has(aFields, cDevices[i])) offsets[i] = ReadUInt16BE(aStream), anyDevice = true;
    if (!anyDevice || !font.IsVariable()) return;
    ReadDevices(font, aStream, aParentTableStartPos, offsets, aCache);
}

// Done on the first record read in place, while Masters() is still null; from then on the cache
// answers for this one font.
void TValueRecordReadCache::Bind(TFontContainer& aFont) {
    fMastersOfFont = &aFont.FontMasters();
    fFont = &aFont;
}

// aRecord must have ValueFormatSize(aFields) readable bytes. The stream is used for device tables
// only, and its position on entry does not matter.
void TGPOSValueLayers::ReadValueRecord(const uint8_t* aRecord, foundation::TStream& aStream,
                                       int64_t aParentTableStartPos, TValueFormats aFields,
                                       TValueRecordReadCache* aCache) {
    // A kerning table holds tens of thousands of records: each field is one test of its bit, the
    // device offsets only read when the format has any.
    const uint8_t* at = aRecord;
    // Takes one big-endian word and moves on: bytes FF F9 give 0xFFF9, which is -7 once cast to
    // int16_t. It is called only for fields that are present, so the calls below must stay in bit
    // order.
    auto next = [&at] {
        const uint16_t field = uint16_t(at[0] << 8 | at[1]);
        at += 2;
        return field;
    };
    const int16_t xPlacement = aFields & 0x01 ? int16_t(next()) : 0;
    const int16_t yPlacement = aFields & 0x02 ? int16_t(next()) : 0;
    const int16_t xAdvance = aFields & 0x04 ? int16_t(next()) : 0;
    const int16_t yAdvance = aFields & 0x08 ? int16_t(next()) : 0;
    if (aCache && !aCache->Masters()) aCache->Bind(Font());
    TFontMasters& masters = aCache ? *aCache->Masters() : FeatureSetMasters(fFeatureSet);
    ResetToLayer(masters.DefaultMaster()).Value().SetValues(xPlacement, yPlacement, xAdvance, yAdvance);
    // The high four of the eight format bits are the device offsets; without them the default
    // layer is the whole result.
    if (!(aFields & 0xF0)) return;

    // Most records of a kerning table name device tables at offset 0, which vary nothing.
    uint16_t offsets[4] = {0, 0, 0, 0};
    if (aFields & 0x10) offsets[0] = next();
    if (aFields & 0x20) offsets[1] = next();
    if (aFields & 0x40) offsets[2] = next();
    if (aFields & 0x80) offsets[3] = next();
    // The OR is zero only when every offset is null.
    if ((offsets[0] | offsets[1] | offsets[2] | offsets[3]) == 0) return;
    TFontContainer& font = aCache ? *aCache->Font() : Font();
    if (!font.IsVariable()) return;
    ReadDevices(font, aStream, aParentTableStartPos, offsets, aCache);
}

const std::vector<TValueRecordReadCache::TDeviceLayer>*
TValueRecordReadCache::FindDevices(const TDeviceKey& aKey) const {
    // The slots form a hash table with linear probing. A slot holds the entry's index plus one,
    // and zero marks a free slot, which ends the search. AddDevices keeps at least half of them
    // free, so the loop always ends. The pointer returned holds until the next AddDevices.
    if (fDeviceSlots.empty()) return nullptr;
    const size_t mask = fDeviceSlots.size() - 1;
    for (size_t i = HashOf(aKey) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = fDeviceSlots[i];
        if (slot == 0) return nullptr;
        const TDeviceKey& key = fDeviceLayers[slot - 1].first;
        // The hash only picks where to start; different keys can share a run of slots, so all four
        // parts are compared.
        if (key[0] == aKey[0] && key[1] == aKey[1] && key[2] == aKey[2] && key[3] == aKey[3])
            return &fDeviceLayers[slot - 1].second;
    }
}

void TValueRecordReadCache::AddDevices(const TDeviceKey& aKey, std::vector<TDeviceLayer> aLayers) {
    // The first layers stored for a key stay, and the new ones are dropped.
    if (FindDevices(aKey)) return;
    // Grows before the table would be more than half full: 64 slots take 32 entries, and the 33rd
    // makes them 128. The size stays a power of two, which the mask relies on.
    if (2 * (fDeviceLayers.size() + 1) > fDeviceSlots.size()) {
        std::vector<uint32_t> slots(std::max<size_t>(64, 2 * fDeviceSlots.size()), 0);
        const size_t mask = slots.size() - 1;
        // A slot's place depends on the mask, so every entry has to be placed anew.
        for (size_t e = 0; e < fDeviceLayers.size(); ++e) {
            size_t i = HashOf(fDeviceLayers[e].first) & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = uint32_t(e + 1);
        }
        fDeviceSlots = std::move(slots);
    }
    fDeviceLayers.emplace_back(aKey, std::move(aLayers));
    const size_t mask = fDeviceSlots.size() - 1;
    size_t i = HashOf(aKey) & mask;
    while (fDeviceSlots[i] != 0)
        i = (i + 1) & mask;
    // The entry was appended just above, so the size is already its index plus one.
    fDeviceSlots[i] = uint32_t(fDeviceLayers.size());
}

namespace {

// Extreme deltas stop at the ends of the 16-bit range instead of wrapping round.
int16_t Shifted(int16_t aValue, int32_t aDelta) {
    // The sum is made in 64 bits and then clamped: 30000 with a delta of 5000 gives 32767.
    return aDelta == 0 ? aValue : int16_t(ClampToInt16(int64_t(aValue) + aDelta));
}

void AddDelta(TOTGPOSValue& aValue, int aField, int32_t aDelta) {
    if (aDelta == 0) return;
    const TValueFormat field = cPlacementAdvance[aField];
    aValue.SetValueByFormat(field, Shifted(aValue.ValueByFormat(field), aDelta));
}

} // namespace

// Expects the default layer to be in place with the record's plain values. It adds the masters
// named by the device tables and puts the stream back where it was.
void TGPOSValueLayers::ReadDevices(TFontContainer& aFont, foundation::TStream& aStream,
                                   int64_t aParentTableStartPos, const uint16_t (&aOffsets)[4],
                                   TValueRecordReadCache* aCache) {
    TFontContainer& font = aFont;
    const uint16_t* offsets = aOffsets;
    // The record's one default layer: what the same device tables made once is made again.
    const bool replayable = aCache && fItems.size() == 1;
    TValueRecordReadCache::TDeviceKey key{};
    if (replayable) {
        // Absolute positions make equal offsets from different parent tables distinct, and -1
        // stands for a null offset. A parent at 200 with only the third offset set, to 12, gives
        // {-1, -1, 212, -1}.
        for (int i = 0; i < 4; ++i)
            key[size_t(i)] = offsets[i] ? aParentTableStartPos + offsets[i] : -1;
        const auto* known = aCache->FindDevices(key);
        // Stored deltas start with the default layer's, so they fit only if this list starts with
        // the same master.
        if (known && known->front().Master == fItems.front()->Master()) {
            const TOTGPOSValue& first = fItems.front()->Value();
            // Copied first, because the loop's first round overwrites the default layer's value
            // while later layers still need the original.
            const int16_t base[4] = {first.XPlacement(), first.YPlacement(), first.XAdvance(), first.YAdvance()};
            ReserveLayers(known->size());
            for (size_t l = 0; l < known->size(); ++l) {
                const TValueRecordReadCache::TDeviceLayer& entry = (*known)[l];
                TOTGPOSValue& value =
                    l == 0 ? fItems.front()->Value() : Append(NewLayer(entry.Master)).Value();
                value.SetValues(Shifted(base[0], entry.Deltas[0]), Shifted(base[1], entry.Deltas[1]),
                                Shifted(base[2], entry.Deltas[2]), Shifted(base[3], entry.Deltas[3]));
            }
            return;
        }
    }
    const int64_t end = aStream.Position();
    const TItemVariationStore& store = font.ItemVariationStore();
    // Without a shared cache a local one serves this call, so fields that use the same subtable
    // still share masters and scalars.
    std::optional<TValueRecordReadCache> ownCache;
    TValueRecordReadCache& cache = aCache ? *aCache : ownCache.emplace();
    struct TDeviceRecord {
        uint16_t Outer, Inner;
        int Field;
    };
    // Four are enough, as each field has at most one device table.
    TDeviceRecord records[4];
    int recordCount = 0;
    bool warned = false;
    for (int i = 0; i < 4; ++i) {
        if (offsets[i] == 0) continue;
        aStream.SetPosition(aParentTableStartPos + offsets[i]);
        const uint16_t outer = ReadUInt16BE(aStream);
        const uint16_t inner = ReadUInt16BE(aStream);
        if (ReadUInt16BE(aStream) != cVariationIndexFormat) continue;
        // OpenType reserves this pair of indexes for an item without variation data.
        if (outer == 0xFFFF && inner == 0xFFFF) continue;
        // An index outside the store is the table's fault, not a reason to drop the value.
        if (outer >= store.ItemVariationDataSubtables().size() ||
            inner >= store.Subtable(outer).DeltaSets.size()) {
            LogWarning("Variation index (%d, %d) outside the item variation store", {int(outer), int(inner)});
            warned = true;
            continue;
        }
        const std::vector<TFontMaster*>& masters = cache.MastersOf(font, outer);
        ReserveLayers(fItems.size() + masters.size());
        // Only adds layers that are missing, without interpolating them; their values are filled
        // in further down.
        for (TFontMaster* master : masters)
            ForceMaster(master, false);
        records[recordCount++] = {outer, inner, i};
    }
    // The device tables were read elsewhere in the stream; the caller goes on right behind its
    // record.
    aStream.SetPosition(end);
    // Most device offsets of a kerning table are null: the value keeps its one default layer.
    std::vector<TValueRecordReadCache::TDeviceLayer> made;
    made.reserve(fItems.size());
    // Entry l stands for layer l, in the same order, with zero deltas for fields that do not vary.
    for (const auto& layer : fItems)
        made.push_back({layer->Master(), {0, 0, 0, 0}});
    if (recordCount > 0) {
        // Deltas are added only now that the layers of all fields exist, since a master brought in
        // by one field also needs the deltas of the others.
        LayersToDefault();
        for (int r = 0; r < recordCount; ++r)
            for (size_t l = 0; l < fItems.size(); ++l) {
                // With an advance of 100 and the row {20, -10} for regions peaking at 1 and -1,
                // the layers there become 120 and 90 while the default stays 100.
                const int32_t delta =
                    store.DeltaOfScalars(cache.ScalarsAt(store, records[r].Outer, fItems[l]->BaseLayer()),
                                         records[r].Outer, records[r].Inner);
                // The raw delta is kept rather than the clamped value, because another record with
                // the same device tables has other plain values.
                made[l].Deltas[records[r].Field] = delta;
                AddDelta(fItems[l]->Value(), records[r].Field, delta);
            }
    }
    // A warning is given again for every record that meets it.
    if (replayable && !warned) aCache->AddDevices(key, std::move(made));
}

void TGPOSValueLayers::SaveToStreamInk14(foundation::TStream& aStream) const {
    SaveLayers(aStream, [&](const TGPOSValueLayerMasterPrimary& aLayer) {
        aLayer.Value().SaveToStreamInk14(aStream);
    });
}

// Mirrors SaveToStreamInk14: the layer helper finds each master, and the callback reads that
// layer's eight value bytes.
void TGPOSValueLayers::LoadFromStreamInk14(foundation::TStream& aStream) {
    LoadLayers(aStream,
               [&](TGPOSValueLayerMasterPrimary& aLayer) { aLayer.Value().LoadFromStreamInk14(aStream); });
}

// This form has a single value without a list of masters, and it goes to the default master.
void TGPOSValueLayers::LoadFromStreamInk13(foundation::TStream& aStream) {
    AddMaster(Font().FontMasters().DefaultMaster()).Value().LoadFromStreamInk14(aStream);
}

// ---- Interpolation -------------------------------------------------------------------------------

void TGPOSValueHeader::BuildDeltas(const TGPOSValueLayerMaster& aMasterDefault,
                                   const TGPOSValueLayerMaster& aMasterPeak) {
    // The deltas are appended in field order, which is the index GetSingleValue uses.
    for (TValueFormat format : cPlacementAdvance)
        fDeltas.Add(aMasterPeak.Value().ValueByFormat(format) - aMasterDefault.Value().ValueByFormat(format));
}

int32_t TGPOSValueHeader::GetSingleValue(TValueFormat aValueFormat) const {
    // Headers hold deltas only, so plain formats give zero. For the others the distance from
    // vfXPlaDevice is the index: vfXAdvDevice gives 2.
    if (aValueFormat < vfXPlaDevice || aValueFormat > vfYAdvDevice) return 0;
    return Delta(aValueFormat - vfXPlaDevice);
}

void TGPOSValueHeaders::InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer, bool aAllowExtrapolation) const {
    TSingleList sums(4, 0.0f);
    const TVarTuple& tuple = aLayer.BaseLayer().GetTuple();
    // Contributions of all headers are summed as fractions and rounded once at the end, so
    // rounding errors do not add up.
    for (const auto& header : *this)
        header->Apply(sums, tuple, aAllowExtrapolation);
    // Without a default layer the deltas go on top of the value aLayer already has.
    if (auto* defaults = dynamic_cast<const TGPOSValueLayerMaster*>(fDefault))
        aLayer.Value().Assign(defaults->Value());
    for (int i = 0; i < 4; ++i) {
        // For masters at 100 and 151 the location halfway gets a sum of 25.5, which rounds to 26
        // and gives 126.
        const int32_t value = AddDeltaClamped(aLayer.Value().ValueByFormat(cPlacementAdvance[i]),
                                              RoundItemDeltaSum(sums[size_t(i)]));
        aLayer.Value().SetValueByFormat(cPlacementAdvance[i], int16_t(ClampToInt16(value)));
    }
}

// Keeps pointers to the list and its default layer, so both must stay in place while the
// interpolator is used.
TGPOSValueInterpolator::TGPOSValueInterpolator(const TVariationAxes& aVariationAxes,
                                               TGPOSValueLayers& aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(&aLayers),
      fGPOSValueHeaders(aLayers.DefaultMaster()) {}

void TGPOSValueInterpolator::Generate(TGPOSValueLayerMaster& aInstance) const {
    fGPOSValueHeaders.InterpolateFromDeltas(aInstance, true);
}

TFontMaster* TGPOSValueInterpolator::GetDefaultMaster() const {
    TGPOSValueLayerMasterPrimary* layer = fLayers->DefaultMaster();
    return layer ? layer->Master() : nullptr;
}

void TGPOSValueInterpolator::DoFillMasters() {
    for (int i = 0; i < fLayers->Count(); ++i) {
        TGPOSValueLayerMasterPrimary& layer = fLayers->Get(i);
        // Ignored and disabled layers give no header, which is how a layer can be recomputed from
        // the others while it is still in the list.
        if (!layer.Ignore() && layer.Master() && layer.Master()->Enabled())
            fMasters.AddUnique(layer.Master());
    }
}

// The delta is taken against what the headers made so far predict at this master, not against the
// default, so the order in which masters arrive matters. With 100 at the default and edges adding
// 20 and 10, a corner of 135 stores 5.
void TGPOSValueInterpolator::DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                  const TVarTuple& aEndTuple) {
    TGPOSValueLayerMasterPrimary* peak = fLayers->FindByLayer(&aMaster);
    if (!peak) return;
    TGPOSValueLayerInterpolated predicted(peak->BaseLayer().GetTuple());
    // Predicted without extrapolation, unlike Generate, which allows it.
    fGPOSValueHeaders.InterpolateFromDeltas(predicted, false);
    auto header = std::make_unique<TGPOSValueHeader>(aStartTuple, peak->BaseLayer().GetTuple(), aEndTuple,
                                                     fVariationAxes);
    header->BuildDeltas(predicted, *peak);
    // A master that the other headers already predict exactly needs no header of its own.
    if (!header->Useless()) fGPOSValueHeaders.Add(std::move(header));
}

} // namespace fontengine
