// Which notification the bar shows, and what a click does.
#include "app/client/appnotifications.h"
#include "app/client/log.h"
#include "app/client/notifications.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

// Drives a notification manager on a clock the tests move by hand. Tests create notifications
// through the manager, show, click or cancel them, then read back which one is active and how many
// the manager holds. Each change of the active one is also recorded by id in fShown, with 0 for
// none. The last test goes through the client module instead and has no fixture, so it silences
// the log itself.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([](const std::string&, const std::string&) {});
        fManager.SetOnActiveChange(
            [this](TAppNotification* aActive) { fShown.push_back(aActive ? aActive->Id() : 0); });
    }
    void TearDown() override { SetLogSink(nullptr); }
    TAppNotification& Make(TAppNotificationStyle aStyle) {
        TAppNotification& n = fManager.CreateNotification();
        n.Style = aStyle;
        return n;
    }
    uint64_t fNow = 1000;
    TAppNotificationManager fManager{[this] { return fNow; }};
    std::vector<uint32_t> fShown;
};

TEST_F(Notifications, AnErrorOvertakesAnInfoAndTheLaterOfEqualStylesComesFirst) {
    TAppNotification& info = Make(nsInfo);
    TAppNotification& error = Make(nsError);
    TAppNotification& laterInfo = Make(nsInfo);
    info.Show();
    error.Show();
    // Gives the two infos different times, 1000 and 1010, so there is a later one to prefer.
    fNow += 10;
    laterInfo.Show();
    EXPECT_EQ(fManager.Active(), &error);
    error.Cancel();
    EXPECT_EQ(fManager.Active(), &laterInfo);
    laterInfo.Cancel();
    EXPECT_EQ(fManager.Active(), &info);
    info.Cancel();
    EXPECT_EQ(fManager.Active(), nullptr);
    // Ids follow creation: info 1, error 2, laterInfo 3. After the leading 0 come info and then
    // error; showing laterInfo adds nothing because error stays active. The three cancels then
    // give 3, 1 and 0.
    EXPECT_EQ(fShown, (std::vector<uint32_t>{0, 1, 2, 3, 1, 0}));
    EXPECT_EQ(fManager.Count(), 0u);
}

TEST_F(Notifications, ClicksAreMappedAndSettingsKeepsTheNotification) {
    struct Case {
        // Clicked is what goes in, Heard what OnClick receives. A close is heard as a cancel
        // unless RawEvent is set, and a click on the bar as the default button.
        TAppNotificationButton Clicked, Heard;
        bool Raw, Closes;
    } cases[] = {
        {nbClose, nbCancel, false, true},       {nbBar, nbDefault, false, true},
        {nbSettings, nbSettings, false, false}, {nbClose, nbClose, true, true},
        {nbDefault, nbDefault, false, true},
    };
    for (const Case& c : cases) {
        TAppNotification& n = Make(nsWarning);
        n.RawEvent = c.Raw;
        TAppNotificationButton heard = nbDefault;
        n.OnClick = [&](TAppNotification&, TAppNotificationButton aButton, bool&) { heard = aButton; };
        n.Show();
        // Taken after Show, so a difference below is due to the click alone.
        const size_t before = fManager.Count();
        fManager.NotificationClicked(n, c.Clicked);
        EXPECT_EQ(heard, c.Heard) << int(c.Clicked);
        EXPECT_EQ(fManager.Count(), c.Closes ? before - 1 : before) << int(c.Clicked);
        // The settings click leaves its notification open. It must go before the round ends,
        // because its handler refers to the local heard.
        if (!c.Closes) n.Cancel();
    }
}

TEST_F(Notifications, ADelayedNotificationEntersTheQueueWhenItsTimerFires) {
    std::vector<std::optional<uint32_t>> armed;
    fManager.OnDelayTimer = [&](std::optional<uint32_t> aInterval) { armed.push_back(aInterval); };
    std::vector<std::string> events;
    TAppNotification& later = Make(nsInfo);
    later.OnEvent = [&](TAppNotification& aN, TAppNotificationEventType aEvent) {
        events.push_back((aEvent == neTimedTrigger ? "trigger at " : "destroying at ") +
                         std::to_string(aN.TimeStamp()));
    };
    TAppNotification& cancelled = Make(nsError);
    later.ShowDelayed(500);
    cancelled.ShowDelayed(200);
    // The nearer show, due at 1200, replaces the 500 ms wait with one of 200 ms.
    EXPECT_EQ(armed, (std::vector<std::optional<uint32_t>>{500u, 200u}));
    cancelled.Cancel();
    EXPECT_EQ(armed.back(), std::optional<uint32_t>(500u)) << "the cancelled show is forgotten";

    // The clock reaches 1499, one short of the due time of 1000 + 500.
    fNow += 499;
    fManager.CheckDelayed();
    EXPECT_EQ(fManager.Active(), nullptr) << "not due yet";
    fNow += 1;
    fManager.CheckDelayed();
    EXPECT_EQ(fManager.Active(), &later);
    EXPECT_EQ(armed.back(), std::nullopt) << "nothing else waits";
    // The stamp is the time the show fell due, not the 1000 at which ShowDelayed was called.
    EXPECT_EQ(events, std::vector<std::string>{"trigger at 1500"});
    later.Cancel();
    EXPECT_EQ(events.back(), "destroying at 1500");
    EXPECT_EQ(fManager.Count(), 0u);
}

TEST(LettrixNotificationManager, AnUnshownNotificationIsFreedWithTheQueue) {
    SetLogSink([](const std::string&, const std::string&) {});
    bool destroyed = false;
    {
        TLettrixNotificationManager module;
        TAppNotification& n = module.CreateNotification(nsWarning, "Pellmor is not running!", nullptr);
        EXPECT_EQ(n.Message, "Pellmor is not running!");
        EXPECT_EQ(n.Style, nsWarning);
        EXPECT_EQ(module.AppNotifications().QueueType, nqtFirstInLastPriority);
        // Sets the flag on any event, so a false value after the block means that freeing the
        // queue raised none. The flag is declared outside the block to outlive the module.
        n.OnEvent = [&](TAppNotification&, TAppNotificationEventType) { destroyed = true; };
        // Creation alone puts a notification in the count; it was never shown.
        EXPECT_EQ(module.AppNotifications().Count(), 1u);
    }
    EXPECT_FALSE(destroyed) << "freed with the queue, not closed";
    SetLogSink(nullptr);
}

} // namespace
