/*
 * Turns reports of registry issues into a single notification with buttons to fix, ignore or
 * change settings. IssuesChanged filters each report and then either refreshes the notification
 * that still exists or has CreateNotification build one. A click, or a setting that switches these
 * notifications off, leads to StoreDealtWith, which keeps the id in the settings. Reports are
 * dropped until Initialize has read that stored id.
 */
#include "app/client/registryfixernotification.h"

#include "app/client/changenotifier.h"
#include "app/client/notifications.h"
#include "app/client/settings.h"

namespace app {

TRegistryFixerNotification::TRegistryFixerNotification(TLettrixNotificationManager& aNotifications,
                                                       TLettrixSettings& aSettings,
                                                       TLettrixChangeNotifier& aChangeNotifier)
    : fNotifications(aNotifications), fSettings(aSettings), fChangeNotifier(aChangeNotifier) {
    fListenerId = fChangeNotifier.RegistryIssuesChanged().Add(
        [this](uint32_t aLastIssueId, uint32_t aTotal) { IssuesChanged(aLastIssueId, aTotal); });
}

TRegistryFixerNotification::~TRegistryFixerNotification() {
    // The listener captures this, so it goes before anything else is torn down.
    fChangeNotifier.RegistryIssuesChanged().Remove(fListenerId);
    if (TAppNotification* n = Notification()) n->Cancel();
}

void TRegistryFixerNotification::Initialize() {
    // Ids are stored as signed integers; the casts bring large ones back unchanged, so 4294967295
    // is written as -1 and read as 4294967295.
    fLastActionId = uint32_t(fSettings.ReadInteger("registryfixer", "lastissueid", 0));
    fInitialized = true;
}

std::string TRegistryFixerNotification::Message(uint32_t aTotal) {
    return "Lettrix has detected " + std::to_string(aTotal) +
           (aTotal == 1 ? " registry issue" : " registry issues");
}

void TRegistryFixerNotification::IssuesChanged(uint32_t aLastIssueId, uint32_t aTotalIssues) {
    // With 7 stored, a report (7, 3) is dropped, (8, 3) is announced, and a following (8, 4) is
    // dropped although its total differs.
    if (!fInitialized || aLastIssueId == fLastIssueId || aLastIssueId == fLastActionId || aTotalIssues == 0)
        return;
    fLastIssueId = aLastIssueId;
    fNewIssueCount = aTotalIssues;
    if (fNotification) {
        fNotification->Message = Message(fNewIssueCount);
        fNotification->Show();
    } else {
        CreateNotification();
    }
}

void TRegistryFixerNotification::StoreDealtWith() {
    fLastActionId = fLastIssueId;
    fSettings.WriteInteger("registryfixer", "lastissueid", int32_t(fLastActionId));
}

void TRegistryFixerNotification::CreateNotification() {
    if (!fSettings.ReadBool("notifications", "registryissues", true)) {
        // The id counts as dealt with, so switching the setting on later does not announce it.
        StoreDealtWith();
        return;
    }
    TAppNotification& n =
        fNotifications.CreateNotification(nsWarning, Message(fNewIssueCount),
                                          [this](TAppNotification&, TAppNotificationButton aButton,
                                                 bool& aClose) { Clicked(aButton, aClose); });
    fNotification = &n;
    fNotificationLife = fNotifications.AppNotifications().Lifetime();
    n.Buttons = (1u << nbDefault) | (1u << nbSettings) | (1u << nbCancel) | (1u << nbClose) | (1u << nbBar);
    n.CancelText = "Ignore";
    n.DefaultText = "Fix Now...";
    n.OnEvent = [this](TAppNotification&, TAppNotificationEventType aEvent) {
        if (aEvent == neDestroying) fNotification = nullptr;
    };
    n.Show();
}

void TRegistryFixerNotification::Clicked(TAppNotificationButton aButton, bool& aClose) {
    StoreDealtWith();
    if (aButton == nbDefault) {
        // Closed by the notification manager once this handler has returned.
        aClose = true;
        if (OnFixNow) OnFixNow();
    } else if (aButton == nbSettings) {
        if (OnShowSettings) OnShowSettings();
        // Read again because the user may just have switched these notifications off in the
        // dialog.
        if (!fSettings.ReadBool("notifications", "registryissues", true)) aClose = true;
    }
}

} // namespace app
