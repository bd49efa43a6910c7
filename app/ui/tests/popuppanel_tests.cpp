/*
 * Feeds ini-formatted status texts and a hand-moved clock to the popup panel's logic, then drives
 * the real widget in a small window. The fixture connects the logic's three outputs to vectors, so
 * a test sends statuses and reads back what was shown, animated or sent to the taskbar. The first
 * status sets only a baseline: tests that expect output send an older operation or cycle id before
 * the one that counts. Time moves only when a test adds to the clock.
 */
#include "app/ui/popuppanel.h"

#include "widgettestapp.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace app {
namespace {

struct TShown {
    std::string Subject, Message;
    int Icon, Maximum, Position;
};

struct TLogicFixture : ::testing::Test {
    TLogicFixture()
        : logic({[this](const std::string& s, const std::string& m, int i, int x, int p) { shown.push_back({s, m, i, x, p}); },
                 [this](TAnimateKind k) {
                     animations.push_back(k);
                     // Answers the request at once, from inside the logic's own callback, as a
                     // panel would that starts its animation immediately.
                     logic.AnimationStarted();
                 },
                 [this](int x, int p) { taskbar.emplace_back(x, p); }},
                [this] { return now; }) {}
    // Loads a fresh ini per call, so a key left out is absent and does not keep its value from the
    // previous status.
    void Status(const std::string& aIni) {
        foundation::TMemIniFile ini;
        ini.LoadFromString(aIni);
        logic.StatusEvent(ini);
    }
    // Milliseconds, read through the clock lambda each time the logic asks.
    uint32_t now = 100000;
    std::vector<TShown> shown;
    std::vector<TAnimateKind> animations;
    std::vector<std::pair<int, int>> taskbar;
    // Declared last, so the clock and the vectors used by its callbacks exist before it is built
    // and outlive it.
    TPopupPanelLogic logic;
};

TEST_F(TLogicFixture, FirstStatusOnlyRemembersTheLastOperation) {
    Status("[fontoperator]\noperationid=7\nactive=0\n");
    EXPECT_TRUE(shown.empty());
    Status("[fontoperator]\noperationid=7\nactive=0\n");
    EXPECT_TRUE(shown.empty());
}

TEST_F(TLogicFixture, FontOperationShowsDoneOfQueuedAndTheFailures) {
    Status("[fontoperator]\noperationid=1\n");
    Status("[fontoperator]\noperationid=2\nactive=1\noperation=0\nnumqueued=10\nnumsucceeded=7\nnumfailed=3\n"
           "lastfont=Serif Bold\nlasticon=5\n");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Subject, "Processing font operation...");
    // 7 succeeded plus 3 failed count as 10 done, so a failure moves the position forward too.
    EXPECT_EQ(shown[0].Message, "Installing font 10 of 10\r\n3 failed\r\nLast: Serif Bold");
    EXPECT_EQ(shown[0].Icon, 5);
    EXPECT_EQ(shown[0].Maximum, 10);
    EXPECT_EQ(shown[0].Position, 10);
    EXPECT_TRUE(logic.InstallerActive());
    EXPECT_EQ(taskbar.back(), std::make_pair(10, 10));
    // The registry fixer counts without a limit and shows no icon; moving shows nothing.
    Status("[fontoperator]\noperationid=3\nactive=1\noperation=11\nnumqueued=2\nnumsucceeded=3\nlastfont=x\n");
    // Without failures the middle line stays but is empty, hence two line breaks in a row.
    EXPECT_EQ(shown.back().Message, "Fixing issue 3 of 2\r\n\r\nLast: x");
    EXPECT_EQ(shown.back().Icon, -1);
    Status("[fontoperator]\noperationid=4\nactive=1\noperation=13\nnumqueued=2\n");
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(TLogicFixture, CycleBetweenTwoStatusesShowsOnceWithItsEstimate) {
    Status("[cycle]\ncycleid=4\ncycleactive=0\n");
    EXPECT_TRUE(shown.empty());
    // Cycle 5 ran wholly between two statuses.
    Status("[cycle]\ncycleid=5\ncycleactive=0\ncycletotal=20\ncycledone=30\ncycleestimate=5\n"
           "[locator]\nactive=1\n[preindexer]\nknown=4\n[indexer]\nlastfont=Sans\ndupes=1\nnewfonts=2\nnewres=3\nerrors=6\n");
    ASSERT_EQ(shown.size(), 1u);
    // cycledone=30 is cut to the total of 20.
    EXPECT_EQ(shown[0].Subject, "Processed 20 out of 20 resources");
    // The known count is the preindexer's 4 plus the indexer's 1 dupe.
    EXPECT_EQ(shown[0].Message, "3 new resources (2 fonts)\r\n5 known resources\r\n6 invalid resources\r\nLast font: Sans\r\n");
    EXPECT_EQ(shown[0].Icon, -1);
    // The same estimate appears only now, with the cycle active, the locator inactive and 10 of 20
    // done; the status before ended after the last font.
    Status("[cycle]\ncycleid=5\ncycleactive=1\ncycletotal=20\ncycledone=10\ncycleestimate=5\n[locator]\nactive=0\n");
    EXPECT_NE(shown.back().Message.find("\r\nAbout 5 seconds remaining"), std::string::npos);
}

TEST_F(TLogicFixture, QuietPeriodSlidesOutAndAClosedPanelComesBackLater) {
    Status("[fontoperator]\noperationid=1\n");
    Status("[fontoperator]\noperationid=2\nactive=1\noperation=2\nnumqueued=4\nnumsucceeded=1\n");
    EXPECT_EQ(animations, std::vector<TAnimateKind>{TAnimateKind::adShow});
    logic.Close();
    Status("[fontoperator]\noperationid=2\nactive=1\noperation=2\nnumqueued=4\nnumsucceeded=2\n");
    EXPECT_EQ(shown.size(), 1u); // hidden during the current activity
    Status("[fontoperator]\noperationid=2\nactive=0\noperation=2\nnumqueued=4\nnumsucceeded=4\n");
    now += 3000;
    Status("[fontoperator]\noperationid=2\nactive=0\n");
    EXPECT_EQ(animations.size(), 1u); // not yet quiet for five seconds
    // 3000 + 2500 = 5500 ms since the last activity, which passes the five seconds.
    now += 2500;
    Status("[fontoperator]\noperationid=2\nactive=0\n");
    EXPECT_EQ(animations.back(), TAnimateKind::adHide);
    // Sliding out also ends the closed state, so the next operation can show the panel again.
    EXPECT_FALSE(logic.Closed());
    EXPECT_EQ(taskbar.back().first, -1);
    Status("[fontoperator]\noperationid=3\nactive=1\noperation=4\nnumqueued=1\n");
    EXPECT_EQ(shown.size(), 2u);
    // The status has no numsucceeded, which counts as 0.
    EXPECT_EQ(shown.back().Message, "Uninstalling font 0 of 1\r\n\r\nLast: ");
}

TEST(PopupPanelTest, SlidesUpOverTheStatusBarAndRefusesAnOwnerThatIsNoWindow) {
    // Qt needs its application object before the first widget, so this comes ahead of the window.
    WidgetTestApp();
    QMainWindow window;
    window.resize(800, 600);
    window.statusBar()->show();
    window.show();
    uint32_t now = 50000;
    TPopupPanel panel(&window, nullptr, [&] { return now; });
    EXPECT_EQ(panel.width(), 340);
    // The indexing status's five lines fit, whatever the font's line height.
    EXPECT_GE(panel.lblMessage->height(), 5 * panel.lblMessage->fontMetrics().lineSpacing());
    EXPECT_LE(panel.lblMessage->geometry().bottom(), panel.height());
    foundation::TMemIniFile ini;
    ini.LoadFromString("[fontoperator]\noperationid=1\n");
    panel.Logic().StatusEvent(ini);
    ini.LoadFromString("[fontoperator]\noperationid=2\nactive=1\noperation=5\nnumqueued=3\nnumsucceeded=1\n");
    panel.Logic().StatusEvent(ini);
    // The logic's "\r\n" line ends arrive in the label as "\n".
    EXPECT_EQ(panel.lblMessage->text().toStdString(), "Ignoring font 1 of 3\n\nLast: ");
    // Steps the animation by hand instead of running an event loop; the cap of 200 ends the loop
    // even if the timer never stops.
    for (int i = 0; i < 200 && panel.tmrAnimate->isActive(); ++i) panel.AnimateTick();
    EXPECT_TRUE(panel.isVisible());
    // At rest the panel's lower edge meets the top of the status bar and its right edge meets the
    // window's: 800 - 340 puts x at 460.
    EXPECT_EQ(panel.y(), window.height() - panel.height() - window.statusBar()->height());
    EXPECT_EQ(panel.x(), window.width() - panel.width());
    panel.sbClose->click();
    EXPECT_FALSE(panel.isVisible());
    // A QWidget with a parent is not a top-level window, and the constructor throws for such an
    // owner.
    QWidget child(&window);
    EXPECT_THROW(TPopupPanel(&child, nullptr), EPopupPanelException);
}

} // namespace
} // namespace app
