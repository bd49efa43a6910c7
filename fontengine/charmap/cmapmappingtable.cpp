/*
 * Manages the set of character maps of a font, each filed under a platform and an encoding ID, and
 * answers lookups or passes glyph edits on to them. Lookups go through SubTable to Exists, which
 * searches from the back, while deleting, inserting and swapping glyphs reaches every subtable so
 * that all of them keep the same glyph numbering. Glyph mappings can also be moved through a
 * stream; SaveGlyphMappingsToStream stores no IDs, so the loading side depends on finding the same
 * subtables in the same order. Pointers handed out point into the entries and end with them.
 */
#include "fontengine/charmap/cmapmappingtable.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"

namespace fontengine {

TCmapEncodingTableEntry* TCmapMappingTable::Exists(uint16_t aPlatformID, uint16_t aEncodingID) const {
    // Searches backwards, so among entries with equal IDs the one placed last is found. Add
    // permits such duplicates for platform 1.
    for (auto it = EncodingTableEntries.rbegin(); it != EncodingTableEntries.rend(); ++it)
        if ((*it)->PlatFormID == aPlatformID && (*it)->PlatformSpecificEncodingID == aEncodingID)
            return it->get();
    return nullptr;
}

// Creates an empty subtable in its sorted place and returns it, or null with a warning if the IDs
// are taken. Its format is still 0, the default, so the caller has to set another if needed.
TCmapEncodingSubTable* TCmapMappingTable::Add(uint16_t aPlatformID, uint16_t aEncodingID) {
    if (aPlatformID != 1 && Exists(aPlatformID, aEncodingID)) {
        TWarningCollector::AddFmt(
            "CmapEncodingSubTable with PlatFormID %d and PlatformSpecificEncodingID %d already exists",
            {int(aPlatformID), int(aEncodingID)});
        return nullptr;
    }
    size_t at = 0;
    while (at < EncodingTableEntries.size()) {
        const auto& e = *EncodingTableEntries[at];
        // Stops at the first greater pair, so an equal pair stays in front of the new one. With
        // (0,3), (1,0), (3,1) present, another (1,0) goes to index 2 and is the one Exists then
        // finds.
        if (e.PlatFormID > aPlatformID ||
            (e.PlatFormID == aPlatformID && e.PlatformSpecificEncodingID > aEncodingID))
            break;
        ++at;
    }
    auto entry = std::make_unique<TCmapEncodingTableEntry>(aPlatformID, aEncodingID);
    // Taken before the entry is moved into the vector. The entry has its own allocation, so the
    // pointer holds while the vector grows or shifts, until the entry is removed.
    TCmapEncodingSubTable* sub = &entry->CmapEncodingSubTable;
    EncodingTableEntries.insert(EncodingTableEntries.begin() + std::ptrdiff_t(at), std::move(entry));
    return sub;
}

TCmapEncodingSubTable* TCmapMappingTable::AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID,
                                                         int aSubTableFormat) {
    TCmapEncodingSubTable* sub = Add(aPlatformID, aEncodingID);
    if (!sub) return nullptr;
    int format = aSubTableFormat;
    // A negative format asks for a default by IDs: (0,4) and (3,10) get 12, (0,5) gets 14, the
    // rest of platforms 0 and 3 get 4, and other platforms get 0.
    if (format < 0) {
        if (aPlatformID == 0)
            format = aEncodingID == 4 ? 12 : aEncodingID == 5 ? 14 : 4;
        else if (aPlatformID == 3)
            format = aEncodingID == 10 ? 12 : 4;
        else
            format = 0;
    }
    sub->SetSubTableFormat(uint16_t(format));
    return sub;
}

// Removes all entries with these IDs, duplicates included; pointers to their subtables are invalid
// afterwards.
void TCmapMappingTable::Remove(uint16_t aPlatformID, uint16_t aEncodingID) {
    std::erase_if(EncodingTableEntries, [&](const auto& e) {
        return e->PlatFormID == aPlatformID && e->PlatformSpecificEncodingID == aEncodingID;
    });
}

void TCmapMappingTable::RemoveEmptyEncodingTables() {
    // A format 14 subtable with variation sequences but no plain mappings does not count as empty
    // and stays.
    std::erase_if(EncodingTableEntries, [](const auto& e) { return e->CmapEncodingSubTable.IsEmpty(); });
}

void TCmapMappingTable::AddMapping(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aGlyphIndex,
                                   int32_t aCharacter) {
    TCmapEncodingTableEntry* entry = Exists(aPlatformID, aEncodingID);
    if (!entry) {
        EncodingTableEntries.push_back(std::make_unique<TCmapEncodingTableEntry>(aPlatformID, aEncodingID));
        entry = EncodingTableEntries.back().get();
        // A new subtable would otherwise have format 0, which writes only codes up to 255.
        entry->CmapEncodingSubTable.SetSubTableFormat(4);
    }
    entry->CmapEncodingSubTable.AddCharacterToGlyphIndexMappings(aGlyphIndex, aCharacter);
}

TCmapEncodingSubTable* TCmapMappingTable::SubTable(uint16_t aPlatformID, uint16_t aEncodingID) const {
    TCmapEncodingTableEntry* entry = Exists(aPlatformID, aEncodingID);
    return entry ? &entry->CmapEncodingSubTable : nullptr;
}

// Codes above 0xFFFF are looked up in (3,10) only, all others in (3,1) only; neither stands in for
// the other. A negative result can mean a missing subtable as well as an unmapped code.
int32_t TCmapMappingTable::GetGlyphIndexFromUnicodeCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = aValue > 0xFFFF ? SubTable(3, 10) : SubTable(3, 1);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

int32_t TCmapMappingTable::GetGlyphIndexFromSymbolCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = SubTable(3, 0);
    // Symbol fonts keep their codes from 0xF000 up, so character 0x41 is looked up as 0xF041.
    return sub ? sub->GetGlyphIndex(aValue + 0xF000) : -1;
}

int32_t TCmapMappingTable::GetGlyphIndexFromMacCharMapping(int32_t aValue) const {
    const TCmapEncodingSubTable* sub = SubTable(1, 0);
    return sub ? sub->GetGlyphIndex(aValue) : -1;
}

int32_t TCmapMappingTable::GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = SubTable(3, 1);
    return sub ? sub->GlyphsFirstMapping(aGlyphIndex) : -1;
}

int32_t TCmapMappingTable::GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = SubTable(3, 0);
    if (!sub) return -1;
    int32_t code = sub->GlyphsFirstMapping(aGlyphIndex);
    // Undoes the 0xF000 shift: 0xF041 comes back as 0x41. Lower codes, and the -1 for an unmapped
    // glyph, pass through unchanged.
    return code >= 0xF000 ? code - 0xF000 : code;
}

bool TCmapMappingTable::GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aEncodingID,
                                                     int32_t aCharValue, int32_t& aGlyphIndex) const {
    const TCmapEncodingSubTable* sub = SubTable(aPlatformID, aEncodingID);
    if (!sub) return false;
    int32_t glyph = sub->GetGlyphIndex(aCharValue);
    // aGlyphIndex is also an input: a smaller glyph than the one passed in is refused and the
    // argument left alone. Starting from 5, a found 3 returns false, while a found 8 returns true
    // and is stored. Calling this for several subtables thus keeps the highest glyph.
    if (glyph < 0 || glyph < aGlyphIndex) return false;
    aGlyphIndex = glyph;
    return true;
}

void TCmapMappingTable::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                                             int32_t& aFirstCharIndexIndex,
                                             int32_t& aLastCharIndexIndex) const {
    // The zeros matter to the subtable method, which takes an index of 0 or less as not found yet;
    // the glyph arguments stay -1 if nothing is mapped.
    aFirstIndex = 0;
    aLastIndex = 0;
    aFirstCharIndexIndex = -1;
    aLastCharIndexIndex = -1;
    const TCmapEncodingSubTable* sub = SubTable(3, 0);
    // The symbol map takes precedence, and (3,1) is used only without it. The full map (3,10) then
    // widens the range found so far instead of replacing it.
    if (!sub) sub = SubTable(3, 1);
    if (sub) sub->GetMinMaxIndexValues(aFirstIndex, aLastIndex, aFirstCharIndexIndex, aLastCharIndexIndex);
    if (const TCmapEncodingSubTable* full = SubTable(3, 10))
        full->GetMinMaxIndexValues(aFirstIndex, aLastIndex, aFirstCharIndexIndex, aLastCharIndexIndex);
}

void TCmapMappingTable::ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID,
                                       uint16_t aDestEncodingID) {
    // Comes before the new subtable is added, so source and destination may have the same encoding
    // ID; Add would otherwise refuse the pair as a duplicate.
    Remove(aPlatformID, aSourceEncodingID);
    TCmapEncodingSubTable* dest = AddNewPlatform(aPlatformID, aDestEncodingID, 4);
    const TCmapEncodingSubTable* mac = SubTable(1, 0);
    // The destination is filled from the Macintosh map for platform 3 only. In the other cases the
    // source is already gone and a newly added destination stays empty.
    if (!dest || !mac || mac->Count() == 0 || aPlatformID != 3) return;
    // The test looks at i before the decrement, so the unsigned index runs from the last mapping
    // down to 0 and never wraps.
    for (size_t i = mac->Count(); i-- > 0;) {
        const auto& m = mac->Get(i);
        int32_t unicode = MacCodeToUnicode(m.Character);
        if (m.GlyphIndex == 0 || unicode <= 0) continue;
        // Encoding 0 stores the Macintosh code moved up by 0xF000, encoding 1 its Unicode value.
        // For another encoding no mappings are added.
        if (aDestEncodingID == 0)
            dest->AddCharacterToGlyphIndexMappings(m.GlyphIndex, m.Character + 0xF000);
        else if (aDestEncodingID == 1)
            dest->AddCharacterToGlyphIndexMappings(m.GlyphIndex, unicode);
    }
}

void TCmapMappingTable::CopyFromMacintoshRomanToSymbol() {
    TCmapEncodingSubTable* symbol = SubTable(3, 0);
    if (!symbol) return;
    // Happens before the Macintosh map is looked up, so without one the symbol map ends up empty.
    symbol->Clear();
    symbol->SetSubTableFormat(4);
    const TCmapEncodingSubTable* mac = SubTable(1, 0);
    if (!mac) return;
    for (size_t i = mac->Count(); i-- > 0;) {
        const auto& m = mac->Get(i);
        // The Unicode value only decides whether a code is taken; what is stored is the Macintosh
        // code itself, 0x80 as 0xF080.
        if (m.GlyphIndex != 0 && MacCodeToUnicode(m.Character) > 0)
            symbol->AddCharacterToGlyphIndexMappings(m.GlyphIndex, m.Character + 0xF000);
    }
}

void TCmapMappingTable::DeleteGlyphMappings(int32_t aGlyphIndex) {
    for (auto& e : EncodingTableEntries)
        e->CmapEncodingSubTable.DeleteGlyphMappings(aGlyphIndex);
}

void TCmapMappingTable::InsertGlyphMappings(int32_t aGlyphIndex) {
    for (auto& e : EncodingTableEntries)
        e->CmapEncodingSubTable.InsertGlyphMappings(aGlyphIndex);
}

void TCmapMappingTable::Swap(int32_t aIndex1, int32_t aIndex2) {
    for (auto& e : EncodingTableEntries)
        e->CmapEncodingSubTable.Swap(aIndex1, aIndex2);
}

bool TCmapMappingTable::RemoveInvalidMappings(uint32_t aNumberOfGlyphs) {
    bool removed = false;
    // The compound assignment evaluates its right side each time, so all subtables are cleaned. A
    // short-circuiting || would stop at the first one that removed something.
    for (auto& e : EncodingTableEntries)
        removed |= e->CmapEncodingSubTable.RemoveInvalidMappings(aNumberOfGlyphs);
    return removed;
}

// Writes for each subtable, last one first, a 16-bit count and then that many 32-bit codes. A
// subtable without codes for the glyph still writes its 0, which keeps the records in step for the
// reader.
void TCmapMappingTable::SaveGlyphMappingsToStream(foundation::TStream& aStream, int32_t aGlyphIndex) const {
    for (auto it = EncodingTableEntries.rbegin(); it != EncodingTableEntries.rend(); ++it) {
        // Collected first because the count goes in front of the codes.
        std::vector<int32_t> codes;
        for (const auto& m : (*it)->CmapEncodingSubTable.CharacterToGlyphIndexMappings().Items())
            if (m.GlyphIndex == aGlyphIndex) codes.push_back(m.Character);
        WriteUInt16BE(aStream, uint32_t(codes.size()));
        for (int32_t c : codes)
            WriteUInt32BE(aStream, uint32_t(c));
    }
}

void TCmapMappingTable::LoadGlyphMappingsFromStream(foundation::TStream& aStream, int32_t aGlyphIndex) {
    // Has to walk in the same backward order as SaveGlyphMappingsToStream, as records are matched
    // to subtables by position alone.
    for (auto it = EncodingTableEntries.rbegin(); it != EncodingTableEntries.rend(); ++it) {
        uint16_t count = ReadUInt16BE(aStream);
        // Stops at the end of the data when the count promises more codes than are left.
        for (uint16_t i = 0; i < count && HasBytes(aStream, 4); ++i)
            (*it)->CmapEncodingSubTable.AddCharacterToGlyphIndexMappings(uint16_t(aGlyphIndex),
                                                                         int32_t(ReadUInt32BE(aStream)));
    }
}

void TCmapMappingTable::SaveToOtherFontGlyphMappingsToStream(foundation::TStream& aStream,
                                                             int32_t aGlyphIndex) const {
    // The place of the total, written as 0 first and updated after each subtable. The records of 8
    // bytes follow it: platform, encoding and a 32-bit code. As they name their subtable, a reader
    // need not have the same set of subtables.
    int64_t countAt = aStream.Position();
    uint32_t total = 0;
    WriteUInt16BE(aStream, 0);
    for (auto it = EncodingTableEntries.rbegin(); it != EncodingTableEntries.rend(); ++it) {
        for (const auto& m : (*it)->CmapEncodingSubTable.CharacterToGlyphIndexMappings().Items()) {
            if (m.GlyphIndex != aGlyphIndex) continue;
            WriteUInt16BE(aStream, (*it)->PlatFormID);
            WriteUInt16BE(aStream, (*it)->PlatformSpecificEncodingID);
            WriteUInt32BE(aStream, uint32_t(m.Character));
            ++total;
        }
        int64_t end = aStream.Position();
        aStream.SetPosition(countAt);
        WriteUInt16BE(aStream, total);
        // Back behind the last record, so the next one does not overwrite the data after the
        // count.
        aStream.SetPosition(end);
    }
}

void TCmapMappingTable::LoadNewAndSaveOldGlyphMappingsFromStreamToStream(foundation::TStream& aSource,
                                                                         int32_t aGlyphIndex) {
    for (auto it = EncodingTableEntries.rbegin(); it != EncodingTableEntries.rend(); ++it) {
        TCmapEncodingSubTable& sub = (*it)->CmapEncodingSubTable;
        sub.DeleteGlyphMappings(aGlyphIndex);
        // Reads the layout SaveGlyphMappingsToStream writes, one record per subtable in backward
        // order.
        uint16_t count = ReadUInt16BE(aSource);
        for (uint16_t i = 0; i < count && HasBytes(aSource, 4); ++i) {
            int32_t code = int32_t(ReadUInt32BE(aSource));
            // A code that is already mapped keeps its glyph; only free codes go to aGlyphIndex,
            // and a code repeated in the stream is added once.
            if (sub.GetGlyphIndex(code) < 0)
                sub.AddCharacterToGlyphIndexMappings(uint16_t(aGlyphIndex), code);
        }
    }
}

} // namespace fontengine
