/*
 * Opens the main window on a test version of its shared module and checks menus, panels, quick
 * search, self-closing and the notification bar. First-show work, timers and layout changes run
 * from the event loop, so the tests pump events before they look at a result. For the bar, a test
 * hands a notification manager to the window through its context, and what the manager shows then
 * appears in the window.
 */
#include "app/client/appnotifications.h"
#include "app/client/selectedfont.h"
#include "app/ui/main.h"
#include "app/ui/notificationbar.h"
#include "app/ui/shared.h"
#include "support.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTest>

#include <gtest/gtest.h>

using namespace app;

namespace {

// Processes events at least once, even with 0 as the time, since the condition is tested after the
// first pass.
void Pump(int aMs = 0) {
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < aMs);
}

// Stops as soon as the condition holds. It is asked once more at the end, so a change made by the
// last round of events counts although the time is up.
bool PumpUntil(const std::function<bool()>& aCondition, int aMs) {
    QElapsedTimer t;
    t.start();
    while (!aCondition() && t.elapsed() < aMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return aCondition();
}

// Shows the window at 1280 × 800 and waits until its first show has restored the layout.
bool ShowFirstTime(TMainFormLettrix& aForm) {
    // The size is set before the show so that the first layout starts from a known one, whatever
    // the platform's default is.
    aForm.resize(1280, 800);
    aForm.show();
    return PumpUntil([&] { return aForm.FirstShowDone(); }, 5000);
}

} // namespace

TEST(MainForm, ShowsTheMenusInOrderElevenPanelsAndNoSelection) {
    TestApplication();
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    TMainFormLettrix form(shared, {});
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.FirstShowDone(); }, 5000));
    // Hidden entries of the menu bar are passed over; the comparison is about what a user sees, in
    // its order.
    std::vector<QString> menus;
    for (QAction* a : form.menuBar()->actions())
        if (a->isVisible()) menus.push_back(a->text());
    EXPECT_EQ(menus, (std::vector<QString>{"&File", "&Edit", "&View", "&Library", "&Tools", "&Help"}));
    EXPECT_EQ(form.findChildren<QDockWidget*>().size(), 11);
    EXPECT_EQ(form.SelectionLabel()->text(), "No font selected");
    // The factory arrangement hides six panels; the toggles follow.
    EXPECT_TRUE(form.Panel("dpZoom")->isHidden());
    // The toggle actions have to agree with the panels: Zoom starts hidden and unchecked, Groups
    // shown and checked. Triggering the Zoom action then brings up its panel.
    EXPECT_FALSE(shared.Action("acViewZoomToggle")->isChecked());
    EXPECT_TRUE(shared.Action("acViewGroupsToggle")->isChecked());
    shared.Action("acViewZoomToggle")->trigger();
    EXPECT_FALSE(form.Panel("dpZoom")->isHidden());
    // Captions follow the selection.
    form.SelectionCountChanged(1, 1, false);
    // Gives the window a turn of the event loop before the label and the actions are read.
    Pump(20);
    EXPECT_EQ(form.SelectionLabel()->text(), "1 font selected");
    EXPECT_EQ(shared.Action("acInstall")->text(), "&Install Selected Font");
    EXPECT_TRUE(shared.Action("acInstall")->isEnabled());
    form.SelectionCountChanged(0, 0, false);
    Pump(20);
    EXPECT_FALSE(shared.Action("acInstall")->isEnabled());
    form.UpdateCaption("Arial");
    EXPECT_TRUE(form.windowTitle().endsWith(" - Arial"));
    // "Sort by" opens once the font list fills it, with what it puts there.
    auto* sortBy = form.findChild<QMenu*>("miSortBy");
    ASSERT_NE(sortBy, nullptr);
    EXPECT_FALSE(sortBy->isEnabled());
    // Until a filler is set the menu is disabled, as it would open empty. The filler clears the
    // menu first, so entries do not pile up when it runs more than once.
    form.SetSortByFiller([](QMenu* aMenu) {
        aMenu->clear();
        aMenu->addAction("Font Name");
    });
    EXPECT_TRUE(sortBy->isEnabled());
    // Sends the signal of an opening menu without showing a popup, which would wait for input.
    emit sortBy->aboutToShow();
    ASSERT_EQ(sortBy->actions().size(), 1);
    EXPECT_EQ(sortBy->actions().first()->text(), "Font Name");
}

TEST(MainForm, PanelsWithoutContentSayTheSelectedFontsStatus) {
    // The panels that will show the selected font are not empty boxes: they say there is no
    // font, and say nothing once one is shown.
    TestApplication();
    TTestShared testShared;
    TMainFormLettrix form(testShared.Shared, {});
    // Reads a panel's status text. A missing label gives "(none)", so that it can't be taken for
    // the empty text expected once a font is shown.
    auto status = [&form](const char* aPanel) {
        auto* label = form.Panel(aPanel)->widget()->findChild<QLabel*>("lblFontStatus");
        return label ? label->text() : QString("(none)");
    };
    for (const char* panel : {"dpCharacters", "dpSample", "dpZoom", "dpInformation"})
        EXPECT_EQ(status(panel), "No font selected.") << panel;
    form.ShowFontStatus(fsAvailable);
    EXPECT_EQ(status("dpSample"), "");
    form.ShowFontStatus(fsFailed);
    EXPECT_EQ(status("dpZoom"), "Font not available.");
    // A panel that got its content shows that alone.
    QWidget* frame = form.Panel("dpNote")->widget();
    // A layout on the panel's frame is what marks it as having content. From here on its status
    // label stays hidden, while Zoom, which got none, shows the text again.
    new QVBoxLayout(frame);
    form.ShowFontStatus(fsNoFontSelected);
    EXPECT_TRUE(frame->findChild<QLabel*>("lblFontStatus")->isHidden());
    EXPECT_FALSE(form.Panel("dpZoom")->widget()->findChild<QLabel*>("lblFontStatus")->isHidden());
}

TEST(MainForm, DesignLayoutPutsTheLowerPanelsSideBySideWithOnlyIntegrityAsATab) {
    // Panels shown later from the View menu come back where the design puts them: each in its own
    // zone of the lower row, only Information and Integrity share one.
    TestApplication();
    TTestShared testShared;
    TMainFormLettrix form(testShared.Shared, {});
    ASSERT_TRUE(ShowFirstTime(form));
    form.ApplyDesignLayout();
    Pump(20);
    // The list holds the panels that share a tab with the given one, without that panel itself;
    // one entry therefore means a pair.
    const QList<QDockWidget*> tabs = form.tabifiedDockWidgets(form.Panel("dpInformation"));
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs.first()->objectName(), "dpIntegrity");
    int left = -1;
    // The names are in the expected order from left to right. Each panel's x has to exceed that of
    // the one before, which also rules out two of them in one place.
    for (const char* name : {"dpInformation", "dpNote", "dpFontTags", "dpSample", "dpZoom"}) {
        QDockWidget* dock = form.Panel(name);
        // One side is a std::string, so the texts are compared; with two plain pointers it would
        // be their addresses.
        if (name != std::string("dpInformation")) {
            EXPECT_TRUE(form.tabifiedDockWidgets(dock).isEmpty()) << name;
        }
        EXPECT_GT(dock->x(), left) << name;
        left = dock->x();
    }
    // Each zone has its design share of the width: Information the most, Zoom the least.
    EXPECT_GT(form.Panel("dpInformation")->width(), form.Panel("dpNote")->width());
    EXPECT_GT(form.Panel("dpNote")->width(), form.Panel("dpFontTags")->width());
    EXPECT_GT(form.Panel("dpSample")->width(), form.Panel("dpZoom")->width());
}

// What a user sees at the first start: the font list in the middle takes the main share, the
// panels beside and below it keep their default sizes, also after the window was placed anew (no
// layout of an earlier run: 90 % of the screen).
TEST(MainForm, FirstStartGivesTheFontListTheMainShare) {
    TestApplication();
    TTestShared testShared;
    TMainFormLettrix form(testShared.Shared, {});
    ASSERT_TRUE(ShowFirstTime(form));
    Pump(50);
    QDockWidget* list = form.Panel("dpFontViews");
    // The middle must get at least half the window's width, with 16 pixels allowed for the
    // separators.
    EXPECT_GE(list->width(), form.width() / 2 - 16) << "less the dock separators";
    EXPECT_GE(list->height(), form.Panel("dpSample")->height() * 2 - 10);
    // The expected widths come from the window's actual width, because the first show may have
    // changed the size asked for. Eight pixels of tolerance cover rounding and separators.
    const TDockSizes sizes = DefaultDockSizes(form.width(), 0);
    EXPECT_NEAR(form.Panel("dpViews")->width(), sizes.LeftColumn, 8);
    EXPECT_NEAR(form.Panel("dpCharacters")->width(), sizes.RightColumn, 8);
    EXPECT_GT(form.Panel("dpViews")->height(), form.Panel("dpGroups")->height());
}

TEST(MainForm, StartedWithDashACClosesItself) {
    TestApplication();
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    {
        // The inner block ends this window before the second one is made on the same shared
        // module.
        TMainFormContext context;
        context.Arguments = {"-ac"};
        TMainFormLettrix form(shared, context);
        EXPECT_FALSE(form.AutoCloseTimer()->isActive()) << "the switch is case-sensitive";
    }
    TMainFormContext context;
    context.Arguments = {"-AC"};
    TMainFormLettrix form(shared, context);
    form.show();
    ASSERT_TRUE(form.AutoCloseTimer()->isActive());
    // Ten seconds, in milliseconds. The test checks the interval here and then restarts the same
    // timer with 30, so it need not wait that long.
    EXPECT_EQ(form.AutoCloseTimer()->interval(), 10000);
    // The same timer on a short interval: the window closes when it fires.
    form.AutoCloseTimer()->start(30);
    EXPECT_TRUE(PumpUntil([&] { return !form.isVisible(); }, 3000));
}

TEST(MainForm, QuickSearchSendsOneViewPerDistinctTypedText) {
    TestApplication();
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    TMainFormLettrix form(shared, {});
    std::vector<std::string> views;
    // Keeps the second argument, the view text that describes the search. The number of entries
    // shows how often the window asked for a new list.
    form.OnCompileView = [&](const std::string&, const std::string& aView, const std::string&, int) {
        views.push_back(aView);
    };
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.FirstShowDone(); }, 5000));
    // The category decides the field names in the view: after this the text goes out as familyop
    // and family, where the untouched default in the next test uses fontnameop and fontname.
    form.QuickSearchCatChange("family");
    EXPECT_EQ(form.findChild<QToolButton*>("miSearchBy")->text(), "Family");
    // Shortens the typing delay, so the waits of 100 ms below leave room for many runs of the
    // timer.
    form.SearchTimer()->setInterval(5);
    // A widget gets the keyboard focus only while its window is active, so this comes before
    // setFocus.
    form.activateWindow();
    form.SearchBox()->setFocus();
    Pump(20);
    form.SearchBox()->setText("Ari");
    form.SearchTimer()->start();
    Pump(100);
    ASSERT_EQ(views, (std::vector<std::string>{"[fields]\r\nfamilyop=like\r\nfamily=Ari"}));
    // More time passes with the text unchanged. The search compares with what it sent last, so no
    // second view may appear.
    Pump(100);
    EXPECT_EQ(views.size(), 1u) << "unchanged text sends nothing";
    // The lines of a view are separated by line breaks, so one inside the typed text would start a
    // line of its own. It is taken out and "Arix" is sent.
    form.SearchBox()->setText("Ari\nx");
    Pump(100);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views.back(), "[fields]\r\nfamilyop=like\r\nfamily=Arix");
    EXPECT_EQ(form.Panel("dpFontViews")->windowTitle(), "Quick Search - By Family Name");
}

// A search typed, a font clicked (the box loses the focus), then the box's clear button: the list
// shows every font again.
TEST(MainForm, TheClearButtonOfTheQuickSearchShowsEveryFontAgain) {
    TestApplication();
    TTestShared testShared;
    TMainFormLettrix form(testShared.Shared, {});
    std::vector<std::string> views;
    form.OnCompileView = [&](const std::string&, const std::string& aView, const std::string&, int) {
        views.push_back(aView);
    };
    ASSERT_TRUE(ShowFirstTime(form));
    form.SearchTimer()->setInterval(5);
    form.activateWindow();
    // Uses real clicks and keys instead of setText, because the test is about where the focus is
    // as well as about the text.
    QTest::mouseClick(form.SearchBox(), Qt::LeftButton);
    QTest::keyClicks(form.SearchBox(), "Ari");
    // Ends with the first view, and the next check shows that it holds the whole word: the three
    // letters were gathered into one search.
    ASSERT_TRUE(PumpUntil([&] { return views.size() == 1; }, 2000));
    EXPECT_EQ(views.back(), "[fields]\r\nfontnameop=like\r\nfontname=Ari");
    // The font list takes the focus, as a click on a font gives it.
    QWidget* list = form.Panel("dpFontViews");
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFocus();
    Pump(50);
    // The rest of the test is about a box without focus, so it must not go on if the focus stayed
    // there.
    ASSERT_FALSE(form.SearchBox()->hasFocus());
    // The clear button is the box's trailing action; a click on it clears the box.
    QToolButton* clear = nullptr;
    // Qt offers no accessor for this button, so it is found by the internal name of its action.
    // Should Qt rename it, the assertion after the loop fails with its message.
    for (QToolButton* button : form.SearchBox()->findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->objectName() == "_q_qlineeditclearaction")
            clear = button;
    ASSERT_NE(clear, nullptr) << "the box shows its clear button";
    QTest::mouseClick(clear, Qt::LeftButton);
    // Puts the focus back into the box after the clear button has emptied it, as a user about to
    // type again would do.
    QTest::mouseClick(form.SearchBox(), Qt::LeftButton);
    EXPECT_TRUE(form.SearchBox()->text().isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return views.size() >= 2; }, 2000)) << "the cleared box sends its view";
    // An empty view carries no condition, so it stands for the full list, and the panel's title
    // changes to match.
    EXPECT_EQ(views.back(), "");
    EXPECT_EQ(form.Panel("dpFontViews")->windowTitle(), "All Fonts");
}

TEST(NotificationBar, AnErrorTakesTheBarAndClosingItBringsTheInfoBack) {
    TestApplication();
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    // The manager gets its time from this variable, held by reference. Assigning to it moves the
    // clock on without any waiting.
    uint64_t now = 1000;
    TAppNotificationManager manager([&] { return now; });
    TMainFormContext context;
    context.Notifications = &manager;
    TMainFormLettrix form(shared, context);
    form.resize(1000, 700);
    form.show();
    Pump(50);
    TAppNotificationBar* bar = form.NotificationBar();
    EXPECT_TRUE(bar->isHidden());

    TAppNotification& info = manager.CreateNotification();
    info.Message = "An info";
    int defaults = 0;
    info.OnClick = [&](TAppNotification&, TAppNotificationButton aButton, bool&) {
        // The comparison adds 1 for the default button and 0 for others, so closing by another
        // button would not be counted.
        defaults += aButton == nbDefault;
    };
    info.Show();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->MessageLabel()->text(), "An info");
    now = 2000;
    TAppNotification& error = manager.CreateNotification();
    error.Message = "An error";
    error.Style = nsError;
    error.OnClick = [](TAppNotification&, TAppNotificationButton, bool&) {};
    error.Show();
    // One message is shown at a time. The error pushes the info aside but does not end it, which
    // the next steps rely on.
    EXPECT_EQ(bar->MessageLabel()->text(), "An error");
    // The close button closes it; the info comes back.
    bar->CloseButton()->click();
    EXPECT_EQ(bar->MessageLabel()->text(), "An info");
    // Compares addresses: the very same notification has to come back, not another one with the
    // same text.
    EXPECT_EQ(bar->Active(), &info);
    // The default button runs the handler and also closes the notification, so the count is 1 and
    // the bar is hidden.
    bar->DefaultButton()->click();
    EXPECT_EQ(defaults, 1);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(manager.QueueCount(), 0u) << "only the first-run hint waits for its time";
}

TEST(NotificationBar, WidthIs1200OrTheFormWidthLess180) {
    // The turning point: 1380 - 180 is exactly the limit of 1200. One pixel less gives 1199, and
    // at 2000 the limit holds back the 1820.
    EXPECT_EQ(TAppNotificationBar::BarWidth(1380, 1.0), 1200);
    EXPECT_EQ(TAppNotificationBar::BarWidth(2000, 1.0), 1200);
    EXPECT_EQ(TAppNotificationBar::BarWidth(1379, 1.0), 1199);
    EXPECT_EQ(TAppNotificationBar::BarWidth(800, 1.0), 620);
    // Both numbers grow with the scale. At 1.5 the limit is 1800 and the deduction 270, so 2100
    // would give 1830 and is cut to 1800, while 2000 gives 1730.
    EXPECT_EQ(TAppNotificationBar::BarWidth(2100, 1.5), 1800);
    EXPECT_EQ(TAppNotificationBar::BarWidth(2000, 1.5), 1730);
    // The text gets 16 pixels added and the button is at least 72 wide: 20 + 16 stays below that,
    // 100 + 16 gives 116.
    EXPECT_EQ(TAppNotificationBar::ButtonWidth(20, 1.0), 72);
    EXPECT_EQ(TAppNotificationBar::ButtonWidth(100, 1.0), 116);
    // 22 pixels are added to the text height, which counts as 30 or more: 30 + 22 is 52 and 60 +
    // 22 is 82.
    EXPECT_EQ(TAppNotificationBar::BarHeight(12, 1.0), 52) << "one line still counts 30 pixels";
    EXPECT_EQ(TAppNotificationBar::BarHeight(60, 1.0), 82);

    TestApplication();
    TTestShared testShared;
    TSharedModule& shared = testShared.Shared;
    TAppNotificationManager manager;
    TMainFormContext context;
    context.Notifications = &manager;
    TMainFormLettrix form(shared, context);
    form.resize(900, 600);
    form.show();
    Pump(50);
    TAppNotification& n = manager.CreateNotification();
    n.Message = "Hello";
    n.Show();
    Pump(20);
    // Worked out from the window's actual width and the bar's density, so the check holds if the
    // platform changes the size or uses another scale.
    const int expected =
        TAppNotificationBar::BarWidth(form.width(), form.NotificationBar()->logicalDpiX() / 96.0);
    EXPECT_EQ(form.NotificationBar()->width(), expected);
    // The same integer division as in the expected layout; an odd remainder falls to the right
    // side.
    EXPECT_EQ(form.NotificationBar()->x(), (form.width() - expected) / 2);
    EXPECT_GE(form.NotificationBar()->y(), form.MainToolbar()->geometry().bottom());
    n.Cancel();
}

// The bar covers no panel: the panels move down below it while it shows, and back when it goes.
TEST(NotificationBar, ThePanelsMakeRoomForTheBar) {
    TestApplication();
    TTestShared testShared;
    TAppNotificationManager manager;
    TMainFormContext context;
    context.Notifications = &manager;
    TMainFormLettrix form(testShared.Shared, context);
    ASSERT_TRUE(ShowFirstTime(form));
    QDockWidget* list = form.Panel("dpFontViews");
    QDockWidget* views = form.Panel("dpViews");
    // Taken before the bar appears, so the last check can require exactly this position again.
    const int listTop = list->geometry().top();
    TAppNotification& n = manager.CreateNotification();
    n.Message = "Welcome";
    n.OnClick = [](TAppNotification&, TAppNotificationButton, bool&) {};
    n.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.NotificationBar()->isVisible(); }, 2000));
    // The bar can be visible before the panels have moved, so the layout gets some more time
    // before positions are read.
    Pump(50);
    const QRect bar = form.NotificationBar()->geometry();
    for (QDockWidget* dock : {list, views}) {
        // A hidden panel is not laid out, so its geometry would say nothing about the room made
        // for the bar.
        if (dock->isVisible()) {
            EXPECT_GT(dock->geometry().top(), bar.bottom()) << dock->objectName().toStdString();
        }
    }
    EXPECT_GE(bar.top(), form.MainToolbar()->geometry().bottom());
    form.NotificationBar()->CloseButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !form.NotificationBar()->isVisible(); }, 2000));
    Pump(50);
    EXPECT_EQ(list->geometry().top(), listTop) << "the room goes with the bar";
}

TEST(NotificationBar, AClickOnTheBodyIsTheDefaultButtonAndSettingsKeepsItOpen) {
    TestApplication();
    TTestShared testShared;
    TAppNotificationManager manager;
    TMainFormContext context;
    context.Notifications = &manager;
    TMainFormLettrix form(testShared.Shared, context);
    form.show();
    Pump(20);
    TAppNotification& n = manager.CreateNotification();
    n.Message = "Body";
    // A set of bits in which each button's enum value is its bit position. Settings has to be
    // included for its button to be there to click.
    n.Buttons = (1u << nbDefault) | (1u << nbClose) | (1u << nbSettings);
    std::vector<TAppNotificationButton> clicks;
    n.OnClick = [&](TAppNotification&, TAppNotificationButton aButton, bool&) { clicks.push_back(aButton); };
    n.Show();
    TAppNotificationBar* bar = form.NotificationBar();
    bar->findChild<QPushButton*>("btnSettings")->click();
    EXPECT_EQ(bar->Active(), &n) << "Settings does not close";
    // The events go directly to the bar and not through the window system, so no child button can
    // take them, whatever lies at this point.
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &release);
    // The handler hears of both clicks in order, and the one on the body arrives as the default
    // button. Only that one closes the notification, which leaves the bar without an active one.
    EXPECT_EQ(clicks, (std::vector<TAppNotificationButton>{nbSettings, nbDefault}));
    EXPECT_EQ(bar->Active(), nullptr);
}
