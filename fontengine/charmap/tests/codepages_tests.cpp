// Code-page conversions and the coverage tests behind the OS/2 code-page ranges.
#include "fontengine/charmap/codepages.h"

#include <gtest/gtest.h>

#include <map>

using namespace fontengine;

namespace {

// Both directions work on plain integers and answer -1 when there is no result, so callers have to
// test for it before using a value as a code. A double-byte code holds its lead byte in the high
// half: 0xA440 is lead 0xA4, trail 0x40.
TEST(CodePages, ConvertsSingleCharacters) {
    EXPECT_EQ(CodePageCharToUnicode(0xA440, 950), 0x4E00);
    EXPECT_EQ(CodePageCharToUnicode(0xA4, 950), -1); // a lead byte alone
    EXPECT_EQ(CodePageCharToUnicode(0, 1252), -1);
    EXPECT_EQ(CodePageCharToUnicode(-5, 1252), -1);
    EXPECT_EQ(CodePageCharToUnicode(0x80, 1252), 0x20AC);
    EXPECT_EQ(CodePageCharToUnicode(0xB0A1, 936), 0x554A);
    EXPECT_EQ(CodePageCharToUnicode(0xB0A1, 949), 0xAC00);
    // Codes above 16 bits convert their low two bytes, and asking again gives the same answer.
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(CodePageCharToUnicode(0x1B0A1, 936), 0x554A);
        EXPECT_EQ(CodePageCharToUnicode(0x41, 936), 0x41);
        // 0x41 and 0x10041 share their low 16 bits but convert differently: the first is the
        // single byte 41, the second the two bytes 00 41. An answer remembered under the low 16
        // bits alone would mix them up on the second turn. The pages alternate too, so the page
        // has to be part of any such key.
        EXPECT_EQ(CodePageCharToUnicode(0x10041, 936), -1); // a zero byte before the A
        EXPECT_EQ(CodePageCharToUnicode(0xA440, 950), 0x4E00);
    }
    EXPECT_EQ(UnicodeToCodePageChar(0x554A, 936), 0xB0A1);
    EXPECT_EQ(UnicodeToCodePageChar(0x41, 936), 0x41);
    // A character the page lacks has no code, not the question mark's.
    EXPECT_EQ(UnicodeToCodePageChar(0x4E00, 1252), -1);
    // The -1 of a failed conversion goes in and comes out as -1, so the two directions can be
    // chained.
    EXPECT_EQ(UnicodeToCodePageChar(-1, 1252), -1);
    EXPECT_EQ(UnicodeToCodePageChar(0x1F600, 936), -1);
}

TEST(CodePages, ConvertsNameStrings) {
    // The literals are split because a hex escape takes every hex digit that follows: the A would
    // otherwise be read as part of \x8A or \xA1.
    EXPECT_EQ(UnicodeToCodePageString("\xE5\x95\x8A"
                                      "A",
                                      936),
              "\xB0\xA1"
              "A");
    // Units of 256 and more carry two bytes each; a first unit below 256 means one byte a unit.
    EXPECT_EQ(CodePageStringToUnicode(u"\xB0A1", 936), "\xE5\x95\x8A");
    // The first unit, 0xB0, is below 256, so the units are the bytes B0 A1 41: one double-byte
    // character, then the A.
    EXPECT_EQ(CodePageStringToUnicode(std::u16string{0x00B0, 0x00A1, 0x0041}, 936), "\xE5\x95\x8A"
                                                                                    "A");
    EXPECT_EQ(CodePageStringToUnicode(std::u16string{0x00FF}, 936), "");
}

// Serves resources from memory under their exact names, extension included. A missing name returns
// false and leaves aBytes as it was.
class TMapResources : public ICodePageResourceGroup {
public:
    std::map<std::string, std::string> fResources;
    bool SaveResourceToStream(const std::string& aName, std::string& aBytes) override {
        auto it = fResources.find(aName);
        if (it == fResources.end()) return false;
        aBytes = it->second;
        return true;
    }
};

// A resource of aCount values from U+0400 on (outside Windows Latin 1).
std::string Repertoire(int aCount) {
    std::string text = "# code;unicode\n";
    for (int i = 0; i < aCount; ++i) {
        char line[32];
        // The code column is only a running number and grows to three digits from 256 on. With
        // 2000 values the longest line is "7CF;0BCF;name" plus its newline, well within the
        // buffer.
        snprintf(line, sizeof line, "%02X;%04X;name\n", i, 0x400 + i);
        text += line;
    }
    return text;
}

// Maps the first aMapped values that Repertoire writes, so aMapped out of aCount is the share
// covered. Character ranges are all refused, which leaves coverage as the only evidence unless a
// test replaces that callback.
TCodePageFont FontMapping(int aMapped) {
    TCodePageFont font;
    font.GlyphIndexByCodepoint = [aMapped](int32_t c) { return c >= 0x400 && c < 0x400 + aMapped ? 1 : -1; };
    font.SupportsCharacterRange = [](int32_t, int32_t) { return false; };
    return font;
}

// Sets the global resource group for one scope and clears it even when an assertion leaves the
// test early. Declare it after the resources, so that the pointer is gone before they are
// destroyed.
struct TResourceGuard {
    explicit TResourceGuard(ICodePageResourceGroup* aGroup) { CodePageResourceGroup = aGroup; }
    ~TResourceGuard() { CodePageResourceGroup = nullptr; }
};

TEST(CodePages, CoverageNeedsTheShareOfTheRepertoire) {
    TMapResources resources;
    TResourceGuard guard(&resources);
    resources.fResources["MSWC1251.dat"] = Repertoire(100);
    resources.fResources["MSWC932.dat"] = Repertoire(2000);
    struct TCase {
        const char* Page;
        // The needed share depends on the page: 82 of 100 is enough for MSWC1251 and 81 is not,
        // while MSWC932 passes with 280 of 2000, or 14 percent. MSWC1250 has no resource and so is
        // not covered, however much the font maps.
        int Mapped;
        bool Covered;
    } cases[] = {{"MSWC1251", 82, true},  {"MSWC1251", 81, false}, {"MSWC932", 280, true},
                 {"MSWC932", 279, false}, {"MSWC1251", 0, false},  {"MSWC1250", 100, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CodePages.HasCharacterInCodepage(c.Page, FontMapping(c.Mapped)), c.Covered)
            << c.Page << " " << c.Mapped;
}

TEST(CodePages, RangesWithoutResourcesClaimNothingButWhatTheFontShows) {
    TCodePageFont symbol = FontMapping(0);
    symbol.IsSymbol = true;
    // A symbol font gets bit 31 alone, without the bit 0 that the other fonts here receive.
    EXPECT_EQ(CodePages.CalculatedCodePageRanges(symbol), 0x80000000ull);
    TCodePageFont hebrew = FontMapping(0);
    hebrew.SupportsCharacterRange = [](int32_t a, int32_t) { return a == 0x0590; };
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(hebrew, 0), 0x1u | 0x20u);
    // Bits 17 and 21 follow the current value; 18 to 20 need coverage as well.
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(FontMapping(0), (1u << 17) | (1u << 18) | (1u << 21)),
              0x1u | (1u << 17) | (1u << 21));
    EXPECT_EQ(CodePages.CalculatedCodePageRange2(FontMapping(0)), 0u);
}

TEST(CodePages, CurrentEastAsianBitsKeepTheJapaneseBitFromCoverage) {
    TMapResources resources;
    TResourceGuard guard(&resources);
    resources.fResources["MSWC932.dat"] = Repertoire(100);
    resources.fResources["MSWC936.dat"] = Repertoire(100);
    // The font covers both repertoires in full, so only the current value makes the two results
    // differ. Bit 18 appears only when it was already set, and then bit 17 is held back.
    TCodePageFont font = FontMapping(100);
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 0), 0x1u | (1u << 17));
    EXPECT_EQ(CodePages.CalculatedCodePageRange1(font, 1u << 18), 0x1u | (1u << 18));
}

TEST(CodePageList, SkipsLatin1AndOutOfRangeValues) {
    TCodePageList list;
    // Only A0 and B1 survive. U+0041 and U+20AC belong to Windows Latin 1, and the other lines
    // have no code, start with #, name a surrogate or hold no hex number.
    list.LoadFromStream("41;0041\n80;20AC\nA0;0400\n;0401\n#x;0402\nB0;D800\nB1;F900\nB2;zz\n");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GetUnicodeValue(0), 0x400u);
    EXPECT_EQ(list.GetUnicodeValue(1), 0xF900u);
    list.IgnoreLatin1 = false;
    list.LoadFromStream("41;0041\n");
    EXPECT_TRUE(list.HasUnicodeValue(0x41));
    // A file that can't be read empties the list instead of keeping the values loaded before.
    list.LoadFromFile("/nonexistent/MSWC1250.dat");
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace
