// The program's screenshot runs: they bring the main window, its panels and the dialogs into a
// defined state one after the other and capture each under a fixed name.
#pragma once

#include "app/ui/screenshotmacro.h"

#include <functional>
#include <memory>

namespace app {

class TMainFormLettrix;

class TLettrixScreenShotMacro : public TScreenshotMacro {
public:
    TLettrixScreenShotMacro(TMainFormLettrix& aMainForm, const std::string& aOutputPath,
                            const std::string& aProgramFolder = {});
    const char* ClassName() const override { return "TLettrixScreenShotMacro"; }

    // A scripted run: no font must be selected first (the font list may not hold one).
    bool fUnattended = false;
    // The main window's content is complete (the font list's previews drawn); the shots of the
    // main window wait for it, up to half a minute.
    std::function<bool()> fMainFormReady;
    // The Print Options dialog and the HTML export wizard's steps; the program sets it, since
    // printing and the export stand on this library.
    std::function<void(TScreenshotMacro& aMacro, QWidget* aParent)> fShootPrintAndExport;
    // The view editor and the save view dialog, and the editor showing a view's results; the
    // program sets them, since the views' forms stand on this library.
    std::function<void(TScreenshotMacro& aMacro, QWidget* aParent)> fShootViewForms;
    std::function<std::unique_ptr<QWidget>(QWidget* aParent)> fViewEditorWithResults;

protected:
    void RunMacro(int aMacroIndex) override;

private:
    void Run1();
    void Run2();
    void Run3();
    // The maintenance dialogs (registry fixer, ignored fonts, invalid resources, ...).
    void ShootMaintenance();
    // The organising panels and their dialogs.
    void RunOrganising();
    // The view editor and the save view dialog.
    void ShootViewForms();
    // The activity popup over the main window's corner: indexing, then a font operation.
    void ShootActivityPopup();
    // The main window in its design arrangement, every panel shown.
    void ShootAllPanels();
    // Each menu of the menu bar, opened.
    void ShootMainMenus();
    // The Tags panel with its text editor shown.
    void ShootFontTagsEditor();
    void ShootSampleOpenType();
    void FactoryLayoutAt(int aWidth, int aHeight);
    void WaitForMainForm();
    void FloatAndShoot(const char* aPanel, int aWidth, int aHeight, const char* aFileName);

    TMainFormLettrix& fMain;
};

} // namespace app
