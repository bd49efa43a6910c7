#include "foundation/synchronisation.h"

#include "foundation/testing/waituntil.h"
#include "foundation/threadex.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace foundation;
using testsupport::RowOf;

extern char** environ;

namespace {
template <class E> std::string MessageOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const E& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

template <class T> T OnOtherThread(const std::function<T()>& aCall) {
    T result{};
    std::thread([&] { result = aCall(); }).join();
    return result;
}

class TAcquirer : public TThreadEx {
public:
    explicit TAcquirer(TCriticalSection& aSection) : TThreadEx("TAcquirer", false), fSection(aSection) {}
    std::atomic<bool> acquired{false};

protected:
    void Execute() override {
        fSection.Acquire();
        acquired = true;
        fSection.Release();
    }

private:
    TCriticalSection& fSection;
};

} // namespace

TEST(CriticalSection, ReleaseRefusesUnheldAndForeignReleases) {
    TCriticalSection cs("test.cs");
    cs.Acquire();
    cs.Acquire();
    std::string foreign = OnOtherThread<std::string>(
        [&] { return MessageOf<ECriticalSectionException>([&] { cs.Release(); }); });
    EXPECT_EQ(foreign, "Release: Thread not owning the section is trying to release it!");
    EXPECT_TRUE(cs.CallerAcquired()) << "the holder is undisturbed";
    cs.Release();
    cs.Release();
    EXPECT_FALSE(cs.Acquired());
    EXPECT_EQ(MessageOf<ECriticalSectionException>([&] { cs.Release(); }),
              "Release: Thread is trying to release an unlocked section!");
    EXPECT_TRUE(cs.TryAcquire());
    cs.Release();
}

TEST(CriticalSection, CallerAcquiredTellsWhetherTheCallingThreadHoldsIt) {
    TCriticalSection cs("test.cs");
    EXPECT_FALSE(cs.CallerAcquired());
    cs.Acquire();
    EXPECT_TRUE(cs.CallerAcquired());
    EXPECT_FALSE(OnOtherThread<bool>([&] { return cs.CallerAcquired(); }));
    EXPECT_TRUE(cs.Acquired());
    cs.Release();
}

TEST(CriticalSection, WaitingThreadIsShownBlockedInTheThreadList) {
    TCriticalSection cs("test.section");
    cs.Acquire();
    auto thread = TThreadEx::Create<TAcquirer>(cs);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return RowOf("TAcquirer").find("Blocked") != std::string::npos; }, std::chrono::seconds(20)));
    EXPECT_NE(RowOf("TAcquirer").find(": Acquiring test.section"), std::string::npos) << RowOf("TAcquirer");
    cs.Release();
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_TRUE(thread->acquired.load());
    EXPECT_EQ(RowOf("TAcquirer").find("Blocked"), std::string::npos) << RowOf("TAcquirer");
}

TEST(CriticalSection, DestroyedWhileHeldIsReported) {
    testsupport::ReportCollector reports;
    auto cs = std::make_unique<TCriticalSection>("held.cs");
    cs->Acquire();
    cs.reset();
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0], "Destroy: Critical section was not released! (held.cs)");
}

TEST(EventObject, AutomaticResetIsConsumedByTheTestManualIsNot) {
    TEventObject automatic("auto", true, true), manual("manual", true, false);
    EXPECT_TRUE(automatic.IsSignalled());
    EXPECT_FALSE(automatic.IsSignalled());
    EXPECT_TRUE(manual.IsSignalled());
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(0));
    EXPECT_EQ(manual.LastResult(), platform::kWaitTimeout);
    std::thread signaller([&] { automatic.Signal(); });
    EXPECT_TRUE(automatic.WaitFor());
    EXPECT_EQ(automatic.LastResult(), platform::kWaitObject0);
    signaller.join();
}

TEST(HandleList, HoldsAtMost63HandlesAndWaitsOnAllOfThem) {
    TEventObjectList list("list");
    EXPECT_EQ(MessageOf<EEventListException>([&] { list.WaitFor(0u); }), "WaitFor: List is empty");
    std::vector<std::unique_ptr<TEventObject>> events;
    for (int i = 0; i < 64; ++i)
        events.push_back(std::make_unique<TEventObject>("e", false, true));
    for (int i = 0; i < 63; ++i)
        list.Add(*events[i]);
    EXPECT_EQ(MessageOf<EEventListException>([&] { list.Add(*events[63]); }),
              "Add: Cannot handle more than 64 event objects");
    EXPECT_EQ(MessageOf<EEventListException>([&] { list.GetHandle(63); }),
              "GetHandle: List index out of bounds \"63\"");

    TEventObject* signalled = nullptr;
    EXPECT_FALSE(list.WaitFor(signalled, 0));
    events[62]->Signal();
    ASSERT_TRUE(list.WaitFor(signalled, INFINITE));
    EXPECT_EQ(signalled, events[62].get());
    uint32_t index = 0;
    EXPECT_FALSE(list.WaitFor(index, 0)) << "the automatic event was consumed";
    EXPECT_EQ(index, platform::kWaitTimeout);

    EXPECT_FALSE(list.WaitForAll(0));
    for (int i = 0; i < 63; ++i)
        events[i]->Signal();
    EXPECT_TRUE(list.WaitForAll());
    EXPECT_FALSE(events[0]->IsSignalled());
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(NamedMutex, ReleaseAndCallerAcquiredFollowTheHolds) {
    testsupport::TempRoot root;
    TNamedMutex mutex("Local\\test");
    EXPECT_TRUE(mutex.FirstInstance());
    EXPECT_FALSE(mutex.CallerAcquired());
    EXPECT_FALSE(mutex.Acquired()) << "CallerAcquired leaves a free mutex free";
    EXPECT_EQ(MessageOf<ENamedMutexException>([&] { mutex.Release(); }),
              "Release: Thread is trying to release an unlocked mutex!");
    mutex.Acquire();
    EXPECT_TRUE(mutex.CallerAcquired());
    EXPECT_EQ(
        OnOtherThread<std::string>([&] { return MessageOf<ENamedMutexException>([&] { mutex.Release(); }); }),
        "Release: Thread not owning the mutex is trying to release it!");
    EXPECT_FALSE(OnOtherThread<bool>([&] { return mutex.TryAcquire(); }));
    TNamedMutex second("Local\\test");
    EXPECT_FALSE(second.FirstInstance());
    EXPECT_FALSE(second.TryAcquire());
    mutex.Release();
    EXPECT_FALSE(mutex.Acquired());
    EXPECT_TRUE(second.TryAcquire());
    second.Release();
}

TEST(NamedMutex, FailedCreationRaisesInsteadOfClaimingFirstInstance) {
    testsupport::TempRoot root;
    std::string blocker = root.Path() + "/file";
    FILE* f = fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    setenv("CORVANE_ROOT", (blocker + "/root").c_str(), 1); // run/ cannot be made below a file
    std::string message = MessageOf<ENamedMutexException>([] { TNamedMutex mutex("single"); });
    EXPECT_EQ(message.rfind("Create: Failed to create mutex: ", 0), 0u) << message;
}

// The holder side of the next test, run in a child process that the test starts.
TEST(NamedMutexChild, HoldsTheMutexUntilKilled) {
    const char* name = getenv("CORVANE_TEST_MUTEX_HOLDER");
    if (!name) GTEST_SKIP() << "runs only as the child of a cross-process test";
    TNamedMutex mutex(name);
    mutex.Acquire();
    printf("held %d\n", mutex.FirstInstance() ? 1 : 0);
    fflush(stdout);
    for (;;)
        pause();
}

namespace {
// A child process that always ends with the test: killed and reaped by the destructor at the latest.
class TChild {
public:
    explicit TChild(const std::string& aMutexName) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string self = std::filesystem::read_symlink("/proc/self/exe");
        std::string filter = "--gtest_filter=NamedMutexChild.HoldsTheMutexUntilKilled";
        char* argv[] = {self.data(), filter.data(), nullptr};
        setenv("CORVANE_TEST_MUTEX_HOLDER", aMutexName.c_str(), 1);
        if (posix_spawn(&fPid, self.c_str(), &actions, nullptr, argv, environ) != 0) fPid = -1;
        unsetenv("CORVANE_TEST_MUTEX_HOLDER");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fOutput = fdopen(fds[0], "r");
    }
    ~TChild() {
        Kill();
        if (fOutput) fclose(fOutput);
    }
    // The child's next line that starts with "held".
    std::string ReadHeldLine() {
        char line[256];
        while (fOutput && fgets(line, sizeof line, fOutput))
            if (std::string(line).rfind("held", 0) == 0) return line;
        return "";
    }
    // Kills with SIGKILL (no clean exit) and reaps; the exit status, or -1.
    int Kill() {
        if (fPid <= 0) return -1;
        kill(fPid, SIGKILL);
        int status = 0;
        waitpid(fPid, &status, 0);
        fPid = -1;
        return status;
    }

private:
    pid_t fPid = -1;
    FILE* fOutput = nullptr;
};
} // namespace

TEST(NamedMutex, HeldByAnotherProcessUntilThatProcessIsKilled) {
    testsupport::TempRoot root;
    TChild child("Global\\{cross-process}");
    ASSERT_EQ(child.ReadHeldLine(), "held 1\n");

    TNamedMutex mutex("Global\\{cross-process}");
    EXPECT_FALSE(mutex.FirstInstance());
    EXPECT_FALSE(mutex.TryAcquire());
    EXPECT_FALSE(mutex.CallerAcquired());

    int status = child.Kill();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(mutex.TryAcquire()) << "the kernel drops a dead holder's lock";
    mutex.Release();
}
