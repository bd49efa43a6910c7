/*
 * Lists the ignored fonts and gives them back through the client's ignored-fonts module. Each
 * reload switches the controls off and sends a request; the reply arrives in RequestReady, which
 * fills the list and switches them on again. Library changes trigger the same reload, and
 * unignoring passes the same callback. Both the listener and the callback point at the dialog, so
 * they must be released before it goes.
 */
#include "app/ui/ignoredfontsform.h"

#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/conversions.h"
#include "app/client/log.h"
#include "service/db/virtualset.h"

#include <QPushButton>

namespace app {

TIgnoredFontsForm::TIgnoredFontsForm(TLettrixClient* aClient, QWidget* aOwner)
    : TMaintListDialog(aOwner, aClient ? &aClient->Settings() : nullptr, "ignoredfonts", "",
                       {"Font Name", "Type", "Ignored"}, {}, {false, false, true}),
      fClient(aClient) {
    setObjectName("IgnoredFontsForm");
    setWindowTitle("Ignored Fonts");
    // UpdateControls uses both buttons unchecked, so they are created before the first Reload.
    btnUnignoreSelected = AddButton("Unignore &Selected", "btnUnignoreSelected", [this] { UnIgnore(false); });
    btnUnignoreAll = AddButton("Unignore &All", "btnUnignoreAll", [this] { UnIgnore(true); });
    AddPopupAction(btnUnignoreSelected);
    setMinimumHeight(240);
    if (fClient) fChangeListener = fClient->ChangeNotifier().LibraryChanged().Add([this] { Reload(); });
    Reload();
}

TIgnoredFontsForm::~TIgnoredFontsForm() {
    SaveSettings();
    Detach();
}

// Runs again in the destructor after PrepareScreenShot, with the same listener id.
void TIgnoredFontsForm::Detach() {
    if (!fClient) return;
    fClient->ChangeNotifier().LibraryChanged().Remove(fChangeListener);
    fClient->IgnoredFonts().AbortRequests(CallBack());
}

void TIgnoredFontsForm::Reload() {
    SetGuiEnabled(false);
    if (!fClient) return;
    try {
        fClient->IgnoredFonts().RequestIgnoredList(CallBack());
    } catch (const std::exception& e) {
        Log("TIgnoredFontsForm", std::string("Requesting the list failed: ") + e.what());
    }
}

void TIgnoredFontsForm::RequestReady(TLettrixIgnoredFontsReadyParms& aParms, bool& aAccepted) {
    // The rows shown are copied; the reply's set stays with the module, which frees it.
    aAccepted = false;
    // A reply the gate turns down changes neither the rows nor the state of the controls.
    if (!fGate.Accept(aParms.RequestId())) return;
    ShowList(FetchRows(*aParms.DataSet()));
    SetGuiEnabled(true);
}

void TIgnoredFontsForm::ShowList(const std::vector<TFetchedRow>& aRows) {
    std::vector<TListRow> rows;
    const double offset = LocalTimeOffset();
    for (const TFetchedRow& row : aRows)
        rows.push_back(IgnoredFontRow(row, offset));
    ShowRows(std::move(rows), "Item");
}

void TIgnoredFontsForm::UpdateControls() {
    TMaintListDialog::UpdateControls();
    btnUnignoreSelected->setEnabled(GuiEnabled() && !SelectedRows().empty());
    btnUnignoreAll->setEnabled(GuiEnabled() && Model().rowCount() > 0);
}

void TIgnoredFontsForm::UnIgnore(bool aAll) {
    const std::vector<uint32_t> rowIds = RowIds(aAll);
    const foundation::TCardinalList ids(rowIds.begin(), rowIds.end());
    // Tested before the controls are switched off, since with no ids there is no request and so no
    // reply to switch them on again.
    if (ids.empty()) return;
    SetGuiEnabled(false);
    if (!fClient) return;
    try {
        fClient->IgnoredFonts().UnIgnoreFonts(CallBack(), ids);
    } catch (const std::exception& e) {
        Log("TIgnoredFontsForm", std::string("Unignoring failed: ") + e.what());
        // No reply follows a failed request, and the rows shown still stand, so the controls come
        // back here.
        SetGuiEnabled(true);
    }
}

void TIgnoredFontsForm::PrepareScreenShot() {
    // Detached first, so that neither a library change nor a late reply can replace the sample
    // rows.
    Detach();
    auto row = [](int aId, const char* aName, int aType, const char* aWhen) {
        TFetchedRow r;
        r.Fields = {std::to_string(aId), aName, std::to_string(aType), aWhen};
        r.IsNull = {false, false, false, false};
        return r;
    };
    ShowList({row(1, "Calibrant Sans Bold", 2, "1600000000"),
              row(2, "Ostrander Serif Italic", 3, "1610000000"), row(3, "Halvor Mono", 1, "1620000000")});
    setMinimumHeight(0);
    resize(width(), 300);
    // Reload in the constructor left the controls off, and after Detach no reply will turn them
    // on.
    SetGuiEnabled(true);
}

} // namespace app
