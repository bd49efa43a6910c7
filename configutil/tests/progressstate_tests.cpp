#include "configutil/progress.h"
#include "configutil/progressstate.h"

#include "foundation/mainthread.h"
#include "foundation/threadex.h"
#include "platform/sync.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace configutil;

namespace {

enum class TEnd { Complete, Fail, WaitForCancel };

// A work that reports 45 %, then ends as told.
class TFakeWork : public foundation::TProgressThreadEx {
public:
    explicit TFakeWork(TEnd aEnd) : TProgressThreadEx("FakeWork", true), fEnd(aEnd) {}

protected:
    void DoExecute() override {
        UpdateProgress("Copying", 45);
        if (fEnd == TEnd::Fail)
            throw foundation::Exception("Could not copy \"a\" to \"b\" because: disk full");
        if (fEnd == TEnd::WaitForCancel) {
            while (!Terminated())
                Sleep(5);
            RaiseAborted();
        }
    }

private:
    TEnd fEnd;
};

void Pump(const std::function<bool()>& aDone) {
    for (int i = 0; i < 1000 && !aDone(); ++i) {
        foundation::TMainThread::QueueEvent().Wait(10);
        foundation::TMainThread::CheckSynchronize();
    }
}

} // namespace

TEST(ProgressDialogState, EndsWithTheWorksOutcome) {
    struct TCase {
        TEnd End;
        bool Cancel;
        TDialogResult Result;
    };
    for (const TCase& c : {TCase{TEnd::Complete, false, TDialogResult::drOK},
                           TCase{TEnd::WaitForCancel, true, TDialogResult::drCancel}}) {
        app::TApplicationProgress progress;
        auto work = foundation::TThreadEx::Create<TFakeWork>(c.End);
        TProgressDialogState state(progress, *work);
        state.SetCaption("Creating backup");
        state.SetCaptionProgress(true);
        state.Show();
        EXPECT_TRUE(progress.InProgress());
        EXPECT_FALSE(state.CanClose()) << "neither keys nor the system close it while the work runs";
        Pump([&] { return state.Label() == "Copying"; });
        EXPECT_EQ(state.Caption(), "Creating backup (45%)");
        EXPECT_EQ(state.Position(), 45u);
        if (c.Cancel) {
            state.ButtonClick();
            EXPECT_EQ(state.Label(), "Cancelling...");
            EXPECT_FALSE(state.ButtonEnabled());
        }
        Pump([&] { return state.Result() != TDialogResult::drNone; });
        EXPECT_EQ(state.Result(), c.Result);
        EXPECT_TRUE(state.CanClose());
        state.Close();
        EXPECT_FALSE(progress.InProgress());
    }
}

TEST(ProgressDialogState, ErrorStaysOpenUntilClose) {
    app::TApplicationProgress progress;
    auto work = foundation::TThreadEx::Create<TFakeWork>(TEnd::Fail);
    TProgressDialogState state(progress, *work);
    state.SetCaption("Moving database");
    state.Show();
    Pump([&] { return state.ButtonCaption() == "&Close"; });
    EXPECT_EQ(state.Caption(), "Moving database") << "no percentage without CaptionProgress";
    EXPECT_EQ(state.Label(), "Could not copy \"a\" to \"b\" because: disk full");
    EXPECT_EQ(state.Position(), 100u);
    EXPECT_EQ(state.BarState(), TBarState::bsError);
    EXPECT_TRUE(state.ButtonEnabled());
    EXPECT_EQ(state.Result(), TDialogResult::drNone);
    EXPECT_FALSE(state.CanClose());
    work->WaitFor();
    state.ButtonClick();
    EXPECT_EQ(state.Result(), TDialogResult::drClose);
    state.Close();
}

TEST(ProgressDialog, EscapeCancelsAndTheDialogClosesWithTheWork) {
    int argc = 1;
    char name[] = "configutil_tests";
    char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    foundation::TMainThread::SetWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { foundation::TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
    });
    app::TApplicationProgress progress;
    auto work = foundation::TThreadEx::Create<TFakeWork>(TEnd::WaitForCancel);
    TProgressDialog dialog(nullptr, progress, *work);
    dialog.SetCaption("Moving vault");
    // Esc once the work has reported.
    QTimer* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, &dialog, [&] {
        if (dialog.State().Label() == "Copying") {
            dialog.reject();
            timer->stop();
        }
    });
    timer->start(5);
    EXPECT_EQ(dialog.ShowModal(), TDialogResult::drCancel);
    foundation::TMainThread::SetWakeHook(nullptr);
}
