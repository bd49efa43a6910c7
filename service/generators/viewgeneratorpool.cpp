/*
 * Schedules view requests and holds the state the workers share, in three groups with a mutex
 * each. The queued view ids decide whether a starting job has been overtaken: InsertJob adds an id
 * and JobCanStart takes it out. The kept replies go with the name, stamp and time of the last view
 * used. The records of what each table was built from are loaded at construction and then changed
 * in memory by the table methods; RecordTables writes to the database only what its caller passes,
 * so a caller has to do both to keep them in step.
 */
#include "service/generators/viewgeneratorpool.h"

#include "service/db/dbmgr.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/host/corvanemain.h"

namespace service {

// If the database check fails, fJobData stays null, so JobData answers null for every worker and
// fRecording stays false.
TViewGeneratorPool::TViewGeneratorPool(TCorvaneInstance& aService) : foundation::TThreadPool(kPoolSize, 0) {
    if (!TViewDBMgr::CanUseDatabase()) {
        aService.SetFatalError(TViewDBMgr::LastError());
        return;
    }
    fJobData = std::make_unique<TViewGeneratorJobDataList>(int(kPoolSize), *aService.MainDBSync(),
                                                           *aService.ViewDBSync());
    ReadBuiltTables((*fJobData)[0].ViewConn());
}

// The two early returns leave fRecording false, which turns later RecordTables calls into
// successes that write nothing. The columns are read by position, so the SELECT list and the field
// indexes below must change together.
void TViewGeneratorPool::ReadBuiltTables(TDBConnection& aConn) {
    // Without the record every table is built again at its first open, as by a service that
    // never kept one.
    if (!aConn.Query(
            std::string_view("CREATE TABLE IF NOT EXISTS view_tables_built (view_id INTEGER NOT NULL, "
                             "beside INTEGER NOT NULL, query TEXT NOT NULL, schema_version INTEGER "
                             "NOT NULL, PRIMARY KEY (view_id, beside))"))) {
        LogWarning("The views' tables are built again at their first open: " + aConn.GetLastError());
        return;
    }
    std::unique_ptr<TDBResultSet> rows = aConn.NewResultSet();
    if (!aConn.Query(std::string_view("SELECT view_id, beside, query, schema_version FROM view_tables_built"),
                     rows.get())) {
        LogWarning("The views' tables are built again at their first open: " + aConn.GetLastError());
        return;
    }
    std::lock_guard<std::mutex> guard(fBuiltLock);
    TDBRow* row = nullptr;
    while (rows->FetchRow(row)) {
        // A non-zero second column files the row under fBeside, zero under fBuilt; the primary key
        // allows one row of each kind per view.
        const int id = row->GetFieldByIndex(0)->GetAsInteger();
        (row->GetFieldByIndex(1)->GetAsInteger() != 0 ? fBeside : fBuilt)[id] = {
            row->GetFieldByIndex(2)->GetAsWideString(), row->GetFieldByIndex(3)->GetAsInt64()};
    }
    fRecording = true;
}

// Replaces all rows of the view: the old ones are deleted, then up to two are inserted. A false
// return can come after the delete has already run, so the caller's transaction must be rolled
// back to keep the former record.
bool TViewGeneratorPool::RecordTables(TDBConnection& aConn, int aViewId,
                                      const std::optional<TBuiltTable>& aOwn,
                                      const std::optional<TBuiltTable>& aBeside) {
    {
        // The lock covers only the flag; the statements below work on the arguments and so do not
        // hold up readers of the maps.
        std::lock_guard<std::mutex> guard(fBuiltLock);
        if (!fRecording) return true;
    }
    if (!aConn.Query(
            std::string_view("DELETE FROM view_tables_built WHERE view_id = " + std::to_string(aViewId))))
        return false;
    // The position in this array is also the value stored in the beside column: 0 for the view's
    // own table, 1 for the one beside it.
    const std::optional<TBuiltTable>* tables[2] = {&aOwn, &aBeside};
    for (int beside = 0; beside < 2; ++beside) {
        if (!*tables[beside]) continue;
        std::unique_ptr<TDBQuery> insert(aConn.NewQuery());
        if (!insert->Prepare("INSERT INTO view_tables_built (view_id, beside, query, schema_version) VALUES "
                             "(?, ?, ?, ?)") ||
            !insert->BindInt64(aViewId) || !insert->BindInt64(beside) ||
            !insert->BindText(std::string_view((*tables[beside])->Query)) ||
            !insert->BindInt64((*tables[beside])->Schema) || !insert->Execute(nullptr))
            return false;
    }
    return true;
}

// Always lets the job start; an overtaken one merely starts with its request marked aborted. With
// ids 5 and 9 waiting under one client and key, starting 5 removes it, finds 9 as the largest left
// and aborts 5. Starting 9 then empties the set, drops the entry and leaves 9 wanted.
bool TViewGeneratorPool::JobCanStart(foundation::TPoolJob& aJob) {
    auto* job = dynamic_cast<TViewGeneratorJob*>(&aJob);
    TViewGeneratorRequest* request = job ? job->Request() : nullptr;
    if (!request || request->ClientId() == 0 || request->OvertakeKey().empty()) return true;
    bool overtaken = false;
    {
        std::lock_guard<std::mutex> guard(fQueuedLock);
        auto it = fQueued.find({request->ClientId(), request->OvertakeKey()});
        if (it != fQueued.end()) {
            auto own = it->second.find(request->ViewId());
            // Erasing through the iterator removes a single entry; erasing by value would remove
            // every equal id from the multiset.
            if (own != it->second.end()) it->second.erase(own);
            // The same client asks the same again, later: only that request is answered.
            overtaken = !it->second.empty() && *it->second.rbegin() > request->ViewId();
            if (it->second.empty()) fQueued.erase(it);
        }
    }
    if (overtaken) request->SetAborted(true);
    return true;
}

void TViewGeneratorPool::InsertJob(std::unique_ptr<foundation::TPoolJob> aJob) {
    // A client's requests run in the order it sent them, also when the router handed the newest
    // over first: only an older request can be overtaken, never the one that is still wanted.
    auto* job = dynamic_cast<TViewGeneratorJob*>(aJob.get());
    const TViewGeneratorRequest* request = job ? job->Request() : nullptr;
    if (!request || request->ClientId() == 0) return TThreadPool::InsertJob(std::move(aJob));
    // The id is registered before the job is queued. Otherwise a worker could start the job first,
    // find nothing to remove, and the id added afterwards would stay and abort older requests
    // wrongly.
    if (!request->OvertakeKey().empty()) {
        std::lock_guard<std::mutex> guard(fQueuedLock);
        fQueued[{request->ClientId(), request->OvertakeKey()}].insert(request->ViewId());
    }
    // If 9 is queued and 8 of the same client arrives late, 8 goes behind 9 and is taken first.
    // The key plays no part here, so the order holds across all of a client's requests.
    InsertJobBehind(std::move(aJob), [request](const foundation::TPoolJob& aQueued) {
        auto* queued = dynamic_cast<const TViewGeneratorJob*>(&aQueued);
        return queued && queued->Request()->ClientId() == request->ClientId() &&
               queued->Request()->ViewId() > request->ViewId();
    });
}

TViewGeneratorJobData* TViewGeneratorPool::JobData(uint32_t aWorkerId) {
    // Valid ids run from 0 to Count() - 1, so kPoolSize itself gives null.
    if (!fJobData || aWorkerId >= fJobData->Count()) return nullptr;
    return &(*fJobData)[aWorkerId];
}

std::shared_ptr<const TKeptViewReply> TViewGeneratorPool::KeptReply(const std::string& aQuery,
                                                                    uint64_t aStamp) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    const auto now = Now();
    std::shared_ptr<const TKeptViewReply> found = fKept.Find(aQuery, aStamp, now);
    // Only a hit renews the last used view; a miss leaves it alone until KeepReply stores the new
    // reply.
    if (found) {
        ++fKeptHits;
        fLastName = found->Name;
        fLastStamp = found->Stamp;
        fLastUsed = now;
    }
    return found;
}

void TViewGeneratorPool::KeepReply(std::shared_ptr<const TKeptViewReply> aReply, bool aAsked) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    const auto now = Now();
    // A read in the background is as recent as the use it follows, so that a catalogue that keeps
    // changing does not keep an unused reply for ever.
    const auto used = aAsked || fLastName != aReply->Name ? now : fLastUsed;
    // Name and stamp are copied first because aReply is moved away in the next call, and both are
    // needed after it.
    const std::string name = aReply->Name;
    const uint64_t stamp = aReply->Stamp;
    if (!fKept.Keep(std::move(aReply), used)) {
        // Too large to keep: reading it again in the background would only be thrown away.
        if (fLastName == name) fLastName.clear();
        return;
    }
    fLastName = name;
    fLastStamp = stamp;
    fLastUsed = used;
}

void TViewGeneratorPool::DropRepliesBefore(uint64_t aStamp) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    fKept.DropOtherStates(aStamp);
}

void TViewGeneratorPool::DropIdleReplies() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    fKept.DropIdle(Now());
}

uint64_t TViewGeneratorPool::KeptBytes() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    return fKept.Bytes();
}

size_t TViewGeneratorPool::KeptCount() {
    std::lock_guard<std::mutex> guard(fKeptLock);
    return fKept.Count();
}

bool TViewGeneratorPool::LastKeptView(std::string& aName, uint64_t& aStamp,
                                      std::chrono::steady_clock::time_point& aUsed) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    // An empty name means that there is no last view; the three outputs are then left untouched.
    if (fLastName.empty()) return false;
    aName = fLastName;
    aStamp = fLastStamp;
    aUsed = fLastUsed;
    return true;
}

void TViewGeneratorPool::ForgetLastKeptView(const std::string& aName) {
    std::lock_guard<std::mutex> guard(fKeptLock);
    // The name is compared because another view may have become the last one since the caller
    // asked.
    if (fLastName == aName) fLastName.clear();
}

void TViewGeneratorPool::TableBuilt(int aViewId, const std::string& aQuery, int64_t aSchema) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    fBuilt[aViewId] = {aQuery, aSchema};
}

void TViewGeneratorPool::TablesGone(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    fBuilt.erase(aViewId);
    fBeside.erase(aViewId);
}

// Returns a copy, since a reference into the map could be changed or erased by another thread once
// the lock is released.
std::optional<TViewGeneratorPool::TBuiltTable> TViewGeneratorPool::Built(int aViewId, bool aBeside) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    const std::map<int, TBuiltTable>& tables = aBeside ? fBeside : fBuilt;
    auto it = tables.find(aViewId);
    if (it == tables.end()) return std::nullopt;
    return it->second;
}

bool TViewGeneratorPool::TableBuiltFrom(int aViewId, const std::string& aQuery, int64_t aSchema,
                                        bool aBeside) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    const std::map<int, TBuiltTable>& tables = aBeside ? fBeside : fBuilt;
    auto it = tables.find(aViewId);
    // Both the statement and the schema version must match; a view without a record counts as not
    // built.
    return it != tables.end() && it->second.Query == aQuery && it->second.Schema == aSchema;
}

std::string TViewGeneratorPool::BuiltQuery(int aViewId, bool aBeside) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    const std::map<int, TBuiltTable>& tables = aBeside ? fBeside : fBuilt;
    auto it = tables.find(aViewId);
    return it == tables.end() ? std::string() : it->second.Query;
}

void TViewGeneratorPool::TableKeptBeside(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    auto it = fBuilt.find(aViewId);
    // With no record of the view's own table, nothing is known of the one now kept beside it, so
    // an older entry there must not survive.
    if (it == fBuilt.end()) return void(fBeside.erase(aViewId));
    fBeside[aViewId] = it->second;
    fBuilt.erase(it);
}

void TViewGeneratorPool::TablesSwapped(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    auto built = fBuilt.find(aViewId), beside = fBeside.find(aViewId);
    // Both records are copied out before the erases, which invalidate the iterators. A missing
    // side moves too: if only the own table is known, afterwards only the one beside it is.
    TBuiltTable wasBuilt, wasBeside;
    const bool hadBuilt = built != fBuilt.end(), hadBeside = beside != fBeside.end();
    if (hadBuilt) wasBuilt = built->second;
    if (hadBeside) wasBeside = beside->second;
    fBuilt.erase(aViewId);
    fBeside.erase(aViewId);
    if (hadBeside) fBuilt[aViewId] = wasBeside;
    if (hadBuilt) fBeside[aViewId] = wasBuilt;
}

void TViewGeneratorPool::TableBesideGone(int aViewId) {
    std::lock_guard<std::mutex> guard(fBuiltLock);
    fBeside.erase(aViewId);
}

} // namespace service
