// The fonts of the font cache and the four workers that load them. Fonts are asked for by
// collection id; their data come from the preview generator module, they load as private fonts of
// the process, and the least recently used ones are evicted when the cache grows past its limit.
#pragma once

#include "app/client/fontcacheitem.h"
#include "app/client/fontcachejob.h"
#include "app/client/previewgenerator.h"
#include "foundation/cardinallist.h"
#include "foundation/synchronisation.h"
#include "foundation/threadpool.h"

#include <memory>
#include <vector>

namespace app {

FOUNDATION_EXCEPTION(EFontCacheException, ELettrixClientModuleException);

// The eviction order: referenced items first (most references first), then unreferenced ones from
// the most to the least recently used, failed items last.
class TFontCacheSorter {
public:
    int Compare(const TFontCacheItem& aA, const TFontCacheItem& aB) const;
};

using TFontCacheItemList = std::vector<std::unique_ptr<TFontCacheItem>>;

class TFontCachePool : public foundation::TThreadPool {
public:
    // aGenerator is the module the font data are asked from; it outlives the pool.
    TFontCachePool(uint32_t aPoolSize, TLettrixPreviewGenerator& aGenerator);
    ~TFontCachePool() override;
    FOUNDATION_CLASS(TFontCachePool, EFontCacheException, "FontCache");
    void BeforeDestruction() override;

    TFontCacheQueryInfo CacheAndRef(uint32_t aCollectionId, const std::string& aFullFontName,
                                    service::TFontType aFontType);
    void Cache(uint32_t aCollectionId, const std::string& aFullFontName, service::TFontType aFontType);
    // The faces of one collection (the members of a font collection file, the named instances of
    // a variable font) share its id: aFullFontName tells them apart; "" takes the latest of them.
    TFontCacheQueryInfo QueryCache(uint32_t aCollectionId, const std::string& aFullFontName = {});
    TFontCacheQueryInfo Ref(uint32_t aCollectionId, const std::string& aFullFontName = {});
    void UnRef(uint32_t aCollectionId, const std::string& aFullFontName = {});
    void Unload(uint32_t aCollectionId);
    void Flush(const foundation::TCardinalList& aCollectionIds);
    void Flush();
    void RegisterNotifier(const TFontCacheReadyEvent& aNotifier) { fReadyEvents.Add(aNotifier); }
    void UnRegisterNotifier(const TFontCacheReadyEvent& aNotifier) { fReadyEvents.Remove(aNotifier); }
    int NotifierCount() const { return fReadyEvents.Count(); }

    bool SafeMode() const { return fSafeMode; }
    TFontComplexity FontComplexity() const { return fFontComplexity; }
    void SetFontComplexity(TFontComplexity aValue);
    int Count();
    int32_t MaxSize() const { return fMaxSize; }
    // The limit from the machine's memory is set at creation; tests set their own.
    void SetMaxSize(int32_t aValue) { fMaxSize = aValue; }
    uint32_t TotalMemory();
    // The lock count of the item, -1 when there is none.
    int32_t LockCountOf(uint32_t aCollectionId, const std::string& aFullFontName = {});
    // The limit for a machine: 100 per whole GiB plus 200, or under heavy use 50 per whole GiB
    // available plus 50; at most 500.
    static int32_t SizeLimit(uint64_t aPhysicalTotal, uint64_t aPhysicalAvailable);

    bool JobCanStart(foundation::TPoolJob& aJob) override;
    void PoolFinished() override;

protected:
    void TerminatedSet() override;
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;

private:
    TFontCacheQueryInfo DoCache(uint32_t aCollectionId, const std::string& aFullFontName,
                                service::TFontType aFontType, bool aRef);
    // The item with that collection id, searching from the last; under the list lock.
    TFontCacheItem* Find(uint32_t aCollectionId, const std::string& aFullFontName = {},
                         int* aIndex = nullptr);
    int32_t NextUse() { return ++fCounter; }
    void RemoveItem(int aIndex);
    void Evict();
    // Runs the listeners on the main thread.
    void SyncDone();
    void RunListeners();
    // The preview generator module's reply, on the main thread.
    void PreviewReady(TLettrixPreviewGeneratorReadyParms& aParms, bool& aAccepted);
    TLettrixPreviewGeneratorReadyCallback PreviewCallback() {
        return TLettrixPreviewGeneratorReadyCallback::Of<&TFontCachePool::PreviewReady>(this);
    }

    TLettrixPreviewGenerator& fGenerator;
    bool fSafeMode = false;
    int32_t fCounter = 0;
    uint32_t fJobCounter = 0;
    TFontCacheItemList fItemList;
    foundation::TCriticalSection fListLock{"TFontCache.Create:fListLock"};
    int32_t fMaxSize = 500;
    TFontCacheReadyEvents fReadyEvents;
    TFontCacheSorter fSorter;
    uint32_t fTotalMemory = 0;
    TFontComplexity fFontComplexity = tfcAcceptNormal;
    uint32_t fMaxSpeed = 40;
};

} // namespace app
