/*
 * Tests the parser of application metadata and the reader of version resources in program images.
 * The fixture builds a temporary root with a host program and registry values once, and the parser
 * tests reach them through section texts. The PeVersionInfo tests use only files from the test
 * data: they read good images, refuse unsuitable ones, and feed in cut, altered and collected
 * inputs.
 */
#include "service/library/appmetadata.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

using namespace service;

namespace {

const std::string kData = std::string(CORVANE_TEST_DATA) + "/plugins/";

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// that itself.
std::string ReadFixture(const std::string& aName) {
    std::ifstream in(kData + aName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host program in a folder of its own, registered as a class server the way the host
// application registers itself.
class AppMetaDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A root of the suite's own: other suites of this program move and remove theirs.
        char pattern[] = "/tmp/corvane-appmeta-XXXXXX";
        // mkdtemp writes the final name into the array, so the pattern must be writable and is
        // copied to sRoot only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        sRoot = pattern;
        setenv("CORVANE_ROOT", sRoot.c_str(), 1);
        sFolder = sRoot + "/apps/Host/";
        std::filesystem::create_directories(sFolder);
        std::filesystem::copy_file(kData + "host.exe", sFolder + "Host.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        // Written under the machine's Software\Classes but read by Chain as HKEY_CLASSES_ROOT, so
        // the cases also cover how the parser maps that root.
        ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\CLSID\\{HOST}\\LocalServer32", true));
        ASSERT_TRUE(machine.WriteString("", sFolder + "Host.exe"));
        ASSERT_TRUE(machine.OpenKey("\\Software\\Loop", true));
        // The default value is the very expression that reads it, so expanding it never comes to
        // an end. The case of a value that names itself needs this to reach the limit of 64
        // expansions.
        ASSERT_TRUE(machine.WriteString("", "%meta1.value%"));
        ASSERT_TRUE(machine.OpenKey("\\Software\\Number", true));
        // An integer where the parser wants text, for the case that expects "Invalid data type".
        ASSERT_TRUE(machine.WriteInteger("", 5));
        platform::TRegistry user(platform::TRegHive::CurrentUser);
        ASSERT_TRUE(user.OpenKey("\\Software\\Host", true));
        // The length is given because the text holds a zero character: 14 characters of path, the
        // zero and 4 of "tail" make 19. The cases expect "/user/Host.exe", so reading has to stop
        // at the zero.
        ASSERT_TRUE(user.WriteString("", std::string("/user/Host.exe\0tail", 19)));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sRoot); }
    static std::string sRoot, sFolder;
};
std::string AppMetaDataTest::sRoot, AppMetaDataTest::sFolder;

// The chain of the shipped rows: class registration, program version, major version, places.
std::string Chain(const std::string& aMajor) {
    // The first section ends its lines with CR LF and the others with LF alone, so both forms are
    // read in one text. The host program has major version 17: aMajor "17" makes the eval section
    // true, while "16" still parses but leaves the application not installed.
    return "[meta1]\r\ntype=registry\r\nkey=HKEY_CLASSES_ROOT\\CLSID\\{HOST}\\LocalServer32\r\n"
           "action=readdefaultvalue\r\n"
           "[meta2]\ntype=module\nfile=%meta1.value%\naction=readversion\n"
           "[meta3]\ntype=eval\noperand=equals\nvalue1=" +
           aMajor +
           "\nvalue2=%meta2.major%\n"
           "[metainfo]\ntype=info\napp_install_path=%meta1.value%\n"
           "plg_install_path=%meta1.value.^extractfilepath%Plug-Ins/\nplg_install_name=corvane.plg\n";
}

} // namespace

TEST_F(AppMetaDataTest, ExpressionsExpandAndEvaluateSectionBySection) {
    const std::string host = sFolder + "Host.exe";
    // Parsing and being installed are separate results, and all four combinations occur. A missing
    // registry key or program is a good parse of an application that is not installed. A metainfo
    // section of type eval with equal values gives the reverse: installed is true, yet the parse
    // fails for want of app_install_path.
    struct Case {
        const char* what;
        std::string text;
        bool parsed;
        bool installed;
        // An empty text here means that no error at all is expected.
        std::string error; // start of the parse error
        // Compared only when the parse is expected to succeed; failing cases leave them blank.
        std::string app, plgPath, plgName;
    } cases[] = {
        {"host found", Chain("17"), true, true, "", host, sFolder + "Plug-Ins/", "corvane.plg"},
        {"other major version", Chain("16"), true, false, "", "", "", ""},
        {"metainfo of another kind", "[metainfo]\ntype=eval\noperand=equals\nvalue1=a\nvalue2=a\n", false,
         true, "Parse succeeded and metainfo section found, but no app_install_path!", "", "", ""},
        {"nequals, product parts, user key, keys in any case",
         "[a]\nTYPE=registry\nKey=hkey_current_user\\Software\\Host\naction=readdefaultvalue64\n"
         "[m]\ntype=module\nfile=" +
             host +
             "\naction=readversion\n"
             "[e]\ntype=eval\noperand=nequals\nvalue1=%m.major%.%m.minor%.%m.release%.%m.build%\nvalue2=17.0."
             "3.12\n"
             "[metainfo]\ntype=info\napp_install_path=%a.value%\nplg_install_path=%e.value1%/%e.result%\n"
             "plg_install_name=%a.value.^extractfilepath%\n",
         true, true, "", "/user/Host.exe", "17.2.0.0/True", "/user/"},
        {"missing registry key",
         "[meta1]\ntype=registry\nkey=HKEY_LOCAL_MACHINE\\Software\\Absent\n"
         "action=readdefaultvalue\n[metainfo]\ntype=info\n",
         true, false, "", "", "", ""},
        {"missing program", "[m]\ntype=module\nfile=/absent/Host.exe\naction=readversion\n", true, false, "",
         "", "", ""},
        {"section without its key", "[e]\ntype=eval\noperand=equals\nvalue1=a\n", true, false, "", "", "",
         ""},
        {"earlier sections only",
         "[meta1]\ntype=eval\noperand=equals\nvalue1=%meta2.value1%\nvalue2=x\n"
         "[meta2]\ntype=eval\noperand=equals\nvalue1=x\nvalue2=x\n",
         false, false, "EvaluateExpand failed: Section \"meta2\" does not exist!", "", "", ""},
        {"lone percent", "[e]\ntype=eval\noperand=equals\nvalue1=100%\nvalue2=x\n", false, false,
         "ExpandString \"%\" mismatch", "", "", ""},
        {"value names are case-sensitive",
         "[m]\ntype=module\nfile=" + host +
             "\naction=readversion\n[e]\ntype=eval\noperand=equals\n"
             "value1=%m.Major%\nvalue2=17\n",
         false, false, "EvaluateExpand failed: Value \"Major\" does not exist!", "", "", ""},
        {"one part", "[e]\ntype=eval\noperand=equals\nvalue1=%e%\nvalue2=x\n", false, false,
         "EvaluateExpand failed: String does not contain atleast 2 parts", "", "", ""},
        {"unknown modifier", "[e]\ntype=eval\noperand=equals\nvalue1=%e.value1.^upper%\nvalue2=x\n", false,
         false, "Unknown modifier: \"^upper\"", "", "", ""},
        {"value that names itself",
         "[meta1]\ntype=registry\nkey=HKEY_LOCAL_MACHINE\\Software\\Loop\naction=readdefaultvalue\n"
         "[e]\ntype=eval\noperand=equals\nvalue1=%meta1.value%\nvalue2=x\n",
         false, false, "ExpandString: more than 64 expansions", "", "", ""},
        {"unknown type", "[x]\ntype=folder\n", false, false,
         "AppMeta class \"folder\" does not exist for section \"x\"", "", "", ""},
        {"unknown operand", "[e]\ntype=eval\noperand=less\nvalue1=a\nvalue2=b\n", false, false,
         "Unknown operand \"less\"", "", "", ""},
        {"unknown root", "[r]\ntype=registry\nkey=HKEY_USERS\\x\naction=readdefaultvalue\n", false, false,
         "Unknown rootkey for \"HKEY_USERS\\x\"", "", "", ""},
        {"unknown action on an existing key",
         "[r]\ntype=registry\nkey=HKEY_CURRENT_USER\\Software\\Host\naction=readvalue\n", false, false,
         "Other actions \"readvalue\" not implemented yet", "", "", ""},
        {"default value of another type",
         "[r]\ntype=registry\nkey=HKEY_LOCAL_MACHINE\\Software\\Number\naction=readdefaultvalue\n", false,
         false, "Invalid data type", "", "", ""},
        {"module action", "[m]\ntype=module\nfile=x\naction=readname\n", false, false,
         "Other actions not implemented yet", "", "", ""},
        {"no metainfo", "[e]\ntype=eval\noperand=equals\nvalue1=a\nvalue2=a\n", false, false,
         "Parse succeeded, but no metainfo section found!", "", "", ""},
        {"text of the seeded rows", "[meta1]#13#10type=registry#13#10key=Software\\Orvendal\\Host 1#13#10",
         false, false, "Parse succeeded, but no metainfo section found!", "", "", ""},
        {"repeated section is read once",
         "[e]\ntype=eval\noperand=equals\nvalue1=a\nvalue2=a\n[e]\ntype=bogus\n"
         "[metainfo]\ntype=info\napp_install_path=%e.result%\nplg_install_path=p\nplg_install_name=n\n",
         true, true, "", "True", "p", "n"},
    };
    // One object goes through all cases, so anything an earlier Parse left behind would show. The
    // second case, for example, expects empty paths right after the first has filled them.
    TApplicationMetaData meta;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(meta.Parse(c.text), c.parsed);
        EXPECT_EQ(meta.AppInstalled(), c.installed);
        EXPECT_EQ(meta.LastError().substr(0, c.error.size()), c.error) << meta.LastError();
        // An empty expected start matches any message in the comparison above, so this check is
        // what catches an unexpected error.
        EXPECT_EQ(meta.LastError().empty(), c.error.empty());
        if (c.parsed) {
            EXPECT_EQ(meta.AppInstallPath(), c.app);
            EXPECT_EQ(meta.PlgInstallPath(), c.plgPath);
            EXPECT_EQ(meta.PlgInstallName(), c.plgName);
        }
    }
}

TEST_F(AppMetaDataTest, ModuleSectionOfAMissingProgramGivesDashes) {
    TApplicationMetaData meta;
    // An assertion, because the section is dereferenced below without a null check.
    ASSERT_TRUE(meta.Parse("[m]\ntype=module\nfile=/absent\naction=readversion\n"));
    std::string value;
    for (const char* name : {"major", "minor", "release", "build"}) {
        ASSERT_TRUE(meta.FindSection("m")->GetValue(name, value));
        EXPECT_EQ(value, "-");
    }
    // Value names are matched by exact case here as well, so "Major" is not found although "major"
    // is.
    EXPECT_FALSE(meta.FindSection("m")->GetValue("Major", value));
}

TEST(PeVersionInfo, ReadsTheFixedPartAndStringsOfAVersionResource) {
    foundation::TVersionInfo info;
    ASSERT_TRUE(ReadFileVersionInfo(kData + "host.exe", info));
    // File and product version differ in this image, so a reader that mixed them up would fail one
    // of the two checks.
    EXPECT_EQ(info.FileVersionEx.ToString(), "17.0.3.12");
    EXPECT_EQ(info.ProductVersionEx.ToString(), "17.2.0.0");
    EXPECT_EQ(info.CompanyName, "Corvane Test");
    EXPECT_EQ(info.ProductVersion, "17.2.0.0");
    EXPECT_EQ(info.FileType, 1u);
    // A signature after the image leaves the block readable.
    ASSERT_TRUE(ReadFileVersionInfo(kData + "installer.exe", info));
    // The shift binds tighter than the or, so the expected number is 0x100000001, with bits 0 and
    // 32 set.
    EXPECT_EQ(info.FileVersionEx.Version(), uint64_t(1) | uint64_t(1) << 32);

    // An image without version data, a file that is no image and a missing file must all give
    // false and not an exception.
    EXPECT_FALSE(ReadFileVersionInfo(kData + "noversion.exe", info));
    EXPECT_FALSE(ReadFileVersionInfo(kData + "root.pem", info));
    EXPECT_FALSE(ReadFileVersionInfo(kData + "absent.exe", info));
}

TEST(PeVersionInfo, DamagedImagesAreRefusedWithoutReadingOutside) {
    const std::string image = ReadFixture("host.exe");
    // An empty image would leave both loops with nothing to test. The cuts below have lengths 0,
    // 7, 14 and so on, short of the whole file, and each must be refused.
    ASSERT_FALSE(image.empty());
    foundation::TVersionInfo info;
    // Every cut, and every byte of the headers and the resource section set to extreme values.
    for (size_t length = 0; length < image.size(); length += 7)
        EXPECT_FALSE(ReadImageVersionInfo(std::string_view(image).substr(0, length), info)) << length;
    // Single results are not asserted, since some bytes matter and others do not. What counts is
    // that every call returns; a read outside the image would show as a crash or in a memory
    // checker.
    int read = 0;
    for (size_t pos = 0; pos < image.size(); ++pos) {
        // Skips the 512 bytes from 0x200 to 0x3FF, which saves 1536 parses.
        if (pos >= 0x200 && pos < 0x400) continue; // the code section
        // As the top byte of a little-endian field these push a value towards zero, the unsigned
        // maximum and the signed maximum, the places where offset and size sums tend to overflow.
        for (char value : {char(0x00), char(0xFF), char(0x7F)}) {
            // A fresh copy for each value, so exactly one position is altered at a time.
            std::string damaged = image;
            damaged[pos] = value;
            read += ReadImageVersionInfo(damaged, info) ? 1 : 0;
        }
    }
    EXPECT_GT(read, 0); // bytes that do not matter leave it readable
}

// The version resource fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/versionresource_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

// The result must be above zero, so a corpus folder that yields nothing fails the test instead of
// passing unnoticed. VersionResourceFuzz comes from the source included above, which is compiled
// with the replay macro already defined.
TEST(PeVersionInfo, FuzzCorpusIsReadOrRefusedCleanly) {
    EXPECT_GT(
        testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("versionresource"), VersionResourceFuzz), 0);
}
