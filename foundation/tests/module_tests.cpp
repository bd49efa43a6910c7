/*
 * Checks what a program can tell about itself: version block, file name and folder, MD5 digest,
 * build date and command line. Most results are compared with each other or with fixed values, as
 * the running test program is itself the module examined. Registered version information, the
 * build date override and the argument handler are shared by the process; the last two are reset
 * by the tests that set them.
 */
#include "foundation/commandlineargs.h"
#include "foundation/module.h"
#include "foundation/versioninfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace foundation;

TEST(VersionRec, PrintsAndPacksItsFourNumbers) {
    TVersionRec v{11, 2, 3, 4567};
    // The first number takes the lowest 16 bits and each following one the next 16: 11, then 2,
    // then 3, with 4567 (0x11D7) at the top.
    EXPECT_EQ(v.ToString(), "11.2.3.4567");
    EXPECT_EQ(v.Version(), 0x11D7000300020000ull | 11u);
}

TEST(VersionInfo, OwnProgramHasTheCompiledBlockOtherFilesHaveNone) {
    TVersionInfo info;
    info.ProductName = "kept";
    // A failed read leaves the record as it was, which the preset product name shows.
    EXPECT_FALSE(ReadVersionInfo("/bin/sh", info));
    EXPECT_FALSE(ReadVersionInfo("/no/such/file", info));
    EXPECT_EQ(info.ProductName, "kept");

    ASSERT_TRUE(ReadVersionInfo(ProgramFileName(), info));
    EXPECT_EQ(info.FileVersion, info.FileVersionEx.ToString());
    EXPECT_NE(info.FileVersionEx.Version(), 0u) << "the project version is compiled in";
    EXPECT_EQ(info.ProductName, ModuleNameNoExt());

    // Starting from the compiled block keeps the remaining fields; once registered, the changed
    // copy is what both the program and the module queries return.
    TVersionInfo mine = CompiledVersionInfo();
    mine.ProductName = "Corvane";
    mine.LegalCopyright = "(c)";
    RegisterVersionInfo(mine);
    EXPECT_EQ(ProgramVersionInfo().ProductName, "Corvane");
    EXPECT_EQ(ModuleVersionInfo().LegalCopyright, "(c)");
}

TEST(ModuleInformation, NamesTheRunningFileAndHashesIt) {
    EXPECT_EQ(ModuleFileName(), ProgramFileName());
    // The folder ends with a slash, so joining it to the name needs no separator.
    EXPECT_EQ(ModuleFolder() + ModuleName(), ModuleFileName());
    EXPECT_EQ(ModuleFolder().back(), '/');
    EXPECT_EQ(ModuleFolderSlashed(), ModuleFolder());
    EXPECT_EQ(ModuleNameNoExt(), "foundation_tests");
    EXPECT_EQ(ProgramDigest().size(), 32u);
    EXPECT_EQ(ProgramDigest(), FileMD5(ProgramFileName()));
    EXPECT_EQ(ModuleDigest(), ProgramDigest());
}

TEST(MD5, MatchesTheReferenceVectors) {
    struct Case {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // The length is passed along with the pointer, so the text isn't measured by a terminating
    // zero.
    for (const Case& c : cases)
        EXPECT_EQ(MD5Hex(c.data.data(), c.data.size()), c.digest) << c.data.size();

    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/md5-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    EXPECT_EQ(FileMD5(path), "900150983cd24fb0d6963f7d28e17f72");
    // Read in chunks, a file longer than one chunk hashes as the same bytes in one piece.
    std::string bytes(150001, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern, so swapped or
    // repeated chunks would change the digest.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    // The temporary stream is closed at the end of the statement, so all bytes are in the file
    // before it is hashed.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(FileMD5(path), MD5Hex(bytes.data(), bytes.size()));
    unlink(path);
    // A file that can't be read gives an empty digest, unlike an empty file, which has a digest of
    // its own.
    EXPECT_EQ(FileMD5(path), "");
}

TEST(BuildDate, CanBeOverriddenAndRestored) {
    const TDateTime real = GetBuildDate();
    EXPECT_GT(real, 45000.0); // after 2023
    SetBuildDate(40000.5);
    EXPECT_EQ(GetBuildDate(), 40000.5);
    // An empty optional removes the override, and the real date read at the start shows again.
    SetBuildDate(std::nullopt);
    EXPECT_EQ(GetBuildDate(), real);
}

TEST(CommandLineArgs, SplitsAtBlanksOutsideQuotes) {
    // An opening quote in the middle of a word continues it, but a closing quote ends the
    // argument: pre"fix part"rest gives "prefix part" and "rest". Quoted text is trimmed and
    // dropped when empty, and an unclosed quote runs to the end of the line.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"-AC \"/home/user/My Fonts\"  more", {"-AC", "/home/user/My Fonts", "more"}},
        {"", {}},
        {"   \t ", {}},
        {"a\tb", {"a", "b"}},
        {"\"\"", {}},
        {"pre\"fix part\"rest", {"prefix part", "rest"}},
        {"\"unterminated text ", {"unterminated text"}},
        {"\" padded \"x", {"padded", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCommandLineArgsProcessor::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLineArgs, PassesListsToTheHandlerEvenWhenEmpty) {
    std::vector<std::pair<TCommandLineArgsSource, std::vector<std::string>>> calls;
    // No handler is set yet, so this list is dropped and not kept for later; that is why three
    // calls are counted below and not four.
    TCommandLineArgsProcessor::ProcessManually(TCommandLineArgsSource::casInternal, "nobody listens");
    TCommandLineArgsProcessor::SetHandler(
        [&](TCommandLineArgsSource aSource, const std::vector<std::string>& aArgs) {
            calls.emplace_back(aSource, aArgs);
        });
    TCommandLineArgsProcessor::ProcessManually(TCommandLineArgsSource::casOtherInstance, "");
    TCommandLineArgsProcessor::ProcessManually(TCommandLineArgsSource::casOtherInstance, "x \"y z\"");
    TCommandLineArgsProcessor::ProcessDefault();
    // The handler refers to the local calls, so it must be removed before the test returns.
    TCommandLineArgsProcessor::SetHandler(nullptr);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, TCommandLineArgsSource::casOtherInstance);
    EXPECT_TRUE(calls[0].second.empty());
    EXPECT_EQ(calls[1].second, (std::vector<std::string>{"x", "y z"}));
    EXPECT_EQ(calls[2].first, TCommandLineArgsSource::casShell);
    // The arguments depend on how the tests were started, so only the absence of the program path
    // can be checked.
    for (const std::string& a : calls[2].second)
        EXPECT_NE(a, ProgramFileName()) << "the program path is excluded";
    EXPECT_STREQ(CommandLineArgsSourceName(TCommandLineArgsSource::casOtherInstance), "Other instance");
}
