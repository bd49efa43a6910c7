// The one place where the program creates in-app notifications; it owns their queue.
#pragma once

#include "app/client/appnotifications.h"
#include "app/client/lxmodule.h"

#include <string>

namespace app {

class TLettrixNotificationManager : public TLettrixClientModule {
public:
    TLettrixNotificationManager() { fAppNotifications.QueueType = nqtFirstInLastPriority; }
    const char* ClassName() const override { return "TLettrixNotificationManager"; }

    // A notification with its message, click handler and style, not shown yet.
    TAppNotification& CreateNotification(TAppNotificationStyle aStyle, const std::string& aMessage,
                                         TAppNotificationClick aOnClick);
    TAppNotificationManager& AppNotifications() { return fAppNotifications; }

private:
    TAppNotificationManager fAppNotifications;
};

} // namespace app
