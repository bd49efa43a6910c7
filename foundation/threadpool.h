// A fixed-size pool of worker threads. The pool is itself a thread: it sleeps on one wait that
// wakes when a worker finishes or jobs arrive, hands each idle worker the last job of its queue
// (so the newest job runs first, and InsertJob's job after every queued one), and reports its
// start, finish and end through hooks. Every StartPool (DoPoolActivated) is answered by a
// PoolFinished, also when it finds nothing to run. Finished, refused and discarded jobs go to the
// garbage collector.
//
// A pool that sets fDirectHandOff hands jobs over without its own thread: every enqueue wakes one
// idle worker, which takes the newest job itself, runs it and passes it to JobFinished on its own
// thread; the first job of a batch runs PoolStarted and the worker that leaves the pool idle runs
// PoolFinished, both on workers and one at a time. That costs one wake-up of one thread per job
// instead of three (the pool, the worker, the pool again).
#pragma once

#include "foundation/job.h"
#include "foundation/threadex.h"
#include "foundation/worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

FOUNDATION_EXCEPTION(EThreadPoolException, Exception);

using TPoolJobList = std::vector<std::unique_ptr<TPoolJob>>;

class TThreadPool : public TThreadEx {
public:
    // At most 62 workers: the pool waits on one event per worker and its job watcher.
    TThreadPool(uint32_t aPoolSize, int32_t aPriority);
    FOUNDATION_CLASS(TThreadPool, EThreadPoolException);

    // Creates the workers, named after the final class, then lets the pool thread run.
    void AfterConstruction() override;
    // Ends the pool and its workers, then discards the jobs still queued.
    void BeforeDestruction() override;

    uint32_t JobCount() const { return fJobCount.load(); }
    uint32_t PoolSize() const { return fPoolSize; }
    // The size is fixed: always raises.
    void SetPoolSize(uint32_t aPoolSize);
    int32_t Priority() const { return fPriority; }
    bool Started() const { return fStarted.load(); }

    virtual bool JobCanStart(TPoolJob& aJob);
    virtual void InsertJob(std::unique_ptr<TPoolJob> aJob);
    virtual void AddJob(std::unique_ptr<TPoolJob> aJob);
    virtual void AddJobs(TPoolJobList aJobs);
    virtual void StartPool();

protected:
    virtual void JobFinished(std::unique_ptr<TPoolJob> aJob);
    virtual void JobRefused(std::unique_ptr<TPoolJob> aJob);
    virtual void JobDiscarded(std::unique_ptr<TPoolJob> aJob);
    virtual void DoPoolActivated() {}
    virtual void PoolStarted() {}
    virtual void PoolFinished() {}
    virtual void PoolStopped() {}
    // Hands every queued job that has not started to JobDiscarded; returns how many there were.
    size_t DiscardQueuedJobs();

    void TerminatedSet() override;
    void Execute() override;

    // Descendants set it in their constructors: every enqueue then starts the pool.
    bool fAutoStart = false;
    // Descendants set it in their constructors: see above.
    bool fDirectHandOff = false;

protected:
    // InsertJob, except that the job goes behind the last queued job for which aRunsLater holds,
    // so that it runs before that one (the queue itself stays as it is).
    void InsertJobBehind(std::unique_ptr<TPoolJob> aJob,
                         const std::function<bool(const TPoolJob&)>& aRunsLater);

private:
    void Dispatch();
    void FreeWorkers();
    // Clears the pending activation, then PoolFinished.
    void FinishPool();
    // The direct hand-off.
    void WakeWorkers(size_t aCount);
    void RunWorker(TPoolWorker& aWorker);
    std::unique_ptr<TPoolJob> TakeNewestJob();
    void OpenBatch();
    void CloseBatch();
    // Runs a hook on a worker of the direct hand-off: what it raises is reported, and the worker
    // goes on, so that it still counts itself out of the pool's running workers.
    void RunHook(const char* aHook, const std::function<void()>& aCall);
    // Gives running jobs about two seconds, closes the batch and reports the stop.
    void EndDirect();

    std::vector<TThreadExPtr<TPoolWorker>> fWorkers;
    uint32_t fPoolSize;
    int32_t fPriority; // kept, applied to no thread
    std::deque<std::unique_ptr<TPoolJob>> fJobs;
    std::atomic<uint32_t> fJobCount{0};
    TEventObject fJobWatcher;
    TCriticalSection fJobsLock;
    TEventObjectList fEventList;
    std::atomic<bool> fStarted{false};
    // A StartPool that no PoolFinished has answered yet.
    std::atomic<bool> fActivated{false};
    // Guards the counts and the idle list below.
    std::mutex fHandOffLock;
    size_t fWakeups = 0; // jobs announced and not yet taken up by a worker
    size_t fRunning = 0; // workers between a wake-up and the end of its job
    // Each worker waits on its own condition, so that a job wakes exactly the worker picked for it:
    // the one that went idle last, whose caches and CPU are still warm.
    struct TIdleSlot {
        std::condition_variable Cond;
        bool Woken = false;
    };
    std::vector<std::unique_ptr<TIdleSlot>> fSlots;
    std::vector<uint32_t> fIdle; // worker ids, the last to go idle at the back
    bool fStopWorkers = false;
    // Keeps PoolStarted and PoolFinished in the order of the batches they open and close.
    std::mutex fBatchLock;
    bool fStopReported = false; // under fBatchLock
};

} // namespace foundation
