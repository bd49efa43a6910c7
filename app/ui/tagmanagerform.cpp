/*
 * Two small dialogs ask for a tag name, and the tag manager window turns toolbar, menu and key
 * commands into calls on the shared TLettrixTagManager. A command first gets its name or consent
 * through a replaceable hook, then calls Busy, then the manager; it never edits fView itself. The
 * manager's change notification leads to TagManagerChanged, which rereads the list and ends the
 * busy state. Selection is carried by tag id, not by row, and UpdateActions derives what is
 * enabled from the selection and the loading bar.
 */
#include "app/ui/tagmanagerform.h"

#include "app/client/messagebox.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/ui/groupsframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/organisingrules.h"
#include "app/ui/tagframe.h"
#include "app/ui/welcome.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace app {

namespace {

// The OK button does not close the dialog by itself: it runs aOnOk, which decides whether to call
// accept, so a rejected name leaves the dialog open. The button box belongs to aDialog.
QDialogButtonBox* OkCancel(QDialog& aDialog, const char* aOk, const std::function<void()>& aOnOk) {
    auto* buttons = new QDialogButtonBox(&aDialog);
    QPushButton* ok = buttons->addButton(aOk, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &aDialog, aOnOk);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &aDialog, &QDialog::reject);
    return buttons;
}

} // namespace

TAddTagForm::TAddTagForm(TValidateMethod aIsValidNameCheck, QWidget* aParent)
    : QDialog(aParent), fIsValidNameCheck(std::move(aIsValidNameCheck)) {
    setObjectName("AddTagForm");
    setWindowTitle("Add Tag");
    edTag = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Tag Name", this));
    layout->addWidget(edTag);
    layout->addWidget(OkCancel(*this, "&OK", [this] { TryAccept(); }));
    resize(300, 110);
}

std::string TAddTagForm::TagName() const {
    return edTag->text().trimmed().toStdString();
}

// Without a check, any name is accepted, an empty one included.
void TAddTagForm::TryAccept() {
    if (!fIsValidNameCheck || fIsValidNameCheck(TagName())) accept();
}

TRenameTagForm::TRenameTagForm(TValidateMethod aIsValidNameCheck, QWidget* aParent)
    : QDialog(aParent), fIsValidNameCheck(std::move(aIsValidNameCheck)) {
    setObjectName("RenameTagForm");
    setWindowTitle("Rename Tag");
    gbName = new QGroupBox(" New Tag Name ", this);
    edTag = new QLineEdit(gbName);
    auto* box = new QVBoxLayout(gbName);
    box->addWidget(edTag);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbName);
    layout->addWidget(OkCancel(*this, "OK", [this] { TryAccept(); }));
    resize(300, 120);
}

// Call before exec: fInitialTag is what TryAccept later hands over beside the new name. The whole
// text is selected, so typing replaces it. The word "Tag" gives the title "Rename Tag" and the
// group "New Tag Name".
void TRenameTagForm::Initialize(const std::string& aCurrentName, const std::string& aCaptionWord) {
    fInitialTag = aCurrentName;
    edTag->setText(QString::fromStdString(aCurrentName));
    edTag->selectAll();
    setWindowTitle(QString::fromStdString("Rename " + aCaptionWord));
    gbName->setTitle(QString::fromStdString("New " + aCaptionWord + " Name"));
}

std::string TRenameTagForm::TagName() const {
    return edTag->text().trimmed().toStdString();
}

void TRenameTagForm::TryAccept() {
    if (RenameTagAccepted(fInitialTag, TagName(), fIsValidNameCheck)) accept();
}

// --- the tag manager ---

TTagManagerForm::TTagManagerForm(TLettrixTagManager& aTagManager, TLettrixSettings* aSettings, QWidget* aParent)
    : TAbstractSizeDialog(aParent), fTagManager(aTagManager), fSettings(aSettings) {
    setObjectName("TagManagerForm");
    setWindowTitle("Tag Manager");
    setMinimumSize(240, 200);
    fModel = new TTagListModel(fView, this);
    fList = new QListView(ClientArea());
    fList->setObjectName("vstTree");
    fList->setModel(fModel);
    fList->setItemDelegate(new TCaptionWithCountDelegate(fList));
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fLoading = new QProgressBar(ClientArea());
    fLoading->setObjectName("pbLoading");
    // A range of 0 to 0 makes QProgressBar show a moving busy bar, as the length of the work is
    // not known here.
    fLoading->setRange(0, 0);
    fLoading->setMaximumHeight(8);
    fLoading->setTextVisible(false);
    fLoading->hide();
    fToolbar = new QToolBar(ClientArea());
    fToolbar->setIconSize(QSize(16, 16));
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* buttons = new QDialogButtonBox(ClientArea());
    connect(buttons->addButton("&Close", QDialogButtonBox::RejectRole), &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    help->setObjectName("btnHelp");
    connect(help, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(fToolbar);
    layout->addWidget(fList);
    layout->addWidget(fLoading);
    layout->addWidget(buttons);

    // The actions below look these hooks up when they are triggered, so a replacement set after
    // construction takes effect. The name check runs while the dialog is open, and its error
    // message appears over it.
    RunAddTag = [this](std::string& aName) {
        TAddTagForm form([this](const std::string& n) { return IsValidName(n); }, this);
        if (form.exec() != QDialog::Accepted) return false;
        aName = form.TagName();
        return true;
    };
    RunRenameTag = [this](const std::string& aInitial, std::string& aName) {
        TRenameTagForm form([this](const std::string& n) { return IsValidName(n); }, this);
        form.Initialize(aInitial, "Tag");
        if (form.exec() != QDialog::Accepted) return false;
        aName = form.TagName();
        return true;
    };
    Ask = [this](const std::string& aText) {
        // Anything but Yes, such as closing the box, counts as a refusal.
        return QMessageBox::question(this, "Confirm", QString::fromStdString(aText)) == QMessageBox::Yes;
    };
    ShowError = [this](const std::string& aText) {
        QMessageBox::critical(this, "Error", QString::fromStdString(aText));
    };

    // In each command Busy comes before the manager call. Were the notification to arrive during
    // that call, a later Busy would show the bar again with nothing left to hide it.
    NewAction("acNewTag", "&New Tag", QKeySequence("Ctrl+N"), [this] {
        std::string name;
        if (!RunAddTag(name)) return;
        Busy();
        fTagManager.TagAddNew(name);
    });
    NewAction("acRename", "&Rename", QKeySequence(Qt::Key_F2), [this] {
        const foundation::TCardinalList ids = SelectedTagIds(*fList, *fModel);
        // The shortcut and the double click reach the same code, so the single selection is
        // checked here as well. The current name comes from fView, and a null entry ends the
        // command.
        TTagListEntry* entry = ids.size() == 1 ? fView.GetItemByTagId(int32_t(ids[0])) : nullptr;
        std::string name;
        if (!entry || !RunRenameTag(entry->Name, name)) return;
        Busy();
        fTagManager.TagRename(uint32_t(entry->TagId), name);
    });
    NewAction("acDelete", "Delete", QKeySequence(Qt::Key_Delete), [this] {
        const foundation::TCardinalList ids = SelectedTagIds(*fList, *fModel);
        // The empty selection is tested first, so no question appears when there is nothing to
        // delete.
        if (ids.empty() || !Ask("Are you sure you want to remove all selected tags?")) return;
        Busy();
        fTagManager.TagDelete(ids);
    });
    NewAction("acDeleteUnused", "Delete &Unused", {}, [this] {
        if (!Ask("Are you sure you want to delete all unused tags?")) return;
        Busy();
        fTagManager.TagCleanUnused();
    });
    NewAction("acMerge", "&Merge Tags", QKeySequence("Ctrl+M"), [this] {
        const foundation::TCardinalList ids = SelectedTagIds(*fList, *fModel);
        // Merging takes exactly two tags; one or three end here without a question.
        if (ids.size() != 2 || !Ask("Are you sure you want to merge the selected tags?")) return;
        Busy();
        fTagManager.TagMerge(ids);
    });
    NewAction("acSortName", "&Name", {}, [this] { SortBy(1); });
    NewAction("acSortCount", "&Count", {}, [this] { SortBy(2); });
    // Passes the column already in use, where the two actions above pass a fixed one.
    NewAction("acReverseSort", "Reverse Sorting", {}, [this] { SortBy(fSortColumn); });
    // Qt flips the mark of a checkable action on each trigger. LoadList, reached through SortBy,
    // sets both marks again from fSortColumn, so choosing the current column twice does not leave
    // it unmarked.
    fActions["acSortName"]->setCheckable(true);
    fActions["acSortCount"]->setCheckable(true);
    for (const auto& [name, image] : {std::pair{"acNewTag", 38}, {"acRename", 40}, {"acDelete", 8}, {"acDeleteUnused", 39}})
        fActions[name]->setIcon(OrganisingIcon(image));
    for (const char* name : {"acNewTag", "acRename", "acDelete", "acDeleteUnused", "acMerge"})
        fToolbar->addAction(fActions[name]);
    auto* sortMenu = new QMenu(this);
    sortMenu->addAction(fActions["acSortName"]);
    sortMenu->addAction(fActions["acSortCount"]);
    fActions["acReverseSort"]->setMenu(sortMenu);
    fToolbar->addAction(fActions["acReverseSort"]);
    // With this policy the list's own actions form its context menu, in the order they are added
    // below.
    fList->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* name : {"acNewTag", "acRename", "acMerge", "acDelete", "acDeleteUnused"})
        fList->addAction(fActions[name]);
    connect(fList, &QListView::doubleClicked, this, [this] {
        if (fActions["acRename"]->isEnabled()) fActions["acRename"]->trigger();
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would watch the wrong one.
    connect(fList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });

    // The settings hold the direction as ascending while the form keeps descending, hence the
    // negation here and in the destructor. With nothing stored, sortasc is false and the list
    // starts on column 2, descending.
    if (fSettings) {
        fSortColumn = fSettings->ReadInteger("fonttagset", "sortcolumn", 2);
        fDescending = !fSettings->ReadBool("fonttagset", "sortasc", false);
    }
    fTagManager.AddChangeNotifier(TTagManagerChangedEvent::Of<&TTagManagerForm::TagManagerChanged>(this));
    resize(640, 420);
    // Comes last because it uses the model, the actions and the sort order set up above.
    LoadList();
}

TTagManagerForm::~TTagManagerForm() {
    if (fSettings) {
        fSettings->WriteInteger("fonttagset", "sortcolumn", fSortColumn);
        fSettings->WriteBool("fonttagset", "sortasc", !fDescending);
    }
    // Needs the same method and object as the registration in the constructor; a notifier left
    // behind would call into a destroyed form.
    fTagManager.RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TTagManagerForm::TagManagerChanged>(this));
}

// The form owns the action, and fActions finds it by aName. Lookups with [] elsewhere expect the
// name to exist: an unknown one would insert a null pointer. An empty aKey means no shortcut.
QAction* TTagManagerForm::NewAction(const char* aName, const char* aCaption, const QKeySequence& aKey,
                                    std::function<void()> aDo) {
    auto* action = new QAction(aCaption, this);
    action->setObjectName(aName);
    action->setShortcut(aKey);
    connect(action, &QAction::triggered, this, [aDo = std::move(aDo)] { aDo(); });
    fActions[aName] = action;
    return action;
}

void TTagManagerForm::Initialize(int32_t aTagId) {
    // Tag ids are unsigned in the selection list, so -1 would turn into 4294967295; negative
    // values therefore mean no preselection.
    if (aTagId < 0) return;
    SelectTagIds(*fList, *fModel, {uint32_t(aTagId)});
    UpdateActions();
}

// Checks against fView, the list as last loaded. An empty problem text means the name passes.
bool TTagManagerForm::IsValidName(const std::string& aName) {
    const std::string problem = TagNameProblem(aName, fView);
    if (problem.empty()) return true;
    if (ShowError) ShowError(problem);
    return false;
}

// The bar is also the busy flag: UpdateActions reads its visibility, so it has to be shown first.
void TTagManagerForm::Busy() {
    fLoading->show();
    UpdateActions();
}

void TTagManagerForm::LoadList() {
    // The ids are saved before the refill because rows move: a tag going from row 0 to row 3 is
    // still found by its id. The model is refreshed only after sorting, and the selection restored
    // after that.
    fSelectedIds = SelectedTagIds(*fList, *fModel);
    fTagManager.GetTagListFull(fView);
    fView.Resort(fSortColumn, fDescending);
    fModel->Refresh();
    sbStatusBarLabel->setText(QString::fromStdString(TagCountText(unsigned(fView.Count()))));
    SelectTagIds(*fList, *fModel, fSelectedIds);
    fSelectedIds.clear();
    fActions["acSortName"]->setChecked(fSortColumn == 1);
    fActions["acSortCount"]->setChecked(fSortColumn == 2);
    fActions["acReverseSort"]->setIcon(OrganisingIcon(fDescending ? kSortDescendingImage : kSortAscendingImage));
    UpdateActions();
}

void TTagManagerForm::TagManagerChanged(TLettrixTagManager*) {
    LoadList();
    fLoading->hide();
    // LoadList has already updated the actions, but with the bar still showing, which kept them
    // disabled. This second call, after hiding it, enables them.
    UpdateActions();
}

void TTagManagerForm::SortBy(int aColumn) {
    ToggleSort(fSortColumn, fDescending, aColumn);
    // Rereads the list from the manager as well as sorting it, and updates the marks and the arrow
    // icon.
    LoadList();
}

void TTagManagerForm::UpdateActions() {
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // whole form is not on screen, and work in progress would go unnoticed.
    const bool loading = !fLoading->isHidden();
    const size_t selected = SelectedTagIds(*fList, *fModel).size();
    fActions["acNewTag"]->setEnabled(!loading);
    fActions["acRename"]->setEnabled(!loading && selected == 1);
    fActions["acDelete"]->setEnabled(!loading && selected >= 1);
    // Depends on the list, not on the selection. With two tags selected and no work running,
    // rename is off while delete and merge are on.
    fActions["acDeleteUnused"]->setEnabled(!loading && fView.Count() > 0);
    fActions["acMerge"]->setEnabled(!loading && selected == 2);
}

} // namespace app
