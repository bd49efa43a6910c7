// The temporary copies the resource manager wrote during this run, by collection, so that a
// collection is written to the cache folder only once per run. Entries live until the service stops.
#pragma once

#include "foundation/synchronisation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EResourceManagerCacheException, Exception);

struct TResManCacheItem {
    uint32_t CollectionId = 0;
    std::string FilePath;
    uint32_t RefCount = 0;
    uint32_t Touched = 0; // tick count in milliseconds of the last add or hit
};

class TResManCache : public foundation::TObjectEx {
public:
    TResManCache();
    FOUNDATION_CLASS(TResManCache, EResourceManagerCacheException);
    int GetLogTag() const override;

    // The caller holds the lock around a sequence of the calls below.
    void Acquire() { fLock.Acquire(); }
    void Release() { fLock.Release(); }

    bool InCacheAndHit(uint32_t aCollectionId, std::string& aPath);
    bool InCache(uint32_t aCollectionId);
    // Takes the lock itself. A hit replaces aPath with the cached path.
    void AddOrHit(uint32_t aCollectionId, std::string& aPath);
    void Remove(uint32_t aCollectionId);
    size_t Count();

private:
    TResManCacheItem* Find(uint32_t aCollectionId);
    static uint32_t Tick();

    std::vector<std::unique_ptr<TResManCacheItem>> fItems;
    foundation::TCriticalSection fLock;
};

} // namespace service
