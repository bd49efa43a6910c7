/*
 * Lists tags with an include or exclude mark and turns the marks into a font search. A mark set by
 * click, key or action goes through SetMark to ApplySearch, which compiles fView into fCompileData
 * and hands it to the host. Results come back in TagViewReady, which rebuilds the list with new
 * counts, while changes to the tags themselves arrive in TagManagerChanged. fDirty says that
 * fCompileData may no longer match the marks. Whenever fView is refilled, Redisplay must follow,
 * since it sorts, resets the model and restores the selection from fSelectedId.
 */
#include "app/ui/tagframe.h"

#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/ui/groupsframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/organisingrules.h"
#include "app/ui/tagviews.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

QVariant TTagListModel::data(const QModelIndex& aIndex, int aRole) const {
    TTagListEntry* entry = Entry(aIndex);
    if (!entry) return {};
    switch (aRole) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry->Name);
    // A negative count means unknown and shows as blank. With a count of 12, a normal row shows
    // "12", but a marked row shows it only if CountOnMarkedRows is set.
    case TCaptionWithCountDelegate::kCountRole:
        return (entry->State == tsNormal || CountOnMarkedRows) && entry->Count >= 0 ? QString::number(entry->Count)
                                                                                     : QString();
    case Qt::DecorationRole:
        return Image ? OrganisingIcon(Image(*entry)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TTagListModel::flags(const QModelIndex& aIndex) const {
    if (!aIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (AcceptsDrops) flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList TTagListModel::mimeTypes() const {
    return {kFontIdsMimeType};
}

// Checks the row against the live list and against the count taken at the last Refresh, since the
// list can change between two resets. Callers must expect null.
TTagListEntry* TTagListModel::Entry(const QModelIndex& aIndex) const {
    if (!aIndex.isValid() || aIndex.row() >= fList.Count() || aIndex.row() >= fRows) return nullptr;
    return fList.GetItem(aIndex.row());
}

// A model reset also clears the view's selection and current row, so a caller that wants to keep
// them has to select again afterwards.
void TTagListModel::Refresh() {
    beginResetModel();
    fRows = fList.Count();
    endResetModel();
}

foundation::TCardinalList SelectedTagIds(QListView& aView, TTagListModel& aModel) {
    foundation::TCardinalList ids;
    if (!aView.selectionModel()) return ids;
    QModelIndexList rows = aView.selectionModel()->selectedRows();
    // selectedRows promises no order; sorting returns the ids in the order the list displays them.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& index : rows)
        if (TTagListEntry* entry = aModel.Entry(index)) ids.push_back(uint32_t(entry->TagId));
    return ids;
}

// Replaces the selection with the rows whose tag is in aIds. Ids without a row are skipped, so the
// result can be an empty selection.
void SelectTagIds(QListView& aView, TTagListModel& aModel, const foundation::TCardinalList& aIds) {
    aView.clearSelection();
    bool first = true;
    for (int row = 0; row < aModel.rowCount({}); ++row) {
        const QModelIndex index = aModel.index(row);
        TTagListEntry* entry = aModel.Entry(index);
        if (!entry || std::find(aIds.begin(), aIds.end(), uint32_t(entry->TagId)) == aIds.end()) continue;
        // NoUpdate moves the current row to the first match without touching the selection, which
        // the next call extends.
        if (first) aView.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        aView.selectionModel()->select(index, QItemSelectionModel::Select);
        first = false;
    }
}

// --- the tag search panel ---

TTagFrame::TTagFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost, TLettrixSettings* aSettings,
                     QWidget* aParent)
    : QWidget(aParent), fTagManager(aTagManager), fHost(aHost), fSettings(aSettings) {
    setObjectName("TagFrame");
    fModel = new TTagListModel(fView, this);
    // The include, do-not-search and exclude actions below use the same image numbers, so a row
    // carries the picture of the action that would give it its state.
    fModel->Image = [](const TTagListEntry& aEntry) {
        return aEntry.State == tsIncluded ? 102 : aEntry.State == tsExcluded ? kTagExcludedImage : 101;
    };
    fList = new TTagListView(*fModel, this);
    fList->setObjectName("vstTags");
    fList->setSelectionMode(QAbstractItemView::SingleSelection);
    fList->OnImageClick = [this](TTagListEntry& aEntry, bool aCtrl) {
        SetMark(aEntry, aCtrl ? ToggleExclude(aEntry.State) : ToggleInclude(aEntry.State));
    };
    fList->OnToggle = [this](bool aCtrl) { ToggleFirstSelected(aCtrl); };
    fNoSearch = new QLabel("You have not assigned tags to any fonts. As soon as some fonts have been tagged, the tag "
                           "search will be available. Use the Font Tags panel to add tags to your selected fonts.",
                           this);
    fNoSearch->setObjectName("pnlNoSearch");
    fNoSearch->setWordWrap(true);
    fNoSearch->setAlignment(Qt::AlignCenter);
    fNoSearch->setMargin(12);
    fToolbar = new QToolBar(this);
    fToolbar->setIconSize(QSize(16, 16));
    auto* stack = new QStackedLayout;
    // StackAll does not hide the widgets that are not current, so Redisplay alone decides whether
    // the list or the hint is visible.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(fNoSearch);
    stack->addWidget(fList);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fToolbar);
    layout->addLayout(stack);

    NewAction("acNewSearch", "&New Search", "Start new tag search", 37, [this] {
        fCompileData = "[fields]\r\ntags=\r\n";
        fHost.SetTagView("Tag Search", fCompileData);
    });
    // Setting fDirty forces ApplySearch to compile and send the search even when no mark has
    // changed.
    NewAction("acRefresh", "&Refresh", "Refresh the font view", 15, [this] {
        fDirty = true;
        ApplySearch();
    });
    NewAction("acIncludeInSearch", "&Include tag in search", "Search for fonts that have this tag", 102, [this] {
        if (TTagListEntry* entry = FirstSelected()) SetMark(*entry, tsIncluded);
    });
    NewAction("acDoNotSearch", "&Do not search", "Do not include this tag in the search", 101, [this] {
        if (TTagListEntry* entry = FirstSelected()) SetMark(*entry, tsNormal);
    });
    NewAction("acExcludeFromSearch", "&Exclude tag from search", "Search for fonts that do not have this tag", kTagExcludedImage,
              [this] {
                  if (TTagListEntry* entry = FirstSelected()) SetMark(*entry, tsExcluded);
              });
    NewAction("acSortState", "&State", "", -1, [this] { SortBy(0); });
    NewAction("acSortName", "&Name", "", -1, [this] { SortBy(1); });
    NewAction("acSortCount", "&Count", "", -1, [this] { SortBy(2); });
    NewAction("acReverseSort", "Reverse Sorting", "Reverse sort direction", 43, [this] { SortBy(fSortColumn); });
    NewAction("acViewFromTags", "Create custom view from selection", "Create custom view based on selected tags", 27,
              [this] {
                  std::string name;
                  // A false result means that no name was given, and nothing is created.
                  if (!OnSaveView || !OnSaveView(name)) return;
                  // Puts a header in front of the definition compiled last. The name "Serif" gives
                  // a [ident] section with dispname=Serif, followed by the [fields] section of the
                  // search.
                  fHost.SetCompileView(name, "[ident]\r\ndispname=" + name + "\r\n" + fCompileData);
              });
    for (const char* name : {"acSortState", "acSortName", "acSortCount"})
        fActions[name]->setCheckable(true);
    for (const char* name : {"acNewSearch", "acRefresh", "acIncludeInSearch", "acDoNotSearch", "acExcludeFromSearch"})
        fToolbar->addAction(fActions[name]);
    auto* sortMenu = new QMenu(this);
    for (const char* name : {"acSortState", "acSortName", "acSortCount"})
        sortMenu->addAction(fActions[name]);
    fActions["acReverseSort"]->setMenu(sortMenu);
    fToolbar->addAction(fActions["acReverseSort"]);
    fToolbar->addAction(fActions["acViewFromTags"]);
    fList->setContextMenuPolicy(Qt::ActionsContextMenu);
    fList->addActions({fActions["acIncludeInSearch"], fActions["acDoNotSearch"], fActions["acExcludeFromSearch"]});
    // Keeps the three mark actions in step with the selection. An emptied selection leaves
    // fSelectedId as it is, so that Redisplay can select the same tag again after a rebuild.
    connect(fList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool any = FirstSelected() != nullptr;
        for (const char* name : {"acIncludeInSearch", "acDoNotSearch", "acExcludeFromSearch"})
            fActions[name]->setEnabled(any);
        if (TTagListEntry* entry = FirstSelected()) fSelectedId = entry->TagId;
    });
    // Nothing is selected yet and the handler above has not run, so the starting state is set by
    // hand.
    for (const char* name : {"acIncludeInSearch", "acDoNotSearch", "acExcludeFromSearch"})
        fActions[name]->setEnabled(false);
    fTagManager.AddChangeNotifier(TTagManagerChangedEvent::Of<&TTagFrame::TagManagerChanged>(this));
}

TTagFrame::~TTagFrame() {
    // Must name the same method and object as the registration in the constructor, otherwise the
    // manager would keep calling a destroyed frame. The manager therefore has to outlive the
    // frame.
    fTagManager.RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TTagFrame::TagManagerChanged>(this));
}

QListView* TTagFrame::List() const {
    return fList;
}

QAction* TTagFrame::NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage,
                              std::function<void()> aDo) {
    return NewPanelAction(this, fActions, aName, aCaption, aHint, aImage, std::move(aDo));
}

// Prepares the list for first use. Without stored values it sorts by column 2, the count, in
// descending order; without a settings object the sort members keep their initial values.
void TTagFrame::Loaded() {
    if (fSettings) {
        fSortColumn = fSettings->ReadInteger("tagpanel", "sortcolumn", 2);
        // The setting stores "ascending", the member "descending", so the value is inverted here
        // and again in SortBy.
        fDescending = !fSettings->ReadBool("tagpanel", "sortasc", false);
    }
    UpdateSortActions();
    // With the tags already there, the next change notice no longer counts as the first and can
    // keep the user's marks.
    if (fTagManager.TagsReady()) fFirstTime = false;
    fTagManager.GetTagListUsed(fView);
    fDirty = true;
    Redisplay();
}

TTagListEntry* TTagFrame::FirstSelected() const {
    const QModelIndexList rows = fList->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : fModel->Entry(rows.first());
}

void TTagFrame::SelectTag(int32_t aTagId) {
    fSelectedId = aTagId;
    SelectTagIds(*fList, *fModel, {uint32_t(aTagId)});
}

// ApplySearch may refill fView, so a caller should not use aEntry after this returns.
void TTagFrame::SetMark(TTagListEntry& aEntry, TTagState aState) {
    aEntry.State = aState;
    fDirty = true;
    fList->viewport()->update();
    ApplySearch();
}

void TTagFrame::ToggleFirstSelected(bool aCtrl) {
    if (TTagListEntry* entry = FirstSelected())
        SetMark(*entry, aCtrl ? ToggleExclude(entry->State) : ToggleInclude(entry->State));
}

void TTagFrame::ApplySearch() {
    // Nothing to do if the marks are unchanged and the tag view is showing. If the host shows
    // another view, the existing definition is sent again without being rebuilt.
    if (!fDirty && fHost.ShowsTagView()) return;
    if (fDirty) {
        fCompileData = BuildTagSearchDefinition(fView);
        fDirty = false;
        // With no marks left there is no result to narrow the list, so it returns to all used tags
        // and forgets the selected one.
        if (!fView.HasStateItems()) {
            fSelectedId = -1;
            fTagManager.GetTagListUsed(fView);
            Redisplay();
        }
    }
    fHost.SetTagView("Tag Search", fCompileData);
}

// Takes the outcome of a search, where field 0 of a row is the tag id and field 1 its count. An
// empty set brings back the list of used tags instead of leaving the panel blank.
void TTagFrame::TagViewReady(service::TDBResultSet& aTagSet) {
    if (aTagSet.RowCount() > 0) {
        // Has to come before Clear, which drops the marked entries; RestoreStates puts the marks
        // back on the rebuilt list.
        fView.StoreStates();
        std::vector<std::unique_ptr<TTagListEntry>> excluded;
        for (int i = 0; i < fView.Count(); ++i)
            if (fView.At(i)->State == tsExcluded) {
                // Excluded tags are copied and added back after the result rows, so the user can
                // still see and undo the exclusion. The count of -1 makes data show no number for
                // them.
                excluded.push_back(TTagListEntry::CreateFrom(*fView.At(i)));
                excluded.back()->Count = -1;
            }
        fView.Clear();
        aTagSet.Rewind();
        service::TDBRow* row = nullptr;
        while (aTagSet.FetchRow(row)) {
            if (row->FieldCount() < 2) continue;
            TTagListEntry* known = fTagManager.TagList().GetItemByTagId(row->GetFieldByIndex(0)->GetAsInteger());
            // Tags the manager does not know are skipped, because name and other details are
            // copied from its entry.
            if (!known) continue;
            auto copy = TTagListEntry::CreateFrom(*known);
            copy->Count = row->GetFieldByIndex(1)->GetAsInteger();
            // release passes ownership of the copy to the list.
            fView.Add(copy.release());
        }
        for (auto& entry : excluded)
            fView.Add(entry.release());
        fView.RestoreStates();
    } else {
        fSelectedId = -1;
        fTagManager.GetTagListUsed(fView);
    }
    Redisplay();
}

void TTagFrame::TagManagerChanged(TLettrixTagManager*) {
    // A full reload is used at first or when there are no marks to lose; otherwise the entries are
    // updated in place of a reload. The search itself is not run here, only flagged as out of
    // date.
    if (fFirstTime || !fView.HasStateItems())
        fTagManager.GetTagListUsed(fView);
    else
        fTagManager.UpdateItems(fView);
    fFirstTime = false;
    fDirty = true;
    Redisplay();
}

void TTagFrame::Redisplay() {
    // Sorting comes before the reset because the model maps row numbers directly to list
    // positions.
    fView.Resort(fSortColumn, fDescending);
    fModel->Refresh();
    fNoSearch->setVisible(fView.Count() == 0);
    fList->setVisible(fView.Count() != 0);
    if (fSelectedId >= 0) {
        // Selecting fires the selectionChanged handler, which writes fSelectedId, so the id is
        // saved and put back. A tag missing from the list thus stays remembered for a later
        // rebuild.
        const int32_t keep = fSelectedId;
        SelectTagIds(*fList, *fModel, {uint32_t(keep)});
        fSelectedId = keep;
    }
    fList->viewport()->update();
}

void TTagFrame::SortBy(int aColumn) {
    // Updates column and direction together through its reference arguments; both are then stored,
    // so Loaded finds them next time.
    ToggleSort(fSortColumn, fDescending, aColumn);
    if (fSettings) {
        fSettings->WriteInteger("tagpanel", "sortcolumn", fSortColumn);
        fSettings->WriteBool("tagpanel", "sortasc", !fDescending);
    }
    UpdateSortActions();
    Redisplay();
}

void TTagFrame::UpdateSortActions() {
    fActions["acSortState"]->setChecked(fSortColumn == 0);
    fActions["acSortName"]->setChecked(fSortColumn == 1);
    fActions["acSortCount"]->setChecked(fSortColumn == 2);
    fActions["acReverseSort"]->setIcon(OrganisingIcon(fDescending ? kSortDescendingImage : kSortAscendingImage));
}

} // namespace app
