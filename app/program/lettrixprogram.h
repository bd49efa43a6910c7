// What the desktop program builds once the start-up machine has connected: the resource and
// shared data modules, the main window with its panels and dialogs, and every hook that connects
// them to the client's modules. lettrix runs one; tests build the same one against a service.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace foundation {
class IFolderPicker;
}

namespace app {

class IFontViewSource;
class TDialogHooks;
class TFontViewFrame;
class TLettrixClient;
class TLettrixSharedSettings;
class TMainFormLettrix;
class TOrganisingPanels;
class TPreviewPanels;
class TResourceModule;
class TSharedModule;
class TTaskbarProgress;
class TTagFrame;
class TViewsPanel;
class TLettrixScreenShotMacro;
class TFontListViewTarget;
class TFontListOrganisingHost;

// Printing, the HTML export wizard and the views' forms stand above the screenshot macro's
// library: the program hands their forms over.
void HookFormShots(TLettrixScreenShotMacro& aMacro, TMainFormLettrix& aWindow);

// Calls other threads synchronise into the main thread run in Qt's event loop (also in the
// nested loops of modal dialogs); undone with aOn false.
void ServeMainThreadQueueInQt(bool aOn);

struct TLettrixProgramStart {
    std::vector<std::string> Arguments;
    // The user asked at start to reset the window and panel positions.
    bool FactoryDefaults = false;
    // An unattended screenshot run: the first show's welcome and update check stay away.
    bool Unattended = false;
    // Built while the splash screen still shows: the window waits for Show().
    bool Hidden = false;
};

class TLettrixProgram {
public:
    TLettrixProgram(TLettrixClient& aClient, TLettrixProgramStart aStart);
    ~TLettrixProgram();
    TLettrixProgram(const TLettrixProgram&) = delete;
    TLettrixProgram& operator=(const TLettrixProgram&) = delete;

    // Shows the window of a program built hidden; once.
    void Show();

    // Before the client disconnects: the panels stop listening to its modules and the font list
    // goes. The destructor does it when nobody did.
    void Stop();

    TMainFormLettrix& Window() { return *fWindow; }
    TSharedModule& Shared() { return *fShared; }
    TFontViewFrame& FontList() { return *fFontList; }
    TOrganisingPanels& Organising() { return *fOrganising; }
    TPreviewPanels& Previews() { return *fPreviews; }
    TDialogHooks& Dialogs() { return *fDialogs; }
    TLettrixClient& Client() { return fClient; }

private:
    TLettrixClient& fClient;
    TLettrixProgramStart fStart;
    std::unique_ptr<TResourceModule> fResources;
    std::unique_ptr<TLettrixSharedSettings> fSharedSettings;
    std::unique_ptr<TSharedModule> fShared;
    std::unique_ptr<TTaskbarProgress> fTaskbar;
    QTimer fSelectedFontTimer;
    std::unique_ptr<TMainFormLettrix> fWindow;
    std::unique_ptr<foundation::IFolderPicker> fFolderPicker;
    std::unique_ptr<TDialogHooks> fDialogs;
    std::unique_ptr<IFontViewSource> fViewSource;
    TFontViewFrame* fFontList = nullptr;
    std::unique_ptr<TFontListViewTarget> fViewTarget;
    std::unique_ptr<TFontListOrganisingHost> fOrganisingHost;
    std::unique_ptr<TOrganisingPanels> fOrganising;
    std::unique_ptr<TPreviewPanels> fPreviews;
    TTagFrame* fTagSearch = nullptr;
    TViewsPanel* fViewsPanel = nullptr;
    bool fStopped = false;
};

} // namespace app
