#include "service/indexing/resourcegrabber.h"

#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "service/indexing/fontindexer.h"

#include <chrono>
#include <utility>

namespace service {

namespace {

void ResourceGrabberUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TResourceGrabber>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TResourceGrabber>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(ResourceGrabberUnit, 50);
    return true;
}();

} // namespace

TResourceGrabberJob::~TResourceGrabberJob() {
    EndRead();
    if (fIndexData) foundation::TGarbageCollector::Collect(std::move(fIndexData));
}

void TResourceGrabberJob::Execute(uint32_t) {
    if (!fIndexData || !fIndexData->fGrabProc) return;
    if (fGate) {
        int64_t bytes = 0;
        for (const auto& res : fIndexData->fResInfo)
            bytes += res->fSize;
        if (!fGate->BeginRead(bytes)) return;
        fReserved = bytes;
    }
    fGrabResult = fIndexData->fGrabProc(*fIndexData);
}

void TResourceGrabberJob::EndRead() {
    if (fGate && fReserved > 0) fGate->EndRead(std::exchange(fReserved, 0));
}

bool TResourceGrabberPool::BeginRead(int64_t aBytes) {
    std::unique_lock<std::mutex> guard(fReadLock);
    for (;;) {
        if (fAborting.load() || Terminated()) return false;
        if (fReading == 0 || InFlightLocked() + aBytes <= kIndexerBlockAbove) {
            fReading += aBytes;
            return true;
        }
        // The indexer frees contents on its own threads without telling this pool: look again soon.
        fReadRoom.wait_for(guard, std::chrono::milliseconds(10));
    }
}

void TResourceGrabberPool::EndRead(int64_t aBytes) {
    std::lock_guard<std::mutex> guard(fReadLock);
    fReading -= aBytes;
    fReadRoom.notify_all();
}

int64_t TResourceGrabberPool::ReadingBytes() {
    std::lock_guard<std::mutex> guard(fReadLock);
    return fReading;
}

int64_t TResourceGrabberPool::InFlightLocked() {
    return fReading + (fIndexer ? fIndexer->Pool().ResourceSize() : 0);
}

int64_t TResourceGrabberPool::InFlightBytes() {
    std::lock_guard<std::mutex> guard(fReadLock);
    return InFlightLocked();
}

TResourceGrabberPool::TResourceGrabberPool() : TThreadPool(4, 0) {}

void TResourceGrabberPool::BeforeDestruction() {
    Terminate();
    fAbortEvent.Signal();
    TThreadPool::BeforeDestruction();
}

void TResourceGrabberPool::TerminatedSet() {
    fAborting = true;
    fAbortEvent.Signal();
    {
        std::lock_guard<std::mutex> guard(fReadLock);
        fReadRoom.notify_all();
    }
    TThreadPool::TerminatedSet();
}

void TResourceGrabberPool::SetServiceModules(TResourceGrabberStatus* aStatus, TFontIndexer* aIndexer) {
    fStatus = aStatus;
    fIndexer = aIndexer;
}

bool TResourceGrabberPool::JobCanStart(foundation::TPoolJob&) {
    return !fAborting.load();
}

void TResourceGrabberPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    auto* job = static_cast<TResourceGrabberJob*>(aJob.get());
    // Once the indexer is stopping, or this pool is, finished items are dropped; a later scan finds them.
    if (job->IndexData() && fIndexer && !fAborting) {
        if (dynamic_cast<TVaultGrabberJob*>(job)) {
            fAborting = !fIndexer->AddFontReIndexData(std::move(job->IndexData()), &fAbortEvent) || fAborting;
            // While many re-index items wait here, the indexer's queue is kept short so that new
            // files queued meanwhile are not stuck behind them; the wait ends as soon as it has room.
            if (JobCount() > kReIndexBacklog && !fAborting)
                fAborting = !fIndexer->WaitForRoom(kReIndexBacklog, &fAbortEvent) || fAborting;
        } else {
            fAborting = !fIndexer->AddFontIndexData(std::move(job->IndexData()), &fAbortEvent) || fAborting;
        }
    }
    job->EndRead();
    TThreadPool::JobFinished(std::move(aJob));
}

// Active from the hand-over on, not only once the pool's thread takes the files up: the pre-indexer
// goes idle right after handing them over, and a cycle that found nobody active in between would
// complete with the files unread, and the library would take its folder as catalogued.
void TResourceGrabberPool::DoPoolActivated() {
    if (fStatus) fStatus->SetActive(true);
}

void TResourceGrabberPool::PoolStarted() {
    fRunning = true;
    if (fStatus) fStatus->SetActive(true);
}

void TResourceGrabberPool::PoolFinished() {
    // Files handed over meanwhile keep the pool active until their own batch finishes.
    if (fStatus && JobCount() == 0) fStatus->SetActive(false);
    fRunning = false;
}

TResourceGrabber::TResourceGrabber(TCorvaneInstance& aService) : TCorvaneModule(aService) {
    fPool = foundation::TThreadEx::Create<TResourceGrabberPool>();
}

TResourceGrabber::~TResourceGrabber() {
    fPool.reset();
}

void TResourceGrabber::Load() {
    Load(fService.GetModule<TCycleManager>(), &fService.GetModule<TFontIndexer>());
}

void TResourceGrabber::Load(TCycleManager& aCycleManager, TFontIndexer* aIndexer) {
    fIndexer = aIndexer;
    fStatus = std::make_unique<TResourceGrabberStatus>(aCycleManager);
    fPool->SetServiceModules(fStatus.get(), fIndexer);
}

void TResourceGrabber::Start() {
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

void TResourceGrabber::Stop() {
    fPool->Terminate();
    fPool->WaitFor();
}

void TResourceGrabber::Unload() {
    fPool->SetServiceModules(nullptr, nullptr);
    fStatus.reset();
    fIndexer = nullptr;
}

void TResourceGrabber::AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData) {
    if (aIndexData->fNotAccessible) {
        if (fIndexer) fIndexer->AddFontIndexData(std::move(aIndexData), nullptr);
        return;
    }
    fPool->AddJob(std::make_unique<TResourceGrabberJob>(std::move(aIndexData), fPool.get()));
}

void TResourceGrabber::AddFontIndexData(TFontIndexDataList aIndexData) {
    foundation::TPoolJobList jobs;
    for (auto& data : aIndexData)
        jobs.push_back(std::make_unique<TResourceGrabberJob>(std::move(data), fPool.get()));
    fPool->AddJobs(std::move(jobs));
}

void TResourceGrabber::AddFontReIndexData(std::unique_ptr<TFontIndexData> aIndexData) {
    fPool->InsertJob(std::make_unique<TVaultGrabberJob>(std::move(aIndexData), fPool.get()));
}

} // namespace service
