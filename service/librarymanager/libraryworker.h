// The library worker: one thread that keeps the library folders indexed, one entry at a time, and
// the caller side of the library manager's operations, which change rows and wake the thread.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace service {

FOUNDATION_EXCEPTION(TLibraryManagerException, ECorvaneModuleException);

class TChangeNotifier;
class TCycleManager;
class TFontLocator;
class TFontOperator;
class TFontOperatorRequest;
class TUserdataManager;

// Entry flags of library.flags: the low byte holds the user's options, the rest the worker's state.
enum : uint16_t {
    LIB_FLAG_KEEP_IN_SYNC = 0x0001,
    LIB_FLAG_RECURSIVE = 0x0002,
    LIB_FLAG_USER_ACCESS = 0x0004,
    LIB_FLAG_SMART_INSTALL = 0x0040,
    LIB_FLAG_INSTALL_AFTER_SYNC = 0x0080,
    LIB_FLAG_CREATE_GROUPS = 0x0100,
    LIB_FLAG_REFRESH_REQUESTED = 0x0200,
    LIB_FLAG_PROVIDER_LOST = 0x0400,
    LIB_FLAG_INDEXING = 0x0800,
    LIB_FLAG_CYCLE_COMPLETE = 0x1000,
};

class TLibraryWorker : public foundation::TThreadEx {
public:
    // Created suspended: TThreadEx::Create<TLibraryWorker>(sync), with the host's "DBMain".
    explicit TLibraryWorker(TMREWSynchronizer* aSync);
    ~TLibraryWorker() override;
    FOUNDATION_CLASS(TLibraryWorker, TLibraryManagerException, "Modules.LibraryManager");
    void AfterConstruction() override;

    // Binds the modules the worker calls; on the instance thread, at the module's Load.
    void Initialize(TCorvaneInstance& aService);
    void Finalize();
    void WakeUp() { fWakeEvent.Signal(); }
    // The cycle manager's completion handler.
    void CycleCompleted(uint32_t aCycleId);
    // The service is stopping: a cycle that completes from now on does not pass for done.
    void ServiceStopping() { fServiceStopping = true; }

    // Caller side: run on the callers' threads under the caller lock.
    std::unique_ptr<TDBResultSet> ListEntries();
    void AddEntry(const std::string& aPath, uint32_t aFlags, int32_t aInterval);
    void ModEntry(int32_t aIndex, const std::string& aPath, uint32_t aFlags, int32_t aInterval);
    void RemoveEntry(int32_t aIndex);
    void RefreshItem(int32_t aIndex);
    void RefreshAllItems();
    void FilePathIdToGroups(int32_t aFilePathId);
    void ProviderAvail(char16_t aProvider);
    void ProviderLost(char16_t aProvider);

    // Passes the thread has finished (tests wait on it).
    uint32_t PassCount() const { return fPasses.load(); }
    // Looks at an entry still being indexed after which the thread waits for the next (tests wait on it).
    uint32_t PollCount() const { return fPolls.load(); }
    // Where automatic installations go instead of the font operator (tests).
    void SetPerformOperation(std::function<void(TFontOperatorRequest*)> aPerform) {
        fPerformOperation = std::move(aPerform);
    }
    // The fonts an automatic installation of the entry takes: every available font of its folder
    // tree, one per font id, at most 10,000.
    static void SelectAutoInstallFonts(TSQLite3Connection& aConn, int32_t aIndex,
                                       foundation::TCardinalList& aFontIds);
    // The time in Unix seconds that decides which entries are due; the system clock by default.
    void SetClock(std::function<int64_t()> aClock) { fClock = std::move(aClock); }

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    struct TEntryData {
        std::string Path;
        uint16_t Flags = 0;
        std::string ForceRefresh;
        int32_t ResourcePathId = 0;
        std::string Provider;
        // A row of the refresh data statement.
        static TEntryData Read(const TDBResultSet& aSet, const TDBRow& aRow);
    };

    // The thread's write turn with an open transaction.
    void LockWorkerDB();
    void UnlockWorkerDB();
    void BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup);
    // On an error: roll back and give the turn up.
    void AbortWorkerDB();
    int64_t Now() const;
    bool ReadEntry(int32_t aIndex, TEntryData& aEntry);
    void ResetPendingEntries();
    void ProcessNextEntry();
    bool ProcessEntry(int32_t aIndex);
    void ProcessCycleComplete();
    void StoreEntryState(int32_t aIndex, uint16_t aFlags);
    void StoreResourcePathId(int32_t aIndex, const std::string& aPath);
    void AutoInstallEntry(int32_t aIndex, bool aSmart);
    void TagFonts(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    // Folder groups (keep in sync, and the one-off conversion into plain groups).
    void SyncEntryGroups(int32_t aIndex);
    void CreateGroupsFromEntry(int32_t aIndex);
    int64_t WorkerAddGroupByResourcePath(int64_t aParent, int32_t aResPath, const std::string& aName,
                                         bool aLinked);
    void EnsureFolderGroup(int32_t aResPath, int32_t aIndex, int32_t aRootResPath, int64_t& aRootGroup,
                           const std::string& aName);
    void DetectDeletedFolders(int32_t aFolder, int64_t aRootGroup);
    void CheckRemovedFiles(int32_t aFolder, int64_t aRootGroup);
    // After a refresh of the entry: the files its scan no longer found become unavailable, linked
    // groups or not; true when one did.
    bool MarkRemovedFiles(int32_t aIndex);
    void SyncGroupFonts(int32_t aTreeL, int32_t aTreeR, int64_t aRootGroup, bool& aAdded);
    // The bounds of a group; false when it does not exist.
    bool GroupBounds(int64_t aGroup, int32_t& aTreeL, int32_t& aTreeR);
    // Removes a group with its subtree and closes the gap in the bounds of the rest.
    void DeleteGroupTree(TSQLite3Connection& aConn, int32_t aTreeL, int32_t aTreeR);
    void BroadcastLibraryManagerChange();
    // Raises unless the query prepares.
    TDBQuery* PrepareOn(TSQLite3Connection& aConn, std::string_view aSQL, const char* aName);

    foundation::TCriticalSection fCallerLock{"TLibraryWorker.CallerLock"};
    std::unique_ptr<TMREWSClient> fCallerDBSync;
    std::unique_ptr<TSQLite3Connection> fCallerDBConn;
    std::unique_ptr<TMREWSClient> fWorkerDBSync;
    std::unique_ptr<TSQLite3Connection> fWorkerDBConn;
    foundation::TEventObject fWakeEvent{"TLibraryWorker.fWakeEvent", false, true};
    foundation::TEventObject fThreadSleep{"TLibraryWorker.fThreadSleep", false, true};
    bool fLocked = false;
    // A group change made inside the worker's write turn, announced once that turn commits.
    std::optional<std::pair<uint32_t, uint32_t>> fPendingGroupChange;

    TDBQuery* fAddFontsToGrp = nullptr;
    TDBQuery* fSelResPathId = nullptr;
    TDBQuery* fSelParent = nullptr;
    TDBQuery* fListQuery = nullptr;
    TDBQuery* fSelRefresh = nullptr;
    TDBQuery* fSelRefreshData = nullptr;

    TChangeNotifier* fChangeNotifier = nullptr;
    TCycleManager* fCycleManager = nullptr;
    TFontLocator* fFontLocator = nullptr;
    TFontOperator* fFontOperator = nullptr;
    TUserdataManager* fUserdataManager = nullptr;

    std::atomic<bool> fCycleComplete{false};
    // The id of the cycle whose completion set fCycleComplete.
    std::atomic<uint32_t> fCompletedCycle{0};
    // Whether the completed cycle was marked failed (set with fCycleComplete).
    std::atomic<bool> fCycleFailed{false};
    std::atomic<bool> fServiceStopping{false};
    // Network losses that marked entries, so that the worker notices one whose mark a return of
    // the provider cleared before it looked.
    std::atomic<uint32_t> fProviderLosses{0};
    std::atomic<uint32_t> fPasses{0};
    std::atomic<uint32_t> fPolls{0};
    std::function<int64_t()> fClock;
    std::function<void(TFontOperatorRequest*)> fPerformOperation;
};

} // namespace service
