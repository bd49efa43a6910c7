// A worker thread of a thread pool: runs the jobs the pool hands it, one at a time.
#pragma once

#include "foundation/job.h"
#include "foundation/threadex.h"

#include <atomic>
#include <functional>
#include <memory>

namespace foundation {

enum class TPoolWorkerStatus { pwsIdle, pwsBusy, pwsReady };

class TPoolWorker : public TThreadEx {
public:
    // With aLoop the worker runs that loop instead of waiting for ProcessJob: a pool that hands
    // jobs over itself (see TThreadPool's direct hand-off).
    TPoolWorker(const std::string& aThreadName, uint32_t aWorkerId,
                std::function<void(TPoolWorker&)> aLoop = {});
    FOUNDATION_CLASS(TPoolWorker);

    // Hands a job over and wakes the worker.
    void ProcessJob(std::unique_ptr<TPoolJob> aJob);
    // The finished job, taken back by the pool.
    std::unique_ptr<TPoolJob> TakeJob() { return std::move(fJob); }

    TPoolWorkerStatus Status() const { return fStatus.load(); }
    void SetStatus(TPoolWorkerStatus aStatus) { fStatus.store(aStatus); }
    uint32_t JobsDone() const { return fJobsDone.load(); }
    // Runs a job on the calling worker as ProcessJob's job runs: a raise is reported, never passed on.
    void RunJob(TPoolJob& aJob);
    uint32_t WorkerId() const { return fWorkerId; }
    TEventObject& Busy() { return fBusy; }
    TEventObject& Ready() { return fReady; }

protected:
    void Execute() override;

private:
    TEventObject fBusy;
    std::unique_ptr<TPoolJob> fJob;
    std::atomic<uint32_t> fJobsDone{0};
    std::atomic<TPoolWorkerStatus> fStatus{TPoolWorkerStatus::pwsIdle};
    TEventObject fReady;
    uint32_t fWorkerId;
    std::function<void(TPoolWorker&)> fLoop;
};

} // namespace foundation
