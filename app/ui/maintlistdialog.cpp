/*
 * Provides the table model and the dialog frame on which the maintenance lists are built. Rows
 * enter through ShowRows, which sorts them, hands them to the model and sets the count; a header
 * sort takes the model's rows, reorders a copy and puts it back. Either way the model is reset,
 * which drops the selection and re-evaluates the buttons. Column layout, sort state and placement
 * are read at the end of the constructor and written once, at the latest in the destructor.
 */
#include "app/ui/maintlistdialog.h"

#include "app/client/settings.h"
#include "app/ui/layoutmanager.h"

#include <QApplication>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

TListModel::TListModel(std::vector<std::string> aHeaders, std::vector<TColumnAlign> aAlign, QObject* aParent)
    : QAbstractTableModel(aParent), fHeaders(std::move(aHeaders)), fAlign(std::move(aAlign)) {}

// A table's cells have no children, so a valid parent must give 0; otherwise the tree view would
// look for rows beneath each row.
int TListModel::rowCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : int(fRows.size());
}

int TListModel::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : int(fHeaders.size());
}

QVariant TListModel::data(const QModelIndex& aIndex, int aRole) const {
    if (!aIndex.isValid() || size_t(aIndex.row()) >= fRows.size()) return {};
    const TListRow& row = fRows[aIndex.row()];
    const size_t column = size_t(aIndex.column());
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A row may carry fewer texts than there are headers; the cells beyond them show the
        // placeholder instead of reading past the vector.
        return column < row.Texts.size() ? QString::fromStdString(row.Texts[column]) : QString("<UNKNOWN>");
    case Qt::TextAlignmentRole:
        return column < fAlign.size() && fAlign[column] == TColumnAlign::Right
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The colour is read from the application palette on each request, so grey rows follow a
        // palette change. An empty result leaves the view's normal text colour.
        if (row.Grey) return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    default:
        return {};
    }
}

QVariant TListModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation != Qt::Horizontal || aSection < 0 || size_t(aSection) >= fHeaders.size()) return {};
    if (aRole == Qt::DisplayRole) return QString::fromStdString(fHeaders[aSection]);
    if (aRole == Qt::TextAlignmentRole && size_t(aSection) < fAlign.size() &&
        fAlign[aSection] == TColumnAlign::Right)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// The rows must change between the two reset calls, so that Qt discards its old indexes. Pointers
// from SelectedRows and references into the old rows are invalid afterwards.
void TListModel::SetRows(std::vector<TListRow> aRows) {
    beginResetModel();
    fRows = std::move(aRows);
    endResetModel();
}

// The order matters: setModel creates the selection model that is connected further down, and
// LoadSettings needs the view, its columns and the sorter. Virtual calls made while this
// constructor runs reach the base versions, as the derived part does not exist yet.
TMaintListDialog::TMaintListDialog(QWidget* aOwner, TLettrixSettings* aSettings, std::string aSection,
                                   std::string aFormName, std::vector<std::string> aHeaders,
                                   std::vector<TColumnAlign> aAlign, std::vector<bool> aNumeric)
    : TAbstractSizeDialog(aOwner), fSettings(aSettings), fSection(std::move(aSection)),
      fFormName(std::move(aFormName)), fByValue(std::move(aNumeric)) {
    fModel = new TListModel(std::move(aHeaders), std::move(aAlign), this);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(8, 8, 8, 4);
    fContent = layout;
    vstView = new QTreeView(ClientArea());
    vstView->setObjectName("vstView");
    vstView->setModel(fModel);
    vstView->setRootIsDecorated(false);
    vstView->setUniformRowHeights(true);
    vstView->setAllColumnsShowFocus(true);
    vstView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstView->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstView->setContextMenuPolicy(Qt::CustomContextMenu);
    vstView->header()->setSectionsClickable(true);
    vstView->header()->setSortIndicatorShown(true);
    vstView->header()->setStretchLastSection(true);
    layout->addWidget(vstView, 1);
    fPopup = new QMenu(this);
    connect(vstView, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        if (!fPopup->actions().isEmpty()) fPopup->exec(vstView->viewport()->mapToGlobal(aAt));
    });
    fSorter = new TStringTreeSorter(vstView);
    fSorter->SetDefaultSortColumn(0);
    // Columns without an entry in aNumeric sort as text. With {false, true}, column 1 is custom,
    // while columns 0 and 2 are strings.
    fSorter->OnGetColumnType = [this](int aColumn) {
        return aColumn >= 0 && size_t(aColumn) < fByValue.size() && fByValue[size_t(aColumn)]
                   ? TColumnSortType::ctCustom
                   : TColumnSortType::ctString;
    };
    fSorter->OnSort = [this] {
        // Rows() gives read-only access, so a copy is sorted and then replaces the model's rows
        // through a proper reset.
        std::vector<TListRow> rows = fModel->Rows();
        fSorter->Sort(rows);
        fModel->SetRows(std::move(rows));
        UpdateControls();
    };
    // Keeps the current row in view, then lets the derived dialog react before the buttons are
    // evaluated, so UpdateControls can rely on what SelectionChanged has set.
    connect(vstView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (vstView->currentIndex().isValid()) vstView->scrollTo(vstView->currentIndex());
        SelectionChanged();
        UpdateControls();
    });
    // The model's reset drops the selection; the buttons follow.
    connect(fModel, &QAbstractItemModel::modelReset, this, [this] {
        SelectionChanged();
        UpdateControls();
    });

    auto* bottom = new QHBoxLayout;
    pbLoading = new QProgressBar(ClientArea());
    pbLoading->setObjectName("pbLoading");
    pbLoading->setRange(0, 0); // marquee
    pbLoading->setTextVisible(false);
    pbLoading->setMaximumWidth(160);
    bottom->addWidget(pbLoading);
    fButtons = new QHBoxLayout;
    bottom->addLayout(fButtons);
    bottom->addStretch(1);
    btnClose = new QPushButton("&Close", ClientArea());
    btnClose->setObjectName("btnClose");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    resize(720, 400);
    // Comes after the default size, so that a stored placement wins over it.
    LoadSettings();
    // The dialog starts busy, with the bar visible, until SetGuiEnabled(true) is called.
    SetGuiEnabled(false);
}

// The child widgets are still alive here, since QObject deletes them only after this body; the
// column widths can therefore still be read. The settings object must outlive the dialog.
TMaintListDialog::~TMaintListDialog() {
    SaveSettings();
}

// Buttons line up in the order of the calls, between the busy bar and the stretch that pushes
// Close to the right.
QPushButton* TMaintListDialog::AddButton(const QString& aCaption, const char* aName,
                                         const std::function<void()>& aClick) {
    auto* button = new QPushButton(aCaption, ClientArea());
    button->setObjectName(aName);
    connect(button, &QPushButton::clicked, this, aClick);
    fButtons->addWidget(button);
    return button;
}

// The item clicks the button instead of having its own handler, so both take the same path. The
// caption is copied once; later changes to the button's text do not reach the menu.
void TMaintListDialog::AddPopupAction(QPushButton* aButton) {
    QAction* action = fPopup->addAction(aButton->text());
    connect(action, &QAction::triggered, aButton, &QPushButton::click);
    // The item follows its button's state.
    connect(fPopup, &QMenu::aboutToShow, action,
            [action, aButton] { action->setEnabled(aButton->isEnabled()); });
}

void TMaintListDialog::SetGuiEnabled(bool aEnabled) {
    fGuiEnabled = aEnabled;
    UpdateControls();
}

// The busy bar is the inverse of fGuiEnabled. SetGuiEnabled stores the flag before calling this,
// so overrides see the new value.
void TMaintListDialog::UpdateControls() {
    pbLoading->setVisible(!fGuiEnabled);
}

// Qt does not promise selectedRows in list order, so the indices are sorted: rows picked as 5, 2,
// 3 come back as 2, 3, 5. The pointers refer to the model's own rows and hold only until the next
// SetRows.
std::vector<const TListRow*> TMaintListDialog::SelectedRows() const {
    std::vector<const TListRow*> rows;
    const QModelIndexList selected = vstView->selectionModel()->selectedRows();
    std::vector<int> indices;
    for (const QModelIndex& index : selected)
        indices.push_back(index.row());
    std::sort(indices.begin(), indices.end());
    for (int i : indices)
        if (size_t(i) < fModel->Rows().size()) rows.push_back(&fModel->Rows()[size_t(i)]);
    return rows;
}

std::vector<uint32_t> TMaintListDialog::RowIds(bool aAll) const {
    std::vector<uint32_t> ids;
    if (aAll)
        for (const TListRow& row : fModel->Rows())
            ids.push_back(uint32_t(row.Id));
    else
        for (const TListRow* row : SelectedRows())
            ids.push_back(uint32_t(row->Id));
    return ids;
}

void TMaintListDialog::ShowRows(std::vector<TListRow> aRows, const std::string& aNoun) {
    // Taken before the rows are moved into the model, after which aRows no longer holds them.
    const size_t count = aRows.size();
    fSorter->Sort(aRows);
    fModel->SetRows(std::move(aRows));
    sbStatusBarLabel->setText(QString::fromStdString(CountCaption(count, aNoun)));
    FitColumns();
}

// Runs once, and an empty list does not use up that one chance. The last column is left out
// because it stretches. A content width of 100 becomes 112, while 400 is capped at 320.
void TMaintListDialog::FitColumns() {
    if (!fFitColumns || fModel->rowCount() == 0) return;
    fFitColumns = false;
    const int columns = fModel->columnCount();
    for (int i = 0; i + 1 < columns; ++i) {
        vstView->resizeColumnToContents(i);
        vstView->setColumnWidth(i, std::min(vstView->columnWidth(i) + 12, 320));
    }
}

// A row out of range, including any row of an empty list, is ignored. The explicit ClearAndSelect
// leaves exactly this row selected, across all its columns.
void TMaintListDialog::SelectRow(int aRow) {
    if (aRow < 0 || aRow >= fModel->rowCount()) return;
    const QModelIndex index = fModel->index(aRow, 0);
    vstView->setCurrentIndex(index);
    vstView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Without settings the defaults stay: fitted columns and the sorter's own state. Columns that were
// restored switch off the fitting, so that the first rows do not overwrite the user's widths.
void TMaintListDialog::LoadSettings() {
    if (!fSettings) return;
    TLayoutManager layouts(*fSettings, nullptr);
    if (!fFormName.empty()) layouts.RestoreFormPlacement("forms", fFormName, this, false);
    fFitColumns = !layouts.LoadColumns(vstView, fSection, kAllColumnFlags);
    // The direction: 0 ascending.
    fSorter->SetSortState(int(fSettings->ReadInteger(fSection, "sortcolumn", 0)),
                          fSettings->ReadInteger(fSection, "sortasc", 0) == 0 ? Qt::AscendingOrder
                                                                              : Qt::DescendingOrder);
}

void TMaintListDialog::SaveSettings() {
    // Only the first call writes, so a save made earlier is not repeated by the destructor.
    if (!fSettings || fSaved) return;
    fSaved = true;
    TLayoutManager layouts(*fSettings, nullptr);
    layouts.SaveColumns(vstView, fSection, kAllColumnFlags);
    fSettings->WriteInteger(fSection, "sortcolumn", fSorter->SortColumn());
    // Must mirror LoadSettings, where 0 stands for ascending although the key is called "sortasc".
    fSettings->WriteInteger(fSection, "sortasc", fSorter->SortDirection() == Qt::AscendingOrder ? 0 : 1);
    if (!fFormName.empty()) layouts.StoreFormPlacement("forms", fFormName, this);
}

} // namespace app
