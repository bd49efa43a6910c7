#include "app/ui/dialoghooks.h"

#include "app/client/appnotifications.h"
#include "app/client/client.h"
#include "app/client/settings.h"
#include "app/client/updatehelper.h"
#include "app/ui/fontlibrary.h"
#include "app/ui/main.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/shared.h"
#include "app/ui/updatedialog.h"
#include "app/ui/welcome.h"

namespace app {

TDialogHooks::TDialogHooks(TSharedModule& aShared, TLettrixClient& aClient, TMainFormLettrix& aWindow)
    : fShared(aShared), fClient(aClient), fWindow(aWindow) {
    TLettrixSettings& settings = fClient.Settings();
    fShared.SetHandler("acOptions", [this, &settings] { TOptionsForm::ShowModalEx(settings, ofAppearance, &fWindow); });
    fShared.SetHandler("acAbout", [this] { TAboutDialog::ShowModalEx(AboutCredits(), &fWindow); });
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
}

TDialogHooks::~TDialogHooks() {
    for (const char* action : {"acOptions", "acAbout", "acUserManual", "acCheckForUpdates", "acFontFolders", "acAddFolder"})
        fShared.SetHandler(action, nullptr);
    fShared.OnShowAddFolderDialog = nullptr;
}

void TDialogHooks::FirstShown() {
    TLettrixSettings& settings = fClient.Settings();
    if (settings.ReadBool("startup", "showwelcome", true)) {
        auto* welcome = new TWelcomeForm(settings, &fWindow);
        welcome->show();
    }
    RunPendingUpdate(true, [this](const std::string& aPath) {
        TAppNotification& notice = fWindow.Notifications().CreateNotification();
        notice.Message = PendingUpdateNotice(aPath);
        notice.Buttons = 1u << nbClose;
        notice.Show();
    });
    fUpdate = std::make_unique<TUpdateForm>(settings, true, &fWindow);
    fUpdate->Start();
}

} // namespace app
