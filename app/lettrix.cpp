// lettrix: the desktop program. A second instance hands its command line to the first and ends;
// the first shows its splash screen while the start-up machine connects, then its main window.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/multiinstance.h"
#include "app/client/proxymonitor.h"
#include "app/client/starter.h"
#include "clientlib/fontchangenotifier.h"
#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kTag = "Lettrix";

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
    starter.Start();
    loop.exec();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    foundation::TExceptionHandler::StoreInfo("Lettrix", "Initialize");
    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    app::RegisterLettrixVersionInfo();

    int exitCode = 0;
    {
        app::TMultiInstanceHandler instances;
        if (!instances.Primary()) {
            app::Log(kTag,
                     "Another Lettrix client is already running. Attempting to contact the other instance");
            instances.SendArgsToPrimaryInstance(std::vector<std::string>(argv + 1, argv + argc));
        } else if (!app::TAppMutex::CallerAcquired()) {
            app::Log(kTag, "TAppMutex.CallerAquired failed; another Lettrix client is already running.");
        } else {
            QApplication application(argc, argv);
            application.setApplicationName("Orvendal Lettrix");
            // Calls other threads synchronise into the main thread run in Qt's event loop.
            foundation::TMainThread::SetWakeHook([&application] {
                QMetaObject::invokeMethod(
                    &application, [] { foundation::TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
            });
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
                std::unique_ptr<QSocketNotifier> notifier;
                if (instances.Fd() >= 0) {
                    notifier = std::make_unique<QSocketNotifier>(instances.Fd(), QSocketNotifier::Read);
                    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                                     [&] { instances.Process(); });
                }
                instances.OnOtherMessage = [](const platform::TWindowMessage& aMessage) {
                    if (aMessage.Msg != platform::WM_FONTCHANGE) return;
                    app::Log(kTag, "#-#-#-# WM_FONTCHANGE RECEIVED #-#-#-#");
                    clientlib::TFontChangeNotifier::Dispatch();
                };
                app::Log(kTag, "Main window shown");
                exitCode = application.exec();
                client->Disconnect();
            }
            app::Log(kTag, "End of program.");
            client->ProxyMonitorModule().OnTimerChanged = nullptr;
            client.reset();
            foundation::TMainThread::SetWakeHook(nullptr);
            app::TAppMutex::Free();
        }
    }
    foundation::TExceptionHandler::StoreInfo("Lettrix", "Done");
    foundation::TUnitInitializer::Finalize();
    return exitCode;
}
