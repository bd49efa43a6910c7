/*
 * Shows one font as a scrolling grid of cells, grouped by Unicode block or as one run of glyphs,
 * and keeps one cell selected. The model turns a font summary into groups of counted cells and
 * holds the selection, sizes and remembered character; the view lays the groups out, paints the
 * visible part and turns mouse and key input into selections in the model. The model answers
 * through its host, which is the view, and through callbacks, so a change runs from the model to
 * layout, scrolling and repaint. Order matters throughout: mappings come before groups, groups
 * before layout, and layout before scrolling or selecting, since each step reads the result of the
 * one before.
 */
#include "app/preview/panels/characterlistview.h"

#include "app/fontlist/fontlibrary.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/hexutils.h"
#include "foundation/strings.h"
#include "service/payloads/fontsummary.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

using fontengine::TGlyphIndexAndCharMapping;

namespace {

// Scales a by b/c, rounded to nearest, with -1 for a zero divisor. Going through double keeps the
// product from overflowing an int: 6 pixels at 144 dpi give 6 * 144 / 96 = 9.
int MulDiv(int a, int b, int c) {
    return c == 0 ? -1 : int(std::lround(double(a) * b / c));
}

// Every code point of Unicode, and every glyph index a font can have: no summary or character map
// is trusted with more.
constexpr int64_t kMaxCharacterCount = 0x110000, kMaxGlyphCount = 0x10000;
// What the scroll bar (an int) can reach, with room for a viewport's height on top.
constexpr int64_t kMaxScrollRange = std::numeric_limits<int>::max() / 2;

} // namespace

// Model ------------------------------------------------------------------------------------------

TCharacterListModel::TCharacterListModel() { RebuildList(); }

// Takes over a new font. Without font information the name, weight and italic flag of the previous
// font stay, while the mappings are cleared. The list is rebuilt before the callbacks run, so that
// listeners find the new groups, and the glyph font callback comes before the selection is
// restored because it may change the cell size that scrolling depends on.
void TCharacterListModel::SetSummary(const service::TFontSummary* aSummary, TFontUsageStatus aFontStatus,
                                     const std::string& aFullNameLoad) {
    fFullNameLoad = aFullNameLoad;
    const service::TFontInformation* info = aSummary ? aSummary->FontInfo() : nullptr;
    if (info) {
        fCurrentFontFullFontName = info->fFullFontName;
        fCurrentFontWeight = info->fWeight;
        fCurrentFontItalic = info->fItalic == 'Y';
    }
    fFontStatus = aFontStatus;
    // While this mode is set, Select leaves the remembered character alone, so a font that lacks
    // it does not make the panel forget it for the next font.
    fUpdateMode = upUpdating;
    // A font held back as too complex gets its mappings here too; ForceShowFont later just
    // rebuilds the groups from them.
    if (info && (aFontStatus == fsAvailable || aFontStatus == fsTooComplex)) {
        fIsSymbol = info->fSymbol == 'Y';
        // Bold begins above 500: a weight of 500 stays regular, 600 counts as bold.
        fFontStyle = TFontStyles((info->fWeight > 500 ? fsBold : 0) | (info->fItalic == 'Y' ? fsItalic : 0));
        // Negative platform and encoding ids become 0 before the narrowing to 16 bits, and the
        // glyph count is capped before the narrowing to 32 bits.
        fFontCharacterMappings.Rebuild(
            aSummary->FontId, info->fFullFontName, uint16_t(std::max(info->fPlatformId, 0)),
            uint16_t(std::max(info->fEncodingId, 0)), info->fCMAPData,
            int32_t(std::min<int64_t>(info->fGlyphCount, kMaxGlyphCount)), int32_t(info->fFontType));
    } else {
        fIsSymbol = false;
        fFontStyle = 0;
        fFontCharacterMappings.Clear();
    }
    // With no group on record, the next valid selection reports a group change even when it lands
    // in a group with the same index as before.
    fLastActiveGroupIndex = -1;
    RebuildList();
    if (OnMappingsChanged) OnMappingsChanged();
    if (OnGlyphFontChanged) OnGlyphFontChanged();
    if (aSummary) {
        // Starting from the end makes the restored cell lie above the view in a long list, and
        // ScrollIntoView then brings it to the top edge instead of the bottom one.
        if (fHost) fHost->ScrollToEnd();
        RestoreSelection();
    }
    fUpdateMode = upIdle;
}

// Shows a font that SetSummary held back as too complex; in another state nothing happens. The
// symbol flag, style and mappings are already in place, so the steps from the group reset onwards
// repeat those of SetSummary.
void TCharacterListModel::ForceShowFont() {
    if (fFontStatus != fsTooComplex) return;
    fFontStatus = fsAvailable;
    fUpdateMode = upUpdating;
    fLastActiveGroupIndex = -1;
    RebuildList();
    if (OnMappingsChanged) OnMappingsChanged();
    if (OnGlyphFontChanged) OnGlyphFontChanged();
    if (fHost) fHost->ScrollToEnd();
    RestoreSelection();
    fUpdateMode = upIdle;
}

// Builds the groups for the current font status and view mode, and drops the selection without
// going through Select. Each branch leaves at least one group: where there are no cells to show, a
// header with a message and a count of 0 stands in. In characters mode group i is Unicode block i,
// which CellOfMappingIndex relies on.
void TCharacterListModel::RebuildList() {
    fGroups.clear();
    // Cached mappings are keyed by group and item, so they would describe the wrong cells once the
    // groups change.
    fCellCache.clear();
    fSelected = {};
    auto& m = fFontCharacterMappings;
    if (fFontStatus == fsAvailable && fViewMode == vmCharacters) {
        for (size_t i = 0; i < m.UnicodeBlockCount(); ++i) {
            const fontengine::TAvailableUnicodeBlock& block = m.GetUnicodeBlock(i);
            fGroups.push_back(
                {foundation::Format("%s (%d of %d)", {block.Block->BlockName, block.DisplayCount,
                                                      block.MaxSizeAndCharacterDisplayCount()}),
                 std::clamp<int64_t>(block.DisplayCount, 0, kMaxCharacterCount),
                 int64_t(block.FirstCharacter)});
        }
        if (fGroups.empty()) fGroups.push_back({"No characters defined.", 0, 0});
    } else if (fFontStatus == fsAvailable) {
        fGroups.push_back({foundation::Format("%d glyphs", {m.NumberOfGlyphs()}),
                           std::clamp<int64_t>(m.NumberOfGlyphs(), 0, kMaxGlyphCount), 0});
    } else {
        fGroups.push_back({FontUsageStatusText(fFontStatus), 0, 0});
    }
    if (fHost) {
        // The layout has to follow the new groups before listeners of the selection signal ask for
        // positions.
        fHost->LayoutChanged();
        fHost->SelectionChanged();
    }
}

void TCharacterListModel::RestoreSelection() {
    if (fViewMode == vmCharacters) {
        if (fSelectedByUser > 0) SelectCodePointOrNearby(fSelectedByUser);
        if (SelectedCharacterCodePoint() <= 0) SelectCodePointOrNearby(0x41);
        if (SelectedCharacterCodePoint() <= 0) SetActiveGroupIndex(0);
    } else if (fSelectedGlyphIndex >= 0 && !fGroups.empty() && fSelectedGlyphIndex < fGroups[0].Count) {
        Select({0, fSelectedGlyphIndex});
    } else if (fHost) {
        // No glyph chosen yet: the glyphs from the first.
        fHost->ScrollToGroupHeader(0);
    }
}

int TCharacterListModel::Columns() const {
    // Without a view a width of 16 columns is assumed, so the model also works on its own; the
    // result is at least 1 because it is used as a divisor.
    return fHost ? std::max(fHost->ColumnCount(), 1) : 16;
}

// Turns an index that counts displayed characters through the blocks in order into a group and an
// item. With blocks of 95 and 96 characters, index 100 passes the first block and becomes item 5
// of group 1. A negative index, or one past the last block, gives an invalid cell.
TCellRef TCharacterListModel::CellOfMappingIndex(int64_t aMappingIndex) const {
    if (aMappingIndex < 0 || fFontStatus != fsAvailable || fViewMode != vmCharacters) return {};
    for (size_t i = 0; i < fFontCharacterMappings.UnicodeBlockCount() && i < fGroups.size(); ++i) {
        const int64_t count = fFontCharacterMappings.GetUnicodeBlock(i).DisplayCount;
        if (aMappingIndex < count) return {int(i), aMappingIndex};
        aMappingIndex -= count;
    }
    return {};
}

// Selects the code point or, if the font lacks it, a neighbouring character. On false the
// selection is unchanged.
bool TCharacterListModel::SelectCodePointOrNearby(int64_t aCodePoint) {
    if (aCodePoint < 0) return false;
    // Symbol fonts keep their characters in the private use area from 0xF000, so 0x41 is looked up
    // as 0xF041.
    if (fIsSymbol && aCodePoint <= 0xF000) aCodePoint += 0xF000;
    fontengine::TCharacterMappingInfo info = fFontCharacterMappings.GetGlyphIndexFromStream(aCodePoint);
    if (info.UnicodeMappingIndex < 0) {
        // The copy is needed because the first lookup below overwrites info. If the font has
        // characters on both sides, the following one wins, being looked up last.
        const fontengine::TCharacterMappingInfo missing = info;
        if (missing.PreviousCharacterValue >= 0)
            info = fFontCharacterMappings.GetGlyphIndexFromStream(missing.PreviousCharacterValue);
        if (missing.NextCharacterValue >= 0)
            info = fFontCharacterMappings.GetGlyphIndexFromStream(missing.NextCharacterValue);
    }
    const TCellRef cell = CellOfMappingIndex(info.UnicodeMappingIndex);
    if (!cell.Valid()) return false;
    // For a cell in the first row of its group the header is scrolled to the top, so that the
    // block's name shows above the cell. The Select that follows then finds the cell in view and
    // normally leaves the scroll position alone.
    if (cell.Item / Columns() == 0) {
        if (fHost) fHost->ScrollToGroupHeader(cell.Group);
    }
    Select(cell);
    return true;
}

// Searches the Unicode names for a part of a name and returns the first match that the font
// contains, or -1. The search goes on beyond the start value, not at it, hence the starts of -1
// forward and 0x110000 backward, one step outside the code range.
int64_t TCharacterListModel::FindByName(const std::string& aSearchString, bool aSearchBackward,
                                        bool aFromCurrent) const {
    const fontengine::TUnicodeNames* names = fontengine::UnicodeNames;
    if (!names || aSearchString.empty()) return -1;
    int64_t start = aFromCurrent ? SelectedCharacterCodePoint() : aSearchBackward ? 0x110000 : -1;
    for (;;) {
        const int32_t found = names->SearchPartOfName(aSearchString, int32_t(start), false, false, aSearchBackward);
        if (found < 0) return -1;
        const fontengine::TCharacterMappingInfo info = fFontCharacterMappings.GetGlyphIndexFromStream(found);
        if (info.UnicodeMappingIndex >= 0) return found;
        const int64_t next = aSearchBackward ? info.PreviousCharacterValue : info.NextCharacterValue;
        if (next < 0) return -1;
        // A match missing from the font lets the search jump to the font's nearest character in
        // the search direction. If 0x250 is rejected and the next character is 0x391, it resumes
        // from 0x390, so that 0x391 itself is still examined.
        const int64_t resume = aSearchBackward ? next + 1 : next - 1;
        // A table that points back at the code just rejected would search forever.
        if (aSearchBackward ? resume >= start : resume <= start) return -1;
        start = resume;
    }
}

// Shifts symbol codes the same way as SelectCodePointOrNearby but accepts no neighbour. The two
// shifts must stay alike, or this answer would not match what gets selected.
bool TCharacterListModel::ContainsCodepoint(int64_t aCodePoint) const {
    if (fIsSymbol && aCodePoint <= 0xF000) aCodePoint += 0xF000;
    return fFontCharacterMappings.GetGlyphIndexFromStream(aCodePoint).UnicodeMappingIndex >= 0;
}

void TCharacterListModel::InitCellSize(int aSize, double aFactor) {
    // The factor is limited here because SetSizeFactor stores what it is given; the glyph size is
    // limited in its own setter.
    SetSizeFactor(std::clamp(aFactor, kMinSizeFactor, kMaxSizeFactor));
    SetGlyphCharacterSize(aSize);
}

void TCharacterListModel::ResetFontSize() {
    SetSizeFactor(1.0);
    SetGlyphCharacterSize(kDefaultGlyphSize);
}

// Ctrl changes the glyph size by one step, whatever the size of the delta. True means the wheel
// was used up, also when a limit keeps the size as it is.
bool TCharacterListModel::Wheel(int aDelta, bool aCtrl, bool aShift) {
    if (!aCtrl) return false;
    const int size = fGlyphCharacterSize;
    const int newSize = std::clamp(size + (aDelta >= 1 ? 1 : -1), kMinGlyphSize, kMaxGlyphSize);
    if (aShift) {
        // The cell keeps its size: the glyph grows inside it.
        const double factor = fSizeFactor / (double(newSize) / size);
        if (factor < kMinSizeFactor || factor > kMaxSizeFactor) return true;
        // The factor goes first: the size setter triggers the glyph font callback, in which the
        // view reads the cell size, so both values must be current by then. Going from size 24 to
        // 25 at factor 1.0 gives 0.96, and 25 * 0.96 is again 24.
        SetSizeFactor(factor);
    }
    SetGlyphCharacterSize(newSize);
    return true;
}

// Works out the cell for a screen resolution. Size 24 at factor 1.0 and 96 dpi gives a width of 24
// * 1.875 + 10 = 55 and a height of 24 * 2.125 + 10 = 61, plus 6 for the caption.
TCellSize TCharacterListModel::CellSize(int aPixelsPerInch) const {
    TCellSize cell;
    const double p = aPixelsPerInch / 96.0;
    cell.Width = int(std::lround((fGlyphCharacterSize * 1.875 * fSizeFactor + 10) * p));
    cell.Height = int(std::lround((fGlyphCharacterSize * 2.125 * fSizeFactor + 10) * p));
    // The limit is in device pixels and not scaled: at 96 dpi and factor 1.0, size 15 gives 38
    // pixels and no caption, size 16 gives 40 and has one.
    cell.ShowCaption = cell.Width >= 39;
    if (cell.ShowCaption) cell.Height += MulDiv(6, aPixelsPerInch, 96);
    return cell;
}

// Selects a cell; one outside the groups clears the selection. The new selection is stored before
// the host and the callbacks hear of it, so they can read it from the model. The host is told even
// if the same cell is selected again.
void TCharacterListModel::Select(const TCellRef& aCell) {
    const bool valid = aCell.Valid() && aCell.Group < int(fGroups.size()) && aCell.Item < fGroups[aCell.Group].Count;
    fSelected = valid ? aCell : TCellRef{};
    if (valid) {
        if (fUpdateMode != upUpdating) {
            if (fViewMode == vmCharacters) {
                int64_t cp = CellMapping(aCell).CharMapping;
                // The remembered code is stored without the symbol offset, 0xF041 as 0x41, so that
                // it carries over between symbol and ordinary fonts.
                if (fIsSymbol && cp > 0xEFFF) cp -= 0xF000;
                SetFallbackCharacterCodePoint(cp);
            }
        }
        // The glyph is remembered also while a rebuild selects it, so that switching modes
        // back and forth keeps it.
        if (fViewMode == vmGlyphs) fSelectedGlyphIndex = aCell.Item;
        if (fHost) fHost->ScrollIntoView(aCell);
        // Moving within a block stays silent; the callback runs when the selection enters another
        // group.
        if (aCell.Group != fLastActiveGroupIndex) {
            fLastActiveGroupIndex = aCell.Group;
            if (OnGroupChanged) OnGroupChanged();
        }
    }
    if (fHost) fHost->SelectionChanged();
}

// Jumps to the first cell of a group. An index out of range is ignored, and a group without cells
// leaves the selection as it is. The header is scrolled to first, so that selecting the cell below
// it need not scroll the header away.
void TCharacterListModel::SetActiveGroupIndex(int aIndex) {
    if (aIndex < 0 || aIndex >= int(fGroups.size())) return;
    if (fGroups[aIndex].Count == 0) {
        fLastActiveGroupIndex = 0;
        return;
    }
    if (fHost) fHost->ScrollToGroupHeader(aIndex);
    Select({aIndex, 0});
}

// Gives the glyph index and code point of a cell, with -1 for what does not apply: in glyph mode
// the item is itself the glyph index and there is no code point. Paint calls this for each visible
// cell, hence the cache.
TGlyphIndexAndCharMapping TCharacterListModel::CellMapping(const TCellRef& aCell) const {
    if (!aCell.Valid() || aCell.Group >= int(fGroups.size())) return {-1, -1};
    if (fViewMode == vmGlyphs) return {int32_t(aCell.Item), -1};
    if (fFontCharacterMappings.UnicodeBlockCount() == 0) return {-1, -1};
    // The group sits above bit 40 and the item below it. Item counts are capped at 0x110000, which
    // needs 21 bits, so the two parts cannot run into each other.
    const uint64_t key = uint64_t(aCell.Group) << 40 | uint64_t(aCell.Item);
    if (auto found = fCellCache.find(key); found != fCellCache.end()) return found->second;
    // The cache is emptied as a whole when it grows too large; entries are simply looked up again
    // when next needed.
    if (fCellCache.size() > 200000) fCellCache.clear();
    const TGlyphIndexAndCharMapping cell =
        fFontCharacterMappings.GetGlyphIndexFromGridUnicodeBlock(fGroups[aCell.Group].StartCode, aCell.Item);
    fCellCache.emplace(key, cell);
    return cell;
}

// The code is the one the font uses, so a symbol font gives 0xF041 and not 0x41. Glyph mode or no
// selection gives -1.
int64_t TCharacterListModel::SelectedCharacterCodePoint() const {
    if (fViewMode == vmGlyphs || !fSelected.Valid()) return -1;
    return CellMapping(fSelected).CharMapping;
}

std::string TCharacterListModel::SelectedCharacter() const {
    const int64_t cp = SelectedCharacterCodePoint();
    // Code point 0 gives an empty text, just as no selection does.
    return cp > 0 ? fontengine::CodepointToDisplayText(cp, false) : std::string();
}

std::string TCharacterListModel::CodeCaption(const TCellRef& aCell) const {
    if (fViewMode == vmGlyphs) return foundation::FormatHexOrDecimal(aCell.Item, OptionsShowValuesInHexNot);
    return fontengine::CharacterCodeText(CellMapping(aCell).CharMapping, fIsSymbol, OptionsShowValuesInHexNot);
}

// The two modes remember their selections separately, as a code point and as a glyph index, so
// RestoreSelection can return to the right one. The mode must be stored before RebuildList, which
// chooses the groups by it.
void TCharacterListModel::SetViewMode(TCharacterViewMode aMode) {
    if (aMode == fViewMode) return;
    fUpdateMode = upUpdating;
    fViewMode = aMode;
    fLastActiveGroupIndex = -1;
    RebuildList();
    RestoreSelection();
    fUpdateMode = upIdle;
}

void TCharacterListModel::SetGlyphCharacterSize(int aSize) {
    if (aSize == fGlyphCharacterSize) return;
    fGlyphCharacterSize = std::clamp(aSize, kMinGlyphSize, kMaxGlyphSize);
    if (OnCharacterSizeChanged) OnCharacterSizeChanged();
    // The glyph font is made for one point size, so it has to be made anew; the view recalculates
    // its cells on the same call.
    if (OnGlyphFontChanged) OnGlyphFontChanged();
}

void TCharacterListModel::SetSizeFactor(double aFactor) {
    if (aFactor == fSizeFactor) return;
    fSizeFactor = aFactor;
    if (OnSizeFactorChanged) OnSizeFactorChanged();
}

void TCharacterListModel::SetFallbackCharacterCodePoint(int64_t aCodePoint) {
    if (aCodePoint == fSelectedByUser) return;
    fSelectedByUser = aCodePoint;
    if (OnFallbackCharacterCodePointChanged) OnFallbackCharacterCodePointChanged();
}

void TCharacterListModel::SetPreviewQuality(int aQuality) {
    if (aQuality == fPreviewQuality) return;
    fPreviewQuality = aQuality;
    if (OnGlyphFontChanged) OnGlyphFontChanged();
}

// Drawing ----------------------------------------------------------------------------------------

namespace {

// The height GDI would measure for a line of text in the font.
int MeasuredHeight(const TFontHandle* aFont, int aFallback) {
    if (!aFont) return aFallback;
    if (aFont->HasRaw()) return int(std::ceil(aFont->Ascent() + aFont->Descent()));
    return QFontMetrics(aFont->Font).height();
}

} // namespace

// Draws the glyph centred across the cell and slightly off the middle in height. The caller's pen
// is used; clip and font are put back at the end.
void DrawCellGlyph(QPainter& aPainter, const QRect& aRect, const TFontHandle* aFont,
                   const TGlyphIndexAndCharMapping& aCell, bool aGlyphMode) {
    if (!aFont) return;
    const int measured = MeasuredHeight(aFont, aRect.height());
    // The glyph gets 45 percent of the spare height above it, plus 4 pixels. In a cell 60 high
    // with a line height of 36, the 24 spare pixels give 11 + 4 = 15 below the top edge.
    const int top = aRect.top() + int(std::lround((aRect.height() - measured) * 0.45)) + 4;
    aPainter.save();
    // Glyphs can be larger than their cell; without the clip they would spill into the neighbours.
    aPainter.setClipRect(aRect);
    if (aFont->HasRaw() && aCell.GlyphIndex >= 0) {
        // The face's own glyph, by the index its cmap gives, so no substitute font can stand in.
        const quint32 glyph = quint32(aCell.GlyphIndex);
        const QList<QPointF> advances = aFont->Raw.advancesForGlyphIndexes(QList<quint32>{glyph});
        const double advance = advances.isEmpty() ? 0 : advances.first().x();
        QGlyphRun run;
        run.setRawFont(aFont->Raw);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        aFont->DrawRun(aPainter, QPointF(aRect.center().x() + 0.5 - advance / 2, top + aFont->Ascent()), run);
    } else if (!aGlyphMode) {
        // Without a raw face the character is drawn as text. Glyph mode has no such way out,
        // because its cells carry no code point to make a text from, and the cell stays blank.
        std::u16string text;
        uint32_t flags = 0;
        fontengine::CharacterCellText(aCell, false, text, flags);
        if (!(flags & fontengine::cGlyphIndexTextFlag)) {
            aPainter.setFont(aFont->Font);
            const QString s = QString::fromStdU16String(text);
            const int width = QFontMetrics(aFont->Font).horizontalAdvance(s);
            // Drawing text at a point places the baseline there, so the ascent is added to the
            // top.
            aPainter.drawText(QPoint(aRect.center().x() + 1 - width / 2, top + QFontMetrics(aFont->Font).ascent()), s);
        }
    }
    aPainter.restore();
}

// View -------------------------------------------------------------------------------------------

TCharacterListView::TCharacterListView(QWidget* aParent) : QAbstractScrollArea(aParent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(false);
    fModel.OnGlyphFontChanged = [this] { RecreateGlyphFont(); };
    fModel.SetHost(this);
    // The header height is needed first, because RecreateGlyphFont sets the cell size and lays out
    // the groups with it.
    UpdateGroupHeaderHeight();
    SetColors();
    RecreateGlyphFont();
    // A glyph font asked for while the installed faces were still being read is made again once
    // they are.
    fFacesReadListener = AddFontFacesReadListener([this] {
        if (fGlyphFont && fGlyphFont->Pending) RecreateGlyphFont();
    });
}

TCharacterListView::~TCharacterListView() {
    // The listener captures this view, so it must be gone before the view is.
    RemoveFontFacesReadListener(fFacesReadListener);
    fModel.SetHost(nullptr);
}

// Gives the widget the application's list background as its window colour. The palette change
// comes back through changeEvent, which just repaints, so the two do not call each other in a
// loop.
void TCharacterListView::SetColors() {
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    setPalette(p);
    viewport()->update();
}

// Makes the font for the cells and adopts the cell size that goes with it. A font that is not
// available is replaced by a stock one, so that a glyph font is still requested and the cell size
// stays usable.
void TCharacterListView::RecreateGlyphFont() {
    const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    if (fModel.FontStatus() == fsAvailable)
        fGlyphFont = CreateFontByPointSize(fModel.FullNameLoad(), fModel.GlyphCharacterSize(), fModel.FontWeight(),
                                           fModel.FontItalic(), fModel.PreviewQuality(), ppi);
    else
        fGlyphFont = CreateFontByPointSize("Arial", fModel.GlyphCharacterSize(), 0, false, fModel.PreviewQuality(), ppi);
    const TCellSize cell = fModel.CellSize(ppi);
    // The layout is redone when the cell size differs; a change of font or quality at the same
    // size needs just a repaint and keeps the scroll position.
    if (cell.Width != fCell.Width || cell.Height != fCell.Height) {
        fCell = cell;
        LayoutChanged();
        const TCellRef keep = fModel.Selected();
        if (keep.Valid()) {
            const QRect r = CellRect(keep);
            // The rectangle is relative to the viewport, so adding its top to the scroll value
            // puts the selected cell at the upper edge: at 1000 with the cell 240 below the edge,
            // the value becomes 1240. LayoutChanged must have set the new range before, as the bar
            // cuts off values outside it.
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top());
        }
    }
    fCell.ShowCaption = cell.ShowCaption;
    viewport()->update();
}

void TCharacterListView::UpdateGroupHeaderHeight() {
    // The sample mixes tall letters with descenders to measure the full line height; the result is
    // at least 21 pixels.
    const int h = QFontMetrics(font()).boundingRect("VFIOGORTJ$tgkfdvs4~##)MF_=").height() + 2;
    fHeaderHeight = h > 20 ? h : 21;
}

// The result is at least 1, even with a viewport narrower than a cell or before a cell size is
// known. Layout, hit testing and key movement divide by it.
int TCharacterListView::ColumnCount() const {
    return fCell.Width > 0 ? std::max(1, viewport()->width() / fCell.Width) : 1;
}

// Header plus the rows rounded up: 33 cells in 16 columns take (33 + 15) / 16 = 3 rows. An empty
// group is as high as its header. The 64-bit sum keeps long lists from overflowing an int.
int64_t TCharacterListView::GroupHeight(int aGroup) const {
    const int64_t count = std::max<int64_t>(fModel.Groups()[aGroup].Count, 0);
    const int64_t columns = ColumnCount();
    return fHeaderHeight + (count + columns - 1) / columns * int64_t(std::max(fCell.Height, 0));
}

int64_t TCharacterListView::GroupTop(int aGroup) const {
    return aGroup >= 0 && aGroup < int(fGroupTops.size()) ? fGroupTops[aGroup] : 0;
}

// Content positions are 64-bit. Clamping before the narrowing keeps a far-off cell out of sight,
// where a wrapped value could place it inside the view.
int TCharacterListView::ViewportY(int64_t aContentY) const {
    return int(
        std::clamp<int64_t>(aContentY - verticalScrollBar()->value(), -kMaxScrollRange, kMaxScrollRange));
}

// Stores the running top of each group and, as one extra entry, the total height. Painting and hit
// testing take entry g + 1 as the bottom of group g. This has to run after a change of groups,
// cell size, header height or viewport width.
void TCharacterListView::LayoutChanged() {
    fGroupTops.clear();
    int64_t y = 0;
    for (size_t i = 0; i < fModel.Groups().size(); ++i) {
        fGroupTops.push_back(y);
        y += GroupHeight(int(i));
    }
    fGroupTops.push_back(y);
    UpdateScrollBars();
    viewport()->update();
}

void TCharacterListView::UpdateScrollBars() {
    const int64_t total = fGroupTops.empty() ? 0 : fGroupTops.back();
    verticalScrollBar()->setPageStep(viewport()->height());
    // One step of the bar moves by one row of cells.
    verticalScrollBar()->setSingleStep(std::max(fCell.Height, 1));
    // Cells beyond what the scroll bar reaches cannot be scrolled to; the counts in range keep far
    // below it.
    verticalScrollBar()->setRange(0,
                                  int(std::clamp<int64_t>(total - viewport()->height(), 0, kMaxScrollRange)));
}

// The cell in viewport coordinates: with 10 columns, item 37 is in row 3, column 7. An invalid
// cell gives a null rectangle.
QRect TCharacterListView::CellRect(const TCellRef& aCell) const {
    if (!aCell.Valid() || aCell.Group >= int(fModel.Groups().size())) return {};
    const int64_t columns = ColumnCount();
    const int64_t row = aCell.Item / columns;
    const int column = int(aCell.Item % columns);
    const int y = ViewportY(GroupTop(aCell.Group) + fHeaderHeight + row * fCell.Height);
    return QRect(column * fCell.Width, y, fCell.Width, fCell.Height);
}

// The reverse of CellRect. Headers, the strip right of the last column and the blank places after
// a group's last character give an invalid cell.
TCellRef TCharacterListView::CellAt(const QPoint& aPos) const {
    const int64_t y = int64_t(aPos.y()) + verticalScrollBar()->value();
    const auto& groups = fModel.Groups();
    for (size_t g = 0; g < groups.size() && g + 1 < fGroupTops.size(); ++g) {
        if (y < fGroupTops[g] || y >= fGroupTops[g + 1]) continue;
        const int64_t inGroup = y - fGroupTops[g] - fHeaderHeight;
        if (inGroup < 0 || fCell.Width <= 0 || fCell.Height <= 0) return {};
        const int column = aPos.x() / fCell.Width;
        if (column < 0 || column >= ColumnCount()) return {};
        const int64_t item = inGroup / fCell.Height * ColumnCount() + column;
        return item < groups[g].Count ? TCellRef{int(g), item} : TCellRef{};
    }
    return {};
}

void TCharacterListView::ScrollToGroupHeader(int aGroup) {
    // The bar limits the value to its range, so the header of a group near the end can come to
    // rest below the top edge.
    verticalScrollBar()->setValue(int(std::clamp<int64_t>(GroupTop(aGroup), 0, kMaxScrollRange)));
}

// Scrolls by the least amount that shows the whole cell, and not if it is already in view. With a
// viewport of 600 at 1000, a cell 67 high at 1580 ends at 1647, so the value becomes 1047.
void TCharacterListView::ScrollIntoView(const TCellRef& aCell) {
    if (!aCell.Valid() || aCell.Group >= int(fModel.Groups().size()) || fCell.Height <= 0) return;
    const int64_t columns = ColumnCount();
    const int64_t top = GroupTop(aCell.Group) + fHeaderHeight + aCell.Item / columns * fCell.Height;
    QScrollBar* bar = verticalScrollBar();
    int64_t value = bar->value();
    if (top < value)
        value = top;
    else if (top + fCell.Height > value + viewport()->height())
        value = top + fCell.Height - viewport()->height();
    bar->setValue(int(std::clamp<int64_t>(value, 0, kMaxScrollRange)));
}

void TCharacterListView::ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

void TCharacterListView::SelectionChanged() {
    // The old and the new cell both change their look, and the old one is no longer known here, so
    // the whole viewport is repainted.
    viewport()->update();
    emit selectionChanged();
}

// Paints a group header as a lone, raised section of a table header in the given style, or as a
// plain shaded panel from the palette when there is no style.
void TEasyGroupUnicodeBlock::PaintBackground(QPainter& aPainter, const QRect& aRect, const QWidget& aOwner,
                                             const QStyle* aStyle) {
    if (aStyle) {
        QStyleOptionHeader option;
        option.initFrom(&aOwner);
        option.rect = aRect;
        option.state |= QStyle::State_Raised;
        option.position = QStyleOptionHeader::OnlyOneSection;
        aStyle->drawControl(QStyle::CE_HeaderSection, &option, &aPainter, &aOwner);
        return;
    }
    const QPalette& palette = aOwner.palette();
    aPainter.fillRect(aRect, palette.color(QPalette::Button));
    qDrawShadePanel(&aPainter, aRect, palette, false, 1);
}

void TCharacterListView::PaintGroupHeader(QPainter& aPainter, int aGroup, const QRect& aRect) {
    TEasyGroupUnicodeBlock::PaintBackground(aPainter, aRect, *this, style());
    aPainter.setPen(palette().color(QPalette::ButtonText));
    aPainter.setFont(font());
    aPainter.drawText(aRect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      QString::fromStdString(fModel.Groups()[aGroup].Caption));
}

// Starts one point below the view's font, but not under 5, and shrinks by half points until the
// caption fits or 4 points are reached. A font set in pixels reports a point size of -1 and so
// starts at 5.
QFont TCharacterListView::CaptionFont(const QString& aCaption) const {
    QFont small = font();
    small.setPointSizeF(std::max(small.pointSizeF() - 1, 5.0));
    const int width = fCell.Width - 2 * MulDiv(2, logicalDpiX(), 96);
    while (small.pointSizeF() > 4.0 && QFontMetrics(small).horizontalAdvance(aCaption) > width)
        small.setPointSizeF(small.pointSizeF() - 0.5);
    return small;
}

// Paints background, glyph, captions and grid lines in this order, so that the captions lie over
// the glyph and the lines over both. A selection without focus is shown in a paler highlight.
void TCharacterListView::PaintCell(QPainter& aPainter, const TCellRef& aCell, const QRect& aRect) {
    const bool selected = aCell == fModel.Selected();
    const bool focused = hasFocus();
    QColor background = palette().color(QPalette::Base), text = palette().color(QPalette::Text);
    if (selected && focused) {
        background = palette().color(QPalette::Highlight);
        text = palette().color(QPalette::HighlightedText);
    } else if (selected) {
        background = palette().color(QPalette::Inactive, QPalette::Highlight).lighter(130);
        text = palette().color(QPalette::Inactive, QPalette::HighlightedText);
    }
    aPainter.fillRect(aRect, background);
    const TGlyphIndexAndCharMapping cell = fModel.CellMapping(aCell);
    const bool glyphMode = fModel.ViewMode() == vmGlyphs;
    aPainter.setPen(text);
    DrawCellGlyph(aPainter, aRect, fGlyphFont.get(), cell, glyphMode);
    if (fCell.ShowCaption) {
        const QString code = QString::fromStdString(fModel.CodeCaption(aCell));
        // The size is fitted to the code caption, and the character at the right is drawn in the
        // same font.
        aPainter.setFont(CaptionFont(code));
        const int dx = MulDiv(2, logicalDpiX(), 96), dy = MulDiv(1, logicalDpiY(), 96);
        const QRect inset = aRect.adjusted(dx, dy, -dx, -dy);
        if (fModel.ShowCharacterCodePoint)
            aPainter.drawText(inset, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, code);
        if (!glyphMode && fModel.ShowASCIICharacter)
            aPainter.drawText(inset, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                              QString::fromStdString(fontengine::PrintableLatin1Text(cell.CharMapping, fModel.IsSymbol())));
    }
    aPainter.setPen(QColor(204, 204, 204));
    const int l = aRect.left(), t = aRect.top(), r = aRect.right(), b = aRect.bottom();
    aPainter.drawLine(l, b, r, b);
    aPainter.drawLine(r, b, r, t);
    // The top line begins one pixel further left to meet the neighbour's right line. The left line
    // is drawn in the first column, where no neighbour supplies it.
    aPainter.drawLine(r, t, l - (l == 0 ? 0 : 1), t);
    if (l == 0) aPainter.drawLine(l, t, l, b);
}

// Paints the headers and cells that meet the viewport, so the cost depends on the window and not
// on the number of characters.
void TCharacterListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int offset = verticalScrollBar()->value(), height = viewport()->height();
    const int columns = ColumnCount();
    const auto& groups = fModel.Groups();
    for (size_t g = 0; g < groups.size() && g + 1 < fGroupTops.size(); ++g) {
        const int64_t top = fGroupTops[g] - offset, bottom = fGroupTops[g + 1] - offset;
        if (bottom <= 0) continue;
        // Group tops increase, so no later group can be visible either.
        if (top >= height) break;
        PaintGroupHeader(painter, int(g), QRect(0, int(top), viewport()->width(), fHeaderHeight));
        if (fCell.Height <= 0) continue;
        const int64_t cellsTop = top + fHeaderHeight;
        // With the cells starting at -200 and a cell height of 67, rows 0 and 1 are out of sight
        // and painting starts at row 2. In a viewport 600 high the last row is (600 + 200) / 67 =
        // 11, which includes one cut off at the bottom.
        const int64_t firstRow = std::max<int64_t>(0, (-cellsTop) / fCell.Height);
        const int64_t lastRow = (height - cellsTop) / fCell.Height;
        for (int64_t row = firstRow; row <= lastRow; ++row)
            for (int column = 0; column < columns; ++column) {
                const int64_t item = row * columns + column;
                // This leaves the current row; the remaining rows up to lastRow end here at their
                // first column.
                if (item >= groups[g].Count) break;
                PaintCell(painter, {int(g), item},
                          QRect(column * fCell.Width, int(cellsTop + row * fCell.Height), fCell.Width,
                                fCell.Height));
            }
    }
}

void TCharacterListView::resizeEvent(QResizeEvent* aEvent) {
    QAbstractScrollArea::resizeEvent(aEvent);
    LayoutChanged();
    // The rows wrap anew; the selected character stays in sight.
    ScrollIntoView(fModel.Selected());
}

// The selection is made before the signal goes out, so that a receiver finds the pressed character
// already selected. A press on a blank place keeps the selection, but is signalled too.
void TCharacterListView::mousePressEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton || aEvent->button() == Qt::RightButton) {
        const TCellRef cell = CellAt(aEvent->position().toPoint());
        if (cell.Valid()) fModel.Select(cell);
    }
    emit mousePressed(aEvent);
}

void TCharacterListView::mouseMoveEvent(QMouseEvent* aEvent) {
    // Dragging over the grid browses the characters.
    if (!(aEvent->buttons() & Qt::LeftButton)) return;
    const TCellRef cell = CellAt(aEvent->position().toPoint());
    // Selecting repaints and notifies even for the same cell, so movement within one cell is
    // filtered out here.
    if (cell.Valid() && !(cell == fModel.Selected())) fModel.Select(cell);
}

void TCharacterListView::mouseReleaseEvent(QMouseEvent*) { emit mouseReleased(); }

// The second press of a double click arrives here instead of in mousePressEvent and is reported as
// a release.
void TCharacterListView::mouseDoubleClickEvent(QMouseEvent*) { emit mouseReleased(); }

void TCharacterListView::wheelEvent(QWheelEvent* aEvent) {
    const bool ctrl = aEvent->modifiers() & Qt::ControlModifier, shift = aEvent->modifiers() & Qt::ShiftModifier;
    // Some platforms turn wheel movement to the horizontal axis while a modifier key is held, so
    // that axis is read when the vertical one is 0.
    const int delta = aEvent->angleDelta().y() != 0 ? aEvent->angleDelta().y() : aEvent->angleDelta().x();
    // A zero delta must not reach Wheel, which would take it as a step down in size.
    if (ctrl && delta != 0) {
        fModel.Wheel(delta, ctrl, shift);
        aEvent->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(aEvent);
}

// Moves by cells across group borders: one step on from item 94 in a group of 95 leads to item 0
// of the next group with cells. Beyond either end it stops at the first or last cell. With no
// selection the first available cell is chosen, whatever the delta.
void TCharacterListView::MoveSelection(int64_t aDelta) {
    const auto& groups = fModel.Groups();
    TCellRef cell = fModel.Selected();
    if (!cell.Valid()) {
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g].Count > 0) {
                fModel.Select({int(g), 0});
                return;
            }
        return;
    }
    int64_t item = cell.Item + aDelta;
    int group = cell.Group;
    while (item < 0 && group > 0) {
        --group;
        item += groups[group].Count;
    }
    while (item >= groups[group].Count && group + 1 < int(groups.size())) {
        item -= groups[group].Count;
        ++group;
    }
    item = std::clamp<int64_t>(item, 0, std::max<int64_t>(groups[group].Count - 1, 0));
    if (groups[group].Count > 0) fModel.Select({group, item});
}

// Moves by rows and keeps the column, crossing into neighbouring groups by their row counts.
// Headers do not count as rows.
void TCharacterListView::MoveRows(int64_t aRows) {
    const auto& groups = fModel.Groups();
    const TCellRef cell = fModel.Selected();
    if (!cell.Valid()) return MoveSelection(0);
    const int columns = ColumnCount();
    auto rows = [&](int aGroup) { return (groups[aGroup].Count + columns - 1) / columns; };
    int group = cell.Group;
    int64_t row = cell.Item / columns + aRows;
    const int64_t column = cell.Item % columns;
    // The group is stepped back before its rows are added: one row above the top, -1, in front of
    // a group of 10 rows becomes row 9, its last.
    while (row < 0 && group > 0)
        row += rows(--group);
    // Here the rows of the group being left are subtracted, and the index moves on afterwards.
    while (row >= rows(group) && group + 1 < int(groups.size()))
        row -= rows(group++);
    if (groups[group].Count == 0) return;
    row = std::clamp<int64_t>(row, 0, rows(group) - 1);
    // The last row of a group may be short: with 95 characters in 10 columns, row 9 and column 7
    // would be item 97, so the last item, 94, is taken.
    fModel.Select({group, std::min(row * columns + column, groups[group].Count - 1)});
}

void TCharacterListView::keyPressEvent(QKeyEvent* aEvent) {
    // A page is the number of whole rows that fit the viewport, headers not counted, and at least
    // one row, so that the page keys still move in a very low window.
    const int page = std::max(1, viewport()->height() / std::max(fCell.Height, 1));
    switch (aEvent->key()) {
    case Qt::Key_Left: MoveSelection(-1); break;
    case Qt::Key_Right: MoveSelection(1); break;
    case Qt::Key_Up: MoveRows(-1); break;
    case Qt::Key_Down: MoveRows(1); break;
    case Qt::Key_PageUp: MoveRows(-page); break;
    case Qt::Key_PageDown: MoveRows(page); break;
    // The distance far exceeds what the groups can hold, so the walk in MoveSelection runs to the
    // end of the list and is clamped there.
    case Qt::Key_Home: MoveSelection(-(int64_t(1) << 40)); break;
    case Qt::Key_End: MoveSelection(int64_t(1) << 40); break;
    // Other keys go to the base class, which decides itself whether to accept the event, hence the
    // return before accept.
    default: QAbstractScrollArea::keyPressEvent(aEvent); return;
    }
    aEvent->accept();
}

void TCharacterListView::focusOutEvent(QFocusEvent* aEvent) {
    QAbstractScrollArea::focusOutEvent(aEvent);
    // The selected cell changes to its paler highlight when focus goes.
    viewport()->update();
    emit focusLost();
}

void TCharacterListView::changeEvent(QEvent* aEvent) {
    QAbstractScrollArea::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange) {
        // The header height comes from the font, and the group tops come from the header height,
        // so both are renewed in this order.
        UpdateGroupHeaderHeight();
        LayoutChanged();
    } else if (aEvent->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

} // namespace app
