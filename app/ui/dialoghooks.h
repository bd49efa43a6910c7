// Binds the options, update, font library, user data and Help commands to the shared module's
// actions, and runs what the main window's first showing asks of them (welcome, background update
// check).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace app {

class TLettrixClient;
class TLettrixSettings;
class TMainFormLettrix;
class TSharedModule;
class TAbstractUpdateDialog;

class TDialogHooks {
public:
    TDialogHooks(TSharedModule& aShared, TLettrixClient& aClient, TMainFormLettrix& aWindow);
    ~TDialogHooks();
    // Welcome dialog (unless switched off), background update check, and the notice of a
    // verified installer that waits.
    void FirstShown();
    // The user data file to export to (aSave) or import from, empty when the user cancelled; the
    // file dialog unless a test answers.
    std::function<std::string(bool aSave)> ChooseDataFile;

private:
    TSharedModule& fShared;
    TLettrixClient& fClient;
    TMainFormLettrix& fWindow;
    std::unique_ptr<TAbstractUpdateDialog> fUpdate;
};

} // namespace app
