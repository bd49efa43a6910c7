#include "service/fontops/jobactivation.h"

#include "service/fontops/activecache.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/jobprepare.h"
#include "service/fontops/request.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"

namespace service {

using foundation::TShellFolders;

namespace {

const char* const kProtectedNames[] = {
    "ARIAL",   "CALIBRI",           "CAMBRIA",  "CONSOLAS",       "COURIER NEW",       "GEORGIA",
    "MARLETT", "SEGOE MDL2 ASSETS", "SEGOE UI", "SEGOE UI EMOJI", "SEGOE UI HISTORIC", "SEGOE UI SYMBOL",
    "TAHOMA",  "TIMES NEW ROMAN",   "VERDANA"};

} // namespace

void TFontOperatorActivation::InstallPass() {
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue) {
        if (item->fParent) continue;
        if (CanFontInstall(item)) {
            if (item->IsType1Pair())
                InstallType1(item);
            else
                InstallTTF(item);
        } else if (item->ToPerform(fifDeleteFromDiskIfInstallFails)) {
            DeleteFileRetry(item->fNewRegistryPath);
            const std::string metrics = MetricsBeside(item->fNewRegistryPath);
            if (!metrics.empty()) DeleteFileRetry(metrics);
        }
    }
}

bool TFontOperatorActivation::CanFontInstall(TFontOperatorWorkQueueItem* aItem) {
    fContext.PreCheck(aItem);
    if (aItem->fFontId == -1) {
        fContext.MarkFontOpFailed(aItem, ifsNotFound);
        return false;
    }
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    TActiveCacheItem* cached;
    if (!fContext.Data().fActiveCache->InCache(aItem->fFontName, cached)) {
        aItem->fToPerformFlags = fifAddToRegistry | fifLoad;
        return true;
    }
    if (cached->FontId != aItem->fFontId) {
        fContext.MarkFontOpFailed(aItem,
                                  (cached->Status & asInstalled) ? ifsSimilarInstalled : ifsSimilarLoaded);
        return false;
    }
    if (cached->Status == asInstalled) {
        aItem->fToPerformFlags = fifLoad;
        return false;
    }
    if (cached->Status == asLoaded) {
        aItem->fToPerformFlags = fifAddToRegistry | fifLoad | fifUnload;
        return true;
    }
    fContext.Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
    return false;
}

void TFontOperatorActivation::InstallTTF(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    std::string fonts = TShellFolders::FontsFolder();
    if (StartsWithNoCase(aItem->fNewRegistryPath, fonts))
        aItem->fNewRegistryPath = aItem->fNewRegistryPath.substr(fonts.size());
    std::string name = aItem->fNewRegistryName + " (TrueType)";
    cache.GetUniqueTTFKeyName(name);
    aItem->fNewRegistryName = name;
    if (!cache.AddTTF(name, aItem->fNewRegistryPath)) {
        fContext.MarkFontOpFailed(aItem, ifsInstallFailed);
        DeleteInstallCopy(aItem);
        return;
    }
    aItem->fPerformedFlags |= fifAddToRegistry;
    AddToCache(aItem, asInstalled | asLoaded);
    if (!aItem->ToPerform(fifLoad)) fContext.Succeeded(aItem, 1);
}

void TFontOperatorActivation::InstallType1(TFontOperatorWorkQueueItem* aItem) {
    TFontRegistryCache& cache = *fContext.Data().fRegistryCache;
    std::string name = foundation::Replace(aItem->fFontName, "-", " ", 1);
    cache.GetUniqueType1KeyName(name);
    aItem->fNewRegistryName = name;
    if (!cache.AddType1(name, aItem->fNewRegistryPath)) {
        fContext.MarkFontOpFailed(aItem, ifsInstallFailed);
        DeleteInstallCopy(aItem);
        return;
    }
    aItem->fPerformedFlags |= fifAddToRegistry;
    AddToCache(aItem, asInstalled | asLoaded);
    if (!aItem->ToPerform(fifLoad)) fContext.Succeeded(aItem, 1);
}

void TFontOperatorActivation::SmartUninstallPass() {
    auto others = std::make_unique<TFontOperatorWorkQueue>(true);
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue) {
        if (item->fParent) continue;
        fContext.PreCheck(item);
        if (item->fFontId == -1) {
            fContext.MarkFontOpFailed(item, ifsNotFound);
            continue;
        }
        TActiveCacheItem* cached;
        if (fContext.Data().fActiveCache->InCache(item->fFontName, cached) &&
            cached->FontId != item->fFontId && !fContext.fWorkQueue->Contains(cached->FontId) &&
            !others->Contains(cached->FontId)) {
            auto* other = others->Add(new TFontOperatorWorkQueueItem(cached->FontId, foUninstall));
            other->fFontName = item->fFontName;
        }
    }
    if (others->Count() == 0) return;
    TFontOperatorRequest& request = fContext.Request();
    request.fOperation = foUninstall;
    std::swap(fContext.fWorkQueue, others);
    try {
        fPrepare.PrepareWorkQueue();
        UninstallPass();
        fContext.SendFeedback();
        UnloadPass();
    } catch (...) {
        std::swap(fContext.fWorkQueue, others);
        fContext.fExtraQueues.push_back(std::move(others));
        request.fOperation = foInstallSmart;
        throw;
    }
    std::swap(fContext.fWorkQueue, others);
    fContext.fExtraQueues.push_back(std::move(others));
    request.fOperation = foInstallSmart;
}

void TFontOperatorActivation::LoadRequestPass() {
    TFontOperatorWorkQueue load(false);
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue)
        if (!item->fParent && CanFontLoad(item)) {
            AddToCache(item, asLoaded);
            load.Add(item);
        }
    if (load.Count() > 0) SessionExchange(TFontOperatorExchange::Load, load);
}

bool TFontOperatorActivation::CanFontLoad(TFontOperatorWorkQueueItem* aItem) {
    fContext.PreCheck(aItem);
    if (aItem->fFontId == -1) {
        fContext.MarkFontOpFailed(aItem, ifsNotFound);
        return false;
    }
    if (aItem->fStatus != ifsProcessing && aItem->fStatus != ifsSucceeded) return false;
    TActiveCacheItem* cached;
    if (fContext.Data().fActiveCache->InCache(aItem->fFontName, cached)) {
        if (cached->FontId != aItem->fFontId) {
            fContext.MarkFontOpFailed(aItem, ifsSimilarLoaded);
            return false;
        }
        if (cached->Status == asLoaded) {
            fContext.Succeeded(aItem, 1 + int32_t(aItem->fSubItems.size()));
            return false;
        }
        if (cached->Status != asInstalled) {
            fContext.Succeeded(aItem, 1);
            return false;
        }
    }
    aItem->fToPerformFlags |= fifLoad;
    return true;
}

void TFontOperatorActivation::UninstallPass() {
    for (TFontOperatorWorkQueueItem* item : *fContext.fWorkQueue) {
        if (item->fParent || !CanFontUninstall(item)) continue;
        if (item->IsType1Pair())
            UninstallType1ByValue(item);
        else
            UninstallTTFByValue(item);
    }
}

bool TFontOperatorActivation::CanFontUninstall(TFontOperatorWorkQueueItem* aItem) {
    fContext.PreCheck(aItem);
    if (aItem->fStatus == ifsSucceeded) {
        fContext.Succeeded(aItem, 1);
        return false;
    }
    if (aItem->fStatus != ifsProcessing) return false;
    std::string upper = foundation::AnsiUpperCase(aItem->fFontName);
    for (const char* name : kProtectedNames)
        if (upper == name) {
            fContext.MarkFontOpFailed(aItem, ifsSysProtected);
            return false;
        }
    aItem->fToPerformFlags = fifDelFromRegistryByFile | fifUnload;
    return true;
}

} // namespace service
