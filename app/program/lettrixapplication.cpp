#include "app/program/lettrixapplication.h"

#include "app/client/log.h"
#include "app/ui/errorreport.h"
#include "foundation/errorreport.h"
#include "foundation/exceptionhandler.h"
#include "platform/fonts.h"

#include <QEventLoop>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>

#include <stdexcept>
#include <thread>

namespace app {

namespace {

std::string ComponentLine(const char* aLabel, const QObject& aObject) {
    return std::string(aLabel) + aObject.metaObject()->className() + " (" +
           aObject.objectName().toStdString() + ")";
}

void GuiFacts(foundation::TComputerFacts& aComputer, foundation::TApplicationFacts& aApplication) {
    if (!qApp) return;
    aComputer.Printer = QPrinterInfo::defaultPrinterName().toStdString();
    const QList<QScreen*> screens = QGuiApplication::screens();
    aComputer.Monitors.clear();
    for (int i = 0; i < screens.size(); ++i)
        aComputer.Monitors.push_back(
            {i + 1, screens[i] == QGuiApplication::primaryScreen(), int(screens[i]->logicalDotsPerInch())});
    aApplication.State = QCoreApplication::closingDown() ? "Terminated" : "Running";
    // Read on the reporting thread: only pointers are taken, and a failure ends the lines.
    aApplication.FocusLines = [] {
        std::vector<std::string> lines;
        if (QWidget* form = QApplication::activeWindow()) {
            lines.push_back(ComponentLine("Form         : ", *form));
            const QList<QScreen*> screens = QGuiApplication::screens();
            lines.push_back("Monitor      : " + std::to_string(screens.indexOf(form->screen()) + 1));
        }
        if (QWidget* control = QApplication::focusWidget())
            lines.push_back(ComponentLine("Control      : ", *control));
        return lines;
    };
}

} // namespace

void InstallDesktopErrorHandling() {
    foundation::TExceptionHandler::TMessageHooks hooks;
    hooks.ShowModal = [](const std::string& aMessage) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                              QString::fromStdString(aMessage));
    };
    hooks.RunOnMainThread = [](std::function<void()> aWork) {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(aWork), Qt::QueuedConnection);
    };
    foundation::TExceptionHandler::SetMessageHooks(std::move(hooks));
    foundation::TReportSources sources = foundation::ReportSources();
    sources.GuiFacts = &GuiFacts;
    foundation::SetReportSources(std::move(sources));
}

void RemoveDesktopErrorHandling() {
    foundation::TExceptionHandler::SetMessageHooks({});
    foundation::TReportSources sources = foundation::ReportSources();
    sources.GuiFacts = nullptr;
    foundation::SetReportSources(std::move(sources));
}

TLettrixApplication::TLettrixApplication(int& aArgc, char** aArgv) : QApplication(aArgc, aArgv) {
    InstallDesktopErrorHandling();
    UseInstalledApplicationFont();
}

// The toolkit looks a family it cannot find by name (the desktop's generic "Sans Serif") up
// among the fallbacks of every installed font, a walk that grows with the square of their number:
// with 50,000 fonts the window would not show for a minute. The family fontconfig picks for the
// desktop's font is named instead, so that the toolkit finds it at once. fontconfig and the toolkit
// each read the list of every installed font first, seconds with 50,000: on a thread of their own,
// while the main thread goes on answering its events.
void TLettrixApplication::UseInstalledApplicationFont() {
    QFont font = QApplication::font();
    const std::string wanted = font.family().toStdString();
    std::string family;
    QEventLoop wait;
    std::thread reader([&] {
        family = platform::MatchFontFamily(wanted);
        QFontDatabase::families();
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    reader.join();
    if (family.empty() || QString::fromStdString(family) == font.family()) return;
    font.setFamilies({QString::fromStdString(family)});
    QApplication::setFont(font);
}

TLettrixApplication::~TLettrixApplication() {
    RemoveDesktopErrorHandling();
}

bool TLettrixApplication::notify(QObject* aReceiver, QEvent* aEvent) {
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (const std::exception& e) {
        foundation::TExceptionHandler::HandleApplicationException(e);
    } catch (...) {
        foundation::TExceptionHandler::HandleApplicationException(std::runtime_error("Unknown exception"));
    }
    return false;
}

TAppErrorHook::TAppErrorHook(TLettrixClient& aClient) : fClient(aClient) {
    fClient.SetFatalErrorHandler([this](TVQKDXErrorCode aCode, const std::string& aMessage) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fLastError = aMessage;
            fLastErrorCode = aCode;
        }
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [this] { Show(); }, Qt::QueuedConnection);
    });
}

TAppErrorHook::~TAppErrorHook() {
    fClient.SetFatalErrorHandler(nullptr);
}

std::string TAppErrorHook::LastError() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fLastError;
}

TVQKDXErrorCode TAppErrorHook::LastErrorCode() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fLastErrorCode;
}

void TAppErrorHook::Show() {
    TErrorReport::Report(LastErrorCode(), LastError());
    if (OnReported) OnReported();
}

} // namespace app
