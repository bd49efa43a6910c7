/*
 * Shows the font files with errors, with the full report of the selected one below the list. A
 * reload requests the error view, and its reply fills both the visible rows and fRowsById, which
 * keeps every fetched field under the row's id for the report and the folder lookup. Deleting
 * sends the ids to the font operator as one batch, whose completion starts the next reload.
 * Controls stay off from each request until RequestReady has shown its result.
 */
#include "app/ui/invalidresview.h"

#include "app/client/client.h"
#include "app/client/conversions.h"
#include "app/client/fontoperator.h"
#include "app/client/log.h"
#include "service/db/virtualset.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace app {

namespace {
const char* const kTag = "TInvalidFontResourcesForm";
}

TInvalidFontResourcesForm::TInvalidFontResourcesForm(TLettrixClient* aClient, QWidget* aOwner)
    : TMaintListDialog(aOwner, aClient ? &aClient->Settings() : nullptr, "invalidfonts", "invalidfonts",
                       {"File", "Path", "Error", "Info", "File Size", "Last Modified", "Added"},
                       {TColumnAlign::Left, TColumnAlign::Left, TColumnAlign::Left, TColumnAlign::Left,
                        TColumnAlign::Right},
                       {false, false, false, false, true, true, true}),
      fClient(aClient) {
    setObjectName("InvalidFontResourcesForm");
    setWindowTitle("Invalid Font Resources");
    btnDelete = AddButton("&Delete File(s)", "btnDelete", [this] { Delete(false); });
    btnDeleteAll = AddButton("Delete &All", "btnDeleteAll", [this] { Delete(true); });
    btnOpenLocation = AddButton("&Open File Location", "btnOpenLocation", [this] { OpenFileLocation(); });
    AddPopupAction(btnDelete);
    AddPopupAction(btnOpenLocation);
    // The report of the selected file below the list.
    auto* splitter = new QSplitter(Qt::Vertical, ClientArea());
    // The list leaves the base dialog's layout before it joins the splitter, which then goes in at
    // position 0 and so stays above whatever else the layout holds.
    ContentLayout()->removeWidget(vstView);
    splitter->addWidget(vstView);
    fraIntegrityFrame = new QPlainTextEdit(splitter);
    fraIntegrityFrame->setObjectName("fraIntegrityFrame");
    fraIntegrityFrame->setReadOnly(true);
    splitter->addWidget(fraIntegrityFrame);
    // The indices follow the order of the widgets, 0 for the list and 1 for the report, so the
    // list takes the larger part of any extra height.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    ContentLayout()->insertWidget(0, splitter, 1);
    fraIntegrityFrame->setPlainText(kNoSelection);
    // OpenFileLocation calls OnOpenFolder and OnError without testing them, so a replacement must
    // not be empty: calling an empty std::function throws.
    OnOpenFolder = [](const std::string& aFolder) {
        // The folder is handed over as one argument; nothing is run through a shell.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(aFolder)));
    };
    OnError = [this](const std::string& aText) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(aText));
    };
    Reload();
}

// A view request and a deletion may both be pending with callbacks bound to this dialog, so both
// are aborted before it is destroyed.
TInvalidFontResourcesForm::~TInvalidFontResourcesForm() {
    SaveSettings();
    if (!fClient) return;
    fClient->ViewGenerator().AbortRequests(CallBack());
    fClient->FontOperator().AbortRequest(
        TFontOperatorReady::Of<&TInvalidFontResourcesForm::DeleteDone>(this));
}

void TInvalidFontResourcesForm::Reload() {
    SetGuiEnabled(false);
    if (!fClient) return;
    try {
        fClient->ViewGenerator().RequestResErrorView(CallBack());
    } catch (const std::exception& e) {
        Log(kTag, std::string("Requesting the list failed: ") + e.what());
    }
}

void TInvalidFontResourcesForm::RequestReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
    // The rows shown are copied; the reply's sets stay with the module, which frees them.
    aAccepted = false;
    if (!fGate.Accept(aParms.ViewId())) return;
    // A reply without a static set empties the list instead of leaving old rows, which may be gone
    // by now, on show.
    if (aParms.StaticSet())
        ShowList(FetchRows(*aParms.StaticSet()));
    else
        ShowList({});
    SetGuiEnabled(true);
}

void TInvalidFontResourcesForm::ShowList(const std::vector<TFetchedRow>& aRows) {
    // Cleared together with the visible rows, so an id from an earlier list cannot bring up a
    // stale report or folder. The map is filled before ShowRows because a selection change looks
    // rows up in it.
    fRowsById.clear();
    std::vector<TListRow> rows;
    const double offset = LocalTimeOffset();
    for (const TFetchedRow& row : aRows) {
        rows.push_back(InvalidResourceRow(row, offset));
        fRowsById[rows.back().Id] = row;
    }
    ShowRows(std::move(rows), "Item");
}

QString TInvalidFontResourcesForm::IntegrityText() const {
    return fraIntegrityFrame->toPlainText();
}

// Field 6 holds the report text, one finding per line. It is shown only for exactly one selected
// row that has that field; otherwise the placeholder text appears.
void TInvalidFontResourcesForm::SelectionChanged() {
    const std::vector<const TListRow*> selected = SelectedRows();
    std::string text = kNoSelection;
    if (selected.size() == 1)
        if (auto it = fRowsById.find(selected[0]->Id); it != fRowsById.end() && it->second.Fields.size() > 6)
            text = it->second.Fields[6];
    fraIntegrityFrame->setPlainText(QString::fromStdString(text));
}

void TInvalidFontResourcesForm::UpdateControls() {
    TMaintListDialog::UpdateControls();
    const bool selected = !SelectedRows().empty();
    btnDelete->setEnabled(GuiEnabled() && selected);
    // Delete All depends on the list having rows, not on a selection.
    btnDeleteAll->setEnabled(GuiEnabled() && Model().rowCount() > 0);
    btnOpenLocation->setEnabled(GuiEnabled() && selected);
}

// Returns before switching the controls off when there is nothing to delete or no client, since no
// reload would follow to switch them on.
void TInvalidFontResourcesForm::Delete(bool aAll) {
    const std::vector<uint32_t> rowIds = RowIds(aAll);
    const foundation::TCardinalList ids(rowIds.begin(), rowIds.end());
    if (ids.empty() || !fClient) return;
    SetGuiEnabled(false);
    TLettrixFontOperator& op = fClient->FontOperator();
    try {
        // The ids go in between BeginUpdate and EndUpdateCallback, which closes the batch and
        // names DeleteDone as its completion. On -1 the list is reloaded at once instead of
        // waiting for that call.
        op.BeginUpdate(service::foRemoveErrRes);
        op.AddErrResIds(ids);
        if (op.EndUpdateCallback(TFontOperatorReady::Of<&TInvalidFontResourcesForm::DeleteDone>(this)) == -1)
            Reload();
    } catch (const std::exception& e) {
        Log(kTag, std::string("Deleting failed: ") + e.what());
        // Closes the batch opened above, so it does not stay open in the shared operator; the
        // reload then shows what is really left.
        op.EndUpdateAbort();
        Reload();
    }
}

// Gets no result, so the list is fetched afresh to show which files remain.
void TInvalidFontResourcesForm::DeleteDone() {
    Reload();
}

// Works on the current row, not the selection: with several rows selected, only the folder of the
// current one opens. The row number is checked against the model's rows before it is used as an
// index.
void TInvalidFontResourcesForm::OpenFileLocation() {
    const QModelIndex current = vstView->currentIndex();
    if (!current.isValid() || size_t(current.row()) >= Model().Rows().size()) return;
    auto it = fRowsById.find(Model().Rows()[size_t(current.row())].Id);
    if (it == fRowsById.end() || it->second.Fields.size() < 3) return;
    const std::filesystem::path folder(it->second.Fields[2]);
    // With the error_code overload, a folder that cannot be examined gives false instead of an
    // exception, and the user gets the same message as for a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        OnError("Folder no longer exists");
        return;
    }
    // A file manager opened on its folder; the file itself cannot be pointed at portably.
    OnOpenFolder(folder.string());
}

void TInvalidFontResourcesForm::PrepareScreenshot() {
    // Drops the request the constructor sent, so its reply cannot replace the sample rows.
    if (fClient) fClient->ViewGenerator().AbortRequests(CallBack());
    auto row = [](int aId, const char* aFile, const char* aPath, const char* aSize, int aCount,
                  const char* aReason, int aCode) {
        TFetchedRow r;
        r.Fields = {
            std::to_string(aId),   aFile,       aPath, aSize, "1590000000", std::to_string(aCount), aReason,
            std::to_string(aCode), "1600000000"};
        // One entry for each of the nine fields above; the two lists have to stay the same length.
        r.IsNull.assign(9, false);
        return r;
    };
    // The row to select is afterwards looked up by its id 1, so this works wherever that row
    // stands in the list.
    ShowList({row(1, "Ostrander Serif.ttf", "/home/user/fonts/", "31334", 3,
                  "[W] The 'OS/2' table's version is outdated\n[E] Table 'head' has a wrong checksum\n"
                  "[E] Table 'loca' points beyond the 'glyf' table",
                  4),
              row(2, "Calibrant Sans.ttf", "/home/user/fonts/", "0", 1, "[E] The file is empty", 2),
              row(3, "Halvor.fon", "/home/user/fonts/old/", "14872", 1,
                  "[E] Bitmap font formats are not supported", 3),
              row(4, "Tamsin Script.pfm", "/home/user/fonts/type1/", "672", 1,
                  "[E] The outline file (.pfb) is missing", 5),
              row(5, "readme.ttf", "/home/user/fonts/", "1023", 1, "[E] The file is not a font", 6)});
    // The integrity error with its full report.
    for (size_t i = 0; i < Model().Rows().size(); ++i)
        if (Model().Rows()[i].Id == 1) SelectRow(int(i));
    // Widens a narrow dialog only: a width of 600 becomes 820, while 1000 is kept.
    resize(width() < 820 ? 820 : width(), 350);
    SetGuiEnabled(true);
}

} // namespace app
