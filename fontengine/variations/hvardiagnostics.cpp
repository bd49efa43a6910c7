/*
 * Turns an HVAR table into log lines with the advance-width delta of each master for the first few
 * glyphs. The header leads to the variation store, which is loaded first, and then to the optional
 * glyph mapping. Each glyph index becomes an outer and inner pair, the pair selects a delta set,
 * and the store evaluates that set at each master's tuple. Inconsistent data raises, so the caller
 * gets either the complete list of lines or none.
 */
#include "fontengine/variations/hvardiagnostics.h"

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationstore.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

namespace {

// Outer selects a subtable of the store, Inner a delta set within that subtable.
struct TDeltaSetIndex {
    int Outer = 0;
    int Inner = 0;
};

// A DeltaSetIndexMap of format 0 or 1: entries of 1 to 4 bytes, each an outer and an inner index.
std::vector<TDeltaSetIndex> ReadDeltaSetIndexMap(foundation::TStream& aStream) {
    if (!HasBytes(aStream, 1, 2)) RaiseFontException("HVAR advance-width mapping exceeds its table");
    const uint8_t format = ReadByte(aStream);
    const uint8_t entryFormat = ReadByte(aStream);
    uint32_t mapCount = 0;
    if (format == 0) {
        if (!HasBytes(aStream, 1, 2)) RaiseFontException("HVAR advance-width mapping exceeds its table");
        mapCount = ReadUInt16BE(aStream);
    } else if (format == 1) {
        if (!HasBytes(aStream, 1, 4)) RaiseFontException("HVAR advance-width mapping exceeds its table");
        mapCount = ReadUInt32BE(aStream);
    } else
        RaiseFontExceptionFmt("Unknown HVAR mapping format %d", {int(format)});
    // The low four bits hold the inner width less one, the next two the entry size less one. For
    // 0x13 that is 4 inner bits and 2-byte entries, so the entry 0x0025 splits into outer 2 and
    // inner 5.
    const int innerBits = (entryFormat & 0x0F) + 1;
    const int entrySize = ((entryFormat >> 4) & 0x03) + 1;
    // The whole map has to fit in the stream, although at most cHvarDiagnosticGlyphs entries are
    // read from it.
    if (!HasBytes(aStream, int64_t(mapCount), entrySize))
        RaiseFontExceptionFmt("HVAR advance-width mapping of %u entries exceeds its table",
                              {int64_t(mapCount)});
    // Only the first glyphs are described; the last entry stands for every glyph beyond the map.
    const uint32_t needed = std::min<uint32_t>(mapCount, cHvarDiagnosticGlyphs);
    std::vector<TDeltaSetIndex> entries;
    for (uint32_t i = 0; i < needed; ++i) {
        uint32_t entry = 0;
        for (int b = 0; b < entrySize; ++b)
            entry = entry << 8 | ReadByte(aStream);
        // innerBits is 1 to 16, so the shifts stay within 32 bits and the outer index cannot
        // become negative as an int.
        entries.push_back({int(entry >> innerBits), int(entry & ((1u << innerBits) - 1))});
    }
    return entries;
}

} // namespace

std::vector<std::string> DescribeHVARAdvanceDeltas(foundation::TStream& aStream, const TFontMasters& aMasters,
                                                   const std::vector<std::string>& aGlyphNames) {
    const int64_t start = aStream.Position();
    const int64_t size = aStream.GetSize();
    // Two 2-byte version numbers and four 4-byte offsets make 20 bytes; only the first two offsets
    // are used here.
    if (!HasBytes(aStream, 1, 20)) RaiseFontException("HVAR table shorter than its header");
    const int major = ReadUInt16BE(aStream);
    const int minor = ReadUInt16BE(aStream);
    if (major != 1) RaiseFontExceptionFmt("Unknown HVAR table version (%d.%d)", {major, minor});
    const uint32_t storeOffset = ReadUInt32BE(aStream);
    const uint32_t advanceMappingOffset = ReadUInt32BE(aStream);
    const auto seek = [&](uint32_t aOffset, const char* aWhat) {
        // Both sides count from the beginning of the stream: with start 100 and size 500, offset
        // 399 passes and 400 raises. Offset 0 raises as well, so an optional part must be tested
        // for 0 before it is sought.
        if (aOffset == 0 || start + int64_t(aOffset) >= size)
            RaiseFontExceptionFmt("HVAR %s offset %u lies beyond its table", {aWhat, int64_t(aOffset)});
        aStream.SetPosition(start + int64_t(aOffset));
    };

    TItemVariationStore store;
    seek(storeOffset, "item variation store");
    store.LoadFromStream(aStream);
    if (store.IsEmpty()) RaiseFontException("HVAR item variation store holds no delta sets");

    std::vector<std::string> lines;
    std::vector<TDeltaSetIndex> mapping;
    const bool mapped = advanceMappingOffset != 0;
    if (mapped) {
        seek(advanceMappingOffset, "advance-width mapping");
        mapping = ReadDeltaSetIndexMap(aStream);
    } else
        lines.push_back("Advance width -> mapping table is not provided!");

    const int glyphs = std::min<int>(int(aGlyphNames.size()), cHvarDiagnosticGlyphs);
    for (int g = 0; g < glyphs; ++g) {
        // Without a mapping, or with an empty one, the glyph index itself is the inner index in
        // subtable 0.
        TDeltaSetIndex index{0, g};
        // A glyph past the end takes the last entry: with 3 entries, glyph 7 uses entry 2.
        if (mapped && !mapping.empty()) index = mapping[size_t(std::min<int>(g, int(mapping.size()) - 1))];
        // This has to come before the range check below, which would reject the pair as lying
        // outside the store.
        if (index.Outer == 0xFFFF && index.Inner == 0xFFFF) { // the glyph does not vary
            for (int m = 0; m < aMasters.Count(); ++m)
                lines.push_back(foundation::Format("Advance width delta for master %s (%s) is %d",
                                                   {aMasters.Get(m).GetName(), aGlyphNames[size_t(g)], 0}));
            continue;
        }
        const auto& subtables = store.ItemVariationDataSubtables();
        // Outer is tested first because the Inner test already indexes the subtables with it.
        if (index.Outer >= int(subtables.size()) ||
            index.Inner >= int(subtables[size_t(index.Outer)]->DeltaSets.size()))
            RaiseFontExceptionFmt("HVAR delta set %d:%d of glyph %d lies outside its item variation store",
                                  {index.Outer, index.Inner, g});
        const TItemVariationDataSubtable& subtable = *subtables[size_t(index.Outer)];
        for (int m = 0; m < aMasters.Count(); ++m) {
            const TFontMaster& master = aMasters.Get(m);
            // These checks come before GetDelta, which can throw a list index error for a region
            // beyond the list; here such a table raises a FontException instead. The peak must
            // have as many axes as the master's tuple for the two to be compared axis by axis.
            for (int32_t region : subtable.RegionIndexes) {
                if (region < 0 || size_t(region) >= store.VariationRegionList().size())
                    RaiseFontExceptionFmt("HVAR region %d lies outside its region list", {region});
                if (store.VariationRegionList()[size_t(region)]->fPeakTuple.size() !=
                    master.GetTuple().size())
                    RaiseFontException("HVAR regions do not have the font's axis count");
            }
            const int32_t delta = store.GetDelta(master.GetTuple(), index.Outer, index.Inner);
            lines.push_back(foundation::Format("Advance width delta for master %s (%s) is %d",
                                               {master.GetName(), aGlyphNames[size_t(g)], delta}));
        }
    }
    return lines;
}

} // namespace fontengine
