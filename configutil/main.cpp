// quorlane: the configuration utility of the font-management service.
#include "configutil/mainform.h"
#include "configutil/mutex.h"
#include "configutil/shared.h"
#include "foundation/logging.h"
#include "foundation/mainthread.h"
#include "foundation/threadex.h"
#include "platform/sync.h"

#include <QApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <string>

namespace {

// In the build tree the service program sits beside the utility's folder, not in the programs folder.
std::string ServiceProgram(const std::string& aInstalled) {
    // Tries the installed path, then a program beside this one, then the build tree. When none
    // exists the installed path comes back, so the caller still has a name to show.
    std::error_code ec;
    if (std::filesystem::exists(aInstalled, ec)) return aInstalled;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Installed, the programs share one bindir.
    if (const auto beside = self.parent_path() / "corvane"; !ec && std::filesystem::exists(beside, ec))
        return beside.string();
    // Two folders up from the executable: /b/configutil/quorlane gives /b/service/corvane/corvane.
    const auto built = self.parent_path().parent_path() / "service/corvane/corvane";
    return !ec && std::filesystem::exists(built, ec) ? built.string() : aInstalled;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Orvendal Corvane Configuration Utility");
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    configutil::ForwardSharedLog();
    // The hook may be called from another thread, so it only queues the call; CheckSynchronize
    // then runs in the main thread's event loop.
    foundation::TMainThread::SetWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { foundation::TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
    });
    foundation::TThreadEx::SetGuardedSynchronize(false);

    QString screenshot;
    const QStringList args = application.arguments();
    if (int at = int(args.indexOf("--screenshot")); at >= 0 && at + 1 < args.size())
        screenshot = args[at + 1];

    // Taken before the restore is finished below, so that two instances do not work on the same
    // folders.
    if (!configutil::TAppMutex::CallerAquired()) {
        QMessageBox::critical(nullptr, "Orvendal Corvane Configuration Utility",
                              "Another instance of the Corvane Configuration Utility is already running.");
        return 1;
    }
    // Before anything reads the service's folders: a restore cut short leaves them whole again.
    if (std::string error; !configutil::FinishInterruptedRestore(error))
        QMessageBox::critical(nullptr, "Orvendal Corvane Configuration Utility",
                              QString::fromStdString(error));
    // Declared outside the block so that the form and the shared module are destroyed before the
    // mutex is released; a new instance cannot start while they still exist.
    int result = 0;
    {
        configutil::TUtilityPaths paths = configutil::DefaultUtilityPaths();
        paths.Service = ServiceProgram(paths.Service);
        // Derived from the service program just resolved, so this has to follow the line above.
        paths.SQLite = configutil::SQLiteLibraryOf(paths.Service);
        std::error_code ec;
        // Outside an installation the utility names its own executable; the controller also looks
        // for the other programs relative to this path.
        if (!std::filesystem::exists(paths.Utility, ec))
            paths.Utility = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        configutil::TMainForm form(std::make_unique<configutil::TServiceControl>("VQkdx", paths.Service),
                                   paths);
        // Declared after the form, so it is destroyed before it.
        configutil::TSharedModule shared;
        form.show();
        if (!screenshot.isEmpty()) {
            // Every page in turn, after the window has painted: "<name>.png" is the first page.
            QTimer::singleShot(300, &form, [&form, screenshot] {
                // With three pages, "shot.png" and "shot" both give shot.png, shot-2.png and
                // shot-3.png.
                const QString base = screenshot.endsWith(".png") ? screenshot.chopped(4) : screenshot;
                for (int i = 0; i < form.Pages()->count(); ++i) {
                    form.Pages()->setCurrentIndex(i);
                    // Lets the newly chosen page lay itself out and paint before it is grabbed.
                    QApplication::processEvents();
                    form.grab().save(i == 0 ? base + ".png" : base + "-" + QString::number(i + 1) + ".png");
                }
                QApplication::quit();
            });
        }
        result = QApplication::exec();
    }
    configutil::TAppMutex::Release();
    return result;
}
