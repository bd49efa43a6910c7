/*
 * Settles the items of a font operation against the session, the registry cache, the active cache
 * and the disk. LoadPass and UnloadPass gather the items still in ifsProcessing and hand them to
 * SessionExchange, which turns each answer into a commit, a failure or a rollback. The two kinds
 * of flags on an item carry the state between these steps: fToPerformFlags says what is still due,
 * and fPerformedFlags says what was done and so what a rollback has to undo. The uninstall methods
 * come before the unload pass, since they set the delete flag that the unload exchange acts on.
 */
#include "service/fontops/jobpass.h"

#include "service/fontops/activecache.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/registrycache.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/fonts.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace service {

using foundation::TShellFolders;

// Settling works in three grades: no confirmation gives ifsNoClientAvailable, a confirmation with
// a changed status gives that status as the failure, and a status still at ifsProcessing means
// success and goes to the commit object.
bool TFontOperatorJobPass::SessionExchange(TFontOperatorExchange aKind, TFontOperatorWorkQueue& aQueue) {
    const bool result = fSession.Run(aKind, aQueue);
    // A save's items are judged by the copy that asked for it.
    if (aKind == TFontOperatorExchange::Save) return result;
    uint32_t op = fContext.Operation();
    for (TFontOperatorWorkQueueItem* item : aQueue) {
        // Both parts are needed: if the run as a whole failed, an item counts as unanswered even
        // when its own confirmation is set.
        bool done = result && item->fSessionConfirmed;
        switch (aKind) {
        case TFontOperatorExchange::Load:
            if (!done) {
                RollbackItem(item);
                fContext.MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                fContext.MarkFontOpFailed(item, item->fStatus);
                RollbackItem(item);
            } else {
                // The second argument tells a plain load from an install, which passes through
                // this same exchange.
                fCommit.MarkFontActive(item, op == foLoad);
            }
            break;
        case TFontOperatorExchange::Unload:
            if (!done) {
                fContext.MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                fContext.MarkFontOpFailed(item, item->fStatus);
                RollbackItem(item);
            } else {
                // The files go only after the session has confirmed the unload. Deleting them
                // earlier would lose the font when the session refuses, as the rollback restores
                // registry values but not files.
                if (item->ToPerform(fifDeleteFromDisk)) DeleteFontFiles(item);
                if (op == foRegistryFix)
                    fCommit.MarkRegIssueFixed(item);
                else
                    fCommit.MarkFontInactive(item);
            }
            break;
        case TFontOperatorExchange::Delete:
            if (!done) {
                RollbackItem(item);
                fContext.MarkFontOpFailed(item, ifsNoClientAvailable);
            } else if (item->fStatus != ifsProcessing) {
                fContext.MarkFontOpFailed(item, item->fStatus);
            } else {
                fCommit.MarkErrResRemoved(item);
            }
            break;
        case TFontOperatorExchange::Save:
            break;
        }
    }
    return result;
}

// Undoes what the item's flags record. An item that never touched the registry and has no install
// copy comes through unchanged.
void TFontOperatorJobPass::RollbackItem(TFontOperatorWorkQueueItem* aItem) {
    if (aItem->Performed(fifAddToRegistry | fifDelFromRegistryByName | fifDelFromRegistryByFile))
        RollbackRegistry(aItem);
    DeleteInstallCopy(aItem);
}

void TFontOperatorJobPass::DeleteInstallCopy(TFontOperatorWorkQueueItem* aItem) {
    // A copy written into the Fonts folder for this install goes when the install does not happen.
    uint32_t op = fContext.Operation();
    // A load sets fifResFromVault too, for its temporary copy, so the flag alone does not prove
    // that this is an install copy. The folder test below is a second guard: a path outside the
    // Fonts folder is left on disk.
    if ((op != foInstall && op != foInstallSmart) || !aItem->Performed(fifResFromVault)) return;
    std::string first, second;
    SplitType1Paths(aItem->fAbsolutePath, first, second);
    if (!StartsWithNoCase(first, TShellFolders::FontsFolder())) return;
    const std::string metrics = MetricsBeside(first);
    DeleteFileRetry(first);
    if (!second.empty()) DeleteFileRetry(second);
    if (!metrics.empty()) DeleteFileRetry(metrics);
}

// The added value is removed before the old one is restored. If both have the same name, the
// opposite order would delete the value just written back.
void TFontOperatorJobPass::RollbackRegistry(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    if (aItem->Performed(fifAddToRegistry)) {
        if (aItem->IsType1Pair())
            cache.DeleteType1(aItem->fNewRegistryName);
        else
            cache.DeleteTTFByName(aItem->fNewRegistryName);
        // Clearing the bit once its step is undone lets this be called again for the same item
        // without repeating the work. The old values below are treated the same way.
        aItem->fPerformedFlags &= TFontOperationFlags(~fifAddToRegistry);
    }
    for (TFontOperationFlags flag :
         {TFontOperationFlags(fifDelFromRegistryByName), TFontOperationFlags(fifDelFromRegistryByFile)}) {
        if (!aItem->Performed(flag)) continue;
        if (aItem->IsType1Pair())
            cache.AddType1(aItem->fOldRegistryName, aItem->fOldRegistryPath);
        else
            cache.AddTTF(aItem->fOldRegistryName, aItem->fOldRegistryPath);
        aItem->fPerformedFlags &= TFontOperationFlags(~flag);
    }
}

void TFontOperatorJobPass::LoadPass() {
    TFontOperatorWorkQueue load(false);
    // An item with fParent set is a face of a collection that another item already represents, so
    // it is left out: the parent brings its sub-items along, and the shared file is sent once.
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (!item->fParent && item->fStatus == ifsProcessing && item->ToPerform(fifLoad)) {
            AddToCache(item, asLoaded);
            load.Add(item);
        }
    // With nothing gathered the session is not run at all.
    if (load.Count() > 0) SessionExchange(TFontOperatorExchange::Load, load);
}

void TFontOperatorJobPass::UnloadPass() {
    TFontOperatorWorkQueue unload(false);
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (!item->fParent && item->fStatus == ifsProcessing && item->ToPerform(fifUnload)) {
            // The cache entry goes before the session is asked, and the exchange afterwards
            // settles the item by the answer.
            RemoveFromCache(item);
            unload.Add(item);
        }
    if (unload.Count() > 0) SessionExchange(TFontOperatorExchange::Unload, unload);
}

void TFontOperatorJobPass::DeleteFontFiles(TFontOperatorWorkQueueItem* aItem) {
    std::string first, second;
    SplitType1Paths(aItem->fAbsolutePath, first, second);
    // A lone Type 1 program's metrics go with it.
    const std::string metrics = MetricsBeside(first);
    // For a plain TrueType file just the first path is filled. A pair fills the first two, and a
    // lone program with an .afm fills the first and the last.
    for (const std::string& path : {first, second, metrics}) {
        if (path.empty()) continue;
        if (!DeleteFileRetry(path))
            LogWarning(foundation::SafeFormat("--- WARN --- Failed to delete file \"%s\" because : %s",
                                              {path, std::string(std::strerror(errno))}));
    }
    aItem->fPerformedFlags |= fifDeleteFromDisk;
}

// A path that access() does not find counts as deleted, so asking twice for the same file
// succeeds. Otherwise it tries three times in a row without a pause, logging each failed try, and
// returns false if the file is still there.
bool TFontOperatorJobPass::DeleteFileRetry(const std::string& aPath) {
    if (::access(aPath.c_str(), F_OK) != 0) return true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (::unlink(aPath.c_str()) == 0) return true;
        LogWarning(foundation::SafeFormat("Failed %d! to delete file! \"%s\" because: %s",
                                          {attempt, aPath, std::string(std::strerror(errno))}));
    }
    return false;
}

void TFontOperatorJobPass::AddToCache(TFontOperatorWorkQueueItem* aItem, uint32_t aState) {
    TFontOperatorActiveCache& cache = *fContext.Data().fActiveCache;
    cache.Add(aItem->fFontId, uint32_t(aItem->fTypeKDX), aState, aItem->fFontName, uint32_t(aItem->fVersion));
    // The other faces of a collection are entered under their own id, name and version but with
    // the parent's type and state, since they share one file and become active together.
    for (const auto& sub : aItem->fSubItems)
        cache.Add(sub->fFontId, uint32_t(aItem->fTypeKDX), aState, sub->fName, uint32_t(sub->fVersion));
    aItem->fPerformedFlags |= fifAddToCache;
}

void TFontOperatorJobPass::RemoveFromCache(TFontOperatorWorkQueueItem* aItem) {
    TFontOperatorActiveCache& cache = *fContext.Data().fActiveCache;
    cache.Del(aItem->fFontId);
    for (const auto& sub : aItem->fSubItems)
        cache.Del(sub->fFontId);
    aItem->fPerformedFlags |= fifDelFromCache;
}

// Looks up the registry by file path instead of by name, so a file registered under several names
// loses each of them. It relies on fNewRegistryPath, which the prepare phase sets to the item's
// final path.
void TFontOperatorJobPass::UninstallTTFByValue(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    bool found = false, failed = false;
    bool inFonts = StartsWithNoCase(aItem->fAbsolutePath, TShellFolders::FontsFolder());
    // A file of the desktop's font folders stays installed while it is there, so uninstalling it
    // removes it; one the service may not remove (a package's) leaves everything as it was.
    if (platform::IsFollowedFontFile(aItem->fAbsolutePath)) {
        // This test comes before any registry value is touched, so a refusal leaves nothing to
        // roll back.
        if (!platform::MayRemoveFile(aItem->fAbsolutePath)) {
            fContext.MarkFontOpFailed(aItem, ifsDeleteAccessDenied);
            return;
        }
        inFonts = true;
        aItem->fToPerformFlags |= fifDeleteFromDisk;
    }
    cache.GetKeysTTF(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        if (inFonts) aItem->fToPerformFlags |= fifDeleteFromDisk;
        // The name is copied out first because it is still needed after the key has been given to
        // DeleteTTF.
        std::string name = key->fKey;
        if (!cache.DeleteTTF(key)) {
            // One failure does not stop the loop: the remaining keys are still tried, and
            // FinishUninstall judges the result as a whole.
            failed = true;
            continue;
        }
        aItem->fPerformedFlags |= fifDelFromRegistryByFile;
        aItem->fOldRegistryName = name;
        aItem->fOldRegistryPath = aItem->fNewRegistryPath;
    }
    cache.GetKeysTTFUser(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        aItem->fToPerformFlags |= fifDeleteFromDiskUser;
        if (!cache.DeleteTTFUser(key)) failed = true;
    }
    fKeyList.clear();
    FinishUninstall(aItem, found, failed);
}

void TFontOperatorJobPass::UninstallType1ByValue(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    bool found = false, failed = false;
    // The copy kept in the Fonts folder goes with the font, as for TrueType files.
    bool inFonts = StartsWithNoCase(aItem->fAbsolutePath, TShellFolders::FontsFolder());
    // For a pair the path searched for is the joined form, such as "x.pfm|x.pfb", as the prepare
    // phase built it.
    cache.GetKeysType1(aItem->fNewRegistryPath, fKeyList);
    for (TKeyObject* key : fKeyList) {
        found = true;
        if (inFonts) aItem->fToPerformFlags |= fifDeleteFromDisk;
        std::string name = key->fKey;
        if (!cache.DeleteType1(name)) {
            failed = true;
            continue;
        }
        aItem->fPerformedFlags |= fifDelFromRegistryByFile;
        aItem->fOldRegistryName = name;
        aItem->fOldRegistryPath = aItem->fNewRegistryPath;
    }
    fKeyList.clear();
    FinishUninstall(aItem, found, failed);
}

// Failure is settled before the cache is touched, so a font whose uninstall failed keeps its cache
// entry.
void TFontOperatorJobPass::FinishUninstall(TFontOperatorWorkQueueItem* aItem, bool aFound, bool aFailed) {
    if (!aFound) return; // nothing registered: the unload pass still unloads it
    if (aFailed) {
        // The values that did go are written back; the caller hears of the failure.
        RollbackRegistry(aItem);
        fContext.MarkFontOpFailed(aItem, ifsUninstallFailed);
        return;
    }
    RemoveFromCache(aItem);
    // An item that still has to be unloaded stays in ifsProcessing, which is what UnloadPass looks
    // for. Without that step there is nothing left to wait for, and it succeeds here.
    if (!aItem->ToPerform(fifUnload)) fContext.Succeeded(aItem, 1);
}

} // namespace service
