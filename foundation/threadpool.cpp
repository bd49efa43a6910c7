#include "foundation/threadpool.h"

#include "foundation/garbagecollector.h"

#include <algorithm>
#include <chrono>
#include <cxxabi.h>
#include <thread>

namespace foundation {

using WS = TPoolWorkerStatus;

TThreadPool::TThreadPool(uint32_t aPoolSize, int32_t aPriority)
    : TThreadEx(std::string(), false), fPoolSize(aPoolSize), fPriority(aPriority),
      fJobWatcher("TThreadPool.fJobWatcher" + std::to_string(reinterpret_cast<uintptr_t>(this)), false, true),
      fJobsLock("TThreadPool.Create:fJobsLock"), fEventList("TThreadPool.Create:fEventList") {}

void TThreadPool::AfterConstruction() {
    std::function<void(TPoolWorker&)> loop;
    if (fDirectHandOff) {
        for (uint32_t i = 0; i < fPoolSize; ++i)
            fSlots.push_back(std::make_unique<TIdleSlot>());
        fIdle.reserve(fPoolSize);
        loop = [this](TPoolWorker& aWorker) { RunWorker(aWorker); };
    }
    for (uint32_t i = 0; i < fPoolSize; ++i) {
        fWorkers.push_back(
            TThreadEx::Create<TPoolWorker>(SafeFormat("%s:TPoolWorker(%d)", {ClassName(), i}), i, loop));
        fEventList.Add(fWorkers.back()->Ready());
    }
    fEventList.Add(fJobWatcher);
    TThreadEx::AfterConstruction();
}

void TThreadPool::SetPoolSize(uint32_t aPoolSize) {
    if (aPoolSize == 0) Raise("SetPoolSize: Pool size cannot be 0");
    Raise("SetPoolSize: Threadpool does not support dynamic size yet");
}

bool TThreadPool::JobCanStart(TPoolJob&) {
    return true;
}

void TThreadPool::InsertJob(std::unique_ptr<TPoolJob> aJob) {
    if (Terminated()) LogStringFmt("Inserting 1 job to a terminated pool %s", {ClassName()});
    {
        TLockGuard<TCriticalSection> lock(fJobsLock);
        fJobs.push_front(std::move(aJob));
        fJobCount.store(uint32_t(fJobs.size()));
    }
    if (fDirectHandOff)
        WakeWorkers(1);
    else if (fAutoStart)
        StartPool();
}

void TThreadPool::InsertJobBehind(std::unique_ptr<TPoolJob> aJob,
                                  const std::function<bool(const TPoolJob&)>& aRunsLater) {
    if (Terminated()) LogStringFmt("Inserting 1 job to a terminated pool %s", {ClassName()});
    {
        TLockGuard<TCriticalSection> lock(fJobsLock);
        // The front is the newest end: the job goes right behind the last one that must run later.
        size_t at = fJobs.size();
        while (at > 0 && !aRunsLater(*fJobs[at - 1]))
            --at;
        fJobs.insert(fJobs.begin() + std::ptrdiff_t(at), std::move(aJob));
        fJobCount.store(uint32_t(fJobs.size()));
    }
    if (fDirectHandOff)
        WakeWorkers(1);
    else if (fAutoStart)
        StartPool();
}

void TThreadPool::AddJob(std::unique_ptr<TPoolJob> aJob) {
    if (Terminated()) LogStringFmt("Adding 1 job to a terminated pool %s", {ClassName()});
    {
        TLockGuard<TCriticalSection> lock(fJobsLock);
        fJobs.push_back(std::move(aJob));
        fJobCount.store(uint32_t(fJobs.size()));
    }
    if (fDirectHandOff)
        WakeWorkers(1);
    else if (fAutoStart)
        StartPool();
}

void TThreadPool::AddJobs(TPoolJobList aJobs) {
    if (Terminated()) LogStringFmt("Adding %d jobs to a terminated pool %s", {aJobs.size(), ClassName()});
    // An empty list changes nothing, so it does not activate the pool either.
    if (aJobs.empty()) return;
    const size_t count = aJobs.size();
    {
        TLockGuard<TCriticalSection> lock(fJobsLock);
        for (auto& job : aJobs)
            fJobs.push_back(std::move(job));
        fJobCount.store(uint32_t(fJobs.size()));
    }
    if (fDirectHandOff)
        WakeWorkers(count);
    else if (fAutoStart)
        StartPool();
}

void TThreadPool::StartPool() {
    DoPoolActivated();
    // Set after the hook: a PoolFinished that runs before this store may not have seen the
    // activation, so the wake below must end it.
    fActivated.store(true);
    if (fDirectHandOff)
        WakeWorkers(1); // a worker that finds nothing to run ends the activation
    else
        fJobWatcher.Signal();
}

void TThreadPool::WakeWorkers(size_t aCount) {
    TIdleSlot* first = nullptr;
    std::vector<TIdleSlot*> more;
    {
        std::lock_guard lock(fHandOffLock);
        fWakeups += aCount;
        for (size_t n = 0; n < aCount && !fIdle.empty(); ++n) {
            TIdleSlot* slot = fSlots[fIdle.back()].get();
            fIdle.pop_back();
            slot->Woken = true;
            if (!first)
                first = slot;
            else
                more.push_back(slot);
        }
    }
    // Woken after the lock is let go, so that the worker does not wake only to wait for it.
    if (first) first->Cond.notify_one();
    for (TIdleSlot* slot : more)
        slot->Cond.notify_one();
}

std::unique_ptr<TPoolJob> TThreadPool::TakeNewestJob() {
    TLockGuard<TCriticalSection> lock(fJobsLock);
    if (fJobs.empty()) return nullptr;
    std::unique_ptr<TPoolJob> job = std::move(fJobs.back());
    fJobs.pop_back();
    fJobCount.store(uint32_t(fJobs.size()));
    return job;
}

void TThreadPool::RunWorker(TPoolWorker& aWorker) {
    for (;;) {
        {
            TIdleSlot& slot = *fSlots[aWorker.WorkerId()];
            std::unique_lock lock(fHandOffLock);
            while (fWakeups == 0 && !fStopWorkers) {
                slot.Woken = false;
                fIdle.push_back(aWorker.WorkerId());
                slot.Cond.wait(lock, [&] { return slot.Woken || fStopWorkers; });
                if (!slot.Woken) std::erase(fIdle, aWorker.WorkerId());
            }
            if (fStopWorkers) return;
            --fWakeups;
            ++fRunning;
        }
        // A terminated pool starts no job: what is queued is discarded with the pool.
        if (!Terminated()) {
            if (std::unique_ptr<TPoolJob> job = TakeNewestJob()) {
                RunHook("PoolStarted", [this] { OpenBatch(); });
                bool canStart = false;
                RunHook("JobCanStart", [&] { canStart = JobCanStart(*job); });
                if (canStart) {
                    aWorker.RunJob(*job);
                    RunHook("JobFinished", [&] { JobFinished(std::move(job)); });
                } else {
                    RunHook("JobRefused", [&] { JobRefused(std::move(job)); });
                }
            }
        }
        bool idle;
        {
            std::lock_guard lock(fHandOffLock);
            idle = --fRunning == 0 && fWakeups == 0;
        }
        if (idle) RunHook("PoolFinished", [this] { CloseBatch(); });
    }
}

void TThreadPool::OpenBatch() {
    if (fStarted.load()) return;
    std::lock_guard batch(fBatchLock);
    if (fStarted.load()) return;
    // Open even when the hook raises, so that the batch is still closed by PoolFinished.
    struct TOpen {
        std::atomic<bool>& Started;
        ~TOpen() { Started.store(true); }
    } open{fStarted};
    PoolStarted();
}

void TThreadPool::RunHook(const char* aHook, const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        LogError(SafeFormat("%s: %s raised %s: %s", {ClassName(), aHook, ExceptionClassName(e), e.what()}));
    } catch (...) {
        LogError(SafeFormat("%s: %s raised an unknown exception", {ClassName(), aHook}));
    }
}

void TThreadPool::CloseBatch() {
    std::lock_guard batch(fBatchLock);
    // A job that outlasted the stop's wait ends after PoolStopped: no hook follows that.
    if (fStopReported) return;
    {
        // A worker woken meanwhile has counted itself: the batch goes on with it.
        std::lock_guard lock(fHandOffLock);
        if (fRunning != 0 || fWakeups != 0) return;
    }
    if (fStarted.load()) {
        fStarted.store(false);
        FinishPool();
    } else if (fActivated.load()) {
        FinishPool();
    }
}

// Run by the stop, not by the pool's own thread: that thread hands nothing over, and a stop that
// comes before it has begun its body skips that body.
void TThreadPool::EndDirect() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        {
            std::lock_guard lock(fHandOffLock);
            if (fRunning == 0) break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        std::lock_guard batch(fBatchLock);
        bool idle;
        {
            std::lock_guard lock(fHandOffLock);
            idle = fRunning == 0;
        }
        if (idle && fStarted.load()) {
            fStarted.store(false);
            FinishPool();
        }
        fStopReported = true;
    }
    PoolStopped();
}

void TThreadPool::FinishPool() {
    fActivated.store(false);
    PoolFinished();
}

void TThreadPool::JobFinished(std::unique_ptr<TPoolJob> aJob) {
    TGarbageCollector::Collect(std::move(aJob));
}
void TThreadPool::JobRefused(std::unique_ptr<TPoolJob> aJob) {
    TGarbageCollector::Collect(std::move(aJob));
}
void TThreadPool::JobDiscarded(std::unique_ptr<TPoolJob> aJob) {
    TGarbageCollector::Collect(std::move(aJob));
}

void TThreadPool::Execute() {
    if (fDirectHandOff) {
        while (!Terminated())
            fJobWatcher.WaitFor(INFINITE);
        return;
    }
    for (;;) {
        uint32_t index = 0;
        bool woken = fEventList.WaitFor(index, INFINITE);
        if (Terminated()) break;
        if (!woken) continue; // a failed wait; the list itself is fixed, so try again
        if (index < fPoolSize) {
            TPoolWorker& worker = *fWorkers[index];
            if (worker.Status() == WS::pwsReady) {
                worker.Ready().Reset();
                worker.SetStatus(WS::pwsIdle);
                JobFinished(worker.TakeJob());
            }
        } else {
            if (!fStarted.load()) {
                if (JobCount() == 0) {
                    // Activated with nothing to do (every job already ran, or none was queued): the
                    // activation ends here, or its DoPoolActivated would never be answered.
                    if (fActivated.load()) FinishPool();
                    continue;
                }
                PoolStarted();
            }
            fStarted.store(true);
        }
        Dispatch();
    }
    // A terminating pool gives running jobs about two seconds. A worker whose job ends meanwhile,
    // or ended just as the termination was seen, counts as idle: the loop above no longer passes
    // results on, so the job stays with its worker and goes with it. Waiting for such a worker to
    // be collected made every such stop wait out the whole two seconds.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (fStarted.load()) {
        bool allIdle = true;
        for (auto& worker : fWorkers) {
            if (worker->Status() == WS::pwsReady) {
                worker->Ready().Reset();
                worker->SetStatus(WS::pwsIdle);
            }
            allIdle = allIdle && worker->Status() == WS::pwsIdle;
        }
        if (allIdle) {
            fStarted.store(false);
            FinishPool();
        } else {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // A worker's ready event ends the wait as soon as its job is done.
            uint32_t index = 0;
            fEventList.WaitFor(index, uint32_t(std::min<int64_t>(left, 100)));
        }
    }
    PoolStopped();
}

void TThreadPool::Dispatch() {
    uint32_t idle = 0;
    for (auto& worker : fWorkers) {
        if (worker->Status() != WS::pwsIdle) continue;
        for (;;) {
            std::unique_ptr<TPoolJob> job;
            {
                TLockGuard<TCriticalSection> lock(fJobsLock);
                if (!fJobs.empty()) {
                    job = std::move(fJobs.back());
                    fJobs.pop_back();
                    fJobCount.store(uint32_t(fJobs.size()));
                }
            }
            if (!job) {
                ++idle;
                break;
            }
            if (JobCanStart(*job)) {
                worker->ProcessJob(std::move(job));
                break;
            }
            JobRefused(std::move(job));
        }
    }
    if (idle == fWorkers.size() && JobCount() == 0 && fStarted.load()) {
        fStarted.store(false);
        FinishPool();
    }
}

void TThreadPool::TerminatedSet() {
    fJobWatcher.Signal();
    if (TThreadEx::Current() != this) WaitFor(INFINITE);
    if (fDirectHandOff) EndDirect();
    {
        std::lock_guard lock(fHandOffLock);
        fStopWorkers = true;
    }
    for (auto& slot : fSlots)
        slot->Cond.notify_all();
    for (auto& worker : fWorkers) {
        worker->Terminate();
        worker->Busy().Signal();
        worker->WaitFor(INFINITE);
    }
}

void TThreadPool::FreeWorkers() {
    fEventList.Clear();
    fWorkers.clear(); // a worker still holding a finished job frees it with itself
}

void TThreadPool::BeforeDestruction() {
    if (Terminated())
        LogString("TThreadPool.Destroy - Already Terminated");
    else
        LogAlert("TThreadPool.Destroy - Not Terminated Yet!");
    Terminate();
    if (TThreadEx::Current() != this) WaitFor(INFINITE);
    FreeWorkers();
    size_t count = DiscardQueuedJobs();
    LogStringFmt("I got terminate signal, cleaning up %d jobs still in the queue", {count});
    TThreadEx::BeforeDestruction();
}

size_t TThreadPool::DiscardQueuedJobs() {
    std::deque<std::unique_ptr<TPoolJob>> jobs;
    {
        TLockGuard<TCriticalSection> lock(fJobsLock);
        jobs.swap(fJobs);
        fJobCount.store(0);
    }
    for (auto& job : jobs)
        JobDiscarded(std::move(job));
    return jobs.size();
}

} // namespace foundation
