/*
 * Drives a TSharedModule whose settings live in a map and whose two dialog hooks record their text
 * instead of showing anything. The fixture builds application, settings and module in that order,
 * and each test changes the canned answer or sets handlers before it calls the module. Results are
 * read from the module's return values, the recorded texts and the raw strings left in the
 * settings map. Font limits, remembered confirmations, dropped files, themes, edit actions and the
 * action list are covered this way. The rating images and the search for the utility program are
 * free functions and are tested without the fixture.
 */
#include "app/ui/shared.h"

#include "widgettestapp.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace app {
namespace {

namespace fs = std::filesystem;

// Each value is kept as text under "section/name", so a test can check exactly what was written,
// such as "warnings/installmanyfonts" holding "1". A key that was never written gives the caller's
// default.
class TMemorySettings : public ISharedSettings {
public:
    std::map<std::string, std::string> Values;
    bool ReadBool(const std::string& s, const std::string& n, bool d) override {
        auto it = Values.find(s + "/" + n);
        // Only the text "1" reads as true; another stored text is false, and the default counts
        // only when the key is missing.
        return it == Values.end() ? d : it->second == "1";
    }
    void WriteBool(const std::string& s, const std::string& n, bool v) override { Values[s + "/" + n] = v ? "1" : "0"; }
    int32_t ReadInteger(const std::string& s, const std::string& n, int32_t d) override {
        auto it = Values.find(s + "/" + n);
        // std::stoi throws on text that does not start with a number, so a test that fills Values
        // by hand must store digits here.
        return it == Values.end() ? d : std::stoi(it->second);
    }
    void WriteInteger(const std::string& s, const std::string& n, int32_t v) override { Values[s + "/" + n] = std::to_string(v); }
    std::string ReadString(const std::string& s, const std::string& n, const std::string& d) override {
        auto it = Values.find(s + "/" + n);
        return it == Values.end() ? d : it->second;
    }
    void WriteString(const std::string& s, const std::string& n, const std::string& v) override { Values[s + "/" + n] = v; }
};

// Members are built in the order they are declared, so settings must stay above module, which is
// constructed from it. The constructor body then sets the hooks, when the module already exists.
struct TSharedFixture : TWidgetTestAppFirst, ::testing::Test {
    TSharedFixture() {
        // The hook reads answer at the moment of the call, so a test can change the reply between
        // two operations.
        module.fAskWarning = [this](QWidget*, const std::string& aCaption, const std::string& aMessage, TMsgDlgType,
                                    int aBeep, bool aYesNo) {
            asked.push_back(aCaption + " | " + aMessage);
            EXPECT_EQ(aBeep, MB_ICONEXCLAMATION);
            EXPECT_TRUE(aYesNo);
            return answer;
        };
        module.fShowMessage = [this](const std::string& aMessage, TMsgDlgType) { messages.push_back(aMessage); };
    }
    QApplication& application = WidgetTestApp(); // before any widget or action
    TMemorySettings settings;
    TSharedModule module{settings};
    // The second value is the show-again choice: true is stored as "1" and false as "0" under the
    // warning's name.
    TWarningResult answer{mrYes, true};
    std::vector<std::string> asked, messages;
};

TEST_F(TSharedFixture, LargeFontOperationsAreConfirmedOrRefused) {
    // The question starts above 100, so 100 passes silently and 101 asks. Above 5000 the install
    // is refused with a message, whatever the canned answer is.
    EXPECT_TRUE(module.VerifyFontOperation(100, service::foInstall));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(module.VerifyFontOperation(101, service::foInstall));
    EXPECT_EQ(asked, std::vector<std::string>{"Confirm install 101 fonts | You are about to install more than 100 fonts. Continue?"});
    EXPECT_FALSE(module.VerifyFontOperation(5001, service::foInstall));
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot install more than 5000 fonts at once"});
    EXPECT_FALSE(module.VerifyFontOperation(5001, service::foLoadTemp));
    EXPECT_EQ(messages.back(), "Cannot temporary load more than 5000 fonts at once");
    // Uninstalling is only ever confirmed; a No refuses and stores nothing.
    answer = {mrNo, false};
    asked.clear();
    EXPECT_FALSE(module.VerifyFontOperation(6000, service::foUninstall));
    EXPECT_EQ(asked.size(), 1u);
    // count() is used because operator[] would add the missing key to the map.
    EXPECT_EQ(settings.Values.count("warnings/uninstallmanyfonts"), 0u);
    // This "1" was stored by the accepted install of 101 fonts further up; the refused uninstall
    // did not touch it.
    EXPECT_EQ(settings.Values["warnings/installmanyfonts"], "1");
}

TEST_F(TSharedFixture, ConfirmationRemembersTheShowAgainAnswer) {
    answer = {mrYes, false};
    EXPECT_TRUE(module.ConfirmAction("loadmanyfonts", "c", "q"));
    EXPECT_EQ(settings.Values["warnings/loadmanyfonts"], "0");
    asked.clear();
    // 500 is above the limit of 100 and would normally ask, but the "0" just stored for
    // loadmanyfonts lets the operation through without a question.
    EXPECT_TRUE(module.VerifyFontOperation(500, service::foLoad));
    EXPECT_TRUE(asked.empty());
    // With true as the last argument the check passes and asks nothing. With false it asks once,
    // and the No becomes the result.
    EXPECT_TRUE(module.CheckThisOrSimilarFontIsInstalledOrLoaded(nullptr, "Copy", true));
    EXPECT_TRUE(asked.empty());
    answer = {mrNo, true};
    EXPECT_FALSE(module.CheckThisOrSimilarFontIsInstalledOrLoaded(nullptr, "Copy", false));
    EXPECT_EQ(asked.size(), 1u);
}

void WriteFile(const fs::path& aPath, const std::string& aBytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next step reads them.
    std::ofstream(aPath, std::ios::binary) << aBytes;
}

std::string ReadFile(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    // A file that cannot be opened yields an empty string, so a missing copy shows up as a failed
    // comparison.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TSharedFixture, DroppedTypeOnePairsGetFreeNumberedNames) {
    // The process id keeps parallel runs apart, and the folder is cleared first in case an earlier
    // run with the same id left files behind.
    fs::path root = fs::temp_directory_path() / ("uishared_drop_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src");
    fs::create_directories(root / "dest");
    WriteFile(root / "src/a.pfm", "metrics");
    WriteFile(root / "src/a.pfb", "outlines");
    // The destination already holds a pair of the same name with other contents, which forces the
    // copies to take the free name a0.
    WriteFile(root / "dest/a.pfm", "other metrics");
    WriteFile(root / "dest/a.pfb", "other outlines");
    int refreshed = 0;
    module.OnRefreshFolderGroup = [&] { ++refreshed; };
    // Only the .pfm is dropped; the .pfb beside it has to come along, and both halves must get the
    // same number.
    module.ProcessDroppedFiles({(root / "src/a.pfm").string()}, (root / "dest").string());
    EXPECT_EQ(ReadFile(root / "dest/a0.pfm"), "metrics");
    EXPECT_EQ(ReadFile(root / "dest/a0.pfb"), "outlines");
    EXPECT_EQ(ReadFile(root / "dest/a.pfm"), "other metrics");
    // The same files again are already there: nothing more is copied.
    module.ProcessDroppedFiles({(root / "src/a.pfm").string()}, (root / "dest").string());
    // The four entries are a.pfm, a.pfb, a0.pfm and a0.pfb. A second copy under yet another number
    // would make it six.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "dest"), fs::directory_iterator()), 4);
    // The refresh handler runs once per drop, also for the second one, which copied nothing.
    EXPECT_EQ(refreshed, 2);
    // Without a folder group the file's folder is offered as a new library folder.
    std::vector<std::string> offered;
    module.OnShowAddFolderDialog = [&](const std::string& aFolder) { offered.push_back(aFolder); };
    module.ProcessDroppedFiles({(root / "src/a.pfb").string()}, "");
    EXPECT_EQ(offered, std::vector<std::string>{(root / "src").string()});
    fs::remove_all(root);
}

TEST(RatingTest, StarsStandForTwentyPointsEach) {
    using V = std::vector<int>;
    // 50 points fill two stars of twenty and leave 10 for the third, which gets the partial image
    // 17. The untouched stars are -1, or 18 when the second argument is true.
    EXPECT_EQ(RatingImages(50, false), (V{16, 16, 17, -1, -1}));
    EXPECT_EQ(RatingImages(0, false), (V{-1, -1, -1, -1, -1}));
    EXPECT_EQ(RatingImages(0, true), (V{18, 18, 18, 18, 18}));
    EXPECT_EQ(RatingImages(100, false), (V{16, 16, 16, 16, 16}));
    // Even 5 points, a quarter of one star, are enough for the partial image.
    EXPECT_EQ(RatingImages(5, true), (V{17, 18, 18, 18, 18}));
}

TEST_F(TSharedFixture, ThemeOutsideTheFourChecksNoThemeAction) {
    int styled = 0;
    module.OnStyleChanged = [&](int) { ++styled; };
    module.SetTheme(5);
    EXPECT_TRUE(module.Action("acThemeGreen")->isChecked());
    // An index without an action of its own is still kept and stored; it only leaves the four
    // theme actions unchecked.
    module.SetTheme(7);
    EXPECT_EQ(module.ThemeIndex(), 7);
    EXPECT_EQ(settings.Values["gui/theme"], "7");
    for (const char* name : {"acThemeDefault", "acThemeBlue", "acThemeGreen", "acThemeDark"})
        EXPECT_FALSE(module.Action(name)->isChecked()) << name;
    // One call for theme 5 and one for theme 7.
    EXPECT_EQ(styled, 2);
    module.SetTheme(3);
}

TEST_F(TSharedFixture, EditActionsFollowTheActiveControl) {
    EXPECT_EQ(EditActionStates(nullptr, true, module.ActionControls()), TEditActionFlags{});
    QLineEdit edit("some text");
    edit.setReadOnly(true);
    edit.selectAll();
    TEditActionFlags copyOnly;
    copyOnly.Copy = true;
    // The text is selected but read-only, so copying is the one action left, even with true as the
    // second argument.
    EXPECT_EQ(EditActionStates(&edit, true, module.ActionControls()), copyOnly);
    edit.setReadOnly(false);
    auto writable = EditActionStates(&edit, false, module.ActionControls());
    EXPECT_TRUE(writable.Cut && writable.Delete && writable.SelectAll && !writable.Paste);
    QListWidget list;
    // A list widget offers nothing by itself; it needs the registration below before flags appear
    // for it.
    EXPECT_EQ(EditActionStates(&list, true, module.ActionControls()), TEditActionFlags{});
    std::vector<TCtrlAction> done;
    // The first callback fills in the set of actions the control supports, and the second carries
    // one out and reports that through aHandled. EditActionStates turns that set into flags, so
    // Delete and InvertSel are on and Copy is off.
    module.ActionControls().RegisterControl(
        &list, [](QWidget*, TCtrlActions& a) { a = {caDelete, caInvertSel}; },
        [&](QWidget*, TCtrlAction aAction, bool& aHandled) {
            done.push_back(aAction);
            aHandled = true;
        });
    auto listFlags = EditActionStates(&list, true, module.ActionControls());
    EXPECT_TRUE(listFlags.Delete && listFlags.InvertSel && !listFlags.Copy);
    bool handled = false;
    module.ActionControls().DoSupportedAction(&list, caDelete, handled);
    EXPECT_TRUE(handled);
    // The module outlives this test body, while the callbacks refer to the local vector done, so
    // the registration has to end here.
    module.ActionControls().UnRegisterControl(&list);
    // For an unregistered control the probe returns false and leaves the caller's set as it was,
    // so caCut must survive.
    TCtrlActions untouched{caCut};
    EXPECT_FALSE(module.ActionControls().ProbeSupportedActions(&list, untouched));
    EXPECT_EQ(untouched, TCtrlActions{caCut});
}

TEST_F(TSharedFixture, ActionListCarriesCaptionsHintsAndShortcuts) {
    EXPECT_EQ(module.Actions().size(), SharedActionDefinitions().size());
    QAction* options = module.Action("acOptions");
    // The assertion ends the test on a null pointer, before the lines below dereference it.
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->text(), "&Options...");
    EXPECT_EQ(options->toolTip(), "Options");
    EXPECT_EQ(options->statusTip(), "Change Lettrix options");
    EXPECT_EQ(options->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(module.Action("acResetFontSizes")->statusTip(), "Reset font sizes");
    // An action without a handler does nothing; a handler set later runs.
    int printed = 0;
    module.Action("acPrint")->trigger();
    module.SetHandler("acPrint", [&] { ++printed; });
    module.Action("acPrint")->trigger();
    EXPECT_EQ(printed, 1);
}

} // namespace
} // namespace app

// Tools > Create and Restore Backups finds the utility where Linux puts it: beside the program in
// the installed bindir, and in the utility's own folder of the build tree.
TEST(QuorlaneProgram, IsFoundInTheBindirAndInTheBuildTree) {
    namespace fs = std::filesystem;
    // The utility is looked for in a sibling of the program's folder: for a program in /b/ui the
    // result is /b/configutil/quorlane.
    const fs::path built = fs::path(CORVANE_LETTRIX).parent_path();
    EXPECT_EQ(app::QuorlaneProgramFile(built.string() + "/"), (built.parent_path() / "configutil/quorlane").string());

    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/corvane-bindir-XXXXXX";
    const fs::path bin = mkdtemp(pattern);
    EXPECT_EQ(app::QuorlaneProgramFile(bin.string() + "/"), "");
    // A file made by a stream has no execute permission, so the search still returns an empty
    // string until the permissions are changed below.
    std::ofstream(bin / "quorlane") << "#!/bin/sh\n";
    EXPECT_EQ(app::QuorlaneProgramFile(bin.string() + "/"), "") << "a file that cannot run is no program";
    fs::permissions(bin / "quorlane", fs::perms::owner_all);
    EXPECT_EQ(app::QuorlaneProgramFile(bin.string() + "/"), (bin / "quorlane").string());
    // The folder may be given with or without its closing slash; both give the same path.
    EXPECT_EQ(app::QuorlaneProgramFile(bin.string()), (bin / "quorlane").string());
    fs::remove_all(bin);
}
