/*
 * Checks that the synchronizer lets readers share, keeps a writer alone, grants turns in order of
 * arrival and refuses misuse. The fixture starts a new synchronizer thread for each test, and
 * clients obtained from it ask for turns with matching Begin and End calls. TWorker holds a turn
 * on a thread of its own, so a test can line up requests and release them one by one. Workers run
 * on their own threads, so the tests poll with WaitUntil before they judge what was granted.
 */
#include "foundation/testing/waituntil.h"
#include "service/db/mrewsync.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace service;

namespace {

class SynchronizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>("DBTest");
        fSync->Start();
    }
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
};

// A worker thread that takes one turn when told to and holds it until released.
class TWorker {
public:
    // The thread uses aLog and aLock by reference, so both must outlive the worker; the test
    // declares them before its workers.
    TWorker(TMREWSynchronizer& aSync, std::string aName, bool aWrite, std::vector<std::string>& aLog,
            std::mutex& aLock)
        : fClient(aSync.NewClient(aName)) {
        fThread = std::thread([this, aName, aWrite, &aLog, &aLock] {
            aWrite ? fClient->BeginWrite(10, 10) : fClient->BeginRead(127, 20);
            {
                std::lock_guard<std::mutex> guard(aLock);
                aLog.push_back(aName);
            }
            // Set after the name is logged, so whoever sees Granted() also finds the name in the
            // log.
            fGranted = true;
            while (!fRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            aWrite ? fClient->EndWrite() : fClient->EndRead();
        });
    }
    // Releases before it joins; a thread still holding its turn would otherwise loop forever.
    ~TWorker() {
        fRelease = true;
        fThread.join();
    }
    bool Granted() const { return fGranted; }
    void Release() { fRelease = true; }

private:
    std::unique_ptr<TMREWSClient> fClient;
    std::atomic<bool> fGranted{false}, fRelease{false};
    std::thread fThread;
};

} // namespace

TEST_F(SynchronizerTest, TurnsFollowArrivalAndAWriterWaitsForReadersBeforeIt) {
    std::vector<std::string> log;
    std::mutex lock;
    TWorker r1(*fSync, "r1", false, log, lock), r2(*fSync, "r2", false, log, lock),
        r3(*fSync, "r3", false, log, lock);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return r1.Granted() && r2.Granted() && r3.Granted(); },
                                               std::chrono::seconds(10))); // readers run together
    // The writer must be queued before r4 is created, otherwise their order of arrival would be
    // open. PendingCount() reaching 1 proves that it is.
    TWorker w(*fSync, "w", true, log, lock);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return fSync->PendingCount() == 1; }, std::chrono::seconds(10)));
    TWorker r4(*fSync, "r4", false, log, lock);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return fSync->PendingCount() == 2; }, std::chrono::seconds(10)));
    r1.Release();
    r2.Release();
    // r3 still reads, so two releases out of three are not enough for the writer.
    EXPECT_FALSE(w.Granted());
    r3.Release();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return w.Granted(); }, std::chrono::seconds(10)));
    EXPECT_EQ(fSync->ActiveCount(), 1u); // the writer alone; the later reader still waits
    EXPECT_FALSE(r4.Granted());
    w.Release();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return r4.Granted(); }, std::chrono::seconds(10)));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(log.size(), 5u);
    // The three readers may log in any order, so entries 0 to 2 are not compared.
    EXPECT_EQ(log[3], "w");
    EXPECT_EQ(log[4], "r4");
}

TEST_F(SynchronizerTest, WritesRunAloneUnderLoad) {
    std::atomic<int> readers{0}, writers{0}, violations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            auto client = fSync->NewClient("worker%d", {t});
            for (int i = 0; i < 200; ++i) {
                // About a third of the turns write, shifted by thread: thread 0 writes at i = 0,
                // 3, 6 and thread 1 at i = 2, 5, 8.
                if ((i + t) % 3 == 0) {
                    client->BeginWrite(10, 10);
                    // fetch_add returns the count before the call, so anything but 0 means another
                    // writer is inside.
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) ++violations;
                    std::this_thread::yield();
                    // Lowered while the turn is still held; after EndWrite the next client could
                    // see a count that is out of date.
                    writers.fetch_sub(1);
                    client->EndWrite();
                } else {
                    client->BeginRead(127, 20);
                    readers.fetch_add(1);
                    if (writers.load() != 0) ++violations;
                    std::this_thread::yield();
                    readers.fetch_sub(1);
                    client->EndRead();
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(fSync->ActiveCount(), 0u);
}

TEST_F(SynchronizerTest, NestedTurnsCountAndMisuseIsRefused) {
    auto a = fSync->NewClient("A");
    auto b = fSync->NewClient("B");
    a->BeginRead(1, 1);
    a->BeginRead(1, 1);
    EXPECT_EQ(fSync->ActiveCount(), 1u);
    // A reader cannot turn its read into a write, nor take a second turn through another client.
    EXPECT_THROW(a->BeginWrite(1, 1), EMREWSynchronizerException);
    EXPECT_THROW(b->BeginRead(1, 1), EMREWSynchronizerException);
    EXPECT_EQ(fSync->PendingCount(), 0u);
    std::string message;
    // A turn belongs to the thread that began it. The join comes before message is read, so the
    // two threads do not race for it.
    std::thread([&] {
        try {
            a->EndRead();
        } catch (const EMREWSynchronizerException& e) {
            message = e.Message();
        }
    }).join();
    EXPECT_NE(message.find("performs invalid call to EndRead - not within same thread"), std::string::npos)
        << message;
    // The refused call took nothing off the nesting count: two ends are still needed for two
    // begins.
    a->EndRead();
    a->EndRead();
    EXPECT_TRUE(
        foundation::testing::WaitUntil([&] { return fSync->ActiveCount() == 0; }, std::chrono::seconds(10)));
    try {
        a->EndRead();
        ADD_FAILURE();
    } catch (const EMREWSynchronizerException& e) {
        EXPECT_NE(e.Message().find("performs invalid call to EndRead->EndDBLock; not in begin"),
                  std::string::npos);
    }
    a->BeginWrite(1, 1);
    try {
        a->BeginRead(1, 1);
        ADD_FAILURE();
    } catch (const EMREWSynchronizerException& e) {
        EXPECT_EQ(e.Message(), "Cannot start a read request while a write is in progress");
    }
    a->EndWrite();
    // A writer alone is granted at once.
    b->BeginWrite(1, 1);
    b->EndWrite();
}
