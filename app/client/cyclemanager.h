// Polls the service's summary of its current work cycle at start, then a second after each reply,
// and hands each fresh copy, parsed as INI, to its listeners on the main thread. Never more than one
// request is outstanding.
#pragma once

#include "app/client/listeners.h"
#include "app/client/lxmodule.h"
#include "app/client/timermanager.h"
#include "foundation/inifiles.h"

#include <mutex>

namespace app {

class TLettrixCycleManager : public TLettrixClientModule {
public:
    // The INI is valid only during the call; a listener that keeps values copies them.
    using TCycleManagerListenerEventList = TListenerList<TLettrixCycleManager&, const foundation::TMemIniFile&>;
    using TCycleManagerListenerEvent = TCycleManagerListenerEventList::TListener;

    TLettrixCycleManager();
    ~TLettrixCycleManager() override;
    const char* ClassName() const override { return "TLettrixCycleManager"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    int AddEventListener(TCycleManagerListenerEvent aListener) {
        return fListeners.Add(std::move(aListener));
    }
    void RemoveEventListener(int aId) { fListeners.Remove(aId); }
    bool Polling() const { return fRequestTimer.Enabled(); }

private:
    void Request();
    static void DataReady(void* aUserData, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

    std::mutex fLock; // the interface: requests on the timer thread, Unload on the disconnecting one
    clientlib::IGlyphraneCycleManager* fCycleManager = nullptr;
    TCycleManagerListenerEventList fListeners;
    TThreadedTimer fRequestTimer;
};

} // namespace app
