// The client layer's font cache module seen through what the font tree asks of it; the tree is
// repainted whenever the cache reports ready fonts.
#pragma once

#include "app/client/fontcache.h"
#include "app/fontlist/fontcachequery.h"
#include "app/fontlist/fonttreemodel.h"

namespace app {

class TFontTreeCacheAdapter : public IFontTreeFontCache {
public:
    TFontTreeCacheAdapter(TLettrixFontCache& aCache, TFontTreeWidget& aWidget) : fCache(aCache), fWidget(aWidget) {
        fCache.RegisterNotifier(TFontCacheReadyEvent::Of<&TFontTreeCacheAdapter::Ready>(this));
        fWidget.SetFontCache(this);
    }
    ~TFontTreeCacheAdapter() override {
        fWidget.SetFontCache(nullptr);
        fCache.UnRegisterNotifier(TFontCacheReadyEvent::Of<&TFontTreeCacheAdapter::Ready>(this));
    }
    void Cache(int32_t aCollectionId, const std::string& aFullFontName, int32_t aFontType) override {
        fCache.Cache(uint32_t(aCollectionId), aFullFontName, service::TFontType(aFontType));
    }
    TFontCacheQueryInfo QueryCache(int32_t aCollectionId, const std::string& aFullFontName) override {
        return fCache.QueryCache(uint32_t(aCollectionId), aFullFontName);
    }

private:
    void Ready() { fWidget.FontCacheReady(); }
    TLettrixFontCache& fCache;
    TFontTreeWidget& fWidget;
};

} // namespace app
