/*
 * Keeps a bounded list of fonts loaded for this process. DoCache adds an item and requests its
 * data, PreviewReady attaches the data and queues a job, JobCanStart makes room before a worker
 * loads the font, and JobFinished records the outcome. fListLock guards the list and its items,
 * and the listeners are called after this code has released it. Jobs hold plain pointers to their
 * items, so Evict and Flush leave queued items alone.
 */
#include "app/client/fontcachepool.h"

#include "foundation/exceptionhandler.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace app {

using foundation::TCriticalSection;
using foundation::TLockGuard;

// Puts what is most worth keeping first: failed items go last, then more references win, then the
// later use. With equal references, Touched 9 comes before 5. Two failed items give 1 both ways,
// which the sort's test for below 0 reads as equal.
int TFontCacheSorter::Compare(const TFontCacheItem& aA, const TFontCacheItem& aB) const {
    if (&aA == &aB) return 0;
    if (aA.Status == fcisError) return 1;
    if (aB.Status == fcisError) return -1;
    if (aA.fLockCount != aB.fLockCount) return aB.fLockCount - aA.fLockCount;
    return aB.Touched - aA.Touched;
}

// The result is a number of fonts, not of bytes. With 16 GB in all and 10 free, 16 * 100 + 200 is
// 1800, cut to 500. With only 4 free, more than half is in use, and the limit is 4 * 50 + 50, or
// 250. The shift drops fractions of a GB.
int32_t TFontCachePool::SizeLimit(uint64_t aPhysicalTotal, uint64_t aPhysicalAvailable) {
    int64_t limit = int64_t(aPhysicalTotal >> 30) * 100 + 200;
    // The min keeps the unsigned difference from wrapping should more memory be reported free than
    // exists.
    if ((aPhysicalTotal - std::min(aPhysicalAvailable, aPhysicalTotal)) * 2 > aPhysicalTotal)
        limit = int64_t(aPhysicalAvailable >> 30) * 50 + 50;
    return int32_t(std::min<int64_t>(limit, 500));
}

TFontCachePool::TFontCachePool(uint32_t aPoolSize, TLettrixPreviewGenerator& aGenerator)
    : TThreadPool(aPoolSize, 0), fGenerator(aGenerator) {
    fAutoStart = true;
    SetFontComplexity(tfcAcceptNormal);
    platform::TMemoryStatus memory;
    if (platform::GetMemoryStatus(memory))
        fMaxSize = SizeLimit(memory.PhysicalTotal, memory.PhysicalAvailable);
    LogStringFmt("TFontCache.MaxSize %d", {fMaxSize});
    // Written by the service configuration utility; read only here.
    try {
        platform::TRegistry reg(platform::TRegHive::CurrentUser);
        if (reg.OpenKey("Software\\Orvendal\\Lettrix", true) && reg.ValueExists("SafeMode")) {
            // In safe mode DoCache refuses every font before touching the list or the generator.
            if (auto value = reg.ReadInteger("SafeMode")) fSafeMode = *value != 0;
        }
    } catch (const std::exception&) {
        fSafeMode = false;
    }
}

TFontCachePool::~TFontCachePool() = default;

void TFontCachePool::BeforeDestruction() {
    // The workers and the queued jobs go first: a queued job points at its item.
    TThreadPool::BeforeDestruction();
    TLockGuard<TCriticalSection> lock(fListLock);
    fItemList.clear();
}

void TFontCachePool::SetFontComplexity(TFontComplexity aValue) {
    static constexpr uint32_t kSpeeds[] = {1000, 100, 40, 10};
    fFontComplexity = aValue;
    // A higher complexity gives a lower number: 0 gives 1000, 3 gives 10. Values above 3 use the
    // last entry.
    fMaxSpeed = kSpeeds[std::min<int>(aValue, 3)];
}

int TFontCachePool::Count() {
    TLockGuard<TCriticalSection> lock(fListLock);
    return int(fItemList.size());
}

uint32_t TFontCachePool::TotalMemory() {
    TLockGuard<TCriticalSection> lock(fListLock);
    return fTotalMemory;
}

int32_t TFontCachePool::LockCountOf(uint32_t aCollectionId, const std::string& aFullFontName) {
    TLockGuard<TCriticalSection> lock(fListLock);
    TFontCacheItem* item = Find(aCollectionId, aFullFontName);
    // -1 tells a missing font from one that is present without references.
    return item ? item->fLockCount : -1;
}

// The caller must hold fListLock, and the pointer is good only while it does. An empty name
// matches any face of the collection; the one nearest the list's end is taken, and that can change
// when Evict sorts.
TFontCacheItem* TFontCachePool::Find(uint32_t aCollectionId, const std::string& aFullFontName, int* aIndex) {
    for (int i = int(fItemList.size()) - 1; i >= 0; --i)
        if (fItemList[size_t(i)]->CollectionId == aCollectionId &&
            (aFullFontName.empty() || fItemList[size_t(i)]->FullFontNameOrg == aFullFontName)) {
            if (aIndex) *aIndex = i;
            return fItemList[size_t(i)].get();
        }
    return nullptr;
}

TFontCacheQueryInfo TFontCachePool::CacheAndRef(uint32_t aCollectionId, const std::string& aFullFontName,
                                                service::TFontType aFontType) {
    return DoCache(aCollectionId, aFullFontName, aFontType, true);
}

void TFontCachePool::Cache(uint32_t aCollectionId, const std::string& aFullFontName,
                           service::TFontType aFontType) {
    DoCache(aCollectionId, aFullFontName, aFontType, false);
}

TFontCacheQueryInfo TFontCachePool::DoCache(uint32_t aCollectionId, const std::string& aFullFontName,
                                            service::TFontType aFontType, bool aRef) {
    TFontCacheQueryInfo result;
    if (fSafeMode) {
        result.Status = cqrNotCachedFailure;
        return result;
    }
    result.Status = cqrNotCachedPending;
    TLockGuard<TCriticalSection> lock(fListLock);
    // A font already in the list is not requested again, even if it failed. Only a caller that
    // takes a reference gets its real status; Cache ignores the result.
    if (TFontCacheItem* item = Find(aCollectionId, aFullFontName)) {
        item->Touched = NextUse();
        if (aRef) {
            item->Ref();
            result = item->GetQueryStatus(fMaxSpeed);
        }
        return result;
    }
    auto item = std::make_unique<TFontCacheItem>();
    item->Status = fcisRequested;
    item->FontType = aFontType;
    item->CollectionId = aCollectionId;
    item->FullFontNameOrg = aFullFontName;
    item->Touched = NextUse();
    if (aRef) item->fLockCount = 1;
    // Raises for collection id 0: the item is dropped and the caller hears of it.
    item->PreviewId = fGenerator.RequestPreview(int32_t(aCollectionId), aFontType == service::ftPostScript,
                                                PreviewCallback());
    // The lock is held from the request until here, so a PreviewReady on another thread cannot
    // look for the item before it is in the list.
    fItemList.push_back(std::move(item));
    return result;
}

void TFontCachePool::PreviewReady(TLettrixPreviewGeneratorReadyParms& aParms, bool& aAccepted) {
    {
        TLockGuard<TCriticalSection> lock(fListLock);
        TFontCacheItem* item = nullptr;
        for (int i = int(fItemList.size()) - 1; i >= 0 && !item; --i)
            if (fItemList[size_t(i)]->PreviewId == aParms.RequestId()) item = fItemList[size_t(i)].get();
        // The item may have been flushed since the request; the data is then left with the caller
        // and aAccepted stays as it was.
        if (!item) return;
        if (aParms.Previews().empty() || !aParms.Previews()[0]) {
            // No data will ever come for this request: the load has failed, and whoever waits for
            // the font (print preview, export) must hear so rather than wait for ever.
            item->Status = fcisError;
        } else {
            item->Preview = std::move(aParms.Previews()[0]);
            item->Status = fcisQueued;
            aAccepted = true;
            // The job's pointer stays good when the list is sorted, since the list moves only the
            // unique_ptrs and not the items.
            AddJob(std::make_unique<TFontCacheJob>(*item));
            return;
        }
    }
    // Only a failed request gets here; for a successful one the listeners are told after the job.
    RunListeners();
}

bool TFontCachePool::JobCanStart(foundation::TPoolJob& aJob) {
    auto& job = static_cast<TFontCacheJob&>(aJob);
    TLockGuard<TCriticalSection> lock(fListLock);
    // The passing reference sorts this item among those in use, so Evict does not take the very
    // font about to be loaded.
    job.Item->Ref();
    Evict();
    job.Item->Unref();
    return job.Item->Status == fcisQueued;
}

// With a limit of 500 nothing happens until there are 501 items, and then the list shrinks to 400.
// The gap saves sorting for every job. The caller must hold fListLock.
void TFontCachePool::Evict() {
    if (int32_t(fItemList.size()) <= fMaxSize) return;
    const size_t target = size_t(std::lround(fMaxSize * 0.8));
    std::stable_sort(fItemList.begin(), fItemList.end(),
                     [this](const auto& a, const auto& b) { return fSorter.Compare(*a, *b) < 0; });
    for (int i = int(fItemList.size()) - 1; i >= 0; --i) {
        TFontCacheItem& item = *fItemList[size_t(i)];
        // Among items that have not failed, reference counts fall towards the end, so those before
        // the first referenced one are referenced too.
        if (item.fLockCount != 0) break;
        // Requested and queued items are passed over, as their data or job is still to come; the
        // list may therefore stay above the target.
        if (item.Status == fcisReady || item.Status == fcisError) RemoveItem(i);
        if (fItemList.size() <= target) break;
    }
}

void TFontCachePool::RemoveItem(int aIndex) {
    TFontCacheItem& item = *fItemList[size_t(aIndex)];
    // The min stops the unsigned total from wrapping below 0. Erasing destroys the item, and its
    // destructor takes the font out of the process.
    fTotalMemory -= std::min(fTotalMemory, item.Memory);
    fItemList.erase(fItemList.begin() + aIndex);
}

void TFontCachePool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    auto& job = static_cast<TFontCacheJob&>(*aJob);
    bool notify = false;
    {
        TLockGuard<TCriticalSection> lock(fListLock);
        TFontCacheItem& item = *job.Item;
        item.Status = job.JobResult() ? fcisReady : fcisError;
        item.RenderSpeed = uint32_t(job.RenderSpeed());
        // The received data is needed only for loading, so it is freed whether that worked or not.
        item.Clear();
        fTotalMemory += item.Memory;
        LogStringFmt("TFontCache.TotalMemory MB %d, TFontCache.Count %d",
                     {fTotalMemory >> 20, fItemList.size()});
        // Listeners hear after the 21st job since the last notice, not after each one;
        // PoolFinished reports the rest.
        notify = ++fJobCounter > 20;
    }
    // Called without the lock, because a listener may well query the pool from another thread.
    if (notify) SyncDone();
    // Comes last, since it gives the job away and the reference to it must not be used afterwards.
    TThreadPool::JobFinished(std::move(aJob));
}

void TFontCachePool::PoolFinished() {
    SyncDone();
    TThreadPool::PoolFinished();
}

void TFontCachePool::SyncDone() {
    fJobCounter = 0;
    // Spares the detour through Synchronize when nobody listens.
    if (fReadyEvents.Count() == 0) return;
    foundation::TThreadEx::Synchronize([this] { RunListeners(); }, "TFontCache.Done");
}

// A listener that throws ends the round, so those after it are not called this time; the exception
// is stored and does not reach the worker.
void TFontCachePool::RunListeners() {
    try {
        for (int i = 0; i < fReadyEvents.Count(); ++i)
            fReadyEvents.GetItem(i)();
    } catch (const std::exception& e) {
        foundation::TExceptionHandler::StoreException(std::string("TFontCache.Done raised an exception: ") +
                                                      e.what());
    }
}

TFontCacheQueryInfo TFontCachePool::QueryCache(uint32_t aCollectionId, const std::string& aFullFontName) {
    TFontCacheQueryInfo result;
    TLockGuard<TCriticalSection> lock(fListLock);
    if (TFontCacheItem* item = Find(aCollectionId, aFullFontName)) {
        // A query counts as use and delays eviction. Ref leaves Touched alone, as its reference
        // already protects the item.
        item->Touched = NextUse();
        result = item->GetQueryStatus(fMaxSpeed);
    }
    return result;
}

// Takes a reference only on a font already in the list; it requests nothing, and an unknown font
// gives the default result.
TFontCacheQueryInfo TFontCachePool::Ref(uint32_t aCollectionId, const std::string& aFullFontName) {
    TFontCacheQueryInfo result;
    TLockGuard<TCriticalSection> lock(fListLock);
    if (TFontCacheItem* item = Find(aCollectionId, aFullFontName)) {
        item->Ref();
        result = item->GetQueryStatus(fMaxSpeed);
    }
    return result;
}

void TFontCachePool::UnRef(uint32_t aCollectionId, const std::string& aFullFontName) {
    TLockGuard<TCriticalSection> lock(fListLock);
    // The last reference given back removes nothing; the font stays until Evict or Flush takes it.
    if (TFontCacheItem* item = Find(aCollectionId, aFullFontName)) item->Unref();
}

void TFontCachePool::Unload(uint32_t aCollectionId) {
    TLockGuard<TCriticalSection> lock(fListLock);
    // All faces of the collection leave the process, while their items and reference counts stay
    // in the list.
    for (auto& item : fItemList)
        if (item->CollectionId == aCollectionId) item->Unload();
}

void TFontCachePool::Flush(const foundation::TCardinalList& aCollectionIds) {
    // An empty list flushes nothing, unlike the overload without arguments.
    if (aCollectionIds.empty()) return;
    TLockGuard<TCriticalSection> lock(fListLock);
    for (int i = int(fItemList.size()) - 1; i >= 0; --i) {
        const TFontCacheItem& item = *fItemList[size_t(i)];
        // References do not protect an item here. One still waiting for its data goes too, and
        // PreviewReady then finds nothing for the answer.
        if (item.Status != fcisQueued && std::find(aCollectionIds.begin(), aCollectionIds.end(),
                                                   item.CollectionId) != aCollectionIds.end())
            RemoveItem(i);
    }
}

void TFontCachePool::Flush() {
    TLockGuard<TCriticalSection> lock(fListLock);
    for (int i = int(fItemList.size()) - 1; i >= 0; --i)
        if (fItemList[size_t(i)]->Status != fcisQueued) RemoveItem(i);
}

void TFontCachePool::TerminatedSet() {
    TThreadPool::TerminatedSet();
    // The callback tells the generator whose requests to drop, so it has to match the one passed
    // in DoCache.
    fGenerator.AbortRequests(PreviewCallback());
}

} // namespace app
