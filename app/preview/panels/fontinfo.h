// The "Information" dock panel: a font's properties from its summary in a tree of sections, and up
// to five fonts side by side, with rows that agree tinted green and rows that differ red.
#pragma once

#include "app/preview/panels/fontinfodata.h"

#include <QFrame>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTreeView;

namespace app {

class TImageList;
class TLettrixChangeNotifier;
class TLettrixSettings;
class TLettrixTagManager;
class TInfoModel;
class TInfoHeader;
class TInfoTree;

// What the panel talks to; each may be missing (tests), and the panel then does without.
struct TFontInfoContext {
    IComparisonSummaries* Summaries = nullptr;
    TLettrixChangeNotifier* ChangeNotifier = nullptr;
    TLettrixTagManager* TagManager = nullptr;
    TLettrixSettings* Settings = nullptr;
};

class TFontInfoFrame : public QFrame {
public:
    static constexpr int kPropertyWidth = 160, kFontWidth = 200, kDefaultRowHeight = 16;
    // The pins of the font columns' headers: unlocked and locked, each normal, hot and pressed.
    static constexpr int kPinImage = 110, kLockedPinImage = 113;

    explicit TFontInfoFrame(TFontInfoContext aContext, QWidget* aParent = nullptr);
    ~TFontInfoFrame() override;

    // After the panel has its place: column layout, collapsed sections and images.
    void Loaded();
    // Leaves the client modules alone from now on (before they go).
    void Stop();

    // The font list's selection, null when none.
    void SetSelectedSummary(const service::TFontSummary* aSummary);
    void Refresh();
    void ReinitDPIAwareness();
    void StyleChanged();
    // Fonts dropped on the column at a place (0: after the shown ones).
    void DropFonts(const foundation::TCardinalList& aFontIds, int aPlace);
    void ToggleLock(int aPlace) { fComparison.ToggleLock(aPlace); }
    void CopyToClipboard();
    void ReCompare();
    void RecalcNodeHeights();
    // With one font shown, its column takes the panel's width beside the property names, which
    // take no more than they need: a narrow panel still shows whole values.
    void FitSingleColumn();
    void LoadInformationLayout();
    void SaveCollapse();
    void LoadCollapse();

    TFontComparison& Comparison() { return fComparison; }
    QTreeView* Tree() const;
    QAction* CopyAction() const { return acCopyToClipboard; }
    const std::vector<std::string>& PanoseNames() const { return fPanoseNames; }
    const TImageList* RatingImages() const { return fRatingImages; }

    // What the rows show, for the view's delegate.
    std::string Label(const TSummaryNode& aNode) const;
    int RowHeight(int aNode);
    int DefaultRowHeight() const;
    static constexpr int kTextMargin = 4;

private:
    void SetPanoseLabels(int aFamilyKind);
    void ComparisonChanged();
    void UpdateColumns();
    void UserDataChanged(const std::string& aChanges);
    void TagsChanged(TLettrixTagManager* aManager);
    void SaveColumns();
    void SyncOrderFromHeader();
    int MeasureCell(int aColumn, const TSummaryNode& aNode);

    TFontInfoContext fContext;
    TFontComparison fComparison;
    TInfoModel* fModel = nullptr;
    TInfoTree* vdtInformation = nullptr;
    TInfoHeader* fHeader = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* acCopyToClipboard = nullptr;
    const TImageList* fRatingImages = nullptr;
    std::vector<std::string> fPanoseNames;
    std::vector<int> fHeights;
    QTimer fSaveTimer;
    bool fLoadingLayout = false;
    bool fMovingColumns = false;
    bool fStopped = false;
    int fUserDataId = 0, fGroupChangeId = 0, fSettingsId = 0;
    bool fTagsRegistered = false;
};

} // namespace app
