// The frame the maintenance list dialogs share: a sortable list of our own model, a busy bar while
// a request runs, a row of buttons, the count in the status bar, and columns, sort and placement
// kept in the settings.
#pragma once

#include "app/ui/maintenance.h"
#include "app/ui/sizedialog.h"
#include "app/ui/vstsorter.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace app {

class TLettrixSettings;

enum class TColumnAlign { Left, Right };

// The rows of a list dialog as Qt sees them; the dialog sorts them beforehand.
class TListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TListModel(std::vector<std::string> aHeaders, std::vector<TColumnAlign> aAlign, QObject* aParent);
    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;

    void SetRows(std::vector<TListRow> aRows);
    const std::vector<TListRow>& Rows() const { return fRows; }

private:
    std::vector<std::string> fHeaders;
    std::vector<TColumnAlign> fAlign;
    std::vector<TListRow> fRows;
};

class TMaintListDialog : public TAbstractSizeDialog {
    Q_OBJECT
public:
    // aSection holds the columns and sort; aFormName, when given, the placement under "forms".
    TMaintListDialog(QWidget* aOwner, TLettrixSettings* aSettings, std::string aSection,
                     std::string aFormName, std::vector<std::string> aHeaders,
                     std::vector<TColumnAlign> aAlign, std::vector<bool> aNumeric);
    ~TMaintListDialog() override;

    QTreeView* vstView = nullptr;
    QProgressBar* pbLoading = nullptr;
    QPushButton* btnClose = nullptr;
    TListModel& Model() { return *fModel; }
    TStringTreeSorter& Sorter() { return *fSorter; }
    bool GuiEnabled() const { return fGuiEnabled; }
    // The rows the user selected, in list order.
    std::vector<const TListRow*> SelectedRows() const;
    // The service's ids of every row, or of the selected ones.
    std::vector<uint32_t> RowIds(bool aAll) const;
    // Shows the rows in the sort order and their count as "%u <noun>(s)" in the status bar.
    void ShowRows(std::vector<TListRow> aRows, const std::string& aNoun);
    void SelectRow(int aRow);

protected:
    QPushButton* AddButton(const QString& aCaption, const char* aName, const std::function<void()>& aClick);
    void AddPopupAction(QPushButton* aButton);
    void SetGuiEnabled(bool aEnabled);
    // Re-evaluates the buttons; the derived dialogs add theirs.
    virtual void UpdateControls();
    virtual void SelectionChanged() {}
    // The layout above the list, for a dialog that adds more (the integrity report).
    QVBoxLayout* ContentLayout() const { return fContent; }
    void SaveSettings();
    // Until the user has sized the columns, the first rows shown give them their widths.
    void FitColumns();

private:
    void LoadSettings();

    TLettrixSettings* fSettings;
    std::string fSection, fFormName;
    TListModel* fModel;
    // The columns sorted by value (sizes, dates, counts): the sorter's custom columns.
    std::vector<bool> fByValue;
    TStringTreeSorter* fSorter = nullptr;
    bool fGuiEnabled = false;
    bool fSaved = false;
    bool fFitColumns = true;
    QVBoxLayout* fContent = nullptr;
    QHBoxLayout* fButtons = nullptr;
    QMenu* fPopup = nullptr;
};

} // namespace app
