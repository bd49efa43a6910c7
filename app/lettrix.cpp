// lettrix: the desktop program. A second instance hands its command line to the first and ends;
// the first shows its splash screen while the start-up machine connects, then its main window.
#include "app/client/client.h"
#include "app/client/exceptionuploader.h"
#include "app/client/log.h"
#include "app/client/multiinstance.h"
#include "app/client/notifications.h"
#include "app/client/proxymonitor.h"
#include "app/client/starter.h"
#include "app/client/updatehelper.h"
#include "clientlib/fontchangenotifier.h"
#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"
#include "foundation/threadex.h"
#include "platform/sync.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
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

// A request to end (SIGTERM, as the session's end sends, or SIGINT) closes the program as closing
// its window does; the handler only wakes the event loop.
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

// The splash screen's least form: it shows the start-up machine's texts and ends with its result.
bool RunSplash(app::TLettrixClient& aClient) {
    QLabel splash("Orvendal Lettrix");
    splash.setObjectName("TSplashForm");
    splash.setMinimumSize(420, 120);
    splash.setAlignment(Qt::AlignCenter);
    splash.show();

    app::TLettrixStarter starter(aClient, nullptr);
    QTimer timer;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&timer, &QTimer::timeout, [&] { starter.Timer(); });
    starter.OnTimerChanged = [&](bool aEnabled, uint32_t aInterval) {
        timer.setInterval(int(aInterval));
        if (aEnabled)
            timer.start();
        else
            timer.stop();
    };
    starter.OnStatus = [&](const std::string& aMsg, app::TStarterStatus aStatus) {
        app::Log(kTag, "Splash: " + aMsg);
        if (aStatus == app::ssInvalidStep) {
            ok = true;
            loop.quit();
        } else {
            splash.setText(QString::fromStdString(aMsg));
        }
    };
    starter.OnTerminate = [&] { loop.quit(); };
    gEndSplash = [&] { loop.quit(); };
    starter.Start();
    loop.exec();
    gEndSplash = nullptr;
    return ok;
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
        } else if (app::RunPendingUpdate(true)) {
            app::Log(kTag, "An update is being installed");
            app::TAppMutex::Free();
        } else {
            QApplication application(argc, argv);
            application.setApplicationName("Orvendal Lettrix");
            // Calls other threads synchronise into the main thread run in Qt's event loop.
            foundation::TMainThread::SetWakeHook([&application] {
                QMetaObject::invokeMethod(
                    &application, [] { foundation::TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
            });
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
            }
            auto client = std::make_unique<app::TLettrixClient>();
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
            QObject::connect(&delayTimer, &QTimer::timeout, [&notifications] { notifications.CheckDelayed(); });
            notifications.OnDelayTimer = [&delayTimer](std::optional<uint32_t> aInterval) {
                if (aInterval)
                    delayTimer.start(int(*aInterval));
                else
                    delayTimer.stop();
            };
            if (RunSplash(*client)) {
                QMainWindow window;
                window.setObjectName("TMainFormLettrix");
                window.setWindowTitle("Orvendal Lettrix");
                window.resize(1024, 700);
                window.show();
                instances.SetMainWindow();
                instances.OnArguments = [&window](const std::string& aText) {
                    app::Log(kTag, "Arguments from another instance:" + aText);
                    window.raise();
                    window.activateWindow();
                };
                instances.OnOtherMessage = [](const platform::TWindowMessage& aMessage) {
                    if (aMessage.Msg != platform::WM_FONTCHANGE) return;
                    app::Log(kTag, "#-#-#-# WM_FONTCHANGE RECEIVED #-#-#-#");
                    clientlib::TFontChangeNotifier::Dispatch();
                };
                std::unique_ptr<QSocketNotifier> notifier;
                if (instances.Fd() >= 0) {
                    notifier = std::make_unique<QSocketNotifier>(instances.Fd(), QSocketNotifier::Read);
                    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                                     [&] { instances.Process(); });
                }
                gCanAsk = true;
                app::TExceptionUploader::SetAsk(&AskToSendErrorReports);
                app::Log(kTag, "Main window shown");
                exitCode = application.exec();
                gCanAsk = false;
                app::TExceptionUploader::SetAsk(nullptr);
                client->Disconnect();
                restart = true;
            }
            app::Log(kTag, "End of program.");
            notifications.OnDelayTimer = nullptr;
            client->ProxyMonitorModule().OnTimerChanged = nullptr;
            client->ProxyMonitorModule().OnOpenWebPage = nullptr;
            client.reset();
            foundation::TMainThread::SetWakeHook(nullptr);
            app::TAppMutex::Free();
        }
    }
    foundation::TExceptionHandler::StoreInfo("Lettrix", "Done");
    // Only after the handler and the running mutex are gone, so that the new instance is the first.
    if (restart && app::RestartLettrix()) app::RestartProgram(foundation::ProgramFileName());
    if (restart && app::RestartForUpdate()) app::RunPendingUpdate(true);
    app::TExceptionUploader::Finalize();
    foundation::TUnitInitializer::Finalize();
    return exitCode;
}
