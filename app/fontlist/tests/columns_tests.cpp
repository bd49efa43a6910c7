/*
 * Checks the texts, icon numbers, colours and ordering that the font list's columns show, each
 * against a fixed expected result. Two tests go the whole way: grid bytes are read into a
 * TFontDataSet, a row of it is joined with a hand-filled TFontInfoRow in a TNodeInfo, and
 * GetCellText or PreviewText turns that node into text. The others call one conversion directly
 * with plain values. The tests share no state, so they can run in any order.
 */
#include "app/fontlist/columns.h"
#include "app/fontlist/fonttexts.h"
#include "app/fontlist/tests/fixtureview.h"

#include "foundation/time.h"
#include "foundation/unix.h"

#include <gtest/gtest.h>

using namespace app;
using namespace app::testing;

namespace {

// The service's row for a font loaded in the session but not in the catalogue.
std::string UnknownFontGrid() {
    foundation::TBinarySerializer w;
    // The header is the column count, the row count and one name per column. As every name here is
    // "c", only its position ties a value to its column: the 26 values below (10 up to the last
    // "N", then 2 + 4 + 4 + 3 + 3) must keep this order and number.
    w.Write(int32_t(26));
    w.Write(uint32_t(1));
    for (int i = 0; i < 26; ++i)
        w.WriteString("c");
    w.Write(int32_t(-1));
    w.Write(int32_t(2));
    w.WriteString("Loose Sans");
    w.Write(int32_t(0));
    w.WriteString("Loose");
    w.WriteString("Regular");
    w.WriteString("-");
    w.WriteString("N");
    w.WriteString("N");
    w.WriteString("N");
    for (int i = 0; i < 2; ++i)
        w.Write(int32_t(-1)); // embedding, glyphs
    w.Write(int32_t(-1));     // characters
    w.Write(int32_t(0));      // width
    w.Write(int32_t(400));    // weight
    w.Write(int32_t(-1));     // version
    for (int i = 0; i < 4; ++i)
        w.Write(int32_t(0)); // three dates and the file size
    for (int i = 0; i < 3; ++i)
        w.WriteString("-"); // variable, kerning, features
    w.Write(int32_t(-1));   // classification
    w.Write(int32_t(0));    // colour
    w.WriteString("-");     // sample text
    return w.AsRawByteString();
}

} // namespace

TEST(Columns, AFontOutsideTheCatalogueShowsItsFillValues) {
    const std::string grid = UnknownFontGrid();
    TFontDataSet data;
    ASSERT_TRUE(data.DeSerialize(grid.data(), grid.size()));
    ASSERT_EQ(data.RowCount(), 1);
    const TFontRow row = data.Row(0);
    TFontInfoRow info;
    info.FontId = -1;
    info.CollectionId = -1;
    info.Available = info.Loaded = true;
    info.Foundry = "--";
    // The node takes the address of info, so info has to outlive it.
    const TNodeInfo node{0, TNodeKind::nkFont, 0, 0, row, &info};
    TCellContext context;
    EXPECT_EQ(StateIconIndex(info), 104);
    // The same fill reads differently by column: 0 shows as "--" for the width and the dates but
    // as "0" for the file size. The foundry comes from info, as the grid has no such value.
    const std::pair<int, std::string> expected[] = {
        {ctEmbedding, "--"}, {ctGlyphs, "--"},  {ctCharacters, "--"},     {ctVersion, "--"},
        {ctWidth, "--"},     {ctCreated, "--"}, {ctModified, "--"},       {ctAdded, "--"},
        {ctRegular, "-"},    {ctKerning, "-"},  {ctFeatures, "-"},        {ctClassification, "-"},
        {ctSampleText, "-"}, {ctGrouped, "No"}, {ctFoundry, "--"},        {ctFilesize, "0"},
        {ctWeight, "Normal"}, {ctFontType, "OpenType TT"}, {ctFontFamilyName, "Loose"},
    };
    for (const auto& [column, text] : expected)
        EXPECT_EQ(GetCellText(node, column, context), text) << ColumnDef(column).Caption;
}

TEST(Columns, ValueTextsFollowTheTables) {
    EXPECT_EQ(WeightText(400), "Normal");
    // A weight between two named ones keeps its number in brackets, while an exact one such as 400
    // shows the name alone.
    EXPECT_EQ(WeightText(420), "Normal (420)");
    EXPECT_EQ(WeightText(0), "--");
    EXPECT_EQ(WeightText(1001), "--");
    EXPECT_EQ(WeightText(950), "Extra-black");
    EXPECT_EQ(WeightText(975), "Super-bold (975)");
    // The value is a set of bits: 12 is 8 + 4 and only "Editable" is shown, while 260 is 256 + 4
    // and shows both parts.
    EXPECT_EQ(EmbeddingText(12), "Editable");
    EXPECT_EQ(EmbeddingText(260), "Print and preview, No subsetting");
    EXPECT_EQ(EmbeddingText(0), "Installable");
    EXPECT_EQ(EmbeddingText(2 | 512), "Restricted license, Bitmap only");
    EXPECT_EQ(EmbeddingText(-5), "--");
    EXPECT_EQ(WidthText(1), "Ultra-condensed");
    EXPECT_EQ(WidthText(10), "--");
    EXPECT_EQ(VersionText(1500), "1.500");
    EXPECT_EQ(FontTypeText(3, true), "OpenType CFF (VAR)");
    EXPECT_EQ(FontTypeText(9, false), "Unknown");
    // 315532800 is 1 January 1980, 00:00:00 UTC. That very second still counts as no date; the
    // next one is shown.
    EXPECT_EQ(DateText(315532800, 0), "--");
    EXPECT_EQ(DateText(315532801, 0), "01-01-1980 00:00:01");
    // A value with the top bit set is a large positive time.
    EXPECT_NE(DateText(0x80000000u, 0), "--");
    EXPECT_EQ(KerningToText("H"), "Both");
    EXPECT_EQ(KerningToText("x"), "-");
    EXPECT_EQ(ClassificationToText(7), "Undefined");
    EXPECT_EQ(TypeIconIndex(3, true), 47);
    EXPECT_EQ(TypeIconIndex(0, false), -1);
    EXPECT_EQ(RatingWord(21), "Bad");
    EXPECT_EQ(RatingWord(0), "Not rated");
}

TEST(Columns, CategoryCaptionsCountFamiliesAndFonts) {
    // The first flag adds the family count, the second spells out the words. Each count picks its
    // own singular or plural.
    EXPECT_EQ(CategoryCaption("Normal", 2, 3, true, true), "Normal (2 families / 3 fonts)");
    EXPECT_EQ(CategoryCaption("Bold", 1, 1, true, true), "Bold (1 family / 1 font)");
    EXPECT_EQ(CategoryCaption("Bold", 2, 3, true, false), "Bold (2 / 3)");
    EXPECT_EQ(CategoryCaption("Bold", 2, 3, false, false), "Bold (3)");
}

TEST(Columns, PreviewTextFillsPlaceholdersWithoutRegardToCase) {
    auto data = FontData({{.Id = 7, .FamilyName = "Alpha", .Style = "Bold"}});
    const TFontRow row = data->Row(0);
    TFontInfoRow info;
    info.FontId = 7;
    const TNodeInfo node{0, TNodeKind::nkFont, 0, 0, row, &info};
    TCellContext context;
    // A fixed clock, 14 November 2023 UTC, keeps the date predictable. Only the year is checked
    // below, so the date's format may change freely.
    context.Now = [] { return foundation::UnixTimeToDateTime(1700000000); };
    context.PreviewCustomText = "{font_name} {Date} {FONT_FILE_SIZE} {FONT_WEIGHT}";
    const std::string text = PreviewText(node, context);
    EXPECT_EQ(text.rfind("Alpha Bold ", 0), 0u) << text;
    EXPECT_NE(text.find("2023"), std::string::npos) << text;
    // The fixture writes a file size of 20000 bytes, and 20000 / 1024 gives 19.53. "Normal" is its
    // default weight of 400.
    EXPECT_NE(text.find("19.53 KB Normal"), std::string::npos) << text;
    // A value holding a later placeholder is filled again.
    context.PreviewCustomText = "{FULL_FONT_NAME}";
    // The fixture font sets no full name, so its grid row holds family and style joined by a
    // space.
    EXPECT_EQ(PreviewText(node, context), "Alpha Bold");
    EXPECT_EQ(NormalisePreviewText("   "), "The quick brown fox");
    EXPECT_EQ(NormalisePreviewText("Abc"), "Abc");
}

TEST(Columns, DarkenOrLightenMovesTowardsTheMiddle) {
    // Each colour byte moves by 15 and the top byte stays: FF - 0F = F0 for white; for the dark
    // colour 00 becomes 0F and 05 becomes 14.
    EXPECT_EQ(DarkenOrLightenColor(0xFFFFFFFF, 15), 0xFFF0F0F0u);
    EXPECT_EQ(DarkenOrLightenColor(0x00000005, 15), 0x000F0F14u);
}

// The text comparison of font data texts (UTF-16LE units): a to z folded, everything else by
// unit, a shorter text first when it begins the longer; differences before, inside and after the
// stretches of four units that compare whole.
TEST(Columns, TextComparisonFoldsOnlyAToZAtAnyPosition) {
    // Expected is the sign of comparing A with B: -1, 0 or 1.
    struct TCase {
        std::u16string A, B;
        int Expected;
    };
    const TCase cases[] = {
        {u"", u"", 0},
        {u"abc", u"ABC", 0},
        {u"Generated Font 12 bold", u"GENERATED FONT 12 BOLD", 0},
        {u"Generated Font 12", u"Generated Font 13", -1},
        {u"Generated Font 1234x", u"Generated Font 1234Y", -1},
        {u"Generated Font 1234", u"Generated Font 1234 Bold", -1},
        {u"Generated Font", u"Generated Fonu", -1},
        {u"abcdefgh_", u"ABCDEFGHa", 1}, // '_' (5F) after 'a' folded to 'A' (41)
        {u"\u00e9bene", u"\u00c9BENE", 1},
        {u"zzzz\u00e9", u"ZZZZ\u00c9", 1},
        {u"abcd", u"abce", -1},
    };
    for (const TCase& c : cases) {
        // Cuts each unit to one byte, which is good enough for a label in a failure message.
        SCOPED_TRACE(std::string(c.A.begin(), c.A.end()));
        auto bytes = [](const std::u16string& aText) { return reinterpret_cast<const uint8_t*>(aText.data()); };
        // The texts go in as bytes but the lengths count UTF-16 units, so size() is passed without
        // doubling.
        const int r = CompareUnits(bytes(c.A), uint32_t(c.A.size()), bytes(c.B), uint32_t(c.B.size()));
        // Comparing the other way round must give the opposite sign, which a sort relies on.
        const int back = CompareUnits(bytes(c.B), uint32_t(c.B.size()), bytes(c.A), uint32_t(c.A.size()));
        // Reduces the result to its sign, so CompareUnits may return any positive or negative
        // number.
        EXPECT_EQ((r > 0) - (r < 0), c.Expected);
        EXPECT_EQ((back > 0) - (back < 0), -c.Expected);
    }
}
