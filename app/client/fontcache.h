// The font cache: fonts of the catalogue made usable for drawing by face name inside this process,
// without installing them. The font list, the selected-font handler and the font grabber ask it.
#pragma once

#include "app/client/fontcachepool.h"
#include "app/client/lxmodule.h"
#include "app/client/settings.h"

namespace app {

class TLettrixFontCache : public TLettrixClientModule {
public:
    // aSettings gives the "complexity" setting; without it the default stays.
    explicit TLettrixFontCache(TLettrixPreviewGenerator& aGenerator, TLettrixSettings* aSettings = nullptr)
        : fGenerator(aGenerator), fSettings(aSettings) {}
    ~TLettrixFontCache() override;
    const char* ClassName() const override { return "TLettrixFontCache"; }
    std::string LogTag() const override { return "Modules.FontCache"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void SettingsChanged() override;
    void Stop() override;
    // Raises "Afmelden aub!!!" when listeners are still registered, after every font is removed.
    void Unload() override;

    TFontCacheQueryInfo CacheAndRef(uint32_t aCollectionId, const std::string& aFullFontName,
                                    service::TFontType aFontType) {
        return Pool().CacheAndRef(aCollectionId, aFullFontName, aFontType);
    }
    void Cache(uint32_t aCollectionId, const std::string& aFullFontName, service::TFontType aFontType) {
        Pool().Cache(aCollectionId, aFullFontName, aFontType);
    }
    // aFullFontName tells apart the faces of one collection; see TFontCachePool.
    TFontCacheQueryInfo QueryCache(uint32_t aCollectionId, const std::string& aFullFontName = {}) {
        return Pool().QueryCache(aCollectionId, aFullFontName);
    }
    TFontCacheQueryInfo Ref(uint32_t aCollectionId, const std::string& aFullFontName = {}) {
        return Pool().Ref(aCollectionId, aFullFontName);
    }
    void UnRef(uint32_t aCollectionId, const std::string& aFullFontName = {}) {
        Pool().UnRef(aCollectionId, aFullFontName);
    }
    void Unload(uint32_t aCollectionId) { Pool().Unload(aCollectionId); }
    void Flush(const foundation::TCardinalList& aCollectionIds) { Pool().Flush(aCollectionIds); }
    void Flush() { Pool().Flush(); }
    void RegisterNotifier(const TFontCacheReadyEvent& aNotifier) { Pool().RegisterNotifier(aNotifier); }
    void UnRegisterNotifier(const TFontCacheReadyEvent& aNotifier) { Pool().UnRegisterNotifier(aNotifier); }
    bool SafeMode() { return Pool().SafeMode(); }
    // Between Load and Unload.
    TFontCachePool& Pool();

private:
    TLettrixPreviewGenerator& fGenerator;
    TLettrixSettings* fSettings;
    foundation::TThreadExPtr<TFontCachePool> fPool;
};

} // namespace app
