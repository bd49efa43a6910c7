/*
 * Counts fonts on a thread with its own database connection and passes the totals to the status
 * object. Execute waits for the service start and then runs Update once per wake-up. Update takes
 * the queued ids and the full flag, and reads the catalogue in one transaction through CountAll or
 * CountChanges. The kept counts carry over between passes, so counting changes needs an earlier
 * full count; fFullDue starts as true for that reason.
 */
#include "service/library/statisticsworker.h"

#include "foundation/performancemanager.h"
#include "service/db/columns.h"
#include "service/db/dbmgr.h"
#include "service/library/statisticsstatus.h"
#include "service/library/workcounter.h"

#include <utility>

namespace service {

namespace {

// The changed fonts' statement by column name.
struct TChangedColumns {
    // The names must match the aliases in the first SELECT of CountChanges, since a UNION takes
    // its column names from there.
    int Id, Available, Loaded;
    explicit TChangedColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Available(ColumnOf(aSet, "available")), Loaded(ColumnOf(aSet, "loaded")) {
    }
};

} // namespace

TStatisticsWorkerThread::TStatisticsWorkerThread(TCorvaneInstance& aService)
    : foundation::TThreadEx("TStatisticsWorkerThread", true), fService(aService),
      fDBConn(TMainDBMgr::NewConnection("TStatisticsWorkerThread")),
      fDBSync(aService.MainDBSync()->NewClient("TStatisticsWorkerThread")) {
    fSelFontCount = fDBConn->NewQuery();
    fSelUnknownCount = fDBConn->NewQuery();
}

TStatisticsWorkerThread::~TStatisticsWorkerThread() {
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

// Both statements are prepared once and executed again by later counts, so a statement that cannot
// be prepared raises here and not on the worker's thread.
void TStatisticsWorkerThread::AfterConstruction() {
    if (!fSelUnknownCount->Prepare("SELECT COUNT(1) FROM active_unknown"))
        Raise("Failed to prepare query fSelUnknownCount: " + fDBConn->GetLastError());
    if (!fSelFontCount->Prepare("SELECT COUNT(1) FROM fonts WHERE available = 'Y'"))
        Raise("Failed to prepare query fSelFontCount: " + fDBConn->GetLastError());
    foundation::TThreadEx::AfterConstruction();
}

int32_t TStatisticsWorkerThread::Count(TDBQuery* aQuery) {
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!aQuery->Execute(result.get())) RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return 0;
    return row->GetFieldByIndex(0)->GetAsInteger();
}

// NULL reads as 0. max(id) over an empty fonts table gives one row holding NULL, so fMaxFontId
// becomes 0 and any positive id added later counts as new.
int64_t TStatisticsWorkerThread::Scalar(const std::string& aSQL) {
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view(aSQL), result.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row) || row->GetFieldByIndex(0)->GetIsNull()) return 0;
    return row->GetFieldByIndex(0)->GetAsInt64();
}

// Ids from several notifications gather here until Update swaps the list out. Nothing is
// signalled, so they wait for the next wake-up.
void TStatisticsWorkerThread::FontsChanged(const std::vector<int32_t>& aFontIds) {
    std::lock_guard<std::mutex> guard(fPendingLock);
    fPendingIds.insert(fPendingIds.end(), aFontIds.begin(), aFontIds.end());
}

// Inserting or erasing twice changes nothing, so a font that is looked at again with the same
// state leaves the active count alone. aNew keeps a font that is already counted from being added
// to fFontCount again.
void TStatisticsWorkerThread::Take(int32_t aFontId, bool aExists, bool aAvailable, bool aLoaded, bool aNew) {
    if (aNew && aExists && aAvailable) ++fFontCount;
    if (aExists && aLoaded)
        fLoaded.insert(aFontId);
    else
        fLoaded.erase(aFontId);
    if (aFontId > fMaxFontId) fMaxFontId = aFontId;
}

// Replaces the kept values one after another. An exception midway leaves them mixed, which is why
// Update asks for another full count after a failure.
void TStatisticsWorkerThread::CountAll() {
    fFontCount = Count(fSelFontCount);
    fLoaded.clear();
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view("SELECT id FROM fonts WHERE loaded = 'Y'"), result.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    while (result->FetchRow(row))
        fLoaded.insert(row->GetFieldByIndex(0)->GetAsInteger());
    fMaxFontId = Scalar("SELECT max(id) FROM fonts");
}

void TStatisticsWorkerThread::CountChanges(const std::vector<int32_t>& aFontIds) {
    // The catalogue stamps a font's "used" with its clock whenever its installed or loaded state
    // changes: those stamped since the last count began (a second's margin for the clock's
    // grain), and the fonts added since, are all that can have changed the active count.
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    // With fCountedAt 1000 and fMaxFontId 50 this reads fonts stamped 999 or later and fonts with
    // ids from 51 up. Font 51 stamped 1000 comes from both halves, and the seen set drops its
    // second row.
    if (!fDBConn->Query(
            "SELECT id, available = 'Y' AS available, loaded = 'Y' AS loaded FROM fonts WHERE used >= %d"
            " UNION ALL SELECT id, available = 'Y', loaded = 'Y' FROM fonts WHERE id > %d",
            {fCountedAt - 1, fMaxFontId}, result.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    std::unordered_set<int32_t> seen;
    // Take raises fMaxFontId while the rows arrive, so newness is tested against the value from
    // before the loop. With 50 before, rows 52 and then 51 both count as new; against the moving
    // value 51 would be missed.
    const int64_t maxBefore = fMaxFontId;
    while (result->FetchRow(row)) {
        const TChangedColumns& c = ColumnsOf<TChangedColumns>(*result);
        const int32_t id = row->GetFieldByIndex(c.Id)->GetAsInteger();
        if (!seen.insert(id).second) continue;
        Take(id, true, row->GetFieldByIndex(c.Available)->GetAsInteger() != 0,
             row->GetFieldByIndex(c.Loaded)->GetAsInteger() != 0, id > maxBefore);
    }
    // Fonts a notification named (a stamp can be reset before it is read).
    for (int32_t id : aFontIds) {
        // An id above maxBefore was already returned by the second SELECT if its row exists.
        if (id > maxBefore || !seen.insert(id).second) continue;
        if (!fDBConn->Query("SELECT loaded = 'Y' FROM fonts WHERE id = %d", {id}, result.get()))
            RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
        // A named font whose row is gone leaves the loaded set through Take.
        const bool exists = result->FetchRow(row);
        Take(id, exists, false, exists && row->GetFieldByIndex(0)->GetAsInteger() != 0, false);
    }
}

void TStatisticsWorkerThread::Update() {
    int32_t activeCount, fontCount;
    {
        bool full;
        std::vector<int32_t> ids;
        {
            // The lock covers only the handover, so notifying threads do not wait for the
            // database. A flag or id that arrives after it stays queued for the next pass.
            std::lock_guard<std::mutex> guard(fPendingLock);
            full = std::exchange(fFullDue, false);
            ids.swap(fPendingIds);
        }
        TMREWSReadTurn turn(*fDBSync, 10, 10);
        LogString("Updating statistics");
        TDBWorkCounter work(*fDBConn);
        try {
            // One read of the catalogue: the clock and the rows agree.
            TDBTransaction transaction(*fDBConn);
            const int64_t now = Scalar("SELECT CAST(strftime('%s', 'now') AS INTEGER)");
            if (full)
                CountAll();
            else
                CountChanges(ids);
            transaction.Commit();
            // Moves only after the commit, so a failed pass does not shift the time from which
            // changes are looked for.
            fCountedAt = now;
        } catch (...) {
            // What was not counted is counted whole next time.
            std::lock_guard<std::mutex> guard(fPendingLock);
            // The ids taken above are lost with the local list, and a full count covers them.
            fFullDue = true;
            throw;
        }
        // 120 loaded catalogue fonts and 3 unknown ones give 123 active.
        activeCount = int32_t(fLoaded.size()) + Count(fSelUnknownCount);
        fontCount = fFontCount;
        fLastWork.store(work.Steps());
    }
    foundation::TPerformanceManager::StartTimer("UpdateStatistics");
    // The read turn has ended by now, so the status lock is not taken while the database turn is
    // held.
    fStatus->SetLibraryStats(activeCount, fontCount);
    foundation::TPerformanceManager::PauseTimer("UpdateStatistics");
}

void TStatisticsWorkerThread::Execute() {
    if (!Assert(fStatus != nullptr, "Something is very wrong, fStatus is not assigned!")) return;
    // The counts read the whole catalogue: not while the service starts.
    fService.WaitStartDone([this] { return Terminated(); });
    // The first pass needs no wake-up and is the full count. Termination during the start wait
    // skips the loop.
    while (!Terminated()) {
        // A failed count keeps the last values; the next change tries again.
        try {
            Update();
        } catch (const std::exception& e) {
            LogError("Updating statistics failed: %s", {std::string(e.what())});
        }
        ++fUpdates;
        // TerminatedSet signals this event too; without that the endless wait would keep the
        // thread from ending.
        fWakeEvent.WaitFor(foundation::INFINITE);
    }
}

} // namespace service
