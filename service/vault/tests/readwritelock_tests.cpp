/*
 * Runs a read-write lock that hands out turns in arrival order, and a pool that lends objects to
 * threads, against competing threads. For the lock, a helper object owns one thread that asks for
 * a turn, logs the outcome and holds the turn until told to end, so a test can line up readers and
 * a writer and see who gets in. The order of arrival is forced by polling the helper's answer or
 * the lock's count of waiters before the next thread is started. Short sleeps stand where a test
 * must show that something has not happened yet. The pool tests lend objects to the test's thread
 * and let a second thread wait for one or try to return one.
 */
#include "foundation/testing/waituntil.h"
#include "service/vault/objectpool.h"
#include "service/vault/readwritelock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace service;
using Action = TReadWriteLockAction;

namespace {

// A thread that takes one turn, records when it got it, and holds it until told to end.
class Turn {
public:
    // The lock, the log and its mutex are captured by reference and must outlive this object.
    // aAction and aName are copied, because the parameters are gone once the constructor returns
    // while the thread still uses them.
    Turn(TReadWriteLock& aLock, Action aAction, std::string aName, std::vector<std::string>& aLog,
         std::mutex& aLogLock)
        : fThread([&, aAction, aName] {
              TReadWriteLockRequest* request = nullptr;
              fGranted = aAction == Action::acRead ? aLock.BeginRead(request) : aLock.BeginWrite(request);
              {
                  std::lock_guard<std::mutex> g(aLogLock);
                  aLog.push_back(aName + (fGranted ? "" : " refused"));
              }
              // Set after fGranted and the log entry, so a test that sees Answered() can rely on
              // both being in place.
              fAnswered = true;
              // A refused thread leaves without touching the lock or the request again, which
              // matters when the refusal comes from a lock that is being destroyed.
              if (!fGranted) return;
              while (!fRelease)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              aAction == Action::acRead ? request->EndRead() : request->EndWrite();
          }) {}
    // The release must come before the join, or a granted thread would spin forever. fRelease does
    // not wake a thread still blocked in BeginRead or BeginWrite: that one ends when the lock
    // grants or refuses its turn.
    ~Turn() {
        fRelease = true;
        fThread.join();
    }
    void End() { fRelease = true; }
    bool Answered() const { return fAnswered; }
    bool Granted() const { return fGranted; }

private:
    // Declared before fThread, so the flags are initialised before the thread starts to use them.
    std::atomic<bool> fGranted{false}, fAnswered{false}, fRelease{false};
    std::thread fThread;
};

TEST(ReadWriteLock, TurnsFollowArrivalOrderAndAWaitingWriterHoldsBackLaterReaders) {
    auto lock = foundation::TThreadEx::Create<TReadWriteLock>();
    std::vector<std::string> log;
    std::mutex logLock;
    auto logged = [&] {
        std::lock_guard<std::mutex> g(logLock);
        return log;
    };
    Turn r1(*lock, Action::acRead, "r1", log, logLock);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return r1.Answered(); }, std::chrono::seconds(20)));
    Turn r2(*lock, Action::acRead, "r2", log, logLock);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return r2.Answered(); },
                                               std::chrono::seconds(20))); // readers run together
    Turn w(*lock, Action::acWrite, "w", log, logLock);
    // A blocked thread cannot report anything, so the count of waiters is the sign that w has
    // queued. Starting r3 earlier would leave the order of arrival to the scheduler.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return lock->WaitingCount() == 1; },
                                               std::chrono::seconds(20))); // the writer now waits
    Turn r3(*lock, Action::acRead, "r3", log, logLock);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return lock->WaitingCount() == 2; },
                                               std::chrono::seconds(20))); // and the reader behind it
    EXPECT_FALSE(w.Answered());
    EXPECT_FALSE(r3.Answered()); // does not overtake the writer

    r1.End();
    // One of two readers has ended. The pause gives a writer let in too early the time to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(w.Answered());
    r2.End();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return w.Answered(); }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(r3.Answered());
    w.End();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return r3.Answered(); }, std::chrono::seconds(20)));
    EXPECT_EQ(logged(), (std::vector<std::string>{"r1", "r2", "w", "r3"}));
    r3.End();
}

TEST(ReadWriteLock, FreeingTheLockRefusesWaitersAndWaitsForHolders) {
    auto lock = foundation::TThreadEx::Create<TReadWriteLock>();
    std::vector<std::string> log;
    std::mutex logLock;
    TReadWriteLockRequest* held = nullptr;
    ASSERT_TRUE(lock->BeginWrite(held));
    Turn reader(*lock, Action::acRead, "r", log, logLock);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return lock->WaitingCount() == 1; },
                                               std::chrono::seconds(20))); // the reader now waits
    std::atomic<bool> freed{false};
    // Freeing the lock blocks until EndWrite(), so it runs on its own thread; on this one the test
    // would wait for itself.
    std::thread destroyer([&] {
        lock.reset();
        freed = true;
    });
    // The waiter is refused while the writer still holds its turn, so refusals do not wait for
    // holders.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return reader.Answered(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(reader.Granted());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(freed); // the writer still holds its turn
    held->EndWrite();
    destroyer.join();
    EXPECT_TRUE(freed);
}

// Turns taken at once by the caller and turns granted by the lock's thread never overlap a writer.
TEST(ReadWriteLock, AWriterIsAloneUnderContention) {
    auto lock = foundation::TThreadEx::Create<TReadWriteLock>();
    std::atomic<int> readers{0}, writers{0}, overlaps{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // A third of the turns are writes, shifted by thread: thread 0 writes at i = 0, 3,
                // 6 and thread 1 at i = 2, 5, 8.
                const bool write = (i + t) % 3 == 0;
                TReadWriteLockTurn turn(*lock, write ? Action::acWrite : Action::acRead);
                if (!turn.Granted()) {
                    ++refused;
                    continue;
                }
                std::atomic<int>& mine = write ? writers : readers;
                ++mine;
                if (writers.load() > 1 || (writers.load() == 1 && readers.load() > 0)) ++overlaps;
                if (i % 50 == 0) std::this_thread::yield();
                // Lowered while turn is still in scope; after it, the next thread let in could
                // meet a stale count and report a false overlap.
                --mine;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(lock->WaitingCount(), 0u);
}

TEST(ObjectPool, AFifthAquireWaitsForAReleasedObject) {
    TObjectPool<int> pool;
    int* probe = nullptr;
    // An empty pool throws at once instead of waiting for an object that nobody could return.
    EXPECT_THROW(pool.Aquire(probe), EObjectPoolException);
    for (int i = 0; i < 4; ++i)
        pool.Add(std::make_unique<int>(i));
    std::vector<int*> lent(4);
    for (auto& item : lent)
        ASSERT_TRUE(pool.Aquire(item));
    EXPECT_EQ(*lent[0], 0);
    EXPECT_EQ(*lent[3], 3);

    std::atomic<int*> fifth{nullptr};
    std::thread waiter([&] {
        int* item = nullptr;
        pool.Aquire(item);
        // Stored before the release, so the value read after the join is the object this thread
        // was lent.
        fifth = item;
        pool.Release(item);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(fifth.load(), nullptr);
    pool.Release(lent[2]);
    waiter.join();
    EXPECT_EQ(fifth.load(), lent[2]);
    // Four were lent, lent[2] went back, and the waiter took and returned it: three remain out.
    EXPECT_EQ(pool.LockCount(), 3);
    for (int i : {0, 1, 3})
        pool.Release(lent[i]);
    EXPECT_EQ(pool.LockCount(), 0);
}

TEST(ObjectPool, OnlyTheAquiringThreadMayRelease) {
    TObjectPool<int> pool;
    pool.Add(std::make_unique<int>(7));
    int* item = nullptr;
    pool.Aquire(item);
    std::string message;
    // message is written by this thread and read after the join, so it needs no lock.
    std::thread other([&] {
        try {
            pool.Release(item);
        } catch (const EObjectPoolException& e) {
            message = e.Message();
        }
    });
    other.join();
    EXPECT_EQ(message, "The thread that aquired the object must also release it!");
    EXPECT_EQ(pool.LockCount(), 1); // still lent
    pool.Release(item);
}

} // namespace
