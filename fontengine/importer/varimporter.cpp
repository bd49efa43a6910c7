#include "fontengine/importer/varimporter.h"

#include "fontengine/variations/interpolators.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_map>

namespace fontengine {

namespace {

double ReadFixedValue(TStream& aStream) {
    return FixedToDouble(ReadInt32BE(aStream));
}

void CheckMajorVersion(TStream& aStream, const char* aTable) {
    const uint16_t major = ReadUInt16BE(aStream);
    const uint16_t minor = ReadUInt16BE(aStream);
    if (major != 1)
        RaiseFontExceptionFmt(std::string("Unknown ") + aTable + " table version (%d.%d)",
                              {int(major), int(minor)});
}

// The same coordinates, bit for bit.
bool SameBits(const TVarTuple& a, const TVarTuple& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
    return true;
}

// A multiply-and-shift mix of the bits: the library's hash of a double costs a byte-wise hash per
// coordinate.
struct TTupleHash {
    size_t operator()(const TVarTuple& aTuple) const {
        uint64_t hash = aTuple.size();
        for (double value : aTuple) {
            // 0 and -0 are one key; adding 0 makes them one bit pattern.
            hash = (hash ^ std::bit_cast<uint64_t>(value + 0.0)) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        return size_t(hash);
    }
};

// Regions are told apart bit for bit, so a scalar is the one its own header measures.
struct TRegionHash {
    size_t operator()(const TVariationRegion* aRegion) const {
        const TTupleHash tuple;
        return tuple(aRegion->fStartTuple) ^ (tuple(aRegion->fPeakTuple) * 31) ^ (tuple(aRegion->fEndTuple) * 131);
    }
};

struct TRegionSame {
    bool operator()(const TVariationRegion* a, const TVariationRegion* b) const {
        return SameBits(a->fStartTuple, b->fStartTuple) && SameBits(a->fPeakTuple, b->fPeakTuple) &&
               SameBits(a->fEndTuple, b->fEndTuple);
    }
};

} // namespace

// The distinct regions the glyphs' headers name, numbered as first named.
struct TVarImporter::TRegionTable {
    std::vector<std::unique_ptr<TVariationRegion>> Regions;
    std::unordered_map<const TVariationRegion*, uint32_t, TRegionHash, TRegionSame> Ids;
    // Glyphs mostly list the same regions in the same order: the region each place of a list had
    // last answers most questions without hashing.
    std::vector<std::pair<const TVariationRegion*, uint32_t>> LastAtPlace;

    uint32_t IdOf(size_t aPlace, const TVariationRegion& aRegion) {
        if (aPlace >= LastAtPlace.size()) LastAtPlace.resize(aPlace + 1, {nullptr, 0});
        auto& [last, lastId] = LastAtPlace[aPlace];
        if (last && TRegionSame()(last, &aRegion)) return lastId;
        auto found = Ids.find(&aRegion);
        if (found == Ids.end()) {
            Regions.push_back(std::make_unique<TVariationRegion>(aRegion.fStartTuple, aRegion.fPeakTuple,
                                                                 aRegion.fEndTuple, nullptr));
            found = Ids.emplace(Regions.back().get(), uint32_t(Regions.size() - 1)).first;
        }
        last = found->first;
        lastId = found->second;
        return lastId;
    }
};

TVarImporter::TVarImporter(TFontContainer& aFontContainer)
    : fFontContainer(&aFontContainer), fRegionTable(std::make_unique<TRegionTable>()),
      fItemVariationStore(std::make_unique<TItemVariationStore>()) {}

TVarImporter::~TVarImporter() {
    // Glyphs left waiting by an import that stopped before their masters.
    for (size_t g = 0; g < fWaitingCounted.size(); ++g)
        if (fWaitingCounted[g]) TTupleVariationHeaders::CountPendingDeltaLists(-1);
    fItemVariationStore.reset();
    fValueRecords.clear();
    fGlyphVariations.clear();
}

void TVarImporter::LoadFromStreamFvar(TStream& aStream) {
    const int64_t start = aStream.Position();
    CheckMajorVersion(aStream, "fvar");
    const uint16_t axesArrayOffset = ReadUInt16BE(aStream);
    ReadUInt16BE(aStream);
    const uint16_t axisCount = ReadUInt16BE(aStream);
    const uint16_t axisSize = ReadUInt16BE(aStream);
    const uint16_t instanceCount = ReadUInt16BE(aStream);
    const uint16_t instanceSize = ReadUInt16BE(aStream);
    // Records smaller than their fields would let every instance read the same bytes again, and
    // a few bytes would stand for billions of coordinates.
    if ((axisCount > 0 && axisSize < 20) || (instanceCount > 0 && instanceSize < axisCount * 4 + 4))
        RaiseFontExceptionFmt("The fvar records are smaller than their fields (%d, %d)",
                              {int(axisSize), int(instanceSize)});
    // Records past the table's end would read as zeros: a few bytes could stand for tens of
    // thousands of instances, each costing the model work.
    const int64_t instancesAt = start + axesArrayOffset + int64_t(axisCount) * axisSize;
    if (instancesAt + int64_t(instanceCount) * instanceSize > aStream.Size())
        RaiseFontExceptionFmt("The fvar records run past the table (%d axes, %d instances)",
                              {int(axisCount), int(instanceCount)});
    TVariationAxes& axes = fFontContainer->VariationAxes();
    for (int i = 0; i < axisCount; ++i) {
        aStream.SetPosition(start + axesArrayOffset + int64_t(i) * axisSize);
        // Read before the axis joins, so a cut record adds nothing.
        const TTag tag = ReadTag(aStream);
        const double minValue = ReadFixedValue(aStream);
        const double defaultValue = ReadFixedValue(aStream);
        const double maxValue = ReadFixedValue(aStream);
        const uint16_t flags = ReadUInt16BE(aStream);
        const uint16_t nameID = ReadUInt16BE(aStream);
        TVariationAxis& axis = axes.AddVariationAxis();
        axis.axisUsed = true;
        axis.AxisTag = tag;
        axis.minValue = minValue;
        axis.defaultValue = defaultValue;
        axis.maxValue = maxValue;
        axis.axisHidden = flags & 1;
        axis.axisNameID = nameID;
        axis.SetSelected(i == 0);
    }
    axes.RebuildIds();
    for (int i = 0; i < instanceCount; ++i) {
        aStream.SetPosition(instancesAt + int64_t(i) * instanceSize);
        const uint16_t subfamilyNameID = ReadUInt16BE(aStream);
        const uint16_t flags = ReadUInt16BE(aStream);
        TVarCoordinates coordinates;
        for (int a = 0; a < axisCount; ++a)
            coordinates.push_back(float(ReadFixedValue(aStream)));
        int32_t postScriptNameID = -1;
        if (instanceSize == axisCount * 4 + 6) postScriptNameID = ReadUInt16BE(aStream);
        TVarInstance& instance = fFontContainer->VarInstances().AddInstance();
        instance.fInclude = true;
        instance.SubfamilyNameID = subfamilyNameID;
        instance.flags = flags;
        instance.fCoordinates = coordinates;
        instance.PostScriptNameID = postScriptNameID;
    }
}

void TVarImporter::LoadFromStreamAvar(TStream& aStream) {
    CheckMajorVersion(aStream, "avar");
    ReadUInt16BE(aStream);
    const uint16_t axisCount = ReadUInt16BE(aStream);
    for (int i = 0; i < axisCount; ++i)
        fFontContainer->VariationAxes().Get(i).LoadValueMapsFromStream(aStream);
}

void TVarImporter::LoadFromStreamGvar(TStream& aStream) {
    const int64_t start = aStream.Position();
    CheckMajorVersion(aStream, "gvar");
    const uint16_t axisCount = ReadUInt16BE(aStream);
    if (axisCount != fFontContainer->VariationAxes().Used())
        throw EVARException("Unexpected value for AxisCount in gvar");
    const uint16_t sharedTupleCount = ReadUInt16BE(aStream);
    const uint32_t sharedTuplesOffset = ReadUInt32BE(aStream);
    const uint16_t glyphCount = ReadUInt16BE(aStream);
    if (glyphCount != fFontContainer->Count()) throw EVARException("Unexpected value for GlyphCount in gvar");
    const uint16_t flags = ReadUInt16BE(aStream);
    const uint32_t dataArrayOffset = ReadUInt32BE(aStream);
    const int64_t afterHeader = aStream.Position();
    TVarTuples sharedTuples;
    aStream.SetPosition(start + sharedTuplesOffset);
    sharedTuples.LoadFromStream(aStream, sharedTupleCount, axisCount);
    aStream.SetPosition(afterHeader);
    const bool longOffsets = flags & 1;
    std::vector<int64_t> offsets;
    for (int i = 0; i <= glyphCount; ++i)
        offsets.push_back(longOffsets ? int64_t(ReadUInt32BE(aStream)) : int64_t(ReadUInt16BE(aStream)) * 2);
    // Offsets that go back let many glyphs read the same bytes; what all glyphs read together
    // stays within the table.
    const int64_t budget = aStream.Size() - start;
    int64_t consumed = 0;
    // The table's bytes, shared by the glyphs whose deltas are read at their first use: those whose
    // default outline is still to be decoded (a read-only import).
    std::shared_ptr<const std::string> bytes;
    auto* memory = dynamic_cast<foundation::TMemoryStream*>(&aStream);
    const auto tableBytes = [&] {
        // Shared with the stream, not copied.
        if (!bytes) bytes = memory->ShareBytes();
        return bytes;
    };
    // The glyphs whose master layers may wait are read into one list, whose storage serves glyph
    // after glyph: what the import keeps of them is where their data lies and which regions it
    // names, and they are read again when their layers are built.
    std::shared_ptr<TTupleVariationHeaders> spare;
    constexpr uint32_t cNoRegion = UINT32_MAX;
    std::vector<uint32_t> sharedRegions(sharedTuples.size(), cNoRegion);
    fWaitingAt.assign(size_t(glyphCount), -1);
    fWaitingCounted.assign(size_t(glyphCount), false);
    fGlyphHeadersEnd.reserve(size_t(glyphCount));
    for (int i = 0; i < glyphCount; ++i) {
        TGlyphLayers& layers = fFontContainer->Glyph(i).Layers();
        const TGlyphLayerMaster* defaultLayer = layers.DefaultMaster();
        const bool mayWait = fDeferMasterLayers && memory && layers.Count() == 1 && defaultLayer &&
                             defaultLayer->Master() && defaultLayer->Master()->IsDefault();
        std::shared_ptr<TTupleVariationHeaders> headers;
        if (mayWait && spare) {
            headers = std::move(spare);
            headers->Recycle(&layers);
        } else {
            headers = std::make_shared<TTupleVariationHeaders>(&layers);
        }
        headers->fDeferInference = true;
        headers->fCheckOnly = mayWait;
        const TOutlineSimple* simple = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
        if (memory && (mayWait || (simple && simple->DecodePending()))) headers->SetDeferredBytes(tableBytes());
        const int64_t length = offsets[size_t(i) + 1] - offsets[size_t(i)];
        const int64_t at = start + dataArrayOffset + offsets[size_t(i)];
        if (length > 0) {
            aStream.SetPosition(at);
            if (memory)
                headers->LoadFromStream(*memory, sharedTuples);
            else
                headers->LoadFromStream(aStream, sharedTuples);
            const int64_t read = aStream.Position() - at;
            if (read > length) DebugMessageFmt("Glyph variation data out of bounds (glyph %d)", {i});
            consumed += std::max(read, length);
            if (consumed > budget) RaiseFontException("The gvar glyph data of several glyphs overlap");
        }
        for (int h = 0; h < headers->Count(); ++h) {
            const TTupleVariationHeader& header = headers->Get(h);
            // Most records name a shared peak's implied region: its number is looked up once.
            const int shared = header.SharedPeak();
            if (shared < 0) {
                fHeaderRegions.push_back(fRegionTable->IdOf(size_t(h), header));
                continue;
            }
            uint32_t& id = sharedRegions[size_t(shared)];
            if (id == cNoRegion) {
                // A list only checked leaves the tuples to be set.
                TTupleVariationHeader& named = headers->Get(h);
                named.SetImpliedRegion(sharedTuples[size_t(shared)]);
                id = fRegionTable->IdOf(size_t(h), named);
            }
            fHeaderRegions.push_back(id);
        }
        fGlyphHeadersEnd.push_back(fHeaderRegions.size());
        if (mayWait && length > 0 && headers->Count() > 0 && CanWait(*headers)) {
            fWaitingAt[size_t(i)] = at;
            // Its deltas stay unread until then, counted as those of a list.
            fWaitingCounted[size_t(i)] = headers->DeltasWaiting();
            headers->Recycle(nullptr);
            if (fWaitingCounted[size_t(i)]) TTupleVariationHeaders::CountPendingDeltaLists(1);
            spare = std::move(headers);
            fGlyphVariations.push_back(nullptr);
            continue;
        }
        fGlyphVariations.push_back(std::move(headers));
    }
    if (spare) spare->Recycle(nullptr);
    fSharedTuples = std::move(sharedTuples);
    if (memory) fBytes = tableBytes();
}

void TVarImporter::LoadFromStreamSTAT(TStream& aStream) {
    const int64_t start = aStream.Position();
    const uint16_t major = ReadUInt16BE(aStream);
    const uint16_t minor = ReadUInt16BE(aStream);
    if (major != 1) return;
    const uint16_t designAxisSize = ReadUInt16BE(aStream);
    const uint16_t designAxisCount = ReadUInt16BE(aStream);
    const uint32_t designAxesOffset = ReadUInt32BE(aStream);
    const uint16_t axisValueCount = ReadUInt16BE(aStream);
    const uint32_t axisValuesOffset = ReadUInt32BE(aStream);
    TStyleAttributes& style = fFontContainer->StyleAttributes();
    if (minor != 0) style.ElidedFallbackNameID = ReadUInt16BE(aStream);
    TVariationAxes& axes = fFontContainer->VariationAxes();
    std::vector<TTag> designTags;
    if (designAxisCount > 0 && designAxesOffset > 0 && designAxisSize >= 8) {
        for (int i = 0; i < designAxisCount; ++i) {
            aStream.SetPosition(start + designAxesOffset + int64_t(i) * designAxisSize);
            const TTag tag = ReadTag(aStream);
            const uint16_t nameID = ReadUInt16BE(aStream);
            const uint16_t ordering = ReadUInt16BE(aStream);
            designTags.push_back(tag);
            TVariationAxis* axis = axes.FindByTag(tag);
            if (!axis) {
                axis = &axes.AddVariationAxis();
                axis->axisUsed = false;
                axis->AxisTag = tag;
                axis->axisNameID = nameID;
            }
            axis->axisOrdering = ordering;
        }
        axes.RebuildIds();
    }
    auto axisOf = [&](uint16_t aIndex) -> TVariationAxis* {
        if (aIndex >= designTags.size())
            throw EArgumentOutOfRangeException(
                foundation::Format("List index out of bounds (%d)", {int(aIndex)}));
        TVariationAxis* axis = axes.FindByTag(designTags[aIndex]);
        if (!axis) throw EVARException("Axis not found in VariationAxes");
        return axis;
    };
    // Axis values may share their bytes; what they name together stays within what the table
    // could hold.
    const int64_t budget = aStream.Size() - start;
    int64_t named = 0;
    auto spend = [&](int64_t aCount) {
        named += aCount;
        if (named * 6 > budget)
            RaiseFontException("The STAT axis values name more axes than the table holds");
    };
    for (int i = 0; i < axisValueCount; ++i) {
        aStream.SetPosition(start + axisValuesOffset + 2 * int64_t(i));
        const int64_t at = start + axisValuesOffset + ReadUInt16BE(aStream);
        aStream.SetPosition(at);
        const uint16_t format = ReadUInt16BE(aStream);
        if (format < 1 || format > 4) continue;
        TStatAxisValue& value = style.StatAxisValues.AddStatAxisValue();
        value.format = format;
        value.fSelected = i == 0;
        if (format == 4) {
            const uint16_t count = ReadUInt16BE(aStream);
            spend(count);
            value.SetFlags(ReadUInt16BE(aStream));
            value.valueNameID = ReadUInt16BE(aStream);
            for (int k = 0; k < count; ++k) {
                const uint16_t axisIndex = ReadUInt16BE(aStream);
                const double v = ReadFixedValue(aStream);
                value.AddAxisValue(axisOf(axisIndex), v);
            }
            continue;
        }
        spend(1);
        TVariationAxis* axis = axisOf(ReadUInt16BE(aStream));
        value.SetFlags(ReadUInt16BE(aStream));
        value.valueNameID = ReadUInt16BE(aStream);
        value.AddAxisValue(axis, ReadFixedValue(aStream));
        if (format == 2) {
            value.rangeMinValue = TFixedRec::FromValue(ReadInt32BE(aStream));
            value.rangeMaxValue = TFixedRec::FromValue(ReadInt32BE(aStream));
        } else if (format == 3) {
            value.linkedValue = ReadFixedValue(aStream);
        }
    }
}

void TVarImporter::LoadFromStreamMVAR(TStream& aStream) {
    const int64_t start = aStream.Position();
    CheckMajorVersion(aStream, "MVAR");
    ReadUInt16BE(aStream);
    const uint16_t recordSize = ReadUInt16BE(aStream);
    const uint16_t recordCount = ReadUInt16BE(aStream);
    const uint16_t storeOffset = ReadUInt16BE(aStream);
    for (int i = 0; i < recordCount; ++i) {
        aStream.SetPosition(start + 12 + int64_t(i) * recordSize);
        auto record = std::make_unique<TMVValueRecord>();
        record->valueTag = ReadTag(aStream);
        record->deltaSetOuterIndex = ReadUInt16BE(aStream);
        record->deltaSetInnerIndex = ReadUInt16BE(aStream);
        fValueRecords.push_back(std::move(record));
    }
    if (storeOffset == 0) return;
    aStream.SetPosition(start + storeOffset);
    fItemVariationStore->LoadFromStream(aStream);
}

void TVarImporter::InstantiateMasters() {
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    TFontMasters& masters = font.FontMasters();
    for (int i = 0; i < font.VarInstances().Count(); ++i) {
        TVarInstance& instance = font.VarInstances().Get(i);
        for (size_t c = 0; c < instance.fCoordinates.size() && int(c) < axes.Count(); ++c)
            instance.fCoordinates[c] = float(axes.Get(int(c)).UserToDesignSpace(instance.fCoordinates[c]));
    }
    // Every glyph's headers name the same few tuples again and again; each tuple's master is found
    // once. Masters are only added here, so the first master that matches a tuple stays the one.
    std::unordered_map<TVarTuple, size_t, TTupleHash> masterOfTuple;
    // The masters the tuples name, numbered in the order they are first named.
    std::vector<TFontMaster*> masterList;
    std::unordered_map<const TFontMaster*, size_t> masterIds;
    auto forceMaster = [&](const TVarTuple& aTuple) -> size_t {
        auto [found, added] = masterOfTuple.try_emplace(aTuple, 0);
        if (added) {
            TFontMaster* master = &masters.ForceMaster(aTuple);
            auto [id, idAdded] = masterIds.try_emplace(master, masterList.size());
            if (idAdded) masterList.push_back(master);
            found->second = id->second;
        }
        return found->second;
    };
    // Each region's masters, of its peak, start and end tuples in that order, found as the headers
    // first name the region: the glyphs share a few regions.
    const auto& regionList = fRegionTable->Regions;
    std::vector<std::array<size_t, 3>> regionMasters(regionList.size());
    std::vector<uint8_t> regionSeen(regionList.size(), 0);
    const std::vector<uint32_t>& headerRegions = fHeaderRegions;
    // Each glyph's masters, in the order its tuples first name them: a glyph names the default
    // master and its peaks again and again, and each layer is generated once. Masters are owned
    // by the list and only added to it, so the pointers hold through what follows.
    std::vector<uint32_t> glyphMasters;
    // About one a header and one a glyph (its default master): the list is not copied as it grows.
    glyphMasters.reserve(headerRegions.size() + fGlyphVariations.size());
    std::vector<size_t> glyphMastersEnd;
    glyphMastersEnd.reserve(fGlyphVariations.size());
    // The glyph that named each master last.
    std::vector<size_t> masterSeenBy;
    for (size_t g = 0; g < fGlyphVariations.size(); ++g) {
        for (size_t h = g == 0 ? 0 : fGlyphHeadersEnd[g - 1]; h < fGlyphHeadersEnd[g]; ++h) {
            const uint32_t region = headerRegions[h];
            if (!regionSeen[region]) {
                const TVariationRegion& r = *regionList[region];
                regionMasters[region] = {forceMaster(r.fPeakTuple), forceMaster(r.fStartTuple),
                                         forceMaster(r.fEndTuple)};
                regionSeen[region] = 1;
            }
            masterSeenBy.resize(masterList.size(), SIZE_MAX);
            for (size_t id : regionMasters[region])
                if (masterSeenBy[id] != g) {
                    masterSeenBy[id] = g;
                    glyphMasters.push_back(uint32_t(id));
                }
        }
        glyphMastersEnd.push_back(glyphMasters.size());
    }
    if (!fValueRecords.empty() && !fItemVariationStore->IsEmpty())
        for (int m = 0; m < masters.Count(); ++m) {
            TFontMaster& master = masters.Get(m);
            for (const auto& record : fValueRecords)
                fItemVariationStore->Apply(master, *record);
        }
    {
        TFontMetricsInterpolator interpolator(axes, masters);
        interpolator.Prepare();
        const TFontMetricsHeaders& metricsHeaders = interpolator.Headers();
        for (int m = 0; m < masters.Count(); ++m) {
            TFontMaster& master = masters.Get(m);
            for (int h = 0; h < metricsHeaders.Count(); ++h)
                if (metricsHeaders.Get(h).fPeakTuple.Equals(master.GetTuple())) {
                    master.SetLayerType(TLayerType::ltPrimaryMaster);
                    break;
                }
        }
    }
    masters.InvalidateInstance();
    // The scalar of each region at each master, measured at its first use; a font of too many
    // regions and masters for the table measures each header's.
    const bool table = regionList.size() * masterList.size() <= (size_t(1) << 20);
    auto scalarTable = std::make_shared<std::vector<double>>(table ? regionList.size() * masterList.size() : 0, 0.0);
    std::vector<uint8_t> measured(scalarTable->size(), 0);
    // The glyphs whose master layers wait for their first use: the table is filled now, at the
    // masters' locations as the import leaves them.
    std::shared_ptr<TPendingGlyphMasters> pending;
    if (table && std::any_of(fWaitingAt.begin(), fWaitingAt.end(), [](int64_t aAt) { return aAt >= 0; })) {
        for (size_t region = 0; region < regionList.size(); ++region)
            for (size_t masterId = 0; masterId < masterList.size(); ++masterId) {
                const size_t cell = region * masterList.size() + masterId;
                (*scalarTable)[cell] = regionList[region]->CalcAxisScalar(masterList[masterId]->GetTuple(), false);
                measured[cell] = 1;
            }
        pending = std::make_shared<TPendingGlyphMasters>();
        pending->Bytes = fBytes;
        pending->SharedTuples = fSharedTuples;
    }
    std::vector<double> scalars;
    for (size_t g = 0; g < fGlyphVariations.size(); ++g) {
        const size_t headerAt = g == 0 ? 0 : fGlyphHeadersEnd[g - 1];
        const size_t count = fGlyphHeadersEnd[g] - headerAt;
        const size_t firstMaster = g == 0 ? 0 : glyphMastersEnd[g - 1];
        if (!fGlyphVariations[g]) {
            TGlyphLayers& layers = fFontContainer->Glyph(int(g)).Layers();
            if (pending) {
                pending->Glyphs.push_back({fWaitingAt[g], headerAt, count, firstMaster, glyphMastersEnd[g],
                                           bool(fWaitingCounted[g])});
                fWaitingCounted[g] = false;
                layers.SetPendingMasterLayers(pending, uint32_t(pending->Glyphs.size() - 1));
                continue;
            }
            // Too many regions and masters to keep their scalars: the glyph is read again now.
            if (fWaitingCounted[g]) TTupleVariationHeaders::CountPendingDeltaLists(-1);
            fWaitingCounted[g] = false;
            auto headers = std::make_shared<TTupleVariationHeaders>(&layers);
            headers->fDeferInference = true;
            headers->LoadFromBytes(fBytes, fWaitingAt[g], fSharedTuples, true);
            fGlyphVariations[g] = std::move(headers);
        }
        const auto& headers = fGlyphVariations[g];
        for (size_t m = firstMaster; m < glyphMastersEnd[g]; ++m) {
            const size_t masterId = glyphMasters[m];
            TFontMaster* master = masterList[masterId];
            if (!headers->Layers() || headers->Layers()->FindByMaster(master)) continue;
            scalars.resize(count);
            for (size_t h = 0; h < count; ++h) {
                if (!table) {
                    scalars[h] = headers->Get(int(h)).CalcAxisScalar(master->GetTuple(), false);
                    continue;
                }
                const size_t region = headerRegions[headerAt + h];
                const size_t cell = region * masterList.size() + masterId;
                if (!measured[cell]) {
                    (*scalarTable)[cell] = regionList[region]->CalcAxisScalar(master->GetTuple(), false);
                    measured[cell] = 1;
                }
                scalars[h] = (*scalarTable)[cell];
            }
            headers->GenerateLayer(master, scalars);
        }
        headers->TestInterpolator(axes);
    }
    if (pending) {
        pending->Masters = std::move(masterList);
        pending->Scalars = std::move(scalarTable);
        pending->HeaderRegions = std::move(fHeaderRegions);
        pending->GlyphMasters = std::move(glyphMasters);
    }
}

TVarImporter::TPendingGlyphMasters::~TPendingGlyphMasters() {
    for (const TGlyph& glyph : Glyphs)
        if (glyph.Counted) TTupleVariationHeaders::CountPendingDeltaLists(-1);
}

void TVarImporter::TPendingGlyphMasters::BuildMasterLayers(TGlyphLayers& aLayers, uint32_t aIndex) {
    const TGlyph& glyph = Glyphs.at(aIndex);
    // Read again from the bytes the import checked: it told already what they hold.
    auto headers = std::make_shared<TTupleVariationHeaders>(&aLayers);
    headers->fDeferInference = true;
    if (glyph.Counted) TTupleVariationHeaders::CountPendingDeltaLists(-1);
    Glyphs[aIndex].Counted = false;
    headers->LoadFromBytes(Bytes, glyph.At, SharedTuples, true);
    if (size_t(headers->Count()) != glyph.HeaderCount) RaiseIndexOutOfRange(headers->Count());
    std::vector<double> scalars(glyph.HeaderCount);
    for (size_t m = glyph.FirstMaster; m < glyph.EndMaster; ++m) {
        const size_t masterId = GlyphMasters[m];
        TFontMaster* master = Masters[masterId];
        if (aLayers.FindByMaster(master)) continue;
        for (size_t h = 0; h < glyph.HeaderCount; ++h)
            scalars[h] = (*Scalars)[size_t(HeaderRegions[glyph.FirstHeader + h]) * Masters.size() + masterId];
        headers->GenerateLayer(master, scalars);
    }
}

bool TVarImporter::CanWait(const TTupleVariationHeaders& aHeaders) const {
    TGlyphLayers* layers = aHeaders.Layers();
    if (!layers) return false;
    // The default master's layer stands for the glyph until the others are built.
    const TGlyphLayerMaster* layer = layers->DefaultMaster();
    if (layers->Count() != 1 || !layer || !layer->Master() || !layer->Master()->IsDefault()) return false;
    // Deltas beyond the outline's points make the build fail: the import tells it at once.
    int points = 0;
    if (const TOutlineSimple* simple = layer->GetOutlineSimple())
        points = simple->NumberOfPoints();
    else if (const TOutlineComposite* composite = layer->GetOutlineComposite())
        points = composite->Members().Count();
    for (int h = 0; h < aHeaders.Count(); ++h)
        if (aHeaders.Get(h).DeltaCount() - TDeltaList::cPhantomCount > points) return false;
    return true;
}

} // namespace fontengine
