// Keeps the number of fonts and of active fonts from the cycle data and tells its listeners (the
// main window, the views panel) when they were refreshed.
#pragma once

#include "app/client/listeners.h"
#include "app/client/lxmodule.h"
#include "foundation/inifiles.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace app {

class TLettrixCycleManager;

class TLettrixStatistics : public TLettrixClientModule {
public:
    using TChangedEventList = TListenerList<TLettrixStatistics&>;
    using TLettrixStatisticsChanged = TChangedEventList::TListener;
    // aSettingsLoaded: whether the settings module has its settings; data before that is ignored.
    TLettrixStatistics(TLettrixCycleManager& aCycleManager, std::function<bool()> aSettingsLoaded);
    ~TLettrixStatistics() override;
    const char* ClassName() const override { return "TLettrixStatistics"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Unload() override;

    int32_t FontCount() const { return fFontCount; }
    int32_t ActiveCount() const { return fActiveCount; }
    // Whether the counts come from the service yet (a window made later shows them at once).
    bool HasCounts() const { return fHasCounts; }
    int AddEventListener(TLettrixStatisticsChanged aListener) { return fListeners.Add(std::move(aListener)); }
    void RemoveEventListener(int aId) { fListeners.Remove(aId); }

private:
    void CycleDataReady(const foundation::TMemIniFile& aIniData);

    TLettrixCycleManager& fCycleManager;
    std::function<bool()> fSettingsLoaded;
    int fListenerId = 0;
    std::atomic<int32_t> fFontCount{0}, fActiveCount{0};
    std::atomic<bool> fHasCounts{false};
    TChangedEventList fListeners;
};

} // namespace app
