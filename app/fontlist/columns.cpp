/*
 * Turns the packed fields of a font row and its separate info row into what a list shows and sorts
 * by: cell texts, icon numbers, category keys and captions, and three-way comparisons. GetCellText
 * picks a column's field and hands the raw number or flag to a small formatter; the preview column
 * goes through PreviewText, which calls GetCellText again for the cells its tokens name. Sorting
 * runs apart from the texts for nearly every column: CompareNodes asks CompareColumnKey first and
 * falls back on TieBreak over keys gathered by SortKeysOf. The comparisons return negative, zero
 * or positive for ascending order, and many place missing values last whatever their stored
 * number.
 */
#include "app/fontlist/columns.h"

#include "app/fontlist/fonttexts.h"
#include "foundation/bytes.h"
#include "foundation/strings.h"
#include "foundation/time.h"
#include "foundation/unix.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace app {

namespace {

using enum TColumnAlign;

// Looked up by position in ColumnDef, without a range check, so the order of entries must agree
// with the column numbers callers pass.
constexpr TColumnDef kColumns[kColumnCount] = {
    {"State", 40, caLeft, caCentre, true},         {"Preview", 200, caLeft, caLeft, true},
    {"Full Font Name", 200, caLeft, caLeft, false}, {"Family", 150, caLeft, caLeft, true},
    {"Style", 100, caLeft, caLeft, true},          {"Type", 25, caLeft, caLeft, true},
    {"Regular", 50, caCentre, caCentre, false},    {"Italic", 50, caCentre, caCentre, false},
    {"Symbol", 50, caCentre, caCentre, false},     {"Mono", 50, caCentre, caCentre, false},
    {"Embedding", 90, caLeft, caLeft, false},      {"Glyphs", 90, caLeft, caRight, false},
    {"Characters", 90, caLeft, caRight, true},     {"Kerning", 90, caLeft, caLeft, true},
    {"Features", 90, caLeft, caCentre, false},     {"Classification", 90, caLeft, caLeft, false},
    {"Sample Text", 150, caLeft, caLeft, false},   {"Weight", 90, caLeft, caLeft, false},
    {"Width", 100, caLeft, caLeft, false},         {"Version", 60, caLeft, caLeft, true},
    {"Foundry", 200, caLeft, caLeft, true},        {"Rating", 93, caLeft, caCentre, true},
    {"Note", 120, caLeft, caLeft, true},           {"Tags", 100, caLeft, caLeft, true},
    {"Grouped", 50, caCentre, caCentre, true},     {"Date Created", 120, caLeft, caLeft, false},
    {"Date Modified", 120, caLeft, caLeft, false}, {"Date Added", 120, caLeft, caLeft, false},
    {"File Size", 90, caLeft, caRight, false},
};

constexpr uint32_t kNoDate = 315532800; // 1 January 1980: no date at or before it

// Compares instead of subtracting, so it cannot overflow and also works for unsigned types; the
// result is exactly -1, 0 or 1.
template <class T> int Diff(T aA, T aB) {
    return (aA > aB) - (aA < aB);
}

// Folds ASCII letters only. Other units, accented letters included, keep their value and so sort
// by code unit after all of ASCII.
char16_t Fold(char16_t aUnit) {
    return aUnit >= u'a' && aUnit <= u'z' ? char16_t(aUnit - 32) : aUnit;
}

// The match is exact and case-sensitive; an empty cell or any other text weighs 0, below a plain
// "N".
int FlagWeight(const TCell& aField) {
    if (TextIs(aField, "Y")) return 2;
    if (TextIs(aField, "N")) return 1;
    return 0;
}

// The operands are swapped so that the heavier flag comes first: "Y" against "N" gives 1 - 2 = -1.
// The order is yes, no, unknown.
int CompareFlag(const TCell& aA, const TCell& aB) {
    return FlagWeight(aB) - FlagWeight(aA);
}

// "--" (or the empty text) after every other text.
template <class T> int CompareMarkedLast(const T& aA, const T& aB, bool aAMarked, bool aBMarked) {
    // Two marked texts are equal, which leaves their order to the tie-break.
    if (aAMarked) return aBMarked ? 0 : 1;
    if (aBMarked) return -1;
    return CompareText(aA, aB);
}

// Shifts values of zero or less up by 10000 instead of testing them apart: weight 400 against 0
// compares 400 with 10000. Zero and negatives are not tied: -1 becomes 9999 and comes before 0.
// Positive values have to stay below the shifted ones for this to hold.
int CompareNonPositiveLast(int32_t aA, int32_t aB) {
    return Diff(int64_t(aA) + (aA <= 0 ? 10000 : 0), int64_t(aB) + (aB <= 0 ? 10000 : 0));
}

// All negative values count as one missing value and tie with each other; zero is an ordinary
// value here, unlike in CompareNonPositiveLast.
int CompareNegativeLast(int32_t aA, int32_t aB) {
    if (aA < 0) return aB >= 0 ? 1 : 0;
    if (aB < 0) return -1;
    return Diff(aA, aB);
}

int CompareTrueFirst(bool aA, bool aB) {
    return int(!aA) - int(!aB);
}

// Zero means no value and comes before everything else, the reverse of the helpers that put
// missing values last.
int CompareZeroFirst(int32_t aA, int32_t aB) {
    if (aA != 0 && aB != 0) return Diff(aA, aB);
    if (aA != 0) return 1;
    if (aB != 0) return -1;
    return 0;
}

// Dates up to kNoDate tie with each other and follow all real dates. The values are unsigned, so a
// stored number with its top bit set reads as a late date, not as a negative one.
int CompareDate(uint32_t aA, uint32_t aB) {
    if (aA <= kNoDate) return aB > kNoDate ? 1 : 0;
    if (aB <= kNoDate) return -1;
    return Diff(aA, aB);
}

TCell Field(const TNodeInfo& aNode, int aColumn) {
    return aNode.Data->GetFieldByIndex(aColumn);
}

int32_t Int(const TNodeInfo& aNode, int aColumn) {
    return ColumnInt(*aNode.Data, aColumn);
}

// Only aText is folded, so aPattern must already be upper case. It must not be empty either: an
// empty pattern matches everywhere and the loop would not end.
void ReplaceAllNoCase(std::string& aText, std::string_view aPattern, const std::string& aValue) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    size_t from = 0;
    while (from + aPattern.size() <= aText.size()) {
        bool hit = true;
        for (size_t i = 0; i < aPattern.size() && hit; ++i)
            hit = upper(aText[from + i]) == aPattern[i];
        if (!hit) {
            ++from;
            continue;
        }
        aText.replace(from, aPattern.size(), aValue);
        // Resumes after the inserted value, so a value that contains the pattern itself is not
        // expanded again.
        from += aValue.size();
    }
}

// Counts days from 30 December 1899, with the time of day as the fraction: 0.5 is 43200000 ms, or
// noon. Rounding matters because most times have no exact double; cutting off could land a
// millisecond early and show the minute before.
QDateTime ToQDateTime(double aDays) {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(int64_t(std::llround(aDays * 86400000.0)));
}

} // namespace

// Lengths are in UTF-16 units, not bytes, and the bytes are read low byte first. No byte is
// touched when either length is zero. "arial" and "ARIAL" compare equal.
int CompareUnits(const uint8_t* aA, uint32_t aLengthA, const uint8_t* aB, uint32_t aLengthB) {
    const uint32_t n = aLengthA < aLengthB ? aLengthA : aLengthB;
    // Names in a view share long beginnings ("Generated Font 1", "Generated Font 2"): equal units
    // are passed four at a time, and only where bytes differ are units folded.
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // memcpy allows for bytes at any alignment. The words are tested for equality only, so the
        // machine's byte order does not matter.
        uint64_t a, b;
        std::memcpy(&a, aA + 2 * i, 8);
        std::memcpy(&b, aB + 2 * i, 8);
        if (a != b) break;
    }
    // Starts at the block that differed, not after it. If that block differs only in case, the
    // rest of the text is compared unit by unit.
    for (; i < n; ++i) {
        const char16_t a = Fold(char16_t(aA[2 * i] | (aA[2 * i + 1] << 8)));
        const char16_t b = Fold(char16_t(aB[2 * i] | (aB[2 * i + 1] << 8)));
        if (a != b) return a < b ? -1 : 1;
    }
    // The shared part is equal, so the shorter text comes first.
    return Diff(aLengthA, aLengthB);
}

// The length is checked first, which also keeps TextUnit within the cell. aAscii has to be plain
// ASCII, as each of its bytes is matched with one UTF-16 unit.
bool TextIs(const TCell& aField, std::string_view aAscii) {
    if (TextLength(aField) != aAscii.size()) return false;
    for (uint32_t i = 0; i < aAscii.size(); ++i)
        if (TextUnit(aField, i) != char16_t(uint8_t(aAscii[i]))) return false;
    return true;
}

const TColumnDef& ColumnDef(int aColumn) {
    return kColumns[aColumn];
}

int32_t ColumnInt(const TFontRow& aRow, int aColumn) {
    return aRow.Owner()->NumberAt(aRow.Index(), aColumn);
}

// A column outside the row's fields gives empty text instead of a read.
std::string ColumnText(const TFontRow& aRow, int aColumn) {
    if (aColumn < 0 || aColumn >= aRow.FieldCount()) return "";
    return aRow.GetFieldByIndex(aColumn).GetAsWideString();
}

// Types count from 1, hence the shift by one. The suffix is added to any type: 2 gives "OpenType
// TT (VAR)", and 0 with the flag gives "Unknown (VAR)".
std::string FontTypeText(int32_t aType, bool aVariable) {
    static const char* const kNames[] = {"TrueType",   "OpenType TT",           "OpenType CFF",
                                         "OpenType Collection", "Type 1", "OpenType Collection TT",
                                         "OpenType Collection CFF"};
    std::string text = aType >= 1 && aType <= 7 ? kNames[aType - 1] : "Unknown";
    if (aVariable) text += " (VAR)";
    return text;
}

std::string YesNoText(const TCell& aField) {
    if (TextIs(aField, "Y")) return "Yes";
    if (TextIs(aField, "N")) return "No";
    return "-";
}

// Bits 2, 4 and 8 hold the licence level; when several are set, the most permissive is named, so 8
// is tested before 4. Bits 256 and 512 are added to any level: 260 is 4 + 256 and gives "Print and
// preview, No subsetting". Negative flags mean unknown, while 0 means installable.
std::string EmbeddingText(int32_t aFlags) {
    if (aFlags < 0) return "--";
    std::string text;
    if ((aFlags & 0xE) == 0)
        text = "Installable";
    else if (aFlags & 8)
        text = "Editable";
    else if (aFlags & 4)
        text = "Print and preview";
    else
        text = "Restricted license";
    if (aFlags & 256) text += ", No subsetting";
    if (aFlags & 512) text += ", Bitmap only";
    return text;
}

std::string CountText(int32_t aValue) {
    return aValue == -1 ? "--" : std::to_string(aValue);
}

// The bands hold upper limits in rising order and the first that fits wins. 400 gives "Normal";
// 450 is above 449, falls in the band up to 549 and gives "Medium (450)".
std::string WeightText(int32_t aWeight) {
    struct TBand {
        int32_t Upto;
        const char* Name;
    };
    static constexpr TBand kBands[] = {{149, "Thin"},       {249, "Extra-light"}, {324, "Light"},
                                       {374, "Semi-light"}, {449, "Normal"},      {549, "Medium"},
                                       {649, "Semi-bold"},  {749, "Bold"},        {849, "Extra-bold"},
                                       {924, "Black"},      {974, "Extra-black"}, {1000, "Super-bold"}};
    // This range check guarantees that a band is found below, since the last one reaches 1000.
    if (aWeight < 1 || aWeight > 1000) return "--";
    const char* name = "";
    for (const TBand& band : kBands)
        if (aWeight <= band.Upto) {
            name = band.Name;
            break;
        }
    // The usual weight values show the bare name; a weight between them also shows its number, so
    // that two fonts of one band can be told apart.
    switch (aWeight) {
    case 100: case 200: case 300: case 350: case 400: case 500:
    case 600: case 700: case 800: case 900: case 950: case 1000: return name;
    default: return foundation::SafeFormat("%s (%d)", {name, aWeight});
    }
}

std::string WidthText(int32_t aWidth) {
    static const char* const kNames[] = {"Ultra-condensed", "Extra-condensed", "Condensed",
                                         "Semi-condensed",  "Medium",          "Semi-expanded",
                                         "Expanded",        "Extra-expanded",  "Ultra-expanded"};
    return aWidth >= 1 && aWidth <= 9 ? kNames[aWidth - 1] : "--";
}

// Versions are stored in thousandths: 1005 shows as "1.005". Zero is a real version and shows as
// "0.000".
std::string VersionText(int32_t aVersion) {
    if (aVersion < 0) return "--";
    return foundation::SafeFormat("%.3f", {double(aVersion) / 1000.0});
}

// The offset is a fraction of a day and is added after the test, so whether a date is missing
// depends on the stored value alone and not on the time zone.
std::string DateText(uint32_t aSeconds, double aOffsetDays) {
    if (aSeconds <= kNoDate) return "--";
    return foundation::FormatDateTime("dd-mm-yyyy hh:nn:ss",
                                      foundation::UnixTimeToDateTime(aSeconds) + aOffsetDays);
}

std::string FileSizeText(int64_t aBytes) {
    return QLocale::system().toString(qlonglong(aBytes)).toStdString();
}

// The bounds must stay in step with RatingBand, which divides the same range into steps of twenty.
std::string RatingWord(int32_t aRating) {
    if (aRating >= 1 && aRating <= 20) return "Very bad";
    if (aRating >= 21 && aRating <= 40) return "Bad";
    if (aRating >= 41 && aRating <= 60) return "Average";
    if (aRating >= 61 && aRating <= 80) return "Good";
    if (aRating >= 81 && aRating <= 100) return "Very good";
    return "Not rated";
}

// Text of blanks alone counts as empty; any other text is returned as it is, with its outer blanks
// kept.
std::string NormalisePreviewText(const std::string& aText) {
    return foundation::Trim(aText).empty() ? "The quick brown fox" : aText;
}

// Without a brace there is nothing to expand, so the text returns before the clock and the locale
// are asked.
std::string PreviewText(const TNodeInfo& aNode, const TCellContext& aContext) {
    std::string text = aContext.PreviewCustomText;
    if (text.find('{') == std::string::npos) return text;
    // No token may ask for ctPreview through this: GetCellText would call PreviewText again
    // without end.
    auto cell = [&](int aColumn) { return GetCellText(aNode, aColumn, aContext); };
    const double now = aContext.Now ? aContext.Now() : foundation::Now();
    const QDateTime moment = ToQDateTime(now);
    const QLocale locale = QLocale::system();
    const int64_t size = Int(aNode, fdFileSize);
    // The values are functions so that only cells named in the text are formatted. Token names
    // must be upper case for ReplaceAllNoCase. Order matters, as later rows also scan values put
    // in by earlier ones; with {SAMPLE_TEXT} last, tokens inside a sample text stay as written.
    const std::pair<std::string_view, std::function<std::string()>> kFields[] = {
        {"{FONT_NAME}", [&] { return cell(ctFontFamilyName) + " " + cell(ctStyle); }},
        {"{FULL_FONT_NAME}", [&] { return cell(ctFullFontName); }},
        {"{FONT_FAMILY}", [&] { return cell(ctFontFamilyName); }},
        {"{FONT_STYLE}", [&] { return cell(ctStyle); }},
        {"{FONT_VERSION}", [&] { return cell(ctVersion); }},
        {"{FONT_TYPE}", [&] { return cell(ctFontType); }},
        {"{FONT_GLYPHS}", [&] { return cell(ctGlyphs); }},
        {"{FONT_CHARS}", [&] { return cell(ctCharacters); }},
        {"{FONT_FOUNDRY}", [&] { return cell(ctFoundry); }},
        {"{FONT_EMBEDDING}", [&] { return cell(ctEmbedding); }},
        {"{FONT_WEIGHT}", [&] { return cell(ctWeight); }},
        {"{FONT_WIDTH}", [&] { return cell(ctWidth); }},
        {"{DATE_TIME}", [&] { return locale.toString(moment, QLocale::ShortFormat).toStdString(); }},
        {"{DATE}", [&] { return locale.toString(moment.date(), QLocale::ShortFormat).toStdString(); }},
        {"{TIME}", [&] { return locale.toString(moment.time(), QLocale::ShortFormat).toStdString(); }},
        {"{FONT_FILE_SIZE_BYTES}", [&] { return std::to_string(size); }},
        {"{FONT_FILE_SIZE}",
         [&] { return foundation::FormatWithUnitPrefix("%.*f %sB", uint64_t(size < 0 ? 0 : size), 2, 2); }},
        {"{SAMPLE_TEXT}", [&] { return cell(ctSampleText); }},
    };
    // The folded copy is rebuilt for each token because the replacement before it may have changed
    // the text.
    for (const auto& [pattern, value] : kFields) {
        std::string upper = text;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (upper.find(pattern) != std::string::npos) ReplaceAllNoCase(text, pattern, value());
    }
    return text;
}

// A node without data gives empty text; one without an info row still shows its data columns, with
// foundry, note and tags empty and grouped as "No". State and Rating have no text.
std::string GetCellText(const TNodeInfo& aNode, int aColumn, const TCellContext& aContext) {
    if (!aNode.Data) return "";
    TFontInfoRow* info = aNode.Info;
    switch (aColumn) {
    case ctState:
    case ctRating: return "";
    case ctPreview: return PreviewText(aNode, aContext);
    case ctFullFontName: return ColumnText(*aNode.Data, fdFullName);
    case ctFontFamilyName: return ColumnText(*aNode.Data, fdFamilyName);
    case ctStyle: return ColumnText(*aNode.Data, fdStyle);
    case ctFontType: return FontTypeText(Int(aNode, fdFontType), TextIs(Field(aNode, fdVariable), "Y"));
    case ctRegular: return YesNoText(Field(aNode, fdRegular));
    case ctItalic: return YesNoText(Field(aNode, fdItalic));
    case ctSymbol: return YesNoText(Field(aNode, fdSymbol));
    case ctMonospaced: return YesNoText(Field(aNode, fdMonospaced));
    case ctFeatures: return YesNoText(Field(aNode, fdFeatures));
    case ctEmbedding: return EmbeddingText(Int(aNode, fdEmbedding));
    case ctGlyphs: return CountText(Int(aNode, fdGlyphs));
    case ctCharacters: return CountText(Int(aNode, fdChars));
    case ctKerning: return KerningToText(ColumnText(*aNode.Data, fdKerning));
    case ctClassification: return ClassificationToText(Int(aNode, fdClassification));
    case ctSampleText: return ColumnText(*aNode.Data, fdSampleText);
    case ctWeight: return WeightText(Int(aNode, fdWeight));
    case ctWidth: return WidthText(Int(aNode, fdWidth));
    case ctVersion: return VersionText(Int(aNode, fdVersion));
    case ctFoundry: return info ? info->Foundry : "";
    case ctNote: return info ? info->Comment : "";
    case ctTags:
        if (!info) return "";
        // Has to come before TagString is read, so this getter can do work on the info row and not
        // just read it.
        ResolveTags(*info, aContext.IdsToStrings);
        return info->TagString;
    case ctGrouped: return info && info->Grouped ? "Yes" : "No";
    case ctCreated: return DateText(uint32_t(Int(aNode, fdCreated)), aContext.LocalTimeOffset);
    case ctModified: return DateText(uint32_t(Int(aNode, fdModified)), aContext.LocalTimeOffset);
    case ctAdded: return DateText(uint32_t(Int(aNode, fdAdded)), aContext.LocalTimeOffset);
    case ctFilesize: return FileSizeText(Int(aNode, fdFileSize));
    default: return "";
    }
}

// The order of tests decides: a negative id overrides both flags, and the case of both flags set
// must come before the single ones.
int StateIconIndex(const TFontInfoRow& aInfo) {
    if (aInfo.FontId < 0) return 104;
    if (aInfo.Installed && aInfo.Loaded) return 102;
    if (aInfo.Installed) return 105;
    if (aInfo.Loaded) return 103;
    return 101;
}

// Variable fonts have their own icon for types 2, 3 and the three collection types; types 1 and 5
// ignore the flag. -1 means no icon.
int TypeIconIndex(int32_t aType, bool aVariable) {
    switch (aType) {
    case 1: return 43;
    case 2: return aVariable ? 45 : 44;
    case 3: return aVariable ? 47 : 46;
    case 5: return 42;
    case 4:
    case 6:
    case 7: return aVariable ? 49 : 48;
    default: return -1;
    }
}

// Indexed by category kind, so the order must follow the kind numbers 0 to 3. Foundry and rating
// are not row fields and are handled by the callers.
int CategoryColumn(int aKind) {
    static constexpr int kColumnsByKind[] = {fdFontType, fdWidth, fdEmbedding, fdWeight};
    return aKind >= 0 && aKind <= 3 ? kColumnsByKind[aKind] : -1;
}

// Subtracting one first puts the upper bound in its own band: 20 gives 19 / 20 + 1 = 1 and 21
// gives 20 / 20 + 1 = 2. Band 0 is kept for unrated.
int32_t RatingBand(int32_t aRating) {
    return aRating == 0 ? 0 : (aRating - 1) / 20 + 1;
}

// For ratings this is the raw value, not the band: 5 and 15 have different keys although
// CategoryName calls both "Very bad" and RatingBand gives 1 for both.
int64_t CategoryKey(int aKind, const TNodeInfo& aNode) {
    switch (aKind) {
    case ckFoundry: return aNode.Info ? aNode.Info->FoundryId : 0;
    case ckRating: return aNode.Info ? aNode.Info->Rating : 0;
    // Only kinds 0 to 3 may arrive here, since CategoryColumn gives -1 for others.
    default: return aNode.Data ? Int(aNode, CategoryColumn(aKind)) : 0;
    }
}

std::string CategoryName(int aKind, const TNodeInfo& aNode) {
    if (!aNode.Data) return "";
    switch (aKind) {
    // The variable flag is left out because the key is the type number alone; with it, fonts of
    // one category could yield different names.
    case ckType: return FontTypeText(Int(aNode, fdFontType), false);
    case ckWidth: return WidthText(Int(aNode, fdWidth));
    case ckEmbedding: return EmbeddingText(Int(aNode, fdEmbedding));
    case ckWeight: return WeightText(Int(aNode, fdWeight));
    case ckFoundry: return aNode.Info ? aNode.Info->Foundry : "";
    case ckRating: return RatingWord(aNode.Info ? aNode.Info->Rating : 0);
    default: return "";
    }
}

std::string CountWithWord(uint32_t aCount, const char* aSingular, const char* aPlural, bool aFull) {
    if (!aFull) return std::to_string(aCount);
    if (aCount == 1) return std::string("1 ") + aSingular;
    return std::to_string(aCount) + " " + aPlural;
}

// With family grouping and full words: "Bold (2 families / 5 fonts)"; in the short form: "Bold (2
// / 5)".
std::string CategoryCaption(const std::string& aName, uint32_t aFamilies, uint32_t aFonts, bool aFamilyGrouping,
                            bool aFullSubCount) {
    std::string families;
    if (aFamilyGrouping) families = CountWithWord(aFamilies, "family", "families", aFullSubCount) + " / ";
    return aName + " (" + families + CountWithWord(aFonts, "font", "fonts", aFullSubCount) + ")";
}

int CompareText(const TCell& aA, const TCell& aB) {
    return CompareUnits(static_cast<const uint8_t*>(aA.GetBlobData()), TextLength(aA),
                        static_cast<const uint8_t*>(aB.GetBlobData()), TextLength(aB));
}

// Plain ASCII is compared in place, without a conversion. Anything else goes through UTF-16 so
// that the order matches that of cells: by units, an emoji (lead surrogate D83D) comes before
// U+FB01, while by UTF-8 bytes it would come after.
int CompareText(std::string_view aA, std::string_view aB) {
    const bool ascii = std::all_of(aA.begin(), aA.end(), [](char c) { return (c & 0x80) == 0; }) &&
                       std::all_of(aB.begin(), aB.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        const size_t n = std::min(aA.size(), aB.size());
        for (size_t i = 0; i < n; ++i) {
            const char16_t x = Fold(char16_t(aA[i])), y = Fold(char16_t(aB[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return Diff(aA.size(), aB.size());
    }
    const std::u16string a = foundation::Utf8ToUtf16(aA), b = foundation::Utf8ToUtf16(aB);
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return Diff(a.size(), b.size());
}

int TieBreak(const TNodeInfo& aA, const TNodeInfo& aB) {
    return TieBreak(SortKeysOf(*aA.Data), SortKeysOf(*aB.Data));
}

// Family points at the cell's bytes and is not a copy, so the keys are usable only while those
// bytes stay in place. FamilyRank is not set here.
TSortKeys SortKeysOf(const TFontRow& aRow) {
    TSortKeys keys;
    const TCell& family = aRow.GetFieldByIndex(fdFamilyName);
    keys.Family = static_cast<const uint8_t*>(family.GetBlobData());
    keys.FamilyLength = TextLength(family);
    keys.FamilyId = ColumnInt(aRow, fdFamilyId);
    keys.Width = ColumnInt(aRow, fdWidth);
    keys.Weight = ColumnInt(aRow, fdWeight);
    keys.Italic = FlagWeight(aRow.GetFieldByIndex(fdItalic));
    keys.Version = ColumnInt(aRow, fdVersion);
    keys.Created = uint32_t(ColumnInt(aRow, fdCreated));
    keys.Modified = uint32_t(ColumnInt(aRow, fdModified));
    keys.FileSize = ColumnInt(aRow, fdFileSize);
    keys.Glyphs = ColumnInt(aRow, fdGlyphs);
    keys.Chars = ColumnInt(aRow, fdChars);
    return keys;
}

// Meant for two passes over a row: first with aValues false to fetch the packed numbers, later
// with true. The second pass reads the row to find the name's address, so without the first it
// would wait for the very memory being prefetched.
void PrefetchSortKeys(const TFontRow& aRow, bool aValues) {
    // The numbers sit in the row's packed values; only the family name lies elsewhere.
    if (aValues) {
        if (fdFamilyName < aRow.FieldCount())
            __builtin_prefetch(aRow.GetFieldByIndex(fdFamilyName).GetBlobData());
    } else {
        const auto* values = static_cast<const char*>(aRow.Values());
        __builtin_prefetch(values);
        // Fetches the following 64 bytes as well; a prefetch is only a hint and does not fault if
        // the row ends earlier.
        __builtin_prefetch(values + 64);
    }
}

// Each step counts only when all before it tie. Ranks stand in for the name comparison when both
// sides have one, so they must follow the order of CompareUnits; otherwise ranked and unranked
// keys would sort by different rules.
int TieBreak(const TSortKeys& aA, const TSortKeys& aB) {
    int r = aA.FamilyRank >= 0 && aB.FamilyRank >= 0
                ? Diff(aA.FamilyRank, aB.FamilyRank)
                : CompareUnits(aA.Family, aA.FamilyLength, aB.Family, aB.FamilyLength);
    if (!r) r = Diff(aA.Width, aB.Width);
    if (!r) r = Diff(aA.Weight, aB.Weight);
    // Upright before italic.
    if (!r) r = aA.Italic - aB.Italic;
    if (!r) r = Diff(aA.Version, aB.Version);
    if (!r) r = CompareDate(aA.Created, aB.Created);
    if (!r) r = CompareDate(aA.Modified, aB.Modified);
    if (!r) r = Diff(aA.FileSize, aB.FileSize);
    if (!r) r = Diff(aA.Glyphs, aB.Glyphs);
    if (!r) r = Diff(aA.Chars, aB.Chars);
    return r;
}

// Both nodes need data and info; if anything is missing the result is 0 and the tie-break, which
// reads the data, is not reached.
int CompareNodes(const TNodeInfo& aA, const TNodeInfo& aB, int aColumn) {
    if (!aA.Data || !aB.Data || !aA.Info || !aB.Info) return 0;
    const int r = CompareColumnKey(aA, aB, aColumn);
    return r ? r : TieBreak(aA, aB);
}

// Compares the column alone and returns 0 for a tie, so a caller can tell equal keys from an order
// made by the tie-break.
int CompareColumnKey(const TNodeInfo& aA, const TNodeInfo& aB, int aColumn) {
    if (!aA.Data || !aB.Data || !aA.Info || !aB.Info) return 0;
    const TFontInfoRow& ia = *aA.Info;
    const TFontInfoRow& ib = *aB.Info;
    int r = 0;
    switch (aColumn) {
    case ctState:
        r = CompareTrueFirst(ia.Loaded, ib.Loaded);
        if (!r) r = CompareTrueFirst(ia.Installed, ib.Installed);
        // Reached only when both flags agree. The swapped operands put id -1 last: -1 against 7
        // gives Diff(7, -1) = 1. Two other ids stay tied, so that the tie-break orders them by
        // family.
        if (!r && (ia.FontId == -1 || ib.FontId == -1)) r = Diff(ib.FontId, ia.FontId);
        break;
    case ctFullFontName: r = CompareText(Field(aA, fdFullName), Field(aB, fdFullName)); break;
    case ctStyle: r = CompareText(Field(aA, fdStyle), Field(aB, fdStyle)); break;
    case ctFontType: {
        const int32_t a = Int(aA, fdFontType), b = Int(aB, fdFontType);
        // Type 0, the unknown type, goes last; the rest follow their type number, not the
        // displayed name.
        r = a == 0 ? (b != 0 ? 1 : 0) : b == 0 ? -1 : Diff(a, b);
        break;
    }
    case ctRegular: r = CompareFlag(Field(aA, fdRegular), Field(aB, fdRegular)); break;
    case ctItalic: r = CompareFlag(Field(aA, fdItalic), Field(aB, fdItalic)); break;
    case ctSymbol: r = CompareFlag(Field(aA, fdSymbol), Field(aB, fdSymbol)); break;
    case ctMonospaced: r = CompareFlag(Field(aA, fdMonospaced), Field(aB, fdMonospaced)); break;
    case ctEmbedding: {
        // Sorts by the displayed text, so levels come alphabetically, with "Editable" before
        // "Installable", and not by flag value.
        const std::string a = EmbeddingText(Int(aA, fdEmbedding)), b = EmbeddingText(Int(aB, fdEmbedding));
        r = CompareMarkedLast(a, b, a == "--", b == "--");
        break;
    }
    // Unknown counts of -1 get no special place here and come first.
    case ctGlyphs: r = Diff(Int(aA, fdGlyphs), Int(aB, fdGlyphs)); break;
    case ctCharacters: r = Diff(Int(aA, fdChars), Int(aB, fdChars)); break;
    case ctKerning: {
        // Field returns a cell by value; binding it to a const reference keeps it alive to the end
        // of this block.
        const TCell& a = Field(aA, fdKerning);
        const TCell& b = Field(aB, fdKerning);
        r = CompareMarkedLast(a, b, TextIs(a, "--"), TextIs(b, "--"));
        break;
    }
    case ctFeatures: r = CompareFlag(Field(aA, fdFeatures), Field(aB, fdFeatures)); break;
    case ctClassification:
        r = CompareNonPositiveLast(Int(aA, fdClassification), Int(aB, fdClassification));
        break;
    case ctSampleText: {
        const TCell& a = Field(aA, fdSampleText);
        const TCell& b = Field(aB, fdSampleText);
        r = CompareMarkedLast(a, b, TextLength(a) == 0, TextLength(b) == 0);
        break;
    }
    case ctWeight: r = CompareNonPositiveLast(Int(aA, fdWeight), Int(aB, fdWeight)); break;
    case ctWidth: r = CompareNonPositiveLast(Int(aA, fdWidth), Int(aB, fdWidth)); break;
    case ctVersion: r = CompareNegativeLast(Int(aA, fdVersion), Int(aB, fdVersion)); break;
    case ctFoundry: r = CompareMarkedLast(ia.Foundry, ib.Foundry, ia.Foundry == "--", ib.Foundry == "--"); break;
    case ctRating: r = CompareZeroFirst(ia.Rating, ib.Rating); break;
    case ctNote: r = CompareMarkedLast(ia.Comment, ib.Comment, ia.Comment.empty(), ib.Comment.empty()); break;
    // Compares the tag strings as they stand, without resolving them; empty ones come first,
    // unlike empty notes.
    case ctTags: r = CompareText(ia.TagString, ib.TagString); break;
    case ctGrouped: r = CompareTrueFirst(ia.Grouped, ib.Grouped); break;
    case ctCreated: r = CompareDate(uint32_t(Int(aA, fdCreated)), uint32_t(Int(aB, fdCreated))); break;
    case ctModified: r = CompareDate(uint32_t(Int(aA, fdModified)), uint32_t(Int(aB, fdModified))); break;
    case ctAdded: r = CompareDate(uint32_t(Int(aA, fdAdded)), uint32_t(Int(aB, fdAdded))); break;
    case ctFilesize: r = Diff(Int(aA, fdFileSize), Int(aB, fdFileSize)); break;
    default: break; // Preview and Family: the tie-break chain decides
    }
    return r;
}

} // namespace app
