/*
 * Drives the indexer pool together with the grabber and the cycle manager, and checks when callers
 * are held back, what frees them and when a cycle may count as complete. Several tests park the
 * pool's jobs in fBeforeCommitHook, watch another thread block, and then open the gate or signal
 * an abort. A gate has to be opened before WaitIdle(), because held jobs keep the pool from
 * draining. Sizes are mere charges, so no large files are needed.
 */
#include "roadfixture.h"

#include "foundation/testing/waituntil.h"

#include <future>
#include <mutex>

using namespace service;
using namespace indexingtest;

namespace {

class IndexerPool : public RoadFixture {
protected:
    // Builds a job for an invented file. The 100 is the size recorded in the resource; what the
    // pool charges is passed to AddJob separately, so a test can make the same job as heavy as it
    // likes.
    std::unique_ptr<TFontIndexerJob> NewJob() {
        auto data = std::make_unique<TFontIndexData>();
        auto res = std::make_unique<TResourceInformation>();
        res->fFileUpName = "X.TTF";
        res->fSize = 100;
        data->fResInfo.push_back(std::move(res));
        return std::make_unique<TFontIndexerJob>(std::move(data));
    }
};

constexpr int32_t k100MiB = 100 << 20;

TEST_F(IndexerPool, BlocksACallerAboveTheHighMarkUntilTheQueueFallsBelowTheLowMarkOrTheCallerAborts) {
    // Two jobs stay below the high mark, a third goes above it.
    const int32_t job = int32_t(kIndexerBlockAbove * 2 / 5);
    std::promise<void> release;
    // A shared future lets every held job wait on the one promise, so a single set_value frees
    // them all.
    std::shared_future<void> released = release.get_future().share();
    fIndexer->Pool().fBeforeCommitHook = [released](TBaseFontIndexerJob&) {
        released.wait();
        throw EFontIndexerPoolException("held job");
    };
    foundation::TEventObject abort("test.abort", false, true);
    TFontIndexerPool& pool = fIndexer->Pool();
    EXPECT_TRUE(pool.AddJob(NewJob(), job, &abort));
    EXPECT_TRUE(pool.AddJob(NewJob(), job, &abort));
    // std::launch::async is required: a deferred call would not start until get(), and wait_for
    // would then report deferred instead of timeout.
    auto blocked = std::async(std::launch::async, [&] { return pool.AddJob(NewJob(), job, &abort); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(blocked.get());
    WaitIdle();
    // The jobs ended with the hook's exception, so this also shows that a failed job gives its
    // charge back.
    EXPECT_EQ(pool.ResourceSize(), 0);

    // Held again: the abort event frees the caller.
    std::promise<void> hold;
    std::shared_future<void> held = hold.get_future().share();
    pool.fBeforeCommitHook = [held](TBaseFontIndexerJob&) { held.wait(); };
    for (int i = 0; i < 2; ++i)
        pool.AddJob(NewJob(), job, &abort);
    auto waiting = std::async(std::launch::async, [&] { return pool.AddJob(NewJob(), job, &abort); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    abort.Signal();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The result is true after an abort as well, so a caller cannot tell from it that the wait was
    // cut short.
    EXPECT_TRUE(waiting.get());
    // The abort freed the waiting caller but not the held jobs; they need this before the pool can
    // drain.
    hold.set_value();
    WaitIdle();
}

TEST_F(IndexerPool, WaitForRoomHoldsACallerWhileTooManyJobsWaitUntilTheyRunOrTheCallerAborts) {
    foundation::TEventObject abort("test.abort", false, true);
    TFontIndexerPool& pool = fIndexer->Pool();
    // The aborting round comes last, so the first one runs with an event that has never been
    // signalled.
    for (bool aborted : {false, true}) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        pool.fBeforeCommitHook = [released](TBaseFontIndexerJob&) { released.wait(); };
        // Twelve jobs at 100 each charge just 1200, so it is their number that holds the caller. A
        // limit of 100 jobs leaves room, a limit of 2 does not.
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(pool.AddJob(NewJob(), 100, &abort));
        // Room already there: no wait at all.
        EXPECT_TRUE(pool.WaitForRoom(100, &abort));
        auto waiting = std::async(std::launch::async, [&] { return pool.WaitForRoom(2, &abort); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        if (aborted)
            abort.Signal();
        else
            release.set_value();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(waiting.get());
        // In the aborted round the jobs are still held at this point, unlike in the other round,
        // where releasing them was what freed the caller.
        if (aborted) release.set_value();
        WaitIdle();
    }
}

TEST_F(IndexerPool, AJobWithoutAWaitEventMustBeNotAccessible) {
    try {
        fIndexer->Pool().AddJob(NewJob(), 100, nullptr);
        ADD_FAILURE();
    } catch (const EFontIndexerPoolException& e) {
        EXPECT_EQ(
            e.Message(),
            "A job is trying to circumvent the indexer memory limit, you must provide a valid event object!");
    }
    auto job = NewJob();
    // The mark is set inside the job before ownership moves to the pool. It makes the null event
    // acceptable, which was refused for the job above.
    job->IndexData().fNotAccessible = true;
    EXPECT_TRUE(fIndexer->Pool().AddJob(std::move(job), 100, nullptr));
    WaitIdle();
}

TEST_F(IndexerPool, CollectionIdsContinueFromTheCatalogue) {
    // The stored value is the last id given out: starting from 41, the two files get 42 and 43. It
    // must be set before the folder is indexed.
    Exec("UPDATE system SET value = 41 WHERE name = 'collection_id'");
    CopyCorpus("dejavu-subset.ttf", fFolder + "a.ttf");
    CopyCorpus("cantarell-subset.otf", fFolder + "b.otf");
    IndexFolder(fFolder);
    EXPECT_EQ(
        Scalar(
            "SELECT group_concat(collection_id) FROM (SELECT DISTINCT collection_id FROM fonts ORDER BY 1)"),
        "42,43");
}

} // namespace

namespace {

TEST_F(IndexerPool, StoppingTheGrabberWhileItWaitsAtTheIndexerReturnsPromptly) {
    TFontIndexerPool* pool = &fIndexer->Pool();
    // Jobs stay held until the indexer pool itself is terminated, so no room can appear while the
    // grabber stops. The grabber has to be freed by its own abort.
    pool->fBeforeCommitHook = [pool](TBaseFontIndexerJob&) {
        while (!pool->Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<int> grabbed{0};
    for (int i = 0; i < 4; ++i) {
        auto data = std::make_unique<TFontIndexData>([&grabbed](TFontIndexData&) {
            ++grabbed;
            return true;
        });
        auto res = std::make_unique<TResourceInformation>();
        res->fFileUpName = "BIG" + std::to_string(i) + ".TTF";
        res->fSize = k100MiB; // a charge only: nothing is read
        data->fResInfo.push_back(std::move(res));
        fGrabber->AddFontIndexData(std::move(data));
    }
    // Polls for up to 10 seconds (2000 times 5 ms) until the charge passes the high mark. Stopping
    // sooner could find the grabber not yet waiting and would prove nothing.
    for (int i = 0; i < 2000 && pool->ResourceSize() <= kIndexerBlockAbove; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(pool->ResourceSize(), kIndexerBlockAbove);
    auto stopped = std::async(std::launch::async, [this] { fGrabber->Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Comes after the check on the grabber: stopping the indexer ends the hook's loop and could
    // free a grabber that had not reacted to its own stop.
    fIndexer->Stop();
    stopped.wait();
    EXPECT_TRUE(fGrabber->Pool().Aborting());
}

} // namespace

namespace {

// What the pool held each time the cycle manager announced a completion.
struct TQueuedAtCompletion {
    TFontIndexerPool* Pool = nullptr;
    std::mutex Lock;
    std::vector<uint32_t> Queued;
    // Reads the job count at the very moment of the announcement; asking later would miss jobs
    // that were queued then and have been worked since. The lock covers calls from another thread.
    void Completed(uint32_t) {
        std::lock_guard guard(Lock);
        Queued.push_back(Pool->JobCount());
    }
};

// Files handed over while the indexer commits its batch are still to be catalogued: the cycle must
// not complete before they are, or the library marks their folder done without them.
TEST_F(IndexerPool, FilesHandedOverDuringTheCommitKeepTheCycleActive) {
    TFontIndexerPool& pool = fIndexer->Pool();
    // The road's start activates every pool with nothing to do. A first job queued while that
    // activation ends would see its cycle end and a new one begin, which is not what is tested.
    WaitIdle();
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return !fCycles->CycleActive(); }, std::chrono::seconds(60)));
    foundation::TEventObject abort("test.abort", false, true);
    std::atomic<int> flushes{0};
    pool.SetResourceBatch([](const void*, const void*, uint32_t, uint32_t, std::optional<uint32_t>,
                             std::optional<uint32_t>, std::shared_ptr<const void>) { return 0; },
                          [&] {
                              // Adds a job from inside the first flush, so it arrives in the
                              // middle of a commit. Without the counter each flush would queue
                              // another job and the cycle would never end.
                              if (flushes++ == 0) pool.AddJob(NewJob(), 100, &abort);
                          },
                          [] {});
    TQueuedAtCompletion completions;
    completions.Pool = &pool;
    // Registered after the start-up cycle has ended and before the first job, so the completions
    // counted belong to this test's work.
    fCycles->RegisterCycleComplete(TOnCycleCompleteEvent::Of<&TQueuedAtCompletion::Completed>(&completions));
    ASSERT_TRUE(pool.AddJob(NewJob(), 100, &abort));
    // Both conditions are needed: two flushes show that the job added during the commit was
    // flushed too, and the inactive cycle shows that its end was reached.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return flushes.load() >= 2 && !fCycles->CycleActive(); },
                                               std::chrono::seconds(60)))
        << flushes.load();
    WaitIdle();
    // The handler points at a local object, so it must be taken off before that object goes out of
    // scope.
    fCycles->UnRegisterCycleComplete(
        TOnCycleCompleteEvent::Of<&TQueuedAtCompletion::Completed>(&completions));
    std::lock_guard guard(completions.Lock);
    // Without a completion the loop below would check nothing and pass.
    ASSERT_FALSE(completions.Queued.empty());
    for (uint32_t queued : completions.Queued)
        EXPECT_EQ(queued, 0u) << "a cycle completed with files still queued at the indexer";
    // Exactly one completion means that the late job was worked within the same cycle and did not
    // start a second one.
    EXPECT_EQ(completions.Queued.size(), 1u);
}

} // namespace
