// The characters of a catalogue font for the character grid, read from the raw bytes of one cmap
// subtable of the font's summary: the Unicode blocks present, their grid rows, and the character
// and glyph of any cell or code point. Type 1 fonts show the fixed Adobe Western 2 set.
#pragma once

#include "fontengine/charmap/unicodeblocks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

struct TMendedCodeRanges;

struct TGlyphIndexAndCharMapping {
    int32_t GlyphIndex = -2;
    int64_t CharMapping = -1;
};

struct TCharacterMappingInfo {
    int32_t GlyphIndex = -1;
    int32_t UnicodeMappingIndex = -1;
    int64_t PreviousCharacterValue = -1;
    int64_t NextCharacterValue = -1;
};

class TFontCharacterMappings {
public:
    // Font type 5 is a PostScript Type 1 font.
    void Rebuild(int32_t aFontId, const std::string& aFullFontName, uint16_t aPlatformID,
                 uint16_t aEncodingID, const std::string& aSubtable, int32_t aNumberOfGlyphs,
                 int32_t aFontType);
    void SetData(uint16_t aPlatformID, uint16_t aEncodingID, const std::string& aSubtable,
                 int32_t aNumberOfGlyphs, bool aIsType1);
    // Raises "Boo boo!" without subtable data.
    void BuildUnicodeBlocksFromStream();
    void Clear();

    TGlyphIndexAndCharMapping GetGlyphIndexFromGridUnicodeBlock(int64_t aStart, int64_t aOffset) const;
    TCharacterMappingInfo GetGlyphIndexFromStream(int64_t aCodePoint) const;

    size_t UnicodeBlockCount() const { return fAvailable.Count(); }
    TAvailableUnicodeBlock& GetUnicodeBlock(size_t aIndex) const { return fAvailable.Get(aIndex); }
    int64_t NumberOfCharacters() const;
    bool IsType1() const { return fIsType1; }
    uint16_t PlatformID() const { return fPlatformID; }
    uint16_t EncodingId() const { return fEncodingID; }
    int32_t NumberOfGlyphs() const { return fNumberOfGlyphs; }

private:
    void AddCharacterRange(int64_t a, int64_t b);
    TAvailableUnicodeBlock* FindAvailableBlock(int64_t aValue) const;

    std::string fData;
    // The subtable's ranges as the grid walks them, mended once per subtable.
    std::shared_ptr<const TMendedCodeRanges> fRanges;
    bool fHasData = false;
    bool fIsType1 = false;
    uint16_t fPlatformID = 0, fEncodingID = 0;
    int32_t fNumberOfGlyphs = 0;
    TAvailableUnicodeBlocks fAvailable;
    std::unique_ptr<TUnicodeBlocks> fExtended;
    std::vector<std::unique_ptr<TUnicodeBlock>> fUnknownBlocks;
};

// The Adobe Western 2 set: the code point of index 0..244, and the last index of a code point.
int32_t AdobeWestern2Character(int64_t aIndex);
int32_t AdobeWestern2Index(int64_t aCodePoint);

// Grid helpers over a column count.
uint64_t CharacterGridSize(const TFontCharacterMappings& aMappings, int aColumns);
// The block of a grid row and the row's index inside it; none and -1 without blocks.
TAvailableUnicodeBlock* CharacterGridRowBlock(const TFontCharacterMappings& aMappings, int aColumns,
                                              int64_t aRow, int64_t& aRowInBlock);
bool IsCharacterGridBlockRow(const TFontCharacterMappings& aMappings, int aColumns, int64_t aRow);
TGlyphIndexAndCharMapping CharacterGridCellMapping(const TFontCharacterMappings& aMappings, int aColumns,
                                                   int64_t aColumn, int64_t aRow);
std::string CharacterGridRowCaption(const TFontCharacterMappings& aMappings, int aColumns, int64_t aRow);

// Cell text helpers.
bool IsValidCharacter(int64_t aCodePoint);
std::string CodepointToDisplayText(int64_t aCodePoint, bool aSymbol);
// With the glyph flag the text is the glyph index itself and the glyph-index draw flag is set.
constexpr uint32_t cGlyphIndexTextFlag = 0x10;
void CharacterCellText(const TGlyphIndexAndCharMapping& aCell, bool aGlyph, std::u16string& aText,
                       uint32_t& aDrawFlags);
std::string CharacterCodeText(int64_t aCodePoint, bool aSymbol, bool aHex);
std::string PrintableLatin1Text(int64_t aCodePoint, bool aSymbol);
char16_t HighSurrogate(int64_t aCodePoint);
char16_t LowSurrogate(int64_t aCodePoint);

} // namespace fontengine
