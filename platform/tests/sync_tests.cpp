/*
 * Tests events, waits on several items, thread names and ids, and the recursive and named mutexes.
 * State is mostly probed with a zero timeout, which reports at once whether something is
 * signalled; unlimited waits are paired with a thread that sets the event. Since mutex holds
 * belong to a thread, refusals are provoked from a second thread that is joined before its result
 * is read. The named mutex tests run on a fixture that points CORVANE_ROOT at a fresh temporary
 * folder.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {
class TempRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-sync-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(fRoot); }
    std::string fRoot;
};
} // namespace

TEST(Event, ManualStaysSignalledAutomaticIsConsumedByItsWaiter) {
    struct Case {
        bool manual, initial;
        uint32_t first, second;
    };
    // The second poll shows what the first one did to the event: with {false, true} the first wait
    // takes the signal and the second times out, while a manual event answers both alike.
    const Case cases[] = {
        {true, true, kWaitObject0, kWaitObject0},
        {false, true, kWaitObject0, kWaitTimeout},
        {true, false, kWaitTimeout, kWaitTimeout},
        {false, false, kWaitTimeout, kWaitTimeout},
    };
    for (const Case& c : cases) {
        Event e(c.manual, c.initial);
        ASSERT_TRUE(e.Valid());
        EXPECT_EQ(e.Wait(0), c.first) << c.manual << c.initial;
        EXPECT_EQ(e.Wait(0), c.second) << c.manual << c.initial;
    }
    Event manual(true, false);
    manual.Set();
    manual.Set();
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), kWaitTimeout); // two sets are one state, one reset clears it
}

TEST(Event, AutomaticResetLetsOneOfTwoWaitersThroughPerSet) {
    Event e(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (e.Wait(kInfinite) == kWaitObject0) ++woken;
        });
    // The set may come before either thread has begun to wait. The event stays signalled until a
    // waiter takes it, so the test needs no start-up handshake.
    e.Set();
    while (woken.load() < 1)
        std::this_thread::yield();
    // One thread is still waiting at this point. Had the set left the event signalled, either this
    // wait or that thread would get through, and one of the two checks would fail.
    EXPECT_EQ(e.Wait(20), kWaitTimeout); // the one set went to a waiter
    EXPECT_EQ(woken.load(), 1);
    // Releases the remaining waiter; without this second set the join below would never return.
    e.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(WaitForAny, ReturnsLowestReadyIndexAndWatchesDescriptors) {
    Event a(false, false), b(false, true), c(true, true);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The order matters, as the result is an index into this list: a is unsignalled, the pipe is
    // still empty, b is signalled and automatic, c is signalled and manual.
    WaitItem items[] = {WaitItem::Of(a), WaitItem::Descriptor(fds[0], POLLIN), WaitItem::Of(b),
                        WaitItem::Of(c)};
    EXPECT_EQ(WaitForAny(items, 4, 0), kWaitObject0 + 2); // b, consumed
    EXPECT_EQ(WaitForAny(items, 4, 0), kWaitObject0 + 3); // c stays signalled
    EXPECT_EQ(WaitForAny(items, 4, 0), kWaitObject0 + 3);
    // The byte is never read, so the pipe stays readable. Its index 1 must now win over c at index
    // 3, which is also ready.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(WaitForAny(items, 4, 0), kWaitObject0 + 1);
    std::thread setter([&] { a.Set(); });
    // A count of 1 limits the wait to a, so neither the readable pipe nor c can end it before the
    // other thread sets a.
    EXPECT_EQ(WaitForAny(items, 1, kInfinite), kWaitObject0);
    setter.join();
    close(fds[0]);
    close(fds[1]);
}

TEST(WaitForAll, WaitsForEveryItemAndConsumesTheAutomaticOnesTogether) {
    Event a(false, true), b(false, false), m(true, true);
    WaitItem items[] = {WaitItem::Of(a), WaitItem::Of(b), WaitItem::Of(m)};
    // Two of the three are ready, but b is not, so the wait has to run into its 10 ms limit.
    EXPECT_EQ(WaitForAll(items, 3, 10), kWaitTimeout);
    EXPECT_EQ(a.Wait(0), kWaitObject0) << "a timed-out wait for all consumes nothing";
    // The check above consumed a, so it has to be signalled again before the next wait for all.
    a.Set();
    std::thread setter([&] { b.Set(); });
    EXPECT_EQ(WaitForAll(items, 3, kInfinite), kWaitObject0);
    setter.join();
    // The successful wait took both automatic events in one step; the manual one stays signalled.
    EXPECT_EQ(a.Wait(0), kWaitTimeout);
    EXPECT_EQ(b.Wait(0), kWaitTimeout);
    EXPECT_EQ(m.Wait(0), kWaitObject0);
}

TEST(WaitForAny, RefusesEmptyOversizedAndInvalidLists) {
    // Held by pointer so that each event keeps its address while the vector grows. All are
    // signalled, so a refusal cannot be mistaken for a timeout.
    std::vector<std::unique_ptr<Event>> events;
    std::vector<WaitItem> items;
    for (size_t i = 0; i < kMaximumWaitObjects + 1; ++i) {
        events.push_back(std::make_unique<Event>(true, true));
        items.push_back(WaitItem::Of(*events.back()));
    }
    EXPECT_EQ(WaitForAny(items.data(), 0, 0), kWaitFailed);
    EXPECT_EQ(WaitForAny(items.data(), kMaximumWaitObjects + 1, 0), kWaitFailed);
    // The limit itself is still accepted; only one more is too many.
    EXPECT_EQ(WaitForAll(items.data(), kMaximumWaitObjects, 0), kWaitObject0);
    // poll() skips negative descriptors without an error, so an unchecked -1 would look like a
    // timeout instead of a failure.
    WaitItem bad = WaitItem::Descriptor(-1, POLLIN);
    EXPECT_EQ(WaitForAny(&bad, 1, 0), kWaitFailed);
}

TEST(ThreadName, LongNamesKeepStartAndEndWithinFifteenBytes) {
    struct Case {
        const char* name;
        const char* shortName;
    };
    // Linux allows 15 bytes plus a terminator. The long name keeps 8 bytes, a tilde and the last
    // 6. Cuts respect UTF-8: eight Ä are 16 bytes and shorten to 8 + 1 + 6 = 15, but after a
    // leading "a" the eighth byte would split an Ä, so the head shrinks to 7 and the result to 14.
    const Case cases[] = {
        {"TThreadEx", "TThreadEx"},
        {"fifteen_bytes__", "fifteen_bytes__"},
        {"TThreadPool:TPoolWorker(12)", "TThreadP~er(12)"},
        {"ÄÄÄÄÄÄÄÄ", "ÄÄÄÄ~ÄÄÄ"},
        {"aÄÄÄÄÄÄÄÄ", "aÄÄÄ~ÄÄÄ"},
    };
    for (const Case& c : cases) {
        std::string s = ShortThreadName(c.name);
        EXPECT_LE(s.size(), 15u) << c.name;
        EXPECT_EQ(s, c.shortName) << c.name;
    }
}

TEST(ThreadId, IsTheKernelsIdOfEachThreadAndOfAForkedChild) {
    EXPECT_EQ(platform::CurrentThreadId(), uint32_t(gettid()));
    uint32_t other = 0, otherKernel = 0;
    std::thread([&] {
        other = platform::CurrentThreadId();
        otherKernel = uint32_t(gettid());
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, platform::CurrentThreadId());
    // The parent's id was asked for above; the child must not inherit it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A forked child has a single thread whose id equals its process id. _exit leaves without
    // running the test framework's exit code in the child, and the status carries the verdict to
    // the parent.
    if (child == 0) _exit(platform::CurrentThreadId() == uint32_t(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RecursiveMutex, ReentersOnItsThreadAndRefusesOthers) {
    RecursiveMutex m;
    m.Enter();
    EXPECT_TRUE(m.TryEnter());
    bool other = true;
    // The attempt has to come from another thread, since this one would simply enter again.
    std::thread([&] { other = m.TryEnter(); }).join();
    EXPECT_FALSE(other);
    // Two entries need two leaves before another thread can get in.
    m.Leave();
    m.Leave();
    std::thread([&] {
        other = m.TryEnter();
        if (other) m.Leave();
    }).join();
    EXPECT_TRUE(other);
}

using NamedMutexTest = TempRoot;

// Separators in a name are percent-encoded, so "/../" becomes part of one file name instead of a
// step out of the run folder. For the name ".." only the leading dot is encoded, which gives
// "%2E." plus ".lock".
TEST_F(NamedMutexTest, SecondOpenSeesTheNameAndTheFileStaysInsideRunWithMode0600) {
    NamedMutex first, second;
    // Starts as true so that the first open has to clear it.
    bool exists = true;
    ASSERT_EQ(first.Open("Global\\{6E1B}/../x", 0600, exists), 0);
    EXPECT_FALSE(exists);
    ASSERT_EQ(second.Open("Global\\{6E1B}/../x", 0600, exists), 0);
    EXPECT_TRUE(exists);

    std::string path = NamedMutexPath("Global\\{6E1B}/../x");
    EXPECT_EQ(path, fRoot + "/run/Global%5C{6E1B}%2F..%2Fx.lock");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(NamedMutexPath(".."), fRoot + "/run/%2E..lock");
}

TEST_F(NamedMutexTest, NameIsFreeAgainOnceEveryHolderClosed) {
    bool exists = true;
    {
        NamedMutex a;
        ASSERT_EQ(a.Open("marker", 0600, exists), 0);
    }
    // The first object has been destroyed at the end of its block, so this open must count as the
    // first again.
    NamedMutex b;
    ASSERT_EQ(b.Open("marker", 0600, exists), 0);
    EXPECT_FALSE(exists);
}

TEST_F(NamedMutexTest, ExistsOnlyWhileAnObjectHoldsTheNameAndCreatesNothing) {
    EXPECT_FALSE(NamedMutexExists("probe"));
    struct stat st {};
    // Looking for a name must not bring it into being; otherwise the probe itself would leave a
    // lock file.
    EXPECT_NE(stat(NamedMutexPath("probe").c_str(), &st), 0) << "the test created the file";
    bool exists;
    {
        NamedMutex a;
        ASSERT_EQ(a.Open("probe", 0600, exists), 0);
        EXPECT_TRUE(NamedMutexExists("probe"));
    }
    EXPECT_FALSE(NamedMutexExists("probe")) << "a file left behind is no live holder";
}

TEST_F(NamedMutexTest, HoldBelongsToOneThreadAndCountsReentries) {
    NamedMutex a, b;
    bool exists;
    ASSERT_EQ(a.Open("held", 0600, exists), 0);
    ASSERT_EQ(b.Open("held", 0600, exists), 0);
    ASSERT_TRUE(a.TryLock());
    ASSERT_TRUE(a.Lock());
    // Same thread, but a different object: re-entry is counted per object, so b competes like a
    // stranger.
    EXPECT_FALSE(b.TryLock()) << "another holder of the name";
    bool otherThread = true, otherUnlock = true;
    std::thread([&] {
        otherThread = a.TryLock();
        otherUnlock = a.Unlock();
    }).join();
    EXPECT_FALSE(otherThread);
    EXPECT_FALSE(otherUnlock);

    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        waited = a.Lock();
        a.Unlock();
    });
    EXPECT_TRUE(a.Unlock());
    // The hold count has gone from 2 to 1. This check is right whether or not the waiter has
    // reached Lock yet, as it cannot succeed before the second Unlock.
    EXPECT_FALSE(waited.load()) << "one hold is still taken";
    EXPECT_TRUE(a.Unlock());
    waiter.join();
    EXPECT_TRUE(waited.load());
    // The waiter has released its own hold and this thread has none left, so there is nothing to
    // unlock.
    EXPECT_FALSE(a.Unlock());
    EXPECT_TRUE(b.TryLock());
    EXPECT_TRUE(b.Unlock());
}
