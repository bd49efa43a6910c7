// The character grid's mappings read from raw subtable bytes.
#include "fontengine/charmap/cmapencodingsubtable.h"
#include "fontengine/charmap/fontcharactermappings.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

using namespace fontengine;
using namespace charmaptest;

namespace {

// The Unicode database is loaded once for this suite and released after it. The
// CharacterGridWithoutBlocks tests stay outside the fixture because they need block lookups to
// find nothing.
class CharacterGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeUnicodeDatabase(); }
    static void TearDownTestSuite() { FinalizeUnicodeDatabase(); }

    static std::string Subtable(int aFormat, const std::vector<std::pair<int32_t, uint16_t>>& aMappings) {
        TCmapEncodingSubTable sub;
        sub.SetSubTableFormat(uint16_t(aFormat));
        // The pairs hold the code first and the glyph second, while the call takes the glyph
        // first.
        for (auto [c, g] : aMappings)
            sub.AddCharacterToGlyphIndexMappings(g, c);
        foundation::TMemoryStream stream;
        sub.SaveToStream(stream);
        // The string copies the bytes, because the stream and its memory end with this function.
        return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    }

    // Codes 0x20 to 0x7E get the consecutive glyphs 1 to 95. Codes 0xA0 to 0xFF get glyphs that
    // follow no constant distance from the code. The hole from 0x7F to 0x9F is what the gap and
    // block-crossing checks rely on.
    static std::vector<std::pair<int32_t, uint16_t>> Latin() {
        std::vector<std::pair<int32_t, uint16_t>> m;
        for (int c = 0x20; c <= 0x7E; ++c)
            m.push_back({c, uint16_t(c - 0x1F)});
        for (int c = 0xA0; c <= 0xFF; ++c)
            m.push_back({c, uint16_t(200 + (c * 7) % 13)}); // array segment
        return m;
    }
};

TEST_F(CharacterGrid, BlocksRowsAndCaptions) {
    TFontCharacterMappings mappings;
    mappings.Rebuild(1, "Latin", 3, 1, Subtable(4, Latin()), 300, 0);
    ASSERT_EQ(mappings.UnicodeBlockCount(), 2u);
    EXPECT_EQ(mappings.GetUnicodeBlock(0).Block->BlockName, "Basic Latin");
    EXPECT_EQ(mappings.GetUnicodeBlock(0).DisplayCount, 95);
    EXPECT_EQ(mappings.GetUnicodeBlock(1).DisplayCount, 96);
    // The high half is the character count, 95 + 96 = 191, and the low half the row count. Each
    // block starts on a new row, so at 16 columns both take 6 rows, and the second block begins at
    // row 6.
    EXPECT_EQ(CharacterGridSize(mappings, 16), (uint64_t(191) << 32) | 12);
    EXPECT_TRUE(IsCharacterGridBlockRow(mappings, 16, 6));
    EXPECT_FALSE(IsCharacterGridBlockRow(mappings, 16, 5));
    EXPECT_EQ(CharacterGridRowCaption(mappings, 16, 6), "Latin-1 Supplement (96 of 96)");
    // Offsets count mapped characters, not codes: 0x20 to 0x7E are offsets 0 to 94, so 95 jumps
    // the hole and lands on 0xA0, glyph 202.
    TGlyphIndexAndCharMapping next = mappings.GetGlyphIndexFromGridUnicodeBlock(0x20, 95);
    EXPECT_EQ(next.CharMapping, 0xA0);
    EXPECT_EQ(next.GlyphIndex, 200 + (0xA0 * 7) % 13);
    // Column comes before row: column 1 of row 2 is cell 2 * 16 + 1 = 33, which is code 0x41 with
    // glyph 34.
    TGlyphIndexAndCharMapping cell = CharacterGridCellMapping(mappings, 16, 1, 2);
    EXPECT_EQ(cell.CharMapping, 0x20 + 33);
    EXPECT_EQ(cell.GlyphIndex, 33 + 1);
    // This is cell 95 of a block holding 0 to 94. A cell lookup stops at its block, whereas the
    // offset lookup above runs on into the next one.
    EXPECT_EQ(CharacterGridCellMapping(mappings, 16, 15, 5).GlyphIndex, -1); // past the block's end
    // An unmapped code still reports its mapped neighbours, so a caller can step from a hole to
    // the nearest character on either side.
    TCharacterMappingInfo gap = mappings.GetGlyphIndexFromStream(0x7F);
    EXPECT_EQ(gap.PreviousCharacterValue, 0x7E);
    EXPECT_EQ(gap.NextCharacterValue, 0xA0);
    EXPECT_EQ(gap.UnicodeMappingIndex, -1);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x41).UnicodeMappingIndex, 33);
    TFontCharacterMappings empty;
    EXPECT_EQ(CharacterGridRowCaption(empty, 16, 0), "Font not available");
    // Before the first Rebuild a caption falls back to a message, but building blocks throws.
    EXPECT_THROW(empty.BuildUnicodeBlocksFromStream(), foundation::Exception);
}

TEST_F(CharacterGrid, TypeOneFontsShowAdobeWestern2) {
    TFontCharacterMappings mappings;
    // The subtable is empty here: the 245 characters come from the Adobe Western 2 set instead,
    // and the last of them, number 244, sits at column 4 of row 15.
    mappings.Rebuild(2, "Type 1", 0, 0, "", 0, 5);
    ASSERT_EQ(mappings.UnicodeBlockCount(), 1u);
    EXPECT_EQ(mappings.GetUnicodeBlock(0).DisplayCount, 245);
    EXPECT_EQ(CharacterGridCellMapping(mappings, 16, 0, 0).CharMapping, 0x20);
    EXPECT_EQ(CharacterGridCellMapping(mappings, 16, 244 % 16, 244 / 16).CharMapping, 0xFB02);
    EXPECT_EQ(AdobeWestern2Index(0x20AC), 36 + 189);
}

TEST_F(CharacterGrid, RangesBeyondTheBlocksAndEastAsianEncodings) {
    TFontCharacterMappings big5;
    big5.Rebuild(4, "Big5", 3, 4, Subtable(4, {{0xA440, 5}, {0xA441, 6}, {0x41, 7}}), 10, 0);
    ASSERT_EQ(big5.UnicodeBlockCount(), 1u);
    EXPECT_EQ(big5.GetUnicodeBlock(0).Block->BlockName, "Traditional Chinese");
    EXPECT_EQ(big5.GetUnicodeBlock(0).DisplayCount, 3);
    // Subtable codes are Big5 while the grid reports Unicode. The single-byte 0x41 takes column 0
    // although it was added last, so column 1 is 0xA440, shown as U+4E00.
    EXPECT_EQ(CharacterGridCellMapping(big5, 16, 1, 0).CharMapping, 0x4E00);
}

TEST(CharacterGridWithoutBlocks, RangesBeyondEveryBlockMakeOneUnknownBlockEach) {
    // Without known blocks a group over the whole code space is one "Unknown" block, not a
    // million of them; the second group's code is in the first already and counts once.
    std::string f12 = B16(12) + B16(0) + B32(40) + B32(0) + B32(2) + B32(0) + B32(0x10FFFF) + B32(1) +
                      B32(0x10FFFF) + B32(0x10FFFF) + B32(1);
    TFontCharacterMappings unknown;
    unknown.Rebuild(3, "Damaged", 3, 10, f12, 10, 0);
    ASSERT_EQ(unknown.UnicodeBlockCount(), 1u);
    EXPECT_EQ(unknown.GetUnicodeBlock(0).Block->BlockName, "Unknown");
    EXPECT_EQ(unknown.GetUnicodeBlock(0).DisplayCount, 0x110000);
}

TEST(CharacterGridWithoutBlocks, HostileGroupsAreCutToUnicodeAndTakenOnce) {
    // Out of order, overlapping, reversed, beyond Unicode and up to 0xFFFFFFFF: each code once,
    // none past U+10FFFF, and a cut group's glyphs still follow its own start.
    const std::vector<std::array<uint32_t, 3>> groups = {
        {0x41, 0x5A, 1},           {0x50, 0x60, 100}, {0x30, 0x20, 7},   {0x110000, 0xFFFFFFFF, 9},
        {0x10FF00, 0xFFFFFFFF, 3}, {0x20, 0x2F, 50},  {0, 0xFFFFFFFF, 4}};
    // The length field is the 16-byte header plus 12 bytes a group, 100 for these seven.
    std::string f12 =
        B16(12) + B16(0) + B32(uint32_t(16 + 12 * groups.size())) + B32(0) + B32(uint32_t(groups.size()));
    for (const auto& g : groups)
        f12 += B32(g[0]) + B32(g[1]) + B32(g[2]);
    TFontCharacterMappings mappings;
    mappings.Rebuild(5, "Hostile", 3, 10, f12, 0xFFFF, 0);
    // The last group spans everything, so it fills whatever the others leave open and the count is
    // exactly the size of the code space.
    EXPECT_EQ(mappings.NumberOfCharacters(), 0x110000);
    // The header is unchanged and still announces seven groups and 100 bytes, though only six
    // groups in 88 bytes follow. The reader has to go by the bytes present as well as by the
    // count.
    const std::string sorted = f12.substr(0, 16 + 12 * 6); // without the group over everything
    mappings.Rebuild(5, "Hostile", 3, 10, sorted, 0xFFFF, 0);
    // 0x20 to 0x2F gives 16 codes, 0x41 to 0x60 gives 32 once the overlap is merged, and 0x10FF00
    // to 0x10FFFF gives 256. The reversed group and the one starting at 0x110000 add none.
    EXPECT_EQ(mappings.NumberOfCharacters(), 16 + 32 + 256);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x41).GlyphIndex, 1);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x5A).GlyphIndex, 1 + 0x19);
    // The second group loses 0x50 to 0x5A to the first one and begins at 0x5B, but its glyph still
    // counts from 0x50: 100 + 0x0B = 111.
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x5B).GlyphIndex, 100 + 0x0B);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x20).GlyphIndex, 50);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x10FFFF).UnicodeMappingIndex, 16 + 32 + 255);
    EXPECT_EQ(mappings.GetGlyphIndexFromStream(0x110000).UnicodeMappingIndex, -1);
}

// Lookups find their range by search over the mended ranges: every code and every grid offset of
// a sparse table of adjacent, separate and overlapping groups answers as counting the mapped codes
// one by one does.
TEST(CharacterGridWithoutBlocks, LookupsAnswerAsCountingTheMappedCodesDoes) {
    // Groups: adjacent with another glyph run, a gap, one-code groups, one overlapping the one
    // before it (its first codes are the earlier group's), and a last one near U+10FFFF.
    const std::vector<std::array<uint32_t, 3>> groups = {
        {0x20, 0x2F, 10},   {0x30, 0x35, 500},   {0x40, 0x40, 7},        {0x42, 0x42, 8},
        {0x100, 0x180, 30}, {0x170, 0x1A0, 900}, {0x10FFF0, 0x10FFFF, 2}};
    std::string f12 =
        B16(12) + B16(0) + B32(uint32_t(16 + 12 * groups.size())) + B32(0) + B32(uint32_t(groups.size()));
    for (const auto& g : groups)
        f12 += B32(g[0]) + B32(g[1]) + B32(g[2]);
    // The mapped codes in order with their glyphs: each code taken by the first group holding it,
    // a cut group's glyphs following its own start.
    std::map<int64_t, int32_t> mapped;
    // emplace keeps an entry that is already there, which gives overlapping codes to the earlier
    // group: 0x170 has glyph 30 + 0x70 = 142, and 0x181 is the first to use the later group, with
    // 900 + 0x11 = 917.
    for (const auto& g : groups)
        for (uint32_t c = g[0]; c <= g[1]; ++c)
            mapped.emplace(c, int32_t(g[2] + (c - g[0])));
    // In a vector an entry's position is its mapping index, which the map's iterators could not
    // give by subtraction. There are 201 entries.
    const std::vector<std::pair<int64_t, int32_t>> codes(mapped.begin(), mapped.end());
    TFontCharacterMappings mappings;
    mappings.Rebuild(6, "Sparse", 3, 10, f12, 0xFFFF, 0);
    std::vector<int64_t> probes;
    for (int64_t c = 0; c < 0x1B0; ++c)
        probes.push_back(c);
    // The probes run three codes past U+10FFFF, where only a previous character is left to report.
    for (int64_t c = 0x10FFE0; c <= 0x110002; ++c)
        probes.push_back(c);
    for (const int64_t code : probes) {
        SCOPED_TRACE(code);
        // Pairs compare by code and then by glyph, so the smallest possible glyph makes the search
        // stop on the code's own entry, or on the next mapped code if it has none.
        const auto at =
            std::lower_bound(codes.begin(), codes.end(), std::pair<int64_t, int32_t>{code, INT32_MIN});
        const bool held = at != codes.end() && at->first == code;
        const TCharacterMappingInfo info = mappings.GetGlyphIndexFromStream(code);
        EXPECT_EQ(info.UnicodeMappingIndex, held ? int32_t(at - codes.begin()) : -1);
        EXPECT_EQ(info.GlyphIndex, held ? at->second : -1);
        EXPECT_EQ(info.PreviousCharacterValue, at == codes.begin() ? -1 : (at - 1)->first);
        // A mapped code must be stepped over to reach its successor; for an unmapped one the
        // search already stands on it.
        const auto after = held ? at + 1 : at;
        EXPECT_EQ(info.NextCharacterValue, after == codes.end() ? -1 : after->first);
        for (const int64_t offset : {int64_t(0), int64_t(1), int64_t(17), int64_t(200), int64_t(400)}) {
            const TGlyphIndexAndCharMapping cell = mappings.GetGlyphIndexFromGridUnicodeBlock(code, offset);
            // Offset 0 from a hole means the next mapped code, so 0x36 gives 0x40. Offset 200
            // reaches the last entry only from 0x20 or below, and 400 is past the end from
            // everywhere.
            const size_t number = size_t(at - codes.begin()) + size_t(offset);
            if (number < codes.size()) {
                EXPECT_EQ(cell.CharMapping, codes[number].first) << offset;
                EXPECT_EQ(cell.GlyphIndex, codes[number].second) << offset;
            } else {
                EXPECT_EQ(cell.CharMapping, -1) << offset;
                EXPECT_EQ(cell.GlyphIndex, -1) << offset;
            }
        }
    }
}

TEST(CharacterCells, Texts) {
    EXPECT_EQ(CodepointToDisplayText(0xFFFE, false), " ");
    EXPECT_EQ(CodepointToDisplayText(0x1F600, false), "\xF0\x9F\x98\x80");
    // Symbol fonts keep their characters at 0xF000 and up; with the flag set, 0xF041 is shown as
    // 0x41.
    EXPECT_EQ(CodepointToDisplayText(0xF041, true), "A");
    EXPECT_EQ(CharacterCodeText(0xF041, true, true), "0x41");
    EXPECT_EQ(CharacterCodeText(0x20AC, false, false), "8364");
    EXPECT_EQ(PrintableLatin1Text(0xE9, false), "\xC3\xA9");
    // 0x80 is a control code in Latin 1, so nothing printable comes back, unlike 0xE9, which
    // becomes two UTF-8 bytes.
    EXPECT_EQ(PrintableLatin1Text(0x80, false), "");
    std::u16string text;
    uint32_t flags = 0;
    // The text is the glyph index itself in one UTF-16 unit, not the character U+10000. The flag
    // must travel with it, or 42 would be drawn as an asterisk.
    CharacterCellText({42, 0x10000}, false, text, flags);
    EXPECT_EQ(text, std::u16string(1, char16_t(42)));
    EXPECT_EQ(flags, cGlyphIndexTextFlag);
    // 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(HighSurrogate(0x1F600), 0xD83D);
    EXPECT_EQ(LowSurrogate(0x1F600), 0xDE00);
}

} // namespace
