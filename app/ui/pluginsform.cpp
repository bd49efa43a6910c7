/*
 * Lists the plug-ins the service offers and starts an install, uninstall or update for the
 * selected one. Requests go to the plug-in manager and the answer comes back through RequestReady
 * to SetList, which refills the rows and decides whether the buttons are blocked. A change notice
 * leads to a new request, so the rows are not patched in place. Without a client the dialog
 * requests nothing and shows only what SetList is given directly.
 */
#include "app/ui/pluginsform.h"

#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/conversions.h"
#include "app/client/log.h"
#include "app/client/pluginmanager.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace app {

namespace {
const char* const kTag = "TPluginForm";
const char* const kNoHostApplication =
    "No application that these plug-ins work with is installed on this computer.";

// Reduces an entry to the four values that the row texts and the button rules depend on.
TPluginView ViewOf(const TPluginManagerEntry& aEntry) {
    return {aEntry.Installed, aEntry.CanUpdate, aEntry.ProdAvail, aEntry.StatusCode};
}
} // namespace

TPluginForm::TPluginForm(TLettrixClient* aClient, QWidget* aOwner)
    : TMaintListDialog(aOwner, nullptr, "plugins", "", {"Name", "Version", "Status", "Info"}, {},
                       {false, false, false, false}),
      fClient(aClient) {
    setObjectName("PluginForm");
    setWindowTitle("Lettrix Plugin Manager");
    sbStatusBarLabel->clear();
    vstView->setSelectionMode(QAbstractItemView::SingleSelection);
    // With a header that cannot be clicked the user cannot re-sort the rows, so they stay in the
    // order SetList gave them.
    vstView->header()->setSectionsClickable(false);
    vstView->header()->setSortIndicatorShown(false);
    btnInstall = AddButton("Install", "btnInstall", [this] { Install(); });
    btnUninstall = AddButton("Uninstall", "btnUninstall", [this] { Uninstall(); });
    btnUpdate = AddButton("Update", "btnUpdate", [this] { Update(); });
    for (QPushButton* button : {btnInstall, btnUninstall, btnUpdate})
        AddPopupAction(button);
    SetGuiEnabled(true);
    pbLoading->show();
    if (!fClient) return;
    // Listening starts before the first request, so a change that arrives while the request is
    // under way is not missed.
    fChangeListener = fClient->ChangeNotifier().PluginManagerChanged().Add([this] { ListUpdated(); });
    try {
        fClient->PluginManager().RequestPluginList(CallBack());
    } catch (const std::exception& e) {
        Log(kTag, std::string("Requesting the list failed: ") + e.what());
    }
}

// Both the listener and the pending requests refer to this object and must be gone before it is.
// The abort passes a callback built from the same method and object as the requests did.
TPluginForm::~TPluginForm() {
    if (!fClient) return;
    fClient->ChangeNotifier().PluginManagerChanged().Remove(fChangeListener);
    fClient->PluginManager().AbortRequests(CallBack());
}

void TPluginForm::ListUpdated() {
    Log(kTag, "TPluginForm.ListUpdated");
    if (!fClient) return;
    try {
        fClient->PluginManager().RequestPluginList(CallBack());
    } catch (const std::exception& e) {
        Log(kTag, std::string("Requesting the list failed: ") + e.what());
    }
}

void TPluginForm::RequestReady(TPluginManagerReadyParams& aParms, bool& aAccepted) {
    Log(kTag, "TPluginForm.RequestReady");
    aAccepted = true;
    // The entries are held by unique pointers and cannot be copied, so the list is moved out of
    // the parameters and must not be read from them afterwards.
    SetList(std::move(aParms.ItemList()));
}

void TPluginForm::SetList(TPluginManagerItemList aList) {
    fList = std::move(aList);
    std::vector<int> codes;
    std::vector<TListRow> rows;
    const double offset = LocalTimeOffset();
    for (const auto& entry : fList) {
        // Taken before the filter below, so the status of a plug-in that is not listed still
        // counts when PluginListBlocks decides.
        codes.push_back(entry->StatusCode);
        // A plug-in for an application this computer does not have is no choice: it is not listed.
        if (!entry->ProdAvail && !entry->Installed) continue;
        const auto [status, info] =
            PluginRowTexts(ViewOf(*entry), entry->VerInstalled, CatalogueTimeText(entry->StatusDate, offset));
        TListRow row;
        row.Id = entry->ID;
        row.Texts = {entry->Name, PluginVersionText(entry->VerDownload), status, info};
        // Only an installed plug-in gets this far without its application, so a grey row is one
        // whose application is gone but which can still be listed.
        row.Grey = !entry->ProdAvail;
        rows.push_back(std::move(row));
    }
    // Read before SetRows replaces the rows. The selection comes back by row position, not by ID.
    const QModelIndex current = vstView->currentIndex();
    const bool none = rows.empty();
    Model().SetRows(std::move(rows));
    if (current.isValid()) SelectRow(current.row());
    sbStatusBarLabel->setText(none ? QString::fromUtf8(kNoHostApplication) : QString());
    pbLoading->hide();
    // Replaces the provisional block set by Run, and has to precede UpdateControls, which reads
    // it.
    fGUIBlocked = PluginListBlocks(codes);
    UpdateControls();
    FitColumns();
}

// Goes by ID because the rows skip some entries and row numbers do not match positions in fList.
// The pointer is good only until SetList replaces the list; null means no selection.
const TPluginManagerEntry* TPluginForm::Selected() const {
    const std::vector<const TListRow*> rows = SelectedRows();
    if (rows.empty()) return nullptr;
    for (const auto& entry : fList)
        if (entry->ID == rows[0]->Id) return entry.get();
    return nullptr;
}

void TPluginForm::UpdateControls() {
    const TPluginManagerEntry* selected = Selected();
    TPluginView view;
    if (selected) view = ViewOf(*selected);
    const TPluginActions actions = PluginActions(selected ? &view : nullptr, fGUIBlocked);
    btnInstall->setEnabled(actions.Install);
    btnUninstall->setEnabled(actions.Uninstall);
    btnUpdate->setEnabled(actions.Update);
}

// Blocks the buttons before calling the manager, so no second action can start and a list that
// arrives during the call has the last word on the block. After a successful call the block stays
// until SetList runs; after an exception no list is expected, so it is lifted here.
void TPluginForm::Run(int32_t (TLettrixPluginManager::*aAction)(TPluginManagerReadyCallBack, uint32_t)) {
    const TPluginManagerEntry* selected = Selected();
    if (!selected || !fClient) return;
    pbLoading->show();
    fGUIBlocked = true;
    UpdateControls();
    try {
        (fClient->PluginManager().*aAction)(CallBack(), selected->ID);
    } catch (const std::exception& e) {
        Log(kTag, std::string("The plug-in action failed: ") + e.what());
        pbLoading->hide();
        fGUIBlocked = false;
        UpdateControls();
    }
}

void TPluginForm::Install() {
    Run(&TLettrixPluginManager::InstallPlugin);
}
void TPluginForm::Uninstall() {
    Run(&TLettrixPluginManager::UnInstallPlugin);
}
void TPluginForm::Update() {
    Run(&TLettrixPluginManager::UpdatePlugin);
}

void TPluginForm::PrepareScreenShot() {
    TPluginManagerItemList list;
    auto add = [&](uint32_t aId, const char* aName, bool aInstalled, bool aCanUpdate, bool aProdAvail,
                   uint8_t aStatus) {
        auto entry = std::make_unique<TPluginManagerEntry>();
        entry->ID = aId;
        entry->Name = aName;
        entry->Installed = aInstalled;
        entry->CanUpdate = aCanUpdate;
        entry->ProdAvail = aProdAvail;
        entry->StatusCode = aStatus;
        entry->VerInstalled = 0x0000000300010002ull;
        entry->VerDownload = aCanUpdate ? 0x0000000000020002ull : 0x0000000300010002ull;
        entry->StatusDate = 1600000000;
        list.push_back(std::move(entry));
    };
    add(1, "Font activation for the page layout program", true, true, true, 0);
    add(2, "Font activation for the drawing program", false, false, true, 0);
    // Neither installed nor usable here, so SetList drops it: three entries give two rows, and the
    // last row, selected below, is the drawing program.
    add(3, "Font activation for the illustration suite", false, false, false, 0);
    SetList(std::move(list));
    SelectRow(Model().rowCount() - 1);
    btnClose->setFocus();
}

} // namespace app
