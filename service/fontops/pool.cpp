/*
 * Runs font operations as jobs on a single worker thread and owns the two caches they share. Init
 * lends the caches to the job data; afterwards each job start refreshes them and takes a new
 * operation id. The installed fonts monitor is switched off while queued work runs and on again
 * when the pool has finished.
 */
#include "service/fontops/pool.h"

#include "service/fontops/activecache.h"
#include "service/fontops/job.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

namespace service {

namespace {

// Called while the base class is being built, so a wrong size throws before any thread or cache
// exists.
uint32_t CheckedPoolSize(uint32_t aPoolSize) {
    if (aPoolSize != 1)
        throw EFontOperatorPoolException(
            "Only 1 worker thread is supported read comment on top of this unit !!");
    return aPoolSize;
}

} // namespace

TFontOperatorPool::TFontOperatorPool(uint32_t aPoolSize, int32_t aPriority, TMREWSynchronizer& aMainSync)
    : foundation::TThreadPool(CheckedPoolSize(aPoolSize), aPriority),
      fActiveCache(std::make_unique<TFontOperatorActiveCache>(aMainSync)),
      fRegistryCache(std::make_unique<TFontRegistryCache>()), fJobData(int(aPoolSize), aMainSync) {}

TFontOperatorPool::~TFontOperatorPool() = default;

// The data comes by value: the cache pointers are filled into this copy, and the pool keeps
// ownership of both caches.
void TFontOperatorPool::Init(TFontOperatorInitObject aInitData) {
    fStatus = aInitData.OperatorStatus;
    fStatusMonitor = aInitData.FontStatusMonitor;
    aInitData.ActiveCache = fActiveCache.get();
    aInitData.RegistryCache = fRegistryCache.get();
    fJobData.Init(aInitData);
}

void TFontOperatorPool::PerformOperation(TFontOperatorRequest* aRequest) {
    InsertJob(std::make_unique<TFontOperatorJob>(*this, aRequest));
}

void TFontOperatorPool::SetRunningJob(TFontOperatorJob* aJob) {
    std::lock_guard<std::mutex> guard(fRunningLock);
    fRunningJob = aJob;
}

// Held across Terminate, so the job cannot be withdrawn through SetRunningJob while it is being
// told to stop.
void TFontOperatorPool::TerminateRunningJob() {
    std::lock_guard<std::mutex> guard(fRunningLock);
    if (fRunningJob) fRunningJob->Terminate();
}

void TFontOperatorPool::DoPoolActivated() {
    // The registry values a job writes must not be taken for outside changes. Starting the pool
    // with nothing queued (at service start) leaves the monitor watching.
    if (fStatusMonitor && JobCount() > 0) fStatusMonitor->SetInstalledMonitorEnabled(false);
}

bool TFontOperatorPool::JobCanStart(foundation::TPoolJob&) {
    try {
        fActiveCache->Update();
        fRegistryCache->Update();
    } catch (const std::exception& e) {
        // The job reloads what it needs itself and reports its own failures.
        LogError(std::string("Cannot reload the font operator's caches: ") + e.what());
    }
    // Counted even when a cache reload failed, because the job starts all the same.
    ++fOperationId;
    return true;
}

void TFontOperatorPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    // A job without a success asks for no font change pass. The status is read before the base
    // class takes the job over.
    if (fStatus && fStatus->SucceedCount() > 0 && fStatusMonitor)
        fStatusMonitor->FontChangeNeeded(fOperationId.load());
    foundation::TThreadPool::JobFinished(std::move(aJob));
}

void TFontOperatorPool::PoolFinished() {
    if (fStatus) fStatus->SetActive(false);
    if (fStatusMonitor) fStatusMonitor->SetInstalledMonitorEnabled(true);
}

} // namespace service
