// The engine of in-app notifications: short messages with buttons that the main window's bar
// shows one at a time, by a priority order. Headless: the bar is the active-change receiver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum TAppNotificationStyle { nsInfo, nsSuccess, nsWarning, nsError };
enum TAppNotificationEventType { neTimedTrigger, neDestroying };
enum TAppNotificationButton { nbDefault, nbSettings, nbCancel, nbClose, nbBar };
using TAppNotificationButtons = uint32_t; // bit n for button n
enum TAppNotificationQueueType {
    nqtFirstInFirstOut,
    nqtFirstInLastOut,
    nqtFirstInFirstOutPriority,
    nqtFirstInLastPriority
};

class TAppNotification;
class TAppNotificationManager;
using TAppNotificationEvent =
    std::function<void(TAppNotification& aNotification, TAppNotificationEventType aEvent)>;
using TAppNotificationClick =
    std::function<void(TAppNotification& aNotification, TAppNotificationButton aButton, bool& aClose)>;
using TAppNotificationActiveChange = std::function<void(TAppNotification* aNewActive)>;

class TAppNotification {
public:
    TAppNotification(uint32_t aId, TAppNotificationManager& aManager);

    void Show();
    // Shows the notification aTimeOut milliseconds from now, first raising neTimedTrigger.
    void ShowDelayed(uint32_t aTimeOut);
    // Also stops a pending delayed show.
    void Cancel();

    TAppNotificationButtons Buttons = 29; // default, cancel, close and bar
    TAppNotificationEvent OnEvent;
    TAppNotificationClick OnClick;
    std::string CancelText = "Cancel", DefaultText = "Default", SettingText = "Settings";
    std::string Message;
    bool RawEvent = false;
    TAppNotificationStyle Style = nsInfo;
    uint64_t UserData = 0;

    uint32_t Id() const { return fId; }
    TAppNotificationManager& Manager() { return fManager; }
    uint64_t TimeStamp() const { return fTimestamp; }

private:
    friend class TAppNotificationManager;
    uint32_t fId;
    TAppNotificationManager& fManager;
    uint64_t fTimestamp = 0;
    bool fDelayed = false;
    uint64_t fDelayDue = 0;
};

class TAppNotificationSorter {
public:
    // Negative when aLeft comes first: higher style, then later time stamp, then higher id.
    static int64_t Compare(const TAppNotification& aLeft, const TAppNotification& aRight);
};

// A queue of notifications: the owning one of every live notification, or a non-owning one of
// those waiting to be shown.
template <class TEntry> using TAppNotificationQueue = std::vector<TEntry>;

class TAppNotificationManager {
public:
    using TClock = std::function<uint64_t()>; // milliseconds
    explicit TAppNotificationManager(TClock aClock = nullptr);
    TAppNotificationManager(const TAppNotificationManager&) = delete;
    TAppNotificationManager& operator=(const TAppNotificationManager&) = delete;
    // Expires when the manager, and with it every notification it still holds, is freed: holders
    // that may outlive it look before they touch theirs.
    std::weak_ptr<void> Lifetime() const { return fLifetime; }

    TAppNotification& CreateNotification();
    void NotificationClicked(TAppNotification& aNotification, TAppNotificationButton aButton);
    void SetOnActiveChange(TAppNotificationActiveChange aReceiver);
    // Shows the delayed notifications that are due; the program's main-thread timer calls it.
    void CheckDelayed();
    // Arms the program's one-shot main-thread timer: milliseconds until the next delayed show is due,
    // or none to stop it.
    std::function<void(std::optional<uint32_t> aInterval)> OnDelayTimer;

    TAppNotificationQueueType QueueType = nqtFirstInLastPriority;
    size_t Count() const { return fNotifications.size(); }
    size_t QueueCount() const { return fDisplayQueue.size(); }
    TAppNotification* Active() const { return fDisplayQueue.empty() ? nullptr : fDisplayQueue.front(); }

private:
    friend class TAppNotification;
    void ShowNotification(TAppNotification& aNotification);
    void CloseNotification(TAppNotification& aNotification);
    void ShowNext();
    void SetActive(TAppNotification* aNotification);
    void ArmDelayTimer();

    TClock fClock;
    TAppNotificationQueue<std::unique_ptr<TAppNotification>> fNotifications;
    std::shared_ptr<void> fLifetime = std::make_shared<char>(0);
    TAppNotificationQueue<TAppNotification*> fDisplayQueue;
    uint32_t fIdCounter = 0;
    TAppNotificationActiveChange fOnActiveChange;
};

} // namespace app
