// lettrix: the desktop program. A second instance hands its command line to the first and ends;
// the first shows its splash screen while the start-up machine connects, then its main window.
#include "app/client/client.h"
#include "app/client/exceptionuploader.h"
#include "app/client/fontcache.h"
#include "app/client/fontgrabber.h"
#include "app/client/fontoperator.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/multiinstance.h"
#include "app/client/notifications.h"
#include "app/client/proxymonitor.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "app/client/tagmanager.h"
#include "app/client/updatehelper.h"
#include "app/export/htmlexportform.h"
#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/panel/viewdefinition.h"
#include "app/fontlist/panel/viewspanel.h"
#include "app/preview/panels/previewpanels.h"
#include "app/print/previewlayouts.h"
#include "app/print/printscreenshots.h"
#include "app/print/printsettings.h"
#include "app/program/lettrixapplication.h"
#include "app/program/lettrixprogram.h"
#include "app/program/multiinstancewindowhook.h"
#include "app/ui/deletefonts.h"
#include "app/ui/dialoghooks.h"
#include "app/ui/dialogscreenshots.h"
#include "app/ui/errorreport.h"
#include "app/ui/groupsframe.h"
#include "app/ui/lettrixscreenshotmacro.h"
#include "app/ui/main.h"
#include "app/ui/maintenancedialogs.h"
#include "app/ui/organisingpanels.h"
#include "app/ui/progress.h"
#include "app/ui/resourceexporter.h"
#include "app/ui/resources.h"
#include "app/ui/savedocklayout.h"
#include "app/ui/shared.h"
#include "app/ui/splashscreen.h"
#include "app/ui/taskbarprogress.h"
#include "app/ui/vqcexecutor.h"
#include "clientlib/fontchangenotifier.h"
#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"
#include "foundation/shellfolders.h"
#include "foundation/threadex.h"
#include "platform/sync.h"
#include "platform/system.h"

#include <chrono>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kTag = "Lettrix";

// A request to end (SIGTERM, as the session's end sends, SIGHUP or SIGINT) closes the program as
// closing its window does; the handler only wakes the event loop.
int gEndPipe[2] = {-1, -1};
std::atomic<bool> gCanAsk{false};
std::function<void()> gEndSplash;

extern "C" void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gEndPipe[1], &byte, 1);
}

void EndRequested() {
    char bytes[16];
    while (read(gEndPipe[0], bytes, sizeof bytes) > 0) {
    }
    app::Log(kTag, "Asked to end");
    gCanAsk = false;
    if (gEndSplash) gEndSplash();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

// The splash screen runs the start-up machine; its texts also go to the log. aOnReady runs once
// start-up reported success, in the splash screen's last wait, after the step that reported it.
bool RunSplash(app::TLettrixClient& aClient, const std::function<void()>& aOnReady) {
    app::TSplashScreen splash(aClient);
    splash.Starter().OnStatus = [&splash, aOnReady](const std::string& aMsg, app::TStarterStatus aStatus) {
        app::Log(kTag, "Splash: " + aMsg);
        splash.StarterStatus(aMsg, aStatus);
        // The last wait is for the main window: once it is built, the splash screen closes.
        if (aStatus == app::ssOk && aOnReady)
            QTimer::singleShot(0, &splash, [&splash, aOnReady] {
                aOnReady();
                splash.Starter().Proceed();
            });
    };
    splash.show();
    gEndSplash = [&splash] { splash.done(QDialog::Rejected); };
    const bool ok = splash.Execute();
    gEndSplash = nullptr;
    return ok;
}

// "--screenshots <folder>": the first run, unattended, into the folder; then the program ends.
// The windows of the main window's own work that the manual's run leaves out: the splash
// screen, the error report, the save-layout dialog and the notification bar.
void ShootOwnWindows(app::TMainFormLettrix& aWindow, app::TScreenshotMacro& aMacro,
                     app::TLettrixClient& aClient) {
    auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    {
        app::TSplashScreen splash(aClient);
        splash.show();
        splash.StarterStatus("Initializing...", app::ssInfo);
        splash.StarterStatus("Connecting to the font service...", app::ssInfo);
        splash.StarterStatus("Loading settings...", app::ssOk);
        splash.StarterStatus("Starting Lettrix...", app::ssOk);
        settle();
        aMacro.TakeScreenshot(&splash, "Lettrix_SplashScreen");
    }
    {
        app::TErrorReport report;
        report.SetMessage(app::ecDiskFull, "The disk that holds the font vault is full.");
        report.show();
        settle();
        aMacro.TakeScreenshot(&report, "Lettrix_ErrorReport");
    }
    {
        app::TSaveDockLayout dialog(aWindow.LayoutManager().GetLayoutNames(), &aWindow);
        dialog.show();
        settle();
        aMacro.TakeScreenshot(&dialog, "Lettrix_SaveDockLayout");
    }
    app::TAppNotification& hint = aWindow.Notifications().CreateNotification();
    hint.Message = app::ReminderOf(app::TReminderKind::FirstRun).Text;
    hint.DefaultText = app::ReminderOf(app::TReminderKind::FirstRun).DefaultButton;
    hint.Buttons = (1u << app::nbDefault) | (1u << app::nbClose);
    hint.Show();
    settle();
    aMacro.TakeScreenshot(&aWindow, "Lettrix_NotificationBar");
    hint.Cancel();
}

// The print preview of the font list's first fonts, and the print progress window.
void ShootPrintWindows(app::TMainFormLettrix& aWindow, app::TScreenshotMacro& aMacro, app::TLettrixClient& aClient,
                       app::TFontViewFrame& aFontList) {
    app::TBasicFontList fonts;
    aFontList.Treeview().GetSortedFontList(&fonts, true, false, true, app::ctFontFamilyName);
    app::ShootPrintForms(aMacro, fonts, aClient.FontGrabber(), aClient.Settings(), &aWindow);
}

// One painted page of each print layout, for the fonts of the font list, as the printer would get it.
void ShootPrintPages(const QString& aFolder, app::TLettrixClient& aClient, app::TFontViewFrame& aFontList) {
    const auto serveUntil = [](const std::function<bool()>& aDone) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!aDone() && std::chrono::steady_clock::now() < deadline) {
            foundation::TMainThread::CheckSynchronize();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return aDone();
    };
    app::TBasicFontList fonts;
    aFontList.Treeview().GetSortedFontList(&fonts, true, false, true, app::ctFontFamilyName);
    app::Log(kTag, "Print pages for " + std::to_string(fonts.size()) + " fonts");
    if (fonts.empty()) return;
    const char* names[] = {"FontInformation", "CharacterSet", "FontListing", "CompactFontListing"};
    for (app::TPrintOptions options : {app::poFontInformation, app::poCharacterSet, app::poFontListing,
                                       app::poFontListingCompact}) {
        app::TPrintPreview preview;
        preview.SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        app::TBasicFontList list;
        for (const auto& font : fonts)
            list.push_back(std::make_unique<app::TBasicFontInfo>(*font));
        auto layout = app::CreatePreviewFonts(options, list, preview, &aClient.FontGrabber(), &aClient.Settings());
        const app::TPrintOptionsMargins& m = app::PrintOptionsMargins;
        layout->SetPageBounds(preview.PageRect().adjusted(
            preview.ConvertX(m.Left * 100, app::mmHiMetric), preview.ConvertY(m.Top * 100, app::mmHiMetric),
            -preview.ConvertX(m.Right * 100, app::mmHiMetric), -preview.ConvertY(m.Bottom * 100, app::mmHiMetric)));
        layout->CalculateNumberOfPages();
        if (!serveUntil([&] { return layout->CalculationCompleted(); }) ||
            layout->NumberOfPages() == 0) {
            app::Log(kTag, "No print page to shoot for " + layout->PageTitle());
            continue;
        }
        layout->InitPage(1);
        if (!serveUntil([&] { return layout->PageInitialized(1); })) {
            app::Log(kTag, "The fonts of the first print page did not arrive for " + layout->PageTitle());
            continue;
        }
        preview.BeginEdit();
        layout->PaintPage(1);
        preview.EndEdit();
        const QString file = QDir(aFolder).filePath(QString("Lettrix_PrintPage_%1.png").arg(names[options]));
        preview.RenderPage(150).save(file, "PNG");
        app::Log(kTag, "Screenshot written: " + file.toStdString());
    }
}

// The font cache loads the previews' fonts in the background, after the preview timer asked for
// the rows on screen: the main window is shot once they are drawn in their own faces.
void WaitForFontPreviews(app::TLettrixScreenShotMacro& aMacro, app::TFontViewFrame& aFontList) {
    aMacro.fMainFormReady = [&aFontList] { return aFontList.VisiblePreviewsSettled(); };
}

// The font list's popup with the edit commands as a selection of fonts enables them.
void ShootFontListPopup(app::TMainFormLettrix& aWindow, app::TScreenshotMacro& aMacro, app::TFontViewFrame& aFontList) {
    app::TVirtualFontTreeView& tree = aFontList.Treeview();
    const std::vector<int32_t> roots = tree.Roots();
    if (roots.empty()) return;
    tree.ClearSelection();
    for (size_t i = 0; i < roots.size() && i < 3; ++i) tree.SetSelected(roots[i], true);
    // Wide enough for the whole toolbar.
    aWindow.resize(1500, 800);
    aWindow.activateWindow();
    aFontList.TreeWidgetControl()->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    aMacro.TakeScreenshot(&aFontList, "Lettrix_FontList");
    aWindow.Shared().RefreshControlActions();
    QMenu* menu = aFontList.ListPopup();
    QTimer::singleShot(400, menu, [&aMacro, menu] {
        aMacro.TakeScreenshot(menu, "Lettrix_FontListPopup");
        menu->close();
    });
    emit aFontList.TreeWidgetControl()->customContextMenuRequested(QPoint(60, 40));
}

void ScheduleScreenshots(app::TMainFormLettrix& aWindow, const QString& aFolder,
                         app::TLettrixClient& aClient, app::TFontViewFrame& aFontList) {
    // A library folder for the run (the script's sample fonts), so that the font list is filled.
    if (const char* library = getenv("LETTRIX_SCREENSHOT_LIBRARY"); library && *library) {
        app::TFontLibraryEntry entry;
        entry.Path = library;
        entry.Flags = app::lfKeepInSync | app::lfRecursive;
        aClient.LibraryManager().AddEntry(app::TLibraryManagerReadyCallBack(), entry);
    }
    QTimer::singleShot(1500, &aWindow, [&aWindow, aFolder, &aClient, &aFontList] {
        app::TLettrixClient& client = aClient;
        int result = 0;
        // The manual shows the whole catalogue, as the quick search's empty text does.
        if (getenv("LETTRIX_SCREENSHOT_LIBRARY"))
            aFontList.Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        if (getenv("LETTRIX_SCREENSHOT_LIBRARY"))
            for (int waited = 0; waited < 60000 && aFontList.FontCount() == 0; waited += 50) {
                if (waited % 2000 == 0) aFontList.Controller().Refresh();
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        try {
            QDir().mkpath(aFolder);
            app::TLettrixScreenShotMacro macro(aWindow, QDir(aFolder).absolutePath().toStdString());
            macro.fUnattended = true;
            WaitForFontPreviews(macro, aFontList);
            app::HookFormShots(macro, aWindow);
            macro.Ask = [](const std::string&) { return true; };
            macro.Inform = [](const std::string& aText) { app::Log(kTag, "Screenshot macro: " + aText); };
            macro.fShotMethod = [&macro](QWidget* aShot, const std::string& aName) {
                macro.ShootToPng(aShot, aName);
                app::Log(kTag, "Screenshot written: " + aName + ".png");
            };
            macro.Run(1);
            ShootOwnWindows(aWindow, macro, client);
            ShootPrintWindows(aWindow, macro, client, aFontList);
            ShootPrintPages(aFolder, client, aFontList);
            // The comparison run and the web site's run, into the same folder.
            macro.Run(2);
            macro.Run(3);
            ShootFontListPopup(aWindow, macro, aFontList);
        } catch (const std::exception& e) {
            app::Log(kTag, std::string("Screenshot macro failed: ") + e.what());
            result = 1;
        }
        QApplication::exit(result);
    });
}

// Qt ends the process with exit() from inside its event loop when the X server goes away (a
// logout). Static objects torn down then still call into windows whose Qt state is already gone,
// so an exit that comes while the program's loops run ends the process at once. Registered again
// before the main loop, so that it runs before the handlers of what was made since.
std::atomic<bool> gLoopsRunning{false};

void EndAtOnceOnExitFromTheLoop() {
    std::atexit([] {
        if (!gLoopsRunning.exchange(false)) return;
        app::Log(kTag, "The display went away; ending.");
        foundation::TExceptionHandler::StoreInfo("Lettrix", "Done");
        _exit(1);
    });
}

// The uploader asks once, on the main thread, whether error reports may be sent.
std::optional<bool> AskToSendErrorReports() {
    std::optional<bool> answer;
    foundation::TThreadEx::Synchronize(
        [&answer] {
            if (!gCanAsk || !QCoreApplication::instance()) return;
            const auto button = QMessageBox::question(
                nullptr, "Orvendal Lettrix",
                "Lettrix found reports of errors that happened earlier. May Lettrix send them to "
                "Orvendal, so that the problems can be fixed?\n\nA report describes the failure, "
                "the program's state and your system. It is sent over a secure connection. "
                "Lettrix will not ask again.",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            // A box closed because the program ends is no answer.
            if (gCanAsk) answer = button == QMessageBox::Yes;
        },
        "AskToSendErrorReports");
    return answer;
}

} // namespace

int main(int argc, char** argv) {
    // A large view's reply and rows are read on the library's threads: blocks of their size are
    // mapped on their own and handed back when freed, not kept in those threads' heaps.
    platform::LimitRetainedMemory();
    foundation::TExceptionHandler::StoreInfo("Lettrix", "Initialize");
    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    app::RegisterLettrixVersionInfo();
    // The uploader's first pass begins at once, also in an instance that ends at the next step.
    app::TExceptionUploader::Initialize();

    int exitCode = 0;
    bool restart = false;
    {
        app::TMultiInstanceHandler instances;
        if (!instances.Primary()) {
            app::Log(kTag,
                     "Another Lettrix client is already running. Attempting to contact the other instance");
            instances.SendArgsToPrimaryInstance(std::vector<std::string>(argv + 1, argv + argc));
        } else if (!app::TAppMutex::CallerAcquired()) {
            app::Log(kTag, "TAppMutex.CallerAquired failed; another Lettrix client is already running.");
        } else {
            app::TLettrixApplication application(argc, argv);
            gLoopsRunning = true;
            EndAtOnceOnExitFromTheLoop();
            application.setApplicationName("Orvendal Lettrix");
            QString screenshots;
            {
                const QStringList args = application.arguments();
                if (int at = int(args.indexOf("--screenshots")); at >= 0 && at + 1 < args.size())
                    screenshots = args[at + 1];
            }
            // Calls other threads synchronise into the main thread run in Qt's event loop.
            app::ServeMainThreadQueueInQt(true);
            // Every installed face is read once, away from the main thread, while the window is built.
            app::StartFontFaceLookup();
            std::unique_ptr<QSocketNotifier> endNotifier;
            if (pipe2(gEndPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
                endNotifier = std::make_unique<QSocketNotifier>(gEndPipe[0], QSocketNotifier::Read);
                QObject::connect(endNotifier.get(), &QSocketNotifier::activated, [] { EndRequested(); });
                struct sigaction action {};
                action.sa_handler = &OnEndSignal;
                sigemptyset(&action.sa_mask);
                action.sa_flags = SA_RESTART;
                sigaction(SIGTERM, &action, nullptr);
                sigaction(SIGINT, &action, nullptr);
                // The hang-up of the terminal or session the program was started from.
                sigaction(SIGHUP, &action, nullptr);
            }
            auto client = std::make_unique<app::TLettrixClient>();
            // A fatal error ends the program through the error report, on the main thread.
            auto errorHook = std::make_unique<app::TAppErrorHook>(*client);
            errorHook->OnReported = [&restart] {
                restart = true;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                        dialog->done(QDialog::Rejected);
                QApplication::exit(1);
            };
            // The proxy monitor's check runs on a main-thread timer.
            QTimer proxyTimer;
            QObject::connect(&proxyTimer, &QTimer::timeout, [&] { client->ProxyMonitorModule().Timer(); });
            client->ProxyMonitorModule().OnTimerChanged = [&proxyTimer](bool aEnabled, uint32_t aInterval) {
                QMetaObject::invokeMethod(
                    &proxyTimer,
                    [&proxyTimer, aEnabled, aInterval] {
                        if (aEnabled)
                            proxyTimer.start(int(aInterval));
                        else
                            proxyTimer.stop();
                    },
                    Qt::QueuedConnection);
            };
            // Only web addresses are opened: the address is a setting, not a command.
            client->ProxyMonitorModule().OnOpenWebPage = [](const std::string& aAddress) {
                const QUrl url(QString::fromStdString(aAddress));
                if (url.scheme() == "https" || url.scheme() == "http")
                    QDesktopServices::openUrl(url);
                else
                    app::Log(kTag, "Not a web address: " + aAddress);
            };
            // Delayed in-app notifications are shown by a one-shot main-thread timer.
            app::TAppNotificationManager& notifications = client->NotificationManager().AppNotifications();
            QTimer delayTimer;
            delayTimer.setSingleShot(true);
            QObject::connect(&delayTimer, &QTimer::timeout,
                             [&notifications] { notifications.CheckDelayed(); });
            notifications.OnDelayTimer = [&delayTimer](std::optional<uint32_t> aInterval) {
                if (aInterval)
                    delayTimer.start(int(*aInterval));
                else
                    delayTimer.stop();
            };
            app::TLettrixProgramStart start;
            start.Arguments = std::vector<std::string>(argv + 1, argv + argc);
            start.Unattended = !screenshots.isEmpty();
            // The window, its panels and the font list's first view are built while the splash
            // screen's last wait runs, hidden; the window shows when the splash screen closes.
            // Holding Ctrl asks first whether to reset the layout, so that build waits.
            std::unique_ptr<app::TLettrixProgram> built;
            const auto buildEarly = [&] {
                if (built || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) return;
                app::TLettrixProgramStart hidden = start;
                hidden.Hidden = true;
                built = std::make_unique<app::TLettrixProgram>(*client, std::move(hidden));
            };
            if (!RunSplash(*client, buildEarly)) {
                // Aborted after start-up succeeded: the window that was built never shows.
                if (built) built->Stop();
                built.reset();
            } else {
                if (!built) {
                    // Holding Ctrl at start offers to reset the window and panel positions.
                    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
                        start.FactoryDefaults =
                            QMessageBox::warning(
                                nullptr, "Lettrix",
                                "Holding down the CTRL key on starting Lettrix allows you to reset "
                                "several settings like window and panel positions.\r\n\r\nDo you "
                                "want to reset these settings?",
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
                    built = std::make_unique<app::TLettrixProgram>(*client, std::move(start));
                }
                app::TLettrixProgram& program = *built;
                program.Show();
                app::TMainFormLettrix& window = program.Window();
                if (!screenshots.isEmpty())
                    ScheduleScreenshots(window, screenshots, *client, program.FontList());
                instances.OnArguments = [&window](const std::string& aText) {
                    app::Log(kTag, "Arguments from another instance:" + aText);
                    window.OtherInstanceStarted();
                };
                instances.OnOtherMessage = [](const platform::TWindowMessage& aMessage) {
                    if (aMessage.Msg != platform::WM_FONTCHANGE) return;
                    app::Log(kTag, "#-#-#-# WM_FONTCHANGE RECEIVED #-#-#-#");
                    clientlib::TFontChangeNotifier::Dispatch();
                };
                // The window owns its hook on the instance endpoint, made once the receivers are set.
                new app::TMultiInstanceWindowHook(instances, window);
                gCanAsk = true;
                app::TExceptionUploader::SetAsk(&AskToSendErrorReports);
                app::Log(kTag, "Main window shown");
                EndAtOnceOnExitFromTheLoop();
                exitCode = application.exec();
                gCanAsk = false;
                app::TExceptionUploader::SetAsk(nullptr);
                program.Stop();
                client->Disconnect();
                built.reset();
                restart = true;
            }
            app::Log(kTag, "End of program.");
            errorHook.reset();
            notifications.OnDelayTimer = nullptr;
            client->ProxyMonitorModule().OnTimerChanged = nullptr;
            client->ProxyMonitorModule().OnOpenWebPage = nullptr;
            client.reset();
            app::ServeMainThreadQueueInQt(false);
            app::TAppMutex::Free();
            gLoopsRunning = false;
        }
    }
    foundation::TExceptionHandler::StoreInfo("Lettrix", "Done");
    // Only after the handler and the running mutex are gone, so that the new instance is the first.
    if (restart && app::RestartLettrix()) app::RestartProgram(foundation::ProgramFileName());
    app::TExceptionUploader::Finalize();
    foundation::TUnitInitializer::Finalize();
    return exitCode;
}
