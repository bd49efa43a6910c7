#include "foundation/worker.h"

namespace foundation {

namespace {
std::string EventName(const char* aPrefix, const void* aWorker) {
    return aPrefix + std::to_string(reinterpret_cast<uintptr_t>(aWorker));
}
} // namespace

TPoolWorker::TPoolWorker(const std::string& aThreadName, uint32_t aWorkerId)
    : TThreadEx(aThreadName, false), fBusy(EventName("TPoolWorker.fBusy@", this), false, true),
      fReady(EventName("TPoolWorker.fReady@", this), false, false), fWorkerId(aWorkerId) {}

void TPoolWorker::ProcessJob(std::unique_ptr<TPoolJob> aJob) {
    fJob = std::move(aJob);
    fStatus.store(TPoolWorkerStatus::pwsBusy);
    fBusy.Signal();
}

void TPoolWorker::Execute() {
    while (!Terminated()) {
        fBusy.WaitFor(INFINITE);
        if (Terminated()) break;
        TPoolJob* job = fJob.get();
        try {
            job->BeforeExecute(fWorkerId);
            try {
                job->Execute(fWorkerId);
            } catch (...) {
                job->AfterExecute(fWorkerId);
                throw;
            }
            job->AfterExecute(fWorkerId);
        } catch (const std::exception& e) {
            // A failing job never stops its worker; other throws end the thread.
            ReportThreadException(e);
        }
        fJobsDone.fetch_add(1);
        fStatus.store(TPoolWorkerStatus::pwsReady);
        fReady.Signal();
    }
}

} // namespace foundation
