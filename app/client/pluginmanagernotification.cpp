#include "app/client/pluginmanagernotification.h"

#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/pluginmanager.h"

namespace app {

TPluginManagerNotification::TPluginManagerNotification(TLettrixPluginManager& aPluginManager,
                                                       TLettrixNotificationManager& aNotifications)
    : fPluginManager(aPluginManager), fNotifications(aNotifications) {
    fTimer.SetInterval(kCheckDelay);
    fTimer.SetOnTimer([this](TThreadedTimer&) { TimerTick(); });
    fTimer.SetEnabled(true);
}

TPluginManagerNotification::~TPluginManagerNotification() {
    Stop();
    fPluginManager.AbortRequests(
        TPluginManagerReadyCallBack::Of<&TPluginManagerNotification::ListReady>(this));
    if (TAppNotification* n = Notification()) n->Cancel();
}

void TPluginManagerNotification::Stop() {
    // Disabled first: the timer manager then no longer calls the handler being cleared.
    fTimer.SetEnabled(false);
    fTimer.SetOnTimer(nullptr);
}

void TPluginManagerNotification::TimerTick() {
    // One check per load. The timer is switched off from the main thread (the reply, Stop): from
    // here, the timer manager's thread, that would take its locks in the other order.
    if (fChecked.exchange(true)) return;
    try {
        fPluginManager.RequestPluginList(
            TPluginManagerReadyCallBack::Of<&TPluginManagerNotification::ListReady>(this));
    } catch (const foundation::Exception& e) {
        Log(fPluginManager.LogTag(), e.Message());
    }
}

void TPluginManagerNotification::ListReady(TPluginManagerReadyParams& aParms, bool&) {
    fTimer.SetEnabled(false);
    for (const auto& entry : aParms.ItemList()) {
        if (!entry->CanUpdate) continue;
        if (fNotification) return;
        TAppNotification& n = fNotifications.CreateNotification(
            nsInfo, "There are updates available for one or more installed plugins.",
            [this](TAppNotification&, TAppNotificationButton aButton, bool& aClose) {
                Clicked(aButton, aClose);
            });
        fNotification = &n;
        fNotificationLife = fNotifications.AppNotifications().Lifetime();
        fNotificationLife = fNotifications.AppNotifications().Lifetime();
        n.Buttons = (1u << nbDefault) | (1u << nbClose);
        n.DefaultText = "More info...";
        n.OnEvent = [this](TAppNotification&, TAppNotificationEventType aEvent) {
            if (aEvent == neDestroying) fNotification = nullptr;
        };
        n.Show();
        return;
    }
}

void TPluginManagerNotification::Clicked(TAppNotificationButton aButton, bool& aClose) {
    if (aButton != nbDefault) return;
    // Closed by the notification manager once this handler has returned.
    aClose = true;
    if (OnShowPlugins) OnShowPlugins();
}

} // namespace app
