/*
 * Registers the module that builds the settings store on the main database's synchroniser and
 * frees it with itself.
 */
#include "service/host/settings.h"

#include "foundation/initializer.h"

namespace service {

namespace {

void SettingsUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TServiceSettings>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(SettingsUnit, 50);

} // namespace

TServiceSettings::TServiceSettings(TCorvaneInstance& aService) : TCorvaneModule(aService) {
    // Must come before the store is built, which dereferences this pointer.
    if (!aService.MainDBSync()) Raise("The main database's synchroniser does not exist");
    fSettings = std::make_unique<TCorvaneDBSettings>(*aService.MainDBSync());
}

TServiceSettings::~TServiceSettings() {
    fSettings.reset();
}

int TServiceSettings::GetLogTag() const {
    static std::atomic<int> cache{0};
    int tag = CachedLogTag(cache, "Modules.ServiceSettings");
    // Hands the module's tag to the store's class on each call, so both use the same one.
    TCorvaneDBSettings::SetLogTag(tag);
    return tag;
}

} // namespace service
