// The font operator's view of which fonts are installed or loaded, by full name: read from the
// catalogue's install_cache view before each job and kept current by the job.
#pragma once

#include "foundation/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

class TMREWSynchronizer;
class TMREWSClient;
class TSQLite3Connection;

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EFontOperatorActiveCacheException, Exception);

enum TActiveCacheFontState : uint8_t { asInstalled = 1, asLoaded = 2 };

struct TActiveCacheItem {
    int32_t FontId = 0;
    uint32_t FontType = 0;
    uint8_t Status = 0; // asInstalled | asLoaded
    int32_t Resource = 0;
    std::string UpName;
    uint32_t Version = 0;
};

class TFontOperatorActiveCache : public foundation::TObjectEx {
public:
    explicit TFontOperatorActiveCache(TMREWSynchronizer& aSynchronizer);
    ~TFontOperatorActiveCache() override;
    FOUNDATION_CLASS(TFontOperatorActiveCache, EFontOperatorActiveCacheException,
                     "Modules.FontOperator.ActiveCache");

    void Update();
    bool InCache(int32_t aFontId) const;
    bool InCache(int32_t aFontId, TActiveCacheItem*& aItem) const;
    bool InCache(const std::string& aFontName) const;
    bool InCache(const std::string& aFontName, TActiveCacheItem*& aItem) const;
    void Add(int32_t aFontId, uint32_t aFontType, uint32_t aStatus, const std::string& aName,
             uint32_t aVersion);
    void Del(int32_t aFontId);
    int Count() const { return int(fList.size()); }

private:
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::vector<std::unique_ptr<TActiveCacheItem>> fList;
};

} // namespace service
