// The dialog in which the user names saved layouts, binds them to Ctrl+1 … Ctrl+5, loads,
// overwrites and deletes them.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace app {

class TLayoutManager;
class TSharedModule;

// Keeps references to the manager and the shared module, so both must outlive the dialog.
class TLayoutManagerForm : public QDialog {
public:
    TLayoutManagerForm(TLayoutManager& aManager, TSharedModule& aShared, QWidget* aParent = nullptr);

    static void ShowModalEx(TLayoutManager& aManager, TSharedModule& aShared, QWidget* aParent = nullptr);

    void lbLayoutsClick();
    void btnSaveClick();
    void btnLoadClick();
    void btnDeleteClick();
    void btnSaveCurrentClick();
    void PrepareScreenshot();
    void FillList();

    QListWidget* List() const { return fList; }
    QLineEdit* NameEdit() const { return fName; }
    QComboBox* ShortcutBox() const { return fShortcut; }
    QPushButton* SaveButton() const { return fSave; }
    QPushButton* LoadButton() const { return fLoad; }
    QPushButton* DeleteButton() const { return fDelete; }
    const std::vector<std::string>& Ids() const { return fIDList; }

private:
    void EnableProperties(bool aEnabled);

    TLayoutManager& fManager;
    TSharedModule& fShared;
    // Entry i is the id of row i in fList; change the two together.
    std::vector<std::string> fIDList;
    // Index of the last selected row, -1 before the first selection and after a deletion. It may
    // be out of date when nothing is selected, so check its range before use.
    int fSelectedId = -1;
    // Qt's parent chain owns these widgets, so the form does not delete them.
    QListWidget* fList;
    QLineEdit* fName;
    QComboBox* fShortcut;
    QPushButton* fSave;
    QPushButton* fLoad;
    QPushButton* fDelete;
    QPushButton* fSaveCurrent;
    QPushButton* fClose;
};

} // namespace app
