// What the font tree asks of the client layer's font cache: make the fonts on screen drawable,
// and say under which face name a collection's font was loaded.
#pragma once

#include "app/fontlist/fontcachetypes.h"

#include <cstdint>
#include <string>

namespace app {

class IFontTreeFontCache {
public:
    virtual ~IFontTreeFontCache() = default;
    // Queued; returns at once.
    virtual void Cache(int32_t aCollectionId, const std::string& aFullFontName, int32_t aFontType) = 0;
    // aFullFontName tells apart the faces of one collection.
    virtual TFontCacheQueryInfo QueryCache(int32_t aCollectionId, const std::string& aFullFontName) = 0;
};

} // namespace app
