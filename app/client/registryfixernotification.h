// Tells the user once per new last issue id that the service found registry issues; an id the user
// has acted on, or chose not to hear about, is stored and not announced again, also after a restart.
#pragma once

#include "app/client/appnotifications.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace app {

class TLettrixChangeNotifier;
class TLettrixNotificationManager;
class TLettrixSettings;

class TRegistryFixerNotification {
public:
    // Opens the registry fixer dialog (the program's shared actions set it).
    static inline std::function<void()> OnFixNow;
    // Opens the options on their notifications page and returns when the dialog has closed.
    static inline std::function<void()> OnShowSettings;

    TRegistryFixerNotification(TLettrixNotificationManager& aNotifications, TLettrixSettings& aSettings,
                               TLettrixChangeNotifier& aChangeNotifier);
    ~TRegistryFixerNotification();
    TRegistryFixerNotification(const TRegistryFixerNotification&) = delete;
    TRegistryFixerNotification& operator=(const TRegistryFixerNotification&) = delete;

    // Reads the last issue id the user has dealt with; until then changes are ignored.
    void Initialize();
    // The change notifier's report (main thread).
    void IssuesChanged(uint32_t aLastIssueId, uint32_t aTotalIssues);

    // Nothing once the notification manager has freed it with its queue.
    TAppNotification* Notification() const { return fNotificationLife.expired() ? nullptr : fNotification; }
    uint32_t LastActionId() const { return fLastActionId; }

private:
    static std::string Message(uint32_t aTotal);
    void CreateNotification();
    void Clicked(TAppNotificationButton aButton, bool& aClose);
    void StoreDealtWith();

    TLettrixNotificationManager& fNotifications;
    TLettrixSettings& fSettings;
    TLettrixChangeNotifier& fChangeNotifier;
    int fListenerId = 0;
    TAppNotification* fNotification = nullptr;
    std::weak_ptr<void> fNotificationLife;
    uint32_t fNewIssueCount = 0;
    uint32_t fLastActionId = 0;
    uint32_t fLastIssueId = 0;
    bool fInitialized = false;
};

} // namespace app
