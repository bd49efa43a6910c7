/*
 * Keeps in-app notifications and decides which one is on display. CreateNotification puts each
 * object in the owning list; Show stamps it and places a bare pointer in the display queue, whose
 * front is the active one that the receiver is told about. Closing takes the object out of both
 * lists and destroys it, then a reference to it is dead. A delayed notification waits in the
 * owning list until CheckDelayed finds it due, and ArmDelayTimer asks for the next wake-up.
 * Nothing here locks, so calls must stay on one thread.
 */
#include "app/client/appnotifications.h"

#include "app/client/log.h"

#include <algorithm>
#include <chrono>

namespace app {

namespace {
constexpr const char* kTag = "Notifications";
// A steady clock does not jump when the system time is changed, so due times and ordering hold;
// the values have no meaning as dates.
uint64_t SteadyMilliseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

TAppNotification::TAppNotification(uint32_t aId, TAppNotificationManager& aManager)
    : fId(aId), fManager(aManager) {}

void TAppNotification::Show() {
    fTimestamp = fManager.fClock();
    fManager.ShowNotification(*this);
}

// Due times are absolute clock values: at 10000 with aTimeOut 3000, fDelayDue is 13000. A second
// call before then replaces the first due time.
void TAppNotification::ShowDelayed(uint32_t aTimeOut) {
    fDelayed = true;
    fDelayDue = fManager.fClock() + aTimeOut;
    fManager.ArmDelayTimer();
}

void TAppNotification::Cancel() {
    // Closing frees this notification.
    TAppNotificationManager& manager = fManager;
    // Both members are dealt with before the close, as they are gone afterwards. Clearing the flag
    // also keeps this object out of any timer scan that its destroying event sets off.
    const bool delayed = fDelayed;
    fDelayed = false;
    manager.CloseNotification(*this);
    if (delayed) manager.ArmDelayTimer();
}

int64_t TAppNotificationSorter::Compare(const TAppNotification& aLeft, const TAppNotification& aRight) {
    // With nsError (3) on the left and nsInfo (0) on the right this gives 0 - 3 = -3, so the error
    // comes first. The widening to 64 bits lets the difference go negative.
    if (aRight.Style != aLeft.Style) return int64_t(aRight.Style) - int64_t(aLeft.Style);
    // Compared, not subtracted, as the stamps are unsigned 64-bit: left 500 against right 900
    // gives 1, so the later one leads.
    if (aRight.TimeStamp() != aLeft.TimeStamp()) return aRight.TimeStamp() > aLeft.TimeStamp() ? 1 : -1;
    return int64_t(aRight.Id()) - int64_t(aLeft.Id());
}

TAppNotificationManager::TAppNotificationManager(TClock aClock)
    : fClock(aClock ? std::move(aClock) : TClock(&SteadyMilliseconds)) {}

TAppNotification& TAppNotificationManager::CreateNotification() {
    // Ids start at 1. The list holds pointers, so the returned reference survives the list growing
    // and lasts until the notification is closed.
    fNotifications.push_back(std::make_unique<TAppNotification>(++fIdCounter, *this));
    Log(kTag, "New notification created with id " + std::to_string(fIdCounter));
    return *fNotifications.back();
}

// A new receiver is told the current state at once: the front of the queue, or null when nothing
// waits.
void TAppNotificationManager::SetOnActiveChange(TAppNotificationActiveChange aReceiver) {
    fOnActiveChange = std::move(aReceiver);
    ShowNext();
}

void TAppNotificationManager::SetActive(TAppNotification* aNotification) {
    Log(kTag, aNotification ? "Setting active notification with id " + std::to_string(aNotification->Id())
                            : std::string("Setting active notification to nothing"));
    if (fOnActiveChange)
        fOnActiveChange(aNotification);
    else
        Log(kTag, "No OnActiveChange event!!");
}

void TAppNotificationManager::ShowNext() {
    if (fDisplayQueue.empty()) {
        Log(kTag, "ShowNextNotification - No more queued items");
        SetActive(nullptr);
    } else {
        Log(kTag, "ShowNextNotification - Next in display queue");
        SetActive(fDisplayQueue.front());
    }
}

void TAppNotificationManager::ShowNotification(TAppNotification& aNotification) {
    // Removing it first makes a repeated Show move the entry instead of queueing it twice, which
    // would leave a dangling pointer after a close.
    std::erase(fDisplayQueue, &aNotification);
    Log(kTag, "Notification with ID " + std::to_string(aNotification.Id()) + " wants to be shown");
    switch (QueueType) {
    case nqtFirstInFirstOut:
        fDisplayQueue.push_back(&aNotification);
        break;
    case nqtFirstInLastOut:
        fDisplayQueue.insert(fDisplayQueue.begin(), &aNotification);
        break;
    case nqtFirstInLastPriority:
        fDisplayQueue.push_back(&aNotification);
        // Style is read while sorting, so changing it on a queued notification has no effect on
        // its place until a later sort.
        std::stable_sort(fDisplayQueue.begin(), fDisplayQueue.end(),
                         [](const TAppNotification* a, const TAppNotification* b) {
                             return TAppNotificationSorter::Compare(*a, *b) < 0;
                         });
        break;
    case nqtFirstInFirstOutPriority:
        Log(kTag, "not supported yet");
        return;
    }
    if (fDisplayQueue.front() == &aNotification) {
        Log(kTag, " -- This notification is now the first one, showing it");
        SetActive(&aNotification);
    }
    Log(kTag, "Queuecount is now " + std::to_string(fDisplayQueue.size()));
}

// Compares addresses before reading anything from the object, so a notification that is no longer
// in the list is turned away without being touched.
void TAppNotificationManager::CloseNotification(TAppNotification& aNotification) {
    auto live = std::find_if(fNotifications.begin(), fNotifications.end(),
                             [&](const auto& n) { return n.get() == &aNotification; });
    if (live == fNotifications.end()) {
        Log(kTag, "Trying to close a notification that has already been freed!");
        return;
    }
    Log(kTag, "CloseNotification with id " + std::to_string(aNotification.Id()));
    // Noted before the erase, which changes the front. The receiver needs a new active
    // notification when the displayed one goes, not when one further back does.
    const bool wasFirst = !fDisplayQueue.empty() && fDisplayQueue.front() == &aNotification;
    std::erase(fDisplayQueue, &aNotification);
    if (wasFirst) {
        Log(kTag, " -- Showing next");
        ShowNext();
    }
    // Raised while the object still exists but has already left the display queue, so the handler
    // can read its fields.
    if (aNotification.OnEvent) aNotification.OnEvent(aNotification, neDestroying);
    Log(kTag, "  -- Deleting it");
    // Found again: the event handler may have changed the list.
    std::erase_if(fNotifications, [&](const auto& n) { return n.get() == &aNotification; });
}

void TAppNotificationManager::ArmDelayTimer() {
    std::optional<uint64_t> next;
    for (const auto& n : fNotifications)
        if (n->fDelayed && (!next || n->fDelayDue < *next)) next = n->fDelayDue;
    if (!OnDelayTimer) return;
    if (!next) {
        OnDelayTimer(std::nullopt);
        return;
    }
    // An overdue time gives 0 instead of wrapping: due 13000 at 12200 asks for 800, at 13050 for
    // 0.
    const uint64_t now = fClock();
    OnDelayTimer(uint32_t(*next > now ? *next - now : 0));
}

void TAppNotificationManager::CheckDelayed() {
    const uint64_t now = fClock();
    // Ids are collected first because handlers may add or remove notifications, which would
    // invalidate an iterator over the list.
    std::vector<uint32_t> due;
    for (const auto& n : fNotifications)
        if (n->fDelayed && n->fDelayDue <= now) due.push_back(n->Id());
    // Looked up again each time: an event handler may cancel notifications.
    for (uint32_t id : due) {
        auto live = std::find_if(fNotifications.begin(), fNotifications.end(),
                                 [&](const auto& n) { return n->Id() == id && n->fDelayed; });
        if (live == fNotifications.end()) continue;
        TAppNotification& notification = **live;
        // Cleared before the handler runs, so a timer scan started from inside it does not count
        // this entry as pending.
        notification.fDelayed = false;
        notification.fTimestamp = now;
        if (notification.OnEvent) notification.OnEvent(notification, neTimedTrigger);
        if (std::none_of(fNotifications.begin(), fNotifications.end(),
                         [&](const auto& n) { return n.get() == &notification; }))
            continue;
        notification.Show();
    }
    // The timer is one-shot, so it is set again for the delays that remain, or stopped when there
    // are none.
    ArmDelayTimer();
}

void TAppNotificationManager::NotificationClicked(TAppNotification& aNotification,
                                                  TAppNotificationButton aButton) {
    Log(kTag, "Notification with id " + std::to_string(aNotification.Id()) + " was clicked on button " +
                  std::to_string(int(aButton)));
    if (!aNotification.OnClick) return;
    // Without RawEvent, the handler sees close as cancel and a click on the bar as the default
    // button.
    if (!aNotification.RawEvent) {
        if (aButton == nbClose) aButton = nbCancel;
        if (aButton == nbBar) aButton = nbDefault;
    }
    // Settings leaves the notification open by default and the other buttons close it; the handler
    // can override either through the reference.
    bool close = aButton != nbSettings;
    aNotification.OnClick(aNotification, aButton, close);
    if (close) CloseNotification(aNotification);
}

} // namespace app
