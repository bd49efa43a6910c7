// How the selected fonts are to be deleted, as what the font list shows allows; and the choice of
// one file of a font that has several.
#pragma once

#include "app/ui/maintenance.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace app {

class ISharedSettings;

class TRemoveFontsForm : public QDialog {
    Q_OBJECT
public:
    // aSettings may be null: nothing is remembered.
    explicit TRemoveFontsForm(ISharedSettings* aSettings, QWidget* aOwner = nullptr);

    void Initialize(const TGroupViewData& aGroupData);
    service::TFontOperation GetSelectedOP() const;
    // Remembers the checked option for this kind of list; called whatever the answer.
    void Finalize();
    void PrepareScreenshot();
    int CheckedOption() const;

    QGroupBox* gbOptions;
    QRadioButton* rbOptions[3];
    QLabel* lblOptions[3];
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    ISharedSettings* fSettings;
    TGroupViewData fGroupData;
    TRemoveFontsChoice fChoice;
};

// The delete dialog for the font list: the operation chosen (a delete variant, or removal from
// the group), or -1 when cancelled. The last choice is remembered either way.
int RunDeleteDialog(ISharedSettings* aSettings, QWidget* aOwner, const TGroupViewData& aGroupData);

class TFontFileLocationForm : public QDialog {
    Q_OBJECT
public:
    explicit TFontFileLocationForm(QWidget* aOwner = nullptr);
    // The resource paths of the font; a Type 1 resource names its two files separated by "|".
    void FillList(const std::vector<std::string>& aResourcePaths);
    const std::string& SelectedPath() const { return fSelectedPath; }
    void OpenSelected();

    QListWidget* lbFiles;
    QPushButton* btnOpen;

private:
    std::string fSelectedPath;
};

} // namespace app
