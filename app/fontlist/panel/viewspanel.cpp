/*
 * Lists predefined and custom views in a two-section tree, shows the focused one in the font list
 * and offers to create, rename, edit and delete custom views. The lists are requested from the
 * view generator and come back through ViewListReady, where FillSection rebuilds the section
 * concerned. A change of focus runs through FocusChanged to the target, while rebuilding blocks
 * the tree's signals so that a reload does not switch the font list. Statistics events update the
 * font counts beside the predefined views.
 */
#include "app/fontlist/panel/viewspanel.h"
#include "app/fontlist/panel/viewdefinition.h"

#include "app/client/statistics.h"
#include "app/fontlist/panel/vieweditor.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"
#include "app/ui/tagmanagerform.h"
#include "service/db/virtualset.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// This role holds the node type and the next one the view's name; SetNode and NodeOf must agree on
// both.
constexpr int kNodeRole = Qt::UserRole + 1;

// An index outside the list, such as -1 for a name not found, gives a null icon instead of
// reaching into the image list.
QIcon IconAt(int aIndex) {
    if (!ResourceModule || aIndex < 0 || aIndex >= ResourceModule->ilIcons16.Count()) return {};
    return ResourceModule->ilIcons16.Icon(aIndex);
}

QIcon NamedIcon(const char* aName) { return ResourceModule ? IconAt(ResourceModule->ImageIndex(aName)) : QIcon(); }

// Data1 is the name handed to the target and the service; Caption is the text the user sees.
// Sections get no icon.
void SetNode(QTreeWidgetItem* aItem, const TViewsPanelNode& aNode) {
    aItem->setData(0, kNodeRole, QVariant::fromValue(int(aNode.NodeType)));
    aItem->setData(0, kNodeRole + 1, QString::fromStdString(aNode.Data1));
    aItem->setText(0, QString::fromStdString(aNode.Caption));
    if (aNode.NodeType != ntSection) aItem->setIcon(0, NamedIcon(ViewIconName(aNode.NodeType == ntSysView, aNode.Data1).c_str()));
    aItem->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// Builds the toolbar and tree, fills the replaceable dialog hooks and then asks for both lists.
// The sections stay empty until the replies come. aTarget, aStatistics and aShared may be null.
TViewsPanel::TViewsPanel(TLettrixViewGenerator& aViewGen, IViewTarget* aTarget, TLettrixStatistics* aStatistics,
                         TSharedModule* aShared, QWidget* aOwner)
    : QFrame(aOwner), fViewGen(aViewGen), fTarget(aTarget), fStatistics(aStatistics), fShared(aShared) {
    setObjectName("ViewsPanel");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbViewsPanel = new QToolBar(this);
    tbViewsPanel->setIconSize(QSize(16, 16));
    tbViewsPanel->setMovable(false);
    tbViewsPanel->setFloatable(false);
    auto makeAction = [this](const char* aCaption, const char* aHint, const char* aIcon, bool aEnabled) {
        auto* action = new QAction(NamedIcon(aIcon), aCaption, this);
        action->setToolTip(aHint);
        action->setStatusTip(aHint);
        action->setEnabled(aEnabled);
        return action;
    };
    acNewuserView = makeAction("&New View", "Create a custom view", "New-View", true);
    // The three actions that need a custom view start disabled; alViewActionsUpdate enables them
    // once one is focused.
    acDeleteView = makeAction("&Delete View", "Delete view", "Delete-Red_16x16.scale-100", false);
    acEditView = makeAction("&Edit View", "Edit view", "Edit", false);
    acRenameView = makeAction("&Rename View", "Rename view", "Text-Editor", false);
    // A null entry stands for a separator. The casts to void give both branches of the conditional
    // the same type.
    for (QAction* a : {acNewuserView, (QAction*)nullptr, acRenameView, acEditView, (QAction*)nullptr, acDeleteView})
        a ? (void)tbViewsPanel->addAction(a) : (void)tbViewsPanel->addSeparator();
    pmPopupMenu = new QMenu(this);
    for (QAction* a : {acNewuserView, (QAction*)nullptr, acRenameView, acEditView, (QAction*)nullptr, acDeleteView})
        a ? (void)pmPopupMenu->addAction(a) : (void)pmPopupMenu->addSeparator();
    connect(acNewuserView, &QAction::triggered, this, [this] { NewView(); });
    connect(acEditView, &QAction::triggered, this, [this] { EditView(); });
    connect(acDeleteView, &QAction::triggered, this, [this] { DeleteView(); });
    connect(acRenameView, &QAction::triggered, this, [this] { RenameView(); });
    layout->addWidget(tbViewsPanel);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line);

    vdtViews = new QTreeWidget(this);
    vdtViews->setObjectName("vdtViews");
    vdtViews->setFrameShape(QFrame::NoFrame);
    vdtViews->setColumnCount(2);
    vdtViews->header()->hide();
    vdtViews->header()->setStretchLastSection(false);
    vdtViews->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    vdtViews->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    vdtViews->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    vdtViews->setContextMenuPolicy(Qt::CustomContextMenu);
    vdtViews->setIconSize(QSize(16, 16));
    layout->addWidget(vdtViews);
    connect(vdtViews, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& aPos) {
        // The actions work on the current item, so a right click moves it first. On an empty spot
        // it stays where it was.
        if (QTreeWidgetItem* item = vdtViews->itemAt(aPos)) vdtViews->setCurrentItem(item);
        // Needed as well as the currentItemChanged handler, which stays silent when the clicked
        // item was already current.
        alViewActionsUpdate();
        pmPopupMenu->popup(vdtViews->viewport()->mapToGlobal(aPos));
    });
    connect(vdtViews, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aItem) {
        FocusChanged(aItem);
        alViewActionsUpdate();
    });
    vdtViews->installEventFilter(this);

    fSysNode = new QTreeWidgetItem(vdtViews);
    SetNode(fSysNode, {ntSection, "Predefined Views", ""});
    fUsrNode = new QTreeWidgetItem(vdtViews);
    SetNode(fUsrNode, {ntSection, "Custom Views", ""});
    for (QTreeWidgetItem* section : {fSysNode, fUsrNode}) {
        QFont bold = section->font(0);
        bold.setBold(true);
        section->setFont(0, bold);
    }

    // With a shared module the question goes through ConfirmAction; without one a plain message
    // box asks.
    ConfirmDelete = [this] {
        return fShared ? fShared->ConfirmAction("deleteuserview", "Confirm delete view",
                                                "Are you sure you want to delete this view?")
                       : QMessageBox::question(this, "Confirm delete view",
                                               "Are you sure you want to delete this view?") == QMessageBox::Yes;
    };
    ShowError = [this](const std::string& aText) { QMessageBox::critical(this, "Lettrix", QString::fromStdString(aText)); };
    RunModal = [](QDialog& aDialog) { return aDialog.exec(); };
    RunRename = [](QDialog& aDialog) { return aDialog.exec(); };

    // Stamped so that StatisticsChanged can tell how long the predefined list has been awaited.
    fSysRequested = std::chrono::steady_clock::now();
    // Both requests share one callback; the section number in the reply tells them apart.
    fViewGen.RequestViewList(ListCallBack(), tglSystem);
    fViewGen.RequestViewList(ListCallBack(), tglUser);
    if (fStatistics) {
        // Read once now, since the listener reports later events and the first list may need the
        // counts before that.
        fFontCountActive = fStatistics->ActiveCount();
        fFontCountLibrary = fStatistics->FontCount();
        fStatisticsListener = fStatistics->AddEventListener([this](TLettrixStatistics&) { StatisticsChanged(); });
    }
}

// The listener and the callback both point at this panel, so both are withdrawn before it goes.
// The statistics object has to outlive the panel.
TViewsPanel::~TViewsPanel() {
    if (fStatistics) fStatistics->RemoveEventListener(fStatisticsListener);
    fViewGen.AbortRequests(ListCallBack());
}

// Reloads the custom views alone; the predefined section stays as it is.
void TViewsPanel::Refresh() { fViewGen.RequestViewList(ListCallBack(), tglUser); }

// A null item gives a default node, so callers can pass Focused() without checking it.
TViewsPanelNode TViewsPanel::NodeOf(QTreeWidgetItem* aItem) const {
    if (!aItem) return {};
    return {TViewPanelNodeType(aItem->data(0, kNodeRole).toInt()), aItem->text(0).toStdString(),
            aItem->data(0, kNodeRole + 1).toString().toStdString()};
}

QTreeWidgetItem* TViewsPanel::Focused() const { return vdtViews->currentItem(); }

// Takes both sets out of the reply; the static one lives until the end of this call, and the
// dynamic one is not used. Section values other than the two known ones change nothing in the
// tree.
void TViewsPanel::ViewListReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
    aAccepted = true;
    std::unique_ptr<service::TVirtualResultSet> set = aParms.TakeStaticSet();
    aParms.TakeDynamicSet();
    const uint8_t section = aParms.Params().BParams[0];
    if (section == tglSystem) {
        FillSection(set.get(), ntSysView, fSysNode);
        // With no current item yet, the panel starts on the first predefined view. A later reply
        // leaves the user's focus alone.
        if (!Focused()) FocusFirstPredefined();
    } else if (section == tglUser) {
        FillSection(set.get(), ntUserView, fUsrNode);
    }
}

// Rebuilds a section from scratch. A null set leaves it empty.
void TViewsPanel::FillSection(service::TVirtualResultSet* aSet, TViewPanelNodeType aType, QTreeWidgetItem* aSection) {
    // Removing the current item would otherwise emit currentItemChanged and switch the font list
    // in the middle of the rebuild.
    const QSignalBlocker block(vdtViews);
    const bool focusInside = Focused() && Focused()->parent() == aSection;
    // Copied before the children are deleted, because the focused item is among them. The items
    // are matched by this name, not by pointer.
    const std::string focusedName = focusInside ? NodeOf(Focused()).Data1 : std::string();
    qDeleteAll(aSection->takeChildren());
    QTreeWidgetItem* refocus = nullptr;
    if (aSet) {
        aSet->Rewind();
        service::TDBRow* row = nullptr;
        while (aSet->FetchRow(row)) {
            // Field 1 is the display name and field 0 the name the service knows.
            if (aType == ntUserView && !ListedViewName(row->GetFieldByIndex(1)->GetAsWideString())) continue;
            auto* item = new QTreeWidgetItem(aSection);
            SetNode(item, {aType, row->GetFieldByIndex(1)->GetAsWideString(), row->GetFieldByIndex(0)->GetAsWideString()});
            // CountText reads the node back from the item, so SetNode has to come first.
            item->setText(1, QString::fromStdString(CountText(item)));
            if (focusInside && NodeOf(item).Data1 == focusedName) refocus = item;
        }
    }
    aSection->setExpanded(true);
    // The focus stays on the same view when it is still listed; without it, on the section.
    if (focusInside) vdtViews->setCurrentItem(refocus ? refocus : aSection);
    // Set by DeleteView. The deleted view is no longer there to return to, so the focus goes to
    // the first predefined view.
    if (fDeletingView) {
        fDeletingView = false;
        FocusFirstPredefined();
    }
}

// The explicit calls are needed because FillSection gets here with the tree's signals blocked, so
// setCurrentItem alone would update neither the font list nor the actions. Without predefined
// views the focus stays put.
void TViewsPanel::FocusFirstPredefined() {
    if (fSysNode->childCount() == 0) return;
    vdtViews->clearSelection();
    vdtViews->setCurrentItem(fSysNode->child(0));
    FocusChanged(fSysNode->child(0));
    alViewActionsUpdate();
}

// Two predefined views have a count: with 120 active fonts, "%active%" gives "120". Other views
// and the sections get an empty text.
std::string TViewsPanel::CountText(QTreeWidgetItem* aItem) const {
    const TViewsPanelNode node = NodeOf(aItem);
    if (node.NodeType != ntSysView) return {};
    if (node.Data1 == "%active%") return std::to_string(fFontCountActive);
    if (node.Data1 == "%library%") return std::to_string(fFontCountLibrary);
    return {};
}

// Focusing a section heading shows nothing new; the font list keeps its view.
void TViewsPanel::FocusChanged(QTreeWidgetItem* aItem) {
    const TViewsPanelNode node = NodeOf(aItem);
    if ((node.NodeType == ntSysView || node.NodeType == ntUserView) && fTarget)
        fTarget->SetNamedView(node.Caption, node.Data1, false);
}

// Predefined views and section headings cannot be edited, renamed or deleted.
void TViewsPanel::alViewActionsUpdate() {
    const bool custom = NodeOf(Focused()).NodeType == ntUserView;
    acEditView->setEnabled(custom);
    acDeleteView->setEnabled(custom);
    acRenameView->setEnabled(custom);
}

// Runs for a non-null fStatistics, since the constructor registers it in that case alone.
void TViewsPanel::StatisticsChanged() {
    // Asks again when the predefined list is still empty. Renewing the stamp spaces the attempts:
    // after a request at 0 s, an event at 2 s does nothing, one at 4 s asks again, and the next
    // attempt has to wait until after 7 s.
    if (fSysNode->childCount() == 0 && std::chrono::steady_clock::now() - fSysRequested > std::chrono::seconds(3)) {
        fSysRequested = std::chrono::steady_clock::now();
        fViewGen.RequestViewList(ListCallBack(), tglSystem);
    }
    fFontCountActive = fStatistics->ActiveCount();
    fFontCountLibrary = fStatistics->FontCount();
    for (int i = 0; i < fSysNode->childCount(); ++i)
        fSysNode->child(i)->setText(1, QString::fromStdString(CountText(fSysNode->child(i))));
}

// Compares with the captions now in the tree, so views that FillSection skipped are not
// considered.
bool TViewsPanel::CustomViewExists(const std::string& aName) const {
    std::vector<std::string> names;
    for (int i = 0; i < fUsrNode->childCount(); ++i) names.push_back(fUsrNode->child(i)->text(0).toStdString());
    return ViewNameExists(names, aName);
}

// The rename dialog's check. A blank name is refused silently, a taken one with a message.
bool TViewsPanel::IsValidViewName(const std::string& aName) {
    // A blank name names nothing; the save dialog refuses it too.
    if (QString::fromStdString(aName).trimmed().isEmpty()) return false;
    if (!CustomViewExists(aName)) return true;
    ShowError("\"" + aName + "\" already exists, please choose a different name.");
    return false;
}

void TViewsPanel::NewView() {
    // Selected, not focused: the focused view is the one to bring back when nothing is saved.
    vdtViews->clearSelection();
    // Selecting does not change the current item, so FocusChanged does not run and Focused() still
    // returns the earlier view.
    fUsrNode->setSelected(true);
    TViewEditorForm editor(fViewGen, fTarget, nullptr);
    if (OnEditorShown) OnEditorShown(editor);
    RunModal(editor);
    // A new editor has no name until it stores a view, so a non-empty one means something was
    // saved. The search finds the view if the reload has already listed it; otherwise the focus
    // stays.
    if (!editor.EditingView().empty()) {
        for (int i = 0; i < fUsrNode->childCount(); ++i)
            if (fUsrNode->child(i)->text(0).toStdString() == editor.EditingView()) {
                vdtViews->clearSelection();
                vdtViews->setCurrentItem(fUsrNode->child(i));
                break;
            }
    } else {
        // The editor may have shown unsaved results in the font list; this brings the focused view
        // back.
        FocusChanged(Focused());
    }
}

// The action's state is not relied on: the type is checked again here, as in DeleteView and
// RenameView.
void TViewsPanel::EditView() {
    const TViewsPanelNode node = NodeOf(Focused());
    if (node.NodeType != ntUserView) return;
    TViewEditorForm editor(fViewGen, fTarget, nullptr);
    // Set before the request, because the reply's SourceReady is what ends the wait state.
    editor.SetWaitState(true);
    fViewGen.RequestViewSource(editor.SourceCallBack(), node.Data1);
    if (OnEditorShown) OnEditorShown(editor);
    RunModal(editor);
    // The user may close the editor before the source has come; the editor is about to be
    // destroyed, so its request is withdrawn.
    fViewGen.AbortRequests(editor.SourceCallBack());
}

void TViewsPanel::DeleteView() {
    const TViewsPanelNode node = NodeOf(Focused());
    // The type is tested first, so the question does not appear for a predefined view or a
    // heading.
    if (node.NodeType != ntUserView || !ConfirmDelete()) return;
    // Set before the request so that the list refill that follows finds it and moves the focus.
    fDeletingView = true;
    fViewGen.DeleteView(ListCallBack(), node.Data1);
}

void TViewsPanel::RenameView() {
    const TViewsPanelNode node = NodeOf(Focused());
    if (node.NodeType != ntUserView) return;
    // The dialog gets the check as a function, so a blank or taken name can be refused while it is
    // still open.
    TRenameTagForm dialog([this](const std::string& aName) { return IsValidViewName(aName); }, this);
    dialog.Initialize(node.Caption, "View");
    if (RunRename(dialog) == QDialog::Accepted)
        fViewGen.RenameView(ListCallBack(), node.Caption, dialog.TagName());
}

// The zero timer lets Qt finish the focus change first. Focused() is read when the timer fires, so
// a click that also picks another view shows that one. The event is passed on, not consumed.
bool TViewsPanel::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Entering the panel shows its focused view again (the font list may show another by now).
    if (aWatched == vdtViews && aEvent->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { FocusChanged(Focused()); });
    return QFrame::eventFilter(aWatched, aEvent);
}

} // namespace app
