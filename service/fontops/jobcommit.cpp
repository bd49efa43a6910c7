#include "service/fontops/jobcommit.h"

#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/filesystem.h"
#include "service/db/mrewsync.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/pool.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/crc32.h"
#include "foundation/strings.h"

#include <optional>

namespace service {

void TFontOperatorJobCommit::Finish() {
    uint32_t op = fContext.Operation();
    if (fHaveDBLock) CommitDBLock();
    if (fCommitted && fContext.Data().fResourceManager)
        for (int32_t vaultId : fVaultDeletes) {
            try {
                fContext.Data().fResourceManager->DeleteResource(vaultId);
            } catch (const std::exception& e) {
                LogError(foundation::SafeFormat("Could not delete stored copy %d: %s", {vaultId, e.what()}));
            }
        }
    fVaultDeletes.clear();
    if (fGroupChange && fContext.Data().fChangeNotifier) {
        fGroupChange = false;
        fContext.Data().fChangeNotifier->BroadcastGroupChange(fGroupChangeSource, fGroupChangeTarget);
    }
    if (fCommitted && fContext.Data().fChangeNotifier) {
        IFontOperatorNotifier& notifier = *fContext.Data().fChangeNotifier;
        if (!fChangeList.empty()) notifier.BroadcastUserDataChange(fChangeList);
        if (op != foRegistryFix && op != foRemoveErrRes) notifier.BroadcastActiveChange();
        if (IsDeleteOperation(op)) notifier.BroadcastGroupChange(-1, 0);
        TFontChange resources;
        resources.Resources = true;
        notifier.BroadcastUserDataChange({resources});
    }
    fContext.SendFeedback();
}

void TFontOperatorJobCommit::SetGroupChange(int32_t aSource, int32_t aTarget) {
    fGroupChange = true;
    fGroupChangeSource = aSource;
    fGroupChangeTarget = aTarget;
}

void TFontOperatorJobCommit::AcquireDBLock() {
    if (fHaveDBLock) return;
    fContext.Data().fDBSync->BeginWrite(30, 30);
    try {
        fContext.Data().fDBConn->TransactionBegin();
    } catch (...) {
        fContext.Data().fDBSync->EndWrite();
        throw;
    }
    fHaveDBLock = true;
}

void TFontOperatorJobCommit::CommitDBLock() {
    if (!fHaveDBLock) return;
    fHaveDBLock = false;
    try {
        fContext.Data().fDBConn->TransactionCommit();
    } catch (...) {
        try {
            fContext.Data().fDBConn->TransactionRollback();
        } catch (...) {
        }
        fContext.Data().fDBSync->EndWrite();
        throw;
    }
    fContext.Data().fDBSync->EndWrite();
    fCommitted = true;
}

void TFontOperatorJobCommit::Select(const std::string& aSQL, TDBResultSet& aResult, const char* aError) {
    std::optional<TMREWSReadTurn> turn;
    if (!fHaveDBLock) turn.emplace(*fContext.Data().fDBSync, 30, 30);
    if (!fContext.Data().fDBConn->Query(aSQL, &aResult))
        RaiseFmt(aError, {fContext.Data().fDBConn->GetLastError()});
}

void TFontOperatorJobCommit::RunSQL(const std::string& aSQL, const char* aError) {
    AcquireDBLock();
    if (!fContext.Data().fDBConn->Query(aSQL)) RaiseFmt(aError, {fContext.Data().fDBConn->GetLastError()});
}

void TFontOperatorJobCommit::RunStatement(TDBQuery* aQuery, const char* aError) {
    if (!aQuery->Execute(nullptr)) RaiseFmt(aError, {fContext.Data().fDBConn->GetLastError()});
}

void TFontOperatorJobCommit::ClearActiveFlags(int32_t aFontId) {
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

void TFontOperatorJobCommit::MarkFontActive(TFontOperatorWorkQueueItem* aItem, bool aLoadOnly) {
    AcquireDBLock();
    if (aItem->Performed(fifResFromVault)) AddResourceToDB(aItem, aLoadOnly);
    if (aItem->fResourceId <= 0) return;
    UpdateFontStatusInDatabase(aItem->fFontId, aItem->fResourceId, aLoadOnly);
    fContext.Succeeded(aItem, 1);
    for (const auto& sub : aItem->fSubItems) {
        UpdateFontStatusInDatabase(sub->fFontId, aItem->fResourceId, aLoadOnly);
        fContext.Succeeded(aItem, 1);
    }
    if (fContext.Data().fOperatorStatus)
        fContext.Data().fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

void TFontOperatorJobCommit::UpdateFontStatusInDatabase(int32_t aFontId, int32_t aResourceId,
                                                        bool aLoadOnly) {
    AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
    int32_t origin = aLoadOnly ? 1 : 0;
    data.fUpdLoaded->BindInteger(aResourceId);
    data.fUpdLoaded->BindInteger(origin);
    data.fUpdLoaded->BindInteger(fContext.fPool.OperationId());
    data.fUpdLoaded->BindInteger(aFontId);
    RunStatement(data.fUpdLoaded, "fUpdLoaded Query failed! %s");
    if (data.fDBConn->AffectedRows() == 0) {
        data.fInsLoaded->BindInteger(aFontId);
        data.fInsLoaded->BindInteger(aResourceId);
        data.fInsLoaded->BindInteger(origin);
        data.fInsLoaded->BindInteger(fContext.fPool.OperationId());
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

void TFontOperatorJobCommit::AddResourceToDB(TFontOperatorWorkQueueItem* aItem, bool aCached) {
    TFontOperatorJobData& data = fContext.Data();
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
    q->BindInteger(foundation::TCRC32Hash::SignedHashString(upper));
    RunStatement(q, "Failed to insert new resource: %s");
    aItem->fResourceId = int32_t(data.fDBConn->LastInsertID());
    aItem->fPerformedFlags |= fifResAddedToDb;
}

void TFontOperatorJobCommit::MarkFontInactive(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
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

void TFontOperatorJobCommit::MarkRegIssueFixed(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    RunSQL(foundation::Format("DELETE FROM registry_fixer_issues WHERE id = %d", {aItem->fExtraId}),
           "Query failed: %s");
    // Issues of unreadable or missing files name a resources_error row, not a resource.
    if (aItem->fOperation == foRegistryFix && aItem->fRegIssueType >= 2) {
        std::vector<int32_t> fonts;
        auto res = fContext.Data().fDBConn->NewResultSet();
        Select(foundation::Format(
                   "SELECT font_id FROM active_installed WHERE resource_id=%0:d UNION SELECT font_id "
                   "FROM active_loaded WHERE origin = 0 AND resource_id=%0:d",
                   {aItem->fResourceId}),
               *res, "Failed to execute query: %s");
        TDBRow* row;
        while (res->FetchRow(row))
            fonts.push_back(FieldAsInt32(row->GetFieldByIndex(0)));
        RunSQL(foundation::Format("DELETE from active_installed WHERE resource_id=%d", {aItem->fResourceId}),
               "Failed to execute query: %s");
        RunSQL(foundation::Format("DELETE from active_loaded WHERE origin = 0 AND resource_id=%d",
                                  {aItem->fResourceId}),
               "Failed to execute query: %s");
        for (int32_t font : fonts) {
            ClearActiveFlags(font);
            fChangeList.push_back(TFontChange{font, false, false, false});
        }
    }
    if (aItem->fStatus != ifsSucceeded) fContext.Succeeded(aItem, 1);
    if (fContext.Data().fOperatorStatus) fContext.Data().fOperatorStatus->SetLastFont(aItem->fFontName, 0);
}

void TFontOperatorJobCommit::MarkErrResRemoved(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    RunSQL(foundation::Format("DELETE FROM resources_error WHERE id = %d", {aItem->fResourceId}),
           "Query failed: %s");
    fContext.Succeeded(aItem, 1);
}

} // namespace service
