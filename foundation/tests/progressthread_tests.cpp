/*
 * Runs scripted work on a progress thread and checks what its callbacks receive: which progress
 * moves are passed on, and the state and text the task finishes with. A test hands TScriptedTask a
 * function, starts the task, then waits for it or destroys it. The callbacks are expected on the
 * main thread, so the vectors they fill need no lock.
 */
#include "foundation/progressthread.h"

#include "foundation/mainthread.h"
#include "foundation/testing/waituntil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace foundation;

namespace {
class TScriptedTask : public TProgressThreadEx {
public:
    explicit TScriptedTask(std::function<void(TScriptedTask&)> aWork)
        : TProgressThreadEx("TScriptedTask", true), fWork(std::move(aWork)) {
        // With no time passing, only the size of a move can let progress through, so the result
        // does not depend on the speed of the machine.
        SetTickSource([] { return 100000u; }); // a clock that stands still
        SetOnProgress([this](TProgressThreadEx*, const std::string& aTitle, int32_t aPercentage) {
            EXPECT_TRUE(TMainThreadCheck());
            progress.push_back(aTitle + " " + std::to_string(aPercentage));
        });
        SetOnFinished([this](TProgressThreadEx*, TProgressThreadState aState, const std::string& aText) {
            EXPECT_TRUE(TMainThreadCheck());
            finished.emplace_back(aState, aText);
        });
    }
    using TProgressThreadEx::RaiseAborted;
    using TProgressThreadEx::UpdateProgress;

    std::vector<std::string> progress;
    std::vector<std::pair<TProgressThreadState, std::string>> finished;

protected:
    void DoExecute() override { fWork(*this); }

private:
    static bool TMainThreadCheck() { return TMainThread::IsCurrent(); }
    std::function<void(TScriptedTask&)> fWork;
};
} // namespace

TEST(ProgressThread, ReportsOnlyMovesOfMoreThanFourPointsWithinTheTimeLimit) {
    auto task = TThreadEx::Create<TScriptedTask>([](TScriptedTask& t) {
        // Each value is measured against the last one reported: 3 is dropped, 5 passes as 5 points
        // above 0, 6 is dropped and 11 passes as 6 points above 5.
        for (int p : {0, 3, 5, 6, 11})
            t.UpdateProgress("Copying", p);
    });
    task->Start();
    EXPECT_TRUE(task->WaitFor());
    EXPECT_EQ(task->progress, (std::vector<std::string>{"Copying 0", "Copying 5", "Copying 11"}));
    ASSERT_EQ(task->finished.size(), 1u);
    EXPECT_EQ(task->finished[0].first, TProgressThreadState::tfCompleted);
    EXPECT_EQ(task->finished[0].second, "");
}

TEST(ProgressThread, FinishesAbortedOrWithTheErrorAndItsReport) {
    struct Case {
        std::function<void(TScriptedTask&)> work;
        TProgressThreadState state;
        std::string text;
        size_t reports;
    };
    const Case cases[] = {
        {[](TScriptedTask& t) { t.RaiseAborted(); }, TProgressThreadState::tfAbortedByUser, "", 0},
        {[](TScriptedTask&) { throw Exception("disk full"); }, TProgressThreadState::tfError, "disk full", 1},
    };
    for (const Case& c : cases) {
        testsupport::ReportCollector reports;
        auto task = TThreadEx::Create<TScriptedTask>(c.work);
        task->Start();
        EXPECT_TRUE(task->WaitFor());
        ASSERT_EQ(task->finished.size(), 1u);
        EXPECT_EQ(task->finished[0].first, c.state);
        EXPECT_EQ(task->finished[0].second, c.text);
        EXPECT_EQ(task->FinishedText(), c.text);
        EXPECT_EQ(reports.Reports().size(), c.reports);
    }
}

TEST(ProgressThread, DestroyingAWorkingTaskEndsItWithoutLateProgress) {
    std::atomic<bool> working{false};
    std::vector<std::string> progress;
    std::vector<TProgressThreadState> finished;
    auto task = TThreadEx::Create<TScriptedTask>([&](TScriptedTask& t) {
        working = true;
        // Nothing but the reset() below ends this loop, so the update after it is sent while the
        // task is being destroyed.
        while (!t.Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t.UpdateProgress("late", 90);
        t.RaiseAborted();
    });
    // Replaces the constructor's handlers, whose vectors go away with the task; these local ones
    // can still be read after reset().
    task->SetOnProgress(
        [&](TProgressThreadEx*, const std::string& aTitle, int32_t) { progress.push_back(aTitle); });
    task->SetOnFinished([&](TProgressThreadEx*, TProgressThreadState aState, const std::string&) {
        finished.push_back(aState);
    });
    task->Start();
    // Without this wait the task could be destroyed before its work began, and the absence of
    // progress would prove nothing.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return working.load(); }, std::chrono::seconds(20)));
    task.reset();
    EXPECT_TRUE(progress.empty()) << "a terminated task delivers no progress";
    EXPECT_EQ(finished, std::vector<TProgressThreadState>{TProgressThreadState::tfAbortedByUser});
}
