// The program's client of the service's plug-in manager: the plug-ins dialog lists the plug-ins and
// installs, updates or uninstalls one; every reply carries the current list. Its notification
// checks once, shortly after loading, whether an installed plug-in can be updated.
#pragma once

#include "app/client/lxmodule.h"
#include "app/client/pluginmanagertypes.h"

#include <functional>

namespace app {

class TLettrixNotificationManager;
class TPluginManagerNotification;

class TLettrixPluginManager : public TLettrixClientModule {
public:
    explicit TLettrixPluginManager(TLettrixNotificationManager& aNotifications);
    ~TLettrixPluginManager() override;
    const char* ClassName() const override { return "TLettrixPluginManager"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // Each returns the request id; every reply carries the plug-in list as it then stands.
    int32_t RequestPluginList(TPluginManagerReadyCallBack aCallback);
    int32_t InstallPlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId);
    int32_t UnInstallPlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId);
    int32_t UpdatePlugin(TPluginManagerReadyCallBack aCallback, uint32_t aPluginId);
    void AbortRequests(const TPluginManagerReadyCallBack& aCallback);
    int PendingRequests() { return fRequests.PendingCount(); }

    // Between Load and Unload.
    TPluginManagerNotification* Notification() const { return fNotification.get(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    int32_t MakeRequest(TPluginManagerReadyCallBack aCallback,
                        const std::function<int32_t(clientlib::IGlyphranePluginManager&)>& aCall);

    TLettrixNotificationManager& fNotifications;
    clientlib::IGlyphranePluginManager* fPlgManager = nullptr;
    TClientRequests<TPluginManagerRequest, TPluginManagerReadyParams, ELettrixClientModuleException,
                    TPluginManagerRequestList>
        fRequests;
    std::unique_ptr<TPluginManagerNotification> fNotification;
};

} // namespace app
