// Puts the organising panels (groups, tag search, tags of the selection, note, integrity) into
// the main window's docks and connects them to the client modules and the shared module.
#pragma once

#include "app/ui/organisinghost.h"
#include "service/payloads/fontsummary.h"

#include <string>

class QWidget;

namespace app {

class TCategorizationFrame;
class TFontIntegrityFrame;
class TGroupsFrame;
class TLettrixClient;
class TMainFormLettrix;
class TNoteFrame;
class TSharedModule;
class TTagFrame;
enum TFontUsageStatus : uint8_t;

// The host the panels have until the font list panel gives them its own: no selection, no font
// list views; the shared module's questions.
class TSharedOrganisingHost : public TQuietOrganisingHost {
public:
    explicit TSharedOrganisingHost(TSharedModule& aShared) : fShared(aShared) {}
    bool ConfirmAction(const std::string& aSettingsName, const std::string& aCaption,
                       const std::string& aQuestion) override;
    bool VerifyFontOperation(int64_t aCount, service::TFontOperation aOperation) override;
    bool Ask(const std::string& aText) override;
    void ShowError(const std::string& aText) override;

private:
    TSharedModule& fShared;
};

class TOrganisingPanels {
public:
    TOrganisingPanels(TMainFormLettrix& aWindow, TLettrixClient& aClient, IOrganisingHost& aHost);
    ~TOrganisingPanels();
    // What the selected-font handler reports, passed on to the panels that show the selection.
    // Before the font list goes: the panels ask it for the selection when the selected font changes.
    void StopFollowingSelection();
    void SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aFullName);
    // Opens the tag manager modally, preselecting aTagId (negative: none).
    void OpenTagManager(int32_t aTagId);

    TGroupsFrame* Groups = nullptr;
    TTagFrame* TagSearch = nullptr;
    TCategorizationFrame* FontTags = nullptr;
    TNoteFrame* Note = nullptr;
    TFontIntegrityFrame* Integrity = nullptr;

private:
    void RegisterEditCommands();

    TMainFormLettrix& fWindow;
    TLettrixClient& fClient;
    bool fFollowingSelection = false;
};

} // namespace app
