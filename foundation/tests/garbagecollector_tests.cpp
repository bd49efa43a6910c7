/*
 * Checks that objects handed to the collector are destroyed on another thread in the order given,
 * and on the caller's thread while the collector is inactive or finalised. Tracked objects write
 * their number and the freeing thread into a shared record, which the tests poll with a time
 * limit. The collector is one instance for the whole process, so tests that switch it off or
 * finalise it start it again at the end.
 */
#include "foundation/garbagecollector.h"

#include "foundation/testing/waituntil.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace foundation;

namespace {
// The collector's thread appends while the test thread polls, so both go through the lock.
struct TFreed {
    std::mutex lock;
    std::vector<std::pair<int, uint32_t>> order; // object number, freeing thread
    void Add(int aNumber) {
        std::lock_guard<std::mutex> guard(lock);
        order.emplace_back(aNumber, platform::CurrentThreadId());
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return order.size();
    }
};

// Holds the record by reference: the record must live until the last tracked object is destroyed,
// whichever thread does it.
struct TTracked {
    TTracked(TFreed& aFreed, int aNumber) : freed(aFreed), number(aNumber) {}
    ~TTracked() { freed.Add(number); }
    TFreed& freed;
    int number;
};

struct TRaising {
    // Destructors are noexcept by default, and a throw would then end the process; noexcept(false)
    // lets the exception reach the collector.
    ~TRaising() noexcept(false) { throw Exception("bad destructor"); }
};
} // namespace

TEST(GarbageCollector, FreesOnItsOwnThreadInHandOverOrder) {
    TFreed freed;
    TGarbageCollector::Collect(std::unique_ptr<TTracked>()); // none is accepted
    std::vector<std::unique_ptr<TTracked>> list;
    for (int i = 0; i < 3; ++i)
        list.push_back(std::make_unique<TTracked>(freed, i));
    uint32_t total = TGarbageCollector::Instance().Total();
    // Three objects handed over as a list count once in Total, and the single one below counts
    // once more, hence total + 2.
    TGarbageCollector::CollectList(list);
    EXPECT_TRUE(list.empty());
    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 3));
    EXPECT_EQ(TGarbageCollector::Instance().Total(), total + 2) << "one per hand-over";
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return freed.Count() == 4; }, std::chrono::seconds(20)));
    // The order is read without the lock because all four entries are in and nothing else will
    // append.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(freed.order[i].first, i);
        EXPECT_NE(freed.order[i].second, platform::CurrentThreadId());
    }
}

TEST(GarbageCollector, InactiveCollectorFreesBeforeCollectReturns) {
    TFreed freed;
    TGarbageCollector::Instance().SetActive(false);
    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 1));
    EXPECT_EQ(freed.Count(), 1u);
    EXPECT_EQ(freed.order[0].second, platform::CurrentThreadId());
    TGarbageCollector::Instance().SetActive(true);
}

TEST(GarbageCollector, RaisingDestructorIsReportedAndFreeingGoesOn) {
    testsupport::ReportCollector reports;
    TFreed freed;
    TGarbageCollector::Collect(std::make_unique<TRaising>());
    // Queued behind the raising object, so once this one is freed the thread has survived the
    // exception and the report has already been made.
    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 1));
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return freed.Count() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(reports.Reports(), std::vector<std::string>{"Exception: bad destructor"});
}

TEST(GarbageCollector, FinaliseFreesWhatIsStillQueued) {
    TFreed freed;
    TEventObject latch("latch", false, false);
    std::atomic<bool> blocking{false};
    struct TBlocker {
        TBlocker(TEventObject& aLatch, std::atomic<bool>& aBlocking) : latch(aLatch), blocking(aBlocking) {}
        TEventObject& latch;
        std::atomic<bool>& blocking;
        ~TBlocker() {
            blocking = true;
            latch.WaitFor();
        }
    };
    TGarbageCollector::Collect(std::make_unique<TBlocker>(latch, blocking));
    // Waiting for the flag makes sure that the collector's thread is held inside the blocker's
    // destructor, so the next two objects stay in the queue.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return blocking.load(); }, std::chrono::seconds(20)));
    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 1));
    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 2));
    // Finalise runs on its own thread so that the test thread remains free to signal the latch,
    // which the blocked destructor needs before it can return.
    std::thread finaliser([] { TGarbageCollector::Finalise(); });
    latch.Signal();
    finaliser.join();
    EXPECT_EQ(freed.Count(), 2u);

    TGarbageCollector::Collect(std::make_unique<TTracked>(freed, 3));
    EXPECT_EQ(freed.Count(), 3u) << "after finalising, hand-overs are freed at once";
    // Brings the collector back for later tests in the same process.
    TGarbageCollector::Initialise();
}
