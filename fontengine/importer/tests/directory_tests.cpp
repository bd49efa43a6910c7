// The table directory reader over hand-built directories: which records load, in which order,
// with which set-up, and the integrity and validity checks.
#include "importertestutil.h"

#include "fontengine/model/tables/tablehinting.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tableunknown.h"
#include "fontengine/model/tables/tablevmtx.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fontengine;
using namespace importertest;

// Builds small fonts in memory, patches single directory fields by byte offset and checks what the
// reader makes of them. A record sits at 12 + 16 * index, with its checksum at +4, its offset at
// +8 and its length at +12, and the patches rely on that layout. Several cases read through
// TDirectoryRead and count the warnings; others drive TOpenTypeImporter themselves and must first
// put the stream at byte 4, past the version. PaddedSum and IntegrityWarnings serve the checksum
// case, and the validity case works on files on disk.
TEST(TableDirectory, RecordsBeforeByte96OrPastTheEndAreSkippedInBothPasses) {
    std::string font = BuildSfnt(
        {{"head", HeadTable()}, {"kern", std::string(8, 'k'), 95}, {"zzzz", "abcd", 96}, {"yyyy", "", 0}});
    // The last record points exactly at the end: an empty window, which drops out as empty.
    PutU32(font, 12 + 16 * 3 + 8, uint32_t(font.size()));
    TDirectoryRead read(font);
    // Two warnings for one bad record, since both passes over the directory meet it and skip it.
    EXPECT_EQ(read.Count("Invalid table offset: 95"), 2);
    EXPECT_EQ(read.Count("Invalid table offset: 0"), 0);
    EXPECT_EQ(read.Importer.FontTables().TableByName("kern"), nullptr);
    ASSERT_NE(read.Importer.FontTables().Table<TTableUnknown>("zzzz"), nullptr) << "offset 96 loads";
    EXPECT_NE(read.Importer.FontTables().TableByName("head"), nullptr);

    std::string past = BuildSfnt({{"head", HeadTable()}, {"zzzz", "abcd"}});
    // One byte past the end is already invalid, while an offset equal to the size, as above, gives
    // no such warning.
    PutU32(past, 12 + 16 + 8, uint32_t(past.size() + 1));
    EXPECT_EQ(TDirectoryRead(past).Count("Invalid table offset: " + std::to_string(past.size() + 1)), 2);
}

TEST(TableDirectory, MetricsTablesListedFirstStillGetTheirCounts) {
    // Two full pairs (500, 10) and (600, 20), then a lone side bearing 30 for glyph 2. The reader
    // can split the bytes this way only once it knows hhea's 2 and maxp's 3, and both tables are
    // listed after hmtx.
    const std::string hmtx = U16(500) + U16(10) + U16(600) + U16(20) + U16(30);
    const std::string vmtx = U16(1000) + U16(5) + U16(7) + U16(9);
    const std::string font = BuildSfnt({{"vhea", VheaTable(1)},
                                        {"vmtx", vmtx},
                                        {"maxp", MaxpTable(3)},
                                        {"hmtx", hmtx},
                                        {"hhea", HheaTable(2)},
                                        {"head", HeadTable()}});
    TDirectoryRead read(font);
    auto* h = read.Importer.FontTables().Table<TTableHmtx>("hmtx");
    auto* v = read.Importer.FontTables().Table<TTableVmtx>("vmtx");
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h->numberOfHMetrics(), 2);
    EXPECT_EQ(h->NumGlyphs(), 3);
    ASSERT_EQ(h->Count(), 3);
    EXPECT_EQ(h->GetHorizontalMetricsWidth(2), 600) << "the last advance repeats";
    EXPECT_EQ(h->GetHorizontalMetricsLeftSide(2), 30);
    EXPECT_EQ(v->NumOfLongVerMetrics(), 1);
    ASSERT_EQ(v->Count(), 3);
    EXPECT_EQ(v->GetVerticalMetricsTopSide(2), 9);
}

TEST(TableDirectory, TheFirstRecordOfATagWinsAndDroppedTagsLeaveNoTrace) {
    const std::string font = BuildSfnt({{"head", HeadTable()},
                                        {"name", EmptyNameTable()},
                                        {"name", U16(0) + U16(1) + U16(18)},
                                        {"DSIG", "sign"},
                                        {"Feat", "feat"},
                                        {"feat", "feat"},
                                        {"VVAR", "vvar"},
                                        {"cvar", "cvar"},
                                        {"fpgm", "prog"},
                                        {"glyf", "glyf"}});
    TDirectoryRead read(font);
    // The duplicate is reported once, unlike a bad offset, which is reported in both passes.
    EXPECT_EQ(read.Count("Duplicate font table: name"), 1);
    const TFontTables& tables = read.Importer.FontTables();
    // Tags are compared with their case: "Feat" is dropped while "feat" below is kept as an
    // unknown table.
    for (const char* tag : {"DSIG", "Feat", "cvar"})
        EXPECT_EQ(tables.TableByName(tag), nullptr) << tag;
    for (const char* tag : {"feat", "VVAR"})
        EXPECT_NE(tables.Table<TTableUnknown>(tag), nullptr) << tag;
    EXPECT_NE(tables.Table<TTableHinting>("fpgm"), nullptr);

    TFontContainer font2;
    TOpenTypeImporter importer(font2);
    importer.fOutlinesNeeded = false;
    importer.OptionAllowUnknownTables = false;
    TMemoryStream stream(font);
    // The directory reader starts at the table count, so the four version bytes have to be skipped
    // first.
    stream.SetPosition(4);
    importer.ReadTableDirectory(stream);
    EXPECT_EQ(importer.FontTables().TableByName("glyf"), nullptr);
    EXPECT_EQ(importer.FontTables().TableByName("feat"), nullptr);

    // A table that fails to read ends the read, but has joined the directory.
    TFontContainer font3;
    TOpenTypeImporter cff(font3);
    cff.fOutlinesNeeded = false;
    // Four bytes are too short for a CFF header and its indexes, so the read throws, even though
    // outlines are not asked for.
    TMemoryStream bad(BuildSfnt({{"head", HeadTable()}, {"CFF ", "cffx"}}));
    bad.SetPosition(4);
    EXPECT_THROW(cff.ReadTableDirectory(bad), foundation::Exception);
    EXPECT_NE(cff.FontTables().TableByName("CFF "), nullptr);
}

TEST(TableDirectory, LocaCountsItsGlyphsFromItsLength) {
    struct TCase {
        int16_t Format;
        size_t Length;
        uint16_t MaxpGlyphs;
        uint16_t Counted;
        bool Warned;
    };
    // loca holds one offset more than there are glyphs: 402 / 2 = 201 short offsets or 804 / 4 =
    // 201 long ones both give 200 glyphs. In the last case maxp says 199; the count from the
    // length stays and a warning tells of the difference.
    for (const TCase& c :
         {TCase{0, 402, 200, 200, false}, TCase{1, 804, 200, 200, false}, TCase{0, 402, 199, 200, true}}) {
        const std::string font = BuildSfnt({{"head", HeadTable(1000, c.Format)},
                                            {"maxp", MaxpTable(c.MaxpGlyphs)},
                                            {"loca", std::string(c.Length, '\0')}});
        TDirectoryRead read(font);
        auto* loca = read.Importer.FontTables().Table<TTableLoca>("loca");
        ASSERT_NE(loca, nullptr);
        EXPECT_EQ(loca->NumGlyphs, c.Counted);
        EXPECT_EQ(read.Count("numglyphs loca (200) and maxp (199) are different."), c.Warned ? 1 : 0);
    }
}

TEST(TableDirectory, ATableRunningPastTheEndReadsUpToTheEnd) {
    std::string font = BuildSfnt({{"head", HeadTable()}, {"zzzz", "abcdef"}});
    // The length field of the second record now claims 1000 bytes, where 8 are left in the file.
    PutU32(font, 12 + 16 + 12, 1000);
    TDirectoryRead read(font);
    auto* table = read.Importer.FontTables().Table<TTableUnknown>("zzzz");
    ASSERT_NE(table, nullptr);
    TMemoryStream bytes;
    table->SaveToStream(bytes);
    EXPECT_EQ(bytes.AsBytes(), std::string("abcdef\0\0", 8)) << "the table's padding is part of the file";
}

namespace {

// Adds the bytes up as big-endian 32-bit words, modulo 2^32, with zeros filling the last word.
// "abcde" gives 0x61626364 + 0x65000000 = 0xC6626364. The padding goes onto a copy, and an empty
// string sums to 0.
uint32_t PaddedSum(const std::string& aBytes) {
    std::string padded = aBytes;
    while (padded.size() % 4)
        padded += '\0';
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += uint32_t(uint8_t(padded[i])) << 24 | uint32_t(uint8_t(padded[i + 1])) << 16 |
               uint32_t(uint8_t(padded[i + 2])) << 8 | uint8_t(padded[i + 3]);
    return sum;
}

// The capture has to exist before the check runs, or its warnings would be missed. The check must
// also leave the stream at its start, ready for an import.
std::vector<std::string> IntegrityWarnings(const std::string& aFont) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(aFont);
    TWarningCapture capture;
    importer.CheckIntegrity(stream);
    EXPECT_EQ(stream.Position(), 0);
    return capture.Warnings();
}

} // namespace

TEST(TableDirectory, TheIntegrityCheckSumsThePaddingAndTheWholeFont) {
    const std::string odd = "abcde";
    std::string head = HeadTable();
    // head's checksum is taken before the adjustment is written into the table, so the check has
    // to leave that field out of head's sum for the font to pass without a warning.
    std::vector<TTablePlan> tables = {{"head", head, -1, PaddedSum(head)}, {"zzzz", odd, -1, PaddedSum(odd)}};
    std::string font = BuildSfnt(tables);
    // searchRange, entrySelector and rangeShift of two tables.
    PutU16(font, 6, 32);
    PutU16(font, 8, 1);
    PutU16(font, 10, 0);
    // Sum first, write second: the field is itself part of the bytes summed. The unsigned
    // subtraction may wrap, which is what the modulo 2^32 sum needs.
    const uint32_t adjustment = 0xB1B0AFBAu - PaddedSum(font);
    const size_t headAt = 96;
    PutU32(font, headAt + 8, adjustment);
    EXPECT_EQ(IntegrityWarnings(font), std::vector<std::string>{});

    std::string wrong = font;
    // Breaks the zzzz checksum and the header's searchRange. Both edits also change the sum of the
    // whole font, hence a third warning, and the order runs from header to tables to whole font.
    PutU32(wrong, 12 + 16 + 4, 7);
    PutU16(wrong, 6, 16);
    const auto warnings = IntegrityWarnings(wrong);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Integrity: Font SearchRange not correct (16 should be 32).");
    EXPECT_EQ(warnings[1], "Integrity: Table zzzz Checksum not correct (7 should be " +
                               std::to_string(PaddedSum(odd)) + ").");
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test that leaves the expected value in the message open.
    EXPECT_EQ(
        warnings[2].rfind("Integrity: Check Sum Adjustment not correct (" + std::to_string(adjustment), 0),
        0u);

    EXPECT_EQ(IntegrityWarnings(BuildSfnt({{"zzzz", odd}})).back(),
              "Integrity: Check Sum Adjustment not found (no head table?).");
}

TEST(TableDirectory, IsValidTrueTypeStopsAtHead) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    auto check = [&](const std::string& aFont) {
        const std::string path = folder + "/valid.ttf";
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the bytes are on disk before the next line opens the file. Every call overwrites the
        // same path.
        std::ofstream(path, std::ios::binary) << aFont;
        return TOpenTypeImporter::IsValidTrueType(path);
    };
    std::string laterPastEnd = BuildSfnt({{"head", HeadTable()}, {"zzzz", "abcd"}});
    // zzzz claims 5000 bytes, but it follows head and is never looked at. The same damage to head
    // itself, below, makes the font invalid.
    PutU32(laterPastEnd, 12 + 16 + 12, 5000);
    EXPECT_TRUE(check(laterPastEnd));
    std::string headPastEnd = BuildSfnt({{"head", HeadTable()}});
    PutU32(headPastEnd, 12 + 12, 5000);
    EXPECT_FALSE(check(headPastEnd));
    // A head of the full 54 bytes, refused because its magic number is zero.
    std::string noMagic = BuildSfnt({{"head", std::string(54, '\0')}});
    EXPECT_FALSE(check(noMagic));
    EXPECT_FALSE(check(BuildSfnt({})));
    EXPECT_TRUE(check(ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    EXPECT_FALSE(TOpenTypeImporter::IsValidTrueType(folder + "/no-such-font.ttf"));
}
