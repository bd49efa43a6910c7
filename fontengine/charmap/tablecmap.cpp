/*
 * Reads, writes and queries a table of character maps, one per platform and encoding. In memory
 * the maps of the East Asian Windows encodings hold Unicode characters: loading converts them from
 * their code page and saving converts a copy back. Loading works under one budget of visited codes
 * for all records, and saving lays out every subtable in memory before the records are written,
 * since a record needs its subtable's final offset.
 */
#include "fontengine/charmap/tablecmap.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/codepages.h"

#include <algorithm>

namespace fontengine {

using foundation::TMemoryStream;

namespace {
// Twice the code space, as for one subtable's read: enough for two full maps of all of Unicode.
constexpr uint64_t kMaxCmapTableCodes = 2 * 0x110000;
// Far more encoding records than the platforms, encodings and Macintosh languages give; each one
// read is placed in an ordered list, so tens of thousands would take minutes.
constexpr uint16_t kMaxCmapRecords = 1024;
} // namespace

unsigned CmapCodePage(uint16_t aPlatformID, uint16_t aEncodingID) {
    if (aPlatformID != 3) return 0;
    switch (aEncodingID) {
    case 3:
        return 936;
    case 4:
        return 950;
    case 5:
        return 949;
    default:
        return 0;
    }
}

TTableCmap::TTableCmap(const TTag& aTableTag) : TFontTable(aTableTag) {
    if (aTableTag != "cmap") DebugMessageFmt("Creating Fonttable %s with tag %s", {ClassName(), aTableTag});
}

TEncodingEntryRecord TTableCmap::GetEncodingEntry(size_t aIndex) const {
    const auto& e = fMappingTable.Get(aIndex);
    return {e.PlatFormID, e.PlatformSpecificEncodingID};
}

bool TTableCmap::IsEmpty() const {
    // The tidying can shift the indexes of the remaining records, although the method is const.
    fMappingTable.RemoveEmptyEncodingTables();
    return fMappingTable.Count() == 0;
}

void TTableCmap::LoadFromStream(TStream& aStream) {
    Clear();
    int64_t p = aStream.Position();
    fTableVersionNumber = ReadUInt16BE(aStream);
    uint16_t count = ReadUInt16BE(aStream);
    if (count > kMaxCmapRecords) {
        TWarningCollector::AddFmt("cmap. The table lists %d encoding records; only the first %d are read",
                                  {int(count), int(kMaxCmapRecords)});
        count = kMaxCmapRecords;
    }
    // Records may all point at one subtable that fills its bound; the table as a whole visits no
    // more codes than one full subtable may, whether they are kept or fail the glyph test, so a
    // few hundred bytes can neither fill the memory nor keep the reader busy for minutes.
    uint64_t visited = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // Reading a subtable moves the stream, so each record is sought afresh: four header bytes
        // and eight per record put record 2 at p + 20.
        aStream.SetPosition(p + 4 + 8 * int64_t(i));
        if (!HasBytes(aStream, 8)) break;
        if (visited >= kMaxCmapTableCodes) {
            TWarningCollector::AddFmt("cmap. The table visits more than %d codes; %d subtables are not read",
                                      {int64_t(kMaxCmapTableCodes), int(count - i)});
            break;
        }
        uint16_t platform = ReadUInt16BE(aStream);
        uint16_t encoding = ReadUInt16BE(aStream);
        uint32_t offset = ReadUInt32BE(aStream);
        TCmapEncodingSubTable* sub = fMappingTable.Add(platform, encoding);
        if (!sub) continue;
        aStream.SetPosition(p + offset);
        // The subtable gets only what earlier ones left of the budget, so the order of the records
        // decides which are read in full.
        sub->LoadFromStream(aStream, fInitialNumGlyphs, kMaxCmapTableCodes - visited);
        // The larger of the two counts is charged, so a subtable made up of variation sequences
        // uses up the budget as well.
        visited += std::max<uint64_t>(sub->CodesVisited(), sub->UnicodeVariationSequences().Count());
        if (unsigned codePage = CmapCodePage(platform, encoding)) {
            // In one pass: deleting one by one moves the rest of a long list each time.
            auto& mappings = sub->CharacterToGlyphIndexMappings();
            // A character without a Unicode value becomes negative here and is dropped by the next
            // step; the two must stay in this order.
            mappings.ForEach([codePage](auto& m) { m.Character = CodePageCharToUnicode(m.Character, codePage); });
            mappings.RemoveIf([](const auto& m) { return m.Character < 0; });
        }
        // Only Macintosh encodings other than Roman keep a language value; elsewhere it is
        // reported and set to 0.
        if (sub->SubTableLanguage() != 0) {
            if (platform == 1 && encoding == 0) {
                TWarningCollector::AddFmt(
                    "cmap. The Macintosh Roman subtable has a non-zero language value. PID %d PSEID %d LV %d",
                    {int(platform), int(encoding), int64_t(sub->SubTableLanguage())});
                sub->SetSubTableLanguage(0);
            } else if (platform != 1) {
                TWarningCollector::AddFmt(
                    "cmap. A non-mac subtable has a non-zero language value. PID %d PSEID %d LV %d",
                    {int(platform), int(encoding), int64_t(sub->SubTableLanguage())});
                sub->SetSubTableLanguage(0);
            }
        }
    }
    // The glyph count serves a single load; a later one runs without the test unless
    // InitializeNumGlyphs is called again.
    fInitialNumGlyphs = 0;
}

void TTableCmap::SaveToStream(TStream& aStream) const {
    int64_t p = aStream.Position();
    size_t count = fMappingTable.Count();
    WriteUInt16BE(aStream, fTableVersionNumber);
    WriteUInt16BE(aStream, uint32_t(count));
    if (count == 0) return;
    std::vector<TCompareCmapEncodingSubTables> written;
    uint32_t running = uint32_t(4 + 8 * count);
    for (size_t i = 0; i < count; ++i) {
        auto& entry = fMappingTable.Get(i);
        // The conversion back to the code page changes characters and drops some, so it works on a
        // copy and the model keeps its Unicode map.
        TCmapEncodingSubTable copy;
        copy.Assign(entry.CmapEncodingSubTable);
        if (unsigned codePage = CmapCodePage(entry.PlatFormID, entry.PlatformSpecificEncodingID)) {
            auto& mappings = copy.CharacterToGlyphIndexMappings();
            mappings.ForEach([codePage](auto& m) { m.Character = UnicodeToCodePageChar(m.Character, codePage); });
            mappings.RemoveIf([](const auto& m) { return m.Character < 0; });
        }
        TCompareCmapEncodingSubTables current;
        current.TheMemoryStream = std::make_unique<TMemoryStream>();
        copy.SaveToStream(*current.TheMemoryStream);
        // Offsets count from the table start. Two records put the first subtable at 4 + 16 = 20;
        // if it takes 100 bytes, the next one goes to 120.
        current.Offset = running;
        for (const TCompareCmapEncodingSubTables& earlier : written)
            if (SameStreamContent(*earlier.TheMemoryStream, *current.TheMemoryStream) &&
                MemorySize(*earlier.TheMemoryStream) > 0) {
                // A repeated subtable takes the offset of its first occurrence and is emptied. It
                // then adds nothing to the running offset, matches no later subtable and is passed
                // over when the bytes are written.
                current.Offset = earlier.Offset;
                current.TheMemoryStream->Clear();
                break;
            }
        running += uint32_t(MemorySize(*current.TheMemoryStream));
        written.push_back(std::move(current));
    }
    for (size_t i = 0; i < count; ++i) {
        const auto& entry = fMappingTable.Get(i);
        aStream.SetPosition(p + 4 + 8 * int64_t(i));
        WriteUInt16BE(aStream, entry.PlatFormID);
        WriteUInt16BE(aStream, entry.PlatformSpecificEncodingID);
        // Each record has pushed one element, shared or not, so both lists run under the same
        // index.
        WriteUInt32BE(aStream, written[i].Offset);
    }
    for (const TCompareCmapEncodingSubTables& table : written) {
        if (MemorySize(*table.TheMemoryStream) == 0) continue;
        aStream.SetPosition(p + table.Offset);
        table.TheMemoryStream->SetPosition(0);
        aStream.CopyFrom(*table.TheMemoryStream, MemorySize(*table.TheMemoryStream));
    }
    aStream.SetPosition(aStream.Size());
}

void TTableCmap::AddCharacterEx(uint16_t aGlyphIndex, int32_t aCodepoint, bool aIsUnicodeFont) {
    int32_t mac;
    if (aIsUnicodeFont)
        mac = (aCodepoint == 0 || aCodepoint == 8 || aCodepoint == 9 || aCodepoint == 13 || aCodepoint == 29)
                  ? aCodepoint
                  : UnicodeToMacCode(aCodepoint);
    else
        mac = aCodepoint >= 0xF000 && aCodepoint <= 0xF0FF ? aCodepoint - 0xF000 : -1;
    // One character goes into every record that can hold it. For a font that is not a Unicode
    // font, Macintosh maps take only 0xF000 to 0xF0FF, less 0xF000: 0xF041 becomes 65. A negative
    // code means that the Macintosh maps leave the character out.
    for (size_t i = 0; i < fMappingTable.Count(); ++i) {
        auto& entry = fMappingTable.Get(i);
        auto& sub = entry.CmapEncodingSubTable;
        if (entry.PlatFormID == 1) {
            if (mac < 0) continue;
            // Macintosh code 240 is always mapped to glyph 0, whatever glyph was passed in.
            if (mac == 240)
                sub.AddCharacterToGlyphIndexMappings(0, 240);
            else
                sub.AddCharacterToGlyphIndexMappings(aGlyphIndex, mac);
            continue;
        }
        if (IsSpecialControlCode(aCodepoint)) continue;
        // A map without supplementary planes would have no room for a code above 0xFFFF.
        if (aCodepoint > 0xFFFF && !sub.SupportsSupplementaryPlanes()) continue;
        sub.AddCharacterToGlyphIndexMappings(aGlyphIndex, aCodepoint);
    }
}

int32_t TTableCmap::GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const {
    int32_t unicode = StandardEncodingToUnicode(aCode);
    if (unicode < 0) return -1;
    int32_t glyph = fMappingTable.GetGlyphIndexFromUnicodeCharMapping(unicode);
    if (glyph >= 0) return glyph;
    int32_t mac = UnicodeToMacCode(unicode);
    return mac < 0 ? -1 : fMappingTable.GetGlyphIndexFromMacCharMapping(mac);
}

} // namespace fontengine
