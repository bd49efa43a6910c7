#include "app/client/statistics.h"

#include "app/client/cyclemanager.h"

namespace app {

TLettrixStatistics::TLettrixStatistics(TLettrixCycleManager& aCycleManager, std::function<bool()> aSettingsLoaded)
    : fCycleManager(aCycleManager), fSettingsLoaded(std::move(aSettingsLoaded)) {}

// The cycle manager comes first in the module list and is freed first: the client's disconnect
// has removed the listener by then.
TLettrixStatistics::~TLettrixStatistics() = default;

void TLettrixStatistics::Load(clientlib::IVQKDXClient*) {
    if (fListenerId) return;
    fListenerId = fCycleManager.AddEventListener(
        [this](TLettrixCycleManager&, const foundation::TMemIniFile& aIni) { CycleDataReady(aIni); });
}

void TLettrixStatistics::Unload() {
    if (fListenerId) fCycleManager.RemoveEventListener(fListenerId);
    fListenerId = 0;
    fHasCounts = false;
}

void TLettrixStatistics::CycleDataReady(const foundation::TMemIniFile& aIniData) {
    if (fSettingsLoaded && !fSettingsLoaded()) return;
    fFontCount = aIniData.ReadInteger("statistics", "fontcount", 0);
    fActiveCount = aIniData.ReadInteger("statistics", "activecount", 0);
    fHasCounts = true;
    fListeners.Broadcast(*this);
}

} // namespace app
