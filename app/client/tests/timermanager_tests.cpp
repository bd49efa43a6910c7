// Threaded timers checked pass by pass against a clock of the test's own.
#include "app/client/timermanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace app;

namespace {

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        TTimerManager::SetInstance(
            foundation::TThreadEx::Create<TTimerManagerInstance>([this] { return fNow.load(); }, 0));
    }
    void TearDown() override { TTimerManager::Finalize(); }
    // Moves the clock by one 50 ms tick and runs one pass, aCount times.
    void Pass(int aCount = 1) {
        for (int i = 0; i < aCount; ++i) {
            fNow += 50;
            TTimerManager::Instance().CheckTimers();
        }
    }
    std::atomic<uint64_t> fNow{1000000};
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

// Ends the run with a message if the test is still running after two minutes: a deadlock
// rather than a hang.
class TDeadlockGuard {
public:
    TDeadlockGuard()
        : fWatch([this] {
              std::unique_lock<std::mutex> lock(fLock);
              if (!fFinished.wait_for(lock, std::chrono::minutes(2), [this] { return fDone; })) {
                  std::fprintf(stderr, "timer manager deadlocked\n");
                  std::abort();
              }
          }) {}
    ~TDeadlockGuard() {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fDone = true;
        }
        fFinished.notify_all();
        fWatch.join();
    }

private:
    std::mutex fLock;
    std::condition_variable fFinished;
    bool fDone = false;
    std::thread fWatch;
};

// A handler that re-times its timer on the manager's thread while another thread disables and
// enables a timer: both take the instance and the list locks, and must not wait on each other.
TEST_F(Timers, HandlersAndOtherThreadsReTimeConcurrentlyWithoutDeadlock) {
    constexpr int kRounds = 100000;
    TThreadedTimer own, other;
    std::atomic<int> fired{0};
    own.SetInterval(0);
    own.SetOnTimer([&](TThreadedTimer& aSelf) {
        ++fired;
        aSelf.SetEnabled(false);
        aSelf.SetEnabled(true);
    });
    own.SetEnabled(true);
    TDeadlockGuard guard;
    std::thread manager([&] {
        for (int i = 0; i < kRounds; ++i) {
            fNow += 50;
            TTimerManager::Instance().CheckTimers();
        }
    });
    std::thread toggler([&] {
        for (int i = 0; i < kRounds; ++i) {
            other.SetEnabled(true);
            other.SetEnabled(false);
        }
    });
    manager.join();
    toggler.join();
    EXPECT_EQ(fired.load(), kRounds);
}

// The instance is replaced while its thread runs a handler that is about to enable a timer: the
// replacement waits for that thread, which must still get through.
TEST(TimerManagerLife, ReplacingTheInstanceWhileAHandlerEnablesATimer) {
    TDeadlockGuard guard;
    std::atomic<bool> inHandler{false};
    TThreadedTimer timer, other;
    TTimerManager::SetInstance(foundation::TThreadEx::Create<TTimerManagerInstance>(nullptr, 1));
    timer.SetInterval(0);
    timer.SetOnTimer([&](TThreadedTimer&) {
        if (inHandler.exchange(true)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.SetEnabled(true);
    });
    timer.SetEnabled(true);
    while (!inHandler) std::this_thread::yield();
    TTimerManager::SetInstance(foundation::TThreadEx::Create<TTimerManagerInstance>(nullptr, 1));
    other.SetEnabled(false);
    timer.SetEnabled(false);
    TTimerManager::Finalize();
}

} // namespace
