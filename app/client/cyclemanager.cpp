#include "app/client/cyclemanager.h"

#include "foundation/strings.h"
#include "foundation/threadex.h"

#include <cstring>
#include <string>

namespace app {

TLettrixCycleManager::TLettrixCycleManager() {
    fRequestTimer.SetInterval(1000);
    fRequestTimer.SetOnTimer([this](TThreadedTimer&) { Request(); });
}

TLettrixCycleManager::~TLettrixCycleManager() {
    fRequestTimer.SetEnabled(false);
    ReleaseIntf(fCycleManager);
}

void TLettrixCycleManager::Load(clientlib::IVQKDXClient* aClient) {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fCycleManager);
    if (!Ask(aClient, clientlib::kCycleManagerGuid, fCycleManager)) DependencyError(clientlib::kCycleManagerGuid);
}

void TLettrixCycleManager::Start() {
    // The first copy is asked for at once, so that the counts show with the first font list; the
    // period of a second runs from its dispatch.
    Request();
}

void TLettrixCycleManager::Stop() {
    fRequestTimer.SetEnabled(false);
}

void TLettrixCycleManager::Unload() {
    std::lock_guard<std::mutex> lock(fLock);
    ReleaseIntf(fCycleManager);
}

void TLettrixCycleManager::Request() {
    fRequestTimer.SetEnabled(false);
    std::lock_guard<std::mutex> lock(fLock);
    if (fCycleManager) fCycleManager->RequestCycleInfo(&TLettrixCycleManager::DataReady, this);
}

void TLettrixCycleManager::DataReady(void* aUserData, uint32_t, const uint8_t* aData, uint32_t aDataSize) {
    auto* self = static_cast<TLettrixCycleManager*>(aUserData);
    std::u16string text(aDataSize / 2, u'\0');
    if (aData && !text.empty()) std::memcpy(text.data(), aData, text.size() * 2);
    foundation::TMemIniFile ini;
    ini.LoadFromString(foundation::Utf16ToUtf8(text));
    foundation::TThreadEx::Synchronize(
        [self, &ini] {
            self->fListeners.Broadcast(*self, ini);
            self->fRequestTimer.SetEnabled(true);
        },
        "DataReady");
}

} // namespace app
