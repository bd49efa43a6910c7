/*
 * Routes the maintenance actions and notification hooks to modal dialogs, and photographs the same
 * dialogs for the screenshot run. BindMaintenanceDialogs keeps the client in file-level state that
 * ShowModal reads when a handler fires, so the client must stay alive until
 * UnbindMaintenanceDialogs. The operation status dialog is built once at bind time instead and
 * shown by clicks on the main window's label. The screenshot path touches none of that state and
 * builds its forms without a client.
 */
#include "app/ui/maintenancedialogs.h"

#include "app/client/client.h"
#include "app/client/pluginmanagernotification.h"
#include "app/client/registryfixernotification.h"
#include "app/ui/colorbutton.h"
#include "app/ui/deletefonts.h"
#include "app/ui/ignoredfontsform.h"
#include "app/ui/invalidresview.h"
#include "app/ui/operationstatus.h"
#include "app/ui/pluginsform.h"
#include "app/ui/registryfixerform.h"
#include "app/ui/screenshotmacro.h"
#include "app/ui/shared.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QThread>

namespace app {

namespace {

TLettrixClient* gClient = nullptr;
// The main window owns the dialog and may destroy it first; the QPointer then turns null, so the
// click filter, the accessor and the unbind never meet a dangling pointer.
QPointer<TOperationStatusForm> gStatusForm;

// The form lives on the stack: exec blocks in its own event loop until the user closes it, and
// every opening starts with a new form.
template <class TForm> void ShowModal(QWidget* aOwner) {
    TForm form(gClient, aOwner);
    form.exec();
}

// A click on the status bar's issue item shows the history.
class TIssueLabelClick : public QObject {
public:
    using QObject::QObject;
    // Hands the event on to the base filter, which does not consume it, so the label still gets
    // its release. raise is needed because show alone does not bring forward a dialog that is
    // already open behind others.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::MouseButtonRelease && gStatusForm) {
            gStatusForm->show();
            gStatusForm->raise();
        }
        return QObject::eventFilter(aWatched, aEvent);
    }
};

// Five rounds of event processing with 20 ms between them, about 100 ms, let queued layout and
// paint events run before a picture is taken.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

} // namespace

void BindMaintenanceDialogs(TSharedModule& aShared, TLettrixClient& aClient, QMainWindow& aMainWindow) {
    gClient = &aClient;
    QWidget* main = &aMainWindow;
    aShared.SetHandler("acRegistryFixer", [] { ShowModal<TRegistryFixerForm>(nullptr); });
    aShared.SetHandler("acIgnoredFonts", [] { ShowModal<TIgnoredFontsForm>(nullptr); });
    aShared.SetHandler("acFontErrors", [main] { ShowModal<TInvalidFontResourcesForm>(main); });
    aShared.SetHandler("acPlugins", [main] { ShowModal<TPluginForm>(main); });
    TRegistryFixerNotification::OnFixNow = [] { ShowModal<TRegistryFixerForm>(nullptr); };
    TPluginManagerNotification::OnShowPlugins = [main] { ShowModal<TPluginForm>(main); };
    auto* label = aMainWindow.findChild<QLabel*>("lblFontOperationIssues");
    gStatusForm = new TOperationStatusForm(&aClient.FontOperator(), &aClient.Settings(), label, main);
    gStatusForm->setWindowFlag(Qt::Window);
    // The filter is a child of the label and is destroyed with it. A main window without that
    // label simply has no click target.
    if (label) label->installEventFilter(new TIssueLabelClick(label));
}

// The handlers and hooks go first, so nothing can open a dialog once gClient is null. Deleting the
// status dialog also clears the QPointer, and deleting a null one does nothing.
void UnbindMaintenanceDialogs(TSharedModule& aShared) {
    for (const char* action : {"acRegistryFixer", "acIgnoredFonts", "acFontErrors", "acPlugins"})
        aShared.SetHandler(action, nullptr);
    TRegistryFixerNotification::OnFixNow = nullptr;
    TPluginManagerNotification::OnShowPlugins = nullptr;
    delete gStatusForm.data();
    gClient = nullptr;
}

TOperationStatusForm* OperationStatusForm() {
    return gStatusForm.data();
}

void ShootMaintenanceDialogs(TScreenshotMacro& aMacro, QWidget* aOwner) {
    // Uses show rather than exec, so the run continues without a user. Each form has its own block
    // and is destroyed before the next one is built.
    auto shoot = [&](QWidget& aForm, const char* aName) {
        aForm.show();
        Settle();
        aMacro.TakeScreenshot(&aForm, aName);
        aForm.hide();
    };
    {
        TRegistryFixerForm form(nullptr, aOwner);
        form.resize(980, 350);
        form.PrepareScreenshot();
        shoot(form, "Lettrix_022_Registry_Fixer");
    }
    {
        TIgnoredFontsForm form(nullptr, aOwner);
        form.resize(560, 300);
        form.PrepareScreenShot();
        shoot(form, "Lettrix_021_IgnoredFonts");
    }
    {
        TInvalidFontResourcesForm form(nullptr, aOwner);
        form.PrepareScreenshot();
        form.resize(1060, 450);
        shoot(form, "Lettrix_023_InvalidFonts");
    }
    {
        TOperationStatusForm form(nullptr, nullptr, nullptr, aOwner);
        form.resize(560, 260);
        form.PrepareScreenShot();
        shoot(form, "Lettrix_013_OperationStatus");
    }
    {
        TPluginForm form(nullptr, aOwner);
        form.resize(720, 260);
        form.PrepareScreenShot();
        shoot(form, "Lettrix_015_PluginManager");
    }
    {
        TRemoveFontsForm form(nullptr, aOwner);
        form.Initialize({.GroupId = 7, .Recursive = true, .KeepInSync = true});
        form.PrepareScreenshot();
        shoot(form, "Lettrix_012_DeleteFont");
    }
    {
        TFontFileLocationForm form(aOwner);
        form.FillList({"/home/user/fonts/type1/TamsinScript.pfb|/home/user/fonts/type1/TamsinScript.pfm",
                       "/home/user/fonts/TamsinScript.otf"});
        shoot(form, "Lettrix_036_FontFileLocation");
    }
    {
        QWidget host(aOwner, Qt::Window);
        host.setWindowTitle("Colour button");
        auto* layout = new QHBoxLayout(&host);
        auto* label = new QLabel("Text colour:", &host);
        auto* button = new TSpTBXColorButton(&host);
        button->SetColorActive(0x0000C0);
        auto* disabled = new TSpTBXColorButton(&host);
        disabled->SetColorActive(0x0000C0);
        disabled->setEnabled(false);
        layout->addWidget(label);
        layout->addWidget(button);
        layout->addWidget(disabled);
        host.resize(220, 50);
        shoot(host, "Lettrix_037_ColorButton");
    }
}

} // namespace app
