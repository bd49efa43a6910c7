// The indexer: four workers read, hash and parse the grabbed files; the pool's own thread writes each
// result into the catalogue in batches that share one transaction and one write turn, and whose new
// contents go to the vault under one flush that comes before the batch commits.
#pragma once

#include "foundation/threadpool.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontfiles/indexerjob.h"
#include "service/host/modules.h"
#include "service/indexing/foundrydetector.h"
#include "service/indexing/indexerstatus.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EFontIndexerException, ECorvaneModuleException);
FOUNDATION_EXCEPTION(EFontIndexerPoolException, Exception);

class TResourceManager;

// Memory-limit marks of the file contents the indexer holds (bytes), from the moment a file is
// queued until its contents are freed: parsed, and copied to the vault when they go there. Dozens
// of average files keep every parsing thread fed; a large file waits until the others are done.
constexpr int64_t kIndexerBlockAbove = 0x1000000;
constexpr int64_t kIndexerReleaseBelow = 0x800000;
constexpr int64_t kIndexerResetWhenIdleAbove = 0x1999999;

class TFontIndexerPool : public foundation::TThreadPool {
public:
    explicit TFontIndexerPool(TMREWSynchronizer* aSync);
    FOUNDATION_CLASS(TFontIndexerPool, EFontIndexerPoolException, "Modules.FontIndexer");
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // aAddResource copies new content into the vault and returns its id; aBroadcast tells clients that
    // the library changed.
    void SetServiceModules(TFontIndexerStatus* aStatus,
                           std::function<int32_t(const void*, const void*, uint32_t, uint32_t)> aAddResource,
                           std::function<void()> aBroadcast);
    // Vault adds that share one flush per batch, in place of aAddResource: aFlush makes a batch's
    // copies durable and runs before the batch commits; aDiscard drops those of a batch rolled back.
    // aAdd receives the checksums the workers took of each content, and an owner that keeps the
    // contents alive until the vault has written them.
    using TDeferredAdd =
        std::function<int32_t(const void*, const void*, uint32_t, uint32_t, std::optional<uint32_t>,
                              std::optional<uint32_t>, std::shared_ptr<const void>)>;
    // aDelete takes back a flushed copy whose catalogue rows did not commit.
    void SetResourceBatch(TDeferredAdd aAdd, std::function<void()> aFlush, std::function<void()> aDiscard,
                          std::function<void(int32_t)> aDelete = nullptr);
    void SetAutoStart(bool aValue) { fAutoStart = aValue; }
    // False when the pool is stopping; blocks while too much content waits (see the marks above).
    bool AddJob(std::unique_ptr<TBaseFontIndexerJob> aJob, int32_t aTotalSize,
                foundation::TEventObject* aWaitAbort);

    bool Busy() const { return fRunning.load() || JobCount() > 0; }
    bool Stopping() const { return fIAmStopping.load(); }
    // Blocks while more than aMost jobs wait here, until a finished job makes room, aWaitAbort is
    // signalled or the pool stops; false when the pool stops.
    bool WaitForRoom(uint32_t aMost, foundation::TEventObject* aWaitAbort);
    int64_t ResourceSize();
    // Waits this long for the batch to grow (tests shorten it).
    void SetCommitInterval(uint32_t aMilliseconds) { fCommitInterval = aMilliseconds; }
    // Puts the service into its fatal state (a batch that can be neither committed nor rolled back).
    std::function<void(const std::string&)> fSetFatalError;
    // Runs before each job's statements (tests inject failures here).
    std::function<void(TBaseFontIndexerJob&)> fBeforeCommitHook;

protected:
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void DoPoolActivated() override;
    void PoolStarted() override;
    void PoolFinished() override;
    void PoolStopped() override;
    void TerminatedSet() override;

private:
    // Hidden from callers on purpose: every job here must be charged against the memory limit.
    using TThreadPool::AddJob;
    void PrepareQueries();
    int32_t GetNextCollectionId();
    void BeginBatch();
    void CommitBatch();
    void RollbackBatch(const char* aReason);
    void DiscardResources();
    void DeleteBatchCopies();
    void CommitJob(TBaseFontIndexerJob& aJob);
    void CommitIndexSuccess(TFontIndexData& aData, TBaseFontIndexerJob& aJob);
    int32_t AddToVault(TFontIndexData& aData, TBaseFontIndexerJob& aJob,
                       const std::shared_ptr<TResourceInformationList>& aOwner);
    void CommitReIndexSuccess(TFontIndexData& aData);
    void CommitIntegrityError(TFontIndexData& aData);
    void CommitNotAccessible(TFontIndexData& aData);
    int32_t GetFamilyId(const std::string& aName);
    void InsertFont(TFontIndexData& aData, TFontFormatInformation& aInfo, int32_t aIndex,
                    int64_t aOriginalSize, int32_t& aFontId);
    void InsertFontData(TFontIndexData& aData, TFontFormatInformation& aInfo, int32_t aIndex,
                        int64_t aOriginalSize, const TFontSQLInsertIds& aIds);
    void InsertFeatures(int32_t aFontId, const TFontFormatInformation& aInfo);
    [[noreturn]] void QueryFailed(const char* aFormat);
    // Hands the stored batch's counts to the status, or counts a lost batch's jobs as errors.
    void BatchStored();
    void BatchLost(uint32_t aJobs);

    TFontIndexerStatus* fStatus = nullptr;
    std::function<int32_t(const void*, const void*, uint32_t, uint32_t)> fAddResource;
    std::function<void()> fBroadcast;
    TDeferredAdd fDeferredAdd;
    std::function<void()> fFlushResources;
    std::function<void()> fDiscardResources;
    std::function<void(int32_t)> fDeleteResource;
    // The vault ids the open batch added.
    std::vector<int32_t> fBatchVaultIds;
    std::unique_ptr<TSQLite3Connection> fDbConn;
    std::unique_ptr<TFoundryDetector> fFoundryDetector;
    int32_t fCollectionId = -1;
    std::unique_ptr<TDBResultSet> fSharedRes;
    TDBQuery *fSelectCollection = nullptr, *fSelectResource = nullptr, *fSelectErrorRes = nullptr,
             *fInsertErrRes = nullptr, *fInsertNoAccRes = nullptr, *fInsertFamily = nullptr,
             *fInsertFont = nullptr, *fInsertFontData = nullptr, *fInsertRes = nullptr,
             *fSelectFamily = nullptr, *fUpdFontData = nullptr, *fUpdFontRToY = nullptr,
             *fUpdFontSToN = nullptr, *fUpdResource = nullptr, *fSelFontId = nullptr,
             *fInsertFeature = nullptr;
    int64_t fParseSize = 0;
    uint32_t fJobsFinished = 0;
    uint32_t fCommitTime = 0;
    std::unique_ptr<TMREWSClient> fSyncClient;
    uint32_t fNewFonts = 0;
    // What the open batch found; it counts only once the batch is stored.
    struct TBatchCounts {
        int32_t NewFonts = 0, NewResources = 0, Dupes = 0, Errors = 0;
    } fBatchCounts;
    int64_t fResourceSize = 0;
    // Contents handed to the vault with their charge, until it has copied them; shared with the
    // owners the vault holds, which may outlive the pool.
    struct THeldContents {
        std::atomic<int64_t> Bytes{0};
        std::mutex Lock;
        TFontIndexerPool* Pool = nullptr; // under Lock; null once the pool has gone
    };
    std::shared_ptr<THeldContents> fHeld = std::make_shared<THeldContents>();
    // Contents the vault held were freed: the adders may go on when little is left.
    void HeldReleased();
    foundation::TCriticalSection fResourceSizeLock{"TFontIndexerPool.fResourceSizeLock"};
    std::atomic<bool> fIAmStopping{false};
    foundation::TEventObject fNotVeryBusy{"TFontIndexerPool.fNotVeryBusy", true, false};
    // Signalled at every finished job and at a stop; the room waiters look at the count again.
    foundation::TEventObject fJobDone{"TFontIndexerPool.fJobDone", false, false};
    foundation::TEventObjectList fWaitEvents{"TFontIndexerPool.fWaitEvents"};
    bool fWriting = false;
    bool fInTransaction = false;
    uint32_t fCommitInterval = 3000;
    std::atomic<bool> fRunning{false};
};

class TFontIndexer : public TCorvaneModule {
public:
    explicit TFontIndexer(TCorvaneInstance& aService);
    TFontIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync);
    ~TFontIndexer() override;
    FOUNDATION_CLASS(TFontIndexer, EFontIndexerException, "Modules.FontIndexer");
    static const char* StaticClassName() { return "TFontIndexer"; }

    void Load() override;
    void Load(TCycleManager& aCycleManager, TResourceManager* aResourceManager,
              std::function<void()> aBroadcast);
    void Start() override;
    void Stop() override;
    void Unload() override;

    bool AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData, foundation::TEventObject* aWaitAbort);
    bool AddFontReIndexData(std::unique_ptr<TFontIndexData> aIndexData, foundation::TEventObject* aWaitAbort);
    bool WaitForRoom(uint32_t aMost, foundation::TEventObject* aWaitAbort) {
        return fPool->WaitForRoom(aMost, aWaitAbort);
    }

    TFontIndexerPool& Pool() { return *fPool; }
    TFontIndexerStatus* Status() const { return fStatus.get(); }
    bool Busy() const { return fPool->Busy(); }

private:
    foundation::TThreadExPtr<TFontIndexerPool> fPool;
    std::unique_ptr<TFontIndexerStatus> fStatus;
    TResourceManager* fResourceManager = nullptr;
};

} // namespace service
