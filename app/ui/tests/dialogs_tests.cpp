/*
 * Shows the warning, progress and size dialogs as real widgets and checks their texts, layout and
 * results. The warning tests queue a timer before the modal call, because ShowWarningDialog
 * returns only once the dialog is closed; the timer's function does the checks and the click from
 * inside. The progress test shows its dialog without blocking and pumps events itself while a
 * worker thread reports and then fails.
 */
#include "app/ui/formhelpers.h"
#include "app/ui/progress.h"
#include "app/ui/sizedialog.h"
#include "app/ui/warning.h"

#include "foundation/mainthread.h"

#include "widgettestapp.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace app {
namespace {

TEST(WarningDialogTest, OkOnlyDialogCentresOneButtonThatGivesYes) {
    WidgetTestApp();
    // Must be queued before ShowWarningDialog: the function runs in the dialog's own event loop,
    // where the dialog is the active modal widget, and its click lets the call below return.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TWarningDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->btnYes->text(), "OK");
        EXPECT_FALSE(dialog->btnNo->isVisible());
        // Both halves are integer divisions, so the expected position must be computed in this
        // form; dividing the difference of the widths could be off by a pixel.
        EXPECT_EQ(dialog->btnYes->x(), dialog->width() / 2 - dialog->btnYes->width() / 2);
        EXPECT_EQ(dialog->windowTitle(), "Note");
        dialog->btnYes->click();
    });
    TWarningResult result = ShowWarningDialog(nullptr, "Note", "Something happened.", mtInformation, -1, false);
    // Checks the bare number, so a changed constant shows here; the next test compares the same
    // button with mrYes.
    EXPECT_EQ(result.ModalResult, 6);
    EXPECT_TRUE(result.ShowAgain);
}

TEST(WarningDialogTest, TickingDontShowAgainDisablesNoAndIsReported) {
    WidgetTestApp();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TWarningDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->btnNo->isEnabled());
        dialog->cbDontShowAgain->setChecked(true);
        // With the box ticked, No can't be chosen, so a request not to be asked again goes
        // together with a Yes.
        EXPECT_FALSE(dialog->btnNo->isEnabled());
        EXPECT_LT(dialog->btnYes->x(), dialog->btnNo->x());
        dialog->btnYes->click();
    });
    std::string longText(600, 'w');
    // Puts a blank at positions 7, 15, 23 and so on, which makes words of seven letters and gives
    // the long text places to wrap.
    for (size_t i = 7; i < longText.size(); i += 8) longText[i] = ' ';
    TWarningResult result = ShowWarningDialog(nullptr, "Confirm", longText, mtWarning, -1, true);
    EXPECT_EQ(result.ModalResult, mrYes);
    EXPECT_FALSE(result.ShowAgain);
}

TEST(WarningDialogTest, LongMessagesMakeTheDialogTaller) {
    WidgetTestApp();
    TWarningDialog shortDialog(nullptr), longDialog(nullptr);
    shortDialog.MessageString = "Short.";
    longDialog.MessageString = std::string(40, ' ') + "Many words in a long line that wraps several times. " +
                               "Many words in a long line that wraps several times. " +
                               "Many words in a long line that wraps several times.";
    shortDialog.LayoutDialog();
    longDialog.LayoutDialog();
    // The least height is 150 pixels at 96 dpi and grows with the form's density: at 144 dpi it
    // would be 225.
    EXPECT_GE(shortDialog.height(), MulDiv(150, FormDpi(&shortDialog), 96));
    EXPECT_GT(longDialog.height(), shortDialog.height());
}

// Reports half the work done and then throws out of DoExecute, so the test can see the exception's
// message reach the dialog.
class TFailingThread : public foundation::TProgressThreadEx {
public:
    TFailingThread() : TProgressThreadEx("failing", true) {}

protected:
    void DoExecute() override {
        UpdateProgress("Copying", 50);
        throw foundation::Exception("The disk is full");
    }
};

// Waits on the main thread without blocking it. CheckSynchronize runs what the worker hands to
// this thread and processEvents serves Qt; both are needed for the dialog to follow the work.
// Gives up with false after ten seconds, so a stuck worker fails the test instead of hanging it.
bool PumpUntil(const std::function<bool()>& aDone) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(ProgressDialogTest, FailedWorkStaysOpenWithTheErrorUntilClosed) {
    WidgetTestApp();
    TApplicationProgress progress;
    // Through Create: its deleter stops the thread before its parts go, even when a check fails.
    auto thread = foundation::TThreadEx::Create<TFailingThread>();
    int result = -1;
    {
        // The dialog gets a plain pointer, the test keeps the owner. The inner block ends the
        // dialog first, while the progress object and the thread still exist.
        TProgressDialog dialog(nullptr, &progress, thread.get());
        QObject::connect(&dialog, &QDialog::finished, [&](int aResult) { result = aResult; });
        dialog.show();
        // The changed button caption is the sign that the failure has arrived; before that the
        // checks below would race with the worker.
        ASSERT_TRUE(PumpUntil([&] { return dialog.Button->text() == "&Close"; }));
        EXPECT_EQ(dialog.lblAction->text(), "The disk is full");
        // The worker reported 50 last, so the dialog itself fills the bar to show the error state
        // over its whole length.
        EXPECT_EQ(dialog.ProgressBar1->value(), 100);
        EXPECT_EQ(dialog.BarState(), TProgressBarState::Error);
        EXPECT_TRUE(dialog.isVisible());
        // Closing the window does not end it: only the button does.
        dialog.Button->click();
        EXPECT_EQ(result, mrClose);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(progress.InProgress());
    }
    thread->WaitFor();
}

TEST(SizeDialogTest, StatusBarHoldsOneLabelAndTheFormIsThemed) {
    WidgetTestApp();
    TAbstractSizeDialog dialog(nullptr);
    EXPECT_EQ(dialog.sbStatusBarLabel->text(), "...");
    EXPECT_TRUE(dialog.sbStatusBar->isSizeGripEnabled());
    EXPECT_TRUE(FormThemeTypeApplied(&dialog));
    EXPECT_EQ(MulDiv(150, 144, 96), 225);
    // -7 * 1 / 2 is -3.5 and rounds away from zero to -4; plain integer division would give -3.
    EXPECT_EQ(MulDiv(-7, 1, 2), -4);
}

} // namespace
} // namespace app
