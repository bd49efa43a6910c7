/*
 * Asks for a layout name and saves the current docking layout under it. Execute runs the dialog
 * modally with the manager's existing names in an editable list. OK goes through btnOkClick, which
 * wants a confirmation when the name is already listed, and saving happens only after the dialog
 * was accepted with a non-empty name.
 */
#include "app/ui/savedocklayout.h"

#include "app/ui/layoutmanager.h"

#include "app/ui/formhelpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TSaveDockLayout::TSaveDockLayout(const std::vector<std::string>& aLayoutNames, QWidget* aParent)
    : QDialog(aParent) {
    setObjectName("SaveDockLayout");
    setWindowTitle("Save docking layout");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(" Layout name ", this);
    auto* groupLayout = new QVBoxLayout(group);
    fName = new QComboBox(group);
    fName->setObjectName("cmbLayoutName");
    fName->setEditable(true);
    fName->setMinimumWidth(280);
    for (const std::string& name : aLayoutNames)
        fName->addItem(QString::fromStdString(name));
    // A combo box selects its first entry when items are added to an empty one. Clearing index and
    // text makes the dialog start blank instead of offering an overwrite.
    fName->setCurrentIndex(-1);
    fName->setEditText({});
    groupLayout->addWidget(fName);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Has to come after all widgets are in the layout, since the size hint is computed from them.
    setFixedSize(sizeHint());
    UpdateFormThemeType(this);
}

// Replaces each "|" by "-", so "left|right" becomes "left-right"; everything else, spaces
// included, stays.
std::string TSaveDockLayout::CleanLayoutName(const std::string& aText) {
    std::string name = aText;
    for (char& c : name)
        if (c == '|') c = '-';
    return name;
}

std::string TSaveDockLayout::GetLayoutName() const {
    return CleanLayoutName(fName->currentText().toStdString());
}

void TSaveDockLayout::btnOkClick() {
    // A name picked from the list overwrites that layout: ask first.
    const int picked = fName->findText(fName->currentText(), Qt::MatchExactly);
    if (picked < 0) {
        accept();
        return;
    }
    const std::string question = "This layout name already exists. Are you sure you want to overwite it?";
    // When AskOverwrite is set it takes the place of the message box, and its answer must be one
    // of the QMessageBox button values.
    const int answer = AskOverwrite
                           ? AskOverwrite(question)
                           : QMessageBox::question(this, windowTitle(), QString::fromStdString(question),
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes saves and No closes the dialog without saving. Any other answer, such as Cancel, leaves
    // it open so another name can be entered.
    if (answer == QMessageBox::Yes)
        accept();
    else if (answer == QMessageBox::No)
        reject();
}

// Returns true only after SaveLayout was called. Cancelling or confirming an empty name returns
// false and leaves the manager's layouts as they were.
bool TSaveDockLayout::Execute(TLayoutManager& aManager, QWidget* aParent) {
    TSaveDockLayout dialog(aManager.GetLayoutNames(), aParent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::string name = dialog.GetLayoutName();
    if (name.empty()) return false;
    aManager.SaveLayout("", name);
    return true;
}

} // namespace app
