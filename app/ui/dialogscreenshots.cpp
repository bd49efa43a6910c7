/*
 * Shows the dialogs one after another with prepared content and hands each to the screenshot macro
 * under a fixed picture name. Each dialog lives in its own block, so it is gone before the next
 * one is built.
 */
#include "app/ui/dialogscreenshots.h"

#include "app/client/librarymanager.h"
#include "app/ui/fontlibrary.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/screenshotmacro.h"
#include "app/ui/updatecheck.h"
#include "app/ui/updatedialog.h"
#include "app/ui/welcome.h"

#include <QApplication>
#include <QThread>

namespace app {

// Five rounds of event handling with 20 ms pauses, at least 100 ms in total. Several rounds are
// needed because handling one event, such as a resize, can post further ones.
void SettleEvents() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

namespace {

// The form must already hold its content. It is hidden again so that the same form can be filled
// anew and shot several times, as the update form is below.
template <typename TForm> void Shoot(TScreenshotMacro& aMacro, TForm& aForm, const char* aName) {
    aForm.show();
    SettleEvents();
    aMacro.TakeScreenshot(&aForm, aName);
    aForm.hide();
}

} // namespace

void ShootDialogForms(TScreenshotMacro& aMacro, TLettrixSettings& aSettings, QWidget* aParent) {
    {
        TOptionsForm form(aSettings, aParent);
        const char* names[] = {"Lettrix_100_Options_Appearance", "Lettrix_101_Options_FontLists",
                               "Lettrix_102_Options_PreviewTexts", "Lettrix_103_Options_TextSamples",
                               "Lettrix_104_Options_Character", "Lettrix_105_Options_Warnings"};
        // The tab number is also the index into names, so the names must follow the order of the
        // enumeration, and a new tab needs a name here.
        for (int tab = ofAppearance; tab <= ofWarningsAndNotifications; ++tab) {
            form.ShowTab(TOptionsFormTab(tab));
            Shoot(aMacro, form, names[tab]);
        }
    }
    {
        // Start is not called; the texts are put in directly.
        TUpdateForm form(aSettings, false, aParent);
        form.ShowStatus("[h2]Lettrix 11.1 is available[/h2][br]This version brings faster font lists and a new tag "
                        "manager.[br][br][li] Faster start-up [li] Better previews of variable fonts[br][br]"
                        "[j=install$1]Download the installer[/j]");
        Shoot(aMacro, form, "Lettrix_036_UpdateNews");
        form.ShowStatus(CheckFailedText("Could not connect to server"));
        Shoot(aMacro, form, "Lettrix_037_UpdateFailed");
        form.ShowDownloaded(TUpdateChecker::DownloadFolder() + "lettrix-11.1-setup.exe");
        Shoot(aMacro, form, "Lettrix_038_UpdateDownloaded");
    }
    {
        // An empty manager of its own keeps the user's real folders out of the picture. It is
        // declared before the form because the form's destructor still calls it.
        TLettrixLibraryManager manager;
        TFontLibraryForm form(manager, aSettings, nullptr, aParent);
        form.PrepareScreenShot();
        Shoot(aMacro, form, "Lettrix_014_FontFolderPaths");
    }
    {
        TLibraryEntryForm form(aSettings, aParent);
        // The form's model keeps a pointer to this entry.
        TFontLibraryEntry entry;
        form.Initialize(entry);
        form.PrepareScreenshot();
        Shoot(aMacro, form, "Lettrix_026_FontFolderPaths");
    }
    {
        auto* welcome = new TWelcomeForm(aSettings, aParent);
        // The delete below is what frees the form, so closing must not free it as well.
        welcome->setAttribute(Qt::WA_DeleteOnClose, false);
        Shoot(aMacro, *welcome, "Lettrix_041_Welcome");
        // Freeing writes the check box back: it stays as it was.
        delete welcome;
    }
    {
        TAboutDialog about(AboutCredits(), aParent);
        Shoot(aMacro, about, "Lettrix_042_About");
    }
}

} // namespace app
