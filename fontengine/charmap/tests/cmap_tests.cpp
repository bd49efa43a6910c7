// The cmap table and its subtable formats against fontTools' reading of a fixture font, the
// writer's byte layouts, the table's record rules and hostile subtables.
#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/codepages.h"
#include "fontengine/charmap/tablecmap.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <vector>

using namespace fontengine;
using namespace charmaptest;
using foundation::TMemoryStream;

namespace {

std::string FixturePath(const char* aName) {
    return std::string(CORVANE_TEST_DATA) + "/" + aName;
}

TTableCmap LoadCmap(const std::string& aBytes, uint32_t aNumGlyphs = 0) {
    TTableCmap cmap;
    TMemoryStream stream(aBytes);
    cmap.InitializeNumGlyphs(aNumGlyphs);
    cmap.LoadFromStream(stream);
    return cmap;
}

std::string SaveCmap(const TTableCmap& aCmap) {
    TMemoryStream stream;
    aCmap.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// The first glyph of every code, as lookups answer.
std::map<int32_t, int32_t> FirstMappings(const TCmapEncodingSubTable& aSub) {
    std::map<int32_t, int32_t> out;
    for (size_t i = 0; i < aSub.Count(); ++i)
        out.emplace(aSub.Get(i).Character, aSub.Get(i).GlyphIndex);
    return out;
}

// fontTools keeps no mappings to glyph 0.
std::map<int32_t, int32_t> WithoutNotdef(std::map<int32_t, int32_t> aMappings) {
    std::erase_if(aMappings, [](const auto& m) { return m.second == 0; });
    return aMappings;
}

struct TExpectedSubtable {
    int Platform, Encoding, Format;
    std::map<int32_t, int32_t> Mappings;
    std::vector<TVariationSequence> Sequences;
};

std::vector<TExpectedSubtable> ReadExpected() {
    std::vector<TExpectedSubtable> out;
    std::istringstream in(ReadFile(FixturePath("cmap-formats.expected")));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty()) {
            header = true;
            continue;
        }
        std::istringstream fields(line);
        if (header) {
            TExpectedSubtable t;
            fields >> t.Platform >> t.Encoding >> t.Format;
            out.push_back(t);
            header = false;
        } else if (out.back().Format == 14) {
            int64_t sel, base, glyph;
            fields >> sel >> base >> glyph;
            out.back().Sequences.push_back(
                {uint32_t(base), uint32_t(sel), glyph < 0 ? -int32_t(base) : int32_t(glyph)});
        } else {
            int32_t code, glyph;
            fields >> code >> glyph;
            out.back().Mappings[code] = glyph;
        }
    }
    return out;
}

std::vector<TVariationSequence> SortedSequences(const TCmapEncodingSubTable& aSub) {
    TUnicodeVariationSequences copy = aSub.UnicodeVariationSequences();
    copy.SortForExport();
    return copy.Items();
}

// The fixture holds formats 0, 2, 4, 6, 12, 13 and 14; (3, 3) is compared in its raw codes.
void ExpectFixtureMappings(const TTableCmap& aCmap) {
    auto expected = ReadExpected();
    ASSERT_EQ(expected.size(), 8u);
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << e.Platform << "," << e.Encoding << " format " << e.Format);
        TCmapEncodingSubTable* sub =
            aCmap.GetCmapEncodingSubTable(uint16_t(e.Platform), uint16_t(e.Encoding));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->SubTableFormat(), e.Format);
        if (e.Format == 14) {
            std::vector<TVariationSequence> want = e.Sequences;
            TUnicodeVariationSequences sorted;
            for (const auto& s : want)
                sorted.AddSequence(s.Base, s.Selector, s.GlyphIndex);
            sorted.SortForExport();
            EXPECT_EQ(SortedSequences(*sub), sorted.Items());
            continue;
        }
        std::map<int32_t, int32_t> got = WithoutNotdef(FirstMappings(*sub));
        if (e.Platform == 3 && e.Encoding == 3) {
            // Read as Unicode: convert the expected codes the same way.
            std::map<int32_t, int32_t> converted;
            for (auto [code, glyph] : e.Mappings)
                if (int32_t u = CodePageCharToUnicode(code, 936); u >= 0) converted.emplace(u, glyph);
            EXPECT_EQ(got, converted);
        } else {
            EXPECT_EQ(got, WithoutNotdef(e.Mappings));
        }
    }
}

TEST(TableCmap, ReadsEveryFormatAsFontToolsDoes) {
    std::string table = TableBytes(ReadFile(FixturePath("cmap-formats.ttf")), "cmap");
    ASSERT_FALSE(table.empty());
    TWarningCapture warnings;
    TTableCmap cmap = LoadCmap(table, 301);
    ExpectFixtureMappings(cmap);
    // (1, 1) keeps its language; no other record had one.
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 1)->SubTableLanguage(), 2u);
}

TEST(TableCmap, WrittenTableReadsBackTheSameMappings) {
    TTableCmap cmap = LoadCmap(TableBytes(ReadFile(FixturePath("cmap-formats.ttf")), "cmap"), 301);
    std::string written = SaveCmap(cmap);
    TTableCmap again = LoadCmap(written, 301);
    ExpectFixtureMappings(again);
    // (0, 3) and (3, 1) hold the same format 4 map: one subtable, two records.
    auto offsetOf = [&](int aRecord) { return Be(written, 4 + 8 * size_t(aRecord) + 4, 4); };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets;
    for (int i = 0; i < 8; ++i)
        offsets[{Be(written, 4 + 8 * size_t(i), 2), Be(written, 6 + 8 * size_t(i), 2)}] = offsetOf(i);
    EXPECT_EQ((offsets[{0, 3}]), (offsets[{3, 1}]));
    EXPECT_NE((offsets[{0, 3}]), (offsets[{3, 10}]));
}

// A table of one subtable record (3, 1) unless given.
std::string OneSubtable(const std::string& aSubtable, uint16_t aPlatform = 3, uint16_t aEncoding = 1) {
    return B16(0) + B16(1) + B16(aPlatform) + B16(aEncoding) + B32(12) + aSubtable;
}

std::string Format0(uint16_t aLength) {
    std::string glyphs;
    for (int i = 0; i < 300; ++i)
        glyphs += B8(uint32_t(i % 256));
    return B16(0) + B16(aLength) + B16(0) + glyphs;
}

TEST(CmapSubtable, Format0LengthRules) {
    struct TCase {
        uint16_t Length;
        size_t Mappings;
        const char* Warning;
    } cases[] = {{262, 256, nullptr},
                 {300, 256,
                  "Length Cmap Format 0 is limited to 256 glyphs, while this table has a length value of "
                  "300 bytes"},
                 {6, 0, "Cmap Format 0 seems to be empty as the length value is 6 bytes"}};
    for (const auto& c : cases) {
        TWarningCapture warnings;
        TTableCmap cmap = LoadCmap(OneSubtable(Format0(c.Length), 1, 0));
        EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 0)->Count(), c.Mappings);
        if (c.Warning) {
            ASSERT_EQ(warnings.Warnings().size(), 1u);
            EXPECT_EQ(warnings.Warnings()[0], c.Warning);
        } else {
            EXPECT_TRUE(warnings.Warnings().empty());
        }
    }
}

std::string Format4(const std::vector<std::array<uint16_t, 4>>& aSegments, const std::string& aGlyphs = {},
                    int aSegCountX2 = -1) {
    uint16_t n = uint16_t(aSegments.size());
    uint32_t selector = 0;
    while (n > 0 && (2u << selector) <= n)
        ++selector;
    uint32_t range = n > 0 ? 2u << selector : 0;
    std::string body = B16(aSegCountX2 < 0 ? 2 * n : aSegCountX2) + B16(range) + B16(n > 0 ? selector : 0) +
                       B16(2u * n - range);
    for (auto& s : aSegments)
        body += B16(s[1]);
    body += B16(0);
    for (auto& s : aSegments)
        body += B16(s[0]);
    for (auto& s : aSegments)
        body += B16(s[2]);
    for (auto& s : aSegments)
        body += B16(s[3]);
    body += aGlyphs;
    return B16(4) + B16(uint32_t(6 + body.size())) + B16(0) + body;
}

TEST(CmapSubtable, Format4SegmentRules) {
    // The last segment stands for the terminator and is never read.
    TTableCmap open = LoadCmap(OneSubtable(Format4({{0x41, 0x42, 1, 0}, {0x50, 0x51, 1, 0}})));
    EXPECT_EQ(FirstMappings(*open.GetCmapEncodingSubTable(3, 1)),
              (std::map<int32_t, int32_t>{{0x41, 0x42}, {0x42, 0x43}}));
    TTableCmap one = LoadCmap(OneSubtable(Format4({{0xFFFF, 0xFFFF, 1, 0}})));
    EXPECT_EQ(one.GetCmapEncodingSubTable(3, 1)->Count(), 0u);
    EXPECT_THROW(LoadCmap(OneSubtable(Format4({}, {}, 0))), FontException);
}

// Glyph arrays reached through the range offsets, read up to the end of the table: a value cut by
// the end keeps its first byte, and the codes past it map to glyph 0.
TEST(CmapSubtable, Format4GlyphArraysUpToTheEnd) {
    const std::array<uint16_t, 4> terminator{0xFFFF, 0xFFFF, 1, 0};
    const struct {
        const char* Name;
        std::vector<std::array<uint16_t, 4>> Segments;
        std::string Glyphs;
        std::map<int32_t, int32_t> Expected;
    } cases[] = {
        {"whole",
         {{0x41, 0x43, 0, 4}, terminator},
         B16(5) + B16(0) + B16(7),
         {{0x41, 5}, {0x42, 0}, {0x43, 7}}},
        {"delta added, glyph 0 kept",
         {{0x41, 0x43, 3, 4}, terminator},
         B16(5) + B16(0) + B16(7),
         {{0x41, 8}, {0x42, 0}, {0x43, 10}}},
        {"cut in a value",
         {{0x41, 0x43, 0, 4}, terminator},
         B16(5) + B8(1),
         {{0x41, 5}, {0x42, 256}, {0x43, 0}}},
        {"past the end", {{0x41, 0x42, 0, 40}, terminator}, B16(5), {{0x41, 0}, {0x42, 0}}},
        // The second segment's array starts inside the first one's.
        {"shared arrays",
         {{0x41, 0x42, 0, 6}, {0x61, 0x62, 0, 6}, terminator},
         B16(5) + B16(6) + B16(7),
         {{0x41, 5}, {0x42, 6}, {0x61, 6}, {0x62, 7}}},
    };
    for (const auto& c : cases) {
        TTableCmap cmap = LoadCmap(OneSubtable(Format4(c.Segments, c.Glyphs)));
        EXPECT_EQ(FirstMappings(*cmap.GetCmapEncodingSubTable(3, 1)), c.Expected) << c.Name;
    }
}

TEST(CmapSubtable, GlyphTestDropsAndReports) {
    TWarningCapture warnings;
    TTableCmap cmap =
        LoadCmap(OneSubtable(Format4({{0x41, 0x43, uint16_t(8 - 0x41), 0}, {0xFFFF, 0xFFFF, 1, 0}})), 10);
    EXPECT_EQ(FirstMappings(*cmap.GetCmapEncodingSubTable(3, 1)),
              (std::map<int32_t, int32_t>{{0x41, 8}, {0x42, 9}}));
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0],
              "[cmap encoding format 4] A character maps to an invalid glyphindex 10.");
    // A segment of 65,000 codes past the font's glyphs is reported for its first codes only.
    TWarningCapture many;
    TTableCmap wide = LoadCmap(OneSubtable(Format4({{0x100, 0xFEE7, 20, 0}, {0xFFFF, 0xFFFF, 1, 0}})), 10);
    EXPECT_EQ(wide.GetCmapEncodingSubTable(3, 1)->Count(), 0u);
    EXPECT_EQ(many.Warnings().size(), 64u);
}

std::string Format12(int aFormat, const std::vector<std::array<uint32_t, 3>>& aGroups) {
    std::string groups;
    for (auto& g : aGroups)
        groups += B32(g[0]) + B32(g[1]) + B32(g[2]);
    return B16(uint32_t(aFormat)) + B16(0) + B32(uint32_t(16 + groups.size())) + B32(0) +
           B32(uint32_t(aGroups.size())) + groups;
}

TEST(CmapSubtable, HostileRangesStayBounded) {
    // Groups over the whole code space, repeated: bounded by the glyph count and the code space.
    std::vector<std::array<uint32_t, 3>> groups(2000, {0, 0x10FFFF, 0});
    auto start = std::chrono::steady_clock::now();
    TTableCmap f12 = LoadCmap(OneSubtable(Format12(12, groups), 3, 10), 50);
    EXPECT_EQ(f12.GetCmapEncodingSubTable(3, 10)->Count(), 2000u * 50);
    TTableCmap f13 = LoadCmap(OneSubtable(Format12(13, groups), 3, 10));
    EXPECT_LE(f13.GetCmapEncodingSubTable(3, 10)->Count(), 2u * 0x110000);
    // Overlapping format 4 segments over the whole plane, glyph arrays past the end.
    std::vector<std::array<uint16_t, 4>> segments(3000, {0, 0xFFFE, 0, 0x7FFF});
    segments.push_back({0xFFFF, 0xFFFF, 1, 0});
    TTableCmap f4 = LoadCmap(OneSubtable(Format4(segments)));
    EXPECT_LE(f4.GetCmapEncodingSubTable(3, 1)->Count(), 2u * 0x10000);
    // A code-page subtable over a million codes, most of them with no place in its code page: the
    // rest are kept, and dropping the others takes one pass.
    std::vector<std::array<uint32_t, 3>> planes;
    size_t convertible = 0;
    for (uint32_t plane = 1; plane <= 16; ++plane) {
        planes.push_back({plane << 16, (plane << 16) | 0xFFFF, 0});
        for (uint32_t c = plane << 16; c <= ((plane << 16) | 0xFFFF); ++c)
            convertible += CodePageCharToUnicode(int32_t(c), 936) >= 0;
    }
    TTableCmap gb = LoadCmap(OneSubtable(Format12(12, planes), 3, 3));
    EXPECT_EQ(gb.GetCmapEncodingSubTable(3, 3)->Count(), convertible);
    // Written back, codes the code page cannot hold are dropped in one pass as well.
    TTableCmap wide;
    TCmapEncodingSubTable* wideSub = wide.AddNewPlatform(3, 3);
    size_t representable = 0;
    for (int32_t c = 0x10000; c < 0x110000; ++c) {
        wideSub->AddCharacterToGlyphIndexMappings(1, c);
        representable += UnicodeToCodePageChar(c, 936) >= 0;
    }
    EXPECT_EQ(LoadCmap(SaveCmap(wide)).GetCmapEncodingSubTable(3, 3)->Count(), representable);
    // Sixty-four Macintosh records (which may repeat) over one subtable that fills its bound.
    std::vector<std::array<uint32_t, 3>> full(34, {0, 0xFFFF, 0});
    for (uint32_t g = 0; g < full.size(); ++g)
        full[g] = {g << 15, (g << 15) + 0xFFFF, 0};
    std::string shared = B16(0) + B16(64);
    for (int r = 0; r < 64; ++r)
        shared += B16(1) + B16(0) + B32(4 + 8 * 64);
    TWarningCapture warnings;
    TTableCmap many = LoadCmap(shared + Format12(12, full));
    size_t total = 0;
    for (size_t e = 0; e < many.GetNumberOfEncodingTables(); ++e)
        total += many.CmapMappingTable().Get(e).CmapEncodingSubTable.Count();
    EXPECT_LE(total, 2u * 0x110000);
    EXPECT_EQ(warnings.Warnings().back(), "cmap. The table visits more than 2228224 codes; 62 subtables are not read");
    // Sixty-four records over one subtable of overlapping segments whose glyphs all fail the glyph
    // test: codes visited and dropped count against the table's bound as kept ones do.
    std::vector<std::array<uint16_t, 4>> failing(35, {0, 0xFFFE, 100, 0});
    failing.push_back({0xFFFF, 0xFFFF, 1, 0});
    std::string dropped = B16(0) + B16(64);
    for (int r = 0; r < 64; ++r)
        dropped += B16(3) + B16(uint16_t(16 + r)) + B32(4 + 8 * 64);
    warnings.Clear();
    TTableCmap none = LoadCmap(dropped + Format4(failing), 64);
    // A format 4 subtable visits at most twice the plane it can map.
    EXPECT_EQ(none.GetNumberOfEncodingTables(), 17u);
    EXPECT_EQ(warnings.Warnings().back(), "cmap. The table visits more than 2228224 codes; 47 subtables are not read");
    EXPECT_EQ(warnings.Warnings().end()[-2], "[cmap encoding format 4] invalid character range 0-131072.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Out-of-range and reversed groups are dropped.
    TTableCmap bad = LoadCmap(
        OneSubtable(Format12(12, {{0x110000, 0x110001, 1}, {0x50, 0x40, 1}, {0x41, 0x41, 3}}), 3, 10));
    EXPECT_EQ(FirstMappings(*bad.GetCmapEncodingSubTable(3, 10)), (std::map<int32_t, int32_t>{{0x41, 3}}));
}

TEST(CmapSubtable, Format12GroupsUpToTheEndAndTheGlyphTest) {
    // Three groups listed, two and a half there: the whole ones are read. A group running past the
    // glyphs keeps the codes before and reports the first glyph that fails; in format 13 a failing
    // glyph drops the group.
    const std::vector<std::array<uint32_t, 3>> groups = {
        {0x41, 0x43, 7}, {0x1F600, 0x1F601, 9}, {0x30, 0x30, 1}};
    for (const int format : {12, 13}) {
        TWarningCapture warnings;
        const std::string bytes = Format12(format, groups);
        TTableCmap cmap = LoadCmap(OneSubtable(bytes.substr(0, bytes.size() - 6), 3, 10), 10);
        const std::map<int32_t, int32_t> expected =
            format == 12
                ? std::map<int32_t, int32_t>{{0x41, 7}, {0x42, 8}, {0x43, 9}, {0x1F600, 9}}
                : std::map<int32_t, int32_t>{{0x41, 7}, {0x42, 7}, {0x43, 7}, {0x1F600, 9}, {0x1F601, 9}};
        EXPECT_EQ(FirstMappings(*cmap.GetCmapEncodingSubTable(3, 10)), expected) << format;
        const std::vector<std::string> reported =
            format == 12
                ? std::vector<
                      std::string>{"[cmap encoding format 12] A character maps to an invalid glyphindex 10."}
                : std::vector<std::string>{};
        EXPECT_EQ(warnings.Warnings(), reported) << format;
    }
}

// Writes a subtable of the given format holding aMappings and returns its bytes.
std::string WriteSubtable(int aFormat, const std::vector<std::pair<int32_t, uint16_t>>& aMappings) {
    TCmapEncodingSubTable sub;
    sub.SetSubTableFormat(uint16_t(aFormat));
    for (auto [code, glyph] : aMappings)
        sub.AddCharacterToGlyphIndexMappings(glyph, code);
    TMemoryStream stream;
    sub.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

TEST(CmapSubtable, Format4WriterSegments) {
    std::vector<std::pair<int32_t, uint16_t>> alphabet;
    for (int c = 0x41; c <= 0x5A; ++c)
        alphabet.push_back({c, uint16_t(10 + c - 0x41)});
    std::string delta = WriteSubtable(4, alphabet);
    EXPECT_EQ(delta, B16(4) + B16(32) + B16(0) + B16(4) + B16(4) + B16(1) + B16(0) + B16(0x5A) + B16(0xFFFF) +
                         B16(0) + B16(0x41) + B16(0xFFFF) + B16(uint16_t(10 - 0x41)) + B16(1) + B16(0) +
                         B16(0));
    std::string array = WriteSubtable(4, {{0x20, 5}, {0x21, 9}, {0x22, 2}});
    EXPECT_EQ(array, B16(4) + B16(38) + B16(0) + B16(4) + B16(4) + B16(1) + B16(0) + B16(0x22) + B16(0xFFFF) +
                         B16(0) + B16(0x20) + B16(0xFFFF) + B16(0) + B16(1) + B16(4) + B16(0) + B16(5) +
                         B16(9) + B16(2));
    // Three consecutive glyphs then the next code on another glyph: one array segment; the same
    // run before a gap: a delta segment and another segment.
    auto segCount = [](const std::string& s) { return Be(s, 6, 2) / 2; };
    std::string run = WriteSubtable(4, {{0x30, 1}, {0x31, 2}, {0x32, 3}, {0x33, 9}});
    EXPECT_EQ(segCount(run), 2u);
    EXPECT_EQ(Be(run, 16 + 2 * 2 + 2 * 2, 2), 0u); // idDelta 0: an array segment
    std::string gap = WriteSubtable(4, {{0x30, 1}, {0x31, 2}, {0x32, 3}, {0x35, 9}});
    EXPECT_EQ(segCount(gap), 3u);
    // U+FFFF and codes above it are not written; the terminator maps U+FFFF to glyph 0.
    std::string high = WriteSubtable(4, {{0xFFFF, 7}, {0x10000, 8}});
    EXPECT_EQ(segCount(high), 1u);
    // Small pieces of a long run of codes: eight scattered glyphs between array segments, nine
    // consecutive ones in delta segments (each segment's search ends at the next delta run).
    std::vector<std::pair<int32_t, uint16_t>> pieces;
    for (int32_t c = 0; c < 17 * 8; ++c)
        pieces.push_back({c, uint16_t(c % 17 < 8 ? (c * 7919) % 6000 + 1 : 1000 + c)});
    std::string alternating = WriteSubtable(4, pieces);
    EXPECT_EQ(segCount(alternating), 2u * 8 + 1);
    TCmapEncodingSubTable back;
    TMemoryStream stream(alternating);
    back.LoadFromStream(stream, 0);
    EXPECT_EQ(FirstMappings(back), (std::map<int32_t, int32_t>(pieces.begin(), pieces.end())));
}

TEST(CmapSubtable, OtherWriters) {
    EXPECT_EQ(WriteSubtable(6, {{0x300, 4}}), B16(6) + B16(12) + B16(0) + B16(0) + B16(1) + B16(0));
    std::string f12 = WriteSubtable(12, {{0x1F600, 40}, {0x1F601, 41}, {0x1F602, 42}, {0x1F604, 43}});
    EXPECT_EQ(Be(f12, 12, 4), 2u);
    EXPECT_EQ(f12.substr(16), B32(0x1F600) + B32(0x1F602) + B32(40) + B32(0x1F604) + B32(0x1F604) + B32(43));
    std::string f13 = WriteSubtable(13, {{0x10, 5}, {0x11, 5}, {0x12, 5}});
    EXPECT_EQ(f13.substr(12), B32(1) + B32(0x10) + B32(0x12) + B32(5));
    std::string f0 = WriteSubtable(0, {{0x41, 3}, {0x300, 4}});
    EXPECT_EQ(f0.size(), 262u);
    EXPECT_EQ(uint8_t(f0[6 + 0x41]), 3);
}

TEST(CmapSubtable, Format2SharesRunsThatDifferByAConstant) {
    std::vector<std::pair<int32_t, uint16_t>> m;
    for (int i = 0; i < 4; ++i)
        m.push_back({0x8140 + i, uint16_t(10 + i)});
    m.push_back({0x8144, 0}); // a gap faces a gap
    m.push_back({0x8145, 20});
    for (int i = 0; i < 4; ++i)
        m.push_back({0x8240 + i, uint16_t(30 + i)});
    m.push_back({0x8245, 40});
    m.push_back({0x41, 3});
    std::string bytes = WriteSubtable(2, m);
    // Sub-headers 0, 0x81, 0x82: the last shares the run of 0x81 with delta 20.
    size_t sub82 = 6 + 512 + 16;
    EXPECT_EQ(int16_t(Be(bytes, sub82 + 4, 2)), 20);
    EXPECT_EQ(bytes.size(), 6u + 512 + 24 + 2 + 12);
    TCmapEncodingSubTable back;
    TMemoryStream stream(bytes);
    back.LoadFromStream(stream, 0);
    std::map<int32_t, int32_t> want;
    for (auto [c, g] : m)
        if (g != 0) want[c] = g;
    EXPECT_EQ(FirstMappings(back), want);
}

TEST(CmapSubtable, Format14Ranges) {
    TCmapEncodingSubTable sub;
    sub.SetSubTableFormat(14);
    auto& uvs = sub.UnicodeVariationSequences();
    for (uint32_t b : {0x845Bu, 0x845Cu, 0x845Du, 0x8460u})
        uvs.AddSequence(b, 0xFE00, -int32_t(b));
    for (uint32_t b = 0x4E00; b < 0x4E00 + 300; ++b)
        uvs.AddSequence(b, 0xFE01, -int32_t(b));
    uvs.AddSequence(0x41, 0xE0100, 7);
    uvs.AddSequence(0x42, 0xE0101, 8);
    TMemoryStream stream;
    sub.SaveToStream(stream);
    std::string b(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    ASSERT_EQ(Be(b, 6, 4), 4u);
    size_t d0 = Be(b, 10 + 3, 4);
    EXPECT_EQ(b.substr(d0, 4 + 8), B32(2) + B24(0x845B) + B8(2) + B24(0x8460) + B8(0));
    size_t d1 = Be(b, 21 + 3, 4);
    EXPECT_EQ(b.substr(d1, 4 + 8), B32(2) + B24(0x4E00) + B8(255) + B24(0x4E00 + 256) + B8(43));
    // Two selectors with only non-default items: their tables follow each other.
    EXPECT_EQ(Be(b, 32 + 3, 4), 0u);
    size_t n2 = Be(b, 32 + 7, 4), n3 = Be(b, 43 + 7, 4);
    EXPECT_EQ(n3, n2 + 9);
    EXPECT_EQ(Be(b, 2, 4), b.size());
    TCmapEncodingSubTable back;
    stream.SetPosition(0);
    back.LoadFromStream(stream, 0);
    EXPECT_EQ(SortedSequences(back), SortedSequences(sub));
}

TEST(TableCmap, RecordRules) {
    std::string f4 = Format4({{0x41, 0x41, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    auto table = [&](std::vector<std::array<uint16_t, 2>> aRecords) {
        std::string head = B16(0) + B16(uint32_t(aRecords.size()));
        for (auto& r : aRecords)
            head += B16(r[0]) + B16(r[1]) + B32(uint32_t(4 + 8 * aRecords.size()));
        return head + f4;
    };
    TWarningCapture warnings;
    TTableCmap twice = LoadCmap(table({{3, 1}, {3, 1}}));
    EXPECT_EQ(twice.GetNumberOfEncodingTables(), 1u);
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0],
              "CmapEncodingSubTable with PlatFormID 3 and PlatformSpecificEncodingID 1 already exists");
    TTableCmap mac = LoadCmap(table({{1, 0}, {1, 0}, {0, 3}}));
    EXPECT_EQ(mac.GetNumberOfEncodingTables(), 3u);
    EXPECT_EQ(mac.GetEncodingEntry(0).PlatformID, 0); // kept ordered
    // The largest record count a file can give, every record a Windows pair of its own listed
    // backwards: the first 1024 are read.
    std::vector<std::array<uint16_t, 2>> backwards;
    for (uint32_t e = 0xFFFF; e-- > 0;)
        backwards.push_back({3, uint16_t(e)});
    warnings.Clear();
    TTableCmap many = LoadCmap(table(backwards));
    EXPECT_EQ(many.GetNumberOfEncodingTables(), 1024u);
    EXPECT_EQ(many.GetEncodingEntry(0).PlatformSpecificEncodingID, 0xFFFE - 1023);
    EXPECT_EQ(warnings.Warnings().at(0), "cmap. The table lists 65535 encoding records; only the first 1024 are read");
    // Languages outside the Macintosh platform are set to 0 with a warning.
    std::string withLanguage = f4;
    withLanguage[5] = 5;
    warnings.Clear();
    TTableCmap lang = LoadCmap(OneSubtable(withLanguage));
    EXPECT_EQ(lang.GetCmapEncodingSubTable(3, 1)->SubTableLanguage(), 0u);
    EXPECT_EQ(warnings.Warnings().at(0),
              "cmap. A non-mac subtable has a non-zero language value. PID 3 PSEID 1 LV 5");
}

TEST(TableCmap, LookupsAndEditing) {
    TTableCmap cmap;
    cmap.AddNewPlatform(3, 1);
    cmap.AddNewPlatform(3, 10);
    cmap.AddNewPlatform(1, 0);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->SubTableFormat(), 12);
    cmap.AddCharacterEx(5, 0x1F600, true);
    cmap.AddCharacterEx(6, 9, true);
    cmap.AddCharacterEx(7, 0xC5, true);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 1)->GetGlyphIndex(0x1F600), -1);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->GetGlyphIndex(0x1F600), 5);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 1)->GetGlyphIndex(9), -1);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 0)->GetGlyphIndex(9), 6);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 0)->GetGlyphIndex(0x81), 7); // Å in Mac Roman
    // U+10000 is looked up in (3, 10) only.
    cmap.GetCmapEncodingSubTable(3, 1)->AddCharacterToGlyphIndexMappings(9, 0x10000);
    EXPECT_EQ(cmap.CmapMappingTable().GetGlyphIndexFromUnicodeCharMapping(0x10000), -1);
    // Standard Encoding 0xC2 is the acute accent.
    cmap.GetCmapEncodingSubTable(3, 1)->AddCharacterToGlyphIndexMappings(11, 0xB4);
    EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0xC2), 11);
    EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0x41), -1);
    cmap.CmapMappingTable().DeleteGlyphMappings(6);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 0)->GetGlyphIndex(0x81), 6);
    TTableCmap empty;
    empty.AddNewPlatform(3, 1);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetNumberOfEncodingTables(), 0u);
}

TEST(TableCmap, EastAsianCodesRoundTrip) {
    TTableCmap cmap;
    TCmapEncodingSubTable* sub = cmap.AddNewPlatform(3, 3);
    sub->AddCharacterToGlyphIndexMappings(4, 0x554A); // 0xB0A1 in GBK
    sub->AddCharacterToGlyphIndexMappings(5, 0x41);
    sub->AddCharacterToGlyphIndexMappings(6, 0x1F600); // not in GBK
    std::string written = SaveCmap(cmap);
    TCmapEncodingSubTable raw;
    TMemoryStream stream(written);
    stream.SetPosition(12);
    raw.LoadFromStream(stream, 0);
    EXPECT_EQ(FirstMappings(raw), (std::map<int32_t, int32_t>{{0x41, 5}, {0xB0A1, 4}}));
    TTableCmap back = LoadCmap(written);
    EXPECT_EQ(FirstMappings(*back.GetCmapEncodingSubTable(3, 3)),
              (std::map<int32_t, int32_t>{{0x41, 5}, {0x554A, 4}}));
}

TEST(TableCmap, GlyphMappingStreams) {
    TTableCmap cmap;
    cmap.AddNewPlatform(3, 1)->AddCharacterToGlyphIndexMappings(4, 0x41);
    cmap.AddNewPlatform(3, 10)->AddCharacterToGlyphIndexMappings(4, 0x1F600);
    TMemoryStream saved;
    cmap.CmapMappingTable().SaveGlyphMappingsToStream(saved, 4);
    EXPECT_EQ(saved.Size(), 2 * (2 + 4));
    saved.SetPosition(0);
    cmap.CmapMappingTable().LoadNewAndSaveOldGlyphMappingsFromStreamToStream(saved, 9);
    EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->GetGlyphIndex(0x1F600), 4);
    TMemoryStream other;
    cmap.CmapMappingTable().SaveToOtherFontGlyphMappingsToStream(other, 4);
    EXPECT_EQ(other.Size(), 2 + 2 * 8);
}

} // namespace
