/*
 * Shows the tags with their state for the selected fonts and turns clicks, drops, menu actions and
 * typed text into add and remove calls on the tag manager. Its change notification comes back
 * through TagManagerChanged, which updates the list, reads the states again and redraws. A new
 * font selection enters through SelectedFontReady, which also enables or disables the panel. Both
 * paths park the selected tag ids in fSelectedIds before rebuilding, and Redisplay restores and
 * clears them. Loaded has to follow construction: it reads the settings and fills the list.
 */
#include "app/ui/categorizationframe.h"

#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/ui/groupsframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/organisingrules.h"
#include "app/ui/tagmanagerform.h"
#include "app/ui/tagviews.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace app {

namespace {

// The editor applies its text on Enter and never starts a new line.
class TTagsEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> OnEnter;

protected:
    // Both the main and the keypad Enter land here, whatever modifiers are held. Returning without
    // the base handler keeps the line break out of the text, even when OnEnter is empty.
    void keyPressEvent(QKeyEvent* aEvent) override {
        if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
            if (OnEnter) OnEnter();
            return;
        }
        QPlainTextEdit::keyPressEvent(aEvent);
    }
};

} // namespace

TCategorizationFrame::TCategorizationFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost,
                                           TLettrixSettings* aSettings, QWidget* aParent)
    : QWidget(aParent), fTagManager(aTagManager), fHost(aHost), fSettings(aSettings) {
    setObjectName("CategorizationFrame1");
    fModel = new TTagListModel(fTagList, this);
    fModel->Image = [](const TTagListEntry& aEntry) {
        return aEntry.State == tsIncluded ? 102 : aEntry.State == tsExcluded ? 100 : 101;
    };
    fModel->AcceptsDrops = true;
    fModel->CountOnMarkedRows = true;
    fList = new TTagListView(*fModel, this);
    fList->setObjectName("vstTags");
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fList->setAcceptDrops(true);
    fList->setDragDropMode(QAbstractItemView::DropOnly);
    fList->OnImageClick = [this](TTagListEntry& aEntry, bool aCtrl) { ClickImage(aEntry, aCtrl); };
    fList->OnFontsDropped = [this](TTagListEntry& aEntry, const foundation::TCardinalList& aIds) {
        FontsDropped(aEntry, aIds);
    };
    fList->ValidSelected = [this] { return fHost.GetSelectedFontCount(); };
    fList->OnToggle = [this](bool) {
        // Tags on every selected font come off; the others go on.
        std::vector<std::string> add, remove;
        // All ids are sorted into the two lists before the first call below, because a change
        // notification recomputes the states this split depends on. With tag 3 on all the fonts
        // and tag 5 on some, removeIds is {3} and addIds is {5}.
        foundation::TCardinalList addIds, removeIds;
        for (uint32_t id : SelectedTagIds(*fList, *fModel)) {
            TTagListEntry* entry = fTagList.GetItemByTagId(int32_t(id));
            if (entry) (entry->State == tsIncluded ? removeIds : addIds).push_back(id);
        }
        const foundation::TCardinalList fonts = fHost.GetSelectedFontIds();
        if ((addIds.empty() && removeIds.empty()) || fonts.empty() || !Confirm(fonts.size())) return;
        if (!addIds.empty()) fTagManager.TagFontsAdd(fonts, addIds);
        if (!removeIds.empty()) fTagManager.TagFontsDel(fonts, removeIds);
    };
    auto* editor = new TTagsEditor(this);
    editor->setObjectName("mmoTagsSet");
    editor->setToolTip("Press Enter to apply tags");
    editor->OnEnter = [this] { ApplyText(); };
    fEditor = editor;
    fSplitter = new QSplitter(Qt::Vertical, this);
    fSplitter->addWidget(fList);
    fSplitter->addWidget(fEditor);
    fSplitter->setStretchFactor(0, 3);
    fSplitter->setStretchFactor(1, 1);
    fToolbar = new QToolBar(this);
    fToolbar->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fToolbar);
    layout->addWidget(fSplitter);

    NewAction("acAdd", "&Add", "Add selected tags to selected fonts", 102, [this] { AddSelected(); });
    NewAction("acRemove", "&Remove", "Remove selected tags from selected fonts", 101, [this] { RemoveSelected(); });
    NewAction("acNewTag", "&New Tag", "Add a new tag", 38, [this] { NewTag(); });
    QAction* toggle = NewAction("acToggleView", "Toggle Text &Editor", "Toggle text based tag editor", 70, [this] {
        fShowText = fActions["acToggleView"]->isChecked();
        fEditor->setVisible(fShowText);
        if (fSettings) fSettings->WriteBool("fonttagset", "showtext", fShowText);
    });
    toggle->setCheckable(true);
    NewAction("acSortState", "&State", "", -1, [this] { SortBy(0); });
    NewAction("acSortName", "&Name", "", -1, [this] { SortBy(1); });
    NewAction("acSortCount", "&Count", "", -1, [this] { SortBy(2); });
    NewAction("acReverseSort", "&Reverse Sorting", "Reverse sort direction", 43, [this] { SortBy(fSortColumn); });
    NewAction("acTagManager", "&Tag Manager", "Open the Tag Manager", 40, [this] {
        // A single selected tag is handed on by its id; none or several give -1, so {7} opens with
        // 7 and {7, 9} with -1.
        const foundation::TCardinalList ids = SelectedTagIds(*fList, *fModel);
        if (OpenTagManager) OpenTagManager(ids.size() == 1 ? int32_t(ids[0]) : -1);
    });
    // fActions[name] would insert a null action for an unknown name, so each action named in these
    // loops has to be created above.
    for (const char* name : {"acSortState", "acSortName", "acSortCount"})
        fActions[name]->setCheckable(true);
    for (const char* name : {"acAdd", "acRemove", "acNewTag", "acToggleView"})
        fToolbar->addAction(fActions[name]);
    auto* sortMenu = new QMenu("&Sorting", this);
    for (const char* name : {"acReverseSort", "acSortState", "acSortName", "acSortCount"})
        sortMenu->addAction(fActions[name]);
    auto* sortButton = new QAction(OrganisingIcon(43), "Sorting", this);
    sortButton->setMenu(sortMenu);
    fToolbar->addAction(sortButton);
    fToolbar->addAction(fActions["acTagManager"]);
    fList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the mapping through the viewport. The
    // menu lives only as long as exec runs; sortMenu belongs to the frame and is merely borrowed.
    connect(fList, &QWidget::customContextMenuRequested, this, [this, sortMenu](const QPoint& aPoint) {
        QMenu menu(this);
        for (const char* name : {"acAdd", "acRemove", "acNewTag", "acToggleView"})
            menu.addAction(fActions[name]);
        menu.addMenu(sortMenu);
        menu.addAction(fActions["acTagManager"]);
        menu.exec(fList->viewport()->mapToGlobal(aPoint));
    });
    // This binds to the selection model the list has now. A later setModel on the list would give
    // it another one, and Add and Remove would stop following the selection.
    connect(fList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool any = fEnabled && !SelectedTagIds(*fList, *fModel).empty();
        fActions["acAdd"]->setEnabled(any);
        fActions["acRemove"]->setEnabled(any);
    });
    // Registered late, since the handler uses the list, the editor and the actions. The destructor
    // removes the same pair of method and object; otherwise the tag manager would call into a
    // destroyed frame.
    fTagManager.AddChangeNotifier(TTagManagerChangedEvent::Of<&TCategorizationFrame::TagManagerChanged>(this));
    RunAddTag = [this](std::string& aName) {
        TAddTagForm form([this](const std::string& n) { return fTagManager.TagIsValid(n); }, this);
        if (form.exec() != QDialog::Accepted) return false;
        aName = form.TagName();
        return true;
    };
}

TCategorizationFrame::~TCategorizationFrame() {
    fTagManager.RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TCategorizationFrame::TagManagerChanged>(this));
}

QAction* TCategorizationFrame::NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage,
                              std::function<void()> aDo) {
    return NewPanelAction(this, fActions, aName, aCaption, aHint, aImage, std::move(aDo));
}

void TCategorizationFrame::Loaded() {
    // Without settings the field defaults stay, and they match the defaults read here: column 1,
    // descending, editor hidden. The stored "sortasc" is the opposite of fDescending, so it is
    // inverted here and again in SortBy.
    if (fSettings) {
        fShowText = fSettings->ReadBool("fonttagset", "showtext", false);
        fSortColumn = fSettings->ReadInteger("fonttagset", "sortcolumn", 1);
        fDescending = !fSettings->ReadBool("fonttagset", "sortasc", false);
    }
    fActions["acToggleView"]->setChecked(fShowText);
    fEditor->setVisible(fShowText);
    fTagManager.GetTagListFull(fTagList);
    Redisplay();
    SetEnabledState(false);
}

void TCategorizationFrame::SetEnabledState(bool aEnabled) {
    fEnabled = aEnabled;
    fList->setEnabled(aEnabled);
    fEditor->setEnabled(aEnabled);
    fActions["acNewTag"]->setEnabled(aEnabled);
    // Add and Remove need both an enabled panel and a selected tag. The selection handler in the
    // constructor applies the same test, so change the two together.
    const bool any = aEnabled && !SelectedTagIds(*fList, *fModel).empty();
    fActions["acAdd"]->setEnabled(any);
    fActions["acRemove"]->setEnabled(any);
}

// The states have to be fetched first, as the editor's text is built from them. Text typed but not
// yet applied is replaced.
void TCategorizationFrame::Recompute() {
    fHost.GetTagStatus(fTagList);
    fEditor->setPlainText(QString::fromStdString(fTagList.GetTagsStateString()));
}

void TCategorizationFrame::SelectedFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus,
                                             const std::string&) {
    if (aSummary && fHost.GetSelectedFontCount() > 0) {
        // The ids are saved before the rebuild. SetEnabledState comes last because it looks at the
        // selection that Redisplay has just restored.
        fSelectedIds = SelectedTagIds(*fList, *fModel);
        Recompute();
        Redisplay();
        SetEnabledState(true);
    } else {
        fTagList.ClearStates();
        fEditor->clear();
        Redisplay();
        SetEnabledState(false);
    }
}

void TCategorizationFrame::TagManagerChanged(TLettrixTagManager*) {
    fSelectedIds = SelectedTagIds(*fList, *fModel);
    fTagManager.UpdateTagListFull(fTagList);
    // While the panel is disabled there are no fonts to describe, so only the tag list itself is
    // brought up to date.
    if (fEnabled) Recompute();
    Redisplay();
}

// Selecting comes after sorting and refreshing, because rows may have moved and are found again by
// tag id. fSelectedIds is emptied so that a later redisplay cannot bring back an old selection.
void TCategorizationFrame::Redisplay() {
    fTagList.Resort(fSortColumn, fDescending);
    fModel->Refresh();
    SelectTagIds(*fList, *fModel, fSelectedIds);
    fSelectedIds.clear();
    fActions["acSortState"]->setChecked(fSortColumn == 0);
    fActions["acSortName"]->setChecked(fSortColumn == 1);
    fActions["acSortCount"]->setChecked(fSortColumn == 2);
    fActions["acReverseSort"]->setIcon(OrganisingIcon(fDescending ? kSortDescendingImage : kSortAscendingImage));
}

void TCategorizationFrame::SortBy(int aColumn) {
    fSelectedIds = SelectedTagIds(*fList, *fModel);
    // acReverseSort passes the current column, which is the request to turn the direction round.
    // The outcome is settled before it is saved and shown.
    ToggleSort(fSortColumn, fDescending, aColumn);
    if (fSettings) {
        fSettings->WriteBool("fonttagset", "showtext", fShowText);
        fSettings->WriteInteger("fonttagset", "sortcolumn", fSortColumn);
        fSettings->WriteBool("fonttagset", "sortasc", !fDescending);
    }
    Redisplay();
}

// Callers test for empty input first, so no question is asked about a change that would not
// happen. On false they send nothing.
bool TCategorizationFrame::Confirm(size_t aFontCount) {
    if (!NeedsManyFontsConfirmation(aFontCount)) return true;
    return fHost.ConfirmAction("tagmanyfonts", "Confirm tagging " + std::to_string(aFontCount) + " fonts",
                               "You are about to change tags on more than 100 fonts. Continue?");
}

void TCategorizationFrame::AddSelected() {
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds(), tags = SelectedTagIds(*fList, *fModel);
    if (fonts.empty() || tags.empty() || !Confirm(fonts.size())) return;
    fTagManager.TagFontsAdd(fonts, tags);
}

void TCategorizationFrame::RemoveSelected() {
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds(), tags = SelectedTagIds(*fList, *fModel);
    if (fonts.empty() || tags.empty() || !Confirm(fonts.size())) return;
    fTagManager.TagFontsDel(fonts, tags);
}

void TCategorizationFrame::NewTag() {
    std::string name;
    if (!RunAddTag || !RunAddTag(name)) return;
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds();
    // The tag goes to the manager as text, not as an id, with blanks at both ends removed. With no
    // selected font nothing is sent.
    if (!fonts.empty()) fTagManager.TagFontsAdd(fonts, QString::fromStdString(name).trimmed().toStdString());
}

void TCategorizationFrame::ClickImage(TTagListEntry& aEntry, bool aCtrl) {
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds();
    if (fonts.empty() || !Confirm(fonts.size())) return;
    const foundation::TCardinalList tag{uint32_t(aEntry.TagId)};
    // Ctrl removes the tag whatever its state. Without it, a tag on just some of the fonts counts
    // as not included, so a click adds it to all of them and the next click takes it off.
    if (aEntry.State == tsIncluded || aCtrl)
        fTagManager.TagFontsDel(fonts, tag);
    else
        fTagManager.TagFontsAdd(fonts, tag);
}

void TCategorizationFrame::FontsDropped(TTagListEntry& aEntry, const foundation::TCardinalList& aFontIds) {
    // Works on the dropped fonts, which need not be the selected ones the states describe.
    if (aFontIds.empty() || !Confirm(aFontIds.size())) return;
    fTagManager.TagFontsAdd(aFontIds, foundation::TCardinalList{uint32_t(aEntry.TagId)});
}

void TCategorizationFrame::ApplyText() {
    // Both name lists are worked out before anything is sent, because the first call can trigger a
    // notification whose Recompute overwrites the editor's text.
    const TTagEditorChanges changes = ParseTagEditorText(fTagList, fEditor->toPlainText().toStdString());
    if (changes.Empty()) return;
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds();
    if (fonts.empty() || !Confirm(fonts.size())) return;
    if (!changes.Add.empty()) fTagManager.TagFontsAdd(fonts, JoinNames(changes.Add));
    if (!changes.Remove.empty()) fTagManager.TagFontsDel(fonts, JoinNames(changes.Remove));
}

} // namespace app
