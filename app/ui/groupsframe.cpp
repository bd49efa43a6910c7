/*
 * Shows virtual groups and library folders as one tree in a Qt panel, and turns clicks, menu
 * actions, drops and clipboard commands into calls on the group manager, library manager, font
 * operator and host. Changes to virtual groups are sent as requests; a reply that carries a list
 * comes back through RequestReady, and ProcessRequest rebuilds the tree from it. The model reads
 * the nodes of the panel's own tree directly, so nodes may be replaced only inside a model reset
 * or removal. ShowGroup is the usual way a selected node reaches the font list kept by the host.
 * The two dialogs at the end edit a group's name, description and icon.
 */
#include "app/ui/groupsframe.h"

#include "app/client/changenotifier.h"
#include "app/client/fontoperator.h"
#include "app/client/librarymanager.h"
#include "app/client/settings.h"
#include "app/ui/clipboard.h"
#include "app/ui/organisinghost.h"
#include "app/ui/resources.h"
#include "foundation/updateguard.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstring>

namespace app {

using service::TGroupItem;

// A negative index yields an empty icon, which is how the expand and collapse actions, built with
// -1, come without a picture. The same happens while ResourceModule is null.
QIcon OrganisingIcon(int aIndex) {
    if (aIndex < 0 || !ResourceModule) return {};
    return ResourceModule->GetScaledIcons(100, true).Icon(aIndex);
}

// The count is right-aligned and has priority over the caption in wide rows; the caption is elided
// into what is left. Note that the 150 test uses the right edge as a coordinate, not the width.
void DrawCaptionWithCount(QPainter& aPainter, const QString& aCaption, const QString& aCount, const QRect& aRect) {
    QRect rest = aRect;
    const QFontMetrics metrics = aPainter.fontMetrics();
    const int countWidth = metrics.horizontalAdvance(aCount);
    // Take a rectangle from x 0 to 119, width 120, with a count 20 wide. A caption of 90 needs 90
    // + 20 + 8 = 118, so both are drawn and the caption's area ends at 119 - 20 - 8 = 91. A
    // caption of 100 needs 128, so the count is dropped and the caption gets the full width. With
    // a right edge beyond 150 the count would stay and the caption would be shortened.
    if (!aCount.isEmpty() &&
        (metrics.horizontalAdvance(aCaption) + countWidth + 8 <= aRect.width() || aRect.right() > 150)) {
        QRect strip(aRect.right() - countWidth - 8, aRect.top(), countWidth + 8 - 2, aRect.height());
        aPainter.drawText(strip, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, aCount);
        rest.setRight(aRect.right() - countWidth - 8);
    }
    aPainter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(aCaption, Qt::ElideRight, rest.width()));
}

// The style first draws the item with its text removed, giving background, selection and icon in
// the native look; caption and count are then painted over it. Leaving the text in would draw the
// caption twice.
void TCaptionWithCountDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                                      const QModelIndex& aIndex) const {
    QStyleOptionViewItem option = aOption;
    initStyleOption(&option, aIndex);
    const QString caption = option.text;
    option.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, widget);
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).adjusted(3, 0, -3, 0);
    // The pen change must not leak into the items painted next with the same painter.
    aPainter->save();
    aPainter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
    DrawCaptionWithCount(*aPainter, caption, aIndex.data(kCountRole).toString(), text);
    aPainter->restore();
}

// --- model ---

TGroupNode* TGroupsModel::Node(const QModelIndex& aIndex) const {
    // An index carries a raw pointer to its node, so it may be used only while that node exists.
    // An invalid index gives null, which callers test for.
    return aIndex.isValid() ? static_cast<TGroupNode*>(aIndex.internalPointer()) : nullptr;
}

// The root has no parent and therefore maps to the invalid index, which is how Qt names the
// invisible root. A null node gives the same result, so a failed lookup can be passed in directly.
QModelIndex TGroupsModel::IndexOf(TGroupNode* aNode) const {
    return aNode && aNode->Parent ? createIndex(aNode->Row(), 0, aNode) : QModelIndex();
}

// The tree has one column; another column or a row out of range gives an invalid index. DeleteFlow
// relies on this when it asks for the sibling after the last row.
QModelIndex TGroupsModel::index(int aRow, int aColumn, const QModelIndex& aParent) const {
    TGroupNode* parent = aParent.isValid() ? Node(aParent) : &fTree.Root();
    if (aColumn != 0 || aRow < 0 || aRow >= int(parent->Children.size())) return {};
    return createIndex(aRow, 0, parent->Children[size_t(aRow)].get());
}

QModelIndex TGroupsModel::parent(const QModelIndex& aChild) const {
    TGroupNode* node = Node(aChild);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

// By Qt's convention only column 0 has children; answering for other columns would repeat the
// subtree there.
int TGroupsModel::rowCount(const QModelIndex& aParent) const {
    if (aParent.column() > 0) return 0;
    const TGroupNode* parent = aParent.isValid() ? Node(aParent) : &fTree.Root();
    return int(parent->Children.size());
}

QVariant TGroupsModel::data(const QModelIndex& aIndex, int aRole) const {
    TGroupNode* node = Node(aIndex);
    if (!node) return {};
    const TGroupItem& item = node->Item;
    switch (aRole) {
    case Qt::DisplayRole:
        return QString::fromStdString(item.Name);
    case TCaptionWithCountDelegate::kCountRole:
        // The count is chosen at paint time, so switching between recursive and plain counts needs
        // a repaint of the view but no model reset.
        return QString::number(fRecursive ? item.RCount : item.Count);
    case Qt::DecorationRole:
        return OrganisingIcon(item.IconIndex);
    case Qt::ToolTipRole:
        return QString::fromStdString(IsLibraryItem(item) ? item.GroupPath : item.Comment);
    default:
        return {};
    }
}

// The area outside the rows still takes drops at this level; whether a drop is really possible is
// decided by TGroupsFrame::CanDrop. Only normal groups and library roots can be dragged, the same
// set that UpdateActions treats as movable.
Qt::ItemFlags TGroupsModel::flags(const QModelIndex& aIndex) const {
    TGroupNode* node = Node(aIndex);
    if (!node) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (node->Item.ItemType == service::itNormal || IsLibraryRoot(node->Item)) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TGroupsModel::mimeTypes() const {
    return {kGroupMimeType, kFontIdsMimeType};
}

// Only the first index is encoded, which suits the view's single selection. Returning null makes
// Qt start no drag.
QMimeData* TGroupsModel::mimeData(const QModelIndexList& aIndexes) const {
    if (aIndexes.isEmpty() || !Node(aIndexes.first())) return nullptr;
    auto* data = new QMimeData;
    data->setData(kGroupMimeType, EncodeIds({Node(aIndexes.first())->Item.GroupID}));
    return data;
}

// --- the tree view: drops go to the panel's rules ---

namespace {

// Replaces the drag handling of QTreeView so that the panel's CanDrop and Drop decide, not the
// model's own drop functions. It keeps a reference to the panel, which owns the view and so
// outlives it.
class TGroupsTreeView : public QTreeView {
public:
    TGroupsTreeView(TGroupsFrame& aFrame, QWidget* aParent) : QTreeView(aParent), fFrame(aFrame) {}

protected:
    // Only the data format is checked here, because the row under the pointer changes with each
    // move and is judged in dragMoveEvent.
    void dragEnterEvent(QDragEnterEvent* aEvent) override {
        if (aEvent->mimeData()->hasFormat(kGroupMimeType) || aEvent->mimeData()->hasFormat(kFontIdsMimeType))
            aEvent->acceptProposedAction();
        else
            aEvent->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* aEvent) override {
        TGroupDropPos pos;
        TGroupNode* target = Target(aEvent->position().toPoint(), pos);
        const bool ctrl = aEvent->modifiers() & Qt::ControlModifier;
        if (fFrame.CanDrop(aEvent->mimeData(), target, pos, ctrl)) {
            // Dragged groups are always moved. Fonts are copied unless Ctrl is held.
            aEvent->setDropAction(aEvent->mimeData()->hasFormat(kGroupMimeType) || ctrl ? Qt::MoveAction
                                                                                        : Qt::CopyAction);
            aEvent->accept();
        } else {
            aEvent->ignore();
        }
        // The base class handles the drop indicator and scrolling near the edges, but it also sets
        // the accepted state by its own rules. A refusal by the panel therefore has to be repeated
        // after the call.
        QTreeView::dragMoveEvent(aEvent);
        if (!fFrame.CanDrop(aEvent->mimeData(), target, pos, ctrl)) aEvent->ignore();
    }
    void dropEvent(QDropEvent* aEvent) override {
        TGroupDropPos pos;
        TGroupNode* target = Target(aEvent->position().toPoint(), pos);
        if (fFrame.Drop(aEvent->mimeData(), target, pos, aEvent->modifiers() & Qt::ControlModifier))
            aEvent->acceptProposedAction();
        else
            aEvent->ignore();
        // The base dropEvent is not called, since it would hand the data to the model as well. Its
        // clean-up is done here instead: without it the view would keep scrolling or stay in its
        // dragging state.
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
    }

private:
    // Finds the node under the point and tells whether the point means above, on or below it.
    // Empty space gives null with gdpNowhere.
    TGroupNode* Target(const QPoint& aPoint, TGroupDropPos& aPos) {
        const QModelIndex index = indexAt(aPoint);
        aPos = gdpNowhere;
        if (!index.isValid()) return nullptr;
        const QRect rect = visualRect(index);
        // A quarter of the row at each edge, at least 2 pixels, counts as between rows. For a row
        // 20 high starting at y 100 the margin is 5: 100 to 104 is above, 105 to 114 is on, 115 to
        // 119 is below.
        const int margin = std::max(2, rect.height() / 4);
        aPos = aPoint.y() < rect.top() + margin ? gdpAbove : aPoint.y() > rect.bottom() - margin ? gdpBelow : gdpOn;
        return fFrame.Model().Node(index);
    }
    TGroupsFrame& fFrame;
};

} // namespace

// --- the panel ---

TGroupsFrame::TGroupsFrame(TLettrixGroupManager& aGroupManager, IOrganisingHost& aHost, QWidget* aParent)
    : QWidget(aParent), fGroupManager(aGroupManager), fHost(aHost) {
    setObjectName("GroupsFrame1");
    fModel = new TGroupsModel(fGroups, this);
    fTree = new TGroupsTreeView(*this, this);
    fTree->setObjectName("vstGroups");
    // The model must be set before the connections to selectionModel() below, because setModel
    // gives the view a new selection model and signals of the old one would go unheard.
    fTree->setModel(fModel);
    fTree->setHeaderHidden(true);
    fTree->setItemDelegate(new TCaptionWithCountDelegate(fTree));
    fTree->setSelectionMode(QAbstractItemView::SingleSelection);
    fTree->setDragEnabled(true);
    fTree->setAcceptDrops(true);
    fTree->setDropIndicatorShown(true);
    fTree->setDragDropMode(QAbstractItemView::DragDrop);
    fTree->setContextMenuPolicy(Qt::CustomContextMenu);
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName("tbGroupsFrame");
    fToolbar->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fToolbar);
    layout->addWidget(fTree);
    // Has to run before the first UpdateActions, which looks actions up by name and uses the
    // pointers without a check.
    BuildActions();
    // With focus in the tree, moving by keyboard shows the new group at once. A change made by
    // code while the focus is elsewhere only updates the actions and leaves the font list alone.
    connect(fTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& aIndex) {
        UpdateActions();
        if (fTree->hasFocus()) ShowGroup(fModel->Node(aIndex));
    });
    // A click shows the group clicked whatever the focus did on the way (a window not yet active
    // gives it only after the press); showing the group already shown again does nothing.
    connect(fTree, &QTreeView::clicked, this,
            [this](const QModelIndex& aIndex) { ShowGroup(fModel->Node(aIndex)); });
    fTree->installEventFilter(this);
    // The expanded state is mirrored into the nodes, since the view loses its own on a model
    // reset. ProcessRequest collects it from there before each rebuild.
    connect(fTree, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (auto* node = fModel->Node(i)) node->Expanded = true;
    });
    connect(fTree, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (auto* node = fModel->Node(i)) node->Expanded = false;
    });
    // Returns false on cancel and leaves aItem untouched. On OK only the fields edited by the form
    // are written, so an edited item keeps its GroupID.
    RunGroupDialog = [this](bool aEdit, TGroupItem& aItem) {
        TNewGroupForm form(aEdit ? fsEdit : fsNew, this);
        if (aEdit) form.FromGroupItem(aItem);
        if (form.exec() != QDialog::Accepted) return false;
        form.ToGroupItem(aItem);
        return true;
    };
    UpdateActions();
}

// Both the notifier and the group manager hold callbacks with a pointer to this panel, so they
// must be released before it goes. Both objects therefore have to outlive the panel.
TGroupsFrame::~TGroupsFrame() {
    if (fNotifier && fGroupChangeId) fNotifier->GroupChange().Remove(fGroupChangeId);
    fGroupManager.AbortRequests(TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
}

void TGroupsFrame::SetSettings(TLettrixSettings* aSettings) {
    fSettings = aSettings;
    if (fSettings) fActions["acShowRecursive"]->setChecked(fSettings->ReadBool("groups", "recursive", true));
}

// aNotifier is used at once and must not be null. The id returned by Add is kept because the
// destructor needs it to unsubscribe.
void TGroupsFrame::SetChangeNotifier(TLettrixChangeNotifier* aNotifier) {
    fNotifier = aNotifier;
    // Notices may come from the library's threads: the panel handles them on its own.
    fGroupChangeId = fNotifier->GroupChange().Add([this](uint32_t aSource, uint32_t aDest) {
        QMetaObject::invokeMethod(this, [this, aSource, aDest] { GroupChanged(aSource, aDest); }, Qt::QueuedConnection);
    });
}

// Requests the complete list. GroupChanged calls it too, so it serves both the first load and
// later refreshes.
void TGroupsFrame::Loaded() {
    fGroupManager.RequestGroupList(TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
}

// The name doubles as the key in aActions, so it must be unique within one map; a repeated name
// would replace the earlier entry. aOwner owns the action and also bounds the connection, so aDo
// is not called once the owner is destroyed.
QAction* NewPanelAction(QWidget* aOwner, std::map<std::string, QAction*>& aActions, const char* aName,
                        const char* aCaption, const char* aHint, int aImage, std::function<void()> aDo) {
    auto* action = new QAction(OrganisingIcon(aImage), aCaption, aOwner);
    action->setObjectName(aName);
    action->setToolTip(aHint);
    action->setStatusTip(aHint);
    QObject::connect(action, &QAction::triggered, aOwner, [aDo = std::move(aDo)] { aDo(); });
    aActions[aName] = action;
    return action;
}

QAction* TGroupsFrame::NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage,
                                 std::function<void()> aDo) {
    return NewPanelAction(this, fActions, aName, aCaption, aHint, aImage, std::move(aDo));
}

// The handlers fetch the current group when triggered and do not store it, because a node can
// vanish with the next rebuild. UpdateActions and the context menu find the actions by the names
// given here.
void TGroupsFrame::BuildActions() {
        NewAction("acAddFolder", "&New Font Folder", "Add a new font folder", 13, [this] {
        if (OnAddFolder) OnAddFolder();
    });
    // Parent 0 stands for the top level.
    NewAction("acAddGroup", "New Root &Group", "Add a new group", 38, [this] { AddGroup(0); });
    NewAction("acAddSubGroup", "New &Subgroup", "Add a new subgroup", 38, [this] {
        if (TGroupItem* item = GetCurrentGroup()) AddGroup(item->GroupID);
    });
    NewAction("acEditGroup", "&Edit Group", "Edit group", 40, [this] { EditGroup(); });
    NewAction("acDeleteGroup", "&Delete Group", "Delete virtual group", 8, [this] { DeleteFlow(); });
    NewAction("acRemoveFolder", "R&emove Folder", "Remove root folder from library", 39, [this] { DeleteFlow(); });
    NewAction("acInstallGroup", "&Install Group", "Install group", 2,
              [this] { PerformSelectedGroupOperation(service::foInstall); });
    NewAction("acLoadGroup", "&Load Group", "Load group", 3, [this] { PerformSelectedGroupOperation(service::foLoad); });
    NewAction("acUninstallGroup", "&Uninstall Group", "Uninstall group", 4,
              [this] { PerformSelectedGroupOperation(service::foUninstall); });
    NewAction("acMoveUp", "&Move Up", "Move the selected group up", 47, [this] { MoveSelected(true); });
    NewAction("acMoveDown", "Move &Down", "Move the selected group down", 48, [this] { MoveSelected(false); });
    // The handler does not test for a library item itself; it relies on UpdateActions enabling the
    // action only for one.
    NewAction("acRefresh", "&Refresh Folder", "Synchronize the selected font folder with your file system", 15, [this] {
        TGroupItem* item = GetCurrentGroup();
        if (item && fLibraryManager) fLibraryManager->Refresh({}, item->LibPathId);
    });
    // UpdateActions does not set this action's enabled state, so the handler tests the item
    // itself. If the folder is gone from disk, the user is offered a refresh of its library path.
    NewAction("acOpenInExplorer", "&Open in Explorer", "Open the selected font folder in explorer", 14, [this] {
        TGroupItem* item = GetCurrentGroup();
        if (!item || !IsLibraryItem(*item)) return;
        if (QDir(QString::fromStdString(item->GroupPath)).exists()) {
            // One argument, never a shell line: folder names may hold any character.
            QProcess::startDetached("xdg-open", {QString::fromStdString(item->GroupPath)});
        } else if (fHost.Ask("The folder does not exist and probably needs to be refreshed. Do you want to "
                             "refresh now?") &&
                   fLibraryManager) {
            fLibraryManager->Refresh({}, item->LibPathId);
        }
    });
    QAction* recursive = NewAction("acShowRecursive", "Show Recursive", "Show groups recursively", 132, [this] {
        // Gaining focus can run Entered first. If the host shows no group view at that moment,
        // Entered clears the selection, the current index becomes invalid, and the ShowGroup call
        // below does nothing. Toggling the option thus does not replace some other font list with
        // a group.
        fTree->setFocus();
        fModel->fRecursive = Recursive();
        if (fSettings) fSettings->WriteBool("groups", "recursive", Recursive());
        ShowGroup(fModel->Node(fTree->currentIndex()));
        // Nothing tells the view that the counts have changed, so it is repainted explicitly.
        fTree->viewport()->update();
    });
    recursive->setCheckable(true);
    // setChecked does not emit triggered, so the handler above does not run while the panel is
    // still being built.
    recursive->setChecked(true);
    NewAction("acExpandAll", "E&xpand Tree", "Expand entire tree", -1, [this] { fTree->expandAll(); });
    NewAction("acCollapseAll", "&Collapse Tree", "Collapse entire tree", -1, [this] { fTree->collapseAll(); });
    for (const char* name : {"acAddFolder", "acAddGroup", "acInstallGroup", "acLoadGroup", "acUninstallGroup",
                             "acShowRecursive", "acRefresh"})
        fToolbar->addAction(fActions[name]);
    fToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Virtual groups and library folders get different entries from the same menu. With no current
    // item the entries for virtual groups are shown, disabled where UpdateActions finds nothing to
    // act on.
    connect(fTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& aPoint) {
        UpdateActions();
        TGroupItem* item = GetCurrentGroup();
        const bool library = item && IsLibraryItem(*item);
        for (const char* name : {"acAddSubGroup", "acEditGroup", "acDeleteGroup"})
            fActions[name]->setVisible(!library);
        for (const char* name : {"acRemoveFolder", "acRefresh", "acOpenInExplorer"})
            fActions[name]->setVisible(library);
        QMenu menu(this);
        for (const char* name : {"acInstallGroup", "acLoadGroup", "acUninstallGroup", "", "acAddFolder", "acAddGroup",
                                 "acAddSubGroup", "", "acMoveUp", "acMoveDown", "", "acEditGroup", "acDeleteGroup",
                                 "acRemoveFolder", "acRefresh", "acOpenInExplorer", "", "acExpandAll",
                                 "acCollapseAll"}) {
            // An empty name in the list stands for a separator.
            if (!*name)
                menu.addSeparator();
            else
                menu.addAction(fActions[name]);
        }
        menu.exec(fTree->viewport()->mapToGlobal(aPoint));
        // The refresh action is shared with the toolbar, so hiding it for a virtual group hides
        // the button too. exec returns only after the menu has closed, and then the button is
        // brought back. The other actions hidden here are not on the toolbar.
        fActions["acRefresh"]->setVisible(true);
    });
}

// at() throws for an unknown name, so this may be called only after BuildActions.
bool TGroupsFrame::Recursive() const {
    return fActions.at("acShowRecursive")->isChecked();
}

int TGroupsFrame::SelectedCount() const {
    return fTree->selectionModel() ? int(fTree->selectionModel()->selectedRows().size()) : 0;
}

// Must be called after each change of selection or tree structure, as the enabled states are not
// computed on demand.
void TGroupsFrame::UpdateActions() {
    TGroupNode* node = fModel->Node(fTree->currentIndex());
    // A true value also guarantees a node, which lets the tests below use node->Item after
    // checking it.
    const bool one = SelectedCount() == 1 && node;
    const bool library = node && IsLibraryItem(node->Item);
    fActions["acAddSubGroup"]->setEnabled(one && !library);
    fActions["acEditGroup"]->setEnabled(one && !library);
    fActions["acRemoveFolder"]->setEnabled(one && IsLibraryRoot(node->Item));
    for (const char* name : {"acInstallGroup", "acLoadGroup", "acUninstallGroup"})
        fActions[name]->setEnabled(one);
    // Moves stay among siblings, so the first cannot go up nor the last down: of three siblings
    // the one at row 2 fails 2 + 1 < 3 and Move Down is disabled.
    const bool movable = node && (node->Item.ItemType == service::itNormal || IsLibraryRoot(node->Item));
    fActions["acMoveUp"]->setEnabled(movable && node->Row() > 0);
    fActions["acMoveDown"]->setEnabled(movable && node->Row() + 1 < int(node->Parent->Children.size()));
    fActions["acRefresh"]->setEnabled(one && library);
}

// Prefers the selected row and falls back to the current index. The pointer leads into the tree
// and is valid only until its node is removed or the tree rebuilt, so copy the item before opening
// a dialog or asking a question.
TGroupItem* TGroupsFrame::GetCurrentGroup() const {
    const QModelIndexList rows = fTree->selectionModel()->selectedRows();
    TGroupNode* node = rows.isEmpty() ? fModel->Node(fTree->currentIndex()) : fModel->Node(rows.first());
    return node ? &node->Item : nullptr;
}

// Shows the group in the font list only if the tree has the focus, through the currentChanged
// handler. An id that is not found clears the current index.
void TGroupsFrame::SelectGroup(uint32_t aGroupId) {
    const QModelIndex index = fModel->IndexOf(fGroups.Find(aGroupId));
    fTree->setCurrentIndex(index);
    UpdateActions();
}

void TGroupsFrame::RequestReady(TLettrixGroupManagerReadyParms& aParms, bool& aAccepted) {
    // The tree copies what it shows: the reply keeps its set, and the module frees it.
    aAccepted = false;
    // A reply to an earlier request than the list shown would take the tree back in time.
    if (aParms.RequestId() < fShownRequestId) return;
    // Recorded even when the reply has no data set, so older replies are still dropped. If 9 has
    // been handled, a late 8 is ignored, while a second reply with 9 would pass.
    fShownRequestId = aParms.RequestId();
    if (aParms.DataSet()) ProcessRequest(*aParms.DataSet());
}

// Replaces the nodes but keeps what the user sees: expanded groups, selection and scroll position.
// These are saved as ids and numbers first, because node pointers and indexes do not survive the
// rebuild.
void TGroupsFrame::ProcessRequest(service::TDBResultSet& aSet) {
    const std::set<uint32_t> expanded = fGroups.ExpandedIds();
    TGroupItem* current = GetCurrentGroup();
    const uint32_t selected = current ? current->GroupID : 0;
    const int scroll = fTree->verticalScrollBar() ? fTree->verticalScrollBar()->value() : 0;
    TGroupNode* selectedNode = nullptr;
    // The nodes are replaced inside the model reset so that the view holds no index to a freed
    // node.
    fModel->Reset([&] { selectedNode = fGroups.Rebuild(aSet, expanded, selected); });
    // Goes down into collapsed nodes as well, so groups that were open inside a closed parent are
    // open again when the parent is expanded.
    std::function<void(TGroupNode&)> expand = [&](TGroupNode& aNode) {
        for (auto& child : aNode.Children) {
            if (child->Expanded) fTree->setExpanded(fModel->IndexOf(child.get()), true);
            expand(*child);
        }
    };
    expand(fGroups.Root());
    if (selectedNode) {
        // Putting the selection back is not a choice by the user. Unblocked, currentChanged would
        // reach ShowGroup when the tree has the focus and set the group view again on each reply.
        const QSignalBlocker block(fTree->selectionModel());
        fTree->setCurrentIndex(fModel->IndexOf(selectedNode));
    }
    // Restored after expanding, since the scroll range depends on the visible rows and a value
    // beyond it would be cut off.
    fTree->verticalScrollBar()->setValue(scroll);
    UpdateActions();
}

// Only observes the event and passes it on, so the tree still handles its own focus change.
bool TGroupsFrame::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Coming back from another window or a closed popup menu does not enter the panel.
    if (aWatched == fTree && aEvent->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(aEvent)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Entered();
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

// Without this a click on the group still selected from before would not show it again.
void TGroupsFrame::Entered() {
    TGroupViewData shown;
    // If the host shows a group, the selected one is shown again; otherwise, the font list holds
    // something else and the selection is cleared. Clearing reports an invalid current index,
    // which ShowGroup ignores.
    if (fHost.CurrentGroupView(shown)) {
        const QModelIndexList selected = fTree->selectionModel()->selectedIndexes();
        if (!selected.isEmpty()) ShowGroup(fModel->Node(selected.first()));
        return;
    }
    fTree->selectionModel()->clear();
    UpdateActions();
}

// Accepts null so that callers can pass the node of an invalid index. The flags stored here come
// back through CurrentGroupView, where Drop uses them to tell whether the fonts come from a
// library folder.
void TGroupsFrame::ShowGroup(TGroupNode* aNode) {
    if (!aNode) return;
    TGroupViewData data;
    data.GroupId = aNode->Item.GroupID;
    data.Recursive = Recursive();
    data.KeepInSync = IsLibraryItem(aNode->Item);
    data.Networked = IsNetworkItem(aNode->Item);
    fHost.SetGroupView(aNode->Item.Name, data);
}

void TGroupsFrame::PerformSelectedGroupOperation(service::TFontOperation aOperation) {
    TGroupItem* item = GetCurrentGroup();
    if (!item || !fFontOperator) return;
    // The host is asked about the same number the tree displays, with or without subgroups
    // according to the option.
    const int64_t count = Recursive() ? item->RCount : item->Count;
    if (!fHost.VerifyFontOperation(count, aOperation)) return;
    // BeginUpdate comes first because it sets the operation for which the group id is then added.
    fFontOperator->BeginUpdate(aOperation);
    foundation::TUpdateGuard update(foundation::cUpdateBegun, *fFontOperator);
    // The cast through int32_t keeps the 32-bit pattern of a negative id: -5 would be passed as
    // 4294967291.
    fFontOperator->AddGroupId(uint32_t(int32_t(GroupOperationId(*item, Recursive()))));
}

// Nothing is added to the tree here; the new group appears when RequestReady receives the new
// list. Cancelling the dialog sends nothing.
void TGroupsFrame::AddGroup(uint32_t aParent) {
    TGroupItem item;
    if (!RunGroupDialog || !RunGroupDialog(false, item)) return;
    fGroupManager.AddGroup(aParent, item, TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
}

void TGroupsFrame::EditGroup() {
    TGroupItem* current = GetCurrentGroup();
    if (!current || IsLibraryItem(*current)) return;
    // Works on a copy, because events are still processed while the dialog is open and a reply may
    // rebuild the tree under the current pointer.
    TGroupItem item = *current;
    // The tree holds positions in the shared image list, where group icons start at 124, while the
    // dialog and ModGroup use a number counted from 0. Image 130 becomes 6; anything below 124
    // becomes 0.
    item.IconIndex = current->IconIndex >= 124 ? current->IconIndex - 124 : 0;
    if (!RunGroupDialog || !RunGroupDialog(true, item)) return;
    fGroupManager.ModGroup(item, TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
    fTree->viewport()->update();
    // The font list showing the group names it by its new name.
    TGroupViewData shown;
    if (fHost.CurrentGroupView(shown) && shown.GroupId == item.GroupID) fHost.SetGroupView(item.Name, shown);
    fHost.RefreshFontList();
}

// Moves by one place, naming the neighbour as reference: up means above the previous sibling, down
// means below the next one. At either end there is no neighbour and nothing is sent. The tree
// changes only with the reply.
void TGroupsFrame::MoveSelected(bool aUp) {
    TGroupNode* node = fModel->Node(fTree->currentIndex());
    if (!node) return;
    const int row = node->Row() + (aUp ? -1 : 1);
    if (row < 0 || row >= int(node->Parent->Children.size())) return;
    fGroupManager.MoveGroup(node->Item.GroupID, node->Parent->Children[size_t(row)]->Item.GroupID,
                            aUp ? service::gmoAbove : service::gmoBelow,
                            TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
}

void TGroupsFrame::DeleteFlow() {
    TGroupItem* current = GetCurrentGroup();
    if (!current) return;
    // Copied because a reply may rebuild the tree while the question is open. For the same reason
    // the node is looked up again by id further down, and may already be gone.
    const TGroupItem item = *current;
    if (IsLibraryItem(item)) {
        if (!IsLibraryRoot(item)) return; // a sub-folder goes with its folder
        if (!fHost.Ask("Are you sure you want to remove the folder '" + item.GroupPath + "' from your library?"))
            return;
        if (fLibraryManager) fLibraryManager->RemoveEntry({}, item.LibPathId);
    } else {
        if (!fHost.Ask("Are you sure you want to delete the virtual group '" + item.Name + "'?")) return;
        fGroupManager.DelGroup(item.GroupID, TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
    }
    // The node goes at once; its next sibling, else the previous visible node, takes the focus.
    TGroupNode* node = fGroups.Find(item.GroupID);
    if (!node) return;
    const QModelIndex index = fModel->IndexOf(node);
    // With siblings A, B, C, deleting B selects C, and deleting C selects the row visible above
    // it. The id is saved before Remove, which makes the indexes unusable; 0 means no row is left
    // to select.
    QModelIndex next = index.sibling(index.row() + 1, 0);
    if (!next.isValid()) next = fTree->indexAbove(index);
    const uint32_t nextId = next.isValid() ? fModel->Node(next)->Item.GroupID : 0;
    fModel->Remove(node);
    if (!nextId) return;
    SelectGroup(nextId);
    // A font list still showing the deleted group shows the group focused in its place.
    TGroupViewData shown;
    if (fHost.CurrentGroupView(shown) && shown.GroupId == item.GroupID) ShowGroup(fGroups.Find(nextId));
}

// Used both for feedback during the drag and as the final check in Drop, so it must not change
// anything. Data in the group format is judged as a group even if it also holds font ids.
bool TGroupsFrame::CanDrop(const QMimeData* aData, TGroupNode* aTarget, TGroupDropPos aPos, bool aCtrl) {
    if (!aData) return false;
    if (aData->hasFormat(kGroupMimeType)) {
        const foundation::TCardinalList ids = DecodeIds(aData->data(kGroupMimeType));
        return !ids.empty() && CanDropGroup(fGroups.Find(ids[0]), aTarget, aPos);
    }
    if (aData->hasFormat(kFontIdsMimeType)) {
        // Fonts have no position within a group, so they must land on a row and not between two.
        if (!aTarget || aPos != gdpOn) return false;
        TGroupViewData shown;
        // Without a group view the source is described by a default TGroupViewData, as in Drop, so
        // both judge the same source.
        if (!fHost.CurrentGroupView(shown)) shown = {};
        const int valid = int(DecodeIds(aData->data(kFontIdsMimeType)).size());
        return FontDropAccepted(FontDropOperations(shown, *aTarget, valid), aCtrl);
    }
    return false;
}

bool TGroupsFrame::Drop(const QMimeData* aData, TGroupNode* aTarget, TGroupDropPos aPos, bool aCtrl) {
    // Checked again because the modifier or the tree may have changed since the last move event.
    // For fonts this also guarantees a target node.
    if (!CanDrop(aData, aTarget, aPos, aCtrl)) return false;
    const TGroupManagerReadyCallBack ready = TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this);
    if (aData->hasFormat(kGroupMimeType)) {
        fGroupManager.MoveGroup(DecodeIds(aData->data(kGroupMimeType))[0], aTarget->Item.GroupID, GroupMoveOp(aPos),
                                ready);
        return true;
    }
    foundation::TCardinalList ids = DecodeIds(aData->data(kFontIdsMimeType));
    if (ids.empty()) return false;
    TGroupViewData shown;
    if (!fHost.CurrentGroupView(shown)) shown = {};
    const uint32_t target = aTarget->Item.GroupID;
    const bool library = IsLibraryItem(aTarget->Item);
    // The target and the Ctrl key choose the path. A virtual group gets the fonts added, or moved
    // with Ctrl. A library folder gets the files copied, or moved with Ctrl if it is not a network
    // item. Ctrl on a network item falls through to MoveToGroup.
    if (!aCtrl && !library) {
        fGroupManager.AddToGroup(target, ids, ready);
        if (shown.GroupId == target) fHost.RefreshFontList();
    } else if (library && (!aCtrl || !IsNetworkItem(aTarget->Item))) {
        if (!fFontOperator) return false;
        const service::TFontOperation operation =
            !aCtrl ? service::foCopyFonts : shown.Recursive ? service::foMoveFontsRec : service::foMoveFonts;
        fFontOperator->BeginUpdate(operation);
        fFontOperator->AddFontIds(ids);
        // The source goes in before the target. It is named only if the shown group is a library
        // or network item; otherwise 0 is passed.
        fFontOperator->AddFontGroupId(shown.KeepInSync || shown.Networked ? shown.GroupId : 0);
        fFontOperator->AddFontGroupId(target);
        fFontOperator->EndUpdate();
    } else {
        fGroupManager.MoveToGroup(shown.GroupId, target, shown.Recursive, ids, ready);
        fHost.RefreshFontList();
    }
    return true;
}

// Offers delete for virtual groups and library roots only, matching DeleteFlow, which refuses
// sub-folders. Paste needs a group with a nonzero id and fonts on the clipboard.
void TGroupsFrame::GetSupportedActions(TCtrlActions& aActions) const {
    const TGroupItem* item = GetCurrentGroup();
    if (!item) return;
    if (item->GroupID != 0 && LX4ClipBoard().HasGroupFonts()) aActions.Include(caPaste);
    if (!IsLibraryItem(*item) || IsLibraryRoot(*item)) aActions.Include(caDelete);
}

// aHandled says that the panel takes care of this kind of action, not that something changed: it
// is also true when the user declines the deletion.
void TGroupsFrame::DoSupportedAction(TCtrlAction aAction, bool& aHandled) {
    aHandled = aAction == caPaste || aAction == caDelete;
    if (aAction == caPaste) PasteGroupFonts();
    if (aAction == caDelete) DeleteFlow();
}

void TGroupsFrame::PasteGroupFonts() {
    const TGroupItem* item = GetCurrentGroup();
    if (!item || item->GroupID == 0) return;
    foundation::TCardinalList ids;
    int32_t action = 0;
    uint32_t source = 0;
    LX4ClipBoard().PasteGetGroupFonts(ids, action, source);
    TGroupViewData shown;
    if (!fHost.CurrentGroupView(shown)) shown = {};
    // A copy leaves the source group as it is, while a cut takes the fonts out of the group
    // recorded on the clipboard. Any other action value leaves without refreshing the font list.
    if (action == gfaCopy)
        fGroupManager.AddToGroup(item->GroupID, ids, TGroupManagerReadyCallBack::Of<&TGroupsFrame::RequestReady>(this));
    else if (action == gfaCut)
        fGroupManager.MoveToGroup(source, item->GroupID, shown.Recursive, ids, TGroupManagerReadyCallBack());
    else
        return;
    fHost.RefreshFontList();
}

void TGroupsFrame::GroupChanged(uint32_t aSourceGroup, uint32_t aDestGroup) {
    TGroupViewData shown;
    const bool group = fHost.CurrentGroupView(shown);
    // The font list is refreshed only if the shown group is involved: a change from 5 to 9 matters
    // when 5 or 9 is shown. A source of 0xFFFFFFFF matches whichever nonzero group is shown, and a
    // source of 0 matches none. The tree is reloaded in each case.
    if (group && aSourceGroup != 0 &&
        (aSourceGroup == shown.GroupId || (aDestGroup != 0 && aDestGroup == shown.GroupId) ||
         (aSourceGroup == 0xFFFFFFFF && shown.GroupId != 0)))
        fHost.RefreshFontList();
    Loaded();
}

// --- dialogs ---

TNewGroupForm::TNewGroupForm(TNewGroupFormStyle aStyle, QWidget* aParent) : QDialog(aParent) {
    setObjectName("NewGroupForm");
    setWindowTitle(aStyle == fsNew ? "New Group" : "Edit Group");
    edGroupName = new QLineEdit(this);
    mmoDescription = new QPlainTextEdit(this);
    mmoDescription->setMinimumHeight(80);
    imgIcon = new QLabel(this);
    imgIcon->setFixedSize(20, 20);
    auto* select = new QPushButton("Select...", this);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(imgIcon);
    iconRow->addWidget(select);
    iconRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow("Group name", edGroupName);
    form->addRow("Description", mmoDescription);
    form->addRow("Icon", iconRow);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    btnOK->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edGroupName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(select, &QPushButton::clicked, this, [this] {
        // The picker works on the same numbering from 0 as fIconIndex, and the choice is taken
        // over only on OK.
        TSelectIconForm picker(this);
        picker.SetIconIndex(fIconIndex);
        if (picker.exec() == QDialog::Accepted) {
            fIconIndex = picker.GetIconIndex();
            UpdateControls();
        }
    });
    resize(360, 240);
    // Sets the starting state: the name is still empty, so OK is disabled until something other
    // than blanks is typed.
    UpdateControls();
}

void TNewGroupForm::UpdateControls() {
    btnOK->setEnabled(!edGroupName->text().trimmed().isEmpty());
    // Icon numbers 0 to 29 map to images 124 to 153. Number 29 gives 153; 30 would give 154 and
    // falls back to 124.
    const int image = fIconIndex + 124 > 153 ? 124 : fIconIndex + 124;
    imgIcon->setPixmap(OrganisingIcon(image).pixmap(16, 16));
}

// Expects an icon number counted from 0, so callers holding an image position must subtract 124
// first, as EditGroup does. A number outside 0 to 29 becomes 0: passing 130 unconverted would lose
// the icon.
void TNewGroupForm::FromGroupItem(const TGroupItem& aItem) {
    mmoDescription->setPlainText(QString::fromStdString(aItem.Comment));
    edGroupName->setText(QString::fromStdString(aItem.Name));
    fIconIndex = aItem.IconIndex >= 0 && aItem.IconIndex < 30 ? aItem.IconIndex : 0;
    // Setting the name above may already have updated the controls, but with the old icon number,
    // so the preview is refreshed here.
    UpdateControls();
}

// Writes just these three fields, with the icon counted from 0. The group id and the rest of the
// item stay as the caller supplied them.
void TNewGroupForm::ToGroupItem(TGroupItem& aItem) const {
    aItem.Comment = mmoDescription->toPlainText().toStdString();
    aItem.Name = edGroupName->text().toStdString();
    aItem.IconIndex = fIconIndex;
}

TSelectIconForm::TSelectIconForm(QWidget* aParent) : QDialog(aParent) {
    setObjectName("SelectIconForm");
    setWindowTitle("Select Group Icon");
    vstIcons = new QTableWidget(5, 6, this);
    vstIcons->horizontalHeader()->hide();
    vstIcons->verticalHeader()->hide();
    vstIcons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vstIcons->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vstIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    vstIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstIcons->setIconSize(QSize(24, 24));
    for (int r = 0; r < 5; ++r) {
        vstIcons->setRowHeight(r, 32);
        for (int c = 0; c < 6; ++c) {
            vstIcons->setColumnWidth(c, 32);
            auto* cell = new QTableWidgetItem;
            // Icons fill the grid row by row: row 1, column 2 shows 124 + 6 + 2 = 132, and the
            // last cell shows 124 + 24 + 5 = 153. SetIconIndex and GetIconIndex use the same six
            // columns, so a change to the grid must be made in all three.
            const int image = 124 + r * 6 + c;
            cell->setIcon(ResourceModule ? ResourceModule->GetScaledIcons(100, false).Icon(image > 153 ? 124 : image)
                                         : QIcon());
            vstIcons->setItem(r, c, cell);
        }
    }
    // Six columns and five rows of 32 pixels plus 2 for the frame, so the whole grid is visible
    // and the scroll bars can stay off.
    vstIcons->setFixedSize(6 * 32 + 2, 5 * 32 + 2);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vstIcons, 0, Qt::AlignHCenter);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(vstIcons, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
}

// Splits the number into a cell: 8 becomes row 1, column 2. Callers should pass 0 to 29, the range
// the grid covers.
void TSelectIconForm::SetIconIndex(int aIndex) {
    vstIcons->setCurrentCell(aIndex / 6, aIndex % 6);
    vstIcons->setFocus();
}

// The reverse of SetIconIndex: row 1, column 2 gives 8. With no current cell the row is -1 and the
// first icon, 0, is returned.
int TSelectIconForm::GetIconIndex() const {
    return vstIcons->currentRow() < 0 ? 0 : vstIcons->currentRow() * 6 + std::max(0, vstIcons->currentColumn());
}

} // namespace app
