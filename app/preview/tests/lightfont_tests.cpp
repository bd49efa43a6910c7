/*
 * Exercises TSimpleTrueTypeFont by loading fonts from test data, installed font files and sfnts
 * built in memory, then renaming and saving them and decoding the written bytes by hand. The
 * big-endian readers and the sum helper work on the saved string directly, so a mistake shared by
 * the class's reader and writer would still show. Damaged and minimal inputs cover refusal, while
 * renamed real fonts go through a temporary file to outside tools. The usual order is load, ask
 * CanChangeFontName, set the name, save; table entries are compared with the output only after
 * saving.
 */
#include "app/preview/lightfont.h"

#include "foundation/streamguard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../fuzz/lightfont_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

std::string Data(const std::string& aName) {
    return std::string(CORVANE_TEST_DATA) + "/" + aName;
}

// Each byte passes through uint8_t because a plain char may be signed, and a byte such as 0xB1
// would then fill the upper bits with ones. The caller must make sure that aAt + 3 is inside the
// string.
uint32_t Be32(const std::string& aBytes, size_t aAt) {
    return (uint32_t(uint8_t(aBytes[aAt])) << 24) | (uint32_t(uint8_t(aBytes[aAt + 1])) << 16) |
           (uint32_t(uint8_t(aBytes[aAt + 2])) << 8) | uint8_t(aBytes[aAt + 3]);
}
uint16_t Be16(const std::string& aBytes, size_t aAt) {
    return uint16_t((uint8_t(aBytes[aAt]) << 8) | uint8_t(aBytes[aAt + 1]));
}

// Adds big-endian 32-bit words modulo 2^32, the way sfnt checksums are defined. One to three
// trailing bytes are left out, so a table whose length is not a multiple of four must be padded by
// the caller first.
uint32_t WholeSum(const std::string& aBytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= aBytes.size(); i += 4)
        sum += Be32(aBytes, i);
    return sum;
}

// Changes aFont itself as well as returning the saved bytes, so the caller can compare the font's
// table entries with the output afterwards.
std::string Renamed(TSimpleTrueTypeFont& aFont, const std::string& aName) {
    aFont.SetFontName(aName);
    foundation::TMemoryStream out;
    aFont.SaveToStream(out);
    return out.AsBytes();
}

// An sfnt of aCount empty tables with version aVersion, built by hand.
std::string EmptyTables(int aCount, uint32_t aVersion, const char* aFirstTag = "aaaa") {
    foundation::TMemoryStream s;
    WriteLongBE(s, aVersion);
    WriteWordBE(s, uint16_t(aCount));
    // The three search fields stay zero on purpose: correct values in a saved copy must then have
    // been computed, not carried over from the input.
    for (int i = 0; i < 3; ++i)
        WriteWordBE(s, 0);
    for (int i = 0; i < aCount; ++i) {
        // Later tags come from the index, so they differ and ascend: index 1 gives "tbxx", index 2
        // gives "tcxx". Only the first tag can be chosen, which is enough to pose as a CFF font or
        // one with a head table.
        std::string tag = i == 0 ? aFirstTag : std::string("t") + char('a' + i) + "xx";
        s.WriteBytes(tag);
        WriteLongBE(s, 0);
        WriteLongBE(s, 0);
        WriteLongBE(s, 0);
    }
    return s.AsBytes();
}

// Status is -1 when the command could not be started, otherwise the raw value from pclose, which
// is 0 only for a normal exit with code 0.
struct TRunResult {
    int Status;
    std::string Output;
};

TRunResult RunCommand(const std::string& aCommand) {
    TRunResult result{-1, {}};
    // Standard error is merged into the output so that a failing tool's message appears in the
    // test's failure text.
    FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, got);
    result.Status = pclose(pipe);
    return result;
}

// Owns a path, not an open file: nothing exists on disk until Write, and the destructor removes
// whatever is there. The process id keeps parallel runs apart, but two objects with the same name
// in one process share a path.
class TTempFile {
public:
    explicit TTempFile(const std::string& aName)
        : fPath(fs::temp_directory_path() / (std::to_string(getpid()) + aName)) {}
    ~TTempFile() { fs::remove(fPath); }
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before another program opens the file.
    void Write(const std::string& aBytes) const { std::ofstream(fPath, std::ios::binary) << aBytes; }
    std::string Path() const { return fPath.string(); }

private:
    fs::path fPath;
};

} // namespace

TEST(SimpleTrueTypeFont, RenamingWritesTwelveRecordsWithSharedStrings) {
    TSimpleTrueTypeFont font;
    ASSERT_TRUE(font.LoadFromFile(Data("tiny.ttf")));
    ASSERT_TRUE(font.CanChangeFontName());
    font.SetFontName("TMP12R3");
    TTrueTypeTableInfo* name = font.Tables().Find("name");
    ASSERT_NE(name, nullptr);
    const std::string t = name->Stream->AsBytes();
    // 6 header bytes and 12 records of 12 bytes put the strings at 150; 22 single-byte characters
    // and the same text in 44 bytes of UTF-16 end at 216.
    EXPECT_EQ(t.size(), 216u);
    EXPECT_EQ(name->Entry.Length, 216u);
    EXPECT_EQ(Be16(t, 2), 12);
    EXPECT_EQ(Be16(t, 4), 150);
    EXPECT_EQ(t.substr(150, 22), "RegularUNIQUETMP12R3V1");
    // The explicit length is needed because the literal starts with a zero byte, which would
    // otherwise end it at once.
    EXPECT_EQ(t.substr(172, 14), std::string("\0R\0e\0g\0u\0l\0a\0r", 14));
    // Record layout: platform, encoding, language, name id, length, offset.
    struct TRecord {
        int Platform, Language, NameId, Length, Offset;
    };
    // Offsets count from the string area and may overlap: the unique id is 13 bytes at 7,
    // "UNIQUETMP12R3", and the family name is its last 7 bytes, at 13. Platform 3 offsets are 22
    // plus twice the single-byte ones, so 13 becomes 48.
    const TRecord expected[] = {{1, 0, 1, 7, 13},     {1, 0, 2, 7, 0},      {1, 0, 3, 13, 7},
                                {1, 0, 4, 7, 13},     {1, 0, 5, 2, 20},     {1, 0, 6, 7, 13},
                                {3, 1033, 1, 14, 48}, {3, 1033, 2, 14, 22}, {3, 1033, 3, 26, 36},
                                {3, 1033, 4, 14, 48}, {3, 1033, 5, 4, 62},  {3, 1033, 6, 14, 48}};
    for (int i = 0; i < 12; ++i) {
        size_t at = 6 + 12 * size_t(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(Be16(t, at), expected[i].Platform);
        EXPECT_EQ(Be16(t, at + 4), expected[i].Language);
        EXPECT_EQ(Be16(t, at + 6), expected[i].NameId);
        EXPECT_EQ(Be16(t, at + 8), expected[i].Length);
        EXPECT_EQ(Be16(t, at + 10), expected[i].Offset);
    }
}

TEST(SimpleTrueTypeFont, SavedFontKeepsEveryChecksum) {
    for (const char* file : {"tiny.ttf", "tiny-cff.otf"}) {
        SCOPED_TRACE(file);
        TSimpleTrueTypeFont font;
        font.LoadFromFile(Data(file));
        const std::string out = Renamed(font, "TMP1R1");
        // The fixed total every sfnt file must sum to once the adjustment field in its head table
        // is filled in.
        EXPECT_EQ(WholeSum(out), 0xB1B0AFBAu);
        for (int i = 0; i < font.Tables().Count(); ++i) {
            const TTrueTypeTableEntry& e = font.Tables()[i].Entry;
            EXPECT_EQ(e.Offset % 4, 0u);
            // Zero padding completes the last word: a length of 5 gets 3 bytes, while the outer
            // remainder keeps a multiple of 4 from getting 4 more.
            std::string padded = out.substr(e.Offset, e.Length) + std::string((4 - e.Length % 4) % 4, '\0');
            // The head table's checksum is defined with its adjustment field taken as zero, so
            // summing the finished bytes would not match the entry.
            if (e.TagString() != "head") {
                EXPECT_EQ(WholeSum(padded), e.CheckSum) << e.TagString();
            }
        }
    }
}

TEST(SimpleTrueTypeFont, HeaderIsRecomputedFromTheTableList) {
    struct TCase {
        int Tables;
        uint32_t VersionRead;
        const char* FirstTag;
        const char* VersionWritten;
        uint16_t SearchRange, EntrySelector, RangeShift;
    };
    // The search range is 16 times the largest power of two not above the table count: for 11
    // tables 8 * 16 = 128, the selector is log2(8) = 3 and the shift is 11 * 16 - 128 = 48. No
    // tables give three zeros. The version read does not decide the one written: a CFF table turns
    // 0x00010000 into OTTO, and OTTO without tables becomes 0x00010000.
    const TCase cases[] = {{11, 0x00010000, "aaaa", "\0\1\0\0", 128, 3, 48},
                           {8, 0x74727565, "aaaa", "\0\1\0\0", 128, 3, 0},
                           {3, 0x00010000, "CFF ", "OTTO", 32, 1, 16},
                           {0, 0x4F54544F, "aaaa", "\0\1\0\0", 0, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tables);
        foundation::TMemoryStream in(EmptyTables(c.Tables, c.VersionRead, c.FirstTag));
        TSimpleTrueTypeFont font;
        ASSERT_TRUE(font.LoadFromStream(in));
        foundation::TMemoryStream out;
        font.SaveToStream(out);
        const std::string bytes = out.AsBytes();
        EXPECT_EQ(bytes.substr(0, 4), std::string(c.VersionWritten, 4));
        EXPECT_EQ(Be16(bytes, 6), c.SearchRange);
        EXPECT_EQ(Be16(bytes, 8), c.EntrySelector);
        EXPECT_EQ(Be16(bytes, 10), c.RangeShift);
        // Empty tables are written as nothing and get checksum 0.
        EXPECT_EQ(bytes.size(), 12u + 16u * c.Tables);
        for (int i = 0; i < c.Tables; ++i)
            EXPECT_EQ(Be32(bytes, 12 + 16 * size_t(i) + 4), 0u);
    }
}

TEST(SimpleTrueTypeFont, StyleAttributesKeepTheName) {
    TSimpleTrueTypeFont font;
    font.LoadFromFile(Data("tiny-stat.ttf"));
    EXPECT_FALSE(font.CanChangeFontName());
}

TEST(SimpleTrueTypeFont, AFontWithoutANamingTableIsNotRenamed) {
    TSimpleTrueTypeFont font;
    foundation::TMemoryStream bytes(EmptyTables(2, 0x00010000, "head"));
    font.LoadFromStream(bytes);
    EXPECT_FALSE(font.CanChangeFontName());
    TSimpleTrueTypeFont named;
    named.LoadFromFile(Data("tiny.ttf"));
    EXPECT_TRUE(named.CanChangeFontName());
}

TEST(SimpleTrueTypeFont, TruncTableShrinksOnlyAPresentTable) {
    TSimpleTrueTypeFont font;
    font.LoadFromFile(Data("tiny.ttf"));
    // An absent table is reported by false; a present one is cut to two zero bytes, with entry
    // length and stream kept in step.
    EXPECT_FALSE(font.Tables().TruncTable("kern"));
    EXPECT_TRUE(font.Tables().TruncTable("post"));
    TTrueTypeTableInfo* post = font.Tables().Find("post");
    EXPECT_EQ(post->Entry.Length, 2u);
    EXPECT_EQ(post->Stream->AsBytes(), std::string(2, '\0'));
}

TEST(SimpleTrueTypeFont, DamagedInputIsRefused) {
    struct TCase {
        std::string Bytes;
        const char* Message;
    };
    std::string tiny;
    {
        foundation::TMemoryStream s;
        s.LoadFromFile(Data("tiny.ttf"));
        tiny = s.AsBytes();
    }
    std::string pastEnd = tiny;
    pastEnd[12 + 8] = '\x7f'; // the first table's offset far beyond the end
    // 11 bytes are one short of the sfnt header. 40 bytes hold the header and the first directory
    // entry, up to 28, but end inside the second, which runs to 44.
    const TCase cases[] = {{std::string(11, '\0'), "Not a valid TrueTypeFont"},
                           {tiny.substr(0, 40), "Stream index out of bounds"},
                           {pastEnd, "Stream index out of bounds"}};
    for (const TCase& c : cases) {
        foundation::TMemoryStream in(c.Bytes);
        TSimpleTrueTypeFont font;
        try {
            font.LoadFromStream(in);
            ADD_FAILURE() << "accepted " << c.Bytes.size() << " bytes";
        } catch (const foundation::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // Loading succeeds without a naming table; it is the renaming that throws.
    TSimpleTrueTypeFont empty;
    foundation::TMemoryStream none(EmptyTables(2, 0x00010000));
    empty.LoadFromStream(none);
    EXPECT_THROW(empty.SetFontName("X"), ESimpleTrueTypeFontException);
}

// Real fonts, checked by fontTools and fontconfig rather than by this reader.
TEST(SimpleTrueTypeFont, RenamedRealFontsReadBackElsewhere) {
    struct TCase {
        const char* Path;
        int Member; // -1: a single font
    };
    const TCase cases[] = {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", -1},
                           {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
                           {CORVANE_TEST_DATA "/tiny-cff.otf", -1}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        if (!fs::exists(c.Path)) GTEST_SKIP() << "font package missing: " << c.Path;
        foundation::TMemoryStream in;
        in.LoadFromFile(c.Path);
        if (c.Member >= 0) {
            // A collection member is read from its own directory; table offsets count from the file's start.
            const std::string head = in.AsBytes().substr(0, 12 + 4 * size_t(c.Member + 1));
            // The collection header takes 12 bytes, followed by one 4-byte directory offset per
            // member, so member 1's offset is at 16. Loading starts at the stream's current
            // position, which must therefore be set first.
            in.SetPosition(Be32(head, 12 + 4 * size_t(c.Member)));
        }
        TSimpleTrueTypeFont font;
        ASSERT_TRUE(font.LoadFromStream(in));
        ASSERT_TRUE(font.CanChangeFontName());
        ++n;
        // The number changes with each font, giving TMP41R1, then TMP42R2, so a result left from
        // an earlier font cannot match.
        const std::string name = "TMP" + std::to_string(40 + n) + "R" + std::to_string(n);
        TTempFile file("renamed.ttf");
        file.Write(Renamed(font, name));
        TRunResult check =
            RunCommand("/usr/bin/python3 " + Data("check_renamed.py") + " " + file.Path() + " " + name);
        EXPECT_EQ(check.Status, 0) << check.Output;
        TRunResult scan = RunCommand("fc-scan --format '%{family}' " + file.Path());
        // Exact equality also catches a second family name or an error message in the output.
        EXPECT_EQ(scan.Output, name);
    }
}

TEST(SimpleTrueTypeFont, FuzzCorpusIsReadOrRefusedCleanly) {
    // A result of 0 fails too, so an empty corpus does not pass unnoticed.
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("lightfont"), LLVMFuzzerTestOneInput),
              0);
}
