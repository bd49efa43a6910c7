// The grid of the characters panel: every character the selected font maps, one cell a character,
// grouped by Unicode block, or every glyph of the font by glyph index. What the grid decides
// (groups, selection, nearest characters, name search, sizes) lives in TCharacterListModel, which
// tests drive without a display; TCharacterListView lays the cells out, draws and scrolls them.
#pragma once

#include "app/client/selectedfont.h"
#include "app/preview/panels/rtf.h"
#include "fontengine/charmap/fontcharactermappings.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace service {
class TFontSummary;
}

class QStyle;

namespace app {

struct TFontHandle;

enum TCharacterViewMode : uint8_t { vmCharacters, vmGlyphs };
enum TUpdateMode : uint8_t { upIdle, upUpdating };

constexpr int kMinGlyphSize = 6, kMaxGlyphSize = 128, kDefaultGlyphSize = 20;
constexpr double kMinSizeFactor = 0.2, kMaxSizeFactor = 5.0;

// A cell of the grid: group and item index within it; none when either is negative.
struct TCellRef {
    int Group = -1;
    int64_t Item = -1;
    bool Valid() const { return Group >= 0 && Item >= 0; }
    bool operator==(const TCellRef&) const = default;
};

struct TCharacterGroup {
    std::string Caption;
    int64_t Count = 0;
    int64_t StartCode = 0; // the block's first code (characters mode)
};

struct TCellSize {
    int Width = 0, Height = 0;
    bool ShowCaption = false;
};

// What the model asks of the control that shows it.
class ICharacterListHost {
public:
    virtual ~ICharacterListHost() = default;
    virtual int ColumnCount() const = 0;
    // The groups or the cell size changed: lay out again.
    virtual void LayoutChanged() = 0;
    virtual void ScrollToGroupHeader(int aGroup) = 0;
    virtual void ScrollIntoView(const TCellRef& aCell) = 0;
    // Scroll to the largest offset, so that a cell scrolled into view afterwards ends at the top.
    virtual void ScrollToEnd() = 0;
    virtual void SelectionChanged() = 0;
};

class TCharacterListModel {
public:
    using TEvent = std::function<void()>;
    TCharacterListModel();
    void SetHost(ICharacterListHost* aHost) { fHost = aHost; }

    void SetSummary(const service::TFontSummary* aSummary, TFontUsageStatus aFontStatus,
                    const std::string& aFullNameLoad);
    void ForceShowFont();
    void RestoreSelection();
    bool SelectCodePointOrNearby(int64_t aCodePoint);
    // The next (or previous) code point after the start whose Unicode name holds the text and that
    // the font maps; -1 when there is none.
    int64_t FindByName(const std::string& aSearchString, bool aSearchBackward, bool aFromCurrent) const;
    bool ContainsCodepoint(int64_t aCodePoint) const;

    void InitCellSize(int aSize, double aFactor);
    void ResetFontSize();
    // Ctrl (+Shift) + wheel; false when the wheel is not the model's (no Ctrl).
    bool Wheel(int aDelta, bool aCtrl, bool aShift);
    TCellSize CellSize(int aPixelsPerInch) const;

    // The selection as the control's selection manager reports it.
    void Select(const TCellRef& aCell);
    const TCellRef& Selected() const { return fSelected; }
    void SetActiveGroupIndex(int aIndex);
    int ActiveGroupIndex() const { return fLastActiveGroupIndex; }

    const std::vector<TCharacterGroup>& Groups() const { return fGroups; }
    fontengine::TGlyphIndexAndCharMapping CellMapping(const TCellRef& aCell) const;
    fontengine::TGlyphIndexAndCharMapping GetGlyphIndexAndCharMapping() const { return CellMapping(fSelected); }
    int64_t SelectedCharacterCodePoint() const;
    // UTF-8; empty without a character.
    std::string SelectedCharacter() const;
    std::string CodeCaption(const TCellRef& aCell) const;

    TCharacterViewMode ViewMode() const { return fViewMode; }
    void SetViewMode(TCharacterViewMode aMode);
    int GlyphCharacterSize() const { return fGlyphCharacterSize; }
    void SetGlyphCharacterSize(int aSize);
    double SizeFactor() const { return fSizeFactor; }
    void SetSizeFactor(double aFactor);
    int64_t FallbackCharacterCodePoint() const { return fSelectedByUser; }
    void SetFallbackCharacterCodePoint(int64_t aCodePoint);
    int PreviewQuality() const { return fPreviewQuality; }
    void SetPreviewQuality(int aQuality);

    TFontUsageStatus FontStatus() const { return fFontStatus; }
    bool IsSymbol() const { return fIsSymbol; }
    TFontStyles FontStyle() const { return fFontStyle; }
    int32_t NumberOfGlyphs() const { return fFontCharacterMappings.NumberOfGlyphs(); }
    size_t UnicodeBlockCount() const { return fFontCharacterMappings.UnicodeBlockCount(); }
    fontengine::TAvailableUnicodeBlock& GetUnicodeBlock(size_t aIndex) const {
        return fFontCharacterMappings.GetUnicodeBlock(aIndex);
    }
    const std::string& FullNameLoad() const { return fFullNameLoad; }
    int32_t FontWeight() const { return fCurrentFontWeight; }
    bool FontItalic() const { return fCurrentFontItalic; }

    bool OptionsShowValuesInHexNot = true;
    bool ShowCharacterCodePoint = true;
    bool ShowASCIICharacter = true;

    // The panel's events; each takes no argument (the model is the sender).
    TEvent OnCharacterSizeChanged, OnSizeFactorChanged, OnFallbackCharacterCodePointChanged, OnGroupChanged,
        OnMappingsChanged;
    // The glyph font must be made again (size, quality or font changed).
    TEvent OnGlyphFontChanged;

private:
    void RebuildList();
    TCellRef CellOfMappingIndex(int64_t aMappingIndex) const;
    int Columns() const;

    ICharacterListHost* fHost = nullptr;
    fontengine::TFontCharacterMappings fFontCharacterMappings;
    int fLastActiveGroupIndex = -1;
    bool fIsSymbol = false;
    TFontStyles fFontStyle = 0;
    double fSizeFactor = 1.0;
    TCharacterViewMode fViewMode = vmCharacters;
    TUpdateMode fUpdateMode = upIdle;
    int64_t fSelectedByUser = 0;
    int fGlyphCharacterSize = kDefaultGlyphSize;
    TFontUsageStatus fFontStatus = fsNoFontSelected;
    int fPreviewQuality = 0;
    int64_t fSelectedGlyphIndex = -1;
    std::string fFullNameLoad, fCurrentFontFullFontName;
    int32_t fCurrentFontWeight = 0;
    bool fCurrentFontItalic = false;
    std::vector<TCharacterGroup> fGroups;
    TCellRef fSelected;
    // Cells already looked up: a cell's lookup walks the cmap ranges, and a paint asks for hundreds.
    mutable std::unordered_map<uint64_t, fontengine::TGlyphIndexAndCharMapping> fCellCache;
};

// Draws one cell's glyph as the grid does, also for the copy-as-image bitmap and the zoom popup:
// centred horizontally, its top at Round((height - measured height) x 0.45) + 4.
void DrawCellGlyph(QPainter& aPainter, const QRect& aRect, const TFontHandle* aFont,
                   const fontengine::TGlyphIndexAndCharMapping& aCell, bool aGlyphMode);

// The look of every group of the grid: its header band is the style's header section, or, with no
// style, the button face framed by a raised soft edge.
class TEasyGroupUnicodeBlock {
public:
    static void PaintBackground(QPainter& aPainter, const QRect& aRect, const QWidget& aOwner,
                                const QStyle* aStyle);
};

class TCharacterListView : public QAbstractScrollArea, public ICharacterListHost {
    Q_OBJECT
public:
    explicit TCharacterListView(QWidget* aParent = nullptr);
    ~TCharacterListView() override;
    TCharacterListModel& Model() { return fModel; }
    const TCharacterListModel& Model() const { return fModel; }

    void SetColors();
    // The rectangle of a cell in viewport coordinates (empty when it has none).
    QRect CellRect(const TCellRef& aCell) const;
    TCellRef CellAt(const QPoint& aViewportPos) const;
    const TFontHandle* GlyphFont() const { return fGlyphFont.get(); }
    // The small font of a cell's code caption, made smaller still where the code (a code point
    // above U+FFFF, say) would not fit the cell's width otherwise.
    QFont CaptionFont(const QString& aCaption) const;

    // ICharacterListHost
    int ColumnCount() const override;
    void LayoutChanged() override;
    void ScrollToGroupHeader(int aGroup) override;
    void ScrollIntoView(const TCellRef& aCell) override;
    void ScrollToEnd() override;
    void SelectionChanged() override;

signals:
    void selectionChanged();
    void mousePressed(QMouseEvent* aEvent);
    void mouseReleased();
    void focusLost();

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void wheelEvent(QWheelEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    void RecreateGlyphFont();
    void UpdateGroupHeaderHeight();
    void UpdateScrollBars();
    // Content positions and heights are 64-bit: a font's counts can make them exceed an int; the
    // scroll bar shows at most kMaxScrollRange of them.
    int64_t GroupTop(int aGroup) const;
    int64_t GroupHeight(int aGroup) const;
    // A content y as the viewport's y, held within what a QRect can carry.
    int ViewportY(int64_t aContentY) const;
    void PaintGroupHeader(QPainter& aPainter, int aGroup, const QRect& aRect);
    void PaintCell(QPainter& aPainter, const TCellRef& aCell, const QRect& aRect);
    void MoveSelection(int64_t aDelta);
    // Up and down keep the column, also into the next or previous block.
    void MoveRows(int64_t aRows);

    TCharacterListModel fModel;
    std::unique_ptr<TFontHandle> fGlyphFont;
    int fFacesReadListener = 0;
    TCellSize fCell;
    int fHeaderHeight = 21;
    std::vector<int64_t> fGroupTops; // content y of each group, plus the total height at the end
};

} // namespace app
