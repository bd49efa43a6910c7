#include "app/ui/screenshotmacro.h"

#include "foundation/module.h"

#include <QCursor>
#include <QDockWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QToolBar>
#include <QWidget>

#include <filesystem>

namespace app {

TScreenshotMacro::TScreenshotMacro(const std::string& aOutputPath, const std::string& aProgramFolder) {
    std::string path = aOutputPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (!path.empty() && path.back() != '/') path += '/';
    if (!std::filesystem::path(path).is_absolute()) {
        std::filesystem::path program(aProgramFolder.empty() ? foundation::ProgramFolder() : aProgramFolder);
        if (!program.has_filename()) program = program.parent_path();
        path = program.parent_path().string() + "/" + path;
    }
    fOutputPath = path;
}

bool TScreenshotMacro::AskUser(const std::string& aText) {
    if (Ask) return Ask(aText);
    return QMessageBox::information(nullptr, "Screenshot Macro", QString::fromStdString(aText),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TScreenshotMacro::InformUser(const std::string& aText) {
    if (Inform)
        Inform(aText);
    else
        QMessageBox::information(nullptr, "Screenshot Macro", QString::fromStdString(aText));
}

void TScreenshotMacro::CheckOutputFolder() {
    std::error_code ec;
    if (!std::filesystem::is_directory(fOutputPath, ec))
        RaiseFmt("Output path (%s) does not exist!", {fOutputPath});
}

void TScreenshotMacro::Run(int aMacroIndex) {
    if (!AskUser(
            "The screenshot macro will now begin. Do not touch your mouse and/or keyboard while in progress. "
            "Wait for the finished dialog!!"))
        return;
    QCursor::setPos(0, 0);
    CheckOutputFolder();
    BeforeRun();
    try {
        RunMacro(aMacroIndex);
    } catch (...) {
        AfterRun();
        throw;
    }
    AfterRun();
    InformUser("Finished!");
}

void TScreenshotMacro::TakeScreenshot(QWidget* aWindow, const std::string& aFileName) {
    if (!fShotMethod) Raise("You failed to set a proper screenshot method");
    // Floating panels and tool bars carry the main window's set-up; forms must have run it.
    const bool form = aWindow && aWindow->isWindow() && !qobject_cast<QDockWidget*>(aWindow) &&
                      !qobject_cast<QToolBar*>(aWindow);
    if (form && fMainForm && aWindow != fMainForm && aWindow->font().family() != fMainForm->font().family())
        Raise("Create or initialze of calling form requires a call to UpdateFormThemeType!");
    fShotMethod(aWindow, aFileName);
}

void TScreenshotMacro::ShootToPng(QWidget* aWindow, const std::string& aFileName) {
    if (!aWindow) return;
    const QString file = QString::fromStdString(fOutputPath + aFileName + ".png");
    if (!aWindow->grab().save(file, "PNG")) RaiseFmt("Cannot write the screenshot %s", {file.toStdString()});
}

} // namespace app
