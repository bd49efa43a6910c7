// The base of the developer tool that walks through windows and captures them for the manual and
// the web site: run sequence, output folder, and the check that a captured form is set up like
// the main window.
#pragma once

#include "foundation/exceptions.h"

#include <functional>
#include <string>

class QWidget;

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EScreenshotMacroException, Exception);

using TScreenshotMethod = std::function<void(QWidget* aWindow, const std::string& aFileName)>;

class TScreenshotMacro : public foundation::TObjectEx {
public:
    // A relative path lies under the parent of the program's folder; an absolute one stays.
    explicit TScreenshotMacro(const std::string& aOutputPath, const std::string& aProgramFolder = {});
    FOUNDATION_CLASS(TScreenshotMacro, EScreenshotMacroException);

    void Run(int aMacroIndex);
    void TakeScreenshot(QWidget* aWindow, const std::string& aFileName);

    const std::string& OutputPath() const { return fOutputPath; }
    TScreenshotMethod fShotMethod;
    // The window whose font every captured form must share.
    QWidget* fMainForm = nullptr;
    // Questions with OK and Cancel, and plain messages; a scripted run answers them itself.
    std::function<bool(const std::string& aText)> Ask;
    std::function<void(const std::string& aText)> Inform;

    // Captures a window into "<output><name>.png".
    void ShootToPng(QWidget* aWindow, const std::string& aFileName);

protected:
    virtual void RunMacro(int) {}
    virtual void BeforeRun() {}
    virtual void AfterRun() {}
    virtual void CheckOutputFolder();

    bool AskUser(const std::string& aText);
    void InformUser(const std::string& aText);

    std::string fOutputPath;
};

} // namespace app
