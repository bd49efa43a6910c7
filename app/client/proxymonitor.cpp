/*
 * Polls the proxy connection and turns changes of its state into showing or cancelling one
 * warning. SettingsChanged switches the timer on and Stop switches it off, both by telling
 * OnTimerChanged, whose owner is expected to call Timer. Timer compares the result with the state
 * of the previous check, so an unchanged state causes no further action. The warning belongs to
 * the notification manager; the monitor keeps a plain pointer, cleared by the destroying event,
 * and a weak reference to the queue's lifetime.
 */
#include "app/client/proxymonitor.h"

#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/settings.h"
#include "clientlib/fontlibraryloader.h"

namespace app {

TLettrixProxyMonitor::TLettrixProxyMonitor(TLettrixNotificationManager& aNotifications,
                                           TLettrixSettings& aSettings,
                                           std::function<bool()> aIsProxyConnected)
    : fNotifications(aNotifications), fSettings(aSettings),
      fIsProxyConnected(aIsProxyConnected ? std::move(aIsProxyConnected) : std::function<bool()>([] {
          // Stands in when the caller passes no function. The explicit std::function gives both
          // branches of the conditional the same type.
          return clientlib::loader::IsProxyConnected();
      })) {}

TLettrixProxyMonitor::~TLettrixProxyMonitor() {
    // The event handler captures this monitor, so it is detached before the monitor goes; the
    // notification may live longer.
    if (TAppNotification* n = Notification()) n->OnEvent = nullptr;
}

void TLettrixProxyMonitor::SetTimer(bool aEnabled) {
    fEnabled = aEnabled;
    if (OnTimerChanged) OnTimerChanged(aEnabled, 5000);
}

void TLettrixProxyMonitor::SettingsChanged() {
    Log(LogTag(), "Received ModuleSettingsChanged, so (re)starting the timer");
    SetTimer(true);
}

void TLettrixProxyMonitor::Stop() {
    SetTimer(false);
}

void TLettrixProxyMonitor::Timer() {
    Log(LogTag(), "Timer event triggering");
    bool connected = false;
    try {
        connected = fIsProxyConnected();
    } catch (const std::exception& e) {
        Log(LogTag(), e.what()); // the library went away: counts as not connected
    }
    // fPrevState starts as false, so a first check that finds no connection would look unchanged;
    // fInitialCheck forces it through. Results of no, no, yes therefore warn, do nothing, then
    // cancel.
    if (connected != fPrevState || fInitialCheck) {
        if (connected) {
            if (fNotification) fNotification->Cancel();
        } else {
            ShowWarning();
        }
        fPrevState = connected;
    }
    fInitialCheck = false;
}

void TLettrixProxyMonitor::ShowWarning() {
    // Read at each attempt, so a changed setting counts from the next one.
    if (!fSettings.ReadBool("notifications", "proxynotavailable", true)) return;
    if (fNotification) return; // one warning at a time
    TAppNotification& n = fNotifications.CreateNotification(
        nsWarning, "There is an issue with Pellmor. Network support might be unavailable.",
        [this](TAppNotification& aN, TAppNotificationButton aButton, bool& aClose) {
            WarningClicked(aN, aButton, aClose);
        });
    // Recorded before Show, so that a destroying event from then on clears a pointer that is
    // already set.
    fNotification = &n;
    fNotificationLife = fNotifications.AppNotifications().Lifetime();
    // The button constants are bit positions, hence the shifts that build the set.
    n.Buttons = (1u << nbDefault) | (1u << nbSettings) | (1u << nbCancel) | (1u << nbClose) | (1u << nbBar);
    n.CancelText = "Close";
    n.DefaultText = "More Info...";
    n.OnEvent = [this](TAppNotification&, TAppNotificationEventType aEvent) {
        if (aEvent == neDestroying) fNotification = nullptr;
    };
    n.Show();
}

// Buttons other than the two handled here leave aClose as the caller set it.
void TLettrixProxyMonitor::WarningClicked(TAppNotification&, TAppNotificationButton aButton, bool& aClose) {
    if (aButton == nbDefault) {
        if (OnOpenWebPage)
            OnOpenWebPage(
                fSettings.ReadString("weblinks", "pellmor", "https://www.orvendal.com/support/pellmor"));
    } else if (aButton == nbSettings) {
        // The setting is read after this returns, so a change made in the options counts only if
        // it is stored by then.
        if (OnShowOptions) OnShowOptions();
        // Closed exactly when the user switched these warnings off.
        aClose = !fSettings.ReadBool("notifications", "proxynotavailable", true);
    }
}

} // namespace app
