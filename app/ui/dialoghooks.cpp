/*
 * Connects the shared module's named actions to the dialogs and client calls that carry them out.
 * The constructor installs the handlers and the destructor takes them away again, so the object
 * must live as long as the commands are to work. FirstShown is a separate step for the main
 * window's first showing. Both it and the update command use fUpdate, which holds the background
 * update dialog.
 */
#include "app/ui/dialoghooks.h"

#include "app/client/appnotifications.h"
#include "app/client/client.h"
#include "app/client/librarymanager.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/client/updatehelper.h"
#include "app/ui/fontlibrary.h"
#include "app/ui/main.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/shared.h"
#include "app/ui/updatedialog.h"
#include "app/ui/welcome.h"

#include <QFileDialog>

namespace app {

// The handlers capture this and a reference to the client's settings, so the shared module, client
// and window must outlive this object.
TDialogHooks::TDialogHooks(TSharedModule& aShared, TLettrixClient& aClient, TMainFormLettrix& aWindow)
    : fShared(aShared), fClient(aClient), fWindow(aWindow) {
    TLettrixSettings& settings = fClient.Settings();
    fShared.SetHandler("acOptions", [this, &settings] { TOptionsForm::ShowModalEx(settings, ofAppearance, &fWindow); });
    fShared.SetHandler("acAbout", [this] { TAbstractAboutDialog::ShowModalEx(AboutCredits(), &fWindow); });
    fShared.SetHandler("acUserManual", [this] { OpenUserManual(&fWindow); });
    fShared.SetHandler("acCheckForUpdates", [this, &settings] {
        // The background dialog gives way to the one the user asked for.
        fUpdate.reset();
        TUpdateForm form(settings, false, &fWindow);
        form.Start();
        form.exec();
    });
    fShared.SetHandler("acFontFolders", [this, &settings] {
        TFontLibraryForm form(fClient.LibraryManager(), settings, &fClient.ChangeNotifier(), &fWindow);
        form.exec();
    });
    fShared.SetHandler("acAddFolder", [this, &settings] {
        ShowAddFolderDialog(fClient.LibraryManager(), settings, "", &fWindow);
    });
    fShared.OnShowAddFolderDialog = [this, &settings](const std::string& aFolder) {
        ShowAddFolderDialog(fClient.LibraryManager(), settings, aFolder, &fWindow);
    };
    fShared.SetHandler("acRefreshFolders", [this] { fClient.LibraryManager().RefreshAll(TLibraryManagerReadyCallBack()); });
    // A public function object: the export and import handlers look it up when they run, so a
    // replacement set later takes effect.
    ChooseDataFile = [this](bool aSave) {
        QFileDialog dialog(&fWindow, QString(), QString(), "Lettrix Export Files (*.xml)");
        dialog.setDefaultSuffix("xml");
        dialog.setAcceptMode(aSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (!aSave) dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancelling and an empty selection both give an empty string, which the two handlers
        // below take as nothing to do.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().first().toStdString();
    };
    fShared.SetHandler("acDataExport", [this] {
        if (const std::string file = ChooseDataFile(true); !file.empty()) fClient.TagManager().DataExport(file);
    });
    fShared.SetHandler("acDataImport", [this] {
        if (const std::string file = ChooseDataFile(false); !file.empty()) fClient.TagManager().DataImport(file);
    });
}

// Each action bound in the constructor has to be listed here, otherwise its handler would go on
// calling through a dangling this.
TDialogHooks::~TDialogHooks() {
    for (const char* action : {"acOptions", "acAbout", "acUserManual", "acCheckForUpdates", "acFontFolders", "acAddFolder",
                               "acRefreshFolders", "acDataExport", "acDataImport"})
        fShared.SetHandler(action, nullptr);
    fShared.OnShowAddFolderDialog = nullptr;
}

void TDialogHooks::FirstShown() {
    TLettrixSettings& settings = fClient.Settings();
    if (settings.ReadBool("startup", "showwelcome", true)) {
        // Shown without exec, so the steps below run while the welcome window is still open.
        auto* welcome = new TWelcomeForm(settings, &fWindow);
        welcome->show();
    }
    RunPendingUpdate(true, [this](const std::string& aPath) {
        TAppNotification& notice = fWindow.Notifications().CreateNotification();
        notice.Message = PendingUpdateNotice(aPath);
        // Buttons is a bit set with one bit per button number; this notice offers just the close
        // button.
        notice.Buttons = 1u << nbClose;
        notice.Show();
    });
    // Kept in a member because the dialog has to live on after this method returns. The update
    // command resets it before opening its own.
    fUpdate = std::make_unique<TUpdateForm>(settings, true, &fWindow);
    fUpdate->Start();
}

} // namespace app
