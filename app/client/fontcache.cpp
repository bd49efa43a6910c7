/*
 * Ties a pool of font-loading workers to the life of a client module: Load creates it, Stop only
 * terminates it, and Unload frees it, after which Pool raises.
 */
#include "app/client/fontcache.h"

#include <algorithm>

namespace app {

TLettrixFontCache::~TLettrixFontCache() = default;

TFontCachePool& TLettrixFontCache::Pool() {
    if (!fPool) throw ELettrixClientModuleException("TLettrixFontCache is not loaded");
    return *fPool;
}

void TLettrixFontCache::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    fPool = foundation::TThreadEx::Create<TFontCachePool>(4u, fGenerator);
}

void TLettrixFontCache::SettingsChanged() {
    TLettrixClientModule::SettingsChanged();
    if (!fPool || !fSettings) return;
    const int32_t complexity = fSettings->ReadInteger("fontcache", "complexity", 2);
    // A stored 7 becomes 3, and -1 becomes 0.
    fPool->SetFontComplexity(TFontComplexity(std::clamp(complexity, 0, 3)));
}

void TLettrixFontCache::Stop() {
    if (fPool) fPool->Terminate();
    TLettrixClientModule::Stop();
}

void TLettrixFontCache::Unload() {
    TLettrixClientModule::Unload();
    if (!fPool) return;
    // Read before the reset, because the pool is gone when the exception is raised.
    const bool listening = fPool->NotifierCount() > 0;
    fPool.reset();
    if (listening) throw EFontCacheException("Afmelden aub!!!");
}

} // namespace app
