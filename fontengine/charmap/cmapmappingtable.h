// The encoding records of the cmap table, kept ordered by platform and encoding, each with its
// own character map, and the lookups the font model asks of them.
#pragma once

#include "fontengine/charmap/cmapencodingsubtable.h"

#include <memory>
#include <vector>

namespace fontengine {

struct TEncodingEntryRecord {
    uint16_t PlatformID = 0;
    uint16_t PlatformSpecificEncodingID = 0;
};

class TCmapEncodingTableEntry {
public:
    TCmapEncodingTableEntry(uint16_t aPlatformID, uint16_t aEncodingID)
        : PlatFormID(aPlatformID), PlatformSpecificEncodingID(aEncodingID) {}
    uint16_t PlatFormID;
    uint16_t PlatformSpecificEncodingID;
    TCmapEncodingSubTable CmapEncodingSubTable;
};

class TCmapMappingTable {
public:
    void Clear() { EncodingTableEntries.clear(); }
    // The last record with the pair, or none.
    TCmapEncodingTableEntry* Exists(uint16_t aPlatformID, uint16_t aEncodingID) const;
    // The new record's subtable; none (with a warning) for a repeated non-Macintosh pair.
    TCmapEncodingSubTable* Add(uint16_t aPlatformID, uint16_t aEncodingID);
    // aSubTableFormat below 0 picks the format by platform and encoding.
    TCmapEncodingSubTable* AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID, int aSubTableFormat);
    void Remove(uint16_t aPlatformID, uint16_t aEncodingID);
    void RemoveEmptyEncodingTables();
    void AddMapping(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aGlyphIndex, int32_t aCharacter);
    TCmapEncodingTableEntry& Get(size_t aIndex) const { return *EncodingTableEntries.at(aIndex); }
    size_t Count() const { return EncodingTableEntries.size(); }

    TCmapEncodingSubTable* SubTable(uint16_t aPlatformID, uint16_t aEncodingID) const;
    int32_t GetGlyphIndexFromUnicodeCharMapping(int32_t aValue) const;
    int32_t GetGlyphIndexFromSymbolCharMapping(int32_t aValue) const;
    int32_t GetGlyphIndexFromMacCharMapping(int32_t aValue) const;
    int32_t GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
    int32_t GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
    bool GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aEncodingID, int32_t aCharValue,
                                      int32_t& aGlyphIndex) const;
    void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                              int32_t& aLastCharIndexIndex) const;

    void ChangePlatform(uint16_t aPlatformID, uint16_t aSourceEncodingID, uint16_t aDestEncodingID);
    void CopyFromMacintoshRomanToSymbol();
    void DeleteGlyphMappings(int32_t aGlyphIndex);
    void InsertGlyphMappings(int32_t aGlyphIndex);
    void Swap(int32_t aIndex1, int32_t aIndex2);
    bool RemoveInvalidMappings(uint32_t aNumberOfGlyphs);

    void SaveGlyphMappingsToStream(foundation::TStream& aStream, int32_t aGlyphIndex) const;
    void LoadGlyphMappingsFromStream(foundation::TStream& aStream, int32_t aGlyphIndex);
    void SaveToOtherFontGlyphMappingsToStream(foundation::TStream& aStream, int32_t aGlyphIndex) const;
    // Replaces the glyph's mappings by those of a stream in the layout SaveGlyphMappingsToStream
    // writes.
    void LoadNewAndSaveOldGlyphMappingsFromStreamToStream(foundation::TStream& aSource, int32_t aGlyphIndex);

    std::vector<std::unique_ptr<TCmapEncodingTableEntry>> EncodingTableEntries;
};

} // namespace fontengine
