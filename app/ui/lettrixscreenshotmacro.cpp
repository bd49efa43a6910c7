/*
 * Drives the screenshot runs over the live main window. RunMacro picks one of three runs by
 * number, and each run brings the window into a known layout, waits for content and hands widgets
 * to TakeScreenshot. The runs work on the user's real window, so most helpers remember what they
 * change and put it back; the floated panels end hidden, and Run1 brings them back from a saved
 * arrangement. Waiting is done by pumping the main thread's queue and the Qt events here, since
 * the runs themselves occupy the main thread. Parts that depend on callbacks are skipped when the
 * callback is empty.
 */
#include "app/ui/lettrixscreenshotmacro.h"

#include "app/ui/dialogscreenshots.h"
#include "app/ui/layoutmanagerform.h"
#include "app/ui/main.h"
#include "app/ui/maintenancedialogs.h"
#include "app/ui/organisingscreenshots.h"
#include "app/ui/popuppanel.h"
#include "app/ui/shared.h"
#include "foundation/inifiles.h"
#include "foundation/mainthread.h"
#include "foundation/module.h"

#include <QAction>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include <filesystem>

namespace app {

namespace {

void Settle() {
    SettleEvents();
}

} // namespace

// Keeps the window twice: fMain gives the typed access used here, fMainForm is the base class's
// pointer to the same object. Neither owns it, so the window must outlive the macro.
TLettrixScreenShotMacro::TLettrixScreenShotMacro(TMainFormLettrix& aMainForm, const std::string& aOutputPath,
                                                 const std::string& aProgramFolder)
    : TScreenshotMacro(aOutputPath, aProgramFolder), fMain(aMainForm) {
    fMainForm = &aMainForm;
}

// An interactive run stops before any change unless Arial is the selected font; an unattended run
// skips that check. The title set here lasts until the next font selection, when UpdateCaption
// writes it anew. An index other than 1 to 3 changes the title and nothing more.
void TLettrixScreenShotMacro::RunMacro(int aMacroIndex) {
    TScreenshotMacro::RunMacro(aMacroIndex);
    if (!fUnattended && fMain.LastFontName() != "Arial") {
        InformUser("Please make sure Arial is your selected font!");
        return;
    }
    fMain.setWindowTitle(QString::fromStdString(foundation::ProgramVersionInfo().ProductName + " - Arial"));
    if (aMacroIndex == 1) Run1();
    // The question stands behind the index test, so it is asked for run 2 only; answering no
    // leaves just the title changed.
    if (aMacroIndex == 2 &&
        AskUser("Make sure you have the comparision window set to compare Arial and Arial Italic"))
        Run2();
    if (aMacroIndex == 3) Run3();
}

// Leaves the panel docked but hidden, whatever it was before. A caller that needs the old
// arrangement has to take GetDockLayout() first, as Run1 does. An unknown panel name is skipped
// silently.
void TLettrixScreenShotMacro::FloatAndShoot(const char* aPanel, int aWidth, int aHeight,
                                            const char* aFileName) {
    QDockWidget* panel = fMain.Panel(aPanel);
    if (!panel) return;
    panel->show();
    panel->setFloating(true);
    // The geometry counts as a screen position only while the panel floats; a docked panel gets
    // its size from the dock site.
    panel->setGeometry(300, 300, aWidth, aHeight);
    panel->setFocus();
    Settle();
    TakeScreenshot(panel, aFileName);
    // Hidden before it docks again, so that it takes no room from its neighbours on the way back.
    panel->hide();
    panel->setFloating(false);
}

// Starts from the stored factory layout and then fits its proportions to the requested size, so
// that a run does not depend on the user's arrangement or font sizes.
void TLettrixScreenShotMacro::FactoryLayoutAt(int aWidth, int aHeight) {
    fMain.Shared().Action("acFactoryLayout")->trigger();
    fMain.Shared().Action("acResetFontSizes")->trigger();
    // A maximised or minimised window has to become a normal one before a fixed size can apply.
    fMain.showNormal();
    fMain.resize(aWidth, aHeight);
    Settle();
    // The factory arrangement's shares at the new size.
    fMain.ApplyDesignSizes();
    Settle();
}

// Returns at once without a callback. After 30000 ms it gives up quietly and the shot is taken
// with what is there. A pass sleeps 20 ms, so there are at most about 1500 passes.
void TLettrixScreenShotMacro::WaitForMainForm() {
    if (!fMainFormReady) return;
    QElapsedTimer waited;
    waited.start();
    while (!fMainFormReady() && waited.elapsed() < 30000) {
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    Settle();
}

// The order matters: the arrangement is saved after the factory layout is in place, the floated
// shots then hide panel after panel, and the arrangement is put back before the dialogs and
// whole-window shots follow.
void TLettrixScreenShotMacro::Run1() {
    if (!AskUser("Make all notifications are closed. Then click OK to begin screenshot macro")) return;
    FactoryLayoutAt(980, 720);
    WaitForMainForm();
    TakeScreenshot(&fMain, "Lettrix_001_Mainform");
    // The floated panels come back into the dock site afterwards: remember the arrangement.
    const std::string arrangement = fMain.GetDockLayout();
    const std::tuple<const char*, int, int, const char*> panels[] = {
        {"dpViews", 400, 230, "Lettrix_002_Views"},
        {"dpGroups", 400, 200, "Lettrix_004_Groups"},
        {"dpInformation", 700, 300, "Lettrix_005_FontInformation"},
        {"dpIntegrity", 700, 300, "Lettrix_006_Integrity"},
        {"dpCharacters", 700, 600, "Lettrix_007_Characters"},
        {"dpSample", 500, 200, "Lettrix_008_Characters"},
        {"dpZoom", 250, 250, "Lettrix_009_Zoom"},
        {"dpTagsSearch", 450, 350, "Lettrix_024_TagSearch"},
        {"dpFontTags", 250, 250, "Lettrix_025_FontTags"},
    };
    for (const auto& [panel, width, height, file] : panels)
        FloatAndShoot(panel, width, height, file);
    ShootFontTagsEditor();
    ShootSampleOpenType();
    RunOrganising();
    fMain.SetDockLayout(arrangement);
    // The dialogs that exist so far.
    {
        // The form lives in this block alone, so it is gone before the next dialogs are captured.
        TLayoutManagerForm form(fMain.LayoutManager(), fMain.Shared(), &fMain);
        form.show();
        form.PrepareScreenshot();
        Settle();
        TakeScreenshot(&form, "Lettrix_011_LayoutManager");
    }
    ShootDialogForms(*this, fMain.SettingsStore(), &fMain);
    ShootMaintenance();
    ShootViewForms();
    if (fShootPrintAndExport) fShootPrintAndExport(*this, &fMain);
    ShootAllPanels();
    ShootActivityPopup();
    ShootMainMenus();
}

// Triggers the toggle once before and once after the shot, so the panel returns to the view it
// had. Without the panel or its action there is no shot.
void TLettrixScreenShotMacro::ShootFontTagsEditor() {
    QDockWidget* panel = fMain.Panel("dpFontTags");
    QAction* toggle = panel ? panel->findChild<QAction*>("acToggleView") : nullptr;
    if (!toggle) return;
    toggle->trigger();
    FloatAndShoot("dpFontTags", 400, 350, "Lettrix_025_FontTags_2");
    toggle->trigger();
}

// The sample panel in OpenType mode: the selected font read by the program itself, shaped and drawn.
void TLettrixScreenShotMacro::ShootSampleOpenType() {
    QDockWidget* panel = fMain.Panel("dpSample");
    QAction* toggle = panel ? panel->findChild<QAction*>("acToggleSampleMode") : nullptr;
    auto* text = panel ? panel->findChild<QComboBox*>("edPreviewText") : nullptr;
    auto* presets = panel ? panel->findChild<QComboBox*>("cbFeatures") : nullptr;
    auto* info = panel ? panel->findChild<QLabel*>("lblSampleInfo") : nullptr;
    // Tested before anything is changed: one missing widget or a disabled toggle skips the shot
    // and leaves the panel untouched.
    if (!toggle || !text || !presets || !info || !toggle->isEnabled()) return;
    const bool wasChecked = toggle->isChecked();
    if (!wasChecked) toggle->trigger();
    panel->show();
    panel->setFloating(true);
    panel->setGeometry(300, 300, 720, 300);
    const QString previous = text->currentText();
    text->setEditText(
        "Sphinx of black quartz, judge my vow! Fix 0123456789 \u00C6\u00E9\u00F1\u00FC \u03A9\u03B2");
    const int kerning = presets->findText("Default");
    if (kerning >= 0) {
        presets->setCurrentIndex(kerning);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex(), so it is
        // emitted by hand for the slots that listen to it.
        emit presets->activated(kerning);
    }
    // The font loads on a thread of its own and reports through the main thread's queue.
    QElapsedTimer waited;
    waited.start();
    // Waits on the label's text, so this string must match the one the panel shows while loading.
    // After 10 seconds the shot is taken regardless.
    while (info->text() == "Loading font." && waited.elapsed() < 10000) {
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    Settle();
    TakeScreenshot(panel, "Lettrix_008_SampleOpenType");
    text->setEditText(previous);
    panel->hide();
    panel->setFloating(false);
    // Undoes the switch to OpenType mode only if this method made it.
    if (!wasChecked) toggle->trigger();
}

// The number in the file name counts captured menus, not positions in the bar: hidden menus are
// passed over without using one up. A first visible menu "&File" gives "Lettrix_046_Menu1_File".
void TLettrixScreenShotMacro::ShootMainMenus() {
    int index = 0;
    for (QAction* item : fMain.menuBar()->actions()) {
        QMenu* menu = item->menu();
        if (!menu || !item->isVisible()) continue;
        // popup() returns at once, where exec() would block here until the menu closed.
        menu->popup(fMain.mapToGlobal(fMain.menuBar()->actionGeometry(item).bottomLeft()));
        Settle();
        TakeScreenshot(menu, "Lettrix_046_Menu" + std::to_string(++index) + "_" +
                                 item->text().remove('&').toStdString());
        menu->close();
    }
}

// ApplyDesignLayout shows the hidden panels too, so the arrangement is saved and put back. The
// window size is not part of it: the window stays at 1280 × 800 for the shots that follow.
void TLettrixScreenShotMacro::ShootAllPanels() {
    const std::string arrangement = fMain.GetDockLayout();
    fMain.resize(1280, 800);
    fMain.ApplyDesignLayout();
    Settle();
    TakeScreenshot(&fMain, "Lettrix_043_MainformAllPanels");
    fMain.SetDockLayout(arrangement);
    Settle();
}

// Plays status messages to the popup as INI text, so the pictures need no running service.
void TLettrixScreenShotMacro::ShootActivityPopup() {
    TPopupPanel* popup = fMain.PopupPanel();
    if (!popup) return;
    auto feed = [popup](const std::string& aStatus) {
        foundation::TMemIniFile status;
        status.LoadFromString(aStatus);
        popup->Logic().StatusEvent(status);
    };
    auto show = [this, popup, feed](const std::string& aStatus, const char* aFileName) {
        feed(aStatus);
        // Steps the animation by hand instead of waiting for its timer. The bound of 200 ticks
        // keeps an animation that never stops from hanging the run.
        for (int i = 0; i < 200 && popup->tmrAnimate->isActive(); ++i)
            popup->AnimateTick();
        Settle();
        TakeScreenshot(popup, aFileName);
    };
    show("[cycle]\ncycleid=3\ncycleactive=1\ncycletotal=240\ncycledone=96\ncycleestimate=75\n"
         "[locator]\nactive=0\n[preindexer]\nknown=10\n[indexer]\nlastfont=DejaVu Sans Bold\n"
         "newfonts=80\nnewres=84\ndupes=2\nerrors=1\nlasticon=2\n",
         "Lettrix_044_ActivityIndexing");
    // The first operation the panel hears of only tells which one ran last.
    feed("[fontoperator]\noperationid=41\nactive=0\n");
    // The id moves from 41 to 42, which makes this a new operation after the one just reported as
    // finished.
    show("[fontoperator]\noperationid=42\nactive=1\noperation=0\nnumqueued=10\nnumsucceeded=6\n"
         "numfailed=1\nlastfont=DejaVu Serif Condensed Bold\nlasticon=2\n",
         "Lettrix_045_ActivityFontOperation");
    popup->sbClose->click();
}

void TLettrixScreenShotMacro::ShootMaintenance() {
    ShootMaintenanceDialogs(*this, &fMain);
}

void TLettrixScreenShotMacro::RunOrganising() {
    FloatAndShoot("dpNote", 400, 200, "Lettrix_026_Note");
    // The name is appended to the output path without a separator, so the path must end with one
    // to name something inside that folder.
    ShootOrganisingForms(fOutputPath + "Lettrix_027_Organising");
}

void TLettrixScreenShotMacro::ShootViewForms() {
    if (fShootViewForms) fShootViewForms(*this, &fMain);
}

// The comparison shown in the panel is set up by the user beforehand; RunMacro asks for it.
void TLettrixScreenShotMacro::Run2() {
    FloatAndShoot("dpInformation", 700, 300, "Lettrix_010_FontComparison");
}

void TLettrixScreenShotMacro::Run3() {
    std::error_code ec;
    // With an error_code the call does not throw, and a folder that exists already is no error.
    std::filesystem::create_directories(fOutputPath, ec);
    FactoryLayoutAt(1200, 800);
    WaitForMainForm();
    TakeScreenshot(&fMain, "lettrix-1");

    // The font list grouped by family and categorised by foundry, then back.
    const auto listAction = [this](const char* aName) {
        if (QAction* action = fMain.findChild<QAction*>(aName)) action->trigger();
    };
    // A toggle: the same action triggered again after the shot takes the grouping back.
    listAction("acFamilyToggleGrouping");
    listAction("acCatFoundry");
    Settle();
    TakeScreenshot(&fMain, "lettrix-2");
    listAction("acFamilyToggleGrouping");
    listAction("acCatNone");
    Settle();

    // A view editor with its results beside the main window.
    std::unique_ptr<QWidget> editor = fViewEditorWithResults ? fViewEditorWithResults(&fMain) : nullptr;
    // The unique_ptr owns the editor although it may have a Qt parent; deleting a child first
    // removes it from its parent. Without an editor the last two shots are left out.
    if (!editor) return;
    editor->show();
    // Two timed passes give the results time to arrive: 2 × 500 ms unattended, 2 × 2000 ms
    // otherwise.
    for (int pass = 0; pass < 2; ++pass) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(fUnattended ? 500 : 2000);
        while (std::chrono::steady_clock::now() < until) {
            foundation::TMainThread::CheckSynchronize();
            Settle();
        }
    }
    const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
    // Set after the wait, since a font selected during it would replace the title through
    // UpdateCaption.
    fMain.setWindowTitle(QString::fromStdString(version.ProductName + " " +
                                                std::to_string(version.FileVersionEx.Major) + " - Darid"));
    TakeScreenshot(&fMain, "lettrix-5");
    TakeScreenshot(editor.get(), "lettrix-5-1");
}

} // namespace app
