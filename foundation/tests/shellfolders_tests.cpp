/*
 * Checks file search, masks, file name clean-up, system folders, folder picking and window
 * procedure hooks. Tests on the disk use TempTree, which points CORVANE_ROOT at a new folder
 * before the test body and puts the old value back afterwards, so system folders resolve below it.
 * Folder picking goes through the picker installed with SetFolderPicker, and the hook test sends
 * messages to a window object and watches which procedure answers.
 */
#include "foundation/shellfolders.h"
#include "foundation/windowproc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace foundation;
namespace fs = std::filesystem;

namespace {
// A fresh folder that also serves as the machine root.
class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the generated name in place of the X characters.
        char pattern[] = "/tmp/shellfolders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        const char* old = std::getenv("CORVANE_ROOT");
        // Kept apart from the value, so that a variable set to an empty string is restored as such
        // and not removed.
        fHadRoot = old != nullptr;
        if (old) fOldRoot = old;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override {
        if (fHadRoot)
            setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
        else
            unsetenv("CORVANE_ROOT");
        // With an error code remove_all does not throw when the file system refuses, so the
        // clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }
    // Creates the missing parent folders too, so a test can name a deep file directly.
    void Touch(const std::string& aRelative) {
        fs::create_directories(fs::path(fRoot + "/" + aRelative).parent_path());
        std::ofstream(fRoot + "/" + aRelative) << "x";
    }
    std::string fRoot, fOldRoot;
    bool fHadRoot = false;
};
} // namespace

TEST_F(TempTree, FindFilesWalksTwoLevelsWithFullPathsAndSkipsHiddenFolders) {
    Touch("tree/a.ttf");
    Touch("tree/.hidden.ttf");
    Touch("tree/b.otf");
    Touch("tree/sub/c.ttf");
    Touch("tree/sub/deeper/d.ttf");
    Touch("tree/.secret/e.ttf");
    fs::create_directories(fRoot + "/tree/empty.ttf"); // a folder that matches the mask
    // Points back to the top of the tree; if the search followed it, the same files would turn up
    // again below sub/loop.
    fs::create_directory_symlink(fRoot + "/tree", fRoot + "/tree/sub/loop");
    const std::string tree = fRoot + "/tree";
    // The old entry must vanish: the search replaces the list and does not append to it.
    std::vector<std::string> list{"stale"};

    // Hidden files count, but e.ttf in the hidden folder does not, nor does the folder empty.ttf.
    EXPECT_EQ(FindFiles(tree, "*.ttf", ffRecursive | ffFullPaths, list), 4);
    EXPECT_EQ(list, (std::vector<std::string>{tree + "/.hidden.ttf", tree + "/a.ttf", tree + "/sub/c.ttf",
                                              tree + "/sub/deeper/d.ttf"}));
    // Without ffFullPaths the names are relative to the folder searched, and a slash at its end
    // makes no difference.
    EXPECT_EQ(FindFiles(tree + "/", "*.ttf", ffRecursive, list), 4);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden.ttf", "a.ttf", "sub/c.ttf", "sub/deeper/d.ttf"}));
    EXPECT_EQ(FindFiles(tree, "*.*", 0, list), 3);
    EXPECT_EQ(list, (std::vector<std::string>{".hidden.ttf", "a.ttf", "b.otf"}));
    EXPECT_EQ(FindFiles(fRoot + "/missing", "*", ffRecursive, list), 0);
    EXPECT_TRUE(list.empty());
}

// Case matters, "*" may stand for nothing ("ac" fits "a*c"), "?" takes exactly one character, and
// "*.*" accepts a name without a dot.
TEST(MatchesMask, FollowsWildcards) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.ttf", "*.ttf", true},    {"a.TTF", "*.ttf", false},  {"README", "*.*", true},
        {"a.ttf", "?.ttf", true},    {"ab.ttf", "?.ttf", false}, {"abc", "a*c", true},
        {"ac", "a*c", true},         {"abd", "a*c", false},      {"x", "", false},
        {"font.pfb", "*.pf?", true}, {"aXbXc", "*X*c", true},    {"a", "**", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

// Characters are dropped, not replaced, and blanks are trimmed after that: "| padded |" first
// loses its bars, then the blanks they enclosed. If nothing remains, the name is "file".
TEST(MakeValidFileName, DropsForbiddenCharactersAndFallsBackToFile) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  Arial Bold  ", "Arial Bold"},
        {"a\"b*c/d:e<f>g?h\\i|j", "abcdefghij"},
        {" \" * / : < > ? \\ | ", "file"},
        {"", "file"},
        {"x: y", "x y"},
        {"| padded |", "padded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeValidFileName(c.text), c.expected) << c.text;
}

TEST_F(TempTree, SpecialFoldersAndFontsFolderConversions) {
    const std::string fonts = fRoot + "/fonts/";
    EXPECT_EQ(WindowsFontsFolder(), fonts);
    EXPECT_EQ(CommonAppDataPath(), fRoot + "/programdata/");
    TSystemFolders folders = SystemFolders();
    EXPECT_EQ(folders.Fonts, fonts);
    EXPECT_EQ(folders.ProgramFiles, fRoot + "/programs/");
    EXPECT_EQ(folders.Documents, DocumentsFolder());
    // The folder only has to begin with this prefix, so the test does not depend on the user's
    // name.
    EXPECT_EQ(folders.Desktop.rfind(fRoot + "/users/", 0), 0u);

    // A bare name is put into the fonts folder, a full path only loses its trailing blanks, and a
    // blank name stays empty.
    EXPECT_EQ(TShellFolders::IncludeFontsFolder("arial.ttf  "), fonts + "arial.ttf");
    EXPECT_EQ(TShellFolders::IncludeFontsFolder("/opt/x.ttf "), "/opt/x.ttf");
    EXPECT_EQ(TShellFolders::IncludeFontsFolder("   "), "");
    EXPECT_EQ(TShellFolders::ExcludeFontsFolder(fonts + "arial.ttf"), "arial.ttf");
    // Only a file directly in the fonts folder is shortened; one in a subfolder keeps its whole
    // path.
    EXPECT_EQ(TShellFolders::ExcludeFontsFolder(fonts + "sub/arial.ttf"), fonts + "sub/arial.ttf");
    EXPECT_EQ(TShellFolders::ExcludeFontsFolder("/opt/arial.ttf"), "/opt/arial.ttf");

    EXPECT_TRUE(FolderExists(fRoot));
    fs::create_directory_symlink(fRoot, fRoot + "/link");
    EXPECT_TRUE(FolderExists(fRoot + "/link"));
    Touch("file");
    EXPECT_FALSE(FolderExists(fRoot + "/file"));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_EQ(GetDriveTypeEx(""), 0);
    EXPECT_EQ(GetDriveTypeEx("  "), 0);
    EXPECT_GE(GetDriveTypeEx(fRoot), 2);
    EXPECT_EQ(GetTempFolder().back(), '/');
    EXPECT_LE(GetTickCount64(), GetTickCount64());
}

namespace {
// Answers in place of a dialog and records what it was asked.
class FakePicker : public IFolderPicker {
public:
    bool PickFolder(std::string& aFolder, const std::string& aTitle) override {
        // The parameter is both the starting folder and the result, so it must be saved before the
        // pick overwrites it.
        fStartedAt = aFolder;
        fTitle = aTitle;
        if (fCancel) return false;
        aFolder = fPick;
        return true;
    }
    void ShowError(const std::string& aMessage) override { fErrors.push_back(aMessage); }
    std::string fPick, fStartedAt, fTitle;
    bool fCancel = false;
    std::vector<std::string> fErrors;
};
} // namespace

TEST_F(TempTree, SelectFolderRejectsAPickThatNoLongerExists) {
    FakePicker picker;
    std::string folder = "/start";
    EXPECT_FALSE(SelectFolder(folder, "Pick")) << "no picker: cancelled";
    SetFolderPicker(&picker);

    picker.fPick = fRoot + "/gone";
    EXPECT_FALSE(SelectFolder(folder, "Pick"));
    // A refused pick leaves the caller's folder as it was.
    EXPECT_EQ(folder, "/start");
    EXPECT_EQ(picker.fErrors,
              (std::vector<std::string>{"The selected folder is not valid. Please try again."}));

    picker.fPick = fRoot;
    EXPECT_TRUE(SelectFolder(folder, "Pick"));
    EXPECT_EQ(folder, fRoot);
    EXPECT_EQ(picker.fTitle, "Pick");

    picker.fCancel = true;
    EXPECT_FALSE(SelectFolder(folder, "Pick"));
    // Still the one error from before: cancelling shows none.
    EXPECT_EQ(picker.fErrors.size(), 1u);

    picker.fCancel = false;
    picker.fPick = fRoot + "/gone";
    TSelectFolderEx select;
    EXPECT_TRUE(select.SelectSingleDirectory("/x", "t")) << "no existence check";
    EXPECT_EQ(select.fFolder, fRoot + "/gone");
    EXPECT_EQ(picker.fStartedAt, "/x");
    // The picker is a local object, so its pointer must not stay installed after the test.
    SetFolderPicker(nullptr);
}

namespace {
// Stands for the window's own procedure. Its result 7 differs from the hook's 1, so a reply tells
// who handled the message.
class Recorder : public TWindowProcedure {
public:
    void Dispatch(TMessage& aMessage) override {
        ++fCount;
        aMessage.Result = 7;
    }
    int fCount = 0;
};

// Answers one message itself and leaves the rest to the base class, which passes them to the
// previous procedure.
class CopyDataHook : public TWindowProcHook {
public:
    using TWindowProcHook::TWindowProcHook;
    int fSeen = 0;

protected:
    void WndProc(TMessage& aMessage) override {
        if (aMessage.Msg == 0x004A) {
            ++fSeen;
            aMessage.Result = 1;
            return;
        }
        TWindowProcHook::WndProc(aMessage);
    }
};
} // namespace

TEST(WindowProcHook, EnablingTwiceInstallsOnceAndDisablingRestoresThePreviousProcedure) {
    Recorder original;
    TWindowHandle window(&original);
    {
        CopyDataHook hook(&window);
        EXPECT_EQ(window.Procedure(), &original) << "starts disabled";
        hook.Enable();
        TWindowProcedure* installed = window.Procedure();
        EXPECT_NE(installed, &original);
        // If this call saved the installed procedure as the previous one, forwarded messages would
        // come back to the hook and never reach the original.
        hook.Enable();
        EXPECT_EQ(window.Procedure(), installed);

        EXPECT_EQ(window.Send(0x004A), 1);
        EXPECT_EQ(window.Send(0x0010), 7) << "other messages reach the old procedure with its result";
        EXPECT_EQ(hook.fSeen, 1);
        EXPECT_EQ(original.fCount, 1);

        hook.Disable();
        EXPECT_EQ(window.Procedure(), &original);
        hook.Disable();
        EXPECT_EQ(window.Procedure(), &original);
        // Enabled once more so that the destructor has something to undo.
        hook.Enable();
    }
    EXPECT_EQ(window.Procedure(), &original) << "destroying the hook disables it";
}
