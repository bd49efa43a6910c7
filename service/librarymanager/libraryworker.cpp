/*
 * Keeps the library entries in the main database and follows their folder scans on a background
 * thread. Calls such as AddEntry and RefreshItem write a request into the entry's row and wake the
 * thread, so the row is the hand-over between the two sides. Execute takes one due row per pass,
 * asks the font locator to index its folder and watches the row's flags until a completed cycle
 * marks it done. The caller side writes through fCallerDBConn under fCallerLock, entry processing
 * through fWorkerDBConn between LockWorkerDB and UnlockWorkerDB. Initialize must precede the
 * thread's start, and Finalize must follow its end.
 */
#include "service/librarymanager/libraryworker.h"

#include "foundation/exceptionhandler.h"
#include "foundation/strings.h"
#include "service/db/dbmgr.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/request.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/networkprovider.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/userdata.h"
#include "service/librarymanager/libraryrows.h"
#include "service/protocol/clienttypes.h"

#include <chrono>
#include <optional>

namespace service {

namespace {

// One automatic installation takes at most this many fonts of the folder.
constexpr size_t kMaxAutoInstallIds = 10000;

// The entry's state bits the worker owns while an entry is followed.
constexpr uint32_t kPendingBits = LIB_FLAG_REFRESH_REQUESTED | LIB_FLAG_INDEXING | LIB_FLAG_CYCLE_COMPLETE;

// Entries are stored with a closing slash, "/fonts" as "/fonts/", and ModEntry compares in that
// form. An empty path would turn into "/", but AddEntry and ModEntry have refused it by then.
std::string WithTrailingDelimiter(const std::string& aPath) {
    return !aPath.empty() && aPath.back() == '/' ? aPath : aPath + '/';
}

// Local folders are absolute; network locations are //host/share/...; neither may climb with "." or "..".
bool ValidLibraryPath(const std::string& aPath) {
    // A std::string can hold a NUL in its middle; code that reads the path as a C string would
    // stop there and see another folder.
    if (aPath.empty() || aPath.front() != '/' || aPath.find('\0') != std::string::npos) return false;
    // Has to come before the walk below, which would take "//host/share" for a local path with an
    // empty first part and accept it.
    if (aPath.compare(0, 2, "//") == 0) return IsNetworkLocation(aPath);
    size_t start = 1;
    // Compares whole parts between slashes. "/a/../b" yields "a" and then "..", which is refused;
    // "/a/..b" passes because "..b" is an ordinary name. Empty parts from a doubled or closing
    // slash pass too.
    while (start < aPath.size()) {
        size_t end = aPath.find('/', start);
        if (end == std::string::npos) end = aPath.size();
        const std::string_view part(aPath.data() + start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// fSelRefreshData's columns by name.
struct TRefreshDataColumns {
    // Looked up by name, so the order of columns in the statement may change; a renamed column
    // must be renamed here as well.
    int Path, Flags, ForceRefresh, ResourcePathId, Provider;
    explicit TRefreshDataColumns(const TDBResultSet& aSet)
        : Path(ColumnOf(aSet, "path")), Flags(ColumnOf(aSet, "flags")),
          ForceRefresh(ColumnOf(aSet, "forcerefresh")), ResourcePathId(ColumnOf(aSet, "resource_paths_id")),
          Provider(ColumnOf(aSet, "provider")) {}
};
// The fonts of an entry's folder tree, by column name.
struct TAutoInstallColumns {
    int Id;
    explicit TAutoInstallColumns(const TDBResultSet& aSet) : Id(ColumnOf(aSet, "id")) {}
};
// An entry's stored path and flags, by column name.
struct TStoredEntryColumns {
    int Path, Flags;
    explicit TStoredEntryColumns(const TDBResultSet& aSet)
        : Path(ColumnOf(aSet, "path")), Flags(ColumnOf(aSet, "flags")) {}
};

} // namespace

// Callers and the thread each get a lock client and a connection of their own, so that a caller's
// transaction and the thread's are never the same one.
TLibraryWorker::TLibraryWorker(TMREWSynchronizer* aSync)
    : foundation::TThreadEx("TLibraryWorker", true), fCallerDBSync(aSync->NewClient("TLibraryWorker.Caller")),
      fCallerDBConn(TMainDBMgr::NewConnection("TLibraryWorker.Caller")),
      fWorkerDBSync(aSync->NewClient("TLibraryWorker.Thread")),
      fWorkerDBConn(TMainDBMgr::NewConnection("TLibraryWorker.Thread")) {}

TLibraryWorker::~TLibraryWorker() {
    // The thread may be waiting on either event, in Execute or in ProcessEntry, so both are
    // signalled after the terminate request. The connections may go only once WaitFor has
    // returned, as the thread uses them up to its end.
    Terminate();
    fThreadSleep.Signal();
    fWakeEvent.Signal();
    WaitFor(foundation::INFINITE);
    fCallerDBConn->Disconnect();
    fCallerDBConn.reset();
    fCallerDBSync.reset();
    fWorkerDBConn->Disconnect();
    fWorkerDBConn.reset();
    fWorkerDBSync.reset();
}

// Raises rather than returning null, so the query members need no check once AfterConstruction has
// succeeded.
TDBQuery* TLibraryWorker::PrepareOn(TSQLite3Connection& aConn, std::string_view aSQL, const char* aName) {
    TDBQuery* query = aConn.NewPreparedQuery(aSQL);
    if (!query) RaiseFmt("Create: Failed to prepare %s: %s", {std::string(aName), aConn.GetLastError()});
    return query;
}

void TLibraryWorker::AfterConstruction() {
    TSQLite3Connection& conn = *fWorkerDBConn;
    // An entry is due in two cases. By time: bit 1 set, bit 512 clear, interval above 0 and
    // refreshed + interval * 60 below the bound time, so refreshed 1000 with interval 5 is due
    // from 1301 on. By request: forcerefresh differs from 'N', whatever the flags and the interval
    // say. One entry is returned at a time, the one refreshed longest ago first.
    fSelRefresh =
        PrepareOn(conn,
                  "SELECT id FROM library WHERE ((CAST(flags AS integer) & 1) = 1 AND "
                  "(CAST(flags AS integer) & 512) = 0 AND refreshed + interval * 60 < :timestamp AND "
                  "interval > 0) OR forcerefresh <> 'N' ORDER BY refreshed, forcerefresh LIMIT 1",
                  "fSelRefresh query");
    fSelResPathId =
        PrepareOn(conn,
                  "SELECT P.id, P.folder, CAST(L.flags AS integer) AS flags, L.group_id FROM library L, "
                  "resource_paths P WHERE L.id = :id AND P.path_upname = UPPER(L.path)",
                  "fSelResPathId query");
    fAddFontsToGrp = PrepareOn(conn,
                               "INSERT INTO groups_fonts SELECT NULL, :groupid, F.id, 0 FROM fonts F WHERE "
                               "F.collection_id IN (SELECT R.collection_id FROM resources R WHERE "
                               "R.file_path_id = :file_path_id AND R.parent_id = -1 AND R.available = 'Y') "
                               "GROUP BY F.id",
                               "fAddFontsToGrp query");
    // A request the thread has not taken up yet stands in forcerefresh, not in flags. The list
    // shows it by adding bit 512, so stored flags 3 appear as 515; the row itself is not changed.
    fListQuery =
        PrepareOn(conn,
                  "SELECT id, path, CASE WHEN forcerefresh <> 'N' THEN CAST(flags AS integer) | 512 "
                  "ELSE CAST(flags AS integer) END AS flags, cycleid, refreshed, inserted, modified, "
                  "provider, interval, resource_paths_id FROM library",
                  "List query");
    fSelParent = PrepareOn(conn,
                           "SELECT id, folder FROM resource_paths WHERE parent_id = :parent_id AND "
                           "available = 'Y' ORDER BY folder_upname COLLATE NOCASE",
                           "fSelParent query");
    fSelRefreshData = PrepareOn(conn,
                                "SELECT id, path, CAST(flags AS integer) AS flags, recursive, forcerefresh, "
                                "resource_paths_id, provider FROM library WHERE id = ?",
                                "fSelRefreshData query");
    // Comes last, so that the base class finds all the queries prepared.
    foundation::TThreadEx::AfterConstruction();
}

void TLibraryWorker::Initialize(TCorvaneInstance& aService) {
    fCycleManager = &aService.GetModule<TCycleManager>();
    fFontLocator = &aService.GetModule<TFontLocator>();
    fChangeNotifier = &aService.GetModule<TChangeNotifier>();
    // Finalize must take out the same pair of method and object, or the cycle manager would keep
    // calling a worker that is going away.
    fCycleManager->RegisterCycleComplete(TOnCycleCompleteEvent::Of<&TLibraryWorker::CycleCompleted>(this));
    fFontOperator = &aService.GetModule<TFontOperator>();
    fUserdataManager = &aService.GetModule<TUserdataManager>();
}

void TLibraryWorker::Finalize() {
    // Null when Initialize has not run or Finalize already has; there is then nothing to
    // unregister.
    if (fCycleManager)
        fCycleManager->UnRegisterCycleComplete(
            TOnCycleCompleteEvent::Of<&TLibraryWorker::CycleCompleted>(this));
    fCycleManager = nullptr;
    fFontLocator = nullptr;
    fFontOperator = nullptr;
    fUserdataManager = nullptr;
}

void TLibraryWorker::TerminatedSet() {
    foundation::TThreadEx::TerminatedSet();
    // Ends the wait in Execute at once, so that the loop sees Terminated() without sitting out its
    // timeout.
    fWakeEvent.Signal();
}

void TLibraryWorker::CycleCompleted(uint32_t aCycleId) {
    fCompletedCycle = aCycleId;
    // A stop ends the cycle by dropping what is still queued and rolling the open batch back, without
    // marking it failed: its entries stay requested, so that the next start scans them again.
    fCycleFailed = fServiceStopping.load() || (fCycleManager && fCycleManager->LastCycleFailed());
    // Set after the cycle number and the failure mark, because ProcessEntry looks at those two
    // once it sees this flag.
    fCycleComplete = true;
    fThreadSleep.Signal();
}

void TLibraryWorker::BroadcastLibraryManagerChange() {
    if (fChangeNotifier) fChangeNotifier->BroadcastLibraryManagerChange();
}

// ---- caller side ----

std::unique_ptr<TDBResultSet> TLibraryWorker::ListEntries() {
    foundation::TLockGuard lock(fCallerLock);
    std::unique_ptr<TDBResultSet> result = fCallerDBConn->NewResultSet();
    TMREWSReadTurn turn(*fCallerDBSync, 0, 5);
    if (!fListQuery->Execute(result.get()))
        RaiseFmt("HandleList: Failed to select library items: %s", {fWorkerDBConn->GetLastError()});
    return result;
}

void TLibraryWorker::AddEntry(const std::string& aPath, uint32_t aFlags, int32_t aInterval) {
    if (!ValidLibraryPath(aPath)) RaiseFmt("Invalid library path \"%s\"", {aPath});
    {
        // Lock, write turn and transaction are taken in this order and released in reverse when
        // the block ends, before the worker is woken.
        foundation::TLockGuard lock(fCallerLock);
        TMREWSWriteTurn turn(*fCallerDBSync, 128, 0);
        TDBTransaction transaction(*fCallerDBConn);
        // The provider's letter is stored in the row; ProviderLost and ProviderAvail later find
        // the network entries by the letter 'N'. A path no provider takes raises here, before
        // anything is inserted.
        TAbstractFontLocatorProvider* provider =
            fFontLocator ? fFontLocator->GetProviderForPath(aPath) : nullptr;
        if (!provider) RaiseFmt("Could not find a suitable fontlocator for \"%s\"", {aPath});
        std::unique_ptr<TDBQuery> insert(fCallerDBConn->NewPreparedQuery(
            "INSERT INTO library (path, recursive, flags, provider, forcerefresh, interval) "
            "VALUES (?, ?, ?, ?, ?, ?)"));
        if (!insert) RaiseFmt("AddEntry: Insert query failed: %s", {fCallerDBConn->GetLastError()});
        insert->BindText(WithTrailingDelimiter(aPath));
        insert->BindText(std::string_view("-"));
        // Flags are kept to 16 bits, the width TEntryData reads them back with: 0x10003 is stored
        // as 3.
        insert->BindInteger(int32_t(aFlags & 0xFFFF));
        insert->BindText(std::string(1, provider->ProvidedLocation()));
        // 'Y' makes the new entry due at the next look whatever its interval, so an entry with
        // interval 0 is still scanned once.
        insert->BindText(std::string_view("Y"));
        insert->BindInteger(aInterval);
        if (!insert->Execute(nullptr))
            RaiseFmt("AddEntry: Insert query failed: %s", {fCallerDBConn->GetLastError()});
        transaction.Commit();
    }
    WakeUp();
}

// When the path or the low flag byte differs from the stored row, the entry is removed with its
// groups and inserted again under the same id, with a refresh requested. Otherwise the row is
// updated in place and no scan is asked for.
void TLibraryWorker::ModEntry(int32_t aIndex, const std::string& aPath, uint32_t aFlags, int32_t aInterval) {
    if (!ValidLibraryPath(aPath)) RaiseFmt("Invalid library path \"%s\"", {aPath});
    {
        foundation::TLockGuard lock(fCallerLock);
        TMREWSWriteTurn turn(*fCallerDBSync, 128, 0);
        TDBTransaction transaction(*fCallerDBConn);
        std::unique_ptr<TDBResultSet> result = fCallerDBConn->NewResultSet();
        if (!fCallerDBConn->Query(
                "SELECT path, CAST(flags AS integer) AS flags, recursive FROM library WHERE id=%d", {aIndex},
                result.get()))
            RaiseFmt("Query Failed: %s", {fCallerDBConn->GetLastError()});
        bool changed = false;
        TDBRow* row;
        if (result->FetchRow(row)) {
            const TStoredEntryColumns& c = ColumnsOf<TStoredEntryColumns>(*result);
            const std::string stored = row->GetFieldByIndex(c.Path)->GetAsWideString();
            const uint32_t storedFlags = row->GetFieldByIndex(c.Flags)->GetAsCardinal();
            // Letter case and a missing closing slash do not count as a change: "/Fonts" equals a
            // stored "/FONTS/". Of the flags the low byte decides, so 0x0103 against 0x0003 is
            // unchanged while 0x0002 against 0x0003 is changed. For an id without a row, changed
            // stays false and the UPDATE below matches nothing.
            changed = foundation::UpperCase(WithTrailingDelimiter(aPath)) != foundation::UpperCase(stored) ||
                      (storedFlags & 0xFF) != (aFlags & 0xFF);
        }
        TAbstractFontLocatorProvider* provider =
            fFontLocator ? fFontLocator->GetProviderForPath(aPath) : nullptr;
        if (!provider) RaiseFmt("Could not find a suitable fontlocator for \"%s\"", {aPath});
        const std::string letter(1, provider->ProvidedLocation());
        std::unique_ptr<TDBQuery> query;
        if (changed) {
            LogString("Path for library entry %d changed! removing old entry!", {aIndex});
            // RemoveEntry finds this method's transaction open and joins it, so the removal and
            // the new row are committed together. It takes fCallerLock and a write turn again, so
            // both must allow nesting on one thread.
            RemoveEntry(aIndex);
            query.reset(fCallerDBConn->NewPreparedQuery(
                "INSERT INTO library (id, path, recursive, flags, provider, forcerefresh, interval) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)"));
            if (query) {
                query->BindInteger(aIndex);
                query->BindText(WithTrailingDelimiter(aPath));
                query->BindText(std::string_view("-"));
                query->BindInteger(int32_t(aFlags & 0xFFFF));
                query->BindText(letter);
                query->BindText(std::string_view("Y"));
                query->BindInteger(aInterval);
            }
        } else {
            query.reset(fCallerDBConn->NewPreparedQuery(
                "UPDATE library SET flags=?, provider=?, forcerefresh=?, interval=? WHERE id=?"));
            if (query) {
                query->BindInteger(int32_t(aFlags & 0xFFFF));
                query->BindText(letter);
                query->BindText(std::string_view("N"));
                query->BindInteger(aInterval);
                query->BindInteger(aIndex);
            }
        }
        if (!query || !query->Execute(nullptr))
            RaiseFmt("AddEntry: Insert/Update query failed: %s", {fCallerDBConn->GetLastError()});
        transaction.Commit();
    }
    WakeUp();
}

void TLibraryWorker::RemoveEntry(int32_t aIndex) {
    foundation::TLockGuard lock(fCallerLock);
    TMREWSWriteTurn turn(*fCallerDBSync, 128, 0);
    // The group tree and the row go together: a failure half-way must not leave the tree torn.
    std::optional<TDBTransaction> transaction;
    // SQLite does not nest transactions with BEGIN. Called on its own, the method opens and
    // commits one; called from ModEntry, it leaves the commit to the outer method.
    if (!fCallerDBConn->InTransaction()) transaction.emplace(*fCallerDBConn);
    TSQLite3Connection& conn = *fCallerDBConn;
    bool groupsChanged = false;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    if (!conn.Query("SELECT group_id FROM library WHERE id=%d", {aIndex}, result.get()))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    TDBRow* row;
    if (result->FetchRow(row) && !row->GetFieldByIndex(0)->GetIsNull()) {
        // Copied before the next query, which fills the same result set and so ends the use of
        // this row.
        const int32_t groupId = row->GetFieldByIndex(0)->GetAsInteger();
        if (!conn.Query("SELECT tree_l, tree_r FROM groups WHERE id=%d", {groupId}, result.get()))
            RaiseFmt("Query failed: %s", {conn.GetLastError()});
        if (result->FetchRow(row)) {
            const TTreeRange group = TTreeRange::Read(*result, *row);
            const int32_t treeL = group.Left;
            const int32_t treeR = group.Right;
            // Groups form a nested set: a group's subtree is the rows whose tree_l lies within its
            // own range. For a group at 4 to 9 the width is 6; the rows with tree_l 4 to 9 are
            // deleted, a sibling at 10 to 11 moves to 4 to 5, and a parent ending at 12 ends at 6.
            // Without closing the gap, later ranges would no longer fit the tree.
            const int32_t width = treeR - treeL + 1;
            if (!conn.Query("DELETE FROM groups WHERE tree_l BETWEEN %d AND %d", {treeL, treeR}) ||
                !conn.Query("UPDATE groups SET tree_l = tree_l + %d WHERE tree_l BETWEEN %d AND %d",
                            {-width, treeR, 2147483647}) ||
                !conn.Query("UPDATE groups SET tree_r = tree_r + %d WHERE tree_r BETWEEN %d AND %d",
                            {-width, treeR, 2147483647}))
                RaiseFmt("Query failed: %s", {conn.GetLastError()});
            groupsChanged = true;
        }
    }
    // The locator knows a request by the entry's id, the same number ProcessEntry passes to
    // IndexDirectory.
    if (fFontLocator) fFontLocator->AbortDirectory(uint32_t(aIndex));
    std::unique_ptr<TDBQuery> del(conn.NewPreparedQuery("DELETE FROM library WHERE id = :id"));
    if (!del) RaiseFmt("HandleDel: Delete query failed: %s", {conn.GetLastError()});
    del->BindInteger(aIndex);
    if (!del->Execute(nullptr)) RaiseFmt("HandleDel: Delete query failed: %s", {conn.GetLastError()});
    if (transaction) transaction->Commit();
    if (groupsChanged && fChangeNotifier) fChangeNotifier->BroadcastGroupChange(0, 0);
}

void TLibraryWorker::RefreshItem(int32_t aIndex) {
    if (aIndex < 0) LogString("Refreshing using \"-1\" is no longer supported!");
    {
        foundation::TLockGuard lock(fCallerLock);
        TMREWSWriteTurn turn(*fCallerDBSync, 4, 4);
        // Leaves just a mark: the worker's selection takes rows whose forcerefresh is not 'N', and
        // StoreEntryState sets it back when the entry is processed. An id without a row changes
        // nothing.
        std::unique_ptr<TDBQuery> update(
            fCallerDBConn->NewPreparedQuery("UPDATE library SET forcerefresh = 'Y' WHERE id = ?"));
        if (!update) RaiseFmt("Query failed: %s", {fCallerDBConn->GetLastError()});
        update->BindInteger(aIndex);
        if (!update->Execute(nullptr)) RaiseFmt("Query failed: %s", {fCallerDBConn->GetLastError()});
    }
    WakeUp();
}

void TLibraryWorker::RefreshAllItems() {
    foundation::TLockGuard lock(fCallerLock);
    TMREWSWriteTurn turn(*fCallerDBSync, 128, 0);
    // RefreshItem opens no transaction of its own, so its updates on this connection join this one
    // and the entries are marked together. Its lock and write turn are nested inside those held
    // here.
    TDBTransaction transaction(*fCallerDBConn);
    std::unique_ptr<TDBResultSet> result = fCallerDBConn->NewResultSet();
    if (!fCallerDBConn->Query("SELECT id FROM library", result.get()))
        RaiseFmt("Query Error: %s", {fCallerDBConn->GetLastError()});
    TDBRow* row;
    while (result->FetchRow(row))
        RefreshItem(row->GetFieldByIndex(0)->GetAsInteger());
    transaction.Commit();
}

// The argument is compared with library.id. 'C' sends ProcessEntry into its conversion branch,
// which makes groups from what is already catalogued and requests no scan.
void TLibraryWorker::FilePathIdToGroups(int32_t aFilePathId) {
    {
        foundation::TLockGuard lock(fCallerLock);
        TMREWSWriteTurn turn(*fCallerDBSync, 1, 1);
        std::unique_ptr<TDBQuery> update(fCallerDBConn->NewPreparedQuery(
            "UPDATE library SET flags = CAST(flags AS integer) | 256, forcerefresh = 'C' WHERE id = ?"));
        if (!update) RaiseFmt("Query failed: %s", {fCallerDBConn->GetLastError()});
        update->BindInteger(aFilePathId);
        if (!update->Execute(nullptr)) RaiseFmt("Query failed: %s", {fCallerDBConn->GetLastError()});
    }
    WakeUp();
}

void TLibraryWorker::ProviderAvail(char16_t aProvider) {
    if (aProvider != u'N') return;
    int changed = 0;
    {
        foundation::TLockGuard lock(fCallerLock);
        LogString("Network provider is back!");
        TMREWSWriteTurn turn(*fCallerDBSync, 4, 4);
        // The mask 1536 is 1024 + 512: 1024 is the bit ProviderLost sets, and 512 keeps an entry
        // out of the timed selection. Flags 1539 thus become 3, and the 'Y' asks for a fresh scan.
        std::unique_ptr<TDBQuery> update(
            fCallerDBConn->NewPreparedQuery("UPDATE library SET forcerefresh = 'Y', flags = CAST(flags AS "
                                            "integer) & ~1536 WHERE provider = 'N'"));
        if (!update || !update->Execute(nullptr))
            RaiseFmt("Query error: %s", {fCallerDBConn->GetLastError()});
        changed = fCallerDBConn->AffectedRows();
    }
    // Without network entries there is nothing new to select, so the thread is left alone.
    if (changed > 0) WakeUp();
}

// Called from outside and also by Execute at its start. It marks the network rows and leaves their
// requests alone; providers with other letters are ignored.
void TLibraryWorker::ProviderLost(char16_t aProvider) {
    if (aProvider != u'N') return;
    int changed = 0;
    {
        foundation::TLockGuard lock(fCallerLock);
        LogString("Network provider is lost!");
        TMREWSWriteTurn turn(*fCallerDBSync, 4, 4);
        std::unique_ptr<TDBQuery> update(fCallerDBConn->NewPreparedQuery(
            "UPDATE library SET flags = CAST(flags AS integer) | 1024 WHERE provider = 'N'"));
        if (!update || !update->Execute(nullptr))
            RaiseFmt("Query error: %s", {fCallerDBConn->GetLastError()});
        changed = fCallerDBConn->AffectedRows();
        // Counted within the turn that marks the rows: a worker that looks after a ProviderAvail
        // has cleared the mark again still sees the count.
        if (changed > 0) ++fProviderLosses;
    }
    if (changed > 0) {
        fThreadSleep.Signal(); // a followed entry ends its wait now, not at the next poll
        BroadcastLibraryManagerChange();
    }
}

// ---- worker thread ----

void TLibraryWorker::LockWorkerDB() {
    // Not counted: a second call while locked does nothing, and one UnlockWorkerDB releases
    // however many calls came before.
    if (fLocked) return;
    fWorkerDBSync->BeginWrite(3, 10);
    try {
        fWorkerDBConn->TransactionBegin();
    } catch (...) {
        // The write turn must be given back when no transaction could be opened; fLocked is still
        // false, so AbortWorkerDB would not do it.
        fWorkerDBSync->EndWrite();
        throw;
    }
    fLocked = true;
}

void TLibraryWorker::UnlockWorkerDB() {
    if (!fLocked) return;
    // Cleared before the commit, so that after a failed commit AbortWorkerDB finds nothing to do
    // and the write turn is not ended twice.
    fLocked = false;
    std::optional<std::pair<uint32_t, uint32_t>> groupChange;
    // Taken out before the commit: if that fails, the announcement is dropped with the change it
    // belonged to.
    std::swap(groupChange, fPendingGroupChange);
    try {
        fWorkerDBConn->TransactionCommit();
    } catch (...) {
        // A failing rollback is swallowed so that the turn is still given back and the caller sees
        // the error of the commit, not that of the rollback.
        try {
            fWorkerDBConn->TransactionRollback();
        } catch (...) {
        }
        fWorkerDBSync->EndWrite();
        throw;
    }
    // The turn ends before the broadcast, so clients that read the groups in response do not wait
    // for this thread's write turn.
    fWorkerDBSync->EndWrite();
    if (groupChange && fChangeNotifier)
        fChangeNotifier->BroadcastGroupChange(groupChange->first, groupChange->second);
}

void TLibraryWorker::BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup) {
    // Clients re-read the groups when told, so they are told only once the change is committed.
    if (fLocked)
        fPendingGroupChange.emplace(aSourceGroup, aDestGroup);
    else if (fChangeNotifier)
        fChangeNotifier->BroadcastGroupChange(aSourceGroup, aDestGroup);
}

// The way out after an exception. Does nothing when the lock is already released, so
// ProcessNextEntry can call it whatever state the failure left.
void TLibraryWorker::AbortWorkerDB() {
    if (!fLocked) return;
    fLocked = false;
    try {
        fWorkerDBConn->TransactionRollback();
    } catch (...) {
    }
    fWorkerDBSync->EndWrite();
}

void TLibraryWorker::ResetPendingEntries() {
    TMREWSWriteTurn turn(*fWorkerDBSync, 1, 10);
    // Pending bits at this point come from an earlier run whose locator requests are gone, so the
    // bits are cleared and a full refresh is requested. An interrupted 'C' becomes 'Y' as well;
    // its flag for making groups is not among the cleared bits, so the conversion follows at the
    // end of that scan.
    if (!fWorkerDBConn->Query("UPDATE library SET forcerefresh = 'Y', flags = CAST(flags AS integer) & ~%d "
                              "WHERE (CAST(flags AS integer) & %d) <> 0",
                              {int32_t(kPendingBits), int32_t(kPendingBits)}) ||
        !fWorkerDBConn->Query("UPDATE library SET forcerefresh = 'Y' WHERE forcerefresh = 'C'"))
        RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
}

// Seconds since 1970, because the selection compares the value with refreshed, which is written by
// strftime in the same unit. A clock put into fClock must count alike.
int64_t TLibraryWorker::Now() const {
    if (fClock) return fClock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void TLibraryWorker::Execute() {
    if (!fCycleManager) LogError("Cannot start LibraryWorker thread before Initialize!");
    // Network entries start out marked as lost; ProviderAvail removes the mark and requests their
    // refresh.
    ProviderLost(u'N');
    ResetPendingEntries();
    WakeUp();
    while (!Terminated()) {
        // The timeout is needed because an entry that falls due by its interval signals nothing.
        fWakeEvent.WaitFor(3000);
        if (Terminated()) break;
        ProcessNextEntry();
        ++fPasses;
    }
}

void TLibraryWorker::ProcessNextEntry() {
    try {
        LockWorkerDB();
        std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
        fSelRefresh->BindInt64(Now());
        if (!fSelRefresh->Execute(result.get()))
            RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
        TDBRow* row;
        if (!result->FetchRow(row)) {
            UnlockWorkerDB();
            return;
        }
        const int32_t id = row->GetFieldByIndex(0)->GetAsInteger();
        // Ending the transaction between choosing and processing gives other writers a turn. The
        // entry can be removed in that gap, which is why ProcessEntry reads it again.
        UnlockWorkerDB();
        LockWorkerDB();
        if (ProcessEntry(id)) BroadcastLibraryManagerChange();
        // Commits for the ways out of ProcessEntry that keep the lock, such as a conversion or a
        // refused request; after the others it does nothing.
        UnlockWorkerDB();
    } catch (...) {
        AbortWorkerDB();
        throw;
    }
}

// Returns false when the row is gone and then leaves aEntry as it was.
bool TLibraryWorker::ReadEntry(int32_t aIndex, TEntryData& aEntry) {
    std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
    fSelRefreshData->BindInteger(aIndex);
    if (!fSelRefreshData->Execute(result.get())) RaiseFmt("Query error: %s", {fWorkerDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return false;
    aEntry = TEntryData::Read(*result, *row);
    return true;
}

TLibraryWorker::TEntryData TLibraryWorker::TEntryData::Read(const TDBResultSet& aSet, const TDBRow& aRow) {
    const TRefreshDataColumns& c = ColumnsOf<TRefreshDataColumns>(aSet);
    TEntryData entry;
    entry.Path = aRow.GetFieldByIndex(c.Path)->GetAsWideString();
    entry.Flags = uint16_t(aRow.GetFieldByIndex(c.Flags)->GetAsCardinal());
    entry.ForceRefresh = aRow.GetFieldByIndex(c.ForceRefresh)->GetAsWideString();
    entry.ResourcePathId = aRow.GetFieldByIndex(c.ResourcePathId)->GetAsInteger();
    entry.Provider = aRow.GetFieldByIndex(c.Provider)->GetAsWideString();
    return entry;
}

// Follows one entry from request to end and returns true when clients should be told that the
// entry list changed. It expects the worker lock to be held and may return with or without it.
// Once the locator has accepted the request, the method looks at the row under the lock, releases
// it, sleeps and looks again. The loop ends when the cycle is complete or has failed, the provider
// is lost, the entry is gone or the thread is terminated.
bool TLibraryWorker::ProcessEntry(int32_t aIndex) {
    // Forgets a completion left from an earlier entry, which would otherwise be taken for an
    // answer to the request made below.
    fCycleComplete = false;
    TEntryData entry;
    // The entry may have gone since it was selected; then nothing changed.
    if (!ReadEntry(aIndex, entry)) return false;
    uint16_t flags = entry.Flags;
    if (entry.ForceRefresh == "C") {
        if (flags & LIB_FLAG_CREATE_GROUPS) {
            LogString("  Converting library entry %d to groups (to groups)", {aIndex});
            CreateGroupsFromEntry(aIndex);
            LogString("  Converted!");
            flags &= ~LIB_FLAG_CREATE_GROUPS;
            // Also sets forcerefresh from 'C' back to 'N'; otherwise the same entry would be
            // selected and converted again.
            StoreEntryState(aIndex, flags);
        } else {
            LogString("\"C\" flag set for unknown reason! please check!");
        }
        return true;
    }
    foundation::TExceptionHandler::StoreInfo(foundation::Format("FontLocator.IndexDirectory %d", {aIndex}),
                                             foundation::Format("%d - %s", {aIndex, entry.Path}));
    // A network loss from here on may have taken the request with it.
    const uint32_t losses = fProviderLosses.load();
    const bool accepted =
        fFontLocator &&
        fFontLocator->IndexDirectory(entry.Path, (flags & LIB_FLAG_USER_ACCESS) != 0,
                                     (flags & LIB_FLAG_RECURSIVE) != 0, false, true, uint32_t(aIndex));
    const std::string requestKey = foundation::Format("FontLocator.IndexDirectory R %d", {aIndex});
    if (!accepted) {
        foundation::TExceptionHandler::StoreInfo(requestKey, "Request failed!");
        // The mark shows the entry as unreachable, and storing it resets forcerefresh, so a forced
        // request is not picked again at each pass.
        flags |= LIB_FLAG_PROVIDER_LOST;
        StoreEntryState(aIndex, flags);
        return true;
    }
    LogString("  Request sent to fontlocator!");
    foundation::TExceptionHandler::StoreInfo(requestKey, "Request sent to fontlocator!");
    flags |= LIB_FLAG_REFRESH_REQUESTED;
    // An accepted request proves provider "F" reachable. For other providers the mark stays, and
    // the first look in the loop below then gives up.
    if (entry.Provider == "F") flags &= ~LIB_FLAG_PROVIDER_LOST;
    StoreEntryState(aIndex, flags);
    BroadcastLibraryManagerChange();
    const std::string doneKey = foundation::Format("FontLocator.IndexDirectory D %d", {aIndex});
    for (;;) {
        // On the first round the lock is still held from ProcessNextEntry and this does nothing;
        // after a sleep it opens a new transaction.
        LockWorkerDB();
        // The provider may have gone and come back between two looks: its return clears the mark
        // and asks for a new refresh, which must not wait for the lost one. A cycle that completed
        // meanwhile served the lost request and completes nothing here.
        const bool missedLoss = entry.Provider == "N" && fProviderLosses.load() != losses;
        if (fCycleComplete && !missedLoss && fCycleFailed) {
            // Some of what the cycle found was never stored: the entry stays requested, not done,
            // so that a restart or a rescan looks for its files again.
            fCycleComplete = false;
            fCycleFailed = false;
            foundation::TExceptionHandler::StoreInfo(doneKey, "Cycle failed.");
            UnlockWorkerDB();
            return false;
        }
        if (fCycleComplete && !missedLoss) {
            foundation::TExceptionHandler::StoreInfo(
                foundation::Format("FontLocator.IndexDirectory C %d", {aIndex}), "ProcessCycleComplete.");
            ProcessCycleComplete();
        }
        // Read after ProcessCycleComplete, so that a completion it has just written to the row is
        // seen in this same look.
        if (!ReadEntry(aIndex, entry)) {
            UnlockWorkerDB();
            return false;
        }
        flags = entry.Flags;
        if ((flags & LIB_FLAG_PROVIDER_LOST) || missedLoss) {
            foundation::TExceptionHandler::StoreInfo(doneKey, "Provider gone.");
            UnlockWorkerDB();
            return false;
        }
        if (flags & LIB_FLAG_INDEXING) {
            // 0 means the root folder is not linked yet. The link is needed later, since
            // SelectAutoInstallFonts finds the folder through resource_paths_id.
            if (entry.ResourcePathId == 0) StoreResourcePathId(aIndex, entry.Path);
            if (flags & LIB_FLAG_KEEP_IN_SYNC) {
                LogString("  Converting library entry %d to groups (keep in sync)", {aIndex});
                SyncEntryGroups(aIndex);
                LogString("  Converted!");
            }
        }
        if (!(flags & LIB_FLAG_CYCLE_COMPLETE)) {
            // The lock must be released before sleeping, or no other writer could get its turn,
            // the ones that set the awaited flags included. CycleCompleted and ProviderLost cut
            // the sleep short; the timeout catches changes that come without a signal.
            UnlockWorkerDB();
            ++fPolls;
            fThreadSleep.WaitFor(3000);
            // The row keeps its pending bits, by which ResetPendingEntries finds it at the next
            // start and requests the scan again.
            if (Terminated()) return false;
            continue;
        }
        foundation::TExceptionHandler::StoreInfo(doneKey, "Finished!");
        if (!(flags & LIB_FLAG_KEEP_IN_SYNC) && MarkRemovedFiles(aIndex) && fChangeNotifier)
            fChangeNotifier->BroadcastLibraryChange();
        if (flags & LIB_FLAG_CREATE_GROUPS) {
            LogString("  Converting library entry %d to groups (to groups)", {aIndex});
            CreateGroupsFromEntry(aIndex);
            LogString("  Converted!");
            flags &= ~LIB_FLAG_CREATE_GROUPS;
            // Stored at once, in the same transaction as the new groups: AutoInstallEntry commits
            // midway, and the finished conversion must not be left marked as still to do.
            StoreEntryState(aIndex, flags);
        }
        if (flags & LIB_FLAG_INSTALL_AFTER_SYNC) {
            LogString("  LIB_FLAG_INSTALL_AFTER_SYNC library entry %d", {aIndex});
            AutoInstallEntry(aIndex, (flags & LIB_FLAG_SMART_INSTALL) != 0);
        }
        // Both bits have to go: with either one left, ResetPendingEntries would take the entry for
        // an interrupted one and scan it again at the next start.
        flags &= ~(LIB_FLAG_INDEXING | LIB_FLAG_CYCLE_COMPLETE);
        StoreEntryState(aIndex, flags);
        UnlockWorkerDB();
        return true;
    }
}

// Writes the whole flags value, not single bits, so aFlags has to build on the flags read from the
// row. Resetting forcerefresh marks the request as taken; the cycle number is 0 without a cycle
// manager.
void TLibraryWorker::StoreEntryState(int32_t aIndex, uint16_t aFlags) {
    const uint32_t cycleId = fCycleManager ? fCycleManager->CycleId() : 0;
    if (!fWorkerDBConn->Query("UPDATE library SET flags = %d, cycleid = %d, forcerefresh = 'N' WHERE id = %d",
                              {int32_t(aFlags), int64_t(cycleId), aIndex}))
        RaiseFmt("Query error: %s", {fWorkerDBConn->GetLastError()});
}

void TLibraryWorker::StoreResourcePathId(int32_t aIndex, const std::string& aPath) {
    std::unique_ptr<TDBQuery> select(
        fWorkerDBConn->NewPreparedQuery("SELECT id FROM resource_paths WHERE path_upname = UPPER(?)"));
    if (!select) RaiseFmt("Failed to prepare query: %s", {fWorkerDBConn->GetLastError()});
    select->BindText(aPath);
    std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
    if (!select->Execute(result.get())) RaiseFmt("Query error: %s", {fWorkerDBConn->GetLastError()});
    TDBRow* row;
    // The folder may not be catalogued yet. The id then stays 0, and ProcessEntry tries again at
    // its next look.
    if (!result->FetchRow(row)) return;
    if (!fWorkerDBConn->Query("UPDATE library SET resource_paths_id = %d WHERE id=%d",
                              {row->GetFieldByIndex(0)->GetAsInteger(), aIndex}))
        RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
}

void TLibraryWorker::ProcessCycleComplete() {
    // Cleared before the rows are read. If the entries have to wait for a newer cycle, that
    // cycle's completion sets it again.
    fCycleComplete = false;
    const uint32_t completed = fCompletedCycle.load();
    std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
    if (!fListQuery->Execute(result.get())) RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
    std::vector<TListRow> walked;
    TDBRow* row;
    while (result->FetchRow(row)) {
        TListRow entry = TListRow::Read(ColumnsOf<TListRow::TColumns>(*result), *row);
        const uint32_t flags = entry.Flags;
        // Takes entries that were requested and have been walked. One without the indexing bit has
        // not been reached by the locator, and one marked as lost cannot be called complete.
        if ((flags & LIB_FLAG_REFRESH_REQUESTED) == 0 || (flags & LIB_FLAG_INDEXING) == 0 ||
            (flags & LIB_FLAG_PROVIDER_LOST) != 0)
            continue;
        walked.push_back(std::move(entry));
    }
    // The locator marks a walk only while a cycle runs. When none has begun since the one that
    // completed, every walk read above ran in it or before; once a newer cycle has begun, a walk may be
    // part of that one, still under way, and its entry waits for that cycle's completion instead.
    if (!walked.empty() && fCycleManager &&
        (fCycleManager->CycleActive() || fCycleManager->CycleId() != completed + 1)) {
        LogString("  A newer cycle has begun since cycle %d completed: its entries wait for it",
                  {int64_t(completed)});
        return;
    }
    for (const TListRow& entry : walked) {
        const uint32_t flags = entry.Flags;
        // The indexing bit stays set, because ProcessEntry still tests it for the folder link and
        // the groups and clears it at the very end. Every walked entry is marked here, not just
        // the one being followed.
        const uint32_t updated = (flags & ~uint32_t(LIB_FLAG_REFRESH_REQUESTED | LIB_FLAG_CYCLE_COMPLETE)) |
                                 LIB_FLAG_CYCLE_COMPLETE;
        // The doubled percent sign passes through the query formatting as one, so SQLite receives
        // '%s', its format for seconds since 1970.
        if (!fWorkerDBConn->Query("UPDATE library SET flags=%d, refreshed=strftime('%%s','now') WHERE id=%d",
                                  {int32_t(updated), entry.Id}))
            RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
        fThreadSleep.Signal();
    }
}

void TLibraryWorker::SelectAutoInstallFonts(TSQLite3Connection& aConn, int32_t aIndex,
                                            foundation::TCardinalList& aFontIds) {
    // Emptied first, so an entry without a linked folder yields an empty list and no leftovers
    // from the caller.
    aFontIds.clear();
    std::unique_ptr<TDBResultSet> result = aConn.NewResultSet();
    if (!aConn.Query("SELECT P.tree_l, P.tree_r, P.id, L.group_id FROM library L, resource_paths P "
                     "WHERE L.id = %d AND P.id = L.resource_paths_id AND P.id <> 0",
                     {aIndex}, result.get()))
        aConn.Error(foundation::Format("Query error: %s", {aConn.GetLastError()}));
    TDBRow* row;
    if (!result->FetchRow(row)) return;
    // The range is copied out here because the next query reuses the result set.
    const TTreeRange folder = TTreeRange::Read(*result, *row);
    // Covers the root folder and everything below it: with a root at 10 to 19, a subfolder whose
    // tree_l is 12 belongs to it. Folders and files must both be available, and grouping by font
    // id returns a font once even if several files hold it.
    if (!aConn.Query(
            "SELECT F.id, F.collection_id FROM fonts F, resources R, resource_paths P "
            "WHERE R.collection_id = F.collection_id AND R.available = 'Y' AND R.file_path_id = P.id "
            "AND P.available = 'Y' AND P.tree_l BETWEEN %d AND %d GROUP BY F.id",
            {folder.Left, folder.Right}, result.get()))
        aConn.Error(foundation::Format("Query error: %s", {aConn.GetLastError()}));
    // Stops at the limit without an error; fonts beyond it are left out of this installation.
    while (result->FetchRow(row) && aFontIds.size() < kMaxAutoInstallIds)
        aFontIds.push_back(row->GetFieldByIndex(ColumnsOf<TAutoInstallColumns>(*result).Id)->GetAsCardinal());
}

// Called with the worker lock held and returns with it held, but releases it in between. Work done
// earlier in the transaction is therefore committed before the tagging.
void TLibraryWorker::AutoInstallEntry(int32_t aIndex, bool aSmart) {
    foundation::TCardinalList ids;
    SelectAutoInstallFonts(*fWorkerDBConn, aIndex, ids);
    if (ids.empty()) return;
    {
        // The inner block drops this method's reference to the request before the lock is released
        // and the fonts are tagged.
        TManagedRef<TFontOperatorRequest> request =
            TManagedRef<TFontOperatorRequest>::Adopt(new TFontOperatorRequest(
                0, aSmart ? foInstallSmart : foInstall, itFontIds, sctInternal, nullptr));
        request->fItemIds.assign(ids.begin(), ids.end());
        // A function set in fPerformOperation takes the place of the font operator; with neither
        // present the request is dropped, and the fonts are tagged all the same.
        if (fPerformOperation)
            fPerformOperation(request.get());
        else if (fFontOperator)
            fFontOperator->PerformOperation(request.get());
    }
    // The user data manager takes its own write turn.
    UnlockWorkerDB();
    TagFonts(ids, "AutoInstall");
    // ProcessEntry goes on to store the entry's final state and expects an open transaction for
    // it.
    LockWorkerDB();
}

} // namespace service

namespace service {

void TLibraryWorker::TagFonts(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    // Does nothing before Initialize or after Finalize, when there is no user data manager to ask.
    if (fUserdataManager) fUserdataManager->TagFontsAdd(aFontIds, aTags);
}

} // namespace service
