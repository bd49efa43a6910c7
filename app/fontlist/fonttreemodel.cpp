/*
 * Puts the font tree on screen through Qt's tree view. The TVirtualFontTreeView holds nodes,
 * selection, expansion, sorting and scroll offset; the model hands Qt indexes that carry node
 * numbers, and the delegate passes cells to the widget's PaintCell. User actions reach the tree
 * through Qt's signals and event handlers, and the tree answers through its hooks, of which
 * OnStructureChanged resets the model and copies the tree's state into the view. During that copy
 * fSyncing keeps the view's signals from being written back. Previews are requested on a timer and
 * drawn within a time budget per paint.
 */
#include "app/fontlist/fonttreemodel.h"

#include "app/fontlist/fontdrag.h"
#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/fonttexts.h"
#include "app/preview/previewline.h"

#include "foundation/exceptionhandler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <cmath>

namespace app {

// ---- model

TFontTreeModel::TFontTreeModel(TVirtualFontTreeView& aTree, QObject* aParent)
    : QAbstractItemModel(aParent), fTree(aTree) {}

// The internal id of an index is the node's number in the tree, so an index can be turned back
// into its node without its row. Rows count the shown children alone, which means an index goes
// stale once the tree's structure changes.
QModelIndex TFontTreeModel::index(int aRow, int aColumn, const QModelIndex& aParent) const {
    const auto& rows = fTree.ShownChildren(NodeOf(aParent));
    if (aRow < 0 || aRow >= int(rows.size()) || aColumn < 0 || aColumn >= kColumnCount) return {};
    return createIndex(aRow, aColumn, quintptr(rows[size_t(aRow)]));
}

// A negative node stands for the invisible root and gives an invalid index; parent() relies on
// this for the rows at the top level.
QModelIndex TFontTreeModel::IndexOf(int32_t aNode, int aColumn) const {
    if (aNode < 0 || size_t(aNode) >= fTree.NodeCount()) return {};
    return createIndex(fTree.RowOf(aNode), aColumn, quintptr(aNode));
}

QModelIndex TFontTreeModel::parent(const QModelIndex& aChild) const {
    const int32_t node = NodeOf(aChild);
    if (node < 0) return {};
    return IndexOf(fTree.ParentOf(node));
}

int TFontTreeModel::rowCount(const QModelIndex& aParent) const {
    // Qt expects children under column 0 only. The validity test comes first because an invalid
    // index, the root, has column -1 and must still report the top rows.
    if (aParent.isValid() && aParent.column() != 0) return 0;
    const int32_t node = NodeOf(aParent);
    if (node >= 0 && fTree.KindOf(node) == TNodeKind::nkFont) return 0;
    return int(fTree.ShownChildren(node).size());
}

int TFontTreeModel::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

bool TFontTreeModel::hasChildren(const QModelIndex& aParent) const {
    return rowCount(aParent) > 0;
}

// Answers the display text alone; fonts, colours and alignment are decided in PaintCell, not by
// roles.
QVariant TFontTreeModel::data(const QModelIndex& aIndex, int aRole) const {
    if (!aIndex.isValid() || aRole != Qt::DisplayRole) return {};
    return QString::fromStdString(fTree.CellText(NodeOf(aIndex), aIndex.column()));
}

QVariant TFontTreeModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= kColumnCount) return {};
    if (aRole == Qt::DisplayRole) return QString(ColumnDef(aSection).Caption);
    if (aRole == Qt::TextAlignmentRole) {
        switch (ColumnDef(aSection).CaptionAlign) {
        case TColumnAlign::caCentre: return int(Qt::AlignCenter);
        case TColumnAlign::caRight: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

QStringList TFontTreeModel::mimeTypes() const {
    return {kFontIdsMimeType};
}

// The ids come from the tree's own selection, not from the indexes passed in. With no ids the
// result is null, on which Qt starts no drag; otherwise the caller owns the returned object.
QMimeData* TFontTreeModel::mimeData(const QModelIndexList&) const {
    foundation::TCardinalList ids;
    fTree.GetSelectedFontIds(&ids, 0, true);
    if (ids.empty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(kFontIdsMimeType, EncodeIds(ids));
    return data;
}

Qt::ItemFlags TFontTreeModel::flags(const QModelIndex& aIndex) const {
    // The invalid index is the empty area below the rows, which takes drops as well.
    if (!aIndex.isValid()) return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // A font row never has rows under it: the view's layout of every row asks it nothing more.
    return fTree.KindOf(NodeOf(aIndex)) == TNodeKind::nkFont ? flags | Qt::ItemNeverHasChildren : flags;
}

// A reset makes the view forget its expanded rows, selection, current row and spanned rows, so
// Rebuilt follows it with SyncFromTree to put them back.
void TFontTreeModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TFontTreeModel::Refresh() {
    // The range spans the rows of the top level, and an empty tree emits nothing because index(0,
    // 0) would be invalid.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

// ---- delegate

void TFontTreeDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                              const QModelIndex& aIndex) const {
    // The cell goes first since PaintCell fills the whole rectangle with its background and would
    // cover the grid lines.
    fWidget.PaintCell(*aPainter, aOption, aIndex);
    // The grid lines the options switch on, in the toolkit's grid colour.
    const TVirtualFontTreeView& tree = fWidget.Tree();
    if (!tree.HorzGridLines && !tree.VertGridLines) return;
    const QColor color = QColor::fromRgba(
        uint(fWidget.style()->styleHint(QStyle::SH_Table_GridLineColor, &aOption, &fWidget)));
    const QRect& cell = aOption.rect;
    if (aPainter->deviceTransform().type() <= QTransform::TxTranslate) {
        // Unscaled, a one-pixel line is a one-pixel rectangle, pixel for pixel, filled in a tenth of
        // the time a line takes to stroke.
        if (tree.HorzGridLines) aPainter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), color);
        if (tree.VertGridLines) aPainter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), color);
        return;
    }
    // Under a scaling or rotating transform the lines are stroked instead, and the pen is put back
    // for the next cell.
    aPainter->save();
    aPainter->setPen(color);
    if (tree.HorzGridLines) aPainter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (tree.VertGridLines) aPainter->drawLine(cell.topRight(), cell.bottomRight());
    aPainter->restore();
}

QSize TFontTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& aIndex) const {
    // The width is what sizing a column to its contents (a double click on a divider) takes.
    const QFont rowFont = fWidget.font();
    QFont familyFont = rowFont;
    // Family rows are measured in bold because PaintCell draws their names in bold; NodeWidth says
    // through aBold which of the two metrics a text needs.
    familyFont.setBold(true);
    const QFontMetrics rowMetrics(rowFont), familyMetrics(familyFont);
    const int width = fWidget.Tree().NodeWidth(
        TFontTreeModel::NodeOf(aIndex), aIndex.column(), [&](const std::string& aText, bool aBold) {
            return (aBold ? familyMetrics : rowMetrics).horizontalAdvance(QString::fromStdString(aText));
        });
    // The height does not depend on the row, which is what setUniformRowHeights requires.
    return {width, fWidget.FontNodeHeight()};
}

// ---- header popup

namespace {

// A null owner fails here too, as the cast then gives null. The constructor calls this while it
// builds the QMenu base, so a wrong owner throws before any part of the menu exists.
QTreeView* TreeOwner(QObject* aOwner) {
    auto* tree = qobject_cast<QTreeView*>(aOwner);
    if (!tree)
        throw foundation::Exception(
            "TVirtualTreeViewHeaderPopup can only be used on TBaseVirtualTrees and it's descendants!");
    return tree;
}

} // namespace

TVirtualTreeViewHeaderPopup::TVirtualTreeViewHeaderPopup(QObject* aOwner)
    : QMenu(TreeOwner(aOwner)), fTreeView(TreeOwner(aOwner)) {
    QHeaderView* header = fTreeView->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, header](const QPoint& aPos) { popup(header->viewport()->mapToGlobal(aPos)); });
    // The entries are made anew at each showing, so the check marks follow columns hidden or shown
    // by other means in the meantime.
    connect(this, &QMenu::aboutToShow, this, [this] { Rebuild(); });
}

void TVirtualTreeViewHeaderPopup::Rebuild() {
    // Clearing also deletes the actions the menu owns, and their connections with them, so no old
    // entry can fire.
    clear();
    QAbstractItemModel* model = fTreeView->model();
    const int columns = model ? model->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        QAction* item = addAction(model->headerData(c, Qt::Horizontal).toString());
        item->setCheckable(true);
        item->setChecked(!fTreeView->isColumnHidden(c));
        // The captured number is the logical column, which stays the same when the user moves
        // columns around.
        connect(item, &QAction::triggered, this, [this, c] { ColumnClicked(c); });
    }
    if (fOnRestoreColumns) {
        addSeparator();
        connect(addAction("Restore Columns"), &QAction::triggered, this, [this] { fOnRestoreColumns(); });
    }
}

// A hidden column is always shown again; a visible one is hidden only while at least two are
// visible. With one left the click changes nothing, and the check mark is corrected by the next
// Rebuild.
void TVirtualTreeViewHeaderPopup::ColumnClicked(int aColumn) {
    if (fTreeView->isColumnHidden(aColumn)) {
        fTreeView->setColumnHidden(aColumn, false);
    } else {
        const int columns = fTreeView->model()->columnCount();
        int visible = 0;
        for (int c = 0; c < columns; ++c) visible += fTreeView->isColumnHidden(c) ? 0 : 1;
        // The last visible column stays.
        if (visible >= 2) fTreeView->setColumnHidden(aColumn, true);
    }
    // The menu works on any QTreeView, and only a font tree is told of the change. The -1 says
    // that no single column's width was dragged.
    if (auto* fontTree = dynamic_cast<TFontTreeWidget*>(fTreeView)) fontTree->AfterColumnWidthTracking(-1);
}

// ---- widget

namespace {

// Gives the horizontal part only; drawText in PaintCell adds the vertical centring.
Qt::Alignment AlignmentOf(TColumnAlign aAlign) {
    switch (aAlign) {
    case TColumnAlign::caCentre: return Qt::AlignHCenter;
    case TColumnAlign::caRight: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

} // namespace

TFontTreeWidget::TFontTreeWidget(QWidget* aParent) : QTreeView(aParent) {
    fModel = std::make_unique<TFontTreeModel>(fTree);
    fDelegate = std::make_unique<TFontTreeDelegate>(*this);
    // The model comes before the header and selection set-up: the header has no sections to size
    // until a model supplies columns, and setModel creates the selection model that the
    // connections below attach to. Setting another model later would leave those connections on
    // the old one.
    setModel(fModel.get());
    setItemDelegate(fDelegate.get());
    // Every row gets the font row's height, so a view of 100,000 fonts lays out without measuring.
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    // Qt draws no branches and adds no indent; PaintCell draws the arrows and shifts the content
    // itself, and mousePressEvent finds clicks on the arrows.
    setIndentation(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(true);
    setAcceptDrops(true);
    setDragEnabled(true);
    setFrameShape(QFrame::NoFrame);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    // The type column's default width is below the style's own minimum.
    header()->setMinimumSectionSize(10);
    // Done before sectionResized is connected, so the starting widths are not taken for a width
    // the user dragged.
    for (int c = 0; c < kColumnCount; ++c) {
        header()->resizeSection(c, ColumnDef(c).Width);
        header()->setSectionHidden(c, !ColumnDef(c).Visible);
    }
    header()->setSectionsMovable(true);
    // The column the list is sorted by shows its arrow; the tree sorts, not the toolkit.
    header()->setSortIndicatorShown(true);
    fHeaderPopup = new TVirtualTreeViewHeaderPopup(this);
    fHeaderPopup->fOnRestoreColumns = [this] { ReInitializeColumns(); };
    // A width reaches the panel once the user lets go of the divider (or double-clicked it).
    connect(header(), &QHeaderView::sectionResized, this, [this](int aColumn) {
        if (!fColumnsUpdating) fTrackedColumn = aColumn;
    });
    connect(header(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int aColumn) {
        // Fitting the column changes its width and so may have set fTrackedColumn; clearing it
        // here keeps the mouse release that follows from reporting the same column again.
        fTrackedColumn = -1;
        AfterColumnWidthTracking(aColumn);
    });
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        if (!fColumnsUpdating && OnHeaderDragged) OnHeaderDragged();
    });
    header()->viewport()->installEventFilter(this);
    RatingImages = DefaultRatingImages(16);
    // The timer fires once per start, so a start is needed after each change that may bring other
    // rows into view: scrolling, resizing, a new row height or an invalidated cache.
    fPreviewTimer.setSingleShot(true);
    fPreviewTimer.setInterval(200);
    connect(&fPreviewTimer, &QTimer::timeout, this, [this] { RequestPreviews(); });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int aColumn) {
        fTree.HeaderClick(aColumn);
        UpdateSortIndicator();
        if (currentIndex().isValid()) scrollTo(currentIndex());
    });
    // Expansion by the user is passed to the tree; expansion that SyncFromTree copies from the
    // tree is not sent back to it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!fSyncing) fTree.SetExpanded(TFontTreeModel::NodeOf(i), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!fSyncing) fTree.SetExpanded(TFontTreeModel::NodeOf(i), false);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (fSyncing) return;
        // The tree is brought up to date before the listener runs, so a listener that asks the
        // tree for the selection gets the new one.
        SelectionToTree();
        if (OnSelectionChange) OnSelectionChange();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& aCurrent) {
        if (fSyncing) return;
        fTree.SetFocusedNode(TFontTreeModel::NodeOf(aCurrent));
        if (fTree.ScrollFocusChange() && aCurrent.isValid()) scrollTo(aCurrent);
    });
    // These hooks capture this widget and are cleared in the destructor; a hook added here has to
    // be cleared there as well.
    fTree.OnStructureChanged = [this] { Rebuilt(); };
    fTree.OnInvalidate = [this] { viewport()->update(); };
    fTree.OnRepaintNode = [this](int32_t) { viewport()->update(); };
    fTree.OnStartPreviewTimer = [this] { StartPreviewTimer(); };
    // Cached bitmaps no longer match after a full invalidation, so they are dropped before the
    // repaint draws the rows anew.
    fTree.OnInvalidateFull = [this] {
        fPreviewCache.Clear();
        StartPreviewTimer();
        viewport()->update();
    };
    fTree.OnZoomChange = [this] { UpdateRowHeights(); };
    // Row heights, text margin and resolution are set here for the first time, as sizeHint and
    // PaintCell read them.
    UpdateRowHeights();
    // A row drawn before its face's file was known shows its placeholder until then.
    fFacesReadListener = AddFontFacesReadListener([this] { viewport()->update(); });
}

// The listener and the hooks all capture this widget. They are detached before its members are
// destroyed, so that no late call reaches a widget that is half gone.
TFontTreeWidget::~TFontTreeWidget() {
    RemoveFontFacesReadListener(fFacesReadListener);
    fTree.OnStructureChanged = nullptr;
    fTree.OnInvalidate = nullptr;
    fTree.OnRepaintNode = nullptr;
    fTree.OnStartPreviewTimer = nullptr;
    fTree.OnInvalidateFull = nullptr;
    fTree.OnZoomChange = nullptr;
}

// Puts order, widths and visibility back to the column definitions. Widths are defined for 96
// pixels per inch: a width of 100 becomes 150 at 144.
void TFontTreeWidget::ReInitializeColumns() {
    const int ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Each step below emits header signals; the flag keeps them from counting as the user's doing,
    // and one call with -1 at the end reports the whole change.
    fColumnsUpdating = true;
    QHeaderView* h = header();
    for (int c = 0; c < kColumnCount; ++c) {
        // Going upwards, columns 0 to c-1 are already in place, so column c can only move left and
        // does not disturb them.
        h->moveSection(h->visualIndex(c), c);
        h->resizeSection(c, int(std::lround(double(ColumnDef(c).Width) * ppi / 96.0)));
        setColumnHidden(c, !ColumnDef(c).Visible);
    }
    fColumnsUpdating = false;
    AfterColumnWidthTracking(-1);
}

bool TFontTreeWidget::eventFilter(QObject* aObject, QEvent* aEvent) {
    // Only a divider dragged between a press and its release counts as the user's width tracking.
    if (aObject == header()->viewport() && aEvent->type() == QEvent::MouseButtonPress) fTrackedColumn = -1;
    if (aObject == header()->viewport() && aEvent->type() == QEvent::MouseButtonRelease && fTrackedColumn >= 0) {
        const int column = fTrackedColumn;
        // Cleared before the report, so the same drag cannot be reported twice.
        fTrackedColumn = -1;
        AfterColumnWidthTracking(column);
    }
    // The filter only watches: the header still gets every event.
    return QTreeView::eventFilter(aObject, aEvent);
}

// The order matters: the reset empties the view, the copy fills it again from the tree. Without
// fSyncing the selection and expansion signals on the way would write half-restored state into the
// tree, and SelectionToTree would even clear its selection first.
void TFontTreeWidget::Rebuilt() {
    fSyncing = true;
    fModel->Reset();
    SyncFromTree();
    fSyncing = false;
    UpdateSortIndicator();
}

void TFontTreeWidget::UpdateSortIndicator() {
    const int column = fTree.SortColumn();
    // With no valid sort column the section -1 takes the arrow away.
    if (column < 0 || column >= kColumnCount) {
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header()->setSortIndicator(column, fTree.SortDirection() == TSortDirection::sdAscending
                                           ? Qt::AscendingOrder
                                           : Qt::DescendingOrder);
}

// Copies spans, expansion, selection, focus and scroll offset from the tree into the freshly reset
// view. Deleted and filtered-out nodes are skipped because they have no row to apply anything to.
void TFontTreeWidget::SyncFromTree() {
    QItemSelection selection;
    for (size_t i = 0; i < fTree.NodeCount(); ++i) {
        const int32_t node = int32_t(i);
        if (fTree.IsDeleted(node) || !fTree.IsVisible(node)) continue;
        const TNodeKind kind = fTree.KindOf(node);
        // A category's caption runs across all columns; the empty parent index is right because
        // categories sit at the top level.
        if (kind == TNodeKind::nkCategory) setFirstColumnSpanned(fTree.RowOf(node), {}, true);
        if (kind != TNodeKind::nkFont && fTree.IsExpanded(node)) setExpanded(fModel->IndexOf(node), true);
        if (fTree.IsSelected(node)) {
            const QModelIndex first = fModel->IndexOf(node, 0);
            // The range covers every column, as the view selects by rows; the ranges are collected
            // and applied in one go, which emits one change instead of one per row.
            selection.select(first, first.siblingAtColumn(kColumnCount - 1));
        }
    }
    // The tree's offset wins over the scrolling to the focused row that setting it does, and it
    // needs the rows laid out first: before that the scroll range is empty and takes only 0.
    const int32_t offset = fTree.OffsetY();
    // The offset was read before this point since a scroll set off from here on runs
    // scrollContentsBy, which overwrites the tree's offset with the bar's value.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (fTree.FocusedNode() >= 0)
        selectionModel()->setCurrentIndex(fModel->IndexOf(fTree.FocusedNode()), QItemSelectionModel::NoUpdate);
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(offset);
    // The bar limits a value to its range, so when the list became shorter the tree takes over the
    // offset that was really reached.
    fTree.SetOffsetY(verticalScrollBar()->value());
}

// Replaces the tree's selection by the view's. Each range has its own parent, and column 0 is
// enough to find the node because whole rows are selected.
void TFontTreeWidget::SelectionToTree() {
    fTree.ClearSelection();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            fTree.SetSelected(TFontTreeModel::NodeOf(fModel->index(row, 0, range.parent())), true);
}

// Works out the row heights and the margin from the widget's font, the preview size and the
// screen's resolution. It has to run again when one of these changes, as OnZoomChange makes it do.
void TFontTreeWidget::UpdateRowHeights() {
    const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    fTree.PixelsPerInch = ppi;
    // Scales a length meant for 96 pixels per inch: 20 stays 20 there and becomes 30 at 144.
    auto s = [&](int aPixels) { return int(std::lround(double(aPixels) * ppi / 96.0)); };
    const QFontMetrics rowMetrics(font());
    const int defaultHeight = std::max(rowMetrics.boundingRect("VFIOGORTJ$tgkfdvs4~##)MF_=").height() + s(2), s(20));
    fTree.TextMargin = s(4);
    QFont preview = font();
    // Qt accepts point sizes above 0 only, hence the lower limit of 1 for a small zoom factor.
    preview.setPointSize(std::max(1, int(std::lround(fTree.PreviewSize() * fTree.SizeFactor()))));
    const int previewHeight = QFontMetrics(preview).boundingRect("ABCDEFGHIJKLMNOPQRSTUVWXYZ").height();
    // With previews on, the row follows the preview size, else the row font; in both cases it is
    // at least 20 scaled pixels high.
    fFontNodeHeight = std::max(fTree.PreviewVisible ? previewHeight : defaultHeight, s(20));
    QFont category = font();
    // The same two points are added where PaintCell draws a category, so height and text have to
    // be changed together.
    category.setPointSizeF(category.pointSizeF() + 2);
    fCategoryNodeHeight =
        std::max(QFontMetrics(category).boundingRect("ABCDEFGHIJKLMNOPQRSTUVWXYZ").height() + s(2), s(20));
    // The layout takes the new height at once.
    scheduleDelayedItemsLayout();
    StartPreviewTimer();
}

// Asks the font cache for the faces of the rows from the top of the viewport on. It reads the
// visible index order, so it must run after the layout is up to date.
void TFontTreeWidget::RequestPreviews() {
    fPreviewTimer.stop();
    if (!fTree.PreviewVisible || !fFontCache) return;
    // About three viewports of rows, so that scrolling a little finds its previews ready: 600
    // pixels with rows of 20 give 1800 / 20 + 1 = 91 rows.
    const int rows = 3 * std::max(1, viewport()->height()) / std::max(1, fFontNodeHeight) + 1;
    QModelIndex index = indexAt(QPoint(1, 0));
    for (int i = 0; i < rows && index.isValid(); ++i, index = indexBelow(index)) {
        const TTreeNode& node = fTree.Node(TFontTreeModel::NodeOf(index));
        if (node.Kind == TNodeKind::nkCategory || !node.Info || !node.Data) continue;
        // Only an available font of a collection that is not loaded already needs the cache.
        if (node.Info->CollectionId >= 0 && node.Info->Available && !node.Info->Loaded)
            fFontCache->Cache(node.Info->CollectionId, ColumnText(*node.Data, fdFullName),
                              ColumnInt(*node.Data, fdFontType));
    }
}

bool TFontTreeWidget::VisiblePreviewsSettled() {
    if (!fTree.PreviewVisible || !fFontCache) return true;
    if (fPreviewTimer.isActive() || fPaintCut || fPaintFollowing || fStandInDrawn) return false;
    // Walks down from the first visible row and stops at the first one that starts below the
    // viewport.
    for (QModelIndex index = indexAt(QPoint(1, 0));
         index.isValid() && visualRect(index).top() < viewport()->height(); index = indexBelow(index)) {
        const TTreeNode& node = fTree.Node(TFontTreeModel::NodeOf(index));
        if (node.Kind == TNodeKind::nkCategory || !node.Info || !node.Info->Available || node.Info->Loaded ||
            node.Info->CollectionId < 0)
            continue;
        const TFontCacheQueryStatus status =
            fFontCache->QueryCache(node.Info->CollectionId, ColumnText(*node.Data, fdFullName)).Status;
        // A status other than these two is final for this purpose, including one where the face
        // could not be cached, so such a row does not hold the answer back for good.
        if (status == cqrNotCached || status == cqrNotCachedPending) return false;
    }
    return true;
}

// Sets the clock that PaintPreview measures its budget by. Once the budget is spent, remaining new
// previews are left as plain text and another paint is queued; that one finds the finished
// previews in fPreviewCache and has its time for the rest.
void TFontTreeWidget::paintEvent(QPaintEvent* aEvent) {
    fPaintClock.start();
    fPaintCut = false;
    fStandInDrawn = false;
    QTreeView::paintEvent(aEvent);
    // Outside a paint the clock is invalid, and PaintPreview then works without a time limit.
    fPaintClock.invalidate();
    // fPaintFollowing keeps a second repaint from being queued while one is waiting.
    if (fPaintCut && !fPaintFollowing) {
        // After the events that waited meanwhile: the window answers between the paints.
        fPaintFollowing = true;
        QTimer::singleShot(0, this, [this] {
            fPaintFollowing = false;
            viewport()->update();
        });
    }
}

// Draws a font's text in its own face and returns true, or returns false so that PaintCell writes
// the text in the widget's font. The steps go from cheap to dear: cached bitmap, state of the font
// cache, time budget, then creating the font.
bool TFontTreeWidget::PaintPreview(QPainter& aPainter, const QRect& aRect, const TTreeNode& aNode,
                                   int32_t /*aNodeIndex*/, bool aSelected) {
    const QColor background = aSelected ? palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                          QPalette::Highlight)
                                        : aPainter.background().color();
    const QColor textColor = aSelected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    const std::string text = GetCellText(aNode, ctPreview, fTree.CellContext());
    TCachedFontPreview& entry =
        fPreviewCache.Force(aNode.Info->FontId, text, background, aRect.width(), aRect.height());
    // A finished bitmap is drawn even when the budget is spent, as it needs no font.
    if (entry.Draw(aPainter, aRect)) return true;
    std::string face = ColumnText(*aNode.Data, fdFullName);
    // A collection font can be drawn once the font cache has loaded its face or when it is loaded
    // anyway; otherwise a font made by that name could be a different face.
    if (aNode.Info->CollectionId != -1) {
        const TFontCacheQueryInfo query =
            fFontCache ? fFontCache->QueryCache(aNode.Info->CollectionId, face)
                       : TFontCacheQueryInfo{};
        if (query.Status == cqrCached) {
            // Also for a named instance of a variable font: the cache loaded that instance alone.
            if (!query.FullNameLoad.empty()) face = query.FullNameLoad;
        } else if (!aNode.Info->Loaded) {
            fStandInDrawn |= query.Status == cqrNotCached || query.Status == cqrNotCachedPending;
            return false;
        }
    }
    // Checked before a font is created and not during it, so one slow face can still overrun the
    // budget.
    if (fPaintClock.isValid() && fPaintClock.elapsed() > fPreviewFontsBudgetMs) {
        fPaintCut = true;
        return false;
    }
    std::unique_ptr<TFontHandle> font = CreateFontByPointSize(
        face, fTree.PreviewSize(), ColumnInt(*aNode.Data, fdWeight),
        TextIs(aNode.Data->GetFieldByIndex(fdItalic), "Y"), fTree.PreviewQuality, fTree.PixelsPerInch);
    // Leaving before InitBitmap keeps the entry without a picture, so a later paint tries again;
    // the listener set in the constructor brings that paint about.
    if (font->Pending) {
        fStandInDrawn = true;
        return false;
    }
    entry.InitBitmap();
    QString qtext = QString::fromStdString(text);
    if (font->HasRaw()) {
        // A face without the text's letters shows a line of its own rather than empty boxes.
        const QByteArray cmap = font->Raw.fontTable("cmap");
        const std::vector<char32_t> characters =
            CmapCharacters(std::string_view(cmap.constData(), size_t(cmap.size())));
        qtext = ChoosePreviewLine(qtext,
                                  {&characters, QString::fromStdString(ColumnText(*aNode.Data, fdSampleText)),
                                   TextIs(aNode.Data->GetFieldByIndex(fdSymbol), "Y")});
    }
    QColor color = textColor;
    // Tested on the line chosen above and not on the wanted text, so a face that shows its own
    // sample turns red only if it lacks letters of that sample.
    const bool red = fTree.MissingInRed && !font->HasAllGlyphs(qtext);
    if (red) color = MissingInRedFontColor;
    // Keeps what was last drawn for this font: face, file, colour state and text. The file stays
    // empty when the toolkit matched the font by family name.
    fPreviewRecords[aNode.Info->FontId] = {face, font->HasRaw() ? FindFontFile(face) : std::string(), red,
                                           qtext.toStdString()};
    QImage& bitmap = entry.Bitmap();
    // A cell without width or height has no bitmap to paint on.
    if (!bitmap.isNull()) {
        QPainter p(&bitmap);
        p.setPen(color);
        // The bitmap has its own origin, so the line is laid out from 0, 0 and not from the cell's
        // rectangle.
        font->DrawLine(p, QRect(0, 0, bitmap.width(), bitmap.height()), qtext);
    }
    return entry.Draw(aPainter, aRect);
}

// Paints one cell completely: background, then the content by kind of row and column. Each way out
// after the save has to restore the painter, as the same one is used for the next cell.
void TFontTreeWidget::PaintCell(QPainter& aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) {
    ++fCellPaints;
    const int32_t index = TFontTreeModel::NodeOf(aIndex);
    if (index < 0) return;
    const TTreeNode& node = fTree.Node(index);
    const int column = aIndex.column();
    const bool selected = aOption.state & QStyle::State_Selected;
    const QRect cell = aOption.rect;
    QColor background = palette().color(QPalette::Base);
    // Striping goes by the place among the siblings, so it starts afresh in each group. A white
    // base of 255 turns to 240 on odd rows, and the selection colour overrides both.
    if (fTree.RowStriping && node.Kind == TNodeKind::nkFont && node.SiblingIndex % 2 == 1)
        background = QColor::fromRgb(QRgb(DarkenOrLightenColor(background.rgb(), 15)));
    if (selected) background = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    aPainter.save();
    aPainter.fillRect(cell, background);
    // Not for drawing here: PaintPreview reads the row's colour back from the painter.
    aPainter.setBackground(background);
    aPainter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int margin = fTree.TextMargin;
    // Leaves the margin free at the right and one pixel at the bottom, where the horizontal grid
    // line goes.
    QRect content = cell.adjusted(0, 0, -margin, -1);
    // Shortens the text with an ellipsis to fit its rectangle; a rectangle with negative width
    // counts as 0 wide.
    auto drawText = [&](const QRect& aRect, const std::string& aText, Qt::Alignment aAlign) {
        const QString text = aPainter.fontMetrics().elidedText(QString::fromStdString(aText), Qt::ElideRight,
                                                                std::max(0, aRect.width()));
        aPainter.drawText(aRect, aAlign | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    // Draws an arrow pointing down for an open row and right for a closed one, and returns the
    // width it took so the caller can move the text past it.
    auto drawExpander = [&](const QRect& aRect, bool aExpanded) {
        const int size = std::min(aRect.height(), fTree.Scale(16));
        const QRect box(aRect.left(), aRect.top() + (aRect.height() - size) / 2, size, size);
        QPolygon arrow;
        const QPoint c = box.center();
        if (aExpanded)
            arrow << QPoint(c.x() - 4, c.y() - 2) << QPoint(c.x() + 4, c.y() - 2) << QPoint(c.x(), c.y() + 3);
        else
            arrow << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() - 2, c.y() + 4) << QPoint(c.x() + 3, c.y());
        aPainter.save();
        aPainter.setBrush(aPainter.pen().color());
        aPainter.drawPolygon(arrow);
        aPainter.restore();
        return size;
    };
    // Indents and arrows belong to the column shown first, which need not be column 0 once the
    // user has moved columns.
    const bool atPosition0 = header()->visualIndex(column) == 0;
    if (node.Kind == TNodeKind::nkCategory) {
        QFont font = aPainter.font();
        font.setPointSizeF(font.pointSizeF() + 2);
        aPainter.setFont(font);
        QRect row = cell;
        // The view keeps a row's expansion under its index in column 0, whichever column is being
        // painted.
        const int width = drawExpander(row, isExpanded(aIndex.siblingAtColumn(0)));
        row.setLeft(row.left() + width + margin);
        drawText(row, fTree.CategoryRowCaption(index), Qt::AlignLeft);
        aPainter.restore();
        return;
    }
    // Fonts under a category move in by 16 pixels; in the preview column a font under a family
    // gets 24 more, 40 together.
    if (atPosition0 && fTree.Categorization() && node.Kind == TNodeKind::nkFont) content.setLeft(content.left() + 16);
    const TColumnDef& def = ColumnDef(column);
    const bool family = node.Kind == TNodeKind::nkFamily;
    switch (column) {
    case ctState: {
        const int icon = family ? fTree.FamilyStateIcon(index) : StateIconIndex(*node.Info);
        // The program's state images are the main window's; a coloured mark stands for each index.
        static const std::map<int, QColor> kColors = {{101, Qt::lightGray}, {102, QColor(0, 150, 0)},
                                                      {103, QColor(0, 100, 220)}, {104, QColor(150, 150, 150)},
                                                      {105, QColor(0, 180, 120)}, {100, Qt::gray}};
        // Two pixels stay free above and below: a 14 pixel row gives a mark of 10, a higher one at
        // most 12 scaled pixels.
        const int size = std::min(cell.height() - 4, fTree.Scale(12));
        int x = cell.left();
        // For a cell 40 wide and a mark of 12 the offset is 20 - 6 = 14.
        if (def.CellAlign == TColumnAlign::caCentre) x = cell.left() + cell.width() / 2 - size / 2;
        if (def.CellAlign == TColumnAlign::caRight) x = cell.right() - margin - size;
        aPainter.setRenderHint(QPainter::Antialiasing);
        aPainter.setBrush(kColors.count(icon) ? kColors.at(icon) : Qt::gray);
        aPainter.setPen(Qt::NoPen);
        aPainter.drawEllipse(QRect(x, cell.top() + (cell.height() - size) / 2, size, size));
        break;
    }
    case ctPreview: {
        if (family) {
            if (atPosition0 && fTree.Categorization()) content.setLeft(content.left() + fTree.Scale(16));
            content.setLeft(content.left() + drawExpander(content, isExpanded(aIndex.siblingAtColumn(0))));
            // In a narrow column the font count is left out to keep the room for the family name.
            if (cell.width() >= 100) {
                const std::string count =
                    "(" + CountWithWord(node.FontCount, "font", "fonts", fTree.FullSubCountFamily) + ")";
                drawText(content, count, Qt::AlignRight);
                // The name's rectangle ends 7 pixels before the count, so a long name is shortened
                // instead of running into it.
                content.setRight(content.right() - aPainter.fontMetrics().horizontalAdvance(QString::fromStdString(count)) - 7);
            }
        } else if (fTree.FamilyGrouping()) {
            content.setLeft(content.left() + int(std::lround(1.5 * 16)));
        }
        // When the preview cannot be drawn yet, control goes on to the plain text below.
        if (fTree.PreviewVisible && node.Info && node.Info->Available &&
            PaintPreview(aPainter, content, node, index, selected))
            break;
        const std::string text = GetCellText(node, ctPreview, fTree.CellContext());
        if (fTree.PreviewVisible && !family) {
            QFont font = aPainter.font();
            font.setPixelSize(std::max(1, int(std::lround(fTree.PreviewSize() * fTree.PixelsPerInch / 72.0))));
            aPainter.setFont(font);
            aPainter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        } else if (family) {
            QFont font = aPainter.font();
            font.setBold(true);
            aPainter.setFont(font);
        }
        drawText(content, text, Qt::AlignLeft);
        break;
    }
    case ctRating: {
        int rating = family ? fTree.FamilyRating(index) : node.Info->Rating;
        // While the user is choosing a rating, this row shows the one under the mouse and not the
        // stored one.
        if (!family && fTree.WorkingNode() == index &&
            fTree.WorkingStatus() == TWorkingStatus::wsRatingStarted)
            rating = fTree.NewRating();
        // A negative rating draws nothing.
        if (rating >= 0) DrawRating(aPainter, &RatingImages, cell, def.CellAlign, rating, selected && !family);
        break;
    }
    default: {
        if (family) {
            QFont font = aPainter.font();
            font.setBold(true);
            aPainter.setFont(font);
        }
        drawText(content, fTree.CellText(index, column), AlignmentOf(def.CellAlign));
    }
    }
    aPainter.restore();
}

// Translates a viewport position into the terms of the tree. Without a column under it the rest
// keeps its defaults, as the values depend on the column.
TVirtualFontTreeView::THit TFontTreeWidget::HitAt(const QPoint& aPos) const {
    TVirtualFontTreeView::THit hit;
    const QModelIndex index = indexAt(aPos);
    hit.Node = TFontTreeModel::NodeOf(index);
    hit.Column = columnAt(aPos.x());
    if (hit.Column < 0) return hit;
    hit.X = aPos.x() - columnViewportPosition(hit.Column);
    hit.Width = columnWidth(hit.Column);
    hit.Align = ColumnDef(hit.Column).CellAlign;
    const int here = header()->visualIndex(hit.Column), rating = header()->visualIndex(ctRating);
    // Tells on which side of the rating column the mouse is, by visible order: 0 on it, 1 to the
    // right, -1 to the left. With the rating shown at place 3, a hit at place 5 gives 1.
    hit.ColumnSide = here == rating ? 0 : here > rating ? 1 : -1;
    return hit;
}

// Hands a mouse decision to the tree. An exception is reported here, since it must not pass
// through Qt's event handling, and the press is given up so that later moves go to the view again.
void TFontTreeWidget::HitTest(const QPoint& aPos, const TVirtualFontTreeView::THit& aHit,
                              const std::function<void()>& aDecide) {
    // The positions found before the tree's own rules: on a row or nowhere.
    const uint32_t positions = aHit.Node >= 0 ? 1u : 0u;
    try {
        fTree.GetHitTestInfoAt(aPos.x(), aPos.y(), positions, aHit, aDecide);
    } catch (const std::exception& e) {
        fOwnPress = false;
        foundation::TExceptionHandler::HandleApplicationException(e);
    }
}

// Tries the arrow first, then the tree's own gestures, then Qt's selection. The order keeps a
// click on an arrow from changing the selection.
void TFontTreeWidget::mousePressEvent(QMouseEvent* aEvent) {
    const TVirtualFontTreeView::THit hit = HitAt(aEvent->position().toPoint());
    if (hit.Node >= 0 && aEvent->button() == Qt::LeftButton) {
        const TTreeNode& node = fTree.Node(hit.Node);
        // A category's caption spans the row, so each of its columns counts as the first.
        const bool firstVisible = header()->logicalIndex(0) == hit.Column || node.Kind == TNodeKind::nkCategory;
        if (node.Kind != TNodeKind::nkFont &&
            fTree.ExpanderHit(hit.Node, hit.Column, hit.X, header()->visualIndex(hit.Column) == 0, firstVisible)) {
            const QModelIndex index = fModel->IndexOf(hit.Node);
            setExpanded(index, !isExpanded(index));
            return;
        }
        bool own = false;
        HitTest(aEvent->position().toPoint(), hit, [&] {
            own = fTree.MousePress(hit);
            // A rating starts only on a selected row and must not change the selection.
            if (own && fTree.WorkingStatus() == TWorkingStatus::wsRatingPending) fTree.MouseMove(hit, false);
        });
        if (own) {
            // Set even if the press goes on to Qt below: the row is then selected as usual, but
            // the moves that follow belong to the tree.
            fOwnPress = true;
            if (fTree.WorkingStatus() == TWorkingStatus::wsRatingPending ||
                fTree.WorkingStatus() == TWorkingStatus::wsRatingStarted) {
                viewport()->update();
                return;
            }
        }
    }
    QTreeView::mousePressEvent(aEvent);
}

// While the tree owns the press, Qt does not see the moves and so starts no drag or range
// selection from them.
void TFontTreeWidget::mouseMoveEvent(QMouseEvent* aEvent) {
    if (fOwnPress && (aEvent->buttons() & Qt::LeftButton)) {
        const TVirtualFontTreeView::THit hit = HitAt(aEvent->position().toPoint());
        const bool dragging = state() == QAbstractItemView::DraggingState;
        HitTest(aEvent->position().toPoint(), hit, [&] { fTree.MouseMove(hit, dragging); });
        viewport()->update();
        return;
    }
    QTreeView::mouseMoveEvent(aEvent);
}

void TFontTreeWidget::mouseReleaseEvent(QMouseEvent* aEvent) {
    // Noted before the flag is cleared, because an exception in HitTest clears the flag too. The
    // tree is told of each release, the view only of one whose press the tree did not claim.
    const bool own = fOwnPress;
    fOwnPress = false;
    const TVirtualFontTreeView::THit hit = HitAt(aEvent->position().toPoint());
    const bool dragging = state() == QAbstractItemView::DraggingState;
    HitTest(aEvent->position().toPoint(), hit, [&] { fTree.MouseRelease(hit, dragging); });
    viewport()->update();
    if (!own) QTreeView::mouseReleaseEvent(aEvent);
}

void TFontTreeWidget::wheelEvent(QWheelEvent* aEvent) {
    const bool ctrl = aEvent->modifiers() & Qt::ControlModifier;
    const bool shift = aEvent->modifiers() & Qt::ShiftModifier;
    // Some platforms turn a wheel used with a modifier key into a horizontal one, so the other
    // axis is read when the vertical one is 0.
    const int delta = aEvent->angleDelta().y() != 0 ? aEvent->angleDelta().y() : aEvent->angleDelta().x();
    if (fTree.MouseWheel(delta, ctrl, shift)) {
        aEvent->accept();
        return;
    }
    QTreeView::wheelEvent(aEvent);
}

// Replaces Qt's search, which looks at rows the view has; the tree can also find a font inside a
// closed group. Without a match nothing changes.
void TFontTreeWidget::keyboardSearch(const QString& aSearch) {
    const int32_t found = fTree.IncrementalSearch(aSearch.toStdString(), -1);
    if (found < 0) return;
    const QModelIndex index = fModel->IndexOf(found);
    // The groups are opened before the row becomes current, since the view can scroll only to a
    // row that is laid out.
    for (int32_t p = fTree.ParentOf(found); p >= 0; p = fTree.ParentOf(p))
        setExpanded(fModel->IndexOf(p), true);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFontTreeWidget::dragEnterEvent(QDragEnterEvent* aEvent) {
    // Accepts whatever is dragged; dropEvent sorts out what holds files.
    aEvent->acceptProposedAction();
}

void TFontTreeWidget::dragMoveEvent(QDragMoveEvent* aEvent) {
    aEvent->acceptProposedAction();
}

void TFontTreeWidget::dropEvent(QDropEvent* aEvent) {
    const QMimeData* mime = aEvent->mimeData();
    std::vector<std::string> files;
    // File addresses are preferred, and ones that are not local are skipped. Only if they yield no
    // files is the text read, one name per line.
    if (mime->hasUrls()) {
        std::vector<std::string> paths;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        files = DroppedFilesFromIdList(paths);
    }
    if (files.empty() && mime->hasText()) {
        std::vector<std::string> names;
        for (const QString& line : mime->text().split('\n', Qt::SkipEmptyParts))
            names.push_back(line.toStdString());
        files = DroppedFilesFromFileDrop(
            names, [](const std::string& aPath) { return QFileInfo::exists(QString::fromStdString(aPath)); });
    }
    if (!files.empty() && OnFileDrop) OnFileDrop(files);
    aEvent->acceptProposedAction();
}

void TFontTreeWidget::scrollContentsBy(int aDx, int aDy) {
    QTreeView::scrollContentsBy(aDx, aDy);
    // Keeps the tree's offset equal to the bar's, so that SyncFromTree can return to the same
    // place after a rebuild.
    fTree.SetOffsetY(verticalScrollBar()->value());
    // A sideways scroll brings no new rows and so needs no previews.
    if (aDy != 0) StartPreviewTimer();
}

void TFontTreeWidget::resizeEvent(QResizeEvent* aEvent) {
    QTreeView::resizeEvent(aEvent);
    // A taller viewport may show rows whose previews were not asked for.
    StartPreviewTimer();
}

} // namespace app
