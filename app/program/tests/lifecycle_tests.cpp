// What the program does around its commands: reminders and their buttons, closing, minimising,
// a second start, and its error handling (messages, failures in event handlers, fatal errors).
#include "programfixture.h"

#include "app/fontlist/fonttreeview.h"

#include "app/client/appnotifications.h"
#include "app/client/multiinstance.h"
#include "app/client/settings.h"
#include "app/client/statistics.h"
#include "app/client/updatehelper.h"
#include "app/program/multiinstancewindowhook.h"
#include "app/ui/lettrixscreenshotmacro.h"
#include "app/ui/mainstate.h"
#include "app/ui/notificationbar.h"
#include "app/ui/welcome.h"
#include "foundation/errorreport.h"
#include "foundation/exceptionhandler.h"
#include "foundation/watchdog.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace app::testing {
namespace {

double DaysAgo(int aDays) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(QDateTime::currentDateTime())) / 86400000.0 - aDays;
}

class ProgramLife : public TProgramTest {
protected:
    // The reminder on the notification bar once its delay has passed.
    bool ReminderShows(const std::string& aText, int aTimeoutMs = 5000) {
        return Pump(
            [&] {
                Window().Notifications().CheckDelayed();
                TAppNotification* active = Window().Notifications().Active();
                return active && active->Message == aText && Window().NotificationBar()->isVisible();
            },
            aTimeoutMs);
    }
};

class ProgramWithOldReminderDates : public ProgramLife {
protected:
    void StartProgram() override {
        TLettrixSettings& settings = fClient->Settings();
        settings.WriteBool("general", "firstrun", false);
        settings.WriteFloat("general", "promotelettrix", DaysAgo(200));
        settings.WriteFloat("general", "remindbackup", DaysAgo(1));
        settings.WriteFloat("general", "remindinkvessel", DaysAgo(1));
        ProgramLife::StartProgram();
    }
};

TEST_F(ProgramWithOldReminderDates, ThePromotionReminderDefaultButtonOpensItsWebPage) {
    const TReminder& promotion = ReminderOf(TReminderKind::Promotion);
    ASSERT_TRUE(ReminderShows(promotion.Text));
    QPushButton* button = Window().NotificationBar()->DefaultButton();
    EXPECT_EQ(button->text().toStdString(), promotion.DefaultButton);
    button->click();
    PumpFor(50);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], WebPageAddress(11, true));
}

class ProgramInSafeMode : public ProgramLife {
protected:
    void BeforeClient() override {
        platform::TRegistry registry(platform::TRegHive::CurrentUser);
        ASSERT_TRUE(registry.OpenKey("Software\\Orvendal\\Lettrix", true));
        registry.WriteInteger("SafeMode", 1);
    }
};

TEST_F(ProgramInSafeMode, TheSafeModeWarningShowsAtOnce) {
    const TReminder& safeMode = ReminderOf(TReminderKind::SafeMode);
    ASSERT_TRUE(Pump([&] {
        for (TAppNotification* shown = Window().Notifications().Active(); shown;)
            return shown->Message == safeMode.Text;
        return false;
    }));
    EXPECT_EQ(Window().NotificationBar()->DefaultButton()->text().toStdString(), "Disable Safe Mode");
}

TEST_F(ProgramLife, MinimisingWithoutATrayKeepsTheWindowAndASecondStartBringsItBack) {
    fClient->Settings().WriteBool("appearance", "minimizetotray", true);
    ASSERT_EQ(Shared().tiLettrix, nullptr) << "the off-screen platform has no tray";
    Window().showMinimized();
    Shared().Minimize();
    PumpFor(50);
    EXPECT_TRUE(Window().isVisible()) << "a window hidden without a tray icon could not come back";

    Window().OtherInstanceStarted();
    PumpFor(50);
    EXPECT_FALSE(Window().isMinimized());
    Window().hide();
    Window().OtherInstanceStarted();
    PumpFor(50);
    EXPECT_TRUE(Window().isVisible());
}

TEST_F(ProgramLife, ErrorReportsNameTheServiceVersion) {
    std::string service, library;
    for (const foundation::TInfoObject& info : foundation::TExceptionHandler::Breadcrumbs()) {
        if (info.Name() == "Orvendal Corvane") service = info.Value();
        if (info.Name() == "Orvendal Corvane support library") library = info.Value();
    }
    EXPECT_FALSE(service.empty());
    EXPECT_NE(service, "Not found") << "the test program's folder holds no service, but lettrix's does";
    // The database library the service loads, by the version it gives of itself.
    EXPECT_TRUE(std::regex_match(library, std::regex("3\\.[0-9]+\\.[0-9]+"))) << library;
}

TEST_F(ProgramLife, TheWebSiteScreenshotRunShootsEveryPicture) {
    const std::string folder = fService.Root() + "/shots/";
    std::filesystem::create_directories(folder);
    TLettrixScreenShotMacro macro(Window(), folder);
    HookFormShots(macro, Window());
    macro.fUnattended = true;
    macro.Ask = [](const std::string&) { return true; };
    macro.Inform = [](const std::string&) {};
    std::vector<std::string> shots;
    macro.fShotMethod = [&shots](QWidget*, const std::string& aName) { shots.push_back(aName); };
    macro.Run(3);
    EXPECT_EQ(shots, (std::vector<std::string>{"lettrix-1", "lettrix-2", "lettrix-5", "lettrix-5-1"}));
    EXPECT_EQ(FontList().Treeview().Category(), -1) << "the list is left uncategorised";
}

TEST_F(ProgramLife, ASecondStartsCommandLineReachesTheWindowThroughItsHook) {
    TMultiInstanceHandler first("TMainFormLettrixTest");
    ASSERT_TRUE(first.Primary());
    std::string received;
    first.OnArguments = [&](const std::string& aText) {
        received = aText;
        Window().OtherInstanceStarted();
    };
    auto* hook = new TMultiInstanceWindowHook(first, Window());
    ASSERT_TRUE(hook->Listening());
    Window().hide();
    TMultiInstanceHandler second("TMainFormLettrixTest");
    ASSERT_FALSE(second.Primary());
    // The second instance waits for the primary's answers, which its main loop gives.
    std::atomic<bool> sent{false}, done{false};
    std::thread sender([&] {
        sent = second.SendArgsToPrimaryInstance({"--open", "x.ttf"});
        done = true;
    });
    const bool answered = Pump([&] { return done.load(); }, 20000);
    sender.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(sent);
    EXPECT_EQ(received, " --open x.ttf");
    EXPECT_TRUE(Window().isVisible());
    delete hook;
}

TEST_F(ProgramLife, TheSettingsModuleServesTheSharedSettingsBase) {
    service::TAbstractSettings& settings = fClient->Settings().Wrapper();
    settings.WriteInteger("h45", "count", 7);
    int32_t count = 0;
    EXPECT_TRUE(settings.ReadIntegerEx("h45", "count", count));
    EXPECT_EQ(count, 7);
    bool flag = true;
    EXPECT_FALSE(settings.ReadBoolEx("h45", "absent", flag));
    EXPECT_EQ(fClient->Settings().ReadInteger("h45", "count", 0), 7);
}

// An object whose event handler fails.
class TFailingObject : public QObject {
public:
    bool event(QEvent* aEvent) override {
        if (aEvent->type() == QEvent::User) throw std::runtime_error("The handler failed on purpose");
        return QObject::event(aEvent);
    }
};

TEST_F(ProgramLife, FailuresReachTheExceptionHandlerWhichShowsItsMessagesThroughTheToolkit) {
    TModalWatcher watcher;
    TFailingObject failing;
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    ASSERT_TRUE(Pump([&] { return watcher.SawText("The handler failed on purpose"); }, 5000))
        << "the application object passes the failure to the handler, which shows it";

    foundation::TExceptionHandler::ShowMessageAsync("Shown later");
    EXPECT_TRUE(Pump([&] { return watcher.SawText("Shown later"); }, 5000));

    // The reports learn what only the toolkit knows.
    foundation::TReportSources sources = foundation::ReportSources();
    ASSERT_TRUE(sources.GuiFacts);
    foundation::TComputerFacts computer;
    foundation::TApplicationFacts application;
    Window().activateWindow();
    sources.GuiFacts(computer, application);
    EXPECT_EQ(application.State, "Running");
    ASSERT_FALSE(computer.Monitors.empty());
    EXPECT_TRUE(computer.Monitors[0].Primary);
    ASSERT_TRUE(application.FocusLines);
}

TEST_F(ProgramLife, AFatalErrorOfTheClientIsKeptWithItsCodeAndShowsTheErrorReport) {
    TAppErrorHook hook(*fClient);
    bool reported = false;
    hook.OnReported = [&reported] { reported = true; };
    TModalWatcher watcher;
    fClient->SetFatalError(ecDiskFull, "The disk is full.");
    ASSERT_TRUE(Pump([&] { return reported; }, 5000));
    EXPECT_EQ(hook.LastErrorCode(), ecDiskFull);
    EXPECT_EQ(hook.LastError(), "The disk is full.");
    EXPECT_FALSE(watcher.Seen.empty()) << "the error report showed";
}

// Last: a closing program shows no messages for the rest of the process.
TEST_F(ProgramLife, ClosingMarksTheProgramClosingAndArmsTheThirtySecondWatchdog) {
    std::atomic<int> exits{0};
    foundation::TWatchDog::SetHooks({[](foundation::TEventObject& aSignal, uint32_t) {
                                         aSignal.WaitFor();
                                         return true;
                                     },
                                     [&exits](int) { ++exits; }});
    ASSERT_FALSE(foundation::TExceptionHandler::Closing());
    Shared().Action("acExit")->trigger();
    PumpFor(50);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(foundation::TExceptionHandler::Closing());
    foundation::TWatchDogInstance* watchdog = foundation::TWatchDog::Instance();
    ASSERT_NE(watchdog, nullptr);
    EXPECT_EQ(watchdog->TimeOut(), 30);
    EXPECT_TRUE(watchdog->SelfDestruct());
    foundation::TWatchDog::Finalise();
    foundation::TWatchDog::SetHooks({});
    foundation::TExceptionHandler::SetClosing(false);
    EXPECT_EQ(exits, 0);
}

} // namespace
} // namespace app::testing

namespace app::testing {
namespace {

// As lettrix builds it while the splash screen's last wait runs: hidden, with the service's counts
// and the first list arriving before the window shows; Show() shows it once and its first show's
// work follows.
class ProgramBuiltHidden : public TProgramTest {
protected:
    void StartProgram() override {
        // A second of the cycle poll has not passed: the counts come from the first copy.
        ASSERT_TRUE(Pump([this] { return fClient->Statistics().HasCounts(); }, 20000));
        TLettrixProgramStart start;
        start.Unattended = true;
        start.Hidden = true;
        fProgram = std::make_unique<TLettrixProgram>(*fClient, start);
    }
};

TEST_F(ProgramBuiltHidden, TheListAndTheCountsAreReadyBeforeTheWindowShows) {
    const QLabel* statistics = nullptr;
    for (const QLabel* label : Window().statusBar()->findChildren<QLabel*>())
        if (label->text().contains("active")) statistics = label;
    EXPECT_NE(statistics, nullptr) << "the status bar shows the service's counts from the start";
    CatalogueAndShow({Data("dejavu-subset.ttf")});
    PumpFor(200);
    EXPECT_FALSE(Window().isVisible()) << "nothing shows while the splash screen does";
    EXPECT_FALSE(Window().FirstShowDone());

    fProgram->Show();
    fProgram->Show();
    EXPECT_TRUE(Window().isVisible());
    ASSERT_TRUE(Pump([this] { return Window().FirstShowDone(); }));
    EXPECT_GE(FontList().FontCount(), 1);
}

} // namespace
} // namespace app::testing

namespace app::testing {
namespace {

// A layout keeps the sizes the font list and the sample panel stored: the list's preview size and
// zoom factor and the sample's text size come back with it, as at the next start.
TEST_F(ProgramLife, ALayoutKeepsThePreviewAndSampleSizes) {
    TLettrixSettings& settings = fClient->Settings();
    settings.WriteInteger("fontlist", "preview.size", 22);
    settings.WriteFloat("fontlist", "preview.factor", 1.5);
    settings.WriteInteger("samplepanel", "textsize", 31);
    Window().LayoutManager().SaveLayout("sizes", "Sizes");
    settings.WriteInteger("fontlist", "preview.size", 9);
    settings.WriteFloat("fontlist", "preview.factor", 0.5);
    settings.WriteInteger("samplepanel", "textsize", 10);

    ASSERT_TRUE(Window().LayoutManager().LoadLayoutById("sizes"));
    EXPECT_EQ(settings.ReadInteger("fontlist", "preview.size", 0), 22);
    EXPECT_DOUBLE_EQ(settings.ReadFloat("fontlist", "preview.factor", 0), 1.5);
    EXPECT_EQ(settings.ReadInteger("samplepanel", "textsize", 0), 31);
}

} // namespace
} // namespace app::testing

namespace app::testing {
namespace {

// As a user starts it: the first show's dialogs run (the welcome dialog among them).
class ProgramStartedByAUser : public TProgramTest {
protected:
    void StartProgram() override { StartAgain(); }
    void StartAgain() {
        TLettrixProgramStart start;
        fProgram = std::make_unique<TLettrixProgram>(*fClient, start);
        ASSERT_TRUE(Pump([this] { return Window().FirstShowDone(); }));
        PumpFor(100);
    }
    // What lettrix does when its event loop ends, then a new start against the same service.
    void Restart() {
        fProgram->Stop();
        fClient->Disconnect();
        fProgram.reset();
        fClient = std::make_unique<TLettrixClient>();
        ASSERT_TRUE(StartUp(*fClient));
        StartAgain();
    }
    TWelcomeForm* Welcome() { return Window().findChild<TWelcomeForm*>(); }
};

// The user's choice counts from the moment it is made: a program ended with the dialog still open
// keeps it too.
TEST_F(ProgramStartedByAUser, TheWelcomeDialogSwitchedOffStaysOffAtTheNextStart) {
    ASSERT_NE(Welcome(), nullptr) << "shown at the first start";
    EXPECT_TRUE(Welcome()->isVisible());
    Welcome()->cbShowStartup->setChecked(false);
    // Exit as the user does; the close's watchdog only waits here.
    foundation::TWatchDog::SetHooks({[](foundation::TEventObject& aSignal, uint32_t) {
                                         aSignal.WaitFor();
                                         return true;
                                     },
                                     [](int) {}});
    Shared().Action("acExit")->trigger();
    PumpFor(50);
    foundation::TWatchDog::Finalise();
    foundation::TWatchDog::SetHooks({});
    foundation::TExceptionHandler::SetClosing(false);
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(Welcome(), nullptr) << "switched off, it does not show again";

    TLettrixSettings& settings = fClient->Settings();
    settings.WriteBool("startup", "showwelcome", true);
    settings.SaveChanges();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NE(Welcome(), nullptr) << "switched on again in the options, it shows";
}

} // namespace
} // namespace app::testing

namespace app::testing {
namespace {

class ProgramRestartedByTheErrorReport : public TProgramTest {
protected:
    void TearDown() override {
        SetRestartLettrix(false);
        TProgramTest::TearDown();
    }
    std::set<std::string> ShownPanels() {
        std::set<std::string> shown;
        for (const QDockWidget* dock : Window().findChildren<QDockWidget*>())
            if (dock->isVisible()) shown.insert(dock->objectName().toStdString());
        return shown;
    }
};

// The service that keeps the layout is the one whose connection was lost: the panels the user
// arranged come back all the same when the error report restarts the program.
TEST_F(ProgramRestartedByTheErrorReport, ThePanelLayoutComesBackAfterTheRestart) {
    const std::set<std::string> asBuilt = ShownPanels();
    ASSERT_GE(asBuilt.size(), 3u);
    for (const char* toggle : {"acViewZoomToggle", "acViewTagSearchToggle"})
        Shared().Action(toggle)->trigger();
    PumpFor(100);
    const std::set<std::string> arranged = ShownPanels();
    ASSERT_NE(arranged, asBuilt);

    {
        TAppErrorHook hook(*fClient);
        bool reported = false;
        hook.OnReported = [&reported] { reported = true; };
        TModalWatcher watcher;
        watcher.Answer = [](QWidget* aWindow) {
            // "Restart Lettrix" is ticked by default: the user closes the report.
            if (aWindow->objectName() != "ErrorReport") return false;
            aWindow->findChild<QPushButton*>("btnClose")->click();
            return true;
        };
        fClient->SetFatalError(ecUnknown, "The connection to the font service was lost.");
        ASSERT_TRUE(Pump([&] { return reported; }, 10000));
        ASSERT_TRUE(RestartLettrix());
    }

    // What lettrix does then, and the new process's start against the service started again.
    fProgram->Stop();
    fClient->Disconnect();
    fProgram.reset();
    SetRestartLettrix(false);
    fClient = std::make_unique<TLettrixClient>();
    ASSERT_TRUE(StartUp(*fClient));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    PumpFor(100);
    EXPECT_EQ(ShownPanels(), arranged);
    EXPECT_FALSE(std::filesystem::exists(platform::ShellFolderPath(platform::TShellFolder::LocalAppData) +
                                         "Lettrix/restartlayout"))
        << "taken back once";
}

} // namespace
} // namespace app::testing
