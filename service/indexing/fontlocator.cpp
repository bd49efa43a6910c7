/*
 * Queues folders and files for the locator providers, stores their paths in the catalogue and
 * passes the files found to the next indexing stage. Requests reach the module, which picks a
 * provider by path; the provider queues a job and signals its thread. CommitWorkQueue then gives
 * the files path ids inside one transaction and hands them over after the commit. Aborts of jobs
 * already in the work queue are noted in a list and applied later by ProcessAbortList. The module
 * is loaded before it is started, because loading sets the callbacks and status that providers
 * use, and stopped before it is unloaded.
 */
#include "service/indexing/fontlocator.h"

#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontpreindexer.h"

#include "foundation/initializer.h"
#include "platform/fonts.h"

#include <chrono>
#include <ctime>

namespace service {

namespace {

void FontLocatorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontLocator>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontLocator>();
}

// The lambda runs during static initialisation, so the unit is registered without any explicit
// call; the constant exists only to trigger it.
const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontLocatorUnit, 50);
    return true;
}();

// The write turn and transaction of one commit: committed on success, rolled back on failure, the
// turn given back on every path.
class TCommitScope {
public:
    TCommitScope(TMREWSClient& aSync, TDBConnection& aConn) : fSync(aSync), fConn(aConn) {}
    // Does nothing unless a transaction is open, that is, after an exception or a failed commit.
    // The rollback error is swallowed because a throw from a destructor during unwinding would end
    // the program, and because EndWrite must still run.
    ~TCommitScope() {
        if (!fBegun) return;
        try {
            fConn.TransactionRollback();
        } catch (const std::exception&) {
        }
        fSync.EndWrite();
    }
    // Calling it again while the scope is open has no effect, so a loop can call it for each job
    // and the turn is taken only once work turns up.
    void Begin(uint8_t aPriority, uint8_t aDuration) {
        if (fBegun) return;
        fSync.BeginWrite(aPriority, aDuration);
        try {
            fConn.TransactionBegin();
        } catch (...) {
            // fBegun is still false here, so the destructor would not give the turn back; it has
            // to happen before the rethrow.
            fSync.EndWrite();
            throw;
        }
        fBegun = true;
    }
    bool Begun() const { return fBegun; }
    // Commits; a failing commit is rolled back (by the destructor) and raised.
    void Commit() {
        if (!fBegun) return;
        // If this throws, fBegun stays true and the destructor rolls back and ends the turn. On
        // success the flag is cleared before EndWrite, so the turn is not ended twice.
        fConn.TransactionCommit();
        fBegun = false;
        fSync.EndWrite();
    }

private:
    // Both are plain references: the sync client and the connection must outlive the scope.
    TMREWSClient& fSync;
    TDBConnection& fConn;
    bool fBegun = false;
};

} // namespace

// A named functor rather than a lambda, so that GetProvider can get the provider back out of a
// std::function through target().
bool TProviderGrab::operator()(TFontIndexData& aIndexData) const {
    return Provider->GetResources(aIndexData);
}

// ---------------------------------------------------------------------------------------------------------------
// Provider base

TAbstractFontLocatorProvider::TAbstractFontLocatorProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync,
                                                           const std::string& aClassName)
    : TThreadEx(aClassName, true), fLocator(aLocator) {
    // Each provider has its own connection and its own sync client; fDBResPathSQL works on that
    // connection and must be released before it.
    fDBConn = TMainDBMgr::NewConnection(aClassName);
    fDBSync = aSync->NewClient(aClassName);
    fDBResPathSQL = std::make_unique<TDBResPathSQL>(*fDBConn);
}

TAbstractFontLocatorProvider::~TAbstractFontLocatorProvider() = default;

void TAbstractFontLocatorProvider::BeforeDestruction() {
    TThreadEx::BeforeDestruction();
    fQueue.Clear();
    fWorkQueue.Clear();
    fDBResPathSQL.reset();
    if (fDBConn) {
        try {
            // A failing disconnect is ignored so that the remaining teardown still runs.
            fDBConn->Disconnect();
        } catch (const std::exception&) {
        }
    }
    fDBSync.reset();
}

void TAbstractFontLocatorProvider::TerminatedSet() {
    // Without the signal, a thread sleeping on fWakeSignal would not notice the termination until
    // something else woke it.
    fWakeSignal.Signal();
}

uint32_t TAbstractFontLocatorProvider::UnixNow() {
    return uint32_t(std::time(nullptr));
}

// Milliseconds of a steady clock cut to 32 bits, so the value wraps after about 49.7 days. Compare
// two readings by unsigned subtraction, not by size: from 4294967290 to 5 gives 11 ms.
uint32_t TAbstractFontLocatorProvider::TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool TAbstractFontLocatorProvider::Busy() {
    // The atomic is read first, without a lock; the queue is looked at only when no work is marked
    // as running.
    if (fWorking.load()) return true;
    foundation::TLockGuard guard(fQueueLock);
    return fQueue.Count() > 0;
}

// Returns true as soon as the job is queued, not when the folder has been scanned. aLibEntry is
// the key by which AbortDirectory finds the job again.
bool TAbstractFontLocatorProvider::IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles,
                                                  bool aShowStatus, uint32_t aLibEntry) {
    auto job = std::make_unique<TFontLocatorFolder>(nullptr, aPath);
    job->fRecursive = aRecursive;
    job->fAllFiles = aAllFiles;
    job->fLibId = aLibEntry;
    job->fTouched = UnixNow();
    if (aShowStatus) job->fFlags |= jfShowStatus;
    {
        foundation::TLockGuard guard(fQueueLock);
        // The list takes ownership of the raw pointer; deleting a job later also unlinks it from
        // its list.
        fQueue.Add(job.release());
    }
    fWakeSignal.Signal();
    return true;
}

// A single file skips fQueue and goes straight to the work queue. fWorking is set under the same
// lock, since Busy does not look at the work queue and would otherwise report idle with this job
// waiting.
bool TAbstractFontLocatorProvider::IndexFile(const std::string& aFileName, bool aShowStatus) {
    std::unique_ptr<TFontLocatorFolder> job = TFontLocatorFolder::CreateSingleFile(aFileName);
    if (aShowStatus) job->fFlags |= jfShowStatus;
    {
        foundation::TLockGuard guard(fWorkQueueLock);
        // From here on CommitWorkQueue no longer marks files found in folders as lying in a new
        // path.
        fDirtyPaths = true;
        fWorkQueue.Add(job.release());
        fWorking = true;
    }
    fWakeSignal.Signal();
    return true;
}

// Jobs still in fQueue are deleted at once. Those already moved to the work queue are only noted
// by id here, and ProcessAbortList removes them.
void TAbstractFontLocatorProvider::AbortDirectory(uint32_t aLibEntry) {
    {
        foundation::TLockGuard guard(fQueueLock);
        for (TFontLocatorFolder* job = fQueue.Last(); job;) {
            // The neighbour is fetched before the delete, because the job's links are gone
            // afterwards.
            TFontLocatorFolder* prev = static_cast<TFontLocatorFolder*>(job->Prev());
            if (job->fLibId == aLibEntry) delete job;
            job = prev;
        }
    }
    foundation::TLockGuard guard(fAbortQueueLock);
    fAbortList.push_back(aLibEntry);
}

void TAbstractFontLocatorProvider::ProcessAbortList() {
    foundation::TLockGuard guard(fAbortQueueLock);
    for (uint32_t libId : fAbortList) {
        for (TFontLocatorFolder* job = fWorkQueue.Last(); job;) {
            TFontLocatorFolder* prev = static_cast<TFontLocatorFolder*>(job->Prev());
            // Single-file jobs stay, even when their id matches.
            if (job->fLibId == libId && !job->Has(jfSingleFile)) {
                if (fStatus) fStatus->AbortFiles(int32_t(job->GetFileCount()));
                // The counters are unsigned or must not drop below zero, so each is lowered only
                // when it is large enough: with 5 files waiting and a job of 3, 2 remain.
                if (fQueueCommitCount >= job->GetFileCount()) fQueueCommitCount -= job->GetFileCount();
                if (!job->Has(jfCommitted) && fFolderCommitCount > 0) --fFolderCommitCount;
                // Sub-folder jobs carry the same id and go too; none may keep a pointer to this one.
                for (auto* other = fWorkQueue.First(); other;
                     other = static_cast<TFontLocatorFolder*>(other->Next()))
                    if (other->fParent == job) other->fParent = nullptr;
                if (prev && prev->fParent == job) prev->fParent = nullptr;
                delete job;
            }
            job = prev;
        }
    }
    fAbortList.clear();
}

void TAbstractFontLocatorProvider::ResolveFolderPath(TFontLocatorFolder& aFolder) {
    // Zero means not resolved yet; once the id is set, further calls cost no query.
    if (aFolder.fFilePathId != 0) return;
    int64_t parentId = 0;
    bool newPath = false;
    aFolder.fFilePathId =
        int32_t(fDBResPathSQL->MakeFullPath(aFolder.fPath, parentId, newPath, aFolder.fTouched));
    aFolder.fParentPathId = int32_t(parentId);
    aFolder.fNewPath = newPath;
}

// Walks the queue from front to back and may run many times over the same jobs. A folder usually
// passes through twice: a first commit sets jfPreCommit, and a later one, after its scan is
// complete, sets jfCommitted. Files are taken out of their jobs as they are processed, so a later
// pass sees only new ones.
void TAbstractFontLocatorProvider::CommitWorkQueue(TFontLocatorFolderList& aWorkQueue) {
    TFontIndexDataList list;
    TCommitScope scope(*fDBSync, *fDBConn);
    std::exception_ptr failure;
    try {
        for (TFontLocatorFolder* job = aWorkQueue.First(); job && !Terminated();
             job = static_cast<TFontLocatorFolder*>(job->Next())) {
            if (job->Has(jfCommitted)) continue;
            // A single file waits until it is scanned. A folder that has had its first commit,
            // holds no files and is not scanned has nothing to store, so a pass over such jobs
            // alone never takes the write turn.
            const bool needsCommit =
                job->Has(jfSingleFile)
                    ? job->Has(jfScanned)
                    : job->GetFileCount() > 0 || job->Has(jfScanned) || !job->Has(jfPreCommit);
            if (!needsCommit) continue;
            scope.Begin(40, 30);
            if (job->Has(jfSingleFile)) {
                // The loop ends because deleting a file unlinks it, so First() returns the next
                // one. Its data has been moved to the list by then.
                while (TFontLocatorFile* file = job->fFiles.First()) {
                    for (auto& res : file->fData->fResInfo) {
                        res->fNewPath = job->fNewPath;
                        int64_t parentId = 0;
                        bool newPath = false;
                        // Each resource is resolved by its own path, and the local newPath is
                        // dropped: the flag passed on is the job's.
                        res->fPathId = int32_t(fDBResPathSQL->MakeFullPath(res->fPathInfo.Path, parentId,
                                                                           newPath, job->fTouched));
                        res->fParentPathId = int32_t(parentId);
                    }
                    if (fQueueCommitCount > 0) --fQueueCommitCount;
                    list.push_back(std::move(file->fData));
                    delete file;
                }
                job->SetFlags(job->Flags() | jfCommitted);
                continue;
            }
            // Only for a root folder, before its first commit: later passes must not repeat the
            // reset, or they would wipe the marks set below for folders already visited.
            if (!job->fParent && !job->Has(jfPreCommit)) {
                ResolveFolderPath(*job);
                std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
                if (!fDBConn->Query("SELECT tree_l, tree_r FROM resource_paths WHERE id=%d",
                                    {job->fFilePathId}, res.get()))
                    RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
                TDBRow* row;
                if (!res->FetchRow(row)) Raise("Failed to fetch row!");
                const int32_t treeL = row->GetFieldByIndex(0)->GetAsInteger();
                const int32_t treeR = row->GetFieldByIndex(1)->GetAsInteger();
                // The tree_l range covers the folder and everything under it: with tree_l 10 and
                // tree_r 19, rows whose tree_l is 10 to 19 are cleared. Visited folders then go to
                // 1 at their first commit and to 3 once complete, so folders this walk does not
                // reach keep 0.
                fDBConn->Query(
                    "UPDATE resource_paths SET flags_1 = 0, flags_2 = 0 WHERE tree_l BETWEEN %d AND %d",
                    {treeL, treeR});
                fDBConn->Query("UPDATE library SET flags = flags | %d WHERE id = %d", {2048, job->fLibId});
            }
            // Both flags are needed: the folder's own scan has ended and
            // jfSubFolderFlagAvailableSet has been set. Until then the job stays open for another
            // pass.
            if (job->Has(jfScanned) && job->Has(jfSubFolderFlagAvailableSet)) {
                job->SetFlags(job->Flags() | jfCommitted);
                if (fFolderCommitCount > 0) --fFolderCommitCount;
            }
            if (job->GetFileCount() > 0) {
                ResolveFolderPath(*job);
                while (TFontLocatorFile* file = job->fFiles.First()) {
                    Assert(file->fData != nullptr, "Data not assigned");
                    TResourceInformationList& resInfo = file->fData->fResInfo;
                    if (Assert(!resInfo.empty(), "ResInfo assigned, but empty")) {
                        // The first entry is the file in this folder and shares the folder's ids,
                        // which saves a path lookup per file. Further entries may lie elsewhere,
                        // so each is resolved by its own path.
                        resInfo[0]->fNewPath = job->fNewPath && !fDirtyPaths;
                        resInfo[0]->fPathId = job->fFilePathId;
                        resInfo[0]->fParentPathId = job->fParentPathId;
                        for (size_t i = 1; i < resInfo.size(); ++i) {
                            int64_t parentId = 0;
                            bool newPath = false;
                            resInfo[i]->fNewPath = false;
                            resInfo[i]->fPathId = int32_t(fDBResPathSQL->MakeFullPath(
                                resInfo[i]->fPathInfo.Path, parentId, newPath, job->fTouched));
                            resInfo[i]->fParentPathId = int32_t(parentId);
                        }
                        list.push_back(std::move(file->fData));
                    }
                    if (fQueueCommitCount > 0) --fQueueCommitCount;
                    delete file;
                }
            } else {
                // A folder without files is looked up, not created, so empty folders add no rows.
                // A root was already resolved above and is found here.
                int64_t pathId = 0;
                if (fDBResPathSQL->FindFullPath(job->fPath, pathId)) {
                    job->fFilePathId = int32_t(pathId);
                } else {
                    // Nothing in the catalogue to update, but the job is still flagged available
                    // before moving on.
                    job->FlagAvailable();
                    continue;
                }
            }
            if (job->Has(jfScanned) && job->Has(jfSubFolderFlagAvailableSet)) {
                fDBConn->Query("UPDATE resource_paths SET touched=%d, available=\"Y\", flags_1 = flags_1 | 3 "
                               "WHERE id=%d",
                               {job->fTouched, job->fFilePathId});
                job->FlagAvailable();
                if (fStatus) fStatus->AddFolderFound();
                // The notice goes into the same list behind the folder's files, so whoever reads
                // the list in order meets the files first. Its fResourceId carries the path id.
                auto notice = std::make_unique<TPreIndexerNotification>();
                notice->fResourceId = job->fFilePathId;
                notice->fTouchTime = job->fTouched;
                notice->fRecursive = job->fRecursive;
                list.push_back(std::move(notice));
            } else if (!job->Has(jfPreCommit)) {
                fDBConn->Query("UPDATE resource_paths SET touched=%d, available=\"Y\", flags_1 = flags_1 | 1 "
                               "WHERE id=%d",
                               {job->fTouched, job->fFilePathId});
                // Stops the next pass from repeating this update and, for a root, the reset of the
                // whole subtree.
                job->SetFlags(job->Flags() | jfPreCommit);
                job->FlagAvailable();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The work done so far is kept, also when the walk ended through an error.
    scope.Commit();
    if (failure) std::rethrow_exception(failure);
    if (!list.empty() && !Terminated()) fLocator->HandOver(std::move(list));
}

// Removes finished jobs from the tail and stops at the first one still open or holding files. With
// committed, open, committed in the queue, only the last goes; the first waits until the open one
// is done.
void TAbstractFontLocatorProvider::PurgeCommittedFolders() {
    for (TFontLocatorFolder* job = fWorkQueue.Last(); job;) {
        if (!job->Has(jfCommitted) || job->GetFileCount() > 0) break;
        TFontLocatorFolder* prev = static_cast<TFontLocatorFolder*>(job->Prev());
        // Jobs keep a raw pointer to their parent, so it is cleared in every remaining job before
        // the parent is deleted.
        for (auto* other = fWorkQueue.First(); other; other = static_cast<TFontLocatorFolder*>(other->Next()))
            if (other->fParent == job) other->fParent = nullptr;
        delete job;
        job = prev;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Module

TFontLocator::TFontLocator(TCorvaneInstance& aService) : TFontLocator(aService, aService.MainDBSync()) {}

// Creates one provider per class registered at this moment; a class registered later gets no
// instance in this module.
TFontLocator::TFontLocator(TCorvaneInstance& aService, TMREWSynchronizer* aSync) : TCorvaneModule(aService) {
    for (const TFontLocatorProviderClass& cls : ProviderClassList())
        fLocators.push_back(cls.Create(this, aSync));
}

TFontLocator::~TFontLocator() {
    // The background task calls IndexFile on this object, so it must be gone before the providers
    // are.
    fLoneType1.reset();
    fLocators.clear();
}

std::vector<TFontLocatorProviderClass>& TFontLocator::ProviderClassList() {
    // A function-local static is built on first use, so providers can register during static
    // initialisation whatever the order of the units.
    static std::vector<TFontLocatorProviderClass> list;
    return list;
}

void TFontLocator::RegisterProvider(const TFontLocatorProviderClass& aProvider) {
    // Names are unique: a second registration under the same name is ignored and the first stays.
    for (const auto& p : ProviderClassList())
        if (std::string(p.Name) == aProvider.Name) return;
    ProviderClassList().push_back(aProvider);
}

void TFontLocator::Load() {
    TFontPreIndexer& preIndexer = fService.GetModule<TFontPreIndexer>();
    // The lambdas hold the pre-indexer by reference, so it has to stay alive until Unload clears
    // them.
    Load(
        fService.GetModule<TCycleManager>(),
        [&preIndexer](TFontIndexDataList aList) { preIndexer.AddFontIndexData(std::move(aList)); },
        [&preIndexer](std::unique_ptr<TFontIndexData> aData) {
            preIndexer.AddFontIndexData(std::move(aData));
        });
}

void TFontLocator::Load(TCycleManager& aCycleManager, std::function<void(TFontIndexDataList)> aHandOver,
                        std::function<void(std::unique_ptr<TFontIndexData>)> aHandOverOne) {
    fHandOver = std::move(aHandOver);
    fHandOverOne = std::move(aHandOverOne);
    fStatus = std::make_unique<TFontLocatorStatus>(aCycleManager);
    for (auto& p : fLocators)
        p->SetStatus(fStatus->GetNewProviderStatus());
}

void TFontLocator::Start() {
    for (auto& p : fLocators)
        p->Start();
    // Without a file system provider the listed files would have nowhere to go, so the task is not
    // created.
    if (platform::DesktopFontsEnabled() && GetProvider('F'))
        // The walk of the desktop's folders follows their size: it runs once the service is started.
        fLoneType1 = std::make_unique<TAfterStartTask>(
            fService, "Listing lone Type 1 files", [this](const std::atomic<bool>& aStop) {
                // Known files are only touched again, so each is listed once.
                std::vector<std::string> folders = platform::MachineFontFolders();
                folders.push_back(platform::UserFontsFolder());
                // aStop goes into the listing as well and is checked again between files, so a
                // stop need not wait for the whole walk.
                for (const std::string& file : TFileSystemProvider::LoneType1Programs(folders, &aStop)) {
                    if (aStop.load()) break;
                    IndexFile(file, false);
                }
            });
}

void TFontLocator::Stop() {
    // The task ends first, so it cannot queue files for providers that are already stopping.
    fLoneType1.reset();
    for (auto& p : fLocators) {
        p->Terminate();
        // Waits for the thread to end, so that Unload can take away the status and the callbacks.
        p->WaitFor();
    }
}

void TFontLocator::Unload() {
    // Providers hold a raw pointer into fStatus and test it for null, so it is cleared before the
    // status is freed.
    for (auto& p : fLocators)
        p->SetStatus(nullptr);
    fStatus.reset();
    fHandOver = nullptr;
    fHandOverOne = nullptr;
}

// Prefers the single-item callback and otherwise wraps the item in a list of one. With neither
// set, as after Unload, the item is dropped.
void TFontLocator::HandOverOne(std::unique_ptr<TFontIndexData> aData) {
    if (fHandOverOne) {
        fHandOverOne(std::move(aData));
    } else if (fHandOver) {
        TFontIndexDataList list;
        list.push_back(std::move(aData));
        fHandOver(std::move(list));
    }
}

void TFontLocator::HandOver(TFontIndexDataList aList) {
    if (fHandOver) fHandOver(std::move(aList));
}

bool TFontLocator::Busy() const {
    for (auto& p : fLocators)
        if (p->Busy()) return true;
    return false;
}

bool TFontLocator::IndexDirectory(const std::string& aPath, bool aForceNetwork, bool aRecursive,
                                  bool aAllFiles, bool aShowStatus, uint32_t aLibEntry) {
    std::string path = aPath;
    // Provider jobs get the path with a trailing slash: "/fonts" becomes "/fonts/", and an empty
    // path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    // aForceNetwork skips the choice by path; false comes back when no provider of that kind
    // exists.
    TAbstractFontLocatorProvider* provider = aForceNetwork ? GetProvider('N') : GetProviderForPath(path);
    if (!provider) return false;
    return provider->IndexDirectory(path, aRecursive, aAllFiles, aShowStatus, aLibEntry);
}

bool TFontLocator::IndexFile(const std::string& aFileName, bool aShowStatus) {
    TAbstractFontLocatorProvider* provider = GetProviderForFile(aFileName);
    // Reached for a network path when no network provider exists; the file system provider then
    // takes the file.
    if (!provider) provider = GetProvider('F');
    return provider && provider->IndexFile(aFileName, aShowStatus);
}

void TFontLocator::IndexFiles(const std::vector<std::string>& aFileList, bool aShowStatus) {
    for (const std::string& file : aFileList)
        IndexFile(file, aShowStatus);
}

void TFontLocator::AbortDirectory(uint32_t aLibEntry) {
    // The id does not tell which provider holds the folder, so all are asked; one with no matching
    // job is left unchanged.
    for (auto& p : fLocators)
        p->AbortDirectory(aLibEntry);
}

TAbstractFontLocatorProvider* TFontLocator::GetProvider(char aProvidedLocation) const {
    for (auto& p : fLocators)
        if (p->ProvidedLocation() == aProvidedLocation) return p.get();
    return nullptr;
}

TAbstractFontLocatorProvider* TFontLocator::GetProvider(const TGrabResourceProc& aGrabberProc) const {
    // target() returns null when the procedure wraps anything but a TProviderGrab. The pointer
    // found is then compared with this module's own providers, so one belonging to another locator
    // yields null.
    const TProviderGrab* grab = aGrabberProc.target<TProviderGrab>();
    if (!grab) return nullptr;
    for (auto& p : fLocators)
        if (p.get() == grab->Provider) return p.get();
    return nullptr;
}

TAbstractFontLocatorProvider* TFontLocator::GetProviderForFile(const std::string& aFile) const {
    TAbstractFontLocatorProvider* fs = GetProvider('F');
    // What the file system can locate stays with it, even when the path looks like a network path.
    if (fs && fs->CanLocate(aFile)) return fs;
    // Only network paths go to the network provider; a local path that cannot be seen stays with the
    // file system, which marks an unlistable library folder unavailable.
    if (IsNetworkPath(aFile)) return GetProvider('N');
    return fs;
}

TAbstractFontLocatorProvider* TFontLocator::GetProviderForPath(const std::string& aPath) const {
    std::string path = aPath;
    // Strips every trailing slash but keeps a lone one: "/fonts/a//" becomes "/fonts/a", while "/"
    // stays as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return GetProviderForFile(path);
}

} // namespace service
