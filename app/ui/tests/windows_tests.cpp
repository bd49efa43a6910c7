/*
 * Drives the windows and progress classes through their public methods and reads back what they
 * show. Questions to the user go through replaceable members such as AskOverwrite, Ask and Inform,
 * so lambdas answer them and no test waits for input. Tests that build widgets call
 * TestApplication() first, because Qt needs a QApplication before the first QWidget; the two
 * progress tests do without it.
 */
#include "app/client/updatehelper.h"
#include "app/ui/appprogress.h"
#include "app/ui/errorreport.h"
#include "app/ui/lettrixscreenshotmacro.h"
#include "app/ui/main.h"
#include "app/ui/savedocklayout.h"
#include "app/ui/shared.h"
#include "app/ui/splashscreen.h"
#include "app/ui/taskbarprogress.h"
#include "support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

using namespace app;

namespace {

// A client whose service is never installed: the machine reports and ends.
struct TNoService : IStarterClient {
    // The library loads but no service is installed, so a start gets as far as the "not installed"
    // message that AFailedStartEndsTheDialogWithoutOK waits for.
    bool LoadLibrary() override { return true; }
    bool IsServiceInstalled() override { return false; }
    bool IsServiceRunning() override { return false; }
    bool Connect() override { return false; }
    std::string LastError() const override { return {}; }
    TClientStatus Status() const override { return csDisconnected; }
    TClientDisconnectReason DisconnectReason() const override { return cdrUnknown; }
    void Disconnect() override {}
    bool SettingsLoaded() override { return false; }
    void NotifyModuleSettingsChanged() override {}
};

} // namespace

TEST(SplashScreen, ColoursItsLinesAndClosesOnlyWhenStartUpIsDone) {
    EXPECT_EQ(SplashStatusColor(ssInfo, 0), 0x000000u);
    EXPECT_EQ(SplashStatusColor(ssOk, 0), 0x008000u);
    EXPECT_EQ(SplashStatusColor(ssFail, 0), 0xFF0000u);
    // For a pause the second argument picks the colour: 3 gives 0x800080 and 4 gives 0x808000.
    EXPECT_EQ(SplashStatusColor(ssPause, 3), 0x800080u);
    EXPECT_EQ(SplashStatusColor(ssPause, 4), 0x808000u);
    EXPECT_EQ(SplashStatusColor(ssOops, 1), 0x000000u);

    TestApplication();
    TNoService client;
    TSplashScreen splash(client);
    // A fixed number makes the pause colour predictable: 7 gives the same 0x800080 as 3 does
    // above, and the "Waiting" line is checked for it.
    splash.Random = [] { return 7; };
    splash.show();
    splash.StarterStatus("Connecting to the font service...", ssInfo);
    splash.StarterStatus("Waiting", ssPause);
    EXPECT_EQ(splash.Log()->document()->blockCount(), 2);
    // A pause line is logged with "- " in front of its text.
    EXPECT_EQ(splash.Log()->document()->lastBlock().text(), "- Waiting");
    EXPECT_EQ(splash.Log()->document()->lastBlock().begin().fragment().charFormat().foreground().color(),
              QColor(0x80, 0x00, 0x80));
    splash.close();
    EXPECT_TRUE(splash.isVisible()) << "the user cannot close it";
    // ssInvalidStep marks the end of the start: it accepts the dialog, which close() could not
    // end, and its text "done" is not logged.
    splash.StarterStatus("done", ssInvalidStep);
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_EQ(splash.Log()->document()->blockCount(), 2) << "the last step adds nothing";
}

TEST(SplashScreen, AFailedStartEndsTheDialogWithoutOK) {
    TestApplication();
    TNoService client;
    TSplashScreen splash(client);
    // The machine ends 8 s after its message; a short run is enough to see the message.
    bool shown = false;
    // The test puts itself between the machine and the dialog, so it must pass each status on to
    // StarterStatus itself. Calling done() on the awaited message ends Execute() early, and
    // Rejected makes it return false.
    splash.Starter().OnStatus = [&](const std::string& aText, TStarterStatus aStatus) {
        splash.StarterStatus(aText, aStatus);
        if (aText == "The font service is not installed! Please re-install Lettrix.") {
            shown = true;
            splash.done(QDialog::Rejected);
        }
    };
    EXPECT_FALSE(splash.Execute());
    EXPECT_TRUE(shown);
}

TEST(ErrorReport, DiskFullShowsHelpAndTheRestartBoxDecides) {
    TestApplication();
    EXPECT_EQ(TErrorReport::ReportText(ecUnknown, "x"), "x");
    EXPECT_EQ(TErrorReport::ReportText(ecDiskFull, "x"),
              "x\r\n\r\nClick the help button for more information about this error.");
    TErrorReport report;
    report.SetMessage(ecDiskFull, "Disk full");
    // isHidden() reads the button's own flag. isVisible() would be false in both cases here,
    // because the report itself is never shown.
    EXPECT_FALSE(report.HelpButton()->isHidden());
    report.SetMessage(ecUnknown, "Other");
    EXPECT_TRUE(report.HelpButton()->isHidden());
    EXPECT_EQ(report.Memo()->toPlainText(), "Other");
    // Cleared first, so that the true value below can only come from btnCloseClick copying the
    // checked box.
    SetRestartLettrix(false);
    report.btnCloseClick();
    EXPECT_TRUE(RestartLettrix()) << "checked at creation; the flag the program body restarts by";
    report.RestartBox()->setChecked(false);
    report.btnCloseClick();
    EXPECT_FALSE(RestartLettrix());
}

TEST(SaveDockLayout, AnExistingNameAsksAndCancelKeepsTheDialogOpen) {
    TestApplication();
    TSaveDockLayout dialog({"Wide", "Narrow"});
    int asked = 0;
    // Captured by reference, so changing it between two clicks changes what the next question
    // returns.
    int answer = QMessageBox::Cancel;
    dialog.AskOverwrite = [&](const std::string&) {
        ++asked;
        return answer;
    };
    dialog.show();
    dialog.NameBox()->setCurrentIndex(0);
    dialog.btnOkClick();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
    // Unlike Cancel, No ends the dialog, with Rejected; it has to be shown again for the next
    // case.
    answer = QMessageBox::No;
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    // The name matches no entry, so the count stays at 2, and GetLayoutName returns it with "|"
    // replaced by "-".
    dialog.NameBox()->setEditText("New|one");
    dialog.btnOkClick();
    EXPECT_EQ(asked, 2) << "a new name is not asked about";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetLayoutName(), "New-one");
}

TEST(ApplicationProgress, ARefusedNestedBeginLeavesTheRunningProgressAlone) {
    TApplicationProgress progress;
    // The argument is a bit mask with one bit for each location; the status bar's bit alone is the
    // 2 that Locations() returns below.
    progress.BeginProgress(1u << int(TApplicationProgresssLocation::tplStatusbar));
    progress.SetProgress("Exporting", 40);
    // The refusal must come before any state is touched: action, value and mask still have to be
    // those of the outer progress.
    EXPECT_THROW(progress.BeginProgress(), EApplicationProgressException);
    EXPECT_EQ(progress.LastAction(), "Exporting");
    EXPECT_EQ(progress.Progress(), 40u);
    EXPECT_EQ(progress.Locations(), 2u);
    progress.EndProgress();
}

TEST(TaskbarProgress, ErrorIsAFullBarAndNoProgressShowsNoValue) {
    TTaskbarProgress bar;
    EXPECT_EQ(bar.State(), pbsNoProgress);
    bar.Progress(3, 9);
    EXPECT_EQ(bar.State(), pbsNormal);
    EXPECT_EQ(bar.Position(), 3);
    // Replaces the 3 of 9 set above with 100 of 100, so that the error state fills the bar.
    bar.SetError();
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(bar.MaxPos(), 100);
    EXPECT_EQ(TTaskbarProgress::StateFlag(pbsError), 4u);
    EXPECT_EQ(TTaskbarProgress::StateFlag(pbsPaused), 8u);
    EXPECT_EQ(TTaskbarProgress::StateFlag(pbsNoProgress), 0u);
    EXPECT_FALSE(TTaskbarProgress::StateHasValue(pbsNoProgress));
    // An indeterminate bar has a state of its own but, like no progress, carries no value.
    EXPECT_FALSE(TTaskbarProgress::StateHasValue(pbsIndeterminate));
    EXPECT_TRUE(TTaskbarProgress::StateHasValue(pbsError));
}

TEST(ScreenshotMacro, ChecksItsFolderAndItsShotMethodAndWritesPngs) {
    TestApplication();
    // A relative folder is resolved against the parent of the program's folder, with backslashes
    // turned into slashes. The absolute path in the next check only gains its closing slash.
    EXPECT_EQ(TScreenshotMacro("help\\screenshots\\", "/opt/lettrix/bin/").OutputPath(),
              "/opt/lettrix/help/screenshots/");
    EXPECT_EQ(TScreenshotMacro("/tmp/x", "/opt/lettrix/bin/").OutputPath(), "/tmp/x/");

    // Declared before the form and the macros, so it is destroyed after them.
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    TMainFormLettrix form(shared, {});
    form.show();
    // The process id keeps test runs that share the temporary folder apart.
    const std::string missing = testing::TempDir() + "/no-such-folder-" + std::to_string(getpid());
    TLettrixScreenShotMacro absent(form, missing);
    // Agreeing to the question lets Run go on to the folder check, which is what has to throw.
    absent.Ask = [](const std::string&) { return true; };
    EXPECT_THROW(absent.Run(1), EScreenshotMacroException);

    // Cancelling the first question runs nothing, not even the folder check.
    absent.Ask = [](const std::string&) { return false; };
    EXPECT_NO_THROW(absent.Run(1));

    const std::string folder = testing::TempDir() + "/shots-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    TLettrixScreenShotMacro macro(form, folder);
    macro.fUnattended = true;
    macro.Ask = [](const std::string&) { return true; };
    std::vector<std::string> informed;
    macro.Inform = [&](const std::string& aText) { informed.push_back(aText); };
    EXPECT_THROW(macro.TakeScreenshot(&form, "x"), EScreenshotMacroException) << "no shot method";
    // The lambda is stored in the macro it refers to, so the reference lasts as long as the lambda
    // is needed.
    macro.fShotMethod = [&macro](QWidget* aWindow, const std::string& aName) {
        macro.ShootToPng(aWindow, aName);
    };
    // A form that did not take the main window's font was not set up like it.
    QDialog stray;
    // A family that is installed nowhere differs from the main window's font whatever fonts the
    // machine has.
    QFont other("Courier");
    other.setFamily("NoSuchFamilyAtAll");
    stray.setFont(other);
    EXPECT_THROW(macro.TakeScreenshot(&stray, "stray"), EScreenshotMacroException);
    macro.Run(1);
    // A complete run informs exactly once, at its end.
    EXPECT_EQ(informed, (std::vector<std::string>{"Finished!"}));
    // A file that is missing or cannot be decoded gives a null image, so this proves more than
    // that the file exists.
    QImage shot(QString::fromStdString(folder + "/Lettrix_001_Mainform.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 640);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Lettrix_011_LayoutManager.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Lettrix_002_Views.png"));
    std::filesystem::remove_all(folder);
}
