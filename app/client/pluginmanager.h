// The program's client of the service's plug-in manager: the plug-ins dialog lists the plug-ins and
// installs, updates or uninstalls one; every reply carries the current list. Its notification
// checks once, shortly after loading, whether an installed plug-in can be updated.
#pragma once

#include "app/client/pluginmanagertypes.h"

namespace app {

class TLettrixNotificationManager;
class TPluginManagerNotification;

class TLettrixPluginManager : public TDataRequestModule<TPluginManagerReadyParams> {
public:
    using TPluginManagerReadyCallBack = TReadyCallBack;
    explicit TLettrixPluginManager(TLettrixNotificationManager& aNotifications);
    ~TLettrixPluginManager() override;
    const char* ClassName() const override { return "TLettrixPluginManager"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    int32_t RequestPluginList(const TPluginManagerReadyCallBack& aCallBack);
    int32_t InstallPlugin(const TPluginManagerReadyCallBack& aCallBack, uint32_t aPluginId);
    int32_t UnInstallPlugin(const TPluginManagerReadyCallBack& aCallBack, uint32_t aPluginId);
    int32_t UpdatePlugin(const TPluginManagerReadyCallBack& aCallBack, uint32_t aPluginId);

    // Between Load and Unload.
    TPluginManagerNotification* Notification() const { return fNotification.get(); }

protected:
    std::unique_ptr<TPluginManagerReadyParams> BuildReply(uint32_t aRequestId, const uint8_t* aData,
                                                          uint32_t aSize) override;
    [[noreturn]] void RaiseNotRequested() const override;
    [[noreturn]] void RaiseNotLoaded() const override;
    std::string DeliveryName() const override { return "TLettrixPluginManager.RequestReady"; }

private:
    TLettrixNotificationManager& fNotifications;
    clientlib::IGlyphranePluginManager* fPlgManager = nullptr;
    std::unique_ptr<TPluginManagerNotification> fNotification;
};

} // namespace app
