// The proxy monitor's warning follows the proxy's connected state.
#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/proxymonitor.h"
#include "app/client/settings.h"

#include <gtest/gtest.h>

#include <memory>

using namespace app;

namespace {

TEST(LettrixProxyMonitor, WarnsAtTheFirstCheckAndCancelsOnceTheProxyConnects) {
    SetLogSink([](const std::string&, const std::string&) {});
    TLettrixNotificationManager notifications;
    TLettrixSettings settings; // no library: the setting's default (warnings on)
    bool connected = false;
    TLettrixProxyMonitor monitor(notifications, settings, [&] { return connected; });
    EXPECT_FALSE(monitor.TimerEnabled());
    monitor.SettingsChanged();
    EXPECT_TRUE(monitor.TimerEnabled());

    monitor.Timer(); // not connected, as assumed at first: still a warning
    ASSERT_NE(monitor.Notification(), nullptr);
    EXPECT_EQ(monitor.Notification()->Message,
              "There is an issue with Pellmor. Network support might be unavailable.");
    EXPECT_EQ(notifications.AppNotifications().Active(), monitor.Notification());
    monitor.Timer();
    EXPECT_EQ(notifications.AppNotifications().Count(), 1u) << "one warning per transition";

    // Settings opens the options and keeps the warning while it stays switched on; the default
    // button opens the web page about the proxy and closes the warning.
    int options = 0;
    std::vector<std::string> opened;
    monitor.OnShowOptions = [&] { ++options; };
    monitor.OnOpenWebPage = [&](const std::string& aAddress) { opened.push_back(aAddress); };
    notifications.AppNotifications().NotificationClicked(*monitor.Notification(), nbSettings);
    EXPECT_EQ(options, 1);
    ASSERT_NE(monitor.Notification(), nullptr);
    notifications.AppNotifications().NotificationClicked(*monitor.Notification(), nbBar);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.orvendal.com/support/pellmor"});
    EXPECT_EQ(monitor.Notification(), nullptr);
    monitor.Timer();
    EXPECT_EQ(monitor.Notification(), nullptr) << "closed by the user: stays closed until seen connected";

    connected = true;
    monitor.Timer();
    EXPECT_EQ(monitor.Notification(), nullptr);
    EXPECT_EQ(notifications.AppNotifications().Count(), 0u);
    connected = false;
    monitor.Timer();
    EXPECT_NE(monitor.Notification(), nullptr) << "lost again";
    monitor.Stop();
    EXPECT_FALSE(monitor.TimerEnabled());
    SetLogSink(nullptr);
}

// The program frees the notification manager before the modules that show notifications.
TEST(LettrixProxyMonitor, AWarningFreedWithItsManagerIsForgotten) {
    SetLogSink([](const std::string&, const std::string&) {});
    auto notifications = std::make_unique<TLettrixNotificationManager>();
    TLettrixSettings settings;
    TLettrixProxyMonitor monitor(*notifications, settings, [] { return false; });
    monitor.Timer();
    ASSERT_NE(monitor.Notification(), nullptr);
    notifications.reset();
    EXPECT_EQ(monitor.Notification(), nullptr);
    SetLogSink(nullptr);
}

} // namespace
