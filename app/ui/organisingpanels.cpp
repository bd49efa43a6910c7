/*
 * Creates the five organising panels, seats them in docks of the main window and routes commands
 * and the selected font to them. The constructor keeps a fixed order: create and wire the panels,
 * place them, hook up the commands, let four of them load, and only then register for the selected
 * font, whose reports SelectedFontReady hands to three panels. The destructor takes back that
 * registration, the tree's edit commands and the tag manager handler. The host class passes the
 * panels' questions to the shared module or shows them in message boxes.
 */
#include "app/ui/organisingpanels.h"

#include "app/client/client.h"
#include "app/client/selectedfont.h"
#include "app/ui/categorizationframe.h"
#include "app/ui/groupsframe.h"
#include "app/ui/main.h"
#include "app/ui/noteframe.h"
#include "app/ui/shared.h"
#include "app/ui/tagframe.h"
#include "app/ui/tagmanagerform.h"

#include <QDockWidget>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace app {

bool TSharedOrganisingHost::ConfirmAction(const std::string& aSettingsName, const std::string& aCaption,
                                          const std::string& aQuestion) {
    return fShared.ConfirmAction(aSettingsName, aCaption, aQuestion);
}

bool TSharedOrganisingHost::VerifyFontOperation(int64_t aCount, service::TFontOperation aOperation) {
    return fShared.VerifyFontOperation(aCount, aOperation);
}

bool TSharedOrganisingHost::Ask(const std::string& aText) {
    // Without an OnGetMainWindow callback the box has no parent. Any result other than Yes counts
    // as a refusal.
    return QMessageBox::question(fShared.OnGetMainWindow ? fShared.OnGetMainWindow() : nullptr, "Lettrix",
                                 QString::fromStdString(aText)) == QMessageBox::Yes;
}

void TSharedOrganisingHost::ShowError(const std::string& aText) {
    QMessageBox::critical(fShared.OnGetMainWindow ? fShared.OnGetMainWindow() : nullptr, "Lettrix",
                          QString::fromStdString(aText));
}

// The dock's frame keeps the design size; the panel fills it. Without the dock the window keeps
// the panel, hidden, so that it is still freed.
void PlaceInDock(TMainFormLettrix& aWindow, const char* aDock, QWidget* aPanel) {
    QDockWidget* dock = aWindow.Panel(aDock);
    // A dock without an inner widget is treated like a missing dock, since that widget is the
    // frame the panel goes into.
    if (!dock || !dock->widget()) {
        aPanel->setParent(&aWindow);
        aPanel->hide();
        return;
    }
    QWidget* frame = dock->widget();
    // A widget holds only one layout, so an existing one is reused and a new one is made only for
    // a bare frame.
    auto* layout = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    aPanel->setParent(frame);
    layout->addWidget(aPanel);
}

TOrganisingPanels::TOrganisingPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient, IOrganisingHost& aHost)
    : fWindow(aWindow), fClient(aClient) {
    TLettrixSettings* settings = &aClient.Settings();
    Groups = new TGroupsFrame(aClient.GroupManager(), aHost);
    Groups->SetLibraryManager(&aClient.LibraryManager());
    Groups->SetFontOperator(&aClient.FontOperator());
    Groups->SetSettings(settings);
    Groups->SetChangeNotifier(&aClient.ChangeNotifier());
    Groups->OnAddFolder = [&aWindow] {
        if (QAction* action = aWindow.Shared().Action("acAddFolder")) action->trigger();
    };
    TagSearch = new TTagFrame(aClient.TagManager(), aHost, settings);
    FontTags = new TCategorizationFrame(aClient.TagManager(), aHost, settings);
    FontTags->OpenTagManager = [this](int32_t aTagId) { OpenTagManager(aTagId); };
    Note = new TNoteFrame(aClient.TagManager(), aHost);
    Integrity = new TFontIntegrityFrame;
    PlaceInDock(aWindow, "dpGroups", Groups);
    PlaceInDock(aWindow, "dpTagsSearch", TagSearch);
    PlaceInDock(aWindow, "dpFontTags", FontTags);
    PlaceInDock(aWindow, "dpNote", Note);
    PlaceInDock(aWindow, "dpIntegrity", Integrity);
    aWindow.Shared().SetHandler("acTagManager", [this] { OpenTagManager(-1); });
    RegisterEditCommands();
    // Loading waits until the managers, settings and callbacks are set and the panels sit in their
    // docks.
    Groups->Loaded();
    TagSearch->Loaded();
    FontTags->Loaded();
    Note->Loaded();
    // The tags, note and integrity panels follow the font selected in the font list.
    aClient.SelectedFontHandler().RegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TOrganisingPanels::SelectedFontReady>(this));
    fFollowingSelection = true;
}

// Groups must still exist here, because its tree is the key for unregistering. The acTagManager
// handler captures this object, so it is cleared before the object goes.
TOrganisingPanels::~TOrganisingPanels() {
    StopFollowingSelection();
    fWindow.Shared().ActionControls().UnRegisterControl(Groups->Tree());
    fWindow.Shared().SetHandler("acTagManager", nullptr);
}

// The main window's Paste and Delete reach the groups panel while its tree has the focus.
void TOrganisingPanels::RegisterEditCommands() {
    TGroupsFrame* groups = Groups;
    fWindow.Shared().ActionControls().RegisterControl(
        groups->Tree(), [groups](QWidget*, TCtrlActions& aActions) { groups->GetSupportedActions(aActions); },
        [groups](QWidget*, TCtrlAction aAction, bool& aHandled) { groups->DoSupportedAction(aAction, aHandled); });
}

// May be called early and then again by the destructor: the flag makes the second call return at
// once, so the event is unregistered only once.
void TOrganisingPanels::StopFollowingSelection() {
    if (!fFollowingSelection) return;
    fFollowingSelection = false;
    fClient.SelectedFontHandler().UnRegisterSelectedFontReadyEvent(
        TOnSelectedFontReady::Of<&TOrganisingPanels::SelectedFontReady>(this));
}

void TOrganisingPanels::SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId,
                                          TFontUsageStatus aStatus, const std::string& aFullName) {
    FontTags->SelectedFontReady(aSummary, aCollectionId, aStatus, aFullName);
    Note->SelectedFontReady(aSummary, aCollectionId, aStatus, aFullName);
    Integrity->SetSummary(aSummary);
}

void TOrganisingPanels::OpenTagManager(int32_t aTagId) {
    // The form lives on the stack and exec returns only when it closes, so the tag has to be
    // selected beforehand.
    TTagManagerForm form(fClient.TagManager(), &fClient.Settings(), &fWindow);
    form.Initialize(aTagId);
    form.exec();
}

} // namespace app
