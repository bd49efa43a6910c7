// Checks once, 15 seconds after the plug-in manager is loaded, whether an installed plug-in can be
// updated, and tells the user.
#pragma once

#include "app/client/appnotifications.h"
#include "app/client/pluginmanagertypes.h"
#include "app/client/timermanager.h"

#include <atomic>
#include <functional>
#include <memory>

namespace app {

class TLettrixNotificationManager;
class TLettrixPluginManager;

class TPluginManagerNotification {
public:
    static constexpr uint32_t kCheckDelay = 15000;
    // Opens the plug-ins dialog (the program's shared actions set it).
    static inline std::function<void()> OnShowPlugins;

    TPluginManagerNotification(TLettrixPluginManager& aPluginManager,
                               TLettrixNotificationManager& aNotifications);
    ~TPluginManagerNotification();
    TPluginManagerNotification(const TPluginManagerNotification&) = delete;
    TPluginManagerNotification& operator=(const TPluginManagerNotification&) = delete;

    void Initialize() {}
    // Cancels a check that has not run yet.
    void Stop();

    // Nothing once the notification manager has freed it with its queue.
    TAppNotification* Notification() const { return fNotificationLife.expired() ? nullptr : fNotification; }
    TThreadedTimer& Timer() { return fTimer; }
    // The timer's handler: one check, then no more.
    void TimerTick();
    // The reply to the check (main thread).
    void ListReady(TPluginManagerReadyParams& aParms, bool& aAccepted);

private:
    void Clicked(TAppNotificationButton aButton, bool& aClose);

    TLettrixPluginManager& fPluginManager;
    TLettrixNotificationManager& fNotifications;
    TAppNotification* fNotification = nullptr;
    std::weak_ptr<void> fNotificationLife;
    TThreadedTimer fTimer;
    std::atomic<bool> fChecked{false};
};

} // namespace app
