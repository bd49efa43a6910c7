#include "foundation/threadex.h"

#include "foundation/mainthread.h"
#include "foundation/testing/waituntil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <regex>

using namespace foundation;
using testsupport::RowOf;

namespace {

// Its body records what it saw and loops until terminated.
class TLooper : public TThreadEx {
public:
    TLooper(const std::string& aName, bool aSuspended) : TThreadEx(aName, aSuspended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the body must not start meanwhile
        constructed = true;
    }
    std::atomic<bool> constructed{false}, sawConstructed{false}, started{false};
    std::atomic<int> loops{0}, terminatedSet{0};
    std::string osName;

protected:
    void TerminatedSet() override { ++terminatedSet; }
    void Execute() override {
        sawConstructed = constructed.load();
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        osName = name;
        started = true;
        while (!Terminated()) {
            ++loops;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

class TCallback : public TThreadEx {
public:
    explicit TCallback(std::function<void()> aBody)
        : TThreadEx("TCallback", false), fBody(std::move(aBody)) {}

protected:
    void Execute() override { fBody(); }

private:
    std::function<void()> fBody;
};
} // namespace

TEST(ThreadEx, BodyStartsOnlyAfterTheDescendantConstructorAndIsNamedWithinTheLimit) {
    auto thread = TThreadEx::Create<TLooper>("TThreadPool:TPoolWorker(12)", false);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return thread->started.load(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(thread->sawConstructed.load());
    EXPECT_EQ(thread->osName, "TThreadP~er(12)");
    EXPECT_NE(RowOf("TThreadPool:TPoolWorker(12)").find(" - Running (since "), std::string::npos);
    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor());
}

TEST(ThreadEx, SuspendedThreadWaitsForStartAndIsNamedAfterItsClass) {
    struct TNamed : TLooper {
        TNamed() : TLooper("", true) {}
        FOUNDATION_CLASS(TNamed);
    };
    auto thread = TThreadEx::Create<TNamed>();
    EXPECT_EQ(thread->Name(), "TNamed");
    EXPECT_TRUE(thread->Suspended());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(thread->started.load());
    thread->Start();
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return thread->started.load(); }, std::chrono::seconds(20)));
}

TEST(ThreadEx, PausedThreadWakesOnTerminateAndTerminatedSetRunsOnce) {
    auto thread = TThreadEx::Create<TLooper>("pausing", false);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return thread->loops.load() > 0; }, std::chrono::seconds(20)));
    thread->Pause();
    EXPECT_FALSE(thread->Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int paused = thread->loops.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(thread->loops.load(), paused + 1) << "a paused body stops at its next Terminated";
    thread->Terminate();
    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(thread->terminatedSet.load(), 1);
    EXPECT_NE(RowOf("pausing").find(" - Terminated (since "), std::string::npos) << RowOf("pausing");
    EXPECT_NE(RowOf("pausing").find("You have been Terminated"), std::string::npos);
}

TEST(ThreadEx, WaitForZeroOffTheMainThreadDoesNotBlock) {
    auto thread = TThreadEx::Create<TLooper>("waited", false);
    bool early = true;
    std::thread([&] { early = thread->WaitFor(0); }).join();
    EXPECT_FALSE(early);
    EXPECT_FALSE(thread->WaitFor(0)) << "the main thread waits up to 100 ms, then answers";
    thread->Terminate();
    bool ended = false;
    std::thread([&] { ended = thread->WaitFor(INFINITE); }).join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(thread->WaitFor(0));
}

TEST(ThreadEx, FailingBodyEndsTheThreadWithAnErrorReportAndItsRowStays) {
    testsupport::ReportCollector reports;
    auto thread = TThreadEx::Create<TCrashInstance>("forced failure");
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_TRUE(thread->Terminated());
    EXPECT_TRUE(thread->Finished()); // set before the end is signalled
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0], "Exception: forced failure");
    EXPECT_TRUE(std::regex_match(RowOf("TCrashInstance"),
                                 std::regex(R"([0-9A-F]{8} : TCrashInstance - Finished \(since )"
                                            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\) : Finished)")))
        << RowOf("TCrashInstance");
}

TEST(ThreadEx, DestroyingARunningThreadTerminatesAndWaits) {
    auto thread = TThreadEx::Create<TLooper>("destroyed", false);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return thread->started.load(); }, std::chrono::seconds(20)));
    thread.reset();
    EXPECT_NE(RowOf("destroyed").find(" - Terminated (since "), std::string::npos) << RowOf("destroyed");
    EXPECT_NE(RowOf("destroyed").find(": Destroyed"), std::string::npos) << RowOf("destroyed");
}

TEST(Synchronize, RunsOnTheMainThreadWhileTheMainThreadWaits) {
    uint32_t ranOn = 0;
    auto thread = TThreadEx::Create<TCallback>(
        [&] { TThreadEx::Synchronize([&] { ranOn = platform::CurrentThreadId(); }, "Record"); });
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_EQ(ranOn, TMainThread::Id());
    EXPECT_EQ(ranOn, platform::CurrentThreadId());
}

TEST(Synchronize, FailureReachesTheCallerWrappedWithTheMethodName) {
    struct Case {
        std::string name;
        std::string expectedPrefix;
    };
    for (const Case& c :
         {Case{"DoIt", "Synchronize (DoIt) raised an exception: boom"}, Case{"", "Synchronize (0x"}}) {
        std::string message;
        auto thread = TThreadEx::Create<TCallback>([&] {
            try {
                TThreadEx::Synchronize([] { throw Exception("boom"); }, c.name);
            } catch (const ESynchronizedException& e) {
                message = e.Message();
            }
        });
        EXPECT_TRUE(thread->WaitFor());
        EXPECT_EQ(message.rfind(c.expectedPrefix, 0), 0u) << message;
        if (c.name.empty()) {
            size_t close = message.find(')');
            EXPECT_GE(close, std::string("Synchronize (0x").size() + 8) << message;
        }
    }
}

TEST(Synchronize, UnguardedFormPassesTheFailureUnchangedAndStaysMarked) {
    TThreadEx::SetGuardedSynchronize(false);
    std::string caught;
    std::optional<TThreadObject> row;
    auto thread = TThreadEx::Create<TCallback>([&] {
        try {
            TThreadEx::Synchronize([] { throw EConvertError("raw"); }, "Raw");
        } catch (const EConvertError& e) {
            caught = e.Message();
            row = GlobalThreadList().GetCurrentThreadObject();
        }
    });
    EXPECT_TRUE(thread->WaitFor());
    TThreadEx::SetGuardedSynchronize(true);
    EXPECT_EQ(caught, "raw");
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->ThreadBlocked);
    EXPECT_EQ(row->ThreadBlockedInfo, "Synchronizing...");
}

TEST(Synchronize, RefusedWhereThereIsNoMainThread) {
    uint32_t main = TMainThread::Id();
    TMainThread::SetId(0);
    std::string message;
    try {
        TThreadEx::Synchronize([] {}, "X");
    } catch (const EThreadExException& e) {
        message = e.Message();
    }
    TMainThread::SetId(main);
    EXPECT_EQ(message, "Trying to call Synchronize from a DLL context?");
}

TEST(Synchronize, WakeHookHearsOfEveryQueuedCall) {
    std::atomic<int> wakes{0};
    TMainThread::SetWakeHook([&] { ++wakes; });
    bool ran = false;
    std::thread other([&] { TThreadEx::Synchronize([&] { ran = true; }, "Hooked"); });
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return wakes.load() == 1; }, std::chrono::seconds(20)));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(TMainThread::CheckSynchronize());
    other.join();
    TMainThread::SetWakeHook(nullptr);
    EXPECT_TRUE(ran);
}
