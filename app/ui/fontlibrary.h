// The font library dialogs: the list of library folders ("Font Folders") and the editor of one
// folder entry. Every change goes through the library manager module; the list comes back from it.
// The entry editor's rules live in TLibraryEntryModel, which tests drive alone.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/librarymanager.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace app {

class TLettrixChangeNotifier;
class TLettrixSettings;

// The service's mark of a folder that cannot be reached now.
inline constexpr uint16_t lfUnavailable = 0x0400;

// What OK makes of the path the user gave.
enum class TEntryVerdict { Accept, FolderMissing, AskFontsFolder, UnsupportedDrive };

class TLibraryEntryModel {
public:
    explicit TLibraryEntryModel(TLettrixSettings& aSettings) : fSettings(aSettings) {}
    // Fills the choices from the entry (modify) or the "newfontfolder" settings (add).
    void Initialize(TFontLibraryEntry& aItem);
    bool Adding() const { return fEntry && fEntry->ID == 0; }
    std::string Caption() const { return Adding() ? "Add Font Folder" : "Modify Font Folder"; }
    bool IntervalEnabled() const { return KeepInSync; }
    bool SmartInstallEnabled() const { return InstallAll; }
    // The checks of OK, in order; aDriveType receives the path's drive type.
    TEntryVerdict Check(const std::string& aPath, int& aDriveType) const;
    // Writes the choices into the entry; true when the drive does not suit "Keep in sync" (the
    // user is warned, the entry still taken).
    bool Write(const std::string& aPath, int aDriveType);
    // The choices of this entry become the defaults of the next new folder (after OK and Cancel).
    void Finalize();

    std::string Path;
    bool Recursive = true, CreateGroups = false, KeepInSync = true, UserAccess = false, InstallAll = false,
         SmartInstall = false;
    int Interval = 60;
    // Tests give their own drive types and fonts folder.
    std::function<int(const std::string&)> DriveTypeOf;
    std::string FontsFolder;

private:
    TLettrixSettings& fSettings;
    TFontLibraryEntry* fEntry = nullptr;
};

// The texts of a row: Path, Sync, Recursive, Last Refresh, Added.
std::vector<std::string> LibraryRowTexts(const TFontLibraryEntry& aEntry);
std::string LibraryRowTooltip(const TFontLibraryEntry& aEntry);
// "dd-mm-yy hh:nn:ss" in local time.
std::string LibraryTimeText(uint32_t aSeconds);

class TLibraryEntryForm : public QDialog {
    Q_OBJECT
public:
    TLibraryEntryForm(TLettrixSettings& aSettings, QWidget* aOwner = nullptr);
    void Initialize(TFontLibraryEntry& aItem);
    void Finalize() { fModel.Finalize(); }
    void PrepareScreenshot();
    TLibraryEntryModel& Model() { return fModel; }
    // OK's work; stays open (false) when the path is refused or the user said No.
    bool Confirm();
    // Questions and messages go through here, so tests can answer them.
    std::function<bool(const std::string&)> AskYesNo;
    std::function<void(const std::string&, bool aError)> Inform;

    QLineEdit* edPath;
    QCheckBox *cbRecursive, *cbCreateGroups, *cbKeepInSync, *cbUserAccess, *cbInstallAll, *cbSmartInstall;
    QSpinBox* seInterval;
    QPushButton *btnOk, *btnCancel, *btnBrowse;

private:
    void ShowChoices();
    void ReadChoices();
    void UpdateEnabled();
    TLibraryEntryModel fModel;
};

class TFontLibraryItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetList(std::unique_ptr<TFontLibraryItemList> aList);
    const TFontLibraryEntry* Entry(int aRow) const;
    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;

private:
    std::unique_ptr<TFontLibraryItemList> fList;
};

class TFontLibraryForm : public QDialog {
    Q_OBJECT
public:
    TFontLibraryForm(TLettrixLibraryManager& aManager, TLettrixSettings& aSettings,
                     TLettrixChangeNotifier* aNotifier, QWidget* aOwner = nullptr);
    ~TFontLibraryForm() override;
    void PrepareScreenShot();
    void UpdateActions();
    bool Loading() const;
    const TFontLibraryItemModel& Items() const { return *fItems; }
    // The entry dialog for Add and Modify; tests fill it in and answer it.
    std::function<bool(TLibraryEntryForm&)> RunEntryForm;
    std::function<bool(const std::string&)> AskYesNo;

    QTreeView* vtFolders;
    QProgressBar* pbLoading;
    QAction *acAdd, *acRemove, *acModify, *acRefresh, *acRefreshAll, *acCreateGroups;

signals:
    void ListArrived();

private:
    void LibraryReady(TLibraryManagerReadyParams& aParams, bool& aAccepted);
    void Request(const std::function<void()>& aCall);
    // The entry dialog over aEntry; true when the user chose OK.
    bool EditEntry(TFontLibraryEntry& aEntry);
    void AddFolder();
    void ModifyFolder();
    void RemoveFolder();
    const TFontLibraryEntry* Selected() const;
    TLibraryManagerReadyCallBack Callback();

    TLettrixLibraryManager& fManager;
    TLettrixSettings& fSettings;
    TLettrixChangeNotifier* fNotifier;
    int fNotifierId = -1;
    TFontLibraryItemModel* fItems;
};

// The "Add Font Folder" of a dropped or chosen folder: the entry dialog alone, then AddEntry.
// A folder was added to the library: the first-run hint is not shown again.
void FirstFolderAdded(TLettrixSettings& aSettings);
void ShowAddFolderDialog(TLettrixLibraryManager& aManager, TLettrixSettings& aSettings, const std::string& aFolder,
                         QWidget* aOwner);

} // namespace app
