/*
 * Runs pool jobs on a thread of its own. ProcessJob stores the job, sets pwsBusy and signals
 * fBusy; Execute wakes, passes the job to RunJob, sets pwsReady and signals fReady. A loop given
 * to the constructor replaces that cycle.
 */
#include "foundation/worker.h"

namespace foundation {

namespace {
std::string EventName(const char* aPrefix, const void* aWorker) {
    return aPrefix + std::to_string(reinterpret_cast<uintptr_t>(aWorker));
}
} // namespace

TPoolWorker::TPoolWorker(const std::string& aThreadName, uint32_t aWorkerId,
                         std::function<void(TPoolWorker&)> aLoop)
    : TThreadEx(aThreadName, false), fBusy(EventName("TPoolWorker.fBusy@", this), false, true),
      fReady(EventName("TPoolWorker.fReady@", this), false, false), fWorkerId(aWorkerId),
      fLoop(std::move(aLoop)) {}

void TPoolWorker::ProcessJob(std::unique_ptr<TPoolJob> aJob) {
    fJob = std::move(aJob);
    fStatus.store(TPoolWorkerStatus::pwsBusy);
    // Signalled last, so the woken thread finds fJob already stored.
    fBusy.Signal();
}

void TPoolWorker::RunJob(TPoolJob& aJob) {
    try {
        aJob.BeforeExecute(fWorkerId);
        try {
            aJob.Execute(fWorkerId);
        } catch (...) {
            // Runs after a throwing Execute too, before the outer handler reports the exception; a
            // throw from BeforeExecute skips it.
            aJob.AfterExecute(fWorkerId);
            throw;
        }
        aJob.AfterExecute(fWorkerId);
    } catch (const std::exception& e) {
        // A failing job never stops its worker; other throws end the thread.
        ReportThreadException(e);
    }
    // Failed jobs count as well.
    fJobsDone.fetch_add(1);
}

void TPoolWorker::Execute() {
    if (fLoop) {
        fLoop(*this);
        return;
    }
    while (!Terminated()) {
        fBusy.WaitFor(INFINITE);
        if (Terminated()) break;
        RunJob(*fJob);
        fStatus.store(TPoolWorkerStatus::pwsReady);
        fReady.Signal();
    }
}

} // namespace foundation
