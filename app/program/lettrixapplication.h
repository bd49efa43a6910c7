// The desktop program's application object and its error handling: a failure that reaches the
// event loop goes to the exception handler, whose messages Qt shows and whose reports learn the
// printer, monitors, state and focus from Qt; a fatal error of the client shows the error report.
#pragma once

#include "app/client/client.h"

#include <QApplication>

#include <functional>
#include <mutex>
#include <string>

namespace app {

// The exception handler's message boxes and the GUI facts of its reports (until removed).
void InstallDesktopErrorHandling();
void RemoveDesktopErrorHandling();

class TLettrixApplication : public QApplication {
public:
    TLettrixApplication(int& aArgc, char** aArgv);
    ~TLettrixApplication() override;
    // Qt's one place where every event handler's exception passes.
    bool notify(QObject* aReceiver, QEvent* aEvent) override;

private:
    void UseInstalledApplicationFont();
};

// Keeps the client's fatal error (text and code, the disk-full case among them) and shows the
// error report with them on the main thread.
class TAppErrorHook {
public:
    explicit TAppErrorHook(TLettrixClient& aClient);
    ~TAppErrorHook();
    TAppErrorHook(const TAppErrorHook&) = delete;
    TAppErrorHook& operator=(const TAppErrorHook&) = delete;

    std::string LastError() const;
    TVQKDXErrorCode LastErrorCode() const;
    // After the report closed (the program ends then, for a restart).
    std::function<void()> OnReported;

private:
    void Show();

    TLettrixClient& fClient;
    mutable std::mutex fLock;
    std::string fLastError;
    TVQKDXErrorCode fLastErrorCode = ecUnknown;
};

} // namespace app
