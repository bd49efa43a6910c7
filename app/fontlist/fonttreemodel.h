// The font tree on screen: a Qt item model over the plain tree data, and the tree view that paints
// its cells (name previews from the preview cache, state and type icons, rating stars, drawn
// expanders) and turns mouse, wheel, key and drop events into the tree's decisions.
#pragma once

#include "app/fontlist/drawrating.h"
#include "app/fontlist/fontcachequery.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/previewcache.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace app {

class TFontTreeModel : public QAbstractItemModel {
public:
    explicit TFontTreeModel(TVirtualFontTreeView& aTree, QObject* aParent = nullptr);

    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent = {}) const override;
    QModelIndex parent(const QModelIndex& aChild) const override;
    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    bool hasChildren(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    // A drag carries the selected fonts' ids (whole families), for the groups and tag panels.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& aIndexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // The node of an index (-1 for the root) and the index of a node.
    static int32_t NodeOf(const QModelIndex& aIndex) { return aIndex.isValid() ? int32_t(aIndex.internalId()) : -1; }
    QModelIndex IndexOf(int32_t aNode, int aColumn = 0) const;
    // The tree changed shape: every index is new.
    void Reset();
    // Rows changed in place: repaint.
    void Refresh();

private:
    TVirtualFontTreeView& fTree;
};

class TFontTreeWidget;

// The header's column chooser: one checkable item per column, and "Restore Columns" when the
// owner offers it. Only a tree view can own it; it becomes the popup menu of the tree's header.
class TVirtualTreeViewHeaderPopup : public QMenu {
public:
    explicit TVirtualTreeViewHeaderPopup(QObject* aOwner);
    // Rebuilds the items from the tree's columns (run each time the menu pops up).
    void Rebuild();
    std::function<void()> fOnRestoreColumns;

private:
    void ColumnClicked(int aColumn);
    QTreeView* fTreeView;
};

class TFontTreeDelegate : public QStyledItemDelegate {
public:
    explicit TFontTreeDelegate(TFontTreeWidget& aWidget) : QStyledItemDelegate(nullptr), fWidget(aWidget) {}
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;

private:
    TFontTreeWidget& fWidget;
};

class TFontTreeWidget : public QTreeView {
public:
    explicit TFontTreeWidget(QWidget* aParent = nullptr);
    ~TFontTreeWidget() override;

    TVirtualFontTreeView& Tree() { return fTree; }
    TFontTreeModel& Model() { return *fModel; }
    TFontPreviewCache& PreviewCache() { return fPreviewCache; }
    void SetFontCache(IFontTreeFontCache* aCache) { fFontCache = aCache; }
    // The font cache's notifier: cached fonts became ready.
    void FontCacheReady() { viewport()->update(); }

    // How long one paint may spend making its rows' preview fonts (the rest come in the next).
    void SetPreviewFontsBudget(qint64 aMilliseconds) { fPreviewFontsBudgetMs = aMilliseconds; }
    // Cell paints since the last reset (every cell of every row drawn).
    int CellPaints() const { return fCellPaints; }
    void ResetCellPaints() { fCellPaints = 0; }
    // What the last rendering of each font's preview used: the face name, the file it was drawn
    // from ("" when the toolkit matched the name instead) and the line.
    struct TPreviewRecord {
        std::string Face;
        std::string File;
        bool Red = false;
        // The line drawn, which is the preview text only where the face has its letters.
        std::string Line;
    };
    const std::map<int32_t, TPreviewRecord>& PreviewRecords() const { return fPreviewRecords; }

    // Asks the font cache for the fonts on screen and two screens below (the preview timer's work).
    void RequestPreviews();
    // Every row on screen that the font cache is to draw has its font ready or failed, and no
    // request is waiting for the preview timer (screenshots wait for this).
    bool VisiblePreviewsSettled();
    void UpdateRowHeights();
    int FontNodeHeight() const { return fFontNodeHeight; }

    // "Restore Columns": default order, widths at the screen's resolution and visibility.
    void ReInitializeColumns();
    // The column layout changed: a column's width (its index) or the columns as a whole (-1).
    std::function<void(int aColumn)> OnAfterColumnWidthTracking;
    std::function<void()> OnHeaderDragged;
    void AfterColumnWidthTracking(int aColumn) {
        if (OnAfterColumnWidthTracking) OnAfterColumnWidthTracking(aColumn);
    }
    TVirtualTreeViewHeaderPopup& HeaderPopup() { return *fHeaderPopup; }

    TFileDrop OnFileDrop;
    TSelectionChanged OnSelectionChange;

    TImageList RatingImages;
    QColor MissingInRedFontColor = Qt::red;

    // Paints one cell (the delegate's work).
    void PaintCell(QPainter& aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex);

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void wheelEvent(QWheelEvent* aEvent) override;
    void keyboardSearch(const QString& aSearch) override;
    void dragEnterEvent(QDragEnterEvent* aEvent) override;
    void dragMoveEvent(QDragMoveEvent* aEvent) override;
    void dropEvent(QDropEvent* aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;

private:
    void Rebuilt();
    // The header's arrow on the column the tree is sorted by, pointing its way.
    void UpdateSortIndicator();
    void SyncFromTree();
    void SelectionToTree();
    bool PaintPreview(QPainter& aPainter, const QRect& aRect, const TTreeNode& aNode, int32_t aNodeIndex,
                      bool aSelected);
    TVirtualFontTreeView::THit HitAt(const QPoint& aPos) const;
    // Runs the tree's hit decisions for a mouse event; a failure reaches the program's handler
    // of failures in its event loop, as one escaping the event would.
    void HitTest(const QPoint& aPos, const TVirtualFontTreeView::THit& aHit, const std::function<void()>& aDecide);
    void StartPreviewTimer() { fPreviewTimer.start(); }

    TVirtualFontTreeView fTree;
    std::unique_ptr<TFontTreeModel> fModel;
    std::unique_ptr<TFontTreeDelegate> fDelegate;
    TFontPreviewCache fPreviewCache;
    IFontTreeFontCache* fFontCache = nullptr;
    QTimer fPreviewTimer;
    // The fonts one paint makes for its previews: each costs the toolkit a match against every
    // installed font (tens of milliseconds with 50,000), so a paint stops making them past its
    // budget, draws the other rows' stand-ins and paints again at once for them.
    QElapsedTimer fPaintClock;
    qint64 fPreviewFontsBudgetMs = 150;
    bool fPaintCut = false;
    // The last paint drew a row's stand-in that its own face will replace (its font not loaded
    // yet, or the faces still being read): the list is not settled before it is painted again.
    bool fStandInDrawn = false;
    bool fPaintFollowing = false;
    int fCellPaints = 0;
    int fFacesReadListener = 0;
    int fFontNodeHeight = 24;
    int fCategoryNodeHeight = 24;
    bool fSyncing = false;
    bool fOwnPress = false;
    bool fColumnsUpdating = false;
    int fTrackedColumn = -1;
    TVirtualTreeViewHeaderPopup* fHeaderPopup = nullptr;
    std::map<int32_t, TPreviewRecord> fPreviewRecords;
};

} // namespace app
