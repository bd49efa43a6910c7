// The font tree's data and decisions, apart from any widget: the nodes of a view (categories,
// families, fonts), their order, which fonts are hidden, what is selected, focused and expanded,
// how that survives a reload, and what a press, drag or drop on a row means. The Qt model and view
// (fonttreemodel.h) show it; tests drive it without a display.
#pragma once

#include "app/fontlist/basicfontinfo.h"
#include "app/fontlist/columns.h"
#include "app/fontlist/nodedata.h"
#include "app/fontlist/sorting.h"
#include "app/fontlist/update.h"

#include "foundation/cardinallist.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontTreeViewException, Exception);

enum class TWorkingStatus : uint8_t {
    wsIdle, wsBusy, wsInstallTogglePending, wsInstallToggleStarted, wsRatingPending, wsRatingStarted
};

// A row of the tree as the model and the panel read it, made on demand: a font row is a row of the
// view's font data (the node's index is the row's), and only family and category rows are kept as
// objects of their own.
struct TTreeNode : TNodeInfo {
    int32_t Parent = -1;
    std::span<const int32_t> Children; // every child, in display order
    std::span<const int32_t> Shown;    // the children the model shows: visible and not deleted
    int32_t Row = 0;                   // position in the parent's Shown list
    int32_t SiblingIndex = 0;          // position among all the parent's children (row striping)
    bool Visible = true;
    bool Deleted = false;
    bool Selected = false;
    bool Expanded = false;
};

// Dropped files. From the shell's item list: ".PFB" becomes ".PFM", each path once (case-insensitive).
std::vector<std::string> DroppedFilesFromIdList(const std::vector<std::string>& aPaths);
// From a plain file drop: each name trimmed; a ".PFM" also brings its ".PFB" when that exists.
std::vector<std::string> DroppedFilesFromFileDrop(const std::vector<std::string>& aNames,
                                                  const std::function<bool(const std::string&)>& aExists);

// Node data records collected from the tree, with the column they are sorted by.
class TFontListEx : public std::vector<TNodeInfo> {
public:
    TFontTreeViewColumns vSortColumn = ctState;
    // Ascending by the per-column row comparison; equal rows keep their order.
    void Sort() {
        std::stable_sort(begin(), end(), [this](const TNodeInfo& a, const TNodeInfo& b) {
            return CompareNodes(a, b, vSortColumn) < 0;
        });
    }
};

// The tree's events; the tree that fires them is the one they are set on.
using TFontCountChanged = std::function<void(uint32_t aNewCount)>;
using TFontStateToggle = std::function<void(uint32_t aFontId, bool aToggle)>;
using TFontRateChange = std::function<void(uint32_t aFontId, int32_t aRating, bool& aAbort)>;
using TFileDrop = std::function<void(const std::vector<std::string>& aFiles)>;
using TSelectionChanged = std::function<void()>;
using TSizeFactorChanged = std::function<void()>;
using TSortColumnChanged = std::function<void(uint32_t aSortColumn, TSortDirection aDirection)>;

// The rows' places under the tie-break chain every sort ends in, made from a font data set as its
// rows come: the names of the rows added so far are read, told apart and folded at each Add, so
// that only their ranking is left for Finish once the set is whole.
class TTieRanker {
public:
    // Takes the set's rows after those taken before (the set may have grown since, or moved).
    void Add(const TFontDataSet& aSet);
    // Every row's place (equal places tie) and the rows in that order; the ranker starts afresh.
    void Finish(const TFontDataSet& aSet, std::vector<uint32_t>& aTie, std::vector<uint32_t>& aTieOrder);

private:
    uint32_t fRows = 0;
    // Per name: the row it is read from and its folded bytes' place; per row, its name; the names
    // by family id.
    std::vector<uint32_t> fNameRow, fNameOf, fTable;
    std::vector<size_t> fAt;
    std::string fFolded;
    std::unordered_map<int32_t, uint32_t> fOthers;
};

class TVirtualFontTreeView {
public:
    TVirtualFontTreeView();
    virtual ~TVirtualFontTreeView();

    // ---- view data
    // Takes both sets; no font data empties the tree (no visibility pass then).
    void SetViewData(std::unique_ptr<TFontDataSet> aFontData, std::unique_ptr<TFontInfoSet> aFontInfo);
    // A new version of the current view: selection, expansion, focus and offset carry over.
    void UpdateViewData(std::unique_ptr<TFontDataSet> aFontData, std::unique_ptr<TFontInfoSet> aFontInfo);
    void SetCategory(int aKind);
    void SetFamilyGrouping(bool aValue);
    // After the panel patched info rows: re-runs the visibility pass where a hide flag applies.
    void InfoSetChanged(bool aAvailChange, bool aActiveChange);
    // Applies change notifications to the rows of their fonts; returns the fonts' kinds of change.
    void ApplyChanges(const service::TChangeNotificationList& aChanges, bool& aAvailChange, bool& aActiveChange);
    void SetHideUnavailable(bool aValue);
    void SetHideNotActive(bool aValue) { fHideNotActive = aValue; }
    bool HideUnavailable() const { return fHideUnavailable; }
    bool HideNotActive() const { return fHideNotActive; }

    // ---- sorting
    void SetSortColumn(int aColumn, TSortDirection aDirection);
    int SortColumn() const { return fSort.Column(); }
    TSortDirection SortDirection() const { return fSort.Direction(); }
    // A left click on a header column: toggles or moves the sort (Rating starts descending).
    void HeaderClick(int aColumn);
    void SetCategorySortDirection(TSortDirection aValue);
    void SetFamilyGroupingDirection(TSortDirection aValue);
    void SortByColumn();

    // ---- the nodes: font rows first (a node's index is its font data row), then family and
    // category rows
    const std::vector<int32_t>& Roots() const { return fShownRoots; }
    TTreeNode Node(int32_t aIndex) const;
    size_t NodeCount() const { return fRowCount + fGroups.size(); }
    const std::vector<int32_t>& ShownChildren(int32_t aParent) const;
    // The parts of a node the model asks for on every index, without making the node.
    TNodeKind KindOf(int32_t aNode) const { return IsFont(aNode) ? TNodeKind::nkFont : Group(aNode).Kind; }
    int32_t RowOf(int32_t aNode) const { return IsFont(aNode) ? fFontRow[size_t(aNode)] : Group(aNode).Row; }
    int32_t ParentOf(int32_t aNode) const {
        return IsFont(aNode) ? fFontParent[size_t(aNode)] : Group(aNode).Parent;
    }
    bool IsSelected(int32_t aNode) const {
        return IsFont(aNode) ? (fFontFlags[size_t(aNode)] & kfSelected) != 0 : Group(aNode).Selected;
    }
    bool IsExpanded(int32_t aNode) const { return !IsFont(aNode) && Group(aNode).Expanded; }
    bool IsDeleted(int32_t aNode) const {
        return IsFont(aNode) ? (fFontFlags[size_t(aNode)] & kfDeleted) != 0 : Group(aNode).Deleted;
    }
    bool IsVisible(int32_t aNode) const {
        return IsFont(aNode) ? (fFontFlags[size_t(aNode)] & kfVisible) != 0 : Group(aNode).Visible;
    }
    uint32_t FontCount() const { return fFontCount; }
    int Category() const { return fCategory; }
    bool Categorization() const { return fCategory != ckNone; }
    bool FamilyGrouping() const { return fFamilyGrouping; }
    TFontInfoSet* InfoSet() const { return fInfoSet.get(); }
    TFontDataSet* DataSet() const { return fDataSet.get(); }
    bool NodeStillValid() const { return fNodeStillValid; }

    // ---- selection, focus, expansion
    void SetSelected(int32_t aNode, bool aValue);
    void ClearSelection();
    void SetExpanded(int32_t aNode, bool aValue);
    int32_t FocusedNode() const { return fFocusedNode; }
    void SetFocusedNode(int32_t aNode) { fFocusedNode = aNode; }
    int32_t OffsetY() const { return fOffsetY; }
    void SetOffsetY(int32_t aValue) { fOffsetY = aValue; }
    bool ScrollFocusChange() const { return fScrollFocusChange; }
    void ExpandCategories();
    void CollapseCategories();
    void ExpandFamilies();
    void CollapseFamilies();
    // Selects and focuses the first font row (or family row when grouped); nothing without fonts.
    void SelectFirstFont();

    // ---- selection queries (display order; a limit of 0 or less means all)
    void GetSelectedFontIds(foundation::TCardinalList* aList, int32_t aLimit, bool aIncludeAllFontsInFamily) const;
    void GetSelectedCollectionids(foundation::TCardinalList* aList, int32_t aLimit) const;
    void GetSelectedFontCount(int32_t& aSelected, int32_t& aSelectedValid, bool& aIncludeAllFontsInFamily) const;
    void GetSelectedFontList(TBasicFontList* aList) const;
    void GetSortedFontList(TBasicFontList* aList, bool aAll, bool aInludeUnknown, bool aSort,
                           TFontTreeViewColumns aSortColumn) const;
    void SelectDuplicates();
    // Every node in display order (parents before their children).
    void WalkDisplayOrder(const std::function<void(int32_t)>& aVisit) const;

    // ---- display state that cell texts and drawing read
    TCellContext& CellContext() { return fCellContext; }
    const TCellContext& CellContext() const { return fCellContext; }
    void SetPreviewCustomText(const std::string& aText) { fCellContext.PreviewCustomText = NormalisePreviewText(aText); }
    bool FullSubCountCat = true;
    bool FullSubCountFamily = false;
    bool ForceShowTypeIcon = false;
    bool RowStriping = true;
    bool HorzGridLines = true;
    bool VertGridLines = true;
    bool MissingInRed = false;
    bool PreviewVisible = true;
    int32_t PreviewQuality = 0;
    // A new value empties the preview cache and repaints everything.
    void SetMissingInRed(bool aValue) {
        if (aValue == MissingInRed) return;
        MissingInRed = aValue;
        Fire(OnInvalidateFull);
    }
    void SetPreviewQuality(int32_t aValue) {
        if (aValue == PreviewQuality) return;
        PreviewQuality = aValue;
        Fire(OnInvalidateFull);
    }
    // The caption of a category row; the common text of a family row's visible fonts.
    std::string CategoryRowCaption(int32_t aNode) const;
    std::string FamilyCellText(int32_t aNode, int aColumn) const;
    int FamilyStateIcon(int32_t aNode) const;
    // The common rating of the family's visible fonts, -1 when they differ or none is visible.
    int FamilyRating(int32_t aNode) const;
    std::string CellText(int32_t aNode, int aColumn) const;
    // A row's width in a column when the column is sized to its contents; aTextWidth measures a text
    // in the font-row font, or in the bold family-row font.
    int NodeWidth(int32_t aNode, int aColumn, const std::function<int(const std::string&, bool aBold)>& aTextWidth) const;

    // ---- preview size and zoom
    int32_t PreviewSize() const { return fPreviewSize; }
    double SizeFactor() const { return fSizeFactor; }
    void SetPreviewSize(int32_t aValue);
    void SetSizeFactor(double aValue);
    void ResetFontSize();
    // Ctrl(+Shift)+wheel; true when handled (Ctrl held and the preview visible).
    bool MouseWheel(int aDelta, bool aCtrl, bool aShift);

    // ---- interaction
    TWorkingStatus WorkingStatus() const { return fWorkingStatus; }
    int32_t NewRating() const { return fNewRating; }
    int32_t WorkingNode() const { return fWorkingNode; }
    // What the pack's hit test receives for a press, a move with the button held, and a release.
    // aX is relative to the cell; aColumnSide tells where the column lies against the Rating column
    // (-1 left, 0 it, 1 right). Returns true when the hit counts as on the row's check box.
    struct THit {
        int32_t Node = -1;
        int Column = -1;
        int X = 0;
        int Width = 0;
        TColumnAlign Align = TColumnAlign::caLeft;
        int ColumnSide = 0;
    };
    // Runs the hit decisions of one press, move or release (aDecide) as the pack's hit test at
    // (aX, aY) with the hit positions found so far: a failure inside is raised again as an
    // EFontTreeViewException that names the point, the row, the positions and the column.
    void GetHitTestInfoAt(int aX, int aY, uint32_t aPositions, const THit& aHit,
                          const std::function<void()>& aDecide) const;
    bool MousePress(const THit& aHit);
    bool MouseMove(const THit& aHit, bool aDragging);
    void MouseRelease(const THit& aHit, bool aDragging);
    // Pixels at the tree's resolution.
    int Scale(int aPixels) const;
    int PixelsPerInch = 96;
    int TextMargin = 4;
    int RatingImageWidth = 16;
    // A press on a drawn expander (family: Preview column; category: first visible column).
    bool ExpanderHit(int32_t aNode, int aColumn, int aX, bool aColumnAtPosition0, bool aFirstVisibleColumn) const;
    // Incremental search: the first font row after aFrom (wrapping) whose family and style start with aText.
    int32_t IncrementalSearch(const std::string& aText, int32_t aFrom = -1) const;

    // ---- events
    TFontCountChanged OnFontCountChange;
    TFontStateToggle OnFontStateToggle;
    TFontRateChange OnFontRateChange;
    std::function<void()> OnZoomChange;
    TSizeFactorChanged OnSizeFactorChanged;
    TSortColumnChanged OnSortColumnChange;
    // The tree's shape changed (rebuild, visibility pass, re-sort): the model resets.
    std::function<void()> OnStructureChanged;
    // Rows changed in place: the model repaints.
    std::function<void()> OnInvalidate;
    // The preview cache empties and the preview timer starts.
    std::function<void()> OnInvalidateFull;
    std::function<void()> OnStartPreviewTimer;
    std::function<void(int32_t aNode)> OnRepaintNode;
    // Hands a replaced view's sets to the garbage collector; freed at once when unset.
    std::function<void(std::unique_ptr<TFontDataSet>, std::unique_ptr<TFontInfoSet>)> OnDiscardSets;

    // Runs the visibility pass (also called by the set-up of a view).
    void RethinkTreeVisibility();

    // Holds back the structure events of the steps taken while it lives and sends one at its end
    // if any came: a new view and its first selection reset the model (and lay out every row) once.
    class TStructureChangeBatch {
    public:
        explicit TStructureChangeBatch(TVirtualFontTreeView& aTree);
        ~TStructureChangeBatch() noexcept(false);
        TStructureChangeBatch(const TStructureChangeBatch&) = delete;
        TStructureChangeBatch& operator=(const TStructureChangeBatch&) = delete;

    private:
        TVirtualFontTreeView& fTree;
        int fUnwinding;
    };

private:
    // A family or category row.
    struct TGroupNode {
        TNodeKind Kind = TNodeKind::nkFamily;
        uint8_t Level = 0;
        uint32_t FamilyCount = 0;
        uint32_t FontCount = 0;
        uint32_t DataRow = 0; // the font row it shows
        int32_t Parent = -1;
        std::vector<int32_t> Children, Shown;
        int32_t Row = 0;
        int32_t SiblingIndex = 0;
        bool Visible = true;
        bool Deleted = false;
        bool Selected = false;
        bool Expanded = false;
    };
    enum : uint8_t { kfVisible = 1, kfDeleted = 2, kfSelected = 4 };
    bool IsFont(int32_t aNode) const { return uint32_t(aNode) < fRowCount; }
    const TGroupNode& Group(int32_t aNode) const { return fGroups[size_t(aNode) - fRowCount]; }
    TGroupNode& Group(int32_t aNode) { return fGroups[size_t(aNode) - fRowCount]; }
    uint32_t DataRowOf(int32_t aNode) const { return IsFont(aNode) ? uint32_t(aNode) : Group(aNode).DataRow; }
    TNodeInfo InfoOf(int32_t aNode) const;

    void Rebuild(TFontTreeViewUpdate* aSnapshot);
    void Regroup();
    void TakeSets(std::unique_ptr<TFontDataSet> aFontData, std::unique_ptr<TFontInfoSet> aFontInfo);
    void Capture(TFontTreeViewUpdate& aSnapshot) const;
    // The rows' places under the tie-break chain, once per font data set.
    void RankTies();
    void BuildNodes(TFontTreeViewUpdate* aSnapshot);
    int32_t AddGroup(int32_t aParent, TNodeKind aKind, uint32_t aRow, TFontTreeViewUpdate* aSnapshot);
    void AddFont(int32_t aParent, uint32_t aRow, TFontTreeViewUpdate* aSnapshot);
    void SortCategories();
    void SortFamilies();
    // Sorts sibling rows by a column: a sort of numbers, the column's key then the tie-break place.
    void SortRows(std::vector<int32_t>& aRows, int aColumn, TSortDirection aDirection);
    // The column's key of each row of the list (texts by their rank among the view's texts).
    std::vector<int64_t> ColumnKeys(const std::vector<int32_t>& aRows, int aColumn);
    const std::vector<uint32_t>& TextRanks(int aField);
    void SortFonts(std::vector<int32_t>& aChildren);
    void UpdateShown();
    void UpdateRepresentative(TGroupNode& aFamily);
    std::vector<int32_t> FamilyNodes() const;
    void EndPress();
    void Fire(const std::function<void()>& aEvent) const {
        if (aEvent) aEvent();
    }
    // OnStructureChanged, or noted for the batch that holds it back.
    void StructureChanged();
    TBasicFontInfo MakeInfo(const TNodeInfo& aNode) const;

    std::unique_ptr<TFontDataSet> fDataSet;
    std::unique_ptr<TFontInfoSet> fInfoSet;
    int fHeldStructure = 0;
    bool fStructurePending = false;
    // Font rows: the row count, and each row's parent, place among the shown rows, place among its
    // siblings and flags.
    uint32_t fRowCount = 0;
    std::vector<int32_t> fFontParent, fFontRow, fFontSibling;
    std::vector<uint8_t> fFontFlags;
    std::vector<TGroupNode> fGroups;
    std::vector<int32_t> fRoots, fShownRoots;
    // Per font row, its place under the tie-break chain (equal places tie), and the rows in that
    // order; the texts' ranks per font data column, made on the first sort by them.
    std::vector<uint32_t> fTie, fTieOrder;
    std::vector<std::pair<int, std::vector<uint32_t>>> fTextRanks;
    // The families' shown fonts were chosen among all their fonts since the last visibility pass.
    bool fRepresentativesOfAllFonts = false;
    int fCategory = ckNone;
    bool fFamilyGrouping = false;
    TSortDirection fCatSortDir = TSortDirection::sdAscending;
    TSortDirection fFamGrpSortDir = TSortDirection::sdAscending;
    THeaderSort fSort{ctPreview};
    uint32_t fFontCount = 0;
    bool fHideUnavailable = true;
    bool fHideNotActive = false;
    bool fScrollFocusChange = true;
    bool fNodeStillValid = false;
    int32_t fFocusedNode = -1;
    int32_t fOffsetY = 0;
    TCellContext fCellContext;
    int32_t fPreviewSize = 14;
    double fSizeFactor = 1.0;
    TWorkingStatus fWorkingStatus = TWorkingStatus::wsIdle;
    int32_t fWorkingNode = -1;
    int32_t fNewRating = 0;
};

} // namespace app
