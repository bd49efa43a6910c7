// Opens the maintenance dialogs from the shared actions and the notifications, and keeps the one
// operation status dialog of the main window.
#pragma once

class QMainWindow;
class QWidget;

namespace app {

class TLettrixClient;
class TOperationStatusForm;
class TScreenshotMacro;
class TSharedModule;

// Sets the handlers of the actions "acRegistryFixer", "acIgnoredFonts", "acFontErrors" and
// "acPlugins", the notifications' "Fix Now" and plug-in hooks, and creates the operation status
// dialog owned by aMainWindow. Undone by UnbindMaintenanceDialogs.
void BindMaintenanceDialogs(TSharedModule& aShared, TLettrixClient& aClient, QMainWindow& aMainWindow);
void UnbindMaintenanceDialogs(TSharedModule& aShared);
TOperationStatusForm* OperationStatusForm();

// The screenshot run's pictures of these dialogs, filled with sample rows.
void ShootMaintenanceDialogs(TScreenshotMacro& aMacro, QWidget* aOwner);

} // namespace app
