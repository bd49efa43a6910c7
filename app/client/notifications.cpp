#include "app/client/notifications.h"

namespace app {

TAppNotification& TLettrixNotificationManager::CreateNotification(TAppNotificationStyle aStyle,
                                                                  const std::string& aMessage,
                                                                  TAppNotificationClick aOnClick) {
    TAppNotification& n = fAppNotifications.CreateNotification();
    n.Message = aMessage;
    n.OnClick = std::move(aOnClick);
    n.Style = aStyle;
    return n;
}

} // namespace app
