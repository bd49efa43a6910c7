/*
 * Keeps one entry per collection id with its file path and a count of adds and hits. A caller that
 * checks first and acts on the answer holds fLock through Acquire across both steps. AddOrHit
 * looks the id up again under its own lock, so if two threads both missed, the later one gets the
 * earlier one's path.
 */
#include "service/vault/cache.h"

#include "platform/system.h"

namespace service {

using foundation::TCriticalSection;
using foundation::TLockGuard;

TResManCache::TResManCache() : fLock("TResManCache.fLock") {}

int TResManCache::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "ResourceManager.Cache");
}

uint32_t TResManCache::Tick() {
    // Keeps the low 32 bits, which wrap after 2^32 ms, about 49.7 days, so a smaller Touched need
    // not be older.
    return uint32_t(platform::TickCount64());
}

TResManCacheItem* TResManCache::Find(uint32_t aCollectionId) {
    for (auto& item : fItems)
        if (item->CollectionId == aCollectionId) return item.get();
    return nullptr;
}

bool TResManCache::InCacheAndHit(uint32_t aCollectionId, std::string& aPath) {
    // Re-entrant: this succeeds for the holder and fails for everybody else.
    if (!fLock.TryAcquire()) Raise("You must acquire fLock before accessing .InCacheAndHit!!");
    // The guard takes a second level before the one from TryAcquire is given back, so the lock
    // stays held from check to return.
    TLockGuard<TCriticalSection> guard(fLock);
    fLock.Release();
    TResManCacheItem* item = Find(aCollectionId);
    if (!item) return false;
    aPath = item->FilePath;
    item->Touched = Tick();
    ++item->RefCount;
    return true;
}

bool TResManCache::InCache(uint32_t aCollectionId) {
    if (!fLock.TryAcquire()) Raise("You must acquire fLock before accessing .InCache!!");
    TLockGuard<TCriticalSection> guard(fLock);
    fLock.Release();
    return Find(aCollectionId) != nullptr;
}

void TResManCache::AddOrHit(uint32_t aCollectionId, std::string& aPath) {
    TLockGuard<TCriticalSection> guard(fLock);
    if (TResManCacheItem* item = Find(aCollectionId)) {
        LogString("[ CACHE ] - Got a cache hit, so not adding it again");
        aPath = item->FilePath;
        item->Touched = Tick();
        ++item->RefCount;
        return;
    }
    auto item = std::make_unique<TResManCacheItem>();
    item->CollectionId = aCollectionId;
    item->FilePath = aPath;
    item->RefCount = 1;
    item->Touched = Tick();
    fItems.push_back(std::move(item));
}

// Drops the entry whatever its RefCount and leaves the file on disk; an unknown id changes
// nothing.
void TResManCache::Remove(uint32_t aCollectionId) {
    TLockGuard<TCriticalSection> guard(fLock);
    std::erase_if(fItems, [&](const auto& aItem) { return aItem->CollectionId == aCollectionId; });
}

size_t TResManCache::Count() {
    TLockGuard<TCriticalSection> guard(fLock);
    return fItems.size();
}

} // namespace service
