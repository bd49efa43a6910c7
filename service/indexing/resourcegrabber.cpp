#include "service/indexing/resourcegrabber.h"

#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "service/indexing/fontindexer.h"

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
    if (fIndexData) foundation::TGarbageCollector::Collect(std::move(fIndexData));
}

void TResourceGrabberJob::Execute(uint32_t) {
    if (fIndexData && fIndexData->fGrabProc) fGrabResult = fIndexData->fGrabProc(*fIndexData);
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
    TThreadPool::JobFinished(std::move(aJob));
}

void TResourceGrabberPool::PoolStarted() {
    fRunning = true;
    if (fStatus) fStatus->SetActive(true);
}

void TResourceGrabberPool::PoolFinished() {
    if (fStatus) fStatus->SetActive(false);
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
    fPool->AddJob(std::make_unique<TResourceGrabberJob>(std::move(aIndexData)));
}

void TResourceGrabber::AddFontIndexData(TFontIndexDataList aIndexData) {
    foundation::TPoolJobList jobs;
    for (auto& data : aIndexData)
        jobs.push_back(std::make_unique<TResourceGrabberJob>(std::move(data)));
    fPool->AddJobs(std::move(jobs));
}

void TResourceGrabber::AddFontReIndexData(std::unique_ptr<TFontIndexData> aIndexData) {
    fPool->InsertJob(std::make_unique<TVaultGrabberJob>(std::move(aIndexData)));
}

} // namespace service
