/*
 * Shows the registry issues in a list and hands the repairable ones to the font operator. Reload()
 * locks the controls and requests the list; the reply reaches RequestReady(), which copies the
 * rows and unlocks the controls unless a repair is running. Repair() sends the issue ids and then
 * any replacement fonts, and RepairDone() reloads the list. Change notifications lead to Reload()
 * as well, so the list is replaced by a fresh reply rather than edited in place.
 */
#include "app/ui/registryfixerform.h"

#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/conversions.h"
#include "app/client/fontoperator.h"
#include "app/client/log.h"
#include "service/db/virtualset.h"

#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {
const char* const kTag = "TRegistryFixerForm";
} // namespace

TRegistryFixerForm::TRegistryFixerForm(TLettrixClient* aClient, QWidget* aOwner)
    : TMaintListDialog(aOwner, aClient ? &aClient->Settings() : nullptr, "registryissues", "registryfixer",
                       {"Name", "Path", "Error", "Info/Solution", "Found"}, {},
                       {false, false, false, false, true}),
      fClient(aClient) {
    setObjectName("RegistryFixerForm");
    setWindowTitle("Registry Fixer");
    btnRepairSelected = AddButton("&Repair selected", "btnRepairSelected", [this] { Repair(false); });
    btnRepairAll = AddButton("Repair &All", "btnRepairAll", [this] { Repair(true); });
    btnRescan = AddButton("Re&scan for issues", "btnRescan", [this] { Rescan(); });
    btnRescan->hide(); // a debugging aid
    AddPopupAction(btnRepairSelected);
    OnWarning = [this](const std::string& aText) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(aText));
    };
    if (fClient)
        fChangeListener = fClient->ChangeNotifier().RegistryIssuesChanged().Add(
            [this](uint32_t aLastIssueId, uint32_t aCount) { IssuesChanged(aLastIssueId, aCount); });
    Reload();
}

TRegistryFixerForm::~TRegistryFixerForm() {
    SaveSettings();
    if (!fClient) return;
    // Pending requests and the change listener hold a pointer to this form, so all three are
    // withdrawn before it goes. The callbacks are rebuilt from the same method and object that the
    // requests were made with.
    fClient->RegistryFixer().AbortRequests(CallBack());
    fClient->FontOperator().AbortRequest(TFontOperatorReady::Of<&TRegistryFixerForm::RepairDone>(this));
    fClient->ChangeNotifier().RegistryIssuesChanged().Remove(fChangeListener);
}

void TRegistryFixerForm::Reload() {
    // Locked until the reply arrives, so no repair starts from a list that is about to be
    // replaced.
    SetGuiEnabled(false);
    if (!fClient) return;
    try {
        fClient->RegistryFixer().RequestIssueList(CallBack());
    } catch (const std::exception& e) {
        Log(kTag, std::string("Requesting the issue list failed: ") + e.what());
    }
}

void TRegistryFixerForm::RequestReady(TLettrixRegistryFixerReadyParms& aParms, bool& aAccepted) {
    // The rows shown are copied; the reply's set stays with the module, which frees it.
    aAccepted = false;
    // A reply whose request id the gate turns down is dropped before its rows are read; list and
    // controls stay as they are.
    if (!fGate.Accept(aParms.RequestId())) return;
    ShowList(FetchRows(*aParms.DataSet()));
    // A list that arrives while a repair runs is shown, but the repair still holds the controls.
    SetGuiEnabled(!fRepairing);
}

void TRegistryFixerForm::ShowList(const std::vector<TFetchedRow>& aRows) {
    // Repair() plans from the fetched rows, not from the displayed ones, so each is kept under its
    // id.
    fRowsById.clear();
    std::vector<TListRow> rows;
    // Read once, so that all rows of one list are converted with the same offset.
    const double offset = LocalTimeOffset();
    for (const TFetchedRow& row : aRows) {
        rows.push_back(RegistryIssueRow(row, offset));
        fRowsById[rows.back().Id] = row;
    }
    ShowRows(std::move(rows), "Issue");
}

void TRegistryFixerForm::IssuesChanged(uint32_t aLastIssueId, uint32_t aCount) {
    // A notification that repeats the last id and count causes no reload. fSeenChange is needed
    // because both fields start at 0: a first notification of (0, 0) would otherwise look like a
    // repeat and be swallowed.
    if (fSeenChange && aLastIssueId == fLastIssueId && aCount == fLastCount) return;
    fSeenChange = true;
    fLastIssueId = aLastIssueId;
    fLastCount = aCount;
    Reload();
}

// Uses the three buttons without a check, so it may run only after the constructor has made them.
// Repairing a selection needs a selected row, repairing all needs at least one row in the model.
void TRegistryFixerForm::UpdateControls() {
    TMaintListDialog::UpdateControls();
    btnRepairSelected->setEnabled(GuiEnabled() && !SelectedRows().empty());
    btnRepairAll->setEnabled(GuiEnabled() && Model().rowCount() > 0);
    btnRescan->setEnabled(GuiEnabled());
}

void TRegistryFixerForm::Repair(bool aAll) {
    // These point into fRowsById and hold only until ShowList() refills it. They are used up by
    // the planning call; the warning's message box runs its own event loop, in which a new list
    // can arrive, but the code after it reads only the plan.
    std::vector<const TFetchedRow*> rows;
    if (aAll) {
        for (const auto& [id, row] : fRowsById)
            rows.push_back(&row);
    } else {
        for (const TListRow* row : SelectedRows())
            if (auto it = fRowsById.find(row->Id); it != fRowsById.end()) rows.push_back(&it->second);
    }
    const TRegistryRepair repair = PlanRegistryRepair(rows);
    // Skipped issues do not stop the others: with three rows and one skipped, the user is warned
    // and the remaining ids still go out.
    if (repair.Skipped > 0) {
        Log(kTag, "Registry issues that require re-installing of fonts, must supply a valid collection id!");
        OnWarning(std::to_string(repair.Skipped) +
                  " issue(s) cannot be repaired: the font to install in place of the entry is not in the "
                  "library. Their entries are left as they are.");
    }
    // Returns before the controls are locked, since no reply would follow to unlock them.
    if (repair.IssueIds.empty() || !fClient) return;
    SetGuiEnabled(false);
    TLettrixFontOperator& op = fClient->FontOperator();
    bool sent = false;
    try {
        op.BeginUpdate(service::foRegistryFix);
        op.AddRegIssueIds(foundation::TCardinalList(repair.IssueIds.begin(), repair.IssueIds.end()));
        // A result of -1 counts as not sent. Only a sent request brings RepairDone(), so an
        // exception also leaves the flag false.
        sent = op.EndUpdateCallback(TFontOperatorReady::Of<&TRegistryFixerForm::RepairDone>(this)) != -1;
    } catch (const std::exception& e) {
        Log(kTag, std::string("Repair failed: ") + e.what());
        op.EndUpdateAbort();
    }
    // The replacements go out as a second operation without a callback; RepairDone() therefore
    // answers the registry repair alone, and a failure here is only logged.
    if (!repair.CollectionIds.empty()) {
        try {
            op.BeginUpdate(service::foInstall);
            op.AddCollectionIds(
                foundation::TCardinalList(repair.CollectionIds.begin(), repair.CollectionIds.end()));
            op.EndUpdate();
        } catch (const std::exception& e) {
            Log(kTag, std::string("Installing the replacements failed: ") + e.what());
            op.EndUpdateAbort();
        }
    }
    // RequestReady() keeps the controls locked while this is set. If nothing was sent, no
    // RepairDone() will come, and the list is requested again so that its reply unlocks them.
    fRepairing = sent;
    if (!sent) Reload();
}

void TRegistryFixerForm::RepairDone() {
    // Cleared before the reload, or the reply would find a repair still running and leave the
    // controls locked.
    fRepairing = false;
    Reload();
}

void TRegistryFixerForm::Rescan() {
    SetGuiEnabled(false);
    if (!fClient) return;
    try {
        // Shares its callback with Reload(), so the answer takes the same way through
        // RequestReady().
        fClient->RegistryFixer().ReScanForIssues(CallBack());
    } catch (const std::exception& e) {
        Log(kTag, std::string("Rescan failed: ") + e.what());
    }
}

void TRegistryFixerForm::PrepareScreenshot() {
    // Withdrawn first, so that no real reply replaces the sample rows.
    if (fClient) fClient->RegistryFixer().AbortRequests(CallBack());
    auto row = [](int64_t aId, int aType, const char* aError, const char* aCollection, const char* aFont,
                  const char* aKey, const char* aPath) {
        TFetchedRow r;
        r.Fields = {std::to_string(aId),
                    "0",
                    std::to_string(aType),
                    aError,
                    aCollection ? aCollection : "",
                    aFont ? aFont : "",
                    aKey,
                    aPath,
                    "1600000000"};
        // Runs parallel to Fields, position by position: a null collection or font gives an empty
        // text above and a true flag here.
        r.IsNull = {false, false, false, false, !aCollection, !aFont, false, false, false};
        return r;
    };
    ShowList({row(1, 0, "File not found", nullptr, nullptr, "Calibrant Sans (TrueType)",
                  "/usr/share/fonts/calibrant/CalibrantSans.ttf"),
              row(2, 1, "Corrupt Font", nullptr, "Ostrander Serif", "Ostrander Serif (TrueType)",
                  "/usr/share/fonts/ostrander/OstranderSerif.ttf"),
              row(3, 2, "Font on a network location", nullptr, "Halvor Mono", "Halvor Mono (TrueType)",
                  "/mnt/share/fonts/HalvorMono.ttf"),
              row(4, 3, "Duplicate entry", nullptr, "Ostrander Serif", "Ostrander Serif Regular (TrueType)",
                  "/usr/share/fonts/ostrander/OstranderSerif.ttf"),
              row(5, 4, "Font file missing, a copy is in the library", "12", "Tamsin Script",
                  "Tamsin Script (TrueType)", "/usr/share/fonts/tamsin/TamsinScript.ttf")});
    btnRescan->hide();
    resize(width(), 350);
    SetGuiEnabled(true);
}

} // namespace app
