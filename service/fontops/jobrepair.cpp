// The font operator job's repairs of problems other parts of the service found: registry issues
// of the registry fixer and files the indexer could not read.
#include "service/fontops/job.h"

#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"

#include <filesystem>

namespace service {

// ---- Registry fix pass ----

void TFontOperatorJob::RegistryFixPass() {
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (PrepareRegFix(item)) FixRegistryIssue(item);
}

bool TFontOperatorJob::PrepareRegFix(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus == ifsSucceeded) { // the issue was gone already
        Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) {
        MarkFontOpPrepareFailed(aItem);
        return false;
    }
    if (aItem->fOldRegistryPath.find('|') != std::string::npos) aItem->fTypeKDX = 5;
    switch (aItem->fRegIssueType) {
    case 0: // "Corrupt Font"
        aItem->fToPerformFlags = fifDelFromRegistryByName | fifDeleteFromDisk;
        break;
    case 1: // "File not found"
    case 5: // "Located on network"
        aItem->fToPerformFlags = fifDelFromRegistryByName;
        break;
    case 2: // "Installed, but not loaded"
        aItem->fToPerformFlags = fifDelFromRegistryByFile;
        break;
    case 3: { // "Duplicate installed": unloaded too unless a catalogue font still uses the file
        aItem->fToPerformFlags = fifDelFromRegistryByName;
        auto res = fJobData->fDBConn->NewResultSet();
        Select(foundation::Format("SELECT 1 FROM fonts WHERE resource_id = %d", {aItem->fResourceId}), *res,
               "Query failed: %s");
        if (res->RowCount() == 0) aItem->fToPerformFlags |= fifUnload;
        break;
    }
    case 4: // "Located on network"
        aItem->fToPerformFlags = fifDelFromRegistryByName | fifUnload;
        break;
    default:
        MarkFontOpFailed(aItem, ifsNotAvailable);
        return false;
    }
    return true;
}

void TFontOperatorJob::FixRegistryIssue(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->ToPerform(fifDelFromRegistryByName)) {
        if (aItem->IsType1())
            UninstallType1ByName(aItem);
        else
            UninstallTTFByName(aItem);
    }
    if (aItem->ToPerform(fifDelFromRegistryByFile)) {
        if (aItem->IsType1()) {
            UninstallType1ByValue(aItem);
        } else {
            // Values for files in the Fonts folder hold the bare file name.
            const std::string fonts = foundation::TShellFolders::FontsFolder();
            TKeyObjects keys;
            fJobData->fRegistryCache->GetKeysTTF(aItem->fNewRegistryPath, keys);
            if (keys.empty() && StartsWithNoCase(aItem->fNewRegistryPath, fonts))
                aItem->fNewRegistryPath = aItem->fNewRegistryPath.substr(fonts.size());
            UninstallTTFByValue(aItem);
        }
    }
    // An issue whose registry steps failed stays open.
    const bool registryDone = aItem->fStatus == ifsProcessing || aItem->fStatus == ifsSucceeded;
    if (registryDone && !aItem->ToPerform(fifUnload)) MarkRegIssueFixed(aItem);
}

void TFontOperatorJob::UninstallTTFByName(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    const std::string& name = aItem->fOldRegistryName;
    // A value that is not there has nothing to remove; only a value that stays is a failure.
    bool failed = false;
    int index = cache.ListTTF().IndexOfKey(name);
    if (index >= 0) {
        if (cache.DeleteTTF(cache.ListTTF().Object(index)))
            aItem->fPerformedFlags |= fifDelFromRegistryByName;
        else
            failed = true;
    }
    index = cache.ListTTFUser().IndexOfKey(name);
    if (!failed && index >= 0 && !cache.DeleteTTFUser(cache.ListTTFUser().Object(index))) failed = true;
    if (failed) {
        RollbackRegistry(aItem);
        MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    aItem->fPerformedFlags |= fifDelFromRegistryByName;
    RemoveFromCache(aItem);
    if (!aItem->ToPerform(fifUnload)) Succeeded(aItem, 1);
}

void TFontOperatorJob::UninstallType1ByName(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fJobData->fRegistryCache;
    const std::string& name = aItem->fOldRegistryName;
    if (cache.ListType1().IndexOfKey(name) >= 0 && !cache.DeleteType1(name)) {
        MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    aItem->fPerformedFlags |= fifDelFromRegistryByName;
    RemoveFromCache(aItem);
    if (!aItem->ToPerform(fifUnload)) Succeeded(aItem, 1);
}

void TFontOperatorJob::MarkRegIssueFixed(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    RunSQL(foundation::Format("DELETE FROM registry_fixer_issues WHERE id = %d", {aItem->fExtraId}),
           "Query failed: %s");
    // Issues of unreadable or missing files name a resources_error row, not a resource.
    if (aItem->fOperation == foRegistryFix && aItem->fRegIssueType >= 2) {
        std::vector<int32_t> fonts;
        auto res = fJobData->fDBConn->NewResultSet();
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
    if (aItem->fStatus != ifsSucceeded) Succeeded(aItem, 1);
    if (fJobData->fOperatorStatus) fJobData->fOperatorStatus->SetLastFont(aItem->fFontName, 0);
}

// ---- Unreadable files ----

void TFontOperatorJob::RemoveErrResPass() {
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (PrepareErrRes(item)) RemoveErrorFile(item);
}

bool TFontOperatorJob::PrepareErrRes(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus == ifsSucceeded) { // no such row any more
        Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) {
        MarkFontOpPrepareFailed(aItem);
        return false;
    }
    aItem->fToPerformFlags = fifDeleteFromDisk | fifDeleteResourceFromDB;
    return true;
}

void TFontOperatorJob::RemoveErrorFile(TFontOperatorWorkQueueItem* aItem) {
    const std::string& path = aItem->fOldRegistryPath;
    // Files the service cannot delete stay for the session's remote delete pass.
    if (!aItem->ToPerform(fifDeleteFromDisk) || IsNetworkPath(path) || !DeleteFileRetry(path)) return;
    std::filesystem::path file(path);
    if (foundation::AnsiUpperCase(file.extension().string()) == ".PFM")
        DeleteFileRetry(file.replace_extension(".pfb").string());
    aItem->fPerformedFlags |= fifDeleteFromDisk;
    MarkErrResRemoved(aItem);
}

void TFontOperatorJob::RemoteDeletePass() {
    TFontOperatorWorkQueue remote(false);
    for (TFontOperatorWorkQueueItem* item : *fWorkQueue)
        if (item->fStatus == ifsProcessing && item->ToPerform(fifDeleteFromDisk)) remote.Add(item);
    if (remote.Count() > 0) SessionExchange(TExchange::Delete, remote);
}

void TFontOperatorJob::MarkErrResRemoved(TFontOperatorWorkQueueItem* aItem) {
    AcquireDBLock();
    RunSQL(foundation::Format("DELETE FROM resources_error WHERE id = %d", {aItem->fResourceId}),
           "Query failed: %s");
    Succeeded(aItem, 1);
}

} // namespace service
