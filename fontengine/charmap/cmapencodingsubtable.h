// One character map of the cmap table: the mappings of subtable formats 0, 2, 4, 6, 12 and 13 in
// one list, plus the variation sequences of format 14; written back in whatever format it is
// set to, so a map can be re-encoded by changing its format.
#pragma once

#include "fontengine/charmap/charactertoglyphindexmappings.h"
#include "fontengine/charmap/unicodevariationsequences.h"
#include "foundation/stream.h"

#include <cstdint>

namespace fontengine {

class TCmapEncodingSubTable {
public:
    // Reads at the subtable's format field; aInitialNumGlyphs 0 means no glyph test. The read
    // visits at most aMaxCodes codes (kept or failing the glyph test), and never more than twice
    // the Unicode code space.
    void LoadFromStream(foundation::TStream& aStream, uint32_t aInitialNumGlyphs,
                        uint64_t aMaxCodes = UINT64_MAX);
    // The codes the last read visited, kept or not.
    uint64_t CodesVisited() const { return fReadVisited; }
    // Sorts the mappings and writes the subtable as the last thing in aStream.
    void SaveToStream(foundation::TStream& aStream);
    // A copy through the writer and the reader (no glyph test).
    void Assign(TCmapEncodingSubTable& aSource);
    // Empties the mappings; the variation sequences stay.
    void Clear() { fMappings.Clear(); }

    void AddCharacterToGlyphIndexMappings(uint16_t aGlyphIndex, int32_t aCharacter);
    void DeleteCharacterValue(uint16_t aGlyphIndex, int32_t aCharacter);
    int32_t GetGlyphIndex(int32_t aCharacter) const { return fMappings.FirstGlyphOf(aCharacter); }
    int32_t GlyphsFirstMapping(int32_t aGlyphIndex) const;
    bool GlyphHasMappings(int32_t aGlyphIndex) const;
    void DeleteGlyphMappings(int32_t aGlyphIndex);
    void ClearGlyphMappings(int32_t aGlyphIndex);
    void InsertGlyphMappings(int32_t aGlyphIndex);
    void Swap(int32_t aIndex1, int32_t aIndex2);
    bool RemoveInvalidMappings(uint32_t aNumberOfGlyphs);
    void RemoveAbove64K();
    bool HasCharacterInUnicodeRange(int32_t aRangeStart, int32_t aRangeEnd) const;
    void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                              int32_t& aLastCharIndexIndex) const;
    void ConvertFromMacToMicrosoftUnicodeBMPOnly();
    bool CorrectSubTableFormat0() { return true; }
    bool CorrectSubTableFormat6() { return true; }
    bool IsEmpty() const { return fMappings.Count() == 0 && fUnicodeVariationSequences.Count() == 0; }
    bool SupportsSupplementaryPlanes() const { return fSubTableFormat == 12 || fSubTableFormat == 13; }

    size_t Count() const { return fMappings.Count(); }
    const TCharacterToGlyphIndexMapping& Get(size_t aIndex) const { return fMappings.Get(aIndex); }
    TCharacterToGlyphIndexMappings& CharacterToGlyphIndexMappings() { return fMappings; }
    const TCharacterToGlyphIndexMappings& CharacterToGlyphIndexMappings() const { return fMappings; }
    TUnicodeVariationSequences& UnicodeVariationSequences() { return fUnicodeVariationSequences; }
    const TUnicodeVariationSequences& UnicodeVariationSequences() const { return fUnicodeVariationSequences; }

    uint32_t SubTableLanguage() const { return fSubTableLanguage; }
    void SetSubTableLanguage(uint32_t aValue) { fSubTableLanguage = aValue; }
    uint16_t SubTableFormat() const { return fSubTableFormat; }
    void SetSubTableFormat(uint16_t aValue) { fSubTableFormat = aValue; }

private:
    void LoadFormat0(foundation::TStream& aStream);
    void LoadFormat2(foundation::TStream& aStream, int64_t aStart);
    void LoadFormat4(foundation::TStream& aStream);
    void LoadFormat6(foundation::TStream& aStream);
    void LoadFormat12Or13(foundation::TStream& aStream);
    // Adds a mapping read from the file unless the glyph test drops it; false once the read has
    // visited as many codes as a subtable can sensibly hold.
    bool AddRead(int32_t aCharacter, uint32_t aGlyphIndex);
    // As AddRead for a run of codes whose glyphs all pass the glyph test, in one piece.
    bool AddReadRun(int32_t aFirst, uint32_t aGlyphIndex, uint64_t aCount, bool aSameGlyph);

    void SaveFormat0(foundation::TStream& aStream, int64_t aStart) const;
    void SaveFormat4(foundation::TStream& aStream, int64_t aStart) const;
    void SaveFormat6(foundation::TStream& aStream, int64_t aStart) const;
    void SaveFormat12Or13(foundation::TStream& aStream, int64_t aStart) const;

    TCharacterToGlyphIndexMappings fMappings;
    TUnicodeVariationSequences fUnicodeVariationSequences;
    uint32_t fSubTableLanguage = 0;
    uint16_t fSubTableFormat = 0;
    // Read state: the glyph count of the test, the codes visited so far and the codes reported as
    // mapping to an invalid glyph.
    uint32_t fReadNumGlyphs = 0;
    uint64_t fReadVisited = 0, fReadMaxCodes = 0, fReadInvalid = 0;
};

// Writes a 32-bit length at aAt and returns to the end of the stream.
void PatchLength32(foundation::TStream& aStream, int64_t aAt, int64_t aStart);
void PatchLength16(foundation::TStream& aStream, int64_t aAt, int64_t aStart);

} // namespace fontengine
