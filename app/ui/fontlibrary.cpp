/*
 * Manages the font folders of the library: a model with the rules for one entry, a dialog that
 * edits an entry, and a dialog that lists them all. In the entry dialog, choices travel from the
 * entry to the model and the controls, and on OK back through Check and Write into the caller's
 * entry. The list dialog sends its changes to the library manager and receives a complete new list
 * in LibraryReady. Between request and answer the progress bar is shown, and its state is what
 * disables the actions.
 */
#include "app/ui/fontlibrary.h"

#include "app/client/changenotifier.h"
#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/ui/formhelpers.h"
#include "app/ui/resources.h"
#include "app/ui/welcome.h"
#include "foundation/shellfolders.h"
#include "platform/system.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>

namespace app {

namespace {

// Shared by the entry dialogs for the life of the program: it is the folder where browsing starts,
// taken from the last entry opened for modifying or the last folder browsed to.
std::string LastBrowsedFolder;

// Makes prefix tests respect folder names: "/a/Fonts2/" does not start with "/a/Fonts/", although
// "/a/Fonts2" starts with "/a/Fonts". An empty path becomes "/".
std::string WithSlash(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

// The casts are needed because the bit operations are done in int.
void SetBit(uint16_t& aFlags, uint16_t aBit, bool aOn) {
    aFlags = aOn ? uint16_t(aFlags | aBit) : uint16_t(aFlags & ~aBit);
}

// Any answer other than Yes counts as no, including closing the box.
bool DefaultAsk(QWidget* aParent, const std::string& aText) {
    return QMessageBox::warning(aParent, "Warning", QString::fromStdString(aText), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace

// ---- entry rules ----

void TLibraryEntryModel::Initialize(TFontLibraryEntry& aItem) {
    // Only the pointer is kept, and Write later changes the entry through it, so the caller's
    // entry must outlive the model's use.
    fEntry = &aItem;
    Path = aItem.Path;
    // An existing entry shows its own flags. A new one starts from the choices remembered by
    // Finalize; the user access and install choices are not among them and keep the model's
    // initial values.
    if (!Adding()) {
        Recursive = aItem.Flags & lfRecursive;
        KeepInSync = aItem.Flags & lfKeepInSync;
        UserAccess = aItem.Flags & lfUserAccess;
        InstallAll = aItem.Flags & lfInstallAll;
        SmartInstall = aItem.Flags & lfSmartInstall;
        CreateGroups = false; // only when adding
        Interval = int(aItem.Interval);
        LastBrowsedFolder = aItem.Path;
    } else {
        Recursive = fSettings.ReadBool("newfontfolder", "indexrecursivly", true);
        CreateGroups = fSettings.ReadBool("newfontfolder", "creategroups", false);
        KeepInSync = fSettings.ReadBool("newfontfolder", "keepinsync", true);
        Interval = fSettings.ReadInteger("newfontfolder", "syncinterval", 60);
    }
}

// Decides without changing the entry. The drive type is handed out because Write needs it for its
// warning, and it is set before the first return, so it is valid for every verdict.
TEntryVerdict TLibraryEntryModel::Check(const std::string& aPath, int& aDriveType) const {
    std::error_code ec;
    // DriveTypeOf and FontsFolder replace the system's answers when they are set.
    aDriveType = DriveTypeOf ? DriveTypeOf(aPath) : platform::DriveType(aPath);
    // The overload with an error code does not throw, so an unreadable path is reported as a
    // missing folder.
    if (!std::filesystem::is_directory(aPath, ec)) return TEntryVerdict::FolderMissing;
    const std::string fonts = WithSlash(FontsFolder.empty() ? foundation::WindowsFontsFolder() : FontsFolder);
    // Searching at position 0 only is a test for "starts with", so subfolders of the fonts folder
    // count too. With "/w/Fonts/" as the fonts folder, "/w/Fonts/Sub" matches. This comes before
    // the drive test, so a match is never refused for its drive type.
    if (WithSlash(aPath).rfind(fonts, 0) == 0) return KeepInSync ? TEntryVerdict::AskFontsFolder : TEntryVerdict::Accept;
    switch (aDriveType) {
    case platform::dtRemovable:
    case platform::dtFixed:
    case platform::dtRemote:
    case platform::dtCDRom:
    case platform::dtRamDisk:
        return TEntryVerdict::Accept;
    default:
        return TEntryVerdict::UnsupportedDrive;
    }
}

// Needs an earlier Initialize, which sets fEntry. The result tells whether keeping in sync suits
// the drive badly; the entry has been changed either way.
bool TLibraryEntryModel::Write(const std::string& aPath, int aDriveType) {
    TFontLibraryEntry& entry = *fEntry;
    entry.Path = aPath;
    SetBit(entry.Flags, lfRecursive, Recursive);
    // Cleared for an existing entry, whatever the model holds.
    SetBit(entry.Flags, lfCreateGroups, Adding() && CreateGroups);
    SetBit(entry.Flags, lfInstallAll, InstallAll);
    // Smart install has no meaning on its own, so it is stored only together with the automatic
    // install.
    SetBit(entry.Flags, lfSmartInstall, InstallAll && SmartInstall);
    SetBit(entry.Flags, lfUserAccess, UserAccess);
    bool warn = false;
    if (KeepInSync) {
        entry.Flags |= lfKeepInSync;
        // Limits the interval to one day in minutes: 1500 becomes 1440 and -5 becomes 0, which
        // stands for manual. Without keep in sync the entry's old interval is left alone.
        entry.Interval = uint32_t(std::clamp(Interval, 0, 1440));
        warn = aDriveType == platform::dtRemovable || aDriveType == platform::dtCDRom ||
               aDriveType == platform::dtRamDisk;
    } else {
        entry.Flags &= uint16_t(~lfKeepInSync);
    }
    // Any confirmed edit drops the time of the last refresh, since the contents indexed then may
    // not match the new choices.
    entry.Refreshed = 0;
    return warn;
}

// Stores the choices as the starting values for the next new folder. The callers run it after
// cancelling as well as after OK.
void TLibraryEntryModel::Finalize() {
    fSettings.WriteBool("newfontfolder", "indexrecursivly", Recursive);
    fSettings.WriteBool("newfontfolder", "creategroups", CreateGroups);
    fSettings.WriteBool("newfontfolder", "keepinsync", KeepInSync);
    fSettings.WriteInteger("newfontfolder", "syncinterval", Interval);
}

// Takes seconds since 1970 in UTC and shows them in local time; 0 gives 01-01-70 00:00:00 where
// local time is UTC.
std::string LibraryTimeText(uint32_t aSeconds) {
    return QDateTime::fromSecsSinceEpoch(aSeconds).toLocalTime().toString("dd-MM-yy hh:mm:ss").toStdString();
}

// Returns one text per column, in the order of the headers in headerData; the two must be changed
// together. The sync column is empty without keep in sync, "Manual" for interval 0, and "60 min"
// for 60.
std::vector<std::string> LibraryRowTexts(const TFontLibraryEntry& aEntry) {
    std::string path = aEntry.Path;
    // Stops at one character so that the root "/" does not become empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string sync;
    if (aEntry.Flags & lfKeepInSync) sync = aEntry.Interval == 0 ? "Manual" : std::to_string(aEntry.Interval) + " min";
    return {path, sync, (aEntry.Flags & lfRecursive) ? "Yes" : "No", LibraryTimeText(aEntry.Refreshed),
            LibraryTimeText(aEntry.Inserted)};
}

std::string LibraryRowTooltip(const TFontLibraryEntry& aEntry) {
    return (aEntry.Flags & lfUnavailable) ? "The folder is currently not available. Please make sure Pellmor is running."
                                          : "";
}

// ---- entry dialog ----

TLibraryEntryForm::TLibraryEntryForm(TLettrixSettings& aSettings, QWidget* aOwner)
    : QDialog(aOwner), fModel(aSettings) {
    setObjectName("LibraryEntryForm");
    setWindowTitle("Add/Modify Font Folder");
    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    // The widgets here are made without a parent; they get one when their layout is attached to
    // the dialog or a group box, which then owns them.
    pathRow->addWidget(new QLabel("Folder:"));
    edPath = new QLineEdit;
    edPath->setObjectName("edPath");
    btnBrowse = new QPushButton("Browse...");
    btnBrowse->setObjectName("btnBrowse");
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(btnBrowse);
    layout->addLayout(pathRow);

    auto* indexing = new QGroupBox(" Indexing ");
    auto* ix = new QVBoxLayout(indexing);
    cbRecursive = new QCheckBox("Index recursively (all sub folders are also processed)");
    cbRecursive->setObjectName("cbRecursive");
    cbCreateGroups = new QCheckBox("Create groups after indexing (only available when adding a font folder)");
    cbCreateGroups->setObjectName("cbCreateGroups");
    cbUserAccess = new QCheckBox("User Access");
    cbUserAccess->setObjectName("cbUserAccess");
    ix->addWidget(cbRecursive);
    ix->addWidget(cbCreateGroups);
    ix->addWidget(cbUserAccess);
    auto* groupsNote = new QLabel("Groups made after indexing are ordinary groups: they are not tied to the folder "
                                  "and do not follow later changes in it.");
    groupsNote->setWordWrap(true);
    ix->addWidget(groupsNote);
    layout->addWidget(indexing);

    auto* sync = new QGroupBox(" Synchronization ");
    auto* sy = new QVBoxLayout(sync);
    cbKeepInSync = new QCheckBox("Keep in sync");
    cbKeepInSync->setObjectName("cbKeepInSync");
    auto* intervalRow = new QHBoxLayout;
    seInterval = new QSpinBox;
    seInterval->setObjectName("seInterval");
    // The same limits as the clamp in the model's Write.
    seInterval->setRange(0, 1440);
    intervalRow->addWidget(new QLabel("Interval (minutes, 0 = manual):"));
    intervalRow->addWidget(seInterval);
    intervalRow->addStretch();
    cbInstallAll = new QCheckBox("Automatically install all fonts from folder after synchronization");
    cbInstallAll->setObjectName("cbInstallAll");
    cbSmartInstall = new QCheckBox("Smart install (if a similar font is already installed, it will be uninstalled)");
    cbSmartInstall->setObjectName("cbSmartInstall");
    auto* syncNote = new QLabel("Keeping in sync mirrors the folder's structure continuously. The automatic install "
                                "installs all fonts of the folder (up to 1000 at once) after each synchronization.");
    syncNote->setWordWrap(true);
    sy->addWidget(cbKeepInSync);
    sy->addLayout(intervalRow);
    sy->addWidget(cbInstallAll);
    sy->addWidget(cbSmartInstall);
    sy->addWidget(syncNote);
    layout->addWidget(sync);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton("&Help");
    help->setObjectName("btnHelp");
    btnOk = new QPushButton("OK");
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Cancel");
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Both are replaceable function objects, so the dialog's rules can run without message boxes;
    // these are the defaults.
    AskYesNo = [this](const std::string& aText) { return DefaultAsk(this, aText); };
    Inform = [this](const std::string& aText, bool aError) {
        if (aError)
            QMessageBox::critical(this, "Error", QString::fromStdString(aText));
        else
            QMessageBox::warning(this, "Warning", QString::fromStdString(aText));
    };
    // clicked is sent for user actions but not for setChecked, so code that sets the boxes has to
    // call UpdateEnabled itself.
    connect(cbKeepInSync, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(cbInstallAll, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(cbSmartInstall, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(help, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Reads the controls although the dialog is rejected, so that the model's Finalize
        // remembers what the user had chosen. The entry itself stays untouched.
        ReadChoices();
        reject();
    });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A refused check leaves the dialog open for correction.
        if (Confirm()) accept();
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, "Select a folder",
                                                                 QString::fromStdString(LastBrowsedFolder));
        // An empty result means the user cancelled the selection.
        if (folder.isEmpty()) return;
        if (!std::filesystem::is_directory(folder.toStdString())) {
            Inform("The selected folder is not valid. Please try again.", true);
            return;
        }
        edPath->setText(folder);
        LastBrowsedFolder = folder.toStdString();
    });
    UpdateFormThemeType(this);
}

// Call it before showing the dialog: Confirm writes to aItem, which must still exist then.
void TLibraryEntryForm::Initialize(TFontLibraryEntry& aItem) {
    fModel.Initialize(aItem);
    setWindowTitle(QString::fromStdString(fModel.Caption()));
    ShowChoices();
}

// Group creation is shown unchecked and disabled for an existing entry.
void TLibraryEntryForm::ShowChoices() {
    edPath->setText(QString::fromStdString(fModel.Path));
    cbRecursive->setChecked(fModel.Recursive);
    cbCreateGroups->setChecked(fModel.Adding() && fModel.CreateGroups);
    cbCreateGroups->setEnabled(fModel.Adding());
    cbKeepInSync->setChecked(fModel.KeepInSync);
    cbUserAccess->setChecked(fModel.UserAccess);
    cbInstallAll->setChecked(fModel.InstallAll);
    cbSmartInstall->setChecked(fModel.SmartInstall);
    seInterval->setValue(fModel.Interval);
    UpdateEnabled();
}

// The counterpart of ShowChoices. Spaces around the path are removed, and the disabled group box
// is not read for an existing entry.
void TLibraryEntryForm::ReadChoices() {
    fModel.Path = edPath->text().trimmed().toStdString();
    fModel.Recursive = cbRecursive->isChecked();
    if (fModel.Adding()) fModel.CreateGroups = cbCreateGroups->isChecked();
    fModel.KeepInSync = cbKeepInSync->isChecked();
    fModel.UserAccess = cbUserAccess->isChecked();
    fModel.InstallAll = cbInstallAll->isChecked();
    fModel.SmartInstall = cbSmartInstall->isChecked();
    fModel.Interval = seInterval->value();
}

// Disabling a control keeps its value, so a smart install box can stay checked while greyed; Write
// ignores it in that case.
void TLibraryEntryForm::UpdateEnabled() {
    seInterval->setEnabled(cbKeepInSync->isChecked());
    cbSmartInstall->setEnabled(cbInstallAll->isChecked());
}

// Reads the controls, checks them and writes the entry, in that order; when the result is false
// the entry has not been changed. The warning about the drive comes after writing and does not
// stop the dialog from closing.
bool TLibraryEntryForm::Confirm() {
    ReadChoices();
    int driveType = 0;
    switch (fModel.Check(fModel.Path, driveType)) {
    case TEntryVerdict::FolderMissing:
        Inform("The selected folder does not exist.", true);
        return false;
    case TEntryVerdict::UnsupportedDrive:
        Inform("The selected path is not located on a supported drive.", true);
        return false;
    case TEntryVerdict::AskFontsFolder:
        if (!AskYesNo("It is highly discouraged to add the Windows fonts folder as \"Keep in sync\", because this "
                      "folder is managed by windows. Are you really sure you want to add it?"))
            return false;
        break;
    case TEntryVerdict::Accept:
        break;
    }
    if (fModel.Write(fModel.Path, driveType))
        Inform("Please be aware the keep in sync feature is not suitable for this drive.", false);
    return true;
}

void TLibraryEntryForm::PrepareScreenshot() {
    edPath->setText("/home/user/Fonts/Display");
    cbKeepInSync->setChecked(true);
    seInterval->setValue(120);
    UpdateEnabled();
}

// ---- list model ----

void TFontLibraryItemModel::SetList(std::unique_ptr<TFontLibraryItemList> aList) {
    // Assigning the new list destroys the old entries, so pointers obtained from Entry are invalid
    // afterwards. The reset calls around it make views drop their indexes and selection.
    beginResetModel();
    fList = std::move(aList);
    endResetModel();
}

// Gives null without a list or for a row out of range, including the -1 of an invalid index. The
// model keeps ownership of the entry.
const TFontLibraryEntry* TFontLibraryItemModel::Entry(int aRow) const {
    if (!fList || aRow < 0 || size_t(aRow) >= fList->size()) return nullptr;
    return (*fList)[size_t(aRow)].get();
}

int TFontLibraryItemModel::rowCount(const QModelIndex& aParent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return aParent.isValid() || !fList ? 0 : int(fList->size());
}

int TFontLibraryItemModel::columnCount(const QModelIndex&) const {
    return 5;
}

QVariant TFontLibraryItemModel::data(const QModelIndex& aIndex, int aRole) const {
    const TFontLibraryEntry* entry = Entry(aIndex.row());
    if (!entry) return {};
    // The texts of the whole row are built for each cell, and the column picks one.
    if (aRole == Qt::DisplayRole) return QString::fromStdString(LibraryRowTexts(*entry)[size_t(aIndex.column())]);
    if (aRole == Qt::ToolTipRole) {
        const std::string tip = LibraryRowTooltip(*entry);
        return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
    }
    if (aRole == Qt::DecorationRole && aIndex.column() == 0 && ResourceModule) {
        // Unavailable wins over a pending sync when both flags are set; -1 means no icon.
        const int icon = (entry->Flags & lfUnavailable) ? 31 : (entry->Flags & lfSyncPending) ? 26 : -1;
        if (icon >= 0) return QIcon(ResourceModule->ilIcons16.Pixmap(icon));
    }
    return {};
}

QVariant TFontLibraryItemModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    static const char* kColumns[] = {"Path", "Sync", "Recursive", "Last Refresh", "Added"};
    if (aOrientation == Qt::Horizontal && aRole == Qt::DisplayRole && aSection >= 0 && aSection < 5)
        return QString(kColumns[aSection]);
    return {};
}

// ---- list dialog ----

TFontLibraryForm::TFontLibraryForm(TLettrixLibraryManager& aManager, TLettrixSettings& aSettings,
                                   TLettrixChangeNotifier* aNotifier, QWidget* aOwner)
    : QDialog(aOwner), fManager(aManager), fSettings(aSettings), fNotifier(aNotifier) {
    setObjectName("FontLibraryForm");
    setWindowTitle("Font Folders");
    auto* layout = new QVBoxLayout(this);
    fItems = new TFontLibraryItemModel(this);
    vtFolders = new QTreeView;
    vtFolders->setObjectName("vtFolders");
    vtFolders->setRootIsDecorated(false);
    vtFolders->setModel(fItems);
    vtFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(vtFolders, 1);
    pbLoading = new QProgressBar;
    pbLoading->setObjectName("pbLoading");
    // An empty range makes Qt show a busy indicator without a percentage, as the length of a
    // request is not known.
    pbLoading->setRange(0, 0);
    pbLoading->setMaximumHeight(8);
    pbLoading->setTextVisible(false);
    layout->addWidget(pbLoading);

    auto makeAction = [this](const char* aCaption, const char* aName) {
        auto* action = new QAction(aCaption, this);
        action->setObjectName(aName);
        return action;
    };
    acAdd = makeAction("&Add", "acAdd");
    acRemove = makeAction("&Remove", "acRemove");
    acModify = makeAction("&Modify", "acModify");
    acRefresh = makeAction("Refresh", "acRefresh");
    acRefreshAll = makeAction("R&efresh All", "acRefreshAll");
    acCreateGroups = makeAction("Create Groups from Path", "acCreateGroups");
    auto* buttons = new QHBoxLayout;
    for (QAction* action : {acAdd, acRemove, acModify, acRefresh, acRefreshAll, acCreateGroups}) {
        auto* button = new QPushButton(action->text());
        // Derives the button's name from the action's: "acAdd" loses two characters and becomes
        // "btnAdd".
        button->setObjectName(QString("btn") + action->objectName().mid(2));
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // A button does not follow its action by itself, so the enabled state is copied on each
        // change.
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* help = new QPushButton("&Help");
    help->setObjectName("btnHelp");
    auto* close = new QPushButton("&Close");
    close->setObjectName("btnClose");
    buttons->addWidget(help);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(vtFolders, &QTreeView::customContextMenuRequested, this, [this](const QPoint& aAt) {
        QMenu menu(this);
        menu.addActions({acAdd, acRemove, acModify});
        menu.addSeparator();
        menu.addActions({acRefresh, acRefreshAll});
        menu.addSeparator();
        menu.addAction(acCreateGroups);
        menu.exec(vtFolders->viewport()->mapToGlobal(aAt));
    });
    connect(vtFolders, &QTreeView::doubleClicked, this, [this] {
        if (acModify->isEnabled()) acModify->trigger();
    });
    // The selection model is created by setModel, so this connection must come after that call and
    // be made again if the model is replaced.
    connect(vtFolders->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });

    // Replaceable, so that entry dialogs can be answered without showing them.
    RunEntryForm = [](TLibraryEntryForm& aForm) { return aForm.exec() == QDialog::Accepted; };
    AskYesNo = [this](const std::string& aText) {
        return QMessageBox::question(this, "Confirm", QString::fromStdString(aText), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    connect(acAdd, &QAction::triggered, this, [this] { AddFolder(); });
    connect(acModify, &QAction::triggered, this, [this] { ModifyFolder(); });
    connect(acRemove, &QAction::triggered, this, [this] { RemoveFolder(); });
    connect(acRefresh, &QAction::triggered, this, [this] {
        if (const TFontLibraryEntry* entry = Selected()) {
            // A copy, because the entry belongs to the current list and LibraryReady may replace
            // that list.
            const TFontLibraryEntry copy = *entry;
            Request([&] { fManager.Refresh(Callback(), copy); });
        }
    });
    connect(acRefreshAll, &QAction::triggered, this, [this] { Request([&] { fManager.RefreshAll(Callback()); }); });
    connect(acCreateGroups, &QAction::triggered, this, [this] {
        // Does not go through Request: no callback is passed, so no new list would arrive to hide
        // the progress bar.
        if (const TFontLibraryEntry* entry = Selected()) fManager.ConvertToGroups(*entry);
    });

    // The notifier may be null, as for the screenshots. A change elsewhere fetches a new list
    // without showing the progress bar, so the actions stay usable meanwhile.
    if (fNotifier)
        fNotifierId = fNotifier->LibraryManagerChanged().Add([this] { fManager.RequestLibrary(Callback()); });
    // Widths only, from the folder list's own section.
    for (int column = 0; column < 5; ++column)
        vtFolders->setColumnWidth(
            column, fSettings.ReadInteger("fontfolders", "column" + std::to_string(column), column == 0 ? 260 : column >= 3 ? 140 : 90));
    UpdateFormThemeType(this);
    resize(820, 420);
    // Comes last because Request and LibraryReady use the progress bar, the actions and the model
    // made above.
    Request([this] { fManager.RequestLibrary(Callback()); });
}

// Both the notifier and the manager hold calls into this object, so they are released first. The
// id is tested because it is set only when there is a notifier.
TFontLibraryForm::~TFontLibraryForm() {
    if (fNotifier && fNotifierId >= 0) fNotifier->LibraryManagerChanged().Remove(fNotifierId);
    fManager.AbortRequests(Callback());
    for (int column = 0; column < 5; ++column)
        fSettings.WriteInteger("fontfolders", "column" + std::to_string(column), vtFolders->columnWidth(column));
}

// Built anew on each use but always from the same method and object, so that the destructor can
// name the requests made earlier.
TLibraryManagerReadyCallBack TFontLibraryForm::Callback() {
    return TLibraryManagerReadyCallBack::Of<&TFontLibraryForm::LibraryReady>(this);
}

// Receives the answer to the requests. The list is taken over from the parameters, and the bar
// must be hidden before UpdateActions, which reads it through Loading. ListArrived is sent last,
// when the dialog is already up to date.
void TFontLibraryForm::LibraryReady(TLibraryManagerReadyParams& aParams, bool& aAccepted) {
    aAccepted = true;
    fItems->SetList(aParams.TakeItemList());
    pbLoading->hide();
    UpdateActions();
    emit ListArrived();
}

// Shows the bar first so that the actions are disabled while the request runs. aCall has finished
// when this returns, so callers may capture local variables by reference.
void TFontLibraryForm::Request(const std::function<void()>& aCall) {
    pbLoading->show();
    UpdateActions();
    try {
        aCall();
    } catch (const std::exception& e) {
        Log("FontLibrary", std::string("The library request failed: ") + e.what());
        // No answer will come after a failed call; without this the bar would stay and the actions
        // would remain disabled.
        pbLoading->hide();
        UpdateActions();
    }
}

bool TFontLibraryForm::Loading() const {
    // The bar doubles as the loading flag. isHidden is used rather than isVisible, which is also
    // false while the dialog itself has not been shown yet.
    return !pbLoading->isHidden();
}

// The current index can remain after the selection was cleared, so both are tested. The pointer is
// good until the next SetList.
const TFontLibraryEntry* TFontLibraryForm::Selected() const {
    const QModelIndex current = vtFolders->selectionModel()->currentIndex();
    if (!vtFolders->selectionModel()->hasSelection() || !current.isValid()) return nullptr;
    return fItems->Entry(current.row());
}

void TFontLibraryForm::UpdateActions() {
    const bool idle = !Loading();
    const TFontLibraryEntry* entry = Selected();
    // An entry that waits for a sync cannot be modified, refreshed or turned into groups, but it
    // can be removed.
    const bool editable = idle && entry && !(entry->Flags & lfSyncPending);
    acAdd->setEnabled(idle);
    acRefreshAll->setEnabled(idle);
    acRemove->setEnabled(idle && entry);
    acModify->setEnabled(editable);
    acRefresh->setEnabled(editable);
    acCreateGroups->setEnabled(editable);
}

// Runs the entry dialog on aEntry, which changes only when the choices are confirmed. The choices
// are remembered whatever the answer.
bool TFontLibraryForm::EditEntry(TFontLibraryEntry& aEntry) {
    TLibraryEntryForm form(fSettings, this);
    form.Initialize(aEntry);
    const bool ok = RunEntryForm(form);
    form.Finalize();
    return ok;
}

void FirstFolderAdded(TLettrixSettings& aSettings) {
    // The first-run hint asks for just this; once a folder is added it has done its work.
    aSettings.WriteBool("general", "firstrun", false);
}

void TFontLibraryForm::AddFolder() {
    TFontLibraryEntry entry;
    if (!EditEntry(entry)) return;
    Request([&] { fManager.AddEntry(Callback(), entry); });
    FirstFolderAdded(fSettings);
}

void TFontLibraryForm::ModifyFolder() {
    const TFontLibraryEntry* selected = Selected();
    if (!selected) return;
    TFontLibraryEntry entry;
    // The dialog edits a copy, so cancelling leaves the shown list alone and a list arriving while
    // the dialog is open does no harm.
    entry.Assign(*selected);
    if (EditEntry(entry)) Request([&] { fManager.ModifyEntry(Callback(), entry); });
}

void TFontLibraryForm::RemoveFolder() {
    const TFontLibraryEntry* selected = Selected();
    if (!selected || !AskYesNo("Are you sure you want to remove this folder from your library?")) return;
    const uint32_t id = selected->ID;
    Request([&] { fManager.RemoveEntry(Callback(), id); });
}

// Fills the list with sample folders that cover a timed sync, a manual one, an unavailable folder
// and one without sync.
void TFontLibraryForm::PrepareScreenShot() {
    auto list = std::make_unique<TFontLibraryItemList>();
    const uint32_t now = uint32_t(QDateTime::currentSecsSinceEpoch());
    const struct {
        const char* Path;
        uint16_t Flags;
        uint32_t Interval;
    } samples[] = {{"/home/user/Fonts/", lfKeepInSync | lfRecursive, 60},
                   {"/home/user/Projects/Brand/fonts/", lfKeepInSync | lfRecursive, 0},
                   {"//studio/share/Type Library/", lfKeepInSync | lfRecursive | lfUnavailable, 120},
                   {"/media/archive/Old Fonts/", lfRecursive, 0}};
    uint32_t id = 1;
    for (const auto& sample : samples) {
        auto entry = std::make_unique<TFontLibraryEntry>();
        entry->ID = id++;
        entry->Path = sample.Path;
        entry->Flags = sample.Flags;
        entry->Interval = sample.Interval;
        // id has already been raised above, so the first sample, with ID 1, counts as added 60
        // days and refreshed 2 hours ago.
        entry->Inserted = now - 86400 * 30 * id;
        entry->Refreshed = now - 3600 * id;
        list->push_back(std::move(entry));
    }
    fItems->SetList(std::move(list));
    pbLoading->hide();
    // Selecting the first row, which has no pending sync, enables the actions for a single folder;
    // hiding the bar before this is needed for the same reason.
    vtFolders->setCurrentIndex(fItems->index(0, 0));
    UpdateActions();
}

void ShowAddFolderDialog(TLettrixLibraryManager& aManager, TLettrixSettings& aSettings, const std::string& aFolder,
                         QWidget* aOwner) {
    // The path is set before Initialize so that the model and the path field take it over; an
    // empty aFolder leaves the field blank.
    TFontLibraryEntry entry;
    entry.Path = aFolder;
    TLibraryEntryForm form(aSettings, aOwner);
    form.Initialize(entry);
    const bool ok = form.exec() == QDialog::Accepted;
    form.Finalize();
    if (!ok) return;
    // The callback is empty because no list here waits for the result.
    aManager.AddEntry(TLibraryManagerReadyCallBack(), entry);
    FirstFolderAdded(aSettings);
}

} // namespace app
