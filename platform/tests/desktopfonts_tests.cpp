/*
 * Exercises how font files in folders become registry values and fontconfig entries. Most tests
 * run on a TTestDesktop, a per-test desktop whose top folder holds the home, config and runtime
 * places; they copy real fonts into its folders, call the platform functions, then read the result
 * back from a registry hive or from fontconfig's own listing. Folder state flows to the registry
 * through SyncFontsKey, directly or driven by TFontFolderFollower, and to other programs through
 * the fontconfig include, which is written before a test expects installed or session fonts to be
 * listed. The switch tests work without that fixture and change process-wide environment
 * variables, which they set again at the end. The last test feeds stored seed files to the font
 * reader.
 */
#include "foundation/testing/waituntil.h"
#include "platform/fonts.h"
#include "platform/registry.h"
#include "platform/tests/testdesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::testing::TTestDesktop;

// Ends with a slash because file names are appended to it directly.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
// Held without a leading backslash, the form handed to SyncFontsKey and the follower; direct
// OpenKey calls in these tests put one in front.
const std::string kKey = "Software\\Test\\Fonts";

// Reads the test key of one hive into a map, so that a whole key can be compared in one step
// whatever order the values come in. A key that cannot be opened or read gives an empty map, the
// same as a key without values.
std::map<std::string, std::string> KeyValues(platform::TRegHive aHive) {
    platform::TRegistry reg(aHive);
    std::vector<std::pair<std::string, std::string>> values;
    std::map<std::string, std::string> out;
    if (reg.OpenKey("\\" + kKey, false) && reg.ReadStrings(values))
        for (auto& [name, data] : values)
            out[name] = data;
    return out;
}

// Gives each test a desktop of its own and takes it down afterwards, so fonts and keys of one test
// do not count in the next.
class DesktopFontsTest : public ::testing::Test {
protected:
    // The skip returns before the desktop is made, and googletest then leaves out the test body
    // but still calls TearDown. TearDown therefore has to cope with an empty fDesktop, which
    // reset() does.
    void SetUp() override {
        if (!fs::exists(kDejaVu + "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        fDesktop = std::make_unique<TTestDesktop>();
    }
    // Fonts loaded with AddFontResourceEx belong to the process, not to the fixture, and a test
    // may end with one still loaded. They are cleared while the desktop that holds their files
    // still exists.
    void TearDown() override {
        platform::ClearProcessFonts();
        fDesktop.reset();
    }
    // Throws when the target exists already or its folder is missing, so tests create subfolders
    // first and never copy twice to one name.
    void CopyFont(const std::string& aName, const std::string& aTo) { fs::copy_file(kDejaVu + aName, aTo); }
    std::unique_ptr<TTestDesktop> fDesktop;
};

TEST_F(DesktopFontsTest, MachineFoldersAreFontconfigsWithoutTheUsersAndOurOwn) {
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    // The include is already written here, so fontconfig knows the installed and session folders
    // too; neither may come back as a machine folder, or the program would follow its own fonts.
    EXPECT_EQ(platform::MachineFontFolders(),
              (std::vector<std::string>{fDesktop->FolderA(), fDesktop->FolderB()}));
    EXPECT_EQ(platform::UserFontsFolder(), fDesktop->Top() + "/home/.local/share/fonts");
    EXPECT_EQ(platform::SessionFontsFolder(), fDesktop->Top() + "/runtime/corvane/fonts");
    // Followed means below a machine folder, at any depth, or in the user's folder. The installed
    // folder is refused although fontconfig lists it, and so is a path that merely shares the
    // desktop's top folder.
    EXPECT_TRUE(platform::IsFollowedFontFile(fDesktop->FolderA() + "/sub/x.ttf"));
    EXPECT_TRUE(platform::IsFollowedFontFile(platform::UserFontsFolder() + "/x.ttf"));
    EXPECT_FALSE(platform::IsFollowedFontFile(platform::InstalledFontsFolder() + "/x.ttf"));
    EXPECT_FALSE(platform::IsFollowedFontFile(fDesktop->Top() + "/ab/x.ttf"));
}

TEST_F(DesktopFontsTest, IncludeIsWrittenOnceAndListsBothFolders) {
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    const std::string path = platform::FontconfigIncludePath();
    EXPECT_EQ(path, fDesktop->Top() + "/config/fontconfig/conf.d/69-corvane-folders.conf");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<dir>" + platform::InstalledFontsFolder() + "</dir>"), std::string::npos) << text;
    EXPECT_NE(text.find("<dir>" + platform::SessionFontsFolder() + "</dir>"), std::string::npos) << text;
    // Unchanged text is not written again.
    struct stat before {
    }, after{};
    // The inode number identifies the file behind the path. Had the second call put a new file in
    // its place, the number would be expected to differ.
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// Root's service too writes into its own account's configuration; without XDG_CONFIG_HOME that is
// ~/.config. The include goes when the service stops with nothing to list, and stays while the
// installed fonts it lists are there.
TEST_F(DesktopFontsTest, IncludeBelongsToTheServiceAccountAndGoesWhenItListsNothing) {
    // Without the variable the path has to be derived from the home folder, which on the test
    // desktop is Top()/home.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::FontconfigIncludePath(),
              fDesktop->Top() + "/home/.config/fontconfig/conf.d/69-corvane-folders.conf");
    // Put back before anything is written, so that the include lands in the desktop's config
    // folder, the one fontconfig is asked about below.
    setenv("XDG_CONFIG_HOME", (fDesktop->Top() + "/config").c_str(), 1);
    const std::string path = platform::FontconfigIncludePath();
    EXPECT_EQ(path, fDesktop->Top() + "/config/fontconfig/conf.d/69-corvane-folders.conf");

    ASSERT_TRUE(platform::WriteFontconfigInclude());
    // One file in the installed folder is enough to keep the include: the release then returns
    // false and leaves it in place.
    CopyFont("DejaVuSerif.ttf", platform::InstalledFontsFolder() + "/Serif.ttf");
    EXPECT_FALSE(platform::ReleaseFontconfigInclude());
    EXPECT_TRUE(fs::exists(path)) << "installed fonts stay usable after the service stops";
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Serif"));

    fs::remove(platform::InstalledFontsFolder() + "/Serif.ttf");
    // With the installed folder empty again the include lists nothing of use, so the release
    // deletes it and reports true.
    EXPECT_TRUE(platform::ReleaseFontconfigInclude());
    EXPECT_FALSE(fs::exists(path));
    // A file of the same name that is not ours stays.
    std::ofstream(path) << "<fontconfig/>";
    // False covers two outcomes that both leave a file behind: an include that is still needed, as
    // above, and a foreign file that must not be deleted.
    EXPECT_FALSE(platform::ReleaseFontconfigInclude());
    EXPECT_TRUE(fs::exists(path));
    // Even when the test runs as root, nothing may appear in the system-wide configuration.
    EXPECT_FALSE(fs::exists("/etc/fonts/conf.d/69-corvane-folders.conf"));
}

TEST_F(DesktopFontsTest, SyncWritesOneValuePerFaceAndFollowsRemovals) {
    const std::string a = fDesktop->FolderA(), b = fDesktop->FolderB();
    CopyFont("DejaVuSans.ttf", a + "/DejaVuSans.ttf");
    // The subfolder shows that the walk goes below the folders it is given.
    fs::create_directories(b + "/deeper");
    CopyFont("DejaVuSans-Bold.ttf", b + "/deeper/Bold.ttf");
    // The same face twice gets a second name; a file that is no font gets none.
    CopyFont("DejaVuSans.ttf", b + "/Again.ttf");
    std::ofstream(a + "/notes.txt") << "not a font";
    // An empty file with a font's extension: the extension alone must not earn a value, the file
    // has to yield a face.
    std::ofstream(a + "/empty.ttf");
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\" + kKey, true));
        // Values of other folders, or bare names, are not the follower's.
        ASSERT_TRUE(reg.WriteString("Kept (TrueType)", "kept.ttf"));
        ASSERT_TRUE(reg.WriteString("Elsewhere (TrueType)", "/nowhere/gone.ttf"));
        // Lies under a followed folder but its file does not exist, which makes it the one value
        // the sync has to remove.
        ASSERT_TRUE(reg.WriteString("Stale (TrueType)", a + "/gone.ttf"));
    }
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    platform::TFontKeySync sync = platform::SyncFontsKey(reg, kKey, {a, b});
    EXPECT_TRUE(sync.Ok);
    // Three added: Sans from a, its copy from b, and Bold from b/deeper. One removed: the stale
    // entry. The two text and empty files count for nothing, and the values pointing elsewhere
    // stay untouched.
    EXPECT_EQ(sync.Added, 3u);
    EXPECT_EQ(sync.Removed, 1u);
    const std::map<std::string, std::string> expected = {
        {"Kept (TrueType)", "kept.ttf"},
        {"Elsewhere (TrueType)", "/nowhere/gone.ttf"},
        {"DejaVu Sans (TrueType)", a + "/DejaVuSans.ttf"},
        {"DejaVu Sans (TrueType)(1)", b + "/Again.ttf"},
        {"DejaVu Sans Bold (TrueType)", b + "/deeper/Bold.ttf"},
    };
    // Comparing the whole map also catches extra values, which the counts alone would not tie to a
    // name. The copy in a holds the plain name and the one in b gets "(1)" after the suffix.
    EXPECT_EQ(KeyValues(platform::TRegHive::LocalMachine), expected);

    // Nothing changed: nothing written.
    sync = platform::SyncFontsKey(reg, kKey, {a, b});
    // Both counts are unsigned, so a sum of zero means that neither an addition nor a removal took
    // place.
    EXPECT_EQ(sync.Added + sync.Removed, 0u);

    fs::remove(b + "/Again.ttf");
    sync = platform::SyncFontsKey(reg, kKey, {a, b});
    // Only the copy's value goes; the face in a keeps its plain name, so no value has to be
    // renamed.
    EXPECT_EQ(sync.Removed, 1u);
    EXPECT_EQ(KeyValues(platform::TRegHive::LocalMachine).count("DejaVu Sans (TrueType)(1)"), 0u);
}

TEST_F(DesktopFontsTest, CollectionIsOneValueNamingEveryFace) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (!fs::exists(cjk)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    // A link avoids copying the large collection, and the registry value is expected to hold the
    // link's path, not the path it points to.
    fs::create_symlink(cjk, fDesktop->FolderA() + "/cjk.ttc");
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    {
        // Values of an earlier version, one per face: replaced by the file's one value.
        platform::TRegistry old(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(old.OpenKey("\\" + kKey, true));
        ASSERT_TRUE(old.WriteString("Noto Sans CJK JP (TrueType)", fDesktop->FolderA() + "/cjk.ttc"));
        ASSERT_TRUE(old.WriteString("Noto Sans CJK KR (TrueType)", fDesktop->FolderA() + "/cjk.ttc"));
    }
    platform::TFontKeySync sync = platform::SyncFontsKey(reg, kKey, {fDesktop->FolderA()});
    // Both old values name an existing file, so they are removed for their form, not because the
    // file is gone.
    EXPECT_EQ(sync.Removed, 2u);
    // The faces as fontconfig sees them serve as the reference. More than one is required, since
    // with a single face the test would say nothing about collections.
    const std::vector<std::string> fullNames = TTestDesktop::FcList("%{fullname[0]}");
    ASSERT_GT(fullNames.size(), 1u);
    // Several values for one file would read as copies of one font installed twice.
    EXPECT_EQ(sync.Added, 1u);
    const auto values = KeyValues(platform::TRegHive::LocalMachine);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->second, fDesktop->FolderA() + "/cjk.ttc");
    const std::string& name = values.begin()->first;
    // The last 11 characters, " (TrueType)", are cut off and the rest is wrapped in " & " on both
    // sides. Each face is searched with the same separators, so it must match a whole entry: a
    // name that is merely the beginning of a longer one, as "Sans" is of "Sans Bold", does not
    // pass.
    for (const std::string& face : fullNames)
        EXPECT_NE((" & " + name.substr(0, name.size() - 11) + " & ").find(" & " + face + " & "),
                  std::string::npos)
            << face << " in " << name;
    EXPECT_EQ(name.substr(name.size() - 11), " (TrueType)");
}

// Users sort their fonts into folders: the user's folder is walked to the bottom, while the machine's
// walk still leaves it out.
TEST_F(DesktopFontsTest, TheUsersSubfoldersReachTheUsersKeyOnly) {
    const std::string user = platform::UserFontsFolder();
    fs::create_directories(user + "/sans/bold");
    CopyFont("DejaVuSans.ttf", user + "/Sans.ttf");
    CopyFont("DejaVuSans-Bold.ttf", user + "/sans/bold/Bold.ttf");
    platform::TRegistry reg(platform::TRegHive::CurrentUser);
    // One font at the top and one two levels down, both written to the user's hive.
    EXPECT_EQ(platform::SyncFontsKey(reg, kKey, {user}).Added, 2u);
    EXPECT_EQ(
        KeyValues(platform::TRegHive::CurrentUser),
        (std::map<std::string, std::string>{{"DejaVu Sans (TrueType)", user + "/Sans.ttf"},
                                            {"DejaVu Sans Bold (TrueType)", user + "/sans/bold/Bold.ttf"}}));
    platform::TRegistry machine(platform::TRegHive::LocalMachine);
    // The home folder contains the user's font folder, so a plain walk from here would find both
    // fonts. An empty machine key shows that the walk leaves that folder out even when it starts
    // above it.
    platform::SyncFontsKey(machine, kKey, {fDesktop->Top() + "/home"});
    EXPECT_TRUE(KeyValues(platform::TRegHive::LocalMachine).empty());
}

TEST_F(DesktopFontsTest, FollowerKeepsBothKeysInStepWithTheFolders) {
    CopyFont("DejaVuSans.ttf", fDesktop->FolderA() + "/Sans.ttf");
    platform::TFontFolderFollower follower(kKey);
    follower.Start();
    // The first sync is finished when Start returns, so the next check can read the key without
    // waiting.
    EXPECT_EQ(follower.SyncCount(), 1u);
    EXPECT_EQ(KeyValues(platform::TRegHive::LocalMachine).count("DejaVu Sans (TrueType)"), 1u);

    // Added by hand into a new subfolder, and into the user's folder.
    fs::create_directories(fDesktop->FolderB() + "/new");
    CopyFont("DejaVuSansMono.ttf", fDesktop->FolderB() + "/new/Mono.ttf");
    CopyFont("DejaVuSerif.ttf", platform::UserFontsFolder() + "/Serif.ttf");
    // Changes are picked up in the background, so the key is polled; ten seconds is the upper
    // limit, not the usual wait.
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [] { return KeyValues(platform::TRegHive::LocalMachine).count("DejaVu Sans Mono (TrueType)"); },
        std::chrono::seconds(10)));
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [] { return KeyValues(platform::TRegHive::CurrentUser).count("DejaVu Serif (TrueType)"); },
        std::chrono::seconds(10)));
    // Checked after both new fonts have arrived, when the follower has demonstrably handled the
    // user's file and put it in the other hive.
    EXPECT_EQ(KeyValues(platform::TRegHive::LocalMachine).count("DejaVu Serif (TrueType)"), 0u);

    fs::remove(fDesktop->FolderA() + "/Sans.ttf");
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [] { return !KeyValues(platform::TRegHive::LocalMachine).count("DejaVu Sans (TrueType)"); },
        std::chrono::seconds(10)));
    // Stopped while the desktop still exists, before TearDown lets go of it.
    follower.Stop();
}

TEST_F(DesktopFontsTest, InstalledAndSessionFontsReachFcList) {
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    // The baseline: without it, a DejaVu Serif visible from outside the test desktop could make
    // the next check pass by itself.
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Serif"));
    CopyFont("DejaVuSerif.ttf", platform::InstalledFontsFolder() + "/Serif.ttf");
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Serif"));

    // A public resource is listed while it is loaded, however often.
    const std::string mono = fDesktop->Top() + "/home/Mono.ttf";
    CopyFont("DejaVuSansMono.ttf", mono);
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Sans Mono"));
    // Loads are counted. After two loads the first removal leaves the font listed, and the second
    // takes it away.
    ASSERT_EQ(platform::AddFontResourceEx(mono, 0), 1);
    ASSERT_EQ(platform::AddFontResourceEx(mono, 0), 1);
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Sans Mono"));
    ASSERT_TRUE(platform::RemoveFontResourceEx(mono, 0));
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Sans Mono"));
    ASSERT_TRUE(platform::RemoveFontResourceEx(mono, 0));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Sans Mono"));
    // Private resources stay the process's own.
    ASSERT_EQ(platform::AddFontResourceEx(mono, platform::FR_PRIVATE), 1);
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Sans Mono"));
}

// Loading a font into the session that fontconfig already lists (installed, the machine's, the
// user's) adds no second path to it: every program's font menu names each face once.
TEST_F(DesktopFontsTest, AFontFontconfigListsIsListedOnceWhileLoaded) {
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    fs::create_directories(platform::UserFontsFolder());
    const std::string installed = platform::InstalledFontsFolder() + "/Serif.ttf";
    fs::create_directories(fDesktop->FolderA() + "/sub");
    const std::string machine = fDesktop->FolderA() + "/sub/Mono.ttf";
    const std::string user = platform::UserFontsFolder() + "/Bold.ttf";
    // The one file of the four that fontconfig would not find by itself, so loading it does have
    // to add a path.
    const std::string elsewhere = fDesktop->Top() + "/home/Sans.ttf";
    CopyFont("DejaVuSerif.ttf", installed);
    CopyFont("DejaVuSansMono.ttf", machine);
    CopyFont("DejaVuSans-Bold.ttf", user);
    CopyFont("DejaVuSans.ttf", elsewhere);
    for (const std::string& file : {installed, machine, user, elsewhere})
        ASSERT_EQ(platform::AddFontResourceEx(file, 0), 1) << file;
    // A multiset keeps duplicates, so a face reachable by two paths would show up as a second
    // equal entry; a set would hide it.
    std::multiset<std::string> listed;
    for (const std::string& family : TTestDesktop::FcList("%{family[0]}|%{style[0]}"))
        listed.insert(family);
    EXPECT_EQ(listed, (std::multiset<std::string>{"DejaVu Serif|Book", "DejaVu Sans Mono|Book",
                                                  "DejaVu Sans|Bold", "DejaVu Sans|Book"}));
    // Removal has to succeed for the three already listed files as well: their loads are recorded
    // even though they added no path.
    for (const std::string& file : {installed, machine, user, elsewhere})
        ASSERT_TRUE(platform::RemoveFontResourceEx(file, 0)) << file;
}

// The session's fonts are what every program of the desktop gets from fontconfig: the machine's, the
// user's, the installed and the loaded ones, each face once, and a variable font by its instances.
TEST_F(DesktopFontsTest, SessionEnumerationListsEveryFaceFontconfigServes) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::string inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    if (!fs::exists(cjk)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    if (!fs::exists(inter)) GTEST_SKIP() << "fonts-inter-variable is not installed";
    ASSERT_TRUE(platform::WriteFontconfigInclude());
    CopyFont("DejaVuSans.ttf", fDesktop->FolderA() + "/Sans.ttf");
    fs::create_symlink(cjk, fDesktop->FolderB() + "/cjk.ttc");
    fs::create_symlink(inter, fDesktop->FolderB() + "/Inter.ttf");
    fs::create_directories(platform::UserFontsFolder());
    CopyFont("DejaVuSerif.ttf", platform::UserFontsFolder() + "/Serif.ttf");
    CopyFont("DejaVuSansMono.ttf", platform::InstalledFontsFolder() + "/Mono.ttf");
    const std::string loaded = fDesktop->Top() + "/home/Bold.ttf";
    CopyFont("DejaVuSans-Bold.ttf", loaded);
    // Lies outside the listed folders and so reaches fontconfig by being loaded, the fourth source
    // beside machine, user and installed fonts.
    ASSERT_EQ(platform::AddFontResourceEx(loaded, 0), 1);

    // fc-list over the same configuration: one line per face and named instance, the default of a
    // variable font standing for itself ("variable" true) aside.
    std::multiset<std::string> served;
    // A line reads like "False|Inter|Thin". Those starting with "True|" are dropped, and the rest
    // lose the part up to the first bar, leaving "Inter|Thin".
    for (const std::string& line : TTestDesktop::FcList("%{variable}|%{family[0]}|%{style[0]}"))
        if (line.rfind("True|", 0) != 0) served.insert(line.substr(line.find('|') + 1));
    std::multiset<std::string> listed;
    for (const platform::TFontFace& face : platform::EnumFontFaces()) {
        // The style is what follows the family and one space in the full name: "Inter Semi Bold"
        // with the family "Inter" gives "Semi Bold". Equal names give an empty style, and the size
        // check keeps substr within the string.
        std::string style =
            face.FullName.size() > face.FaceName.size() ? face.FullName.substr(face.FaceName.size() + 1) : "";
        // Instance 0 marks a face that is not a named instance, so its style is blanked: DejaVu
        // Sans Bold is recorded as "DejaVu Sans|".
        if (face.Instance == 0) style = "";
        listed.insert(face.FaceName + "|" + style);
    }
    // Static faces carry their style in the full name only; compare the families and instances.
    std::multiset<std::string> servedFamilies, listedFamilies;
    // Multisets again, so the number of entries per family has to agree, not just the family
    // names. A variable font listed once instead of once per instance would fail here.
    for (const std::string& s : served)
        servedFamilies.insert(s.substr(0, s.find('|')));
    for (const std::string& s : listed)
        listedFamilies.insert(s.substr(0, s.find('|')));
    EXPECT_EQ(listedFamilies, servedFamilies);
    for (const char* instance : {"Inter|Thin", "Inter|Regular", "Inter|Black", "Inter|Semi Bold"})
        EXPECT_EQ(listed.count(instance), 1u) << instance;
    // An entry with an empty style could only come from a face with instance 0 or without a style
    // of its own, which is how the variable font's default would appear.
    EXPECT_EQ(listed.count("Inter|"), 0u) << "the variable font's own face is listed besides its instances";
    ASSERT_TRUE(platform::RemoveFontResourceEx(loaded, 0));
}

TEST_F(DesktopFontsTest, RemovalIsJudgedByTheFoldersMode) {
    const std::string b = fDesktop->FolderB();
    CopyFont("DejaVuSans.ttf", b + "/Sans.ttf");
    // The starting point: in a folder the process may write to, the file can be removed.
    EXPECT_TRUE(platform::MayRemoveFile(b + "/Sans.ttf"));
    // Read-only for everyone, root included.
    fs::permissions(b, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Removing a file changes its folder, so the folder's write permission decides. Root may
    // bypass mode bits, so a mere access check would answer true for it; the expected answer is
    // false for root too.
    EXPECT_FALSE(platform::MayRemoveFile(b + "/Sans.ttf"));
    EXPECT_FALSE(platform::MayRemoveFile(b + "/missing.ttf"));
    // Giving files to another account takes root's rights, so this part is left out for ordinary
    // users.
    if (geteuid() == 0) {
        // Another account's folder, writable by all but sticky, with another account's file.
        fs::permissions(b, fs::perms::all | fs::perms::sticky_bit);
        ASSERT_EQ(chown(b.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((b + "/Sans.ttf").c_str(), 65534, 65534), 0);
        // In a sticky folder a file may be removed by its own owner or the folder's owner. Neither
        // is the caller here, and root's power to delete it regardless must not turn the answer to
        // true.
        EXPECT_FALSE(platform::MayRemoveFile(b + "/Sans.ttf"));
        ASSERT_EQ(chown((b + "/Sans.ttf").c_str(), 0, 0), 0);
        // The folder still belongs to the other account; owning the file is enough.
        EXPECT_TRUE(platform::MayRemoveFile(b + "/Sans.ttf"));
    }
}

TEST(DesktopFontsSwitch, OnlyTheDefaultRootOrAnExplicitSwitchTakesPart) {
    // A null pointer stands for an unset variable and "" for one that is set but empty. The last
    // row needs that difference: an empty switch does not turn the feature on for a root of its
    // own.
    struct TCase {
        const char* Switch;
        const char* Root;
        bool Enabled;
    } const cases[] = {
        {nullptr, nullptr, true}, {nullptr, "/tmp/some-root", false}, {"1", "/tmp/some-root", true},
        {"0", nullptr, false},    {"", "/tmp/some-root", false},
    };
    // Copied into strings because the pointer from getenv may no longer hold once setenv or
    // unsetenv changes the variable.
    const std::string oldSwitch =
        std::getenv("CORVANE_DESKTOP_FONTS") ? std::getenv("CORVANE_DESKTOP_FONTS") : "";
    const std::string oldRoot = std::getenv("CORVANE_ROOT") ? std::getenv("CORVANE_ROOT") : "";
    for (const TCase& c : cases) {
        c.Switch ? setenv("CORVANE_DESKTOP_FONTS", c.Switch, 1) : unsetenv("CORVANE_DESKTOP_FONTS");
        c.Root ? setenv("CORVANE_ROOT", c.Root, 1) : unsetenv("CORVANE_ROOT");
        EXPECT_EQ(platform::DesktopFontsEnabled(), c.Enabled)
            << (c.Switch ? c.Switch : "(unset)") << " " << (c.Root ? c.Root : "(unset)");
    }
    setenv("CORVANE_DESKTOP_FONTS", oldSwitch.c_str(), 1);
    setenv("CORVANE_ROOT", oldRoot.c_str(), 1);
}

TEST(DesktopFontsSwitch, WithoutTheSwitchAClientFollowsTheChoiceTheRunningServiceRecorded) {
    const std::string oldSwitch =
        std::getenv("CORVANE_DESKTOP_FONTS") ? std::getenv("CORVANE_DESKTOP_FONTS") : "";
    const std::string oldRoot = std::getenv("CORVANE_ROOT") ? std::getenv("CORVANE_ROOT") : "";
    // The process id keeps test runs going on at the same time out of each other's root.
    const fs::path root = fs::temp_directory_path() / ("desktopfonts-record-" + std::to_string(getpid()));
    fs::create_directories(root);
    setenv("CORVANE_ROOT", root.c_str(), 1);
    // A service started with the switch on a root of its own; its client starts without it.
    setenv("CORVANE_DESKTOP_FONTS", "1", 1);
    // The record is made by this process, which therefore plays the running service for the checks
    // that follow.
    ASSERT_TRUE(platform::RecordDesktopFontsChoice());
    unsetenv("CORVANE_DESKTOP_FONTS");
    // With a root set and no switch the default is off, as the table in the previous test shows,
    // so true can only come from the record.
    EXPECT_TRUE(platform::DesktopFontsEnabled());
    // The client's own switch still decides.
    setenv("CORVANE_DESKTOP_FONTS", "0", 1);
    EXPECT_FALSE(platform::DesktopFontsEnabled());
    unsetenv("CORVANE_DESKTOP_FONTS");
    // A record whose service has ended counts for nothing: the root's default again.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    {
        platform::TRegistry registry(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Corvane\\DesktopFonts", false));
        // The record holds a process id and the choice, for example "4711 1". The choice stays on,
        // so the false expected below is due to the ended process alone.
        ASSERT_TRUE(registry.WriteString("Service", std::to_string(ended) + " 1"));
    }
    EXPECT_FALSE(platform::DesktopFontsEnabled());
    setenv("CORVANE_DESKTOP_FONTS", oldSwitch.c_str(), 1);
    setenv("CORVANE_ROOT", oldRoot.c_str(), 1);
    fs::remove_all(root);
}

TEST(FontFacesFuzzCorpus, SeedsAreReadWithoutHarm) {
    // Taken from the source tree through a path the build defines, so the test does not depend on
    // the working directory.
    const fs::path corpus = fs::path(CORVANE_SOURCE_DIR) / "platform/fuzz/corpus/fontfaces";
    size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto faces = platform::ReadFontFaces(bytes.data(), bytes.size());
        // Every seed has to yield exactly one face; the assertion also guards the access to
        // faces[0].
        ASSERT_EQ(faces.size(), 1u) << entry.path();
        EXPECT_EQ(faces[0].FullName, "Seed Face");
        ++seeds;
    }
    // An empty corpus folder would run the loop zero times and pass, so a minimum number of seeds
    // is required.
    EXPECT_GE(seeds, 2u);
}

} // namespace
