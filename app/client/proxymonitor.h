// Watches whether the per-session proxy is connected to the service and shows an in-app warning
// while it is not. The check runs on a main-thread timer that the program drives.
#pragma once

#include "app/client/appnotifications.h"
#include "app/client/lxmodule.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

class TLettrixNotificationManager;
class TLettrixSettings;

class TLettrixProxyMonitor : public TLettrixClientModule {
public:
    using TOnTimerChanged = std::function<void(bool aEnabled, uint32_t aInterval)>;
    // aIsProxyConnected defaults to the library's entry point.
    TLettrixProxyMonitor(TLettrixNotificationManager& aNotifications, TLettrixSettings& aSettings,
                         std::function<bool()> aIsProxyConnected = nullptr);
    ~TLettrixProxyMonitor() override;
    const char* ClassName() const override { return "TLettrixProxyMonitor"; }
    std::string LogTag() const override { return "Modules.ProxyMonitor"; }
    void SettingsChanged() override;
    void Stop() override;

    // The timer event.
    void Timer();
    bool TimerEnabled() const { return fEnabled; }
    // Nothing once the notification manager has freed it with its queue.
    TAppNotification* Notification() const { return fNotificationLife.expired() ? nullptr : fNotification; }
    TOnTimerChanged OnTimerChanged;
    // What the warning's buttons open; the program gives both. The web page's address is the
    // setting "weblinks"/"pellmor".
    std::function<void(const std::string& aAddress)> OnOpenWebPage;
    std::function<void()> OnShowOptions; // the options on their warnings-and-notifications page

private:
    void ShowWarning();
    void WarningClicked(TAppNotification& aNotification, TAppNotificationButton aButton, bool& aClose);
    void SetTimer(bool aEnabled);

    TLettrixNotificationManager& fNotifications;
    TLettrixSettings& fSettings;
    std::function<bool()> fIsProxyConnected;
    bool fEnabled = false;
    bool fPrevState = false;
    bool fInitialCheck = true;
    TAppNotification* fNotification = nullptr;
    std::weak_ptr<void> fNotificationLife;
};

} // namespace app
