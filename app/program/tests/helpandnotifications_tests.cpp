// The Help commands and buttons, the notifications' Settings buttons and the tag search panel as
// the program connects them.
#include "programfixture.h"

#include "app/client/appnotifications.h"
#include "app/client/proxymonitor.h"
#include "app/client/registryfixer.h"
#include "app/client/registryfixernotification.h"
#include "app/client/tagmanager.h"
#include "app/fontlist/panel/saveview.h"
#include "app/ui/errorreport.h"
#include "app/ui/notificationbar.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/organisingpanels.h"
#include "app/ui/tagframe.h"
#include "app/ui/tagmanagerform.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace app::testing {
namespace {

class ProgramCommands : public TProgramTest {
protected:
    // Compares the last 18 characters, the length of the manual's file name, so the folder does
    // not matter: a path of 21 characters is compared from index 3. The size test has to come
    // first, because for a shorter string the unsigned subtraction would wrap and compare would
    // throw.
    bool OpenedManual() const {
        for (const std::string& opened : Opened)
            if (opened.size() >= 18 && opened.compare(opened.size() - 18, 18, "lettrixmanual.html") == 0)
                return true;
        return false;
    }
    // The options dialog's page when it opened, or -1.
    int OptionsPageOf(const std::function<void()>& aDo) {
        TModalWatcher watcher;
        int page = -1;
        watcher.Answer = [&](QWidget* aWindow) {
            if (!aWindow->inherits("app::TOptionsForm")) return false;
            if (auto* pages = aWindow->findChild<QTabWidget*>()) page = pages->currentIndex();
            static_cast<QDialog*>(aWindow)->reject();
            return true;
        };
        aDo();
        // A dialog opened from the event loop, not directly by aDo, is still caught here, while
        // the watcher and the page it writes to exist.
        PumpFor(50);
        return page;
    }
};

TEST_F(ProgramCommands, HelpOpensTheInstalledManualFromTheMenuTheErrorReportAndTheTagManager) {
    QAction* help = MenuAction("acHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    TModalWatcher watcher;
    help->trigger();
    EXPECT_TRUE(OpenedManual()) << "opened: " << (Opened.empty() ? "nothing" : Opened.back());
    EXPECT_FALSE(watcher.SawText("could not open the help file"));

    // Emptied before each way to the manual, so that an earlier success cannot answer for a later
    // one.
    Opened.clear();
    TErrorReport report;
    report.SetMessage(ecDiskFull, "The disk is full.");
    // The report is not shown in this test, so isVisible() would be false for any of its buttons;
    // isHidden() tells whether the button itself was hidden.
    ASSERT_FALSE(report.HelpButton()->isHidden());
    report.HelpButton()->click();
    EXPECT_TRUE(OpenedManual());

    Opened.clear();
    watcher.Answer = [](QWidget* aWindow) {
        if (!dynamic_cast<TTagManagerForm*>(aWindow)) return false;
        // Help is clicked while the dialog is open; the reject after it ends the modal loop,
        // without which the trigger below would not return.
        if (auto* button = aWindow->findChild<QPushButton*>("btnHelp")) button->click();
        static_cast<QDialog*>(aWindow)->reject();
        return true;
    };
    Shared().Action("acTagManager")->trigger();
    EXPECT_FALSE(watcher.Seen.empty());
    EXPECT_TRUE(OpenedManual());
}

TEST_F(ProgramCommands, TheNotificationsSettingsButtonsOpenTheOptionsOnTheirPage) {
    // Pellmor does not run here: the proxy monitor warns.
    TLettrixProxyMonitor& proxy = fClient->ProxyMonitorModule();
    ASSERT_TRUE(Pump(
        [&] {
            // The monitor's check is driven by hand in each round, so the test does not depend on
            // the timer's interval.
            proxy.Timer();
            return proxy.Notification() != nullptr && Window().NotificationBar()->isVisible();
        },
        20000));
    QPushButton* settings = Window().NotificationBar()->SettingsButton();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(OptionsPageOf([&] { settings->click(); }), int(ofWarningsAndNotifications));
    // The notification may already be gone after the click, so it is tested before it is
    // cancelled. Cancelling clears the way for the second one.
    proxy.Notification() ? proxy.Notification()->Cancel() : void();
    PumpFor(50);

    TRegistryFixerNotification* issues = fClient->RegistryFixer().IssueNotification();
    ASSERT_NE(issues, nullptr);
    // Adding 7 to the last id gives one that differs from it, so the change counts as new: after 0
    // it is 7.
    issues->IssuesChanged(issues->LastActionId() + 7, 3);
    ASSERT_TRUE(
        Pump([&] { return issues->Notification() != nullptr && Window().NotificationBar()->isVisible(); }));
    // A visible bar could still be showing another notification. Both open the same options page,
    // so the page alone would not reveal a click on the wrong one; the active notification is
    // compared as well.
    ASSERT_TRUE(Pump([&] {
        return Window().NotificationBar()->SettingsButton()->isVisible() &&
               Window().Notifications().Active() == issues->Notification();
    }));
    EXPECT_EQ(OptionsPageOf([&] { Window().NotificationBar()->SettingsButton()->click(); }),
              int(ofWarningsAndNotifications));
}

TEST_F(ProgramCommands, TagSearchNarrowsToTheFoundFontsTagsAndSavesTheSearchAsACustomView) {
    const TBasicFontList fonts =
        CatalogueFonts(*fClient, fService.Root() + "/myfonts",
                       {Data("dejavu-subset.ttf"), Data("cantarell-subset.otf")}, 90000);
    ASSERT_EQ(fonts.size(), 2u);
    TLettrixTagManager& tags = fClient->TagManager();
    // One comma-separated string gives two tags. With the other font's "Sans" that makes the three
    // entries awaited below.
    tags.TagFontsAdd({uint32_t(fonts[0]->FontId())}, "Serif, Display");
    tags.TagFontsAdd({uint32_t(fonts[1]->FontId())}, "Sans");
    TTagFrame& search = *fProgram->Organising().TagSearch;
    TTagListEntry* entry = nullptr;
    ASSERT_TRUE(Pump([&] { return search.View().FindByName("Display", entry) && search.View().Count() == 3; },
                     30000));

    // Including "Display" leaves the first font alone, so "Sans" must go, and "Serif" and
    // "Display" remain: two entries, each from one font.
    search.SetMark(*entry, tsIncluded);
    // The font list shows the one font; the panel keeps only its tags, with their counts.
    ASSERT_TRUE(Pump(
        [&] {
            TTagListEntry* sans = nullptr;
            return FontList().FontCount() == 1 && !search.View().FindByName("Sans", sans) &&
                   search.View().Count() == 2;
        },
        30000));
    // Looked up again after the narrowing, so that the count read is the current one and not that
    // of an entry from the longer list.
    TTagListEntry* serif = nullptr;
    ASSERT_TRUE(search.View().FindByName("Serif", serif));
    EXPECT_EQ(serif->Count, 1);

    TModalWatcher watcher;
    watcher.Answer = [](QWidget* aWindow) {
        auto* dialog = dynamic_cast<TSaveViewForm*>(aWindow);
        if (!dialog) return false;
        dialog->edViewName->setText("Display faces");
        // Save may not be enabled as soon as the name is set, so a timer tries every 20 ms from
        // the dialog's own event loop. The dialog is its parent, so the timer goes when the dialog
        // does.
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [dialog] {
            if (dialog->btnSave->isEnabled()) dialog->btnSave->click();
        });
        poll->start(20);
        return true;
    };
    search.Action("acViewFromTags")->trigger();
    EXPECT_TRUE(watcher.SawObject("app::TSaveViewForm") || !watcher.Seen.empty());
    // The caption may follow later than the dialog's end; finding the saved name in it shows that
    // the list has switched to the new view.
    ASSERT_TRUE(Pump(
        [&] { return FontList().Controller().Caption().find("Display faces") != std::string::npos; }, 20000))
        << FontList().Controller().Caption();
}

} // namespace
} // namespace app::testing
