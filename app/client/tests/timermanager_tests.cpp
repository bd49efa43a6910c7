// Threaded timers checked pass by pass against a clock of the test's own.
#include "app/client/timermanager.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        TTimerManager::SetInstance(
            foundation::TThreadEx::Create<TTimerManagerInstance>([this] { return fNow; }, 0));
    }
    void TearDown() override { TTimerManager::Finalize(); }
    // Moves the clock by one 50 ms tick and runs one pass, aCount times.
    void Pass(int aCount = 1) {
        for (int i = 0; i < aCount; ++i) {
            fNow += 50;
            TTimerManager::Instance().CheckTimers();
        }
    }
    uint64_t fNow = 1000000;
};

TEST_F(Timers, FireOncePerIntervalAndEveryTickAtZero) {
    TThreadedTimer slow, fast;
    int slowFired = 0, fastFired = 0;
    slow.SetOnTimer([&](TThreadedTimer&) { ++slowFired; });
    fast.SetOnTimer([&](TThreadedTimer&) { ++fastFired; });
    fast.SetInterval(0);
    slow.SetEnabled(true);
    fast.SetEnabled(true);
    Pass(20); // one second
    EXPECT_EQ(fastFired, 20);
    EXPECT_EQ(slowFired, 0) << "due only after more than the interval";
    Pass(1);
    EXPECT_EQ(slowFired, 1);
    Pass(20);
    EXPECT_EQ(slowFired, 1) << "the next period began at the firing";
    Pass(1);
    EXPECT_EQ(slowFired, 2);
}

TEST_F(Timers, AHandlerMayDisableItsTimerAndARaisingOneKeepsFiring) {
    TThreadedTimer once, raising;
    int onceFired = 0, raised = 0;
    once.SetInterval(0);
    once.SetOnTimer([&](TThreadedTimer& aSelf) {
        ++onceFired;
        aSelf.SetEnabled(false);
    });
    raising.SetInterval(100);
    raising.SetOnTimer([&](TThreadedTimer&) {
        ++raised;
        throw foundation::Exception("broken");
    });
    once.SetEnabled(true);
    raising.SetEnabled(true);
    Pass(9);
    EXPECT_EQ(onceFired, 1);
    EXPECT_EQ(raised, 3);
}

TEST_F(Timers, AssigningTheHandlerAgainRestartsThePeriod) {
    TThreadedTimer timer;
    int fired = 0;
    auto handler = [&](TThreadedTimer&) { ++fired; };
    timer.SetInterval(200);
    timer.SetOnTimer(handler);
    timer.SetEnabled(true);
    Pass(4);
    timer.SetEnabled(true); // already enabled: nothing changes
    timer.SetOnTimer(handler);
    Pass(4);
    EXPECT_EQ(fired, 0);
    Pass(1);
    EXPECT_EQ(fired, 1);
}

} // namespace
