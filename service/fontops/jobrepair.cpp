#include "service/fontops/jobrepair.h"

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

void TFontOperatorRepair::RegistryFixPass() {
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (PrepareRegFix(item)) FixRegistryIssue(item);
}

bool TFontOperatorRepair::PrepareRegFix(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus == ifsSucceeded) { // the issue was gone already
        fContext.Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) {
        fContext.MarkFontOpPrepareFailed(aItem);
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
        auto res = fContext.Data().fDBConn->NewResultSet();
        fCommit.Select(foundation::Format("SELECT 1 FROM fonts WHERE resource_id = %d", {aItem->fResourceId}),
                       *res, "Query failed: %s");
        if (res->RowCount() == 0) aItem->fToPerformFlags |= fifUnload;
        break;
    }
    case 4: // "Located on network"
        aItem->fToPerformFlags = fifDelFromRegistryByName | fifUnload;
        break;
    default:
        fContext.MarkFontOpFailed(aItem, ifsNotAvailable);
        return false;
    }
    return true;
}

void TFontOperatorRepair::FixRegistryIssue(TFontOperatorWorkQueueItem* aItem) {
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
            fContext.Data().fRegistryCache->GetKeysTTF(aItem->fNewRegistryPath, keys);
            if (keys.empty() && StartsWithNoCase(aItem->fNewRegistryPath, fonts))
                aItem->fNewRegistryPath = aItem->fNewRegistryPath.substr(fonts.size());
            UninstallTTFByValue(aItem);
        }
    }
    // An issue whose registry steps failed stays open.
    const bool registryDone = aItem->fStatus == ifsProcessing || aItem->fStatus == ifsSucceeded;
    if (registryDone && !aItem->ToPerform(fifUnload)) fCommit.MarkRegIssueFixed(aItem);
}

void TFontOperatorRepair::UninstallTTFByName(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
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
        fContext.MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    aItem->fPerformedFlags |= fifDelFromRegistryByName;
    RemoveFromCache(aItem);
    if (!aItem->ToPerform(fifUnload)) fContext.Succeeded(aItem, 1);
}

void TFontOperatorRepair::UninstallType1ByName(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    const std::string& name = aItem->fOldRegistryName;
    if (cache.ListType1().IndexOfKey(name) >= 0 && !cache.DeleteType1(name)) {
        fContext.MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    aItem->fPerformedFlags |= fifDelFromRegistryByName;
    RemoveFromCache(aItem);
    if (!aItem->ToPerform(fifUnload)) fContext.Succeeded(aItem, 1);
}

// ---- Unreadable files ----

void TFontOperatorRepair::RemoveErrResPass() {
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (PrepareErrRes(item)) RemoveErrorFile(item);
}

bool TFontOperatorRepair::PrepareErrRes(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->fStatus == ifsSucceeded) { // no such row any more
        fContext.Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) {
        fContext.MarkFontOpPrepareFailed(aItem);
        return false;
    }
    aItem->fToPerformFlags = fifDeleteFromDisk | fifDeleteResourceFromDB;
    return true;
}

void TFontOperatorRepair::RemoveErrorFile(TFontOperatorWorkQueueItem* aItem) {
    const std::string& path = aItem->fOldRegistryPath;
    // Files the service cannot delete stay for the session's remote delete pass.
    if (!aItem->ToPerform(fifDeleteFromDisk) || IsNetworkPath(path) || !DeleteFileRetry(path)) return;
    std::filesystem::path file(path);
    if (foundation::AnsiUpperCase(file.extension().string()) == ".PFM")
        DeleteFileRetry(file.replace_extension(".pfb").string());
    // A lone Type 1 program's metrics go with it, as a .pfb goes with its .pfm.
    else if (const std::string metrics = MetricsBeside(path); !metrics.empty())
        DeleteFileRetry(metrics);
    aItem->fPerformedFlags |= fifDeleteFromDisk;
    fCommit.MarkErrResRemoved(aItem);
}

void TFontOperatorRepair::RemoteDeletePass() {
    TFontOperatorWorkQueue remote(false);
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (item->fStatus == ifsProcessing && item->ToPerform(fifDeleteFromDisk)) remote.Add(item);
    if (remote.Count() > 0) SessionExchange(TFontOperatorExchange::Delete, remote);
}

} // namespace service
