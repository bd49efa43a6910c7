#include "service/fontops/loadedmonitor.h"

#include "foundation/crc32.h"
#include "foundation/exceptionhandler.h"
#include "foundation/strings.h"
#include "service/db/dbmgr.h"
#include "service/fontops/installedmonitor.h"
#include "service/host/corvanemain.h"
#include "service/library/changenotifier.h"
#include "service/payloads/changenotification.h"

#include <atomic>
#include <vector>

namespace service {

namespace {

std::atomic<bool> gLoadedFontsCrossMatched{false};

std::string YesNo(const TDBField* aField) {
    return aField->GetAsBool() ? "Y" : "N";
}

} // namespace

// The reported fonts lead, each looked up by its name's checksum: left to choose, the planner
// walked all of fonts_data instead (a third of a second at a million fonts, in the write turn every
// view waits for, even with no font reported). The rows keep the order that walk gave them.
const char* const kResolveLoadedFontsSQL =
    "INSERT INTO __temp__active_loaded(fontchange_id, font_id, resource_id) SELECT W.id, F.id, F.resource_id"
    " FROM __temp__wm_fontchange W CROSS JOIN fonts_data D ON D.signature3 = W.signature"
    " AND D.fullfontname = W.fullfontname CROSS JOIN types T ON T.id = D.fonttype_id"
    " CROSS JOIN fonts F ON F.id = D.font_id"
    " WHERE F.installed = 'Y' OR F.loaded = 'Y' ORDER BY D.rowid, W.id";

bool LoadedFontsCrossMatched() {
    return gLoadedFontsCrossMatched.load();
}

void SetLoadedFontsCrossMatched(bool aValue) {
    gLoadedFontsCrossMatched.store(aValue);
}

TLoadedFontsMonitor::TLoadedFontsMonitor(TCorvaneInstance& aService)
    : TFontStatusMonitorThread(aService, "TLoadedFontsMonitor"),
      fDBClient(aService.MainDBSync()->NewClient("TLoadedFontsMonitor")),
      fDBConn(TMainDBMgr::NewConnection("TLoadedFontsMonitor")) {
    fSharedRes1 = fDBConn->NewResultSet();
    fSharedRes2 = fDBConn->NewResultSet();
    for (const char* table : {"wm_fontchange", "active_unknown", "active_loaded"})
        if (!TMainDBMgr::CreateTempTable(table, *fDBConn))
            RaiseFmt("Create: Failed to create temporary table \"%s\": %s",
                     {std::string(table), fDBConn->GetLastError()});
    // A pass matches every font the session reports against the others of its lists: each match is a
    // lookup, not a scan, or a session of thousands of fonts costs seconds in the catalogue's write turn.
    for (const char* index :
         {"CREATE INDEX __temp__wm_fontchange_signature ON __temp__wm_fontchange(signature)",
          "CREATE INDEX __temp__active_loaded_fontchange_id ON __temp__active_loaded(fontchange_id)",
          "CREATE INDEX __temp__active_loaded_font_id ON __temp__active_loaded(font_id)",
          "CREATE INDEX __temp__active_unknown_fontchange_id ON __temp__active_unknown(fontchange_id)"})
        if (!fDBConn->Query(std::string_view(index)))
            RaiseFmt("Create: Failed to index a temporary table: %s", {fDBConn->GetLastError()});
    fDeleteLoaded = Prepare("fDeleteLoaded", "DELETE FROM active_loaded WHERE id = ?");
    fDeleteUnknown = Prepare("fDeleteUnknown", "DELETE FROM active_unknown WHERE id = ?");
    fDelVertical = Prepare("fDelVertical",
                           "DELETE FROM __temp__wm_fontchange WHERE substr(family, 1, 1) = '@' AND EXISTS"
                           " (SELECT 1 FROM __temp__wm_fontchange W2 WHERE '@' || substr(W2.family, 1, 30) ="
                           " __temp__wm_fontchange.family)");
    fInsertFamily = Prepare("fInsertFamily", "INSERT INTO families(name, upname, signature) VALUES(?, ?, ?)");
    fInsertLoaded = Prepare("fInsertLoaded",
                            "INSERT INTO active_loaded(font_id, resource_id, origin, uid) SELECT font_id,"
                            " coalesce(resource_id, 0), 0, 0 FROM __temp__active_loaded WHERE id = ?");
    fInsertTemp =
        Prepare("fInsertTemp",
                "INSERT INTO __temp__wm_fontchange(fullfontname, signature, family, style, italic, symbol,"
                " monospaced, weight, fonttype, wintype) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    fInsertUnknown =
        Prepare("fInsertUnknown",
                "INSERT INTO active_unknown(fullfontname, signature, family_id, family, style, italic,"
                " symbol, monospaced, weight, fonttype, wintype) SELECT fullfontname, signature, ?,"
                " family, style, italic, symbol, monospaced, weight, fonttype, wintype"
                " FROM __temp__wm_fontchange WHERE id = ?");
    fResolveLoaded = Prepare("fResolveLoaded", kResolveLoadedFontsSQL);
    fSelectChanges = Prepare(
        "fSelectChanges",
        "SELECT action, id, font_id, origin, uid FROM ("
        "SELECT 1 AS action, min(T.id) AS id, T.font_id AS font_id, 0 AS origin, 0 AS uid, 1 AS k"
        " FROM __temp__active_loaded T WHERE NOT EXISTS (SELECT 1 FROM active_loaded A WHERE"
        " A.font_id = T.font_id) GROUP BY T.font_id"
        " UNION ALL SELECT 0, A.id, A.font_id, A.origin, A.uid, 2 FROM active_loaded A WHERE A.origin = 1"
        " UNION ALL SELECT -1, A.id, A.font_id, A.origin, A.uid, 3 FROM active_loaded A WHERE A.origin <> 1 "
        "AND"
        " NOT EXISTS (SELECT 1 FROM __temp__active_loaded T WHERE T.font_id = A.font_id)) ORDER BY k, id");
    fSelectFamily = Prepare("fSelectFamily", "SELECT id FROM families WHERE signature = ? AND upname = ?");
    fSelectUnknown = Prepare(
        "fSelectUnknown",
        "SELECT action, id, family FROM ("
        "SELECT 1 AS action, min(W.id) AS id, W.family AS family, 1 AS k FROM __temp__active_unknown X"
        " JOIN __temp__wm_fontchange W ON W.id = X.fontchange_id WHERE NOT EXISTS (SELECT 1 FROM "
        "active_unknown U"
        " WHERE U.signature = W.signature AND U.fullfontname = W.fullfontname)"
        " GROUP BY W.signature, W.fullfontname"
        " UNION ALL SELECT -1, U.id, NULL, 2 FROM active_unknown U WHERE NOT EXISTS (SELECT 1 FROM"
        " __temp__active_unknown X JOIN __temp__wm_fontchange W ON W.id = X.fontchange_id WHERE"
        " W.signature = U.signature AND W.fullfontname = U.fullfontname)) ORDER BY k, id");
    fSelectDupes =
        Prepare("fSelectDupes", "SELECT fontchange_id FROM __temp__active_loaded GROUP BY fontchange_id"
                                " HAVING count(*) > 1");
    fSelectDupe = Prepare(
        "fSelectDupe", "SELECT T.id, A.origin, F.loaded, F.installed FROM __temp__active_loaded T"
                       " JOIN fonts F ON F.id = T.font_id LEFT JOIN active_loaded A ON A.font_id = T.font_id"
                       " WHERE T.fontchange_id = ? ORDER BY F.installed DESC, T.id");
    fUpdateLoaded = Prepare("fUpdateLoaded", "UPDATE active_loaded SET origin = 2 WHERE id = ?");
    fUpdateUnknown =
        Prepare("fUpdateUnknown",
                "INSERT INTO __temp__active_unknown(fontchange_id) SELECT W.id FROM __temp__wm_fontchange W"
                " WHERE NOT EXISTS (SELECT 1 FROM __temp__active_loaded T WHERE T.fontchange_id = W.id)");
    // Update ids of an earlier run mean nothing to the font operator's new numbering.
    if (!fDBConn->Query(std::string_view("UPDATE active_loaded SET uid = 0")))
        RaiseFmt("Create: Failed to execute query %s", {fDBConn->GetLastError()});
}

TLoadedFontsMonitor::~TLoadedFontsMonitor() {
    fSharedRes1.reset();
    fSharedRes2.reset();
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBClient.reset();
}

TDBQuery* TLoadedFontsMonitor::Prepare(const char* aField, const std::string& aSQL) {
    TDBQuery* query = fDBConn->NewPreparedQuery(aSQL);
    if (!query)
        RaiseFmt("Create: Failed to prepare query %s: %s", {std::string(aField), fDBConn->GetLastError()});
    return query;
}

void TLoadedFontsMonitor::Run(TDBQuery* aQuery, const char* aMessage, TDBResultSet* aResult) {
    if (!aQuery->Execute(aResult)) RaiseFmt(aMessage, {fDBConn->GetLastError()});
}

void TLoadedFontsMonitor::Load(TInstalledFontsMonitor& aInstalled) {
    TFontStatusMonitorThread::Load();
    fInstalled = &aInstalled;
    fInstalled->SetOnChange([this](TFontStatusMonitorThread*) {
        LogString("Received notification that the registry has changed");
        fWakeEvent.Signal();
    });
}

void TLoadedFontsMonitor::Unload() {
    TFontStatusMonitorThread::Unload();
    if (fInstalled) fInstalled->SetOnChange(nullptr);
}

void TLoadedFontsMonitor::SetLoadedFonts(int32_t aUpdateId, TDBResultSet& aData,
                                         const std::string& aPeerUser) {
    LogStringFmt("Receiving loaded fonts with UID: %d, current UID: %d", {aUpdateId, fUpdateId.load()});
    if (aData.RowCount() == 0 || (aUpdateId != 0 && aUpdateId < fUpdateId.load())) return;
    struct TWake {
        foundation::TEventObject& event;
        ~TWake() { event.Signal(); }
    } wake{fWakeEvent};
    foundation::TLockGuard<foundation::TCriticalSection> lock(fTempTableLock);
    fUpdateId.store(aUpdateId);
    try {
        TDBTransaction transaction(*fDBConn);
        if (!fDBConn->Query(std::string_view("DELETE FROM __temp__wm_fontchange")))
            RaiseFmt("HandleList: Failed to clear temp active loaded: %s", {fDBConn->GetLastError()});
        aData.Rewind();
        TDBRow* row;
        bool first = true;
        while (aData.FetchRow(row)) {
            const std::string name = row->GetFieldByIndex(0)->GetAsWideString();
            if (first) {
                first = false;
                LogStringFmt("First row: %s - %s", {name, row->GetFieldByIndex(1)->GetAsWideString()});
                if (name == "UserSID") {
                    // The user is the one the connection's credentials name, never the payload's.
                    if (fInstalled) fInstalled->UserSIDChanged(aPeerUser);
                    continue;
                }
            }
            fInsertTemp->BindText(std::string_view(name));
            // Signed, as the indexer stores fonts_data.signature3: the two must compare equal.
            fInsertTemp->BindInteger(foundation::TCRC32Hash::SignedHashString(name));
            fInsertTemp->BindText(std::string_view(row->GetFieldByIndex(1)->GetAsWideString()));
            fInsertTemp->BindText(std::string_view(row->GetFieldByIndex(2)->GetAsWideString()));
            for (int column = 3; column <= 5; ++column)
                fInsertTemp->BindText(std::string_view(YesNo(row->GetFieldByIndex(column))));
            for (int column = 6; column <= 8; ++column)
                fInsertTemp->BindInt64(row->GetFieldByIndex(column)->GetAsInt64());
            Run(fInsertTemp, "HandleList: Failed to insert into temp.active_loaded; %s");
        }
        Run(fDelVertical, "HandleList: Failed to remove vertical fonts: %s");
        transaction.Commit();
        LogString("TLoadedFontsMonitor.ProcessList - HandleList: End");
    } catch (const std::exception& e) {
        foundation::TExceptionHandler::StoreInfo("TLoadedFontsMonitor.SetLoadedFonts exception : ", e.what());
        throw;
    }
}

void TLoadedFontsMonitor::Execute() {
    bool firstCrossMatch = false;
    try {
        if (fService.FirstSessionRun()) {
            TMREWSWriteTurn turn(*fDBClient, 10, 10);
            foundation::TLockGuard<foundation::TCriticalSection> lock(fTempTableLock);
            fDBConn->Query(std::string_view("DELETE FROM active_loaded WHERE origin != 0"));
        }
        TMREWSWriteTurn turn(*fDBClient, 10, 10);
        foundation::TLockGuard<foundation::TCriticalSection> lock(fTempTableLock);
        std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
        if (!fDBConn->Query(std::string_view("SELECT name, value FROM system WHERE name = \"crossmatched\""),
                            res.get()))
            RaiseFmt("FirstCrossMatch: Failed to query for crossmatched: %s", {fDBConn->GetLastError()});
        firstCrossMatch = res->RowCount() == 0;
    } catch (const std::exception& e) {
        LogError("Loaded fonts monitor start-up failed: %s", {std::string(e.what())});
    }
    while (!Terminated()) {
        LogString("Going to sleep");
        if (!fWakeEvent.WaitFor()) break;
        if (Terminated()) break;
        LogString("Waking up");
        if (fUpdateId.load() == -1) {
            LogString("UpdateId is still -1 skipping crossmatch");
            continue;
        }
        // A failed pass is rolled back and logged; the next wake-up tries again.
        try {
            CrossMatch(firstCrossMatch);
        } catch (const std::exception& e) {
            LogError("Cross-match failed: %s", {std::string(e.what())});
            continue;
        }
        ++fPasses;
        DoChange();
    }
}

void TLoadedFontsMonitor::CrossMatch(bool& aFirstCrossMatch) {
    TMREWSWriteTurn turn(*fDBClient, 127, 40);
    foundation::TLockGuard<foundation::TCriticalSection> lock(fTempTableLock);
    TDBTransaction transaction(*fDBConn);
    fUpdateNeeded = false;
    fConfirmed = false;
    if (ResolveLoadedFonts()) {
        if (aFirstCrossMatch) {
            ResetUsed();
            aFirstCrossMatch = false;
        }
        SetLoadedFontsCrossMatched(true);
    }
    ResolveUnknownFonts();
    transaction.Commit();
    // Announced once committed, so that a client reading again finds the change.
    if (fUpdateNeeded && fChangeNotifier) fChangeNotifier->BroadcastActiveChange();
    // The pass that confirms a load cannot yet remove the font when the list no longer names it
    // (it was unloaded meanwhile); the next pass does, without waiting for another list.
    if (fConfirmed) fWakeEvent.Signal();
}

void TLoadedFontsMonitor::ResetUsed() {
    LogString("+ ResetUsed and set crossmatched = 1");
    if (!fDBConn->Query(std::string_view("UPDATE fonts SET used = 0")) ||
        !fDBConn->Query(
            std::string_view("INSERT OR IGNORE INTO system (name, value) VALUES (\"crossmatched\", 1)")))
        RaiseFmt("ResetUsed: Failed to reset used: %s", {fDBConn->GetLastError()});
}

bool TLoadedFontsMonitor::ResolveLoadedFonts() {
    LogString("Clearing __temp__active_loaded");
    if (!fDBConn->Query(std::string_view("DELETE FROM __temp__active_loaded")))
        RaiseFmt("ResolveLoadedFonts: Failed to clear active_loaded: %s", {fDBConn->GetLastError()});
    LogString("Filling __temp__active_loaded");
    Run(fResolveLoaded, "ResolveLoadedFonts: Failed resolve fonts : %s");
    LogString("+ Looking for changes");
    RemoveDuplicateMatches();
    Run(fSelectChanges, "ResolveLoadedFonts: Failed to select changed fonts : %s", fSharedRes1.get());
    if (fSharedRes1->RowCount() == 0) return false;
    const int32_t updateId = fUpdateId.load();
    LogStringFmt("Begin Crossmatch, %d items to check, UID: %d", {fSharedRes1->RowCount(), updateId});
    TChangeNotificationList list;
    TDBRow* row;
    while (fSharedRes1->FetchRow(row)) {
        const int action = row->GetFieldByIndex(0)->GetAsInteger();
        const int32_t id = row->GetFieldByIndex(1)->GetAsInteger();
        const int32_t fontId = row->GetFieldByIndex(2)->GetAsInteger();
        const int32_t uid = row->GetFieldByIndex(4)->GetAsInteger();
        list.Add(fontId).SetLoaded(action != -1);
        switch (action) {
        case 1:
            fInsertLoaded->BindInteger(id);
            Run(fInsertLoaded, "ResolveLoadedFonts: Failed to insert loaded font : %s");
            if (!fDBConn->Query("UPDATE fonts SET loaded = 'Y' WHERE id = %d", {fontId}))
                RaiseFmt("ResolveLoadedFonts: Failed to insert loaded font : %s", {fDBConn->GetLastError()});
            fUpdateNeeded = true;
            break;
        case 0:
            if (uid > updateId) {
                LogStringFmt(
                    "LX4 Font load detected but incorrect UID for now.. FontID = %d,  DBUID: %d, fUID: %d",
                    {fontId, uid, updateId});
            } else {
                fUpdateLoaded->BindInteger(id);
                Run(fUpdateLoaded, "ResolveLoadedFonts: Failed to update loaded font : %s");
                fConfirmed = true;
            }
            fUpdateNeeded = true;
            break;
        case -1:
            // A list older than the job that wrote the row cannot speak for it: the operator's
            // install rows (origin 0 with the job's id) are kept like its confirmed loads. Rows
            // this monitor adds carry id 0 and always follow the lists.
            if (uid > updateId) {
                LogStringFmt(
                    "Font unload detected, but incorrect UID for now..  FontID = %d, DBUID: %d, fUID: %d",
                    {fontId, uid, updateId});
            } else {
                fDeleteLoaded->BindInteger(id);
                Run(fDeleteLoaded, "ResolveLoadedFonts: Failed to select delete unloaded font : %s");
                if (!fDBConn->Query(
                        "UPDATE fonts SET loaded = 'N' WHERE id = %d AND NOT EXISTS (SELECT 1 FROM"
                        " active_loaded WHERE font_id = %d)",
                        {fontId, fontId}))
                    RaiseFmt("ResolveLoadedFonts: Failed to select delete unloaded font : %s",
                             {fDBConn->GetLastError()});
                // A font gone from the lists is an active change like a new one: the counts and
                // the active view follow it now, not with some later change.
                fUpdateNeeded = true;
            }
            break;
        default:
            fSharedRes1->Clear();
            Raise("ParseLoadedFonts: Database inconsistency, unexpected action");
        }
    }
    fSharedRes1->Clear();
    if (fChangeNotifier) fChangeNotifier->BroadcastUserDataChange(list);
    return true;
}

void TLoadedFontsMonitor::RemoveDuplicateMatches() {
    Run(fSelectDupes, "RemoveDuplicateMatches: Query failed: %s", fSharedRes2.get());
    std::vector<int32_t> dupes;
    TDBRow* row;
    while (fSharedRes2->FetchRow(row))
        dupes.push_back(row->GetFieldByIndex(0)->GetAsInteger());
    fSharedRes2->Clear();
    struct TCandidate {
        int32_t id;
        bool hasOrigin;
        int32_t origin;
        bool installed;
    };
    for (int32_t fontChangeId : dupes) {
        fSelectDupe->BindInteger(fontChangeId);
        Run(fSelectDupe, "RemoveDuplicateMatches: Query failed: %s", fSharedRes2.get());
        std::vector<TCandidate> candidates;
        while (fSharedRes2->FetchRow(row)) {
            const TDBField* origin = row->GetFieldByIndex(1);
            candidates.push_back({row->GetFieldByIndex(0)->GetAsInteger(), !origin->GetIsNull(),
                                  origin->GetIsNull() ? 0 : origin->GetAsInteger(),
                                  row->GetFieldByIndex(3)->GetAsWideString() == "Y"});
        }
        fSharedRes2->Clear();
        if (candidates.size() < 2) {
            LogStringFmt("RemoveDuplicateMatches: %d has fewer than two candidates", {fontChangeId});
            continue;
        }
        std::vector<int32_t> removed;
        if (candidates.front().installed) {
            // Installed matches win over matches that only follow the lists.
            for (const TCandidate& c : candidates)
                if (!c.installed && c.hasOrigin && c.origin == 0) removed.push_back(c.id);
        } else {
            // Every match the font operator loaded stays; otherwise only the last one. A match
            // without an active_loaded row counts as one that follows the lists.
            bool kept = false;
            for (size_t i = 0; i < candidates.size(); ++i) {
                const TCandidate& c = candidates[i];
                if (c.hasOrigin && c.origin != 0)
                    kept = true;
                else if (kept || i + 1 < candidates.size())
                    removed.push_back(c.id);
            }
        }
        for (int32_t id : removed)
            if (!fDBConn->Query("DELETE FROM __temp__active_loaded WHERE id=%d", {id}))
                RaiseFmt("RemoveDuplicateMatches: Query failed: %s", {fDBConn->GetLastError()});
    }
}

void TLoadedFontsMonitor::ResolveUnknownFonts() {
    if (!fDBConn->Query(std::string_view("DELETE FROM __TEMP__active_unknown")) ||
        !fUpdateUnknown->Execute(nullptr) || !fSelectUnknown->Execute(fSharedRes1.get()))
        RaiseFmt("ResolveLoadedFonts: Failed resolve unknown fonts : %s", {fDBConn->GetLastError()});
    if (fSharedRes1->RowCount() == 0) return;
    // Rows are read first: GetFamilyId runs statements of its own.
    struct TUnknown {
        int action;
        int32_t id;
        std::string family;
    };
    std::vector<TUnknown> rows;
    TDBRow* row;
    while (fSharedRes1->FetchRow(row))
        rows.push_back({row->GetFieldByIndex(0)->GetAsInteger(), row->GetFieldByIndex(1)->GetAsInteger(),
                        row->GetFieldByIndex(2)->GetIsNull() ? std::string()
                                                             : row->GetFieldByIndex(2)->GetAsWideString()});
    fSharedRes1->Clear();
    for (const TUnknown& u : rows) {
        if (u.action == -1) {
            fDeleteUnknown->BindInteger(u.id);
            Run(fDeleteUnknown, "Query failed: %s");
        } else {
            fInsertUnknown->BindInteger(GetFamilyId(u.family));
            fInsertUnknown->BindInteger(u.id);
            Run(fInsertUnknown, "Query failed: %s");
        }
    }
    fUpdateNeeded = true;
}

int32_t TLoadedFontsMonitor::GetFamilyId(const std::string& aFamily) {
    if (aFamily.empty()) return 0;
    const std::string upper = foundation::AnsiUpperCase(aFamily);
    const int32_t signature = foundation::TCRC32Hash::SignedHashString(upper);
    fSelectFamily->BindInteger(signature);
    fSelectFamily->BindText(std::string_view(upper));
    if (!fSelectFamily->Execute(fSharedRes2.get())) Raise("GetFamilyId: Failed to select family");
    TDBRow* row;
    if (fSharedRes2->RowCount() == 1 && fSharedRes2->FetchRow(row)) {
        int32_t id = row->GetFieldByIndex(0)->GetAsInteger();
        fSharedRes2->Clear();
        return id;
    }
    fSharedRes2->Clear();
    fInsertFamily->BindText(std::string_view(aFamily));
    fInsertFamily->BindText(std::string_view(upper));
    fInsertFamily->BindInteger(signature);
    if (!fInsertFamily->Execute(nullptr)) Raise("GetFamilyId: Failed to insert new family");
    return int32_t(fDBConn->LastInsertID());
}

} // namespace service
