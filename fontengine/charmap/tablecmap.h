// The sfnt cmap table: its encoding records with one character map each, the East Asian
// code-page encodings converted to Unicode while loaded, and a writer that stores byte-identical
// subtables once.
#pragma once

#include "fontengine/base/tablebase.h"
#include "fontengine/charmap/cmapmappingtable.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>

namespace fontengine {

// One encoding record's subtable while the table is written: its bytes and where they go.
struct TCompareCmapEncodingSubTables {
    std::unique_ptr<foundation::TMemoryStream> TheMemoryStream;
    uint32_t Offset = 0; // from the start of the cmap table
};

class TTableCmap : public TFontTable {
public:
    explicit TTableCmap(const TTag& aTableTag = "cmap");
    FOUNDATION_CLASS(TTableCmap);

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    // Drops the records whose map is empty first.
    bool IsEmpty() const override;
    void Clear() { fMappingTable.Clear(); }

    // The glyph count that mappings are tested against during the next load; 0 means no test.
    void InitializeNumGlyphs(uint32_t aValue) { fInitialNumGlyphs = aValue & 0xFFFF; }
    uint16_t TableVersionNumber() const { return fTableVersionNumber; }

    size_t GetNumberOfEncodingTables() const { return fMappingTable.Count(); }
    TCmapEncodingTableEntry& GetCmapEncodingTableEntry(size_t aIndex) const {
        return fMappingTable.Get(aIndex);
    }
    TEncodingEntryRecord GetEncodingEntry(size_t aIndex) const;
    TCmapEncodingSubTable* GetCmapEncodingSubTable(uint16_t aPlatformID, uint16_t aEncodingID) const {
        return fMappingTable.SubTable(aPlatformID, aEncodingID);
    }
    TCmapEncodingTableEntry* GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                             uint16_t aEncodingID) const {
        return fMappingTable.Exists(aPlatformID, aEncodingID);
    }

    void Add(uint16_t aPlatformID, uint16_t aEncodingID, uint16_t aGlyphIndex, uint16_t aCharacter) {
        fMappingTable.AddMapping(aPlatformID, aEncodingID, aGlyphIndex, aCharacter);
    }
    TCmapEncodingSubTable* AddNewPlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        return fMappingTable.AddNewPlatform(aPlatformID, aEncodingID, -1);
    }
    void DeletePlatform(uint16_t aPlatformID, uint16_t aEncodingID) {
        fMappingTable.Remove(aPlatformID, aEncodingID);
    }
    void AddForLastResort() { fMappingTable.AddNewPlatform(3, 10, 13); }
    void AddCharacterEx(uint16_t aGlyphIndex, int32_t aCodepoint, bool aIsUnicodeFont);
    // The glyph of a code of the Adobe Standard Encoding, through the Unicode maps, then the
    // Macintosh map; -1 when neither has it.
    int32_t GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const;

    TCmapMappingTable& CmapMappingTable() { return fMappingTable; }
    const TCmapMappingTable& CmapMappingTable() const { return fMappingTable; }

private:
    // IsEmpty tidies the records while it answers, as the font model expects of it.
    mutable TCmapMappingTable fMappingTable;
    uint16_t fTableVersionNumber = 0;
    uint32_t fInitialNumGlyphs = 0;
};

// The code page of a Windows East Asian encoding (3, 3/4/5), 0 for any other record.
unsigned CmapCodePage(uint16_t aPlatformID, uint16_t aEncodingID);

} // namespace fontengine
