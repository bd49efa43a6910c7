// Format recognition, the integrity log and the memory file.
#include "testutil.h"

#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/memoryfile.h"
#include "service/fontfiles/sfntfont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace service;

namespace {
// Pads with zero bytes or cuts to aSize: Bytes(50, "OTTO") is the four letters and 46 zeros.
std::string Bytes(size_t aSize, std::string aStart) {
    aStart.resize(aSize, '\0');
    return aStart;
}
// All zeros except the little-endian word 0x0081 at offset 66, so aSize must be at least 68.
std::string Pfm(size_t aSize) {
    std::string s(aSize, '\0');
    s[66] = char(0x81);
    s[67] = 0;
    return s;
}
} // namespace

// Pairs of sizes one byte apart pin the smallest accepted file: 50 bytes for TrueType and 117 for
// PFM.
TEST(FontFormats, RecognisesFormatsByTheirFirstBytes) {
    // Built from a list of characters, because a string literal passed without a length would end
    // at its first zero byte.
    const std::string trueType{'\0', '\1', '\0', '\0'};
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected; // class name, or nullptr for no format
    } cases[] = {
        {"49-byte TrueType", Bytes(49, trueType), nullptr},
        {"50-byte TrueType", Bytes(50, trueType), "TTrueTypeFont"},
        {"OTTO", Bytes(50, "OTTO"), "TOpenTypeFont"},
        {"TOOT", Bytes(50, "TOOT"), "TOpenTypeFont"},
        {"ttcf with any version", Bytes(50, std::string("ttcf\x7f\x7f\x7f\x7f", 8)), "TTrueTypeCollection"},
        {"116-byte PFM", Pfm(116), nullptr},
        {"117-byte PFM", Pfm(117), "TPostScriptFont"},
        {"MZ", "MZ", "TRasterFont"},
        {"one M", "M", nullptr},
        {"empty file", "", nullptr},
        {"text", Bytes(200, "Hello, world"), nullptr},
    };
    for (const Case& c : cases) {
        foundation::TByteReader stream(c.bytes.data(), c.bytes.size());
        const TFontFormatClass* cls = TFontFormats::FindSuitableFormat(stream);
        if (c.expected) {
            // Has to be an ASSERT, as the next line dereferences cls.
            ASSERT_NE(cls, nullptr) << c.name;
            EXPECT_STREQ(cls->ClassName, c.expected) << c.name;
        } else {
            EXPECT_EQ(cls, nullptr) << c.name << " recognised as " << (cls ? cls->ClassName : "");
        }
        // Recognition must leave the stream at its start, whether or not a format was found.
        EXPECT_EQ(stream.Position(), 0u) << c.name;
    }
}

// The same 200 bytes satisfy both the TrueType and the PFM test, so the result shows which class
// is asked first.
TEST(FontFormats, RegistrationOrderDecidesBetweenTrueTypeAndPfm) {
    std::string bytes = Pfm(200);
    bytes[1] = 1; // 00 01 00 00 and 0x0081 at 66
    foundation::TByteReader stream(bytes.data(), bytes.size());
    EXPECT_STREQ(TFontFormats::FindSuitableFormat(stream)->ClassName, "TTrueTypeFont");
    // The class lookup takes an extension in capitals.
    EXPECT_STREQ(TFontFormats::FindClass(".PFM")->ClassName, "TPostScriptFont");
}

TEST(FontFormats, KnownExtensions) {
    EXPECT_TRUE(TFontFormats::FindClass(".ttf")->IsKnownFileExtension(".otf"));
    // Whether letter case matters depends on the class: the TrueType one refuses ".TTF", while the
    // PFM one below accepts ".PFM".
    EXPECT_FALSE(TFontFormats::FindClass(".ttf")->IsKnownFileExtension(".TTF"));
    EXPECT_TRUE(TFontFormats::FindClass(".pfm")->IsKnownFileExtension(".PFM"));
    EXPECT_TRUE(TFontFormats::FindClass(".ttc")->IsKnownFileExtension(".otc"));
    EXPECT_TRUE(TFontFormats::FindClass("|")->IsKnownFileExtension(".fon"));
}

TEST(FontIntegrity, WarningsPileUpAndAnErrorEndsTheRead) {
    TFontIntegrity log;
    log.AddIssue("first", itWarning);
    log.AddIssue("second %d", {2}, itWarning);
    try {
        // The issue is recorded before the exception leaves AddIssue, so the log checked below
        // includes it, and the exception carries the text without the "[E]" prefix.
        log.AddIssue("broken %s", {"table"}, itError);
        FAIL() << "no exception";
    } catch (const EFontIntegrityException& e) {
        EXPECT_EQ(e.Message(), "broken table");
    }
    // Issues are joined with CR LF between them and none after the last.
    EXPECT_EQ(log.Issues(), "[W] first\r\n[W] second 2\r\n[E] broken table");
    EXPECT_EQ(log.LastIssue(), "[E] broken table");
    // No code was passed with the error, so the general one is set.
    EXPECT_EQ(log.ErrorCode(), recIntegrityError);
    EXPECT_TRUE(log.ContainsErrors());
    EXPECT_TRUE(log.ContainsWarnings());
    EXPECT_THROW(log.AddIssue("again", itError, recNotAFontFile), EFontIntegrityException);
    // A later error replaces the code of the earlier one.
    EXPECT_EQ(log.ErrorCode(), recNotAFontFile);
    log.AddIssue("note", itInfo);
    EXPECT_EQ(log.LastIssue(), "[I] note");
    // A type outside the enumeration still prints, with a question mark in place of its letter.
    EXPECT_EQ(TIntegrityObject("x", TIssueType(7)).IssueToString(), "[?] x");

    log.Clear();
    EXPECT_EQ(log.IssueCount(), 0);
    EXPECT_FALSE(log.ContainsErrors());
    // Clear drops the issues and the error state but keeps the last error code.
    EXPECT_EQ(log.ErrorCode(), recNotAFontFile);
}

TEST(FontIntegrity, CopyToAppendsAndEmptiesTheSource) {
    TFontIntegrity target, source;
    target.AddIssue("kept", itWarning);
    source.AddIssue("moved", itInfo);
    // The throw is expected, and the issue stays in source for CopyTo to move.
    EXPECT_THROW(source.AddIssue("bad", itError, recZeroByteFile), EFontIntegrityException);
    source.CopyTo(target);
    EXPECT_EQ(target.Issues(), "[W] kept\r\n[I] moved\r\n[E] bad");
    EXPECT_TRUE(target.ContainsErrors());
    EXPECT_TRUE(target.ContainsWarnings());
    // Issues and their error and warning states travel with CopyTo, but the error code does not:
    // source had recZeroByteFile and target still says recNoError.
    EXPECT_EQ(target.ErrorCode(), recNoError);
    EXPECT_EQ(source.IssueCount(), 0);
}

TEST(MemoryFile, ReadsWholeFilesAndRefusesEmptyOrMissingOnes) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("memfile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty").string(), full = (dir / "full").string();
    std::ofstream(empty).close();
    {
        std::ofstream f(full, std::ios::binary);
        f << std::string(300000, 'x');
    }
    TMemoryFile file;
    EXPECT_FALSE(file.LoadFromFile(empty));
    // A refused file leaves the object without a buffer.
    EXPECT_EQ(file.Memory(), nullptr);
    EXPECT_FALSE(file.LoadFromFile((dir / "missing").string()));
    // Must succeed before the byte at index 299999, the last one, is read.
    ASSERT_TRUE(file.LoadFromFile(full));
    EXPECT_EQ(file.Size(), 300000u);
    EXPECT_EQ(file.Memory()[299999], 'x');
    // A memory file only loads; saving throws even with content present and a writable path.
    EXPECT_THROW(file.SaveToFile(full), EMemoryFileException);
    file.Clear();
    EXPECT_EQ(file.Size(), 0u);
    std::filesystem::remove_all(dir);
}

// The same font is loaded from a memory stream and from a file written from it, and both must give
// the same number of tables.
TEST(FontFormats, LoadsFromAnyStream) {
    std::string bytes = testutil::ReadFile(CORVANE_TEST_DATA "/dejavu-subset.ttf");
    foundation::TMemoryStream memory(bytes);
    TTrueTypeFont fromMemory;
    fromMemory.LoadFromStream(memory, 0, lfCharacterCount);
    EXPECT_FALSE(fromMemory.Tables().empty());

    const std::string path = (std::filesystem::temp_directory_path() / "fontfiles-stream.ttf").string();
    memory.SaveToFile(path);
    foundation::TFileStream file(path, foundation::fmOpenRead);
    TTrueTypeFont fromFile;
    fromFile.LoadFromStream(file, 0, lfCharacterCount);
    EXPECT_EQ(fromFile.Tables().size(), fromMemory.Tables().size());
    TMemoryFile whole;
    // This stream has already served fromFile, yet the full size is expected, so loading must not
    // depend on the position left behind.
    EXPECT_TRUE(whole.LoadFromStream(file));
    EXPECT_EQ(whole.Size(), bytes.size());
    std::remove(path.c_str());
}
