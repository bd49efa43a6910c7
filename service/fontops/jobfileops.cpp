/*
 * Deletes, moves and copies fonts on disk and keeps the catalogue rows, group memberships and tags
 * in step. Each pass walks the parent items of the work queue, lets a check refuse an item or set
 * its fToPerformFlags, and takes the write turn before changing rows. Files that cannot be removed
 * from here collect in fRemoteDeletes and go to the session in one exchange after the loop. A move
 * is a save into the target folder, then a delete of the source, then a new catalogue row, and a
 * copy leaves out the delete. Saving may also go through the session, which ends the write turn,
 * so the later steps take it again.
 */
#include "service/fontops/jobfileops.h"

#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/fontops/activecache.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/crc32.h"
#include "foundation/strings.h"

#include <filesystem>
#include <fstream>

namespace service {

namespace {

// One file row of the selections by group or by collection, read before anything changes.
// An .afm is text of a few hundred kilobytes at most; anything far larger is no metrics file.
constexpr uintmax_t kMaxMetricsSize = 16u << 20;

// Group and Folder are filled for selections by group only and stay 0 for selections by
// collection.
struct TFileRow {
    int32_t Group = 0;
    int32_t Folder = 0;
    std::string Main;
    std::string Second;
};

// Turns a NULL column into an empty string, which the callers read as "no such file".
std::string OptionalText(const TDBRow* aRow, int aIndex) {
    const TDBField* field = aRow->GetFieldByIndex(aIndex);
    return field->GetIsNull() ? std::string() : field->GetAsWideString();
}

} // namespace

// fRemoteDeletes exists from the start, so AddRemoteDelete can use it without a test.
TFontOperatorFileOps::TFontOperatorFileOps(TFontOperatorJobContext& aContext, TFontOperatorJobCommit& aCommit,
                                           TFontOperatorSessionStep& aSession)
    : TFontOperatorJobPass(aContext, aCommit, aSession),
      fRemoteDeletes(std::make_unique<TFontOperatorWorkQueue>(true)) {}

// ---- Delete pass ----

void TFontOperatorFileOps::DeletePass() {
    const uint32_t op = fContext.Operation();
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue) {
        // Sub-items are skipped because the parent's handling covers them through fSubItems. A
        // refused item has its status set by the check, and the loop goes on with the next one.
        if (item->fParent || !CanFontDelete(item, op == foDeleteSelResRec)) continue;
        fCommit.AcquireDBLock();
        DeleteFont(item);
    }
    // Runs after the loop so that all left-over paths travel in one exchange, not one per font.
    RunRemoteDeletes();
    // The group is read from the first item alone, so the items of one such job are expected to
    // share fExtraId. The count test guards the index on an empty queue.
    if ((op == foDeleteSelRes || op == foDeleteSelResRec) && fContext.fWorkQueue->Count() > 0) {
        fCommit.SetGroupChange((*fContext.fWorkQueue)[0]->fExtraId, 0);
    }
}

// Decides whether the item may be deleted and, if so, records in fToPerformFlags which steps
// DeleteFont runs. On false the flags are not set here and DeleteFont must not be called.
bool TFontOperatorFileOps::CanFontDelete(TFontOperatorWorkQueueItem* aItem, bool aRecursive) {
    fContext.PreCheck(aItem);
    // An item without its catalogue rows has no collection to act on.
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    const uint32_t op = fContext.Operation();
    // Only catalogue rows go in this case and no file is touched, so the active cache is not
    // asked.
    if (op == foDeleteFromLX) {
        aItem->fToPerformFlags = fifDeleteCollectionFromDB;
        return true;
    }
    // Has no initial value, so it may be read only after InCache has returned true.
    TActiveCacheItem* cached;
    if (fContext.Data().fActiveCache->InCache(aItem->fFontId, cached)) {
        // An active font blocks the delete unless its active file lies outside the chosen group.
        // With resource 7 active and only resource 9 of the collection in the group's folder, the
        // query for 7 finds no row, and the group's copy may go.
        if ((op == foDeleteSelRes || op == foDeleteSelResRec) &&
            !ResourceInGroup(aItem->fExtraId, aItem->fCollectionId, cached->Resource, aRecursive)) {
            aItem->fToPerformFlags = fifDeleteFromDisk;
            return true;
        }
        fContext.MarkFontOpFailed(aItem, ifsDeleteStillActive);
        return false;
    }
    switch (op) {
    case foIgnoreFromLX:
        aItem->fToPerformFlags = fifAddToIgnoreList;
        break;
    case foDeleteFromAll:
        aItem->fToPerformFlags = fifDeleteCollectionFromDB | fifDeleteFromDisk;
        break;
    default:
        aItem->fToPerformFlags = fifDeleteFromDisk;
        break;
    }
    return true;
}

// Tells whether this very resource of the collection lies in the folder shown by the group or,
// when recursive, by a group below it.
bool TFontOperatorFileOps::ResourceInGroup(int32_t aGroup, int32_t aCollection, int32_t aResource,
                                           bool aRecursive) {
    // Groups form a nested set: a group with tree_l 2 and tree_r 7 covers those whose tree_l is 2
    // to 7, itself included. Both texts take group, collection and resource in the same order, so
    // one Format call serves either.
    const char* sql =
        aRecursive ? "SELECT T2.id FROM groups AS T1, groups AS T3, resources AS T2 WHERE T1.id=%d AND "
                     "T3.tree_l BETWEEN T1.tree_l AND T1.tree_r AND T2.file_path_id=T3.resource_paths_id AND "
                     "T2.collection_id=%d AND T2.id=%d"
                   : "SELECT T1.id FROM groups AS T1, resources AS T2 WHERE T1.id=%d AND "
                     "T2.file_path_id=T1.resource_paths_id AND T2.collection_id=%d AND T2.id=%d";
    auto res = fContext.Data().fDBConn->NewResultSet();
    fCommit.Select(foundation::Format(sql, {aGroup, aCollection, aResource}), *res, "Query failed: %s");
    return res->RowCount() > 0;
}

// Runs the steps named in fToPerformFlags. Disk work comes first because the file paths are read
// from the catalogue, and DeleteCollectionFromDB removes those rows.
void TFontOperatorFileOps::DeleteFont(TFontOperatorWorkQueueItem* aItem) {
    // A move comes here after its save, which ended the write turn.
    fCommit.AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
    const uint32_t op = fContext.Operation();
    if (aItem->ToPerform(fifDeleteFromDisk)) {
        // These operations act on the files of one group or its subtree; the others take in the
        // whole collection. The choice also fixes the column numbers read below.
        const bool byGroup =
            op == foDeleteSelRes || op == foDeleteSelResRec || op == foMoveFonts || op == foMoveFontsRec;
        TDBQuery* query = data.fSelResByCollectionId;
        if (byGroup) {
            query = (op == foDeleteSelResRec || op == foMoveFontsRec) ? data.fSelResByGroupIdRecursive
                                                                      : data.fSelResByGroupId;
            // Parameters are bound by position, so the group id has to precede the collection id.
            query->BindInteger(aItem->fExtraId);
        }
        query->BindInteger(aItem->fCollectionId);
        auto res = data.fDBConn->NewResultSet();
        if (!query->Execute(res.get()))
            RaiseFmt("Failed to execute query: %s", {data.fDBConn->GetLastError()});
        std::vector<TFileRow> files;
        TDBRow* row;
        while (res->FetchRow(row)) {
            TFileRow file;
            if (byGroup) {
                file.Group = FieldAsInt32(row->GetFieldByIndex(0));
                file.Folder = FieldAsInt32(row->GetFieldByIndex(7));
                file.Main = OptionalText(row, 4);
                file.Second = OptionalText(row, 6);
            } else {
                file.Main = OptionalText(row, 3);
                file.Second = OptionalText(row, 8);
            }
            files.push_back(std::move(file));
        }
        // A local file is tried here first, and only a failure hands it to the session. A network
        // path goes to the session straight away. The second file follows the same rule on its
        // own, so one file of a pair can be deleted here and the other remotely.
        for (TFileRow& file : files) {
            if (byGroup) ForgetGroupFile(aItem, file.Group, file.Folder);
            // A lone Type 1 program's .afm goes with it, as a .pfb goes with its .pfm.
            if (file.Second.empty()) file.Second = MetricsBeside(file.Main);
            if (IsNetworkPath(file.Main)) {
                AddRemoteDelete(aItem, file.Main);
                if (!file.Second.empty()) AddRemoteDelete(aItem, file.Second);
                continue;
            }
            if (DeleteFileRetry(file.Main))
                fContext.Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
            else
                AddRemoteDelete(aItem, file.Main);
            if (!file.Second.empty() && !DeleteFileRetry(file.Second)) AddRemoteDelete(aItem, file.Second);
        }
        // Here only the group's files went and the collection may still have others, so it is not
        // marked deleted. The status is set even if no row was found or the files wait for the
        // session.
        if (op == foDeleteSelRes || op == foDeleteSelResRec) {
            aItem->fStatus = ifsSucceeded;
            if (data.fOperatorStatus)
                data.fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
        } else {
            MarkFontDeleted(aItem);
        }
    }
    if (aItem->ToPerform(fifAddToIgnoreList)) MarkFontIgnored(aItem);
    if (aItem->ToPerform(fifDeleteCollectionFromDB)) DeleteCollectionFromDB(aItem);
}

// Marks the collection's files in this folder unavailable and takes its fonts out of the group.
// The resources rows stay. It runs once per file row, and a repeat for the same folder changes
// nothing more.
void TFontOperatorFileOps::ForgetGroupFile(TFontOperatorWorkQueueItem* aItem, int32_t aGroup,
                                           int32_t aFolder) {
    fCommit.RunSQL(
        foundation::Format("UPDATE resources SET available=\"N\" WHERE collection_id=%d AND file_path_id=%d",
                           {aItem->fCollectionId, aFolder}),
        "Failed to execute query: %s");
    auto forget = [&](int32_t aFontId) {
        fCommit.RunSQL(foundation::Format("DELETE FROM groups_fonts WHERE group_id = %d AND font_id = %d",
                                          {aGroup, aFontId}),
                       "Query error: %s");
    };
    forget(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        forget(sub->fFontId);
}

// Reached for whole-collection deletes and for moves, where it also gives the item its success
// status.
void TFontOperatorFileOps::MarkFontDeleted(TFontOperatorWorkQueueItem* aItem) {
    fCommit.AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
    data.fUpdMarkDeleted->BindInteger(aItem->fCollectionId);
    fCommit.RunStatement(data.fUpdMarkDeleted, "Failed to execute query: %s");
    aItem->fStatus = ifsSucceeded;
    if (data.fOperatorStatus) data.fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

// Puts the collection on the ignore list and removes its fonts from groups and tags. Files, fonts
// rows and resources rows are left alone.
void TFontOperatorFileOps::MarkFontIgnored(TFontOperatorWorkQueueItem* aItem) {
    fCommit.AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
    data.fInsIgnored->BindInteger(aItem->fCollectionId);
    if (!data.fInsIgnored->Execute(nullptr))
        RaiseFmt("Query Failed: %s CollectionID: %d", {data.fDBConn->GetLastError(), aItem->fCollectionId});
    LeaveGroupsAndTags(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        LeaveGroupsAndTags(sub->fFontId);
    fContext.Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
    if (data.fOperatorStatus) data.fOperatorStatus->SetLastFont(aItem->fFontName, uint32_t(aItem->fTypeKDX));
}

// Removes the collection from the catalogue: first rows that hang on the collection or its fonts,
// then resources and fonts themselves. Stored copies are only queued for deletion through fCommit.
void TFontOperatorFileOps::DeleteCollectionFromDB(TFontOperatorWorkQueueItem* aItem) {
    fCommit.AcquireDBLock();
    const int32_t collection = aItem->fCollectionId;
    // The stored copies are named by the fonts rows, which go below.
    std::vector<int32_t> vaultIds;
    {
        // The inner block closes this result set before the deletes start. Ids of 0 or below name
        // no stored copy and are filtered out.
        auto res = fContext.Data().fDBConn->NewResultSet();
        fCommit.Select(foundation::Format(
                           "SELECT DISTINCT vault_id FROM fonts WHERE collection_id = %d AND vault_id > 0",
                           {collection}),
                       *res, "Query error: %s");
        TDBRow* row;
        while (res->FetchRow(row))
            vaultIds.push_back(FieldAsInt32(row->GetFieldByIndex(0)));
    }
    for (const char* sql : {"DELETE FROM fonts_ignored WHERE collection_id = %d",
                            "DELETE FROM registry_fixer_issues WHERE collection_id = %d",
                            "DELETE FROM registry_fixer_data WHERE collection_id = %d"})
        fCommit.RunSQL(foundation::Format(sql, {collection}), "Query error: %s");
    // The parent's font id is not among fSubItems, so it needs its own call.
    DeleteFontRows(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        DeleteFontRows(sub->fFontId);
    for (const char* sql :
         {"DELETE FROM resources WHERE collection_id = %d", "DELETE FROM fonts WHERE collection_id = %d"})
        fCommit.RunSQL(foundation::Format(sql, {collection}), "Query error: %s");
    if (fContext.Data().fFontStatusMonitor)
        fContext.Data().fFontStatusMonitor->DeleteCollection(uint32_t(collection));
    // The check works only after the fonts rows are gone, since the collection would otherwise
    // find itself. If collections 5 and 8 both name copy 12, deleting 5 still finds the row of 8
    // and copy 12 stays; deleting 8 later finds none and queues it.
    for (int32_t vaultId : vaultIds) {
        // A copy that another collection still names stays.
        auto res = fContext.Data().fDBConn->NewResultSet();
        fCommit.Select(foundation::Format("SELECT 1 FROM fonts WHERE vault_id = %d LIMIT 1", {vaultId}), *res,
                       "Query error: %s");
        if (res->RowCount() == 0) fCommit.AddVaultDelete(vaultId);
    }
}

// Expects the caller to hold the write turn, as it takes none itself. A failing statement raises,
// so the change is recorded only when both deletes worked.
void TFontOperatorFileOps::LeaveGroupsAndTags(int32_t aFontId) {
    TFontOperatorJobData& data = fContext.Data();
    for (TDBQuery* query : {data.fDelFromGroup, data.fDelTags}) {
        query->BindInteger(aFontId);
        if (!query->Execute(nullptr))
            RaiseFmt("Query Failed: %s FontId: %d", {data.fDBConn->GetLastError(), aFontId});
    }
    TFontChange change;
    change.FontId = aFontId;
    change.Unavailable = true;
    fCommit.AddChange(change);
}

// Clears the tables keyed by font id; the fonts row itself is left to DeleteCollectionFromDB.
void TFontOperatorFileOps::DeleteFontRows(int32_t aFontId) {
    LeaveGroupsAndTags(aFontId);
    for (const char* sql :
         {"DELETE FROM features_fonts WHERE font_id = %d", "DELETE FROM fonts_userdata WHERE font_id = %d",
          "DELETE FROM fonts_foundries WHERE font_id = %d", "DELETE FROM fonts_data WHERE font_id = %d",
          "DELETE FROM active_loaded WHERE font_id = %d", "DELETE FROM active_installed WHERE font_id = %d"})
        fCommit.RunSQL(foundation::Format(sql, {aFontId}), "Query error: %s");
}

// Queues one path as an item of its own, so a font with two files can yield two entries. The path
// travels in both fFontName and fOldRegistryPath. Status and flags are taken as they are at this
// moment, and later changes to aItem do not reach the entry.
void TFontOperatorFileOps::AddRemoteDelete(TFontOperatorWorkQueueItem* aItem, const std::string& aPath) {
    auto* remote = fRemoteDeletes->Add(new TFontOperatorWorkQueueItem(aItem->fFontId, aItem->fOperation));
    remote->fFontName = aPath;
    remote->fOldRegistryPath = aPath;
    remote->fStatus = aItem->fStatus;
    remote->fToPerformFlags = aItem->fToPerformFlags;
}

void TFontOperatorFileOps::RunRemoteDeletes() {
    if (fRemoteDeletes->Count() == 0) return;
    // The items may enter the fault list, which is read until the final callback has returned.
    std::unique_ptr<TFontOperatorWorkQueue> remote = std::move(fRemoteDeletes);
    // A fresh queue goes in before the exchange, so the member is not left null and later paths do
    // not mix with those being sent.
    fRemoteDeletes = std::make_unique<TFontOperatorWorkQueue>(true);
    // The reference stays valid after the move below, because moving a unique_ptr leaves the queue
    // object where it is.
    TFontOperatorWorkQueue& queue = *remote;
    fContext.fExtraQueues.push_back(std::move(remote));
    SessionExchange(TFontOperatorExchange::Delete, queue);
}

// ---- Move and copy pass ----

void TFontOperatorFileOps::MoveCopyPass() {
    const uint32_t op = fContext.Operation();
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue) {
        if (item->fParent) continue;
        // A copy leaves its source in place, so it needs neither the active-font check nor flags
        // for DeleteFont.
        if (op == foCopyFonts) {
            fContext.PreCheck(item);
            if (item->fStatus != ifsProcessing && item->fStatus != ifsSucceeded) continue;
            fCommit.AcquireDBLock();
            CopyFont(item);
        } else if (CanFontMove(item, op == foMoveFontsRec)) {
            fCommit.AcquireDBLock();
            MoveFont(item);
        }
    }
    // Moves may have queued sources on network paths. For copies the queue is empty and the call
    // returns at once.
    RunRemoteDeletes();
    if (fContext.fWorkQueue->Count() > 0) {
        // Both the source and the target group are reported, again from the first item.
        fCommit.SetGroupChange((*fContext.fWorkQueue)[0]->fExtraId, (*fContext.fWorkQueue)[0]->fExtraId2);
    }
}

// Refuses a move only if the active file is the one in the source group. A font that is active
// from another folder may still be moved.
bool TFontOperatorFileOps::CanFontMove(TFontOperatorWorkQueueItem* aItem, bool aRecursive) {
    fContext.PreCheck(aItem);
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    TActiveCacheItem* cached;
    if (fContext.Data().fActiveCache->InCache(aItem->fFontId, cached) &&
        ResourceInGroup(aItem->fExtraId, aItem->fCollectionId, cached->Resource, aRecursive)) {
        fContext.MarkFontOpFailed(aItem, ifsDeleteStillActive);
        return false;
    }
    // Read by DeleteFont, which then removes the source files and keeps the collection's rows.
    aItem->fToPerformFlags = fifDeleteFromDisk;
    return true;
}

void TFontOperatorFileOps::MoveFont(TFontOperatorWorkQueueItem* aItem) {
    // The source goes only once the copy is in the target folder: a failed save loses nothing.
    std::string path1, path2;
    if (!SaveCopy(aItem, path1, path2)) return;
    // DeleteFont marks the collection through a statement that takes its id alone, so the row for
    // the new file is added afterwards. It also sets the success status, which is why nothing is
    // reported here.
    DeleteFont(aItem);
    AddCopiedResource(aItem, path1, path2, 0, 0);
}

// Success is reported only once the new file is in the catalogue as well, since no delete step
// does it here.
void TFontOperatorFileOps::CopyFont(TFontOperatorWorkQueueItem* aItem) {
    std::string path1, path2;
    if (!SaveCopy(aItem, path1, path2)) return;
    if (AddCopiedResource(aItem, path1, path2, 0, 0))
        fContext.Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
}

// Writes the font into the folder of group fExtraId2 and returns the paths used. On false the item
// is already marked failed, and the caller should change nothing.
bool TFontOperatorFileOps::SaveCopy(TFontOperatorWorkQueueItem* aItem, std::string& aPath1,
                                    std::string& aPath2) {
    TFontOperatorJobData& data = fContext.Data();
    const bool move = fContext.Operation() != foCopyFonts;
    std::string preferred = PreferredFileName(aItem);
    auto res = data.fDBConn->NewResultSet();
    fCommit.Select(
        foundation::Format("SELECT T1.id, T1.path FROM resource_paths AS T1, groups AS T2 WHERE T1.id = "
                           "T2.resource_paths_id AND T2.id = %d",
                           {aItem->fExtraId2}),
        *res, "Query failed: %s");
    TDBRow* row;
    if (!res->FetchRow(row)) {
        // A group that shows no folder has nowhere to put the file.
        fContext.MarkFontOpFailed(aItem, move ? ifsMoveUnknown : ifsCopyUnknown);
        return false;
    }
    // Both values are copied out because the next Select reuses res, and row belongs to its
    // current result.
    const int32_t folderId = FieldAsInt32(row->GetFieldByIndex(0));
    const std::string folder = row->GetFieldByIndex(1)->GetAsWideString();
    // Main files have parent_id -1. A row marked unavailable does not count, so a font removed
    // from this folder earlier can be copied there again.
    fCommit.Select(foundation::Format(
                       "SELECT file_full_name FROM resources WHERE file_path_id = %d AND collection_id = %d "
                       "AND available=\"Y\" AND parent_id=-1 LIMIT 1",
                       {folderId, aItem->fCollectionId}),
                   *res, "Query failed: %s");
    if (res->RowCount() > 0) {
        fContext.MarkFontOpFailed(aItem, ifsAlreadyExists);
        return false;
    }
    fCommit.Select(foundation::Format(
                       "SELECT file_name, file_extension FROM resources WHERE collection_id = %d ORDER BY id "
                       "LIMIT 1",
                       {aItem->fCollectionId}),
                   *res, "Query failed: %s");
    // The name of the collection's lowest resource id replaces the computed one: "Foo" and ".otf"
    // give "Foo.otf". Without any row the computed name stays.
    if (res->FetchRow(row))
        preferred = row->GetFieldByIndex(0)->GetAsWideString() + row->GetFieldByIndex(1)->GetAsWideString();
    TResourceData rd;
    if (data.fResourceManager)
        rd = data.fResourceManager->GetResPathByCollectionId(*data.fDBConn, aItem->fCollectionId, folder,
                                                             preferred, true);
    // The vault holds a lone Type 1 program only: its .afm comes from beside the catalogued file.
    const bool metrics =
        rd.Path2.empty() && (rd.State == rsBlobs || rd.State == rsSaved) && AddMetrics(aItem, rd);
    bool saved = false;
    // rsBlobs means that the contents are in memory and the session has to write them, while
    // rsSaved means the file is already in the folder.
    if (rd.State == rsBlobs) {
        // A queue of one item carries the save, because the original must not take on the save
        // flag or the session's status directly.
        TFontOperatorWorkQueue save(true);
        auto* copy = save.Add(new TFontOperatorWorkQueueItem(aItem->fFontId, aItem->fOperation));
        copy->fFontName = aItem->fFontName;
        copy->fStatus = aItem->fStatus;
        copy->fToPerformFlags = fifSaveResource;
        copy->SetResourceData(rd);
        const bool result = SessionExchange(TFontOperatorExchange::Save, save);
        // Freed after the exchange whether it worked or not, including the metrics block that
        // AddMetrics may have added.
        rd.FreeBlobs();
        // Only a file the session says it wrote enters the catalogue.
        saved = result && copy->fSessionConfirmed && copy->fStatus == ifsProcessing;
        if (!saved)
            fContext.MarkFontOpFailed(aItem, result && copy->fSessionConfirmed ? copy->fStatus
                                                                               : ifsNoClientAvailable);
    } else if (rd.State == rsSaved) {
        saved = true;
    } else {
        fContext.MarkFontOpFailed(aItem, ifsNotFound);
    }
    // A metrics path returned as the second file would make AddCopiedResource look for a child row
    // and give up when none is found.
    aPath1 = rd.Path1;
    // The metrics are no catalogued file of their own.
    aPath2 = metrics ? std::string() : rd.Path2;
    return saved;
}

// Finds the .afm for a lone Type 1 program and brings it along under the new name. True means
// metrics were found and handled; false leaves the program to be saved alone.
bool TFontOperatorFileOps::AddMetrics(TFontOperatorWorkQueueItem* aItem, TResourceData& aData) {
    if (!IsType1ProgramPath(aData.Path1)) return false;
    // The metrics beside one of the collection's catalogued programs.
    std::string metrics;
    auto res = fContext.Data().fDBConn->NewResultSet();
    fCommit.Select(foundation::Format("SELECT P.path || R.file_name || R.file_extension FROM resources R, "
                                      "resource_paths P WHERE R.collection_id = %d AND R.parent_id = -1 AND "
                                      "R.available = \"Y\" AND P.id = R.file_path_id ORDER BY R.id",
                                      {aItem->fCollectionId}),
                   *res, "Query failed: %s");
    TDBRow* row;
    // Rows come in id order and the first program with metrics beside it wins. If resource 10 has
    // none and 14 has some, those of 14 are used.
    while (metrics.empty() && res->FetchRow(row))
        metrics = MetricsBeside(row->GetFieldByIndex(0)->GetAsWideString());
    if (metrics.empty()) return false;
    // Named after the saved program, not after the source metrics, so that the pair still matches
    // if the program got another name.
    const std::string target = MetricsPathFor(aData.Path1);
    // The program is already on disk, so the metrics are copied directly. A failure is only logged
    // and does not undo the saved program.
    if (aData.State == rsSaved) {
        std::error_code ec;
        std::filesystem::copy_file(metrics, target, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            LogWarning(
                foundation::SafeFormat("Could not copy the metrics \"%s\": %s", {metrics, ec.message()}));
        return true;
    }
    // Written by the session with the program, as the second file of the save.
    std::ifstream in(metrics, std::ios::binary);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(metrics, ec);
    // The limit is 16 shifted by 20 bits, 16777216 bytes, so a size that passes fits the uint32_t
    // casts below.
    if (!in || ec || size > kMaxMetricsSize) {
        LogWarning(foundation::SafeFormat("Could not read the metrics \"%s\"", {metrics}));
        return false;
    }
    aData.Blob2 = AllocResourceBlock(uint32_t(size));
    aData.Size2 = uint32_t(size);
    // A short read counts as failure, for instance if the file shrank after its size was taken.
    // The block is freed and the fields reset, so that FreeBlobs does not meet it again.
    if (!in.read(static_cast<char*>(aData.Blob2), std::streamsize(size))) {
        FreeResourceBlock(aData.Blob2);
        aData.Blob2 = nullptr;
        aData.Size2 = 0;
        LogWarning(foundation::SafeFormat("Could not read the metrics \"%s\"", {metrics}));
        return false;
    }
    // Set last, so that after a failure Path2 is still empty and the save carries one file.
    aData.Path2 = target;
    return true;
}

// Enters the saved files as new resources rows of the target folder and joins the fonts to the
// target group. Returns false if the group has no folder or a source row is missing; database
// errors raise.
bool TFontOperatorFileOps::AddCopiedResource(TFontOperatorWorkQueueItem* aItem, const std::string& aPath1,
                                             const std::string& aPath2, int64_t aCreated1,
                                             int64_t aCreated2) {
    fCommit.AcquireDBLock();
    TFontOperatorJobData& data = fContext.Data();
    TSQLite3Connection& conn = *data.fDBConn;
    auto res = conn.NewResultSet();
    fCommit.Select(foundation::Format("SELECT resource_paths_id FROM groups WHERE id=%d", {aItem->fExtraId2}),
                   *res, "Query error: %s");
    TDBRow* row;
    if (!res->FetchRow(row) || row->GetFieldByIndex(0)->GetIsNull()) return false;
    const int32_t folderId = FieldAsInt32(row->GetFieldByIndex(0));

    // The new rows are modelled on existing ones. The column order matters, as the insert reads by
    // index: 2 and 3 signatures, 8 size, 10 modified, 11 touched.
    const char* source =
        "SELECT id, collection_id, signature1, signature2, signature3, file_name, file_extension, "
        "file_full_name, file_size, file_created, file_modified, touched FROM resources WHERE "
        "collection_id=%d AND parent_id=%d LIMIT 1";
    auto main = conn.NewResultSet();
    fCommit.Select(foundation::Format(source, {aItem->fCollectionId, -1}), *main, "Query error: %s");
    TDBRow* mainRow;
    if (!main->FetchRow(mainRow)) {
        LogError("Could not find resource!");
        return false;
    }
    auto pfb = conn.NewResultSet();
    TDBRow* pfbRow = nullptr;
    // Only a catalogued pair has a second path. Its model is the row whose parent_id is the id of
    // the main row.
    if (!aPath2.empty()) {
        fCommit.Select(
            foundation::Format(source, {aItem->fCollectionId, FieldAsInt32(mainRow->GetFieldByIndex(0))}),
            *pfb, "Query error: %s");
        if (!pfb->FetchRow(pfbRow)) {
            LogError("Could not find PFB resource for PFM!");
            return false;
        }
    }
    std::unique_ptr<TDBQuery> insert(conn.NewQuery());
    if (!insert->Prepare(std::string_view(
            "INSERT INTO resources(collection_id, signature1, signature2, signature3, parent_id, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified, "
            "available, "
            "cached, touched) VALUES(:collection_id, :signature1, :signature2, :signature3, :parent_id, "
            ":file_name, :file_extension, :file_full_name, :file_path_id, :file_size, :file_created, "
            ":file_modified, :available, :cached, :touched)")))
        RaiseFmt("Failed to prepare query: %s", {conn.GetLastError()});
    // Inserts one row and returns its id. The bind calls have to follow the order of the VALUES
    // list, fifteen in all. Name and extension keep their case, while the full name and its
    // checksum use the upper-case form.
    auto add = [&](const TDBRow* aSource, const std::string& aPath, int32_t aParent, int64_t aCreated) {
        TPathInfo parts;
        parts.FromPath(aPath);
        const std::string upper = foundation::AnsiUpperCase(parts.FullName);
        insert->BindInteger(aItem->fCollectionId);
        insert->BindText(std::string_view(aSource->GetFieldByIndex(2)->GetAsWideString()));
        insert->BindInt64(aSource->GetFieldByIndex(3)->GetAsInt64());
        // The name's checksum follows the name, which need not be the source's; signed, as the
        // indexer stores and looks it up.
        insert->BindInteger(foundation::TCRC32Hash::SignedHashString(upper));
        insert->BindInteger(aParent);
        insert->BindText(std::string_view(parts.Name));
        insert->BindText(std::string_view(parts.Extension));
        insert->BindText(std::string_view(upper));
        insert->BindInteger(folderId);
        insert->BindInt64(aSource->GetFieldByIndex(8)->GetAsInt64());
        // Both callers pass 0, so file_created is not taken from the model row.
        insert->BindInt64(aCreated);
        insert->BindInt64(aSource->GetFieldByIndex(10)->GetAsInt64());
        insert->BindText(std::string_view("Y"));
        insert->BindText(std::string_view("N"));
        insert->BindInt64(aSource->GetFieldByIndex(11)->GetAsInt64());
        if (!insert->Execute(nullptr)) RaiseFmt("Failed to prepare query: %s", {conn.GetLastError()});
        // Read straight after the insert, before another one on this connection can replace it.
        return int32_t(conn.LastInsertID());
    };
    // The main file goes first because its id becomes the parent of the second: if it gets 41, the
    // second row is stored with parent_id 41. The id also stays in the item as fResourceId.
    aItem->fResourceId = add(mainRow, aPath1, -1, aCreated1);
    if (pfbRow) add(pfbRow, aPath2, aItem->fResourceId, aCreated2);
    auto join = [&](int32_t aFontId) {
        // Deleting first keeps a single membership row when the font is already in the target
        // group.
        fCommit.RunSQL(foundation::Format("DELETE FROM groups_fonts WHERE group_id = %d AND font_id = %d",
                                          {aItem->fExtraId2, aFontId}),
                       "Query error: %s");
        fCommit.RunSQL(foundation::Format("INSERT INTO groups_fonts (group_id, font_id) VALUES (%d, %d)",
                                          {aItem->fExtraId2, aFontId}),
                       "Query error: %s");
    };
    join(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        join(sub->fFontId);
    return true;
}

} // namespace service
