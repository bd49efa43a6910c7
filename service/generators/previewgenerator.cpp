/*
 * Fetches font data for a list of collections on a pool of four workers, each with its own
 * database connection and lock client. GetPreviews queues one job per id; a job picks up its
 * worker's data, reads the font and hands the preview to the shared request. JobFinished then
 * counts it, and the last one triggers the request's callback. Load supplies the resource manager
 * before Start lets jobs run, and Stop waits for the workers before Unload takes the manager away.
 */
#include "service/generators/previewgenerator.h"

#include "foundation/initializer.h"
#include "service/db/dbmgr.h"
#include "service/host/corvanemain.h"
#include "service/vault/resourcemanager.h"

#include <cstring>

namespace service {

namespace {

void PreviewGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TPreviewGenerator>();
}

// The value itself is not used; initializing it is what registers the unit.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PreviewGeneratorUnit, 50);

constexpr uint32_t kPoolSize = 4;

} // namespace

// Workers add previews at the same time, hence the lock. The list is in order of completion, not
// in the order of the ids.
void TPreviewGeneratorRequest::AddPreview(std::unique_ptr<TFontPreview> aPreview) {
    std::lock_guard<std::mutex> guard(fPreviewsLock);
    fPreviews.push_back(std::move(aPreview));
}

// Only the job that brings the count up to the number of ids calls back. A request without ids
// gets no job and so no callback.
void TPreviewGeneratorRequest::JobDone() {
    if (++fDoneCount == fCollectionIds.size() && fCallback) fCallback(this);
}

TPreviewGeneratorJobData::TPreviewGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync)
    : fDBConn(TMainDBMgr::NewConnection("preview_generator_%d", {aIndex})),
      fSync(aMainSync.NewClient("preview_generator_%d", {aIndex})) {}

TPreviewGeneratorJobData::~TPreviewGeneratorJobData() {
    fDBConn->Disconnect();
}

// The sign of the id selects the kind of answer: 4294967291 reads as -5 and asks for the path of
// collection 5, while 5 asks for its bytes in memory.
TPreviewGeneratorJob::TPreviewGeneratorJob(TPreviewGeneratorPool& aPool, TPreviewGeneratorRequest* aRequest,
                                           uint32_t, uint32_t aCollectionId)
    : fPool(aPool), fPreview(std::make_unique<TFontPreview>()), fRequest(aRequest) {
    // Held until the job's destructor, so the request outlives every job that points to it.
    fRequest->_AddRef();
    const int32_t id = int32_t(aCollectionId);
    fPreview->ByPath = id < 0;
    // The magnitude as an unsigned value, so that the lowest id has one too.
    fPreview->CollectionId = int32_t(id < 0 ? 0u - aCollectionId : aCollectionId);
}

TPreviewGeneratorJob::~TPreviewGeneratorJob() {
    fRequest->_Release();
}

void TPreviewGeneratorJob::BeforeExecute(uint32_t aWorkerId) {
    fJobData = &fPool.JobData(aWorkerId);
}

void TPreviewGeneratorJob::Execute(uint32_t) {
    TResourceManager* manager = fJobData->ResourceManager();
    if (!manager) Raise("No resource manager");
    {
        // The read turn covers the vault and database access and ends with this block, before the
        // preview is handed over.
        TMREWSReadTurn turn(fJobData->Sync(), 4, 4);
        if (fPreview->ByPath) {
            TResourceData data =
                manager->GetTempResPathByCollectionId(fJobData->DBConn(), fPreview->CollectionId);
            // Only the path is wanted, so the blobs are freed ahead of the state test, whichever
            // way that goes.
            data.FreeBlobs();
            if (data.State == rsCached || data.State == rsResource || data.State == rsSaved)
                fPreview->ResPath = data.AbsolutePath;
            else
                LogWarning("Say what ? can't get an item from the vault ???? ");
        } else {
            void *first = nullptr, *second = nullptr;
            uint32_t size1 = 0, size2 = 0;
            if (manager->GetResInMemByCollectionId(fJobData->DBConn(), fPreview->CollectionId, first, second,
                                                   size1, size2)) {
                // The bytes are copied into the preview because both blocks are released right
                // after.
                if (first)
                    fPreview->ResBlob.assign(static_cast<uint8_t*>(first),
                                             static_cast<uint8_t*>(first) + size1);
                FreeResourceBlock(first);
                // Two-file fonts are asked for by path.
                FreeResourceBlock(second);
            } else {
                LogWarning("Say what ? can't get an item from the vault ???? ");
            }
        }
    }
    // A preview is added even when the vault had nothing, with path and bytes left empty, so the
    // receiver has to check for that.
    fRequest->AddPreview(std::move(fPreview));
}

TPreviewGeneratorPool::TPreviewGeneratorPool(TMREWSynchronizer& aMainSync)
    : foundation::TThreadPool(kPoolSize, 0) {
    // Worker ids index this list, so it needs one entry for each thread of the pool.
    for (uint32_t i = 0; i < kPoolSize; ++i)
        fJobData.push_back(std::make_unique<TPreviewGeneratorJobData>(int(i), aMainSync));
}

void TPreviewGeneratorPool::SetResourceManager(TResourceManager* aManager) {
    for (auto& data : fJobData)
        data->SetResourceManager(aManager);
}

void TPreviewGeneratorPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    // Reported before the job is destroyed, since the job's reference keeps the request alive
    // during the callback.
    if (auto* job = dynamic_cast<TPreviewGeneratorJob*>(aJob.get())) job->Request()->JobDone();
    aJob.reset();
}

TPreviewGenerator::TPreviewGenerator(TCorvaneInstance& aService)
    : TCorvaneModule(aService),
      fPool(foundation::TThreadEx::Create<TPreviewGeneratorPool>(*aService.MainDBSync())) {}

TPreviewGenerator::~TPreviewGenerator() {
    fPool.reset();
}

void TPreviewGenerator::Load() {
    TCorvaneModule::Load();
    fResourceManager = &fService.GetModule<TResourceManager>();
    fPool->SetResourceManager(fResourceManager);
}

void TPreviewGenerator::Start() {
    TCorvaneModule::Start();
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

void TPreviewGenerator::Stop() {
    // Waiting after the terminate call matters: the workers use the resource manager, which Unload
    // clears next.
    fPool->Terminate();
    fPool->WaitFor();
    TCorvaneModule::Stop();
}

void TPreviewGenerator::Unload() {
    fPool->SetResourceManager(nullptr);
    fResourceManager = nullptr;
    TCorvaneModule::Unload();
}

// The caller must hold its own reference during this call. Early jobs may finish and release
// theirs while the loop is still reading the request's ids.
void TPreviewGenerator::GetPreviews(TPreviewGeneratorRequest* aRequest) {
    const foundation::TCardinalList& ids = aRequest->CollectionIds();
    for (uint32_t i = 0; i < ids.size(); ++i)
        fPool->AddJob(std::make_unique<TPreviewGeneratorJob>(*fPool, aRequest, i, ids[i]));
}

} // namespace service
