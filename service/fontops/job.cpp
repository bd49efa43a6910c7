#include "service/fontops/job.h"

#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/filesystem.h"
#include "service/db/mrewsync.h"
#include "service/fontops/activecache.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/pool.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/crc32.h"
#include "foundation/exceptionhandler.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/fonts.h"
#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace service {

using foundation::TExceptionHandler;
using foundation::TShellFolders;

namespace {

std::atomic<int64_t> gSessionTimeLimitMs{120000};

const char* const kProtectedNames[] = {
    "ARIAL",   "CALIBRI",           "CAMBRIA",  "CONSOLAS",       "COURIER NEW",       "GEORGIA",
    "MARLETT", "SEGOE MDL2 ASSETS", "SEGOE UI", "SEGOE UI EMOJI", "SEGOE UI HISTORIC", "SEGOE UI SYMBOL",
    "TAHOMA",  "TIMES NEW ROMAN",   "VERDANA"};

const char* OperationWord(uint32_t aOperation) {
    switch (aOperation) {
    case foInstall:
    case foInstallSmart:
        return "install";
    case foLoad:
        return "load";
    case foLoadTemp:
        return "temporary load";
    case foUninstall:
        return "uninstall";
    case foIgnoreFromLX:
        return "ignore";
    case foDeleteFromFS:
    case foDeleteFromLX:
    case foDeleteFromAll:
    case foDeleteSelRes:
    case foDeleteSelResRec:
        return "delete";
    case foRegistryFix:
        return "fix registry issue";
    case foRemoveErrRes:
        return "delete resource";
    case foMoveFonts:
    case foMoveFontsRec:
        return "move";
    case foCopyFonts:
        return "copy";
    default:
        return "";
    }
}

bool IsDeleteOperation(uint32_t aOperation) {
    return aOperation >= foIgnoreFromLX && aOperation <= foDeleteSelResRec;
}

// Ends a read turn on every way out.
class TReadTurn {
public:
    TReadTurn(TMREWSClient& aClient, uint8_t aPriority, uint8_t aDuration) : fClient(aClient) {
        fClient.BeginRead(aPriority, aDuration);
    }
    ~TReadTurn() { fClient.EndRead(); }

private:
    TMREWSClient& fClient;
};

} // namespace

void TFontOperatorJob::SetSessionTimeLimit(std::chrono::milliseconds aLimit) {
    gSessionTimeLimitMs.store(aLimit.count());
}

std::chrono::milliseconds TFontOperatorJob::SessionTimeLimit() {
    return std::chrono::milliseconds(gSessionTimeLimitMs.load());
}

TFontOperatorJob::TFontOperatorJob(TFontOperatorPool& aPool, TFontOperatorRequest* aRequest)
    : fPool(aPool), fRequest(TManagedRef<TFontOperatorRequest>::Share(aRequest)),
      fWorkQueue(std::make_unique<TFontOperatorWorkQueue>(true)),
      fRemoteDeletes(std::make_unique<TFontOperatorWorkQueue>(true)) {}

TFontOperatorJob::~TFontOperatorJob() = default;

void TFontOperatorJob::Terminate() {
    fTerminated.store(true);
    fRemoteOpReady.notify_all();
}

void TFontOperatorJob::BeforeExecute(uint32_t aWorkerId) {
    fJobData = &fPool.JobData(aWorkerId);
    fJobData->Clear();
    fPool.SetRunningJob(this);
}

void TFontOperatorJob::AfterExecute(uint32_t) {
    fPool.SetRunningJob(nullptr);
}

void TFontOperatorJob::Execute(uint32_t) {
    TFontOperatorRequest& request = *fRequest;
    TExceptionHandler::StoreInfo("TFontOperatorJob.Execute Operation", OperationWord(request.fOperation));
    bool prepared = false;
    try {
        ConvertRequest();
        if (fTerminated.load()) return;
        fJobData->fRegistryCache->Update();
        PrepareWorkQueue();
        prepared = true;
        if (fJobData->fOperatorStatus)
            fJobData->fOperatorStatus->Reset(fWorkQueue->GetAbsoluteCount(), fPrepFailCount,
                                             fPool.OperationId(), request.fOperation);
        Perform();
        if (request.fCallback) request.fCallback(&request, &fErrorQueue, false);
        if (IsDeleteOperation(request.fOperation) && fJobData->fChangeNotifier)
            fJobData->fChangeNotifier->BroadcastLibraryChange();
    } catch (const std::exception& e) {
        TExceptionHandler::StoreException(e.what());
        LogError(std::string("Font operation failed: ") + e.what());
        // The caller still hears the end: items left unfinished count as failed.
        if (prepared)
            for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
                if (!item->fParent && item->fStatus == ifsProcessing) MarkFontOpFailed(item, ifsNotAvailable);
        if (request.fCallback) request.fCallback(&request, &fErrorQueue, true);
    }
}

// ---- Building the work queue ----

void TFontOperatorJob::ConvertRequest() {
    TFontOperatorRequest& request = *fRequest;
    TFontOperatorJobData& data = *fJobData;
    TDBResultSet& res = *data.fSharedRes;
    auto addItem = [&](int32_t aFontId) {
        return fWorkQueue->Add(new TFontOperatorWorkQueueItem(aFontId, request.fOperation));
    };
    switch (request.fItemType) {
    case itFontIds:
        for (uint32_t id : request.fItemIds)
            addItem(int32_t(id));
        break;
    case itFontNames: {
        TReadTurn turn(*data.fDBSync, 20, 30);
        for (const std::string& name : request.fItemNames) {
            data.fSelFontByPostName->BindText(std::string_view(name));
            if (!data.fSelFontByPostName->Execute(&res))
                RaiseFmt("Failed to execute query \"SelFontByPostName\": %s", {data.fDBConn->GetLastError()});
            TDBRow* row;
            int32_t id = res.FetchRow(row) ? FieldAsInt32(row->GetFieldByIndex(0)) : -1;
            TFontOperatorWorkQueueItem* item = addItem(id);
            if (id == -1) item->fFontName = name;
        }
        break;
    }
    case itGroupIds: {
        if (request.fItemIds.size() > 1)
            Raise("Installing multiple groups by id at once has some consequences I have not protected in "
                  "code, so "
                  "it's not supported for now");
        if (request.fItemIds.empty()) Raise("List index out of bounds (0)");
        int32_t group = int32_t(request.fItemIds[0]);
        TReadTurn turn(*data.fDBSync, 20, 30);
        TDBQuery* query = group > 0 ? data.fSelGroupFonts : data.fSelGroupFontsRecursive;
        query->BindInteger(group > 0 ? group : -group);
        if (!query->Execute(&res)) RaiseFmt("Failed to execute query: %s", {data.fDBConn->GetLastError()});
        TDBRow* row;
        while (res.FetchRow(row))
            addItem(FieldAsInt32(row->GetFieldByIndex(0)));
        break;
    }
    case itGroupNames:
        Raise("Installing groups by name is not supported yet");
    case itRegIssueIds:
    case itResErrIds: {
        TReadTurn turn(*data.fDBSync, 20, 30);
        bool regIssue = request.fItemType == itRegIssueIds;
        for (uint32_t id : request.fItemIds) {
            try {
                TDBQuery* query = regIssue ? data.fSelRegIssueInfo : data.fSelResErrorInfo;
                query->BindInteger(int32_t(id));
                if (!query->Execute(&res))
                    RaiseFmt("Failed to execute query: %s", {data.fDBConn->GetLastError()});
                auto item = std::make_unique<TFontOperatorWorkQueueItem>(-1, regIssue ? foRegistryFix
                                                                                      : foRemoveErrRes);
                TDBRow* row;
                if (!res.FetchRow(row))
                    item->fStatus = ifsSucceeded;
                else if (regIssue)
                    item->GetDataFromRegFixRow(row);
                else
                    item->GetDataFromResErrorRow(row);
                fWorkQueue->Add(item.release());
            } catch (const std::exception& e) {
                LogWarning(std::string("Work item skipped: ") + e.what());
            }
        }
        break;
    }
    case itCollectionIds: {
        TReadTurn turn(*data.fDBSync, 10, 10);
        for (uint32_t id : request.fItemIds) {
            if (int32_t(id) < 0) continue;
            if (!data.fDBConn->Query(
                    foundation::Format("SELECT id FROM fonts WHERE collection_id=%u LIMIT 1", {id}), &res))
                RaiseFmt("Query failed: %s", {data.fDBConn->GetLastError()});
            TDBRow* row;
            if (res.FetchRow(row)) addItem(FieldAsInt32(row->GetFieldByIndex(0)));
        }
        break;
    }
    case itGroupAndFonts: {
        if (request.fItemIds.size() < 2) break;
        int32_t group = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        for (uint32_t id : request.fItemIds)
            addItem(int32_t(id))->fExtraId = group;
        break;
    }
    case itGroupsAndFonts: {
        if (request.fItemIds.size() < 3) break;
        int32_t target = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        int32_t source = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        for (uint32_t id : request.fItemIds) {
            TFontOperatorWorkQueueItem* item = addItem(int32_t(id));
            item->fExtraId = source;
            item->fExtraId2 = target;
        }
        break;
    }
    default:
        Raise("Unknown itemtype in FontOperationRequest");
    }
}

void TFontOperatorJob::PrepareWorkQueue() {
    TFontOperatorJobData& data = *fJobData;
    TReadTurn turn(*data.fDBSync, 127, 5);
    if (fTerminated.load()) return;
    uint32_t op = fRequest->fOperation;
    if (op == foInstall || op == foInstallSmart || op == foLoad)
        DoPrepareStdFontOpWorkQueue(data.fSelInstallInfo);
    else if (op == foUninstall)
        DoPrepareStdFontOpWorkQueue(data.fSelUninstallInfo);
    else if ((op >= foIgnoreFromLX && op <= foDeleteSelResRec) || (op >= foMoveFonts && op <= foCopyFonts))
        DoPrepareStdFontOpWorkQueue(data.fSelDeleteInfo);
    else if (op != foRegistryFix && op != foRemoveErrRes)
        Raise("Invalid operation .. ?"
              "?!?");
}

void TFontOperatorJob::DoPrepareStdFontOpWorkQueue(TDBQuery* aStatement) {
    TFontOperatorJobData& data = *fJobData;
    TDBResultSet& res = *data.fSharedRes;
    uint32_t op = fRequest->fOperation;
    for (int i = 0; i < fWorkQueue->Count() && !fTerminated.load(); ++i) {
        TFontOperatorWorkQueueItem* item = (*fWorkQueue)[i];
        if (item->fParent) continue;
        aStatement->BindInteger(item->fFontId);
        if (!aStatement->Execute(&res))
            RaiseFmt("GetFontInfo: Query failed: %s", {data.fDBConn->GetLastError()});
        if (res.RowCount() == 0) {
            item->fStatus = op == foUninstall ? ifsSucceeded : ifsNotAvailable;
            continue;
        }
        TDBRow* row;
        if (res.RowCount() == 1) {
            res.FetchRow(row);
            item->GetDataFromInstallRow(row);
            if (op > foLoad && item->fTypeKDX == 5 && !item->fAbsolutePath.empty()) {
                const TDBField* pfb = row->GetFieldByIndex(9);
                if (pfb->GetIsNull()) {
                    std::string ext = foundation::LowerCase(
                        std::filesystem::path(item->fAbsolutePath).extension().string());
                    if (ext != ".dat") {
                        item->fStatus = ifsNotAvailable;
                        ++fPrepFailCount;
                        continue;
                    }
                    // The stored copy of a PFB differs from its PFM's in the 15th character of the name.
                    std::string path = item->fAbsolutePath;
                    size_t nameStart = path.find_last_of('/') + 1;
                    if (path.size() - nameStart >= 15 && path[nameStart + 14] == 'a')
                        path[nameStart + 14] = 'b';
                    item->fAbsolutePath += "|" + path;
                } else {
                    item->fAbsolutePath += "|" + pfb->GetAsWideString();
                }
            }
        } else {
            while (res.FetchRow(row)) {
                int32_t fontId = FieldAsInt32(row->GetFieldByIndex(0));
                item->fTypeKDX = FieldAsInt32(row->GetFieldByIndex(2));
                std::string name = row->GetFieldByIndex(4)->GetAsWideString();
                if (fontId == item->fFontId) {
                    std::string joined = item->fNewRegistryName;
                    item->GetDataFromInstallRow(row);
                    item->fNewRegistryName = joined;
                } else {
                    item->fSubItems.push_back(std::make_unique<TFontOperatorWorkQueueSubItem>(
                        fontId, name, FieldAsInt32(row->GetFieldByIndex(5))));
                    TFontOperatorWorkQueueItem* later;
                    if (fWorkQueue->FindItemByFontId(fontId, i + 1, later)) later->fParent = item;
                }
                if (item->fTypeKDX == 4)
                    item->fNewRegistryName =
                        item->fNewRegistryName.empty() ? name : item->fNewRegistryName + " & " + name;
                else
                    item->fNewRegistryName = name;
            }
        }
        item->fOldRegistryPath = item->fAbsolutePath;
        if (op == foInstall || op == foInstallSmart) {
            if (NeedsInstallFile(item, op == foInstallSmart)) {
                // A machine that never had a font installed has no Fonts folder yet.
                std::string fonts = TShellFolders::FontsFolder();
                platform::ForceFolder(fonts.substr(0, fonts.size() - 1), 0755);
                TResourceData rd;
                if (data.fResourceManager)
                    rd = data.fResourceManager->GetResPathByCollectionId(*data.fDBConn, item->fCollectionId,
                                                                         TShellFolders::FontsFolder(),
                                                                         PreferredFileName(item), false);
                if (rd.State == rsSaved) {
                    item->fToPerformFlags |= fifDeleteFromDiskIfInstallFails;
                    item->fPerformedFlags |= fifResFromVault;
                    item->fResourceId = -1;
                    item->fAbsolutePath = rd.AbsolutePath;
                } else {
                    if (rd.State == rsBlobs) rd.FreeBlobs();
                    item->fStatus = ifsNotAvailable;
                    ++fPrepFailCount;
                }
            } else {
                item->fStatus = ifsSucceeded;
            }
        } else if (op == foLoad) {
            TResourceData rd;
            if (data.fResourceManager)
                rd = data.fResourceManager->GetTempResPathByCollectionId(*data.fDBConn, item->fCollectionId);
            switch (rd.State) {
            case rsInvalid:
                item->fStatus = ifsNotAvailable;
                ++fPrepFailCount;
                break;
            case rsCached:
                item->fAbsolutePath = rd.AbsolutePath;
                break;
            case rsResource:
                item->fResourceId = rd.ResourceId;
                item->fAbsolutePath = rd.AbsolutePath;
                break;
            case rsSaved:
                item->fPerformedFlags |= fifResFromVault;
                item->fAbsolutePath = rd.AbsolutePath;
                break;
            default:
                break;
            }
        }
        item->fNewRegistryPath = item->fAbsolutePath;
    }
}

bool TFontOperatorJob::NeedsInstallFile(TFontOperatorWorkQueueItem* aItem, bool aSmart) {
    if (aItem->fFontId == -1) return false;
    TActiveCacheItem* cached;
    if (!fJobData->fActiveCache->InCache(aItem->fFontName, cached)) return true;
    if (cached->FontId == aItem->fFontId) {
        if (cached->Status == asLoaded) return true;
        if (cached->Status == asInstalled) return aSmart;
        return false;
    }
    return aSmart;
}

// ---- Perform and results ----

void TFontOperatorJob::Perform() {
    fHaveDBLock = false;
    SendFeedback();
    uint32_t op = fRequest->fOperation;
    try {
        switch (op) {
        case foInstall:
            InstallPass();
            SendFeedback();
            LoadPass();
            break;
        case foInstallSmart:
            SmartUninstallPass();
            InstallPass();
            SendFeedback();
            LoadPass();
            break;
        case foLoad:
        case foLoadTemp:
            LoadRequestPass();
            break;
        case foUninstall:
            UninstallPass();
            SendFeedback();
            UnloadPass();
            break;
        case foIgnoreFromLX:
        case foDeleteFromFS:
        case foDeleteFromLX:
        case foDeleteFromAll:
        case foDeleteSelRes:
        case foDeleteSelResRec:
            DeletePass();
            break;
        case foRegistryFix:
            RegistryFixPass();
            SendFeedback();
            UnloadPass();
            break;
        case foRemoveErrRes:
            RemoveErrResPass();
            SendFeedback();
            RemoteDeletePass();
            break;
        case foMoveFonts:
        case foMoveFontsRec:
        case foCopyFonts:
            MoveCopyPass();
            break;
        default:
            Raise("Unknown Operation");
        }
    } catch (...) {
        // What was done before the error is kept and announced; the caller hears the faults.
        FinishPerform();
        throw;
    }
    FinishPerform();
}

void TFontOperatorJob::FinishPerform() {
    uint32_t op = fRequest->fOperation;
    if (fHaveDBLock) CommitDBLock();
    if (fCommitted && fJobData->fResourceManager)
        for (int32_t vaultId : fVaultDeletes) {
            try {
                fJobData->fResourceManager->DeleteResource(vaultId);
            } catch (const std::exception& e) {
                LogError(foundation::SafeFormat("Could not delete stored copy %d: %s", {vaultId, e.what()}));
            }
        }
    fVaultDeletes.clear();
    if (fGroupChange && fJobData->fChangeNotifier) {
        fGroupChange = false;
        fJobData->fChangeNotifier->BroadcastGroupChange(fGroupChangeSource, fGroupChangeTarget);
    }
    if (fCommitted && fJobData->fChangeNotifier) {
        IFontOperatorNotifier& notifier = *fJobData->fChangeNotifier;
        if (!fChangeList.empty()) notifier.BroadcastUserDataChange(fChangeList);
        if (op != foRegistryFix && op != foRemoveErrRes) notifier.BroadcastActiveChange();
        if (IsDeleteOperation(op)) notifier.BroadcastGroupChange(-1, 0);
        TFontChange resources;
        resources.Resources = true;
        notifier.BroadcastUserDataChange({resources});
    }
    SendFeedback();
}

void TFontOperatorJob::AcquireDBLock() {
    if (fHaveDBLock) return;
    fJobData->fDBSync->BeginWrite(30, 30);
    try {
        fJobData->fDBConn->TransactionBegin();
    } catch (...) {
        fJobData->fDBSync->EndWrite();
        throw;
    }
    fHaveDBLock = true;
}

void TFontOperatorJob::CommitDBLock() {
    if (!fHaveDBLock) return;
    fHaveDBLock = false;
    try {
        fJobData->fDBConn->TransactionCommit();
    } catch (...) {
        try {
            fJobData->fDBConn->TransactionRollback();
        } catch (...) {
        }
        fJobData->fDBSync->EndWrite();
        throw;
    }
    fJobData->fDBSync->EndWrite();
    fCommitted = true;
}

void TFontOperatorJob::MarkFontOpFailed(TFontOperatorWorkQueueItem* aItem, int32_t aStatus) {
    TExceptionHandler::StoreInfo(
        std::string("TFontOperatorJob.MarkFontOpFailed ") + WorkItemStatusName(aStatus), aItem->fFontName);
    aItem->fStatus = aStatus;
    // An item is listed once; a later marking only changes its status.
    if (!InErrorQueue(aItem)) fErrorQueue.Add(aItem);
    if (TFontOperatorStatus* status = fJobData->fOperatorStatus) {
        status->AddFailed(1 + int32_t(aItem->fSubItems.size()));
        status->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
    }
}

void TFontOperatorJob::MarkFontOpPrepareFailed(TFontOperatorWorkQueueItem* aItem) {
    TExceptionHandler::StoreInfo(std::string("TFontOperatorJob.MarkFontOpPrepareFailed ") +
                                     WorkItemStatusName(aItem->fStatus),
                                 aItem->fFontName);
    fErrorQueue.Add(aItem);
    if (fJobData->fOperatorStatus)
        fJobData->fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

bool TFontOperatorJob::InErrorQueue(const TFontOperatorWorkQueueItem* aItem) const {
    return std::find(fErrorQueue.begin(), fErrorQueue.end(), aItem) != fErrorQueue.end();
}

void TFontOperatorJob::PreCheck(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) MarkFontOpPrepareFailed(aItem);
}

void TFontOperatorJob::Succeeded(TFontOperatorWorkQueueItem* aItem, int32_t aCount) {
    aItem->fStatus = ifsSucceeded;
    if (fJobData->fOperatorStatus) fJobData->fOperatorStatus->AddSucceeded(aCount);
}

void TFontOperatorJob::SendFeedback() {
    TFontOperatorRequest& request = *fRequest;
    if (!request.fOnFeedback || fErrorQueue.Count() <= fFeedbackOffset) return;
    TFontOperatorWorkQueue items(false);
    for (int i = fFeedbackOffset; i < fErrorQueue.Count(); ++i)
        items.Add(fErrorQueue[i]);
    request.fOnFeedback(&request, &items);
    fFeedbackOffset = fErrorQueue.Count();
}

// ---- Session exchanges ----

void TFontOperatorJob::LoaderRequestReady(TFontOperatorWorkQueue*, bool aResult) {
    std::lock_guard<std::mutex> guard(fRemoteLock);
    fSyncResult = aResult;
    fRemoteDone = true;
    fRemoteOpReady.notify_all();
}

bool TFontOperatorJob::SessionExchange(TExchange aKind, TFontOperatorWorkQueue& aQueue) {
    // Other writers of the catalogue go on while the session works.
    CommitDBLock();
    IFontLoaderInterface* intf = fJobData->fLoadInterface;
    {
        std::lock_guard<std::mutex> guard(fRemoteLock);
        fRemoteDone = false;
        fSyncResult = false;
    }
    for (TFontOperatorWorkQueueItem* item : aQueue)
        item->fSessionConfirmed = false;
    bool called = false;
    if (intf) {
        switch (aKind) {
        case TExchange::Load:
            called = intf->QueueLoad(&aQueue, this);
            break;
        case TExchange::Unload:
            called = intf->QueueUnload(&aQueue, this);
            break;
        case TExchange::Delete:
            called = intf->QueueDelete(&aQueue, this);
            break;
        case TExchange::Save:
            called = intf->QueueSave(&aQueue, this);
            break;
        }
    }
    bool result = false;
    if (called) {
        auto deadline = std::chrono::steady_clock::now() + SessionTimeLimit();
        std::unique_lock<std::mutex> lock(fRemoteLock);
        while (!fRemoteDone && !fTerminated.load() && std::chrono::steady_clock::now() < deadline)
            fRemoteOpReady.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(
                          std::chrono::milliseconds(100), deadline - std::chrono::steady_clock::now()));
        if (!fRemoteDone) {
            lock.unlock();
            // No late answer may touch the items once the step is given up.
            intf->CancelRequests(this);
            lock.lock();
        }
        // A step ended by a stop counts as not done, like one that ran out of time.
        result = fRemoteDone && fSyncResult;
    }
    // A save's items are judged by the copy that asked for it.
    if (aKind == TExchange::Save) return result;
    uint32_t op = fRequest->fOperation;
    for (TFontOperatorWorkQueueItem* item : aQueue) {
        bool done = result && item->fSessionConfirmed;
        switch (aKind) {
        case TExchange::Load:
            if (!done) {
                RollbackItem(item);
                MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                MarkFontOpFailed(item, item->fStatus);
                RollbackItem(item);
            } else {
                MarkFontActive(item, op == foLoad);
            }
            break;
        case TExchange::Unload:
            if (!done) {
                MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                MarkFontOpFailed(item, item->fStatus);
                RollbackItem(item);
            } else {
                if (item->ToPerform(fifDeleteFromDisk)) DeleteFontFiles(item);
                if (op == foRegistryFix)
                    MarkRegIssueFixed(item);
                else
                    MarkFontInactive(item);
            }
            break;
        case TExchange::Delete:
            if (!done) {
                RollbackItem(item);
                MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                MarkFontOpFailed(item, item->fStatus);
            } else {
                MarkErrResRemoved(item);
            }
            break;
        case TExchange::Save:
            break;
        }
    }
    return result;
}

void TFontOperatorJob::RollbackItem(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->Performed(fifAddToRegistry | fifDelFromRegistryByName | fifDelFromRegistryByFile))
        RollbackRegistry(aItem);
    DeleteInstallCopy(aItem);
}

void TFontOperatorJob::DeleteInstallCopy(TFontOperatorWorkQueueItem* aItem) {
    // A copy written into the Fonts folder for this install goes when the install does not happen.
    uint32_t op = fRequest->fOperation;
    if ((op != foInstall && op != foInstallSmart) || !aItem->Performed(fifResFromVault)) return;
    std::string first, second;
    SplitType1Paths(aItem->fAbsolutePath, first, second);
    if (!StartsWithNoCase(first, TShellFolders::FontsFolder())) return;
    DeleteFileRetry(first);
    if (!second.empty()) DeleteFileRetry(second);
}

void TFontOperatorJob::RollbackRegistry(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    if (aItem->Performed(fifAddToRegistry)) {
        if (aItem->IsType1())
            cache.DeleteType1(aItem->fNewRegistryName);
        else
            cache.DeleteTTFByName(aItem->fNewRegistryName);
        aItem->fPerformedFlags &= TFontOperationFlags(~fifAddToRegistry);
    }
    for (TFontOperationFlags flag :
         {TFontOperationFlags(fifDelFromRegistryByName), TFontOperationFlags(fifDelFromRegistryByFile)}) {
        if (!aItem->Performed(flag)) continue;
        if (aItem->IsType1())
            cache.AddType1(aItem->fOldRegistryName, aItem->fOldRegistryPath);
        else
            cache.AddTTF(aItem->fOldRegistryName, aItem->fOldRegistryPath);
        aItem->fPerformedFlags &= TFontOperationFlags(~flag);
    }
}

// ---- Install ----

void TFontOperatorJob::InstallPass() {
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue) {
        if (item->fParent) continue;
        if (CanFontInstall(item)) {
            if (item->IsType1())
                InstallType1(item);
            else
                InstallTTF(item);
        } else if (item->ToPerform(fifDeleteFromDiskIfInstallFails)) {
            DeleteFileRetry(item->fNewRegistryPath);
        }
    }
}

bool TFontOperatorJob::CanFontInstall(TFontOperatorWorkQueueItem* aItem) {
    PreCheck(aItem);
    if (aItem->fFontId == -1) {
        MarkFontOpFailed(aItem, ifsNotFound);
        return false;
    }
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    TActiveCacheItem* cached;
    if (!fJobData->fActiveCache->InCache(aItem->fFontName, cached)) {
        aItem->fToPerformFlags = fifAddToRegistry | fifLoad;
        return true;
    }
    if (cached->FontId != aItem->fFontId) {
        MarkFontOpFailed(aItem, (cached->Status & asInstalled) ? ifsSimilarInstalled : ifsSimilarLoaded);
        return false;
    }
    if (cached->Status == asInstalled) {
        aItem->fToPerformFlags = fifLoad;
        return false;
    }
    if (cached->Status == asLoaded) {
        aItem->fToPerformFlags = fifAddToRegistry | fifLoad | fifUnload;
        return true;
    }
    Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
    return false;
}

void TFontOperatorJob::InstallTTF(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    std::string fonts = TShellFolders::FontsFolder();
    if (StartsWithNoCase(aItem->fNewRegistryPath, fonts))
        aItem->fNewRegistryPath = aItem->fNewRegistryPath.substr(fonts.size());
    std::string name = aItem->fNewRegistryName + " (TrueType)";
    cache.GetUniqueTTFKeyName(name);
    aItem->fNewRegistryName = name;
    if (!cache.AddTTF(name, aItem->fNewRegistryPath)) {
        MarkFontOpFailed(aItem, ifsInstallFailed);
        DeleteInstallCopy(aItem);
        return;
    }
    aItem->fPerformedFlags |= fifAddToRegistry;
    AddToCache(aItem, asInstalled | asLoaded);
    if (!aItem->ToPerform(fifLoad)) Succeeded(aItem, 1);
}

void TFontOperatorJob::InstallType1(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    std::string name = foundation::Replace(aItem->fFontName, "-", " ", 1);
    cache.GetUniqueType1KeyName(name);
    aItem->fNewRegistryName = name;
    if (!cache.AddType1(name, aItem->fNewRegistryPath)) {
        MarkFontOpFailed(aItem, ifsInstallFailed);
        DeleteInstallCopy(aItem);
        return;
    }
    aItem->fPerformedFlags |= fifAddToRegistry;
    AddToCache(aItem, asInstalled | asLoaded);
    if (!aItem->ToPerform(fifLoad)) Succeeded(aItem, 1);
}

void TFontOperatorJob::SmartUninstallPass() {
    auto others = std::make_unique<TFontOperatorWorkQueue>(true);
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue) {
        if (item->fParent) continue;
        PreCheck(item);
        if (item->fFontId == -1) {
            MarkFontOpFailed(item, ifsNotFound);
            continue;
        }
        TActiveCacheItem* cached;
        if (fJobData->fActiveCache->InCache(item->fFontName, cached) && cached->FontId != item->fFontId &&
            !fWorkQueue->Contains(cached->FontId) && !others->Contains(cached->FontId)) {
            auto* other = others->Add(new TFontOperatorWorkQueueItem(cached->FontId, foUninstall));
            other->fFontName = item->fFontName;
        }
    }
    if (others->Count() == 0) return;
    TFontOperatorRequest& request = *fRequest;
    request.fOperation = foUninstall;
    std::swap(fWorkQueue, others);
    try {
        PrepareWorkQueue();
        UninstallPass();
        SendFeedback();
        UnloadPass();
    } catch (...) {
        std::swap(fWorkQueue, others);
        fExtraQueues.push_back(std::move(others));
        request.fOperation = foInstallSmart;
        throw;
    }
    std::swap(fWorkQueue, others);
    fExtraQueues.push_back(std::move(others));
    request.fOperation = foInstallSmart;
}

// ---- Load ----

void TFontOperatorJob::LoadPass() {
    TFontOperatorWorkQueue load(false);
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (!item->fParent && item->fStatus == ifsProcessing && item->ToPerform(fifLoad)) {
            AddToCache(item, asLoaded);
            load.Add(item);
        }
    if (load.Count() > 0) SessionExchange(TExchange::Load, load);
}

void TFontOperatorJob::LoadRequestPass() {
    TFontOperatorWorkQueue load(false);
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (!item->fParent && CanFontLoad(item)) {
            AddToCache(item, asLoaded);
            load.Add(item);
        }
    if (load.Count() > 0) SessionExchange(TExchange::Load, load);
}

bool TFontOperatorJob::CanFontLoad(TFontOperatorWorkQueueItem* aItem) {
    PreCheck(aItem);
    if (aItem->fFontId == -1) {
        MarkFontOpFailed(aItem, ifsNotFound);
        return false;
    }
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    TActiveCacheItem* cached;
    if (fJobData->fActiveCache->InCache(aItem->fFontName, cached)) {
        if (cached->FontId != aItem->fFontId) {
            MarkFontOpFailed(aItem, ifsSimilarLoaded);
            return false;
        }
        if (cached->Status == asLoaded) {
            Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
            return false;
        }
        if (cached->Status != asInstalled) {
            Succeeded(aItem, 1);
            return false;
        }
    }
    aItem->fToPerformFlags |= fifLoad;
    return true;
}

void TFontOperatorJob::MarkFontActive(TFontOperatorWorkQueueItem* aItem, bool aLoadOnly) {
    AcquireDBLock();
    if (aItem->Performed(fifResFromVault)) AddResourceToDB(aItem, aLoadOnly);
    if (aItem->fResourceId <= 0) return;
    UpdateFontStatusInDatabase(aItem->fFontId, aItem->fResourceId, aLoadOnly);
    Succeeded(aItem, 1);
    for (const auto& sub : aItem->fSubItems) {
        UpdateFontStatusInDatabase(sub->fFontId, aItem->fResourceId, aLoadOnly);
        Succeeded(aItem, 1);
    }
    if (fJobData->fOperatorStatus)
        fJobData->fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

void TFontOperatorJob::RunStatement(TDBQuery* aQuery, const char* aError) {
    if (!aQuery->Execute(nullptr)) RaiseFmt(aError, {fJobData->fDBConn->GetLastError()});
}

void TFontOperatorJob::ClearActiveFlags(int32_t aFontId) {
    // The catalogue's triggers follow updates of the active rows only, not their deletion.
    RunSQL(
        foundation::Format("UPDATE fonts SET installed = \"N\" WHERE id = %0:d AND installed = \"Y\" AND NOT "
                           "EXISTS (SELECT 1 FROM active_installed WHERE font_id = %0:d)",
                           {aFontId}),
        "Query failed! %s");
    RunSQL(foundation::Format(
               "UPDATE fonts SET loaded = \"N\" WHERE id = %0:d AND loaded = \"Y\" AND NOT EXISTS "
               "(SELECT 1 FROM active_loaded WHERE font_id = %0:d)",
               {aFontId}),
           "Query failed! %s");
}

void TFontOperatorJob::Select(const std::string& aSQL, TDBResultSet& aResult, const char* aError) {
    std::optional<TReadTurn> turn;
    if (!fHaveDBLock) turn.emplace(*fJobData->fDBSync, 30, 30);
    if (!fJobData->fDBConn->Query(aSQL, &aResult)) RaiseFmt(aError, {fJobData->fDBConn->GetLastError()});
}

void TFontOperatorJob::RunSQL(const std::string& aSQL, const char* aError) {
    AcquireDBLock();
    if (!fJobData->fDBConn->Query(aSQL)) RaiseFmt(aError, {fJobData->fDBConn->GetLastError()});
}

void TFontOperatorJob::UpdateFontStatusInDatabase(int32_t aFontId, int32_t aResourceId, bool aLoadOnly) {
    AcquireDBLock();
    TFontOperatorJobData& data = *fJobData;
    int32_t origin = aLoadOnly ? 1 : 0;
    data.fUpdLoaded->BindInteger(aResourceId);
    data.fUpdLoaded->BindInteger(origin);
    data.fUpdLoaded->BindInteger(fPool.OperationId());
    data.fUpdLoaded->BindInteger(aFontId);
    RunStatement(data.fUpdLoaded, "fUpdLoaded Query failed! %s");
    if (data.fDBConn->AffectedRows() == 0) {
        data.fInsLoaded->BindInteger(aFontId);
        data.fInsLoaded->BindInteger(aResourceId);
        data.fInsLoaded->BindInteger(origin);
        data.fInsLoaded->BindInteger(fPool.OperationId());
        RunStatement(data.fInsLoaded, "fInsLoaded Query failed! %s");
        // The catalogue's triggers follow updates of these rows only; a new row marks the font here.
        if (!data.fDBConn->Query(
                foundation::Format("UPDATE fonts SET loaded = \"Y\" WHERE id = %d", {aFontId})))
            RaiseFmt("fInsLoaded Query failed! %s", {data.fDBConn->GetLastError()});
    }
    if (!aLoadOnly) {
        data.fUpdInstalled->BindInteger(aResourceId);
        data.fUpdInstalled->BindInteger(aFontId);
        RunStatement(data.fUpdInstalled, "fUpdInstalled Query failed! %s");
        if (data.fDBConn->AffectedRows() == 0) {
            data.fInsInstalled->BindInteger(aFontId);
            data.fInsInstalled->BindInteger(aResourceId);
            RunStatement(data.fInsInstalled, "fJobData.InsInstalled Query failed! %s");
            if (!data.fDBConn->Query(
                    foundation::Format("UPDATE fonts SET installed = \"Y\", resource_id = %d WHERE id = %d",
                                       {aResourceId, aFontId})))
                RaiseFmt("fJobData.InsInstalled Query failed! %s", {data.fDBConn->GetLastError()});
        }
    }
    fChangeList.push_back(TFontChange{aFontId, !aLoadOnly, true, false});
}

void TFontOperatorJob::AddResourceToDB(TFontOperatorWorkQueueItem* aItem, bool aCached) {
    TFontOperatorJobData& data = *fJobData;
    std::string path = FirstPath(aItem->fAbsolutePath);
    TFileInfo info;
    if (!GetFileInfo(path, info)) info = TFileInfo{};
    TPathInfo parts;
    parts.FromPath(path);
    int64_t parent = 0;
    bool isNew = false;
    int64_t folder = data.fDBResPathSQL->MakeFullPath(parts.Path, parent, isNew);
    TDBQuery* q = data.fInsResource;
    q->BindInteger(aItem->fCollectionId);
    q->BindInteger(-1);
    q->BindText(std::string_view(parts.Name));
    q->BindText(std::string_view(parts.Extension));
    std::string upper = foundation::AnsiUpperCase(parts.FullName);
    q->BindText(std::string_view(upper));
    q->BindInt64(folder);
    q->BindInt64(info.Size);
    q->BindInt64(int64_t(info.Created));
    q->BindInt64(int64_t(info.Modified));
    q->BindText(std::string_view(aCached ? "Y" : "N"));
    // Stored signed, as the indexer stores it, so that lookups by name find the row.
    q->BindInteger(int32_t(foundation::TCRC32Hash::HashString(upper)));
    RunStatement(q, "Failed to insert new resource: %s");
    aItem->fResourceId = int32_t(data.fDBConn->LastInsertID());
    aItem->fPerformedFlags |= fifResAddedToDb;
}

// ---- Uninstall and unload ----

void TFontOperatorJob::UninstallPass() {
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue) {
        if (item->fParent || !CanFontUninstall(item)) continue;
        if (item->IsType1())
            UninstallType1ByValue(item);
        else
            UninstallTTFByValue(item);
    }
}

bool TFontOperatorJob::CanFontUninstall(TFontOperatorWorkQueueItem* aItem) {
    PreCheck(aItem);
    if (aItem->fStatus == ifsSucceeded) {
        Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) return false;
    std::string upper = foundation::AnsiUpperCase(aItem->fFontName);
    for (const char* name : kProtectedNames)
        if (upper == name) {
            MarkFontOpFailed(aItem, ifsSysProtected);
            return false;
        }
    aItem->fToPerformFlags = fifDelFromRegistryByFile | fifUnload;
    return true;
}

void TFontOperatorJob::UninstallTTFByValue(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    bool found = false, failed = false;
    bool inFonts = StartsWithNoCase(aItem->fAbsolutePath, TShellFolders::FontsFolder());
    // A file of the desktop's font folders stays installed while it is there, so uninstalling it
    // removes it; one the service may not remove (a package's) leaves everything as it was.
    if (platform::IsFollowedFontFile(aItem->fAbsolutePath)) {
        if (!platform::MayRemoveFile(aItem->fAbsolutePath)) {
            MarkFontOpFailed(aItem, ifsDeleteAccessDenied);
            return;
        }
        inFonts = true;
        aItem->fToPerformFlags |= fifDeleteFromDisk;
    }
    cache.GetKeysTTF(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        if (inFonts) aItem->fToPerformFlags |= fifDeleteFromDisk;
        std::string name = key->fKey;
        if (!cache.DeleteTTF(key)) {
            failed = true;
            continue;
        }
        aItem->fPerformedFlags |= fifDelFromRegistryByFile;
        aItem->fOldRegistryName = name;
        aItem->fOldRegistryPath = aItem->fNewRegistryPath;
    }
    cache.GetKeysTTFUser(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        aItem->fToPerformFlags |= fifDeleteFromDiskUser;
        if (!cache.DeleteTTFUser(key)) failed = true;
    }
    fKeyList.clear();
    FinishUninstall(aItem, found, failed);
}

void TFontOperatorJob::UninstallType1ByValue(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    bool found = false, failed = false;
    // The copy kept in the Fonts folder goes with the font, as for TrueType files.
    bool inFonts = StartsWithNoCase(aItem->fAbsolutePath, TShellFolders::FontsFolder());
    cache.GetKeysType1(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        if (inFonts) aItem->fToPerformFlags |= fifDeleteFromDisk;
        std::string name = key->fKey;
        if (!cache.DeleteType1(name)) {
            failed = true;
            continue;
        }
        aItem->fPerformedFlags |= fifDelFromRegistryByFile;
        aItem->fOldRegistryName = name;
        aItem->fOldRegistryPath = aItem->fNewRegistryPath;
    }
    fKeyList.clear();
    FinishUninstall(aItem, found, failed);
}

void TFontOperatorJob::FinishUninstall(TFontOperatorWorkQueueItem* aItem, bool aFound, bool aFailed) {
    if (!aFound) return; // nothing registered: the unload pass still unloads it
    if (aFailed) {
        // The values that did go are written back; the caller hears of the failure.
        RollbackRegistry(aItem);
        MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    RemoveFromCache(aItem);
    if (!aItem->ToPerform(fifUnload)) Succeeded(aItem, 1);
}

void TFontOperatorJob::UnloadPass() {
    TFontOperatorWorkQueue unload(false);
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (!item->fParent && item->fStatus == ifsProcessing && item->ToPerform(fifUnload)) {
            RemoveFromCache(item);
            unload.Add(item);
        }
    if (unload.Count() > 0) SessionExchange(TExchange::Unload, unload);
}

void TFontOperatorJob::DeleteFontFiles(TFontOperatorWorkQueueItem* aItem) {
    std::string first, second;
    SplitType1Paths(aItem->fAbsolutePath, first, second);
    for (const std::string& path : {first, second}) {
        if (path.empty()) continue;
        if (!DeleteFileRetry(path))
            LogWarning(foundation::SafeFormat("--- WARN --- Failed to delete file \"%s\" because : %s",
                                              {path, std::string(std::strerror(errno))}));
    }
    aItem->fPerformedFlags |= fifDeleteFromDisk;
}

void TFontOperatorJob::MarkFontInactive(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    TFontOperatorJobData& data = *fJobData;
    auto clear = [&](int32_t aFontId) {
        data.fUpdMarkUninstalled->BindInteger(aFontId);
        RunStatement(data.fUpdMarkUninstalled, "Query failed! %s");
        data.fUpdMarkUnloadedA->BindInteger(aFontId);
        RunStatement(data.fUpdMarkUnloadedA, "Query failed! %s");
        data.fUpdMarkUnloadedB->BindInteger(aFontId);
        RunStatement(data.fUpdMarkUnloadedB, "Query failed! %s");
        ClearActiveFlags(aFontId);
        fChangeList.push_back(TFontChange{aFontId, false, false, false});
        if (data.fOperatorStatus) data.fOperatorStatus->AddSucceeded(1);
    };
    clear(aItem->fFontId);
    if (aItem->Performed(fifDeleteFromDisk) &&
        !data.fDBConn->Query(
            foundation::Format("UPDATE resources SET available = \"N\" WHERE id = %0:d or parent_id = %0:d",
                               {aItem->fResourceId})))
        RaiseFmt("Query failed! %s", {data.fDBConn->GetLastError()});
    for (const auto& sub : aItem->fSubItems)
        clear(sub->fFontId);
    aItem->fStatus = ifsSucceeded;
    if (data.fOperatorStatus) data.fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

bool TFontOperatorJob::DeleteFileRetry(const std::string& aPath) {
    if (::access(aPath.c_str(), F_OK) != 0) return true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (::unlink(aPath.c_str()) == 0) return true;
        LogWarning(foundation::SafeFormat("Failed %d! to delete file! \"%s\" because: %s",
                                          {attempt, aPath, std::string(std::strerror(errno))}));
    }
    return false;
}

void TFontOperatorJob::AddToCache(TFontOperatorWorkQueueItem* aItem, uint32_t aState) {
    TFontOperatorActiveCache& cache = *fJobData->fActiveCache;
    cache.Add(aItem->fFontId, uint32_t(aItem->fTypeKDX), aState, aItem->fFontName, uint32_t(aItem->fVersion));
    for (const auto& sub : aItem->fSubItems)
        cache.Add(sub->fFontId, uint32_t(aItem->fTypeKDX), aState, sub->fName, uint32_t(sub->fVersion));
    aItem->fPerformedFlags |= fifAddToCache;
}

void TFontOperatorJob::RemoveFromCache(TFontOperatorWorkQueueItem* aItem) {
    TFontOperatorActiveCache& cache = *fJobData->fActiveCache;
    cache.Del(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        cache.Del(sub->fFontId);
    aItem->fPerformedFlags |= fifDelFromCache;
}

} // namespace service
