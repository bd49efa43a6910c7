// One font operation on the font operator's single worker: the request becomes a work queue, the
// queue is filled from the catalogue, the phases of the operation run, the catalogue changes are
// committed and broadcast, and fault items go back to the caller.
#pragma once

#include "service/fontops/initobject.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/workqueue.h"
#include "service/protocol/managedresource.h"

#include "foundation/job.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace service {

class TDBQuery;
class TDBResultSet;
class TFontOperatorJobData;
class TFontOperatorPool;
class TFontOperatorRequest;

FOUNDATION_EXCEPTION(EFontOperatorJobException, Exception);

class TFontOperatorJob : public foundation::TPoolJob, public IFontLoaderIntfRequestReady {
public:
    TFontOperatorJob(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest);
    ~TFontOperatorJob() override;
    const char* ClassName() const override { return "TFontOperatorJob"; }
    int GetLogTag() const override { return RegLogTag("Modules.FontOperator.Job"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EFontOperatorJobException>();
    }

    void BeforeExecute(uint32_t aWorkerId) override;
    void AfterExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;
    void Terminate();

    void LoaderRequestReady(TFontOperatorWorkQueue* aLoadQueue, bool aResult) override;

    // How long a session step may take before its items count as not done (tests shorten it).
    static void SetSessionTimeLimit(std::chrono::milliseconds aLimit);
    static std::chrono::milliseconds SessionTimeLimit();

private:
    enum class TExchange { Load, Unload, Delete, Save };

    void ConvertRequest();
    void PrepareWorkQueue();
    void DoPrepareStdFontOpWorkQueue(TDBQuery* aStatement);
    bool NeedsInstallFile(TFontOperatorWorkQueueItem* aItem, bool aSmart);
    void Perform();
    void FinishPerform();

    // Results
    void MarkFontOpFailed(TFontOperatorWorkQueueItem* aItem, int32_t aStatus);
    void MarkFontOpPrepareFailed(TFontOperatorWorkQueueItem* aItem);
    void PreCheck(TFontOperatorWorkQueueItem* aItem);
    bool InErrorQueue(const TFontOperatorWorkQueueItem* aItem) const;
    void DeleteInstallCopy(TFontOperatorWorkQueueItem* aItem);
    void Succeeded(TFontOperatorWorkQueueItem* aItem, int32_t aCount);
    void SendFeedback();
    void AcquireDBLock();
    void CommitDBLock();

    // Session exchanges; true when the session processed the queue.
    bool SessionExchange(TExchange aKind, TFontOperatorWorkQueue& aQueue);
    void RollbackItem(TFontOperatorWorkQueueItem* aItem);
    void RollbackRegistry(TFontOperatorWorkQueueItem* aItem);

    // Install, uninstall, load and unload
    void InstallPass();
    bool CanFontInstall(TFontOperatorWorkQueueItem* aItem);
    void InstallTTF(TFontOperatorWorkQueueItem* aItem);
    void InstallType1(TFontOperatorWorkQueueItem* aItem);
    void SmartUninstallPass();
    void LoadPass();
    void LoadRequestPass();
    bool CanFontLoad(TFontOperatorWorkQueueItem* aItem);
    void MarkFontActive(TFontOperatorWorkQueueItem* aItem, bool aLoadOnly);
    void UpdateFontStatusInDatabase(int32_t aFontId, int32_t aResourceId, bool aLoadOnly);
    void AddResourceToDB(TFontOperatorWorkQueueItem* aItem, bool aCached);
    void UninstallPass();
    bool CanFontUninstall(TFontOperatorWorkQueueItem* aItem);
    void UninstallTTFByValue(TFontOperatorWorkQueueItem* aItem);
    void UninstallType1ByValue(TFontOperatorWorkQueueItem* aItem);
    void FinishUninstall(TFontOperatorWorkQueueItem* aItem, bool aFound, bool aFailed);
    void UnloadPass();
    void DeleteFontFiles(TFontOperatorWorkQueueItem* aItem);
    void MarkFontInactive(TFontOperatorWorkQueueItem* aItem);
    bool DeleteFileRetry(const std::string& aPath);
    void AddToCache(TFontOperatorWorkQueueItem* aItem, uint32_t aState);
    void RemoveFromCache(TFontOperatorWorkQueueItem* aItem);
    void RunStatement(TDBQuery* aQuery, const char* aError);
    // A statement of the catalogue, inside a read turn unless the write turn is held.
    void Select(const std::string& aSQL, TDBResultSet& aResult, const char* aError);
    void RunSQL(const std::string& aSQL, const char* aError);
    // A font without active rows is neither installed nor loaded.
    void ClearActiveFlags(int32_t aFontId);

    // Ignore, delete, move and copy
    void DeletePass();
    void MoveCopyPass();
    bool CanFontDelete(TFontOperatorWorkQueueItem* aItem, bool aRecursive);
    bool CanFontMove(TFontOperatorWorkQueueItem* aItem, bool aRecursive);
    bool ResourceInGroup(int32_t aGroup, int32_t aCollection, int32_t aResource, bool aRecursive);
    void DeleteFont(TFontOperatorWorkQueueItem* aItem);
    void ForgetGroupFile(TFontOperatorWorkQueueItem* aItem, int32_t aGroup, int32_t aFolder);
    void MarkFontDeleted(TFontOperatorWorkQueueItem* aItem);
    void MarkFontIgnored(TFontOperatorWorkQueueItem* aItem);
    void DeleteCollectionFromDB(TFontOperatorWorkQueueItem* aItem);
    // The font leaves its groups and tags and is announced as unavailable.
    void LeaveGroupsAndTags(int32_t aFontId);
    void DeleteFontRows(int32_t aFontId);
    void MoveFont(TFontOperatorWorkQueueItem* aItem);
    void CopyFont(TFontOperatorWorkQueueItem* aItem);
    bool SaveCopy(TFontOperatorWorkQueueItem* aItem, std::string& aPath1, std::string& aPath2);
    bool AddCopiedResource(TFontOperatorWorkQueueItem* aItem, const std::string& aPath1,
                           const std::string& aPath2, int64_t aCreated1, int64_t aCreated2);
    void AddRemoteDelete(TFontOperatorWorkQueueItem* aItem, const std::string& aPath);
    void RunRemoteDeletes();

    // Registry repair and unreadable files
    void RegistryFixPass();
    bool PrepareRegFix(TFontOperatorWorkQueueItem* aItem);
    void FixRegistryIssue(TFontOperatorWorkQueueItem* aItem);
    void UninstallTTFByName(TFontOperatorWorkQueueItem* aItem);
    void UninstallType1ByName(TFontOperatorWorkQueueItem* aItem);
    void MarkRegIssueFixed(TFontOperatorWorkQueueItem* aItem);
    void RemoveErrResPass();
    bool PrepareErrRes(TFontOperatorWorkQueueItem* aItem);
    void RemoveErrorFile(TFontOperatorWorkQueueItem* aItem);
    void RemoteDeletePass();
    void MarkErrResRemoved(TFontOperatorWorkQueueItem* aItem);

    std::vector<TFontChange> fChangeList;
    TFontOperatorWorkQueue fErrorQueue{false};
    int32_t fFeedbackOffset = 0;
    bool fHaveDBLock = false;
    bool fCommitted = false;
    TFontOperatorJobData* fJobData = nullptr;
    TFontOperatorPool& fPool;
    TManagedRef<TFontOperatorRequest> fRequest;
    std::atomic<bool> fTerminated{false};
    std::unique_ptr<TFontOperatorWorkQueue> fWorkQueue;
    // Items of the smart uninstall pass stay alive until the final callback has returned.
    std::vector<std::unique_ptr<TFontOperatorWorkQueue>> fExtraQueues;
    // Remote-delete items of the current pass, handed to the session at its end.
    std::unique_ptr<TFontOperatorWorkQueue> fRemoteDeletes;
    // Stored copies of deleted collections go once the catalogue no longer names them.
    std::vector<int32_t> fVaultDeletes;
    // The group change of a delete, move or copy pass, sent after the commit.
    bool fGroupChange = false;
    int32_t fGroupChangeSource = 0;
    int32_t fGroupChangeTarget = 0;
    std::mutex fRemoteLock;
    std::condition_variable fRemoteOpReady;
    bool fRemoteDone = false;
    bool fSyncResult = false;
    TKeyObjects fKeyList;
    int32_t fPrepFailCount = 0;
};

} // namespace service
