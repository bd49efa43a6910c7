/*
 * Drives a TApplicationProgress from the thread that created it and from a second one. A recording
 * listener turns its callbacks into short texts, so one vector comparison shows which calls
 * arrived and in what order.
 */
#include "app/ui/appprogress.h"

#include <gtest/gtest.h>

#include <thread>

using namespace app;

namespace {

struct TRecorder : IApplicationProcessListener {
    std::vector<std::string> Calls;
    void BeginProgress(TApplicationProgress*) override { Calls.push_back("begin"); }
    void EndProgress(TApplicationProgress*) override { Calls.push_back("end"); }
    void Progress(TApplicationProgress*, const std::string& aAction, uint32_t aPercentage) override {
        Calls.push_back(aAction + " " + std::to_string(aPercentage));
    }
    void ProgressState(TApplicationProgress*, TApplicationProgressState aState) override {
        Calls.push_back("state " + std::to_string(int(aState)));
    }
};

} // namespace

TEST(ApplicationProgress, PassesChangesToListenersOnceAndRefusesMisuse) {
    TApplicationProgress progress;
    TRecorder recorder;
    progress.AddListener(&recorder);
    // A change before BeginProgress throws and reaches no listener: the recorded list starts with
    // "begin", not with "a 1".
    EXPECT_THROW(progress.SetProgress("a", 1), EApplicationProgressException);
    progress.BeginProgress();
    EXPECT_THROW(progress.BeginProgress(), EApplicationProgressException);
    progress.SetProgress("Copying", 10);
    // The same action and percentage again are not passed on, which is why "Copying 10" stands
    // once in the expected list.
    progress.SetProgress("Copying", 10);
    // The overload without an action keeps the last one, so the listener gets "Copying 20".
    progress.SetProgress(20);
    progress.SetProgressState(apsError);
    progress.EndProgress();
    progress.RemoveListener(&recorder);
    EXPECT_EQ(recorder.Calls,
              (std::vector<std::string>{"begin", "Copying 10", "Copying 20", "state 2", "end"}));
}

TEST(ApplicationProgress, RefusesChangesFromAnotherThread) {
    TApplicationProgress progress;
    bool refused = false;
    // The temporary thread is joined in the same statement, so refused is written before it is
    // read and needs no lock.
    std::thread([&] {
        try {
            progress.BeginProgress();
        } catch (const EApplicationProgressException& e) {
            refused = std::string(e.what()).find("Make sure you synchronize") != std::string::npos;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(progress.InProgress());
}
