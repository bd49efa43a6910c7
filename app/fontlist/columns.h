// The font tree's 29 columns: their table, the text of every cell, category captions, icons and
// the per-column row comparison by which the tree sorts. All of it is plain functions of a row.
#pragma once

#include "app/fontlist/nodedata.h"
#include "service/payloads/viewcolumns.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace app {

enum TFontTreeViewColumns : uint8_t {
    ctState, ctPreview, ctFullFontName, ctFontFamilyName, ctStyle, ctFontType, ctRegular, ctItalic,
    ctSymbol, ctMonospaced, ctEmbedding, ctGlyphs, ctCharacters, ctKerning, ctFeatures, ctClassification,
    ctSampleText, ctWeight, ctWidth, ctVersion, ctFoundry, ctRating, ctNote, ctTags, ctGrouped, ctCreated,
    ctModified, ctAdded, ctFilesize
};
inline constexpr int kColumnCount = 29;

enum class TColumnAlign : uint8_t { caLeft, caCentre, caRight };

struct TColumnDef {
    const char* Caption;
    int Width; // pixels at 96 dots per inch
    TColumnAlign CaptionAlign;
    TColumnAlign CellAlign;
    bool Visible;
};
const TColumnDef& ColumnDef(int aColumn);

// Font data columns of a view, at the places the view generator selects them by name.
consteval uint8_t FontDataColumn(std::string_view aName) {
    return uint8_t(service::ViewColumn(service::kFontDataColumns, aName));
}
enum TFontDataColumn : uint8_t {
    fdFontId = FontDataColumn("font_id"),
    fdFontType = FontDataColumn("fonttype_id"),
    fdFullName = FontDataColumn("fullfontname"),
    fdFamilyId = FontDataColumn("family_id"),
    fdFamilyName = FontDataColumn("family"),
    fdStyle = FontDataColumn("style"),
    fdRegular = FontDataColumn("regular"),
    fdItalic = FontDataColumn("italic"),
    fdSymbol = FontDataColumn("symbol"),
    fdMonospaced = FontDataColumn("monospaced"),
    fdEmbedding = FontDataColumn("embedding"),
    fdGlyphs = FontDataColumn("glyphs"),
    fdChars = FontDataColumn("chars"),
    fdWidth = FontDataColumn("width"),
    fdWeight = FontDataColumn("weight"),
    fdVersion = FontDataColumn("version"),
    fdCreated = FontDataColumn("created"),
    fdAdded = FontDataColumn("inserted"),
    fdModified = FontDataColumn("modified"),
    fdFileSize = FontDataColumn("original_size"),
    fdVariable = FontDataColumn("variation"),
    fdKerning = FontDataColumn("kerning"),
    fdFeatures = FontDataColumn("features"),
    fdClassification = FontDataColumn("classification"),
    fdColor = FontDataColumn("color"),
    fdSampleText = FontDataColumn("sampletext"),
};
static_assert(std::size(service::kFontDataColumns) == fdSampleText + 1,
              "a font data column without a name here");

// A text field's UTF-16 code units in place, without a copy; other fields have none.
inline uint32_t TextLength(const TCell& aField) {
    return aField.DataType() == service::ddtString ? uint32_t(aField.Size()) / 2 : 0;
}
inline char16_t TextUnit(const TCell& aField, uint32_t aIndex) {
    const auto* bytes = static_cast<const uint8_t*>(aField.GetBlobData());
    return char16_t(bytes[2 * aIndex] | (bytes[2 * aIndex + 1] << 8));
}
// The case-folded comparison of UTF-16LE units in place.
int CompareUnits(const uint8_t* aA, uint32_t aLengthA, const uint8_t* aB, uint32_t aLengthB);
// True when the field is a text of exactly these (ASCII) characters.
bool TextIs(const TCell& aField, std::string_view aAscii);

// A font data column as a 32-bit integer. The catalogue stores a font's version (in thousandths)
// as a real number, so a float is rounded; a field that is no number reads as 0, so that outside
// data never raises while the tree paints or sorts.
int32_t ColumnInt(const TFontRow& aRow, int aColumn);
std::string ColumnText(const TFontRow& aRow, int aColumn);

// Cell texts of a font row's values.
std::string FontTypeText(int32_t aType, bool aVariable);
std::string YesNoText(const TCell& aField);
std::string EmbeddingText(int32_t aFlags);
std::string CountText(int32_t aValue);
std::string WeightText(int32_t aWeight);
std::string WidthText(int32_t aWidth);
std::string VersionText(int32_t aVersion);
// Unix seconds (unsigned); 315532800 or less is no date ("--"). aOffsetDays is the local time offset.
std::string DateText(uint32_t aSeconds, double aOffsetDays);
// Thousands separators of the user's locale, no decimals.
std::string FileSizeText(int64_t aBytes);
std::string RatingWord(int32_t aRating);

// What a cell text needs besides the row.
struct TCellContext {
    std::string PreviewCustomText;
    double LocalTimeOffset = 0; // days
    // The current local date-time as days since 30 December 1899; the clock when unset.
    std::function<double()> Now;
    TIdsToStrings IdsToStrings;
};

// The text of a font row's cell (the Tags cell resolves the tag text on first display).
std::string GetCellText(const TNodeInfo& aNode, int aColumn, const TCellContext& aContext);
// The custom preview text with the row's values put in for its placeholders.
std::string PreviewText(const TNodeInfo& aNode, const TCellContext& aContext);
// The text stored as the custom preview text: "The quick brown fox" for a blank one.
std::string NormalisePreviewText(const std::string& aText);

// State icons: 104 for a font without id, else 101 + installed/loaded state.
int StateIconIndex(const TFontInfoRow& aInfo);
// Type icon of FontTypeImages, -1 for none.
int TypeIconIndex(int32_t aType, bool aVariable);

// Category kinds.
enum TCategoryKind : int8_t { ckNone = -1, ckType, ckWidth, ckEmbedding, ckWeight, ckFoundry, ckRating };
int CategoryColumn(int aKind);           // font data column of kinds 0..3
int32_t RatingBand(int32_t aRating);     // 0, then 1..5
int64_t CategoryKey(int aKind, const TNodeInfo& aNode);
std::string CategoryName(int aKind, const TNodeInfo& aNode);
// "%s (%s%s)" with the family part (when grouped) and the font count.
std::string CategoryCaption(const std::string& aName, uint32_t aFamilies, uint32_t aFonts, bool aFamilyGrouping,
                            bool aFullSubCount);
std::string CountWithWord(uint32_t aCount, const char* aSingular, const char* aPlural, bool aFull);

// The case-folded text comparison: ordinal over UTF-16 units with a to z folded to upper case.
int CompareText(const TCell& aA, const TCell& aB);
int CompareText(std::string_view aA, std::string_view aB);
// The per-column row comparison with its tie-break chain; negative when aA sorts first.
int CompareNodes(const TNodeInfo& aA, const TNodeInfo& aB, int aColumn);
// The column's own key alone (0 for Preview and Family, whose order is the tie-break chain's).
int CompareColumnKey(const TNodeInfo& aA, const TNodeInfo& aB, int aColumn);
int TieBreak(const TNodeInfo& aA, const TNodeInfo& aB);

// The tie-break chain's values of a row, read once, so that sorting a large view compares plain
// numbers and texts in place.
struct TSortKeys {
    const uint8_t* Family = nullptr;
    uint32_t FamilyLength = 0;
    // The family name's place among the view's names, once the tree has ranked them; -1 before.
    int32_t FamilyRank = -1;
    int32_t FamilyId = 0;
    int32_t Width = 0, Weight = 0, Italic = 0, Version = 0, FileSize = 0, Glyphs = 0, Chars = 0;
    uint32_t Created = 0, Modified = 0;
};
TSortKeys SortKeysOf(const TFontRow& aRow);
// Asks the processor for the fields SortKeysOf reads (aValues false) or for their values (true),
// so that a pass over many rows does not wait on memory for each one in turn.
void PrefetchSortKeys(const TFontRow& aRow, bool aValues);
int TieBreak(const TSortKeys& aA, const TSortKeys& aB);

} // namespace app
