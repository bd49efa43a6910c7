/*
 * Shows the saved layouts in a list and passes the user's edits to the layout manager. Row i of
 * the list and entry i of fIDList belong to the same layout, and fSelectedId indexes both.
 * Selecting a row runs lbLayoutsClick, which fills the name and shortcut fields and enables the
 * buttons; the button handlers then act on fSelectedId after checking its range. Saving the
 * current arrangement goes through a shared action instead, and the list is refilled after a
 * delay.
 */
#include "app/ui/layoutmanagerform.h"

#include "app/ui/layoutmanager.h"
#include "app/ui/shared.h"

#include "app/ui/formhelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

// Builds the widgets, connects them and fills the list last, since FillList uses the fields and
// buttons created before it.
TLayoutManagerForm::TLayoutManagerForm(TLayoutManager& aManager, TSharedModule& aShared, QWidget* aParent)
    : QDialog(aParent), fManager(aManager), fShared(aShared) {
    setObjectName("LayoutManagerForm");
    setWindowTitle("Layout Manager");
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel("The layout of Lettrix can be modified to suit specific needs by dragging and docking the "
                   "panels.\r\n\r\n"
                   "To save the current layout, do click the Save Current Layout button below.\r\n\r\n"
                   "When you have several layouts, you can restore them through the view menu or via a "
                   "shortcut which can be "
                   "defined above.",
                   this);
    intro->setObjectName("Label3");
    intro->setWordWrap(true);
    auto* row = new QHBoxLayout;
    fList = new QListWidget(this);
    fList->setObjectName("lbLayouts");
    fList->setMinimumWidth(200);
    row->addWidget(fList, 1);
    auto* group = new QGroupBox(" Layout Properties ", this);
    group->setObjectName("GroupBox1");
    auto* form = new QFormLayout;
    fName = new QLineEdit(group);
    fName->setObjectName("edName");
    fShortcut = new QComboBox(group);
    fShortcut->setObjectName("cmbShortcut");
    // Entry 0 stands for no shortcut, so a box index is the manager's slot index plus one.
    fShortcut->addItems({"(none)", "CTRL+1", "CTRL+2", "CTRL+3", "CTRL+4", "CTRL+5"});
    form->addRow("Name: ", fName);
    form->addRow("Shortcut: ", fShortcut);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    fSave = new QPushButton("Save", group);
    fSave->setObjectName("btnSave");
    fLoad = new QPushButton("Load Layout", group);
    fLoad->setObjectName("btnLoad");
    fDelete = new QPushButton("Delete", group);
    fDelete->setObjectName("btnDelete");
    buttons->addWidget(fSave);
    buttons->addWidget(fLoad);
    buttons->addWidget(fDelete);
    groupLayout->addLayout(buttons);
    groupLayout->addStretch();
    row->addWidget(group, 1);
    auto* bottom = new QHBoxLayout;
    fSaveCurrent = new QPushButton("Save Current Layout", this);
    fSaveCurrent->setObjectName("btnSaveCurrent");
    fClose = new QPushButton("&Close", this);
    fClose->setObjectName("btnClose");
    fClose->setDefault(true);
    bottom->addWidget(fSaveCurrent);
    bottom->addStretch();
    bottom->addWidget(fClose);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addLayout(bottom);
    resize(560, 380);
    UpdateFormThemeType(this);

    fSave->setEnabled(false);
    EnableProperties(false);
    connect(fList, &QListWidget::itemSelectionChanged, this, [this] { lbLayoutsClick(); });
    // activated and textEdited fire on user input only, so filling the fields from code does not
    // enable Save through them.
    connect(fShortcut, &QComboBox::activated, this, [this] { fSave->setEnabled(true); });
    connect(fName, &QLineEdit::textEdited, this, [this] { fSave->setEnabled(true); });
    connect(fSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(fLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
    connect(fDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(fSaveCurrent, &QPushButton::clicked, this, [this] { btnSaveCurrentClick(); });
    connect(fClose, &QPushButton::clicked, this, &QDialog::accept);
    FillList();
}

// Blocks until the dialog is closed; the form lives on the stack and is destroyed on return.
void TLayoutManagerForm::ShowModalEx(TLayoutManager& aManager, TSharedModule& aShared, QWidget* aParent) {
    TLayoutManagerForm form(aManager, aShared, aParent);
    form.exec();
}

void TLayoutManagerForm::FillList() {
    std::vector<std::string> names;
    // Must be emptied first, because the manager appends to the vectors it is given.
    fIDList.clear();
    fManager.GetLayoutNamesAndIds(names, fIDList);
    fList->clear();
    for (const std::string& name : names)
        fList->addItem(QString::fromStdString(name));
    lbLayoutsClick();
}

// Switching off also disables Save, but switching on leaves it to the caller.
void TLayoutManagerForm::EnableProperties(bool aEnabled) {
    for (QWidget* w : {static_cast<QWidget*>(fLoad), static_cast<QWidget*>(fDelete),
                       static_cast<QWidget*>(fShortcut), static_cast<QWidget*>(fName)})
        w->setEnabled(aEnabled);
    if (!aEnabled) fSave->setEnabled(false);
}

void TLayoutManagerForm::lbLayoutsClick() {
    const int row = fList->currentRow();
    // An item can be current without being selected, so both are tested. In that case the buttons
    // go off and fSelectedId keeps its old value.
    if (row < 0 || !fList->currentItem() || !fList->currentItem()->isSelected() ||
        size_t(row) >= fIDList.size()) {
        EnableProperties(false);
        return;
    }
    fSelectedId = row;
    fName->setText(fList->currentItem()->text());
    // Slot 2 selects entry 3, "CTRL+3"; the -1 for no slot selects "(none)".
    fShortcut->setCurrentIndex(fManager.GetShortcutIndex(fIDList[size_t(row)]) + 1);
    EnableProperties(true);
    fSave->setEnabled(true);
}

// Besides the name and shortcut, this overwrites the layout with the window's present arrangement,
// through SaveLayout. The name is stored first, as SaveLayout gets an empty one and keeps what is
// stored; its closing Reload then brings the new name into the manager's list.
void TLayoutManagerForm::btnSaveClick() {
    if (fSelectedId < 0 || size_t(fSelectedId) >= fIDList.size()) return;
    const std::string id = fIDList[size_t(fSelectedId)];
    fManager.SetLayoutProperties(id, {fName->text().toStdString()});
    // "CTRL+2" is entry 2 and gives slot 1; "(none)" gives -1, which removes the shortcut.
    fManager.SetLayoutShortcut(id, fShortcut->currentIndex() - 1);
    fManager.SaveLayout(id, "");
    // Changing just this item's text keeps the selection, which FillList would drop.
    if (QListWidgetItem* item = fList->item(fSelectedId)) item->setText(fName->text());
    fSave->setEnabled(false);
}

// The dialog stays open and the result of the load is ignored.
void TLayoutManagerForm::btnLoadClick() {
    if (fSelectedId >= 0 && size_t(fSelectedId) < fIDList.size())
        fManager.LoadLayoutById(fIDList[size_t(fSelectedId)]);
}

void TLayoutManagerForm::btnDeleteClick() {
    if (fSelectedId < 0 || size_t(fSelectedId) >= fIDList.size()) return;
    // The id is passed by reference into fIDList, so the entry may be erased only after this call.
    fManager.DeleteLayoutById(fIDList[size_t(fSelectedId)]);
    fIDList.erase(fIDList.begin() + fSelectedId);
    // takeItem hands ownership to the caller, hence the delete.
    delete fList->takeItem(fSelectedId);
    fList->clearSelection();
    fList->setCurrentRow(-1);
    fName->clear();
    // Removing a row can select a neighbour and run lbLayoutsClick, which sets fSelectedId again,
    // so it is reset only after the list has no current row.
    fSelectedId = -1;
    lbLayoutsClick();
}

void TLayoutManagerForm::btnSaveCurrentClick() {
    fShared.Action("acViewSaveDockLayout")->trigger();
    // The store answers the save through its change notice; list the layouts once it has.
    QTimer::singleShot(500, this, [this] { FillList(); });
}

// Fills the dialog with sample entries without asking the manager, keeping three ids for three
// rows.
void TLayoutManagerForm::PrepareScreenshot() {
    fList->clear();
    fList->addItems({"Horizontal Layout", "Vertical Layout", "Minimal Layout"});
    fIDList = {"layout1", "layout2", "layout3"};
    // Signals are blocked so that lbLayoutsClick does not replace the sample shortcut with the
    // manager's answer.
    fList->blockSignals(true);
    fList->setCurrentRow(0);
    fList->blockSignals(false);
    fName->setText("Horizontal Layout");
    fShortcut->setCurrentIndex(1);
    EnableProperties(true);
    fSave->setEnabled(false);
    fClose->setFocus();
}

} // namespace app
