/*
 * Lays out the fonts to print as numbered pages and paints one page at a time on the preview
 * component's canvas. CalculateNumberOfPages must run before PaintPage, since it fits the entries
 * to fPageBounds. The information sheet and the two listings get their count by a division at
 * once. The character set first needs the characters of its fonts, so a thread asks the font
 * grabber for them, splits their rows into pages and appends these to fPageList, which fPageLock
 * guards because pages can be painted while the count goes on.
 */
#include "app/print/previewlayouts.h"

#include "app/client/fontgrabber.h"
#include "app/client/log.h"
#include "app/print/printfonts.h"
#include "app/print/sampletexts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

namespace app {

namespace {

int Round(double aValue) {
    return int(std::nearbyint(aValue));
}

const char* kLogTag = "Print";

void RebuildMappings(fontengine::TFontCharacterMappings& aMappings, const TFontGrabInfo& aInfo,
                     const TBasicFontInfo& aFont) {
    const service::TFontInformation* info = aInfo.fSummary->FontInfo();
    if (!info) {
        // Emptied, so that the map of the font handled before is not used for this one.
        aMappings.Clear();
        return;
    }
    // A negative id becomes 0 first; the cast alone would turn -1 into 65535.
    aMappings.Rebuild(aFont.FontId(), info->fFullFontName, uint16_t(std::max(info->fPlatformId, 0)),
                      uint16_t(std::max(info->fEncodingId, 0)), info->fCMAPData, int32_t(info->fGlyphCount),
                      int32_t(info->fFontType));
}

std::string FullNameOf(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont) {
    const service::TFontInformation* info = aInfo.fSummary->FontInfo();
    return info && !info->fFullFontName.empty() ? info->fFullFontName : aFont.FullFontName();
}

} // namespace

// Linear layouts -----------------------------------------------------------------------------------

int TPreviewFontsLinear::GetNumberOfPages() {
    if (fNumberOfFontsPerPage < 1 || fFonts.empty()) return 0;
    // Rounds up without floating point: 9 fonts at 4 to a page give 8 / 4 + 1 = 3 pages, 8 fonts
    // give 7 / 4 + 1 = 2.
    return (int(fFonts.size()) - 1) / fNumberOfFontsPerPage + 1;
}

void TPreviewFontsLinear::GetFontsOfPage(int aPage, std::vector<const TBasicFontInfo*>& aList) {
    aList.clear();
    if (aPage < 1 || fNumberOfFontsPerPage < 1) return;
    // Pages count from 1, so page 3 with 4 fonts to a page starts at index 8. A page past the last
    // font leaves the list empty, and the last page may hold fewer fonts.
    const size_t first = size_t(aPage - 1) * size_t(fNumberOfFontsPerPage);
    for (size_t i = first; i < fFonts.size() && i < first + size_t(fNumberOfFontsPerPage); ++i)
        aList.push_back(fFonts[i].get());
}

void TPreviewFontsLinear::SetFontsPerPage(int aCount) {
    // Margins that leave no room for one entry give no pages rather than a division by zero.
    fNumberOfFontsPerPage = std::max(aCount, 0);
    SetNoRoom(fNumberOfFontsPerPage < 1);
    // The division in GetNumberOfPages is all the counting there is, so the count is final as soon
    // as this is set.
    fCalculationCompleted = true;
}

void TPreviewFontsLinear::PaintPage(int aPage) {
    // The information sheet relies on this range check, as it takes its font by page number
    // without testing it.
    if (!NoRoomMessage().empty() || aPage < 1 || aPage > NumberOfPages() || !fPrintPreview.Canvas()) return;
    PaintPageContent(aPage);
}

// Font information -------------------------------------------------------------------------------

TPreviewFontsFontInformation::TPreviewFontsFontInformation(TBasicFontList& aFonts, TPrintPreview& aPrintPreview,
                                                           TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings)
    : TPreviewFontsLinear(aFonts, aPrintPreview, aGrabber, aSettings),
      TextSingleLine(PrintOptionsTexts.Line1), TextParagraph(PrintOptionsTexts.Paragraph) {}

void TPreviewFontsFontInformation::CalculateNumberOfPages() {
    // The title band, the rows and the table need a page of some size; below that, nothing fits.
    const bool room = fPageBounds.width() >= X(3500 + 400 + 1000) && fPageBounds.height() >= Y(1400 + 4000);
    // One font to a page makes the page number the font's place in the list, counted from 1;
    // PaintPageContent depends on that.
    SetFontsPerPage(room ? 1 : 0);
}

std::string TPreviewFontsFontInformation::GetPageTitle() {
    if (fFonts.size() == 1) return fFonts[0]->FullFontName() + " Font Information";
    return "Font Information";
}

void TPreviewFontsFontInformation::PaintPageContent(int aPage) {
    const TBasicFontInfo& font = *fFonts[size_t(aPage - 1)];
    TFontGrabInfo* info = PaintableGrabInfo(font.FontId());
    // Without usable information nothing at all is painted, not even header and footer, because
    // the canvas is started further down.
    if (!info) return;
    QPainter& canvas = Canvas();
    const service::TFontInformation* fi = info->fSummary->FontInfo();
    // Must come before the ASCII table, which looks up its glyphs in this map.
    RebuildMappings(TheFontCharacterMappings, *info, font);
    CanvasStart();
    PaintHeader(aPage);
    PaintFooter(aPage);
    // The room still free: the blocks below move its top down by the height they used.
    QRect b = fPageBounds;
    const std::string fullName = FullNameOf(*info, font);
    PaintTitleBand(b, fullName);
    b.setBottom(b.bottom() - Y(200));
    canvas.setPen(GeometricPen(Y(30)));
    canvas.drawLine(b.left(), b.top(), b.right(), b.top());
    b.setTop(b.top() + Y(200));

    // Information rows.
    canvas.setPen(fPrintPreview.FontColor());
    canvas.setFont(ArialFont(PointsY(11)));
    const TFontTexts texts = FontTextsOf(*info);
    const std::pair<const char*, std::string> rows[] = {
        {"Font Name", fullName},
        {"Font Family Name", fi ? fi->fFamilyPref : std::string()},
        {"Font Style", fi ? fi->fSubFamilyPref : std::string()},
        {"Font Type", texts.Type},
        {"Revision Version", texts.Version},
        {"Glyphs", fi ? std::to_string(fi->fGlyphCount) : std::string()},
        {"Characters", fi ? std::to_string(fi->fCharCount) : std::string()},
        {"Units per Em", fi ? std::to_string(fi->fUnitsPerEM) : std::string()},
        {"Embedding", texts.Embedding},
        {"Copyright", texts.Copyright},
        {"Trademark", texts.Trademark},
        {"Foundry", texts.Foundry},
    };
    const int labelWidth = X(3500);
    const unsigned lineFlags = dtSingleLine | dtNoPrefix | dtEndEllipsis;
    for (const auto& row : rows) {
        const QRect label(b.left(), b.top(), labelWidth, b.height());
        const QRect value(QPoint(b.left() + labelWidth + X(400), b.top()), b.bottomRight());
        const QString labelText = QString::fromLatin1(row.first), valueText = QString::fromStdString(row.second);
        // Both texts are measured first and then drawn with the larger height, so that label and
        // value share one row. An empty value is neither measured nor drawn, yet its row keeps the
        // label's height.
        int height = 0;
        if (!labelText.isEmpty()) height = std::max(height, DrawTextEx(canvas, labelText, label, lineFlags | dtCalcRect).height());
        if (!valueText.isEmpty()) height = std::max(height, DrawTextEx(canvas, valueText, value, lineFlags | dtCalcRect).height());
        if (!labelText.isEmpty()) DrawTextEx(canvas, labelText, QRect(label.left(), label.top(), label.width(), height), lineFlags);
        if (!valueText.isEmpty()) DrawTextEx(canvas, valueText, QRect(value.left(), value.top(), value.width(), height), lineFlags);
        b.setTop(b.top() + height);
    }

    // ASCII table at 15 points.
    b.setTop(b.top() + Y(250));
    // At 15 points a cell is 25 points wide (24.75 rounded) and 27 points high, converted to the
    // component's units.
    const int cellWidth = fPrintPreview.ConvertX(Round(15 * 1.65), mmPoints);
    const int cellHeight = fPrintPreview.ConvertY(Round(15 * 1.8), mmPoints);
    const int columns = std::max(1, b.width() / std::max(cellWidth, 1));
    // The 95 codes from 32 to 126 in whole rows: 20 columns give 94 / 20 + 1 = 5 rows, and 95
    // columns give just 1.
    const int tableRows = 94 / columns + 1;
    const int tableWidth = columns * cellWidth;
    canvas.setFont(ArialFont(PointsY(8)));
    const QString caption = QStringLiteral("ASCII Character Set (font size 15)");
    const QRect captionRect(b.left(), b.top(), tableWidth, b.height());
    const int captionHeight = DrawTextEx(canvas, caption, captionRect, dtRight | dtWordBreak | dtNoPrefix | dtCalcRect).height();
    DrawTextEx(canvas, caption, QRect(b.left(), b.top(), tableWidth, captionHeight), dtRight | dtWordBreak | dtNoPrefix);
    b.setTop(b.top() + captionHeight + Y(30));
    const TPrintFontHandle glyphs = PrintFontOf(*info, font, PointsY(15));
    for (int r = 0; r < tableRows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Codes run along the rows: with 20 columns, row 2 and column 3 hold 32 + 40 + 3 = 75,
            // the letter K.
            const int code = 32 + r * columns + c;
            if (code > 126) break;
            fontengine::TGlyphIndexAndCharMapping cell;
            cell.CharMapping = code;
            cell.GlyphIndex = TheFontCharacterMappings.GetGlyphIndexFromStream(code).GlyphIndex;
            DrawGlyphCell(canvas, QRect(b.left() + c * cellWidth, b.top() + r * cellHeight, cellWidth, cellHeight), cell,
                          glyphs);
        }
    canvas.setPen(GeometricPen(Y(15)));
    const int tableBottom = b.top() + tableRows * cellHeight;
    for (int c = 0; c <= columns; ++c)
        canvas.drawLine(b.left() + c * cellWidth, b.top(), b.left() + c * cellWidth, tableBottom + 1);
    for (int r = 0; r <= tableRows; ++r)
        canvas.drawLine(b.left(), b.top() + r * cellHeight, b.left() + tableWidth + 1, b.top() + r * cellHeight);
    b.setTop(tableBottom + Y(400));

    // Two columns of sizes: the single line on the left, the paragraph on the right.
    static constexpr int kSizes[] = {6, 8, 10, 12, 14, 18, 24, 30, 36, 48, 72};
    const int columnWidth = (b.width() - X(500)) / 2;
    const int gutter = X(400);
    const QFont labelFont = ArialFont(PointsY(6));
    // Puts the size beside its text, centred on the text's height. The box is two digits wide, and
    // a single digit is set to its right, so the units line up.
    const auto sizeLabel = [&](int aLeft, int aTop, int aBottom, int aSize) {
        canvas.setFont(labelFont);
        canvas.setPen(fPrintPreview.FontColor());
        const int digits = QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("00"));
        const QRect rect(aLeft, aTop, digits, std::max(aBottom - aTop, 1));
        DrawTextEx(canvas, QString::number(aSize), rect,
                   dtSingleLine | dtNoPrefix | dtVCenter | (aSize >= 10 ? dtLeft : dtRight) | dtNoClip);
    };
    const QString line = QString::fromStdString(ExpandSampleText(TextSingleLine, *info));
    const QString paragraph = QString::fromStdString(ExpandSampleText(TextParagraph, *info));
    // Every size's line fits the room left, none cut at the page bottom: when the eleven lines do
    // not fit at their sizes, all sizes shrink alike, and each label says the size printed.
    const int room = b.bottom() - b.top();
    // Height of the left column at a given scale, with the gap counted between the lines but not
    // after the last.
    const auto linesHeight = [&](double aScale) {
        int height = 0;
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            const int points = std::max(1, int(std::lround(kSizes[i] * aScale)));
            height += QFontMetrics(PrintFontOf(*info, font, PointsY(points)).Font).height();
            if (i + 1 < std::size(kSizes)) height += Y(150);
        }
        return height;
    };
    double scale = 1;
    // Steps of 0.02 look for the first scale at which the lines fit; at about 0.3 the search ends
    // in either case. Sizes are rounded to whole points: at a scale of 0.5, 6 to 72 points become
    // 3 to 36.
    while (scale > 0.3 && linesHeight(scale) > room)
        scale -= 0.02;
    // Rounded exactly as in linesHeight, or the lines would be printed at other heights than those
    // measured.
    std::vector<int> sizes;
    for (int size : kSizes)
        sizes.push_back(std::max(1, int(std::lround(size * scale))));
    for (int column = 0; column < 2; ++column) {
        const int left = b.left() + column * (columnWidth + X(500));
        int top = b.top();
        const int bottom = b.bottom();
        for (int size : sizes) {
            // The left column has been scaled to the room and goes through all sizes; the right
            // one, which is not measured beforehand, stops when the room is used up.
            if (column == 1 && top >= bottom) break;
            const TPrintFontHandle handle = PrintFontOf(*info, font, PointsY(size));
            canvas.setFont(handle.Font);
            canvas.setPen(fPrintPreview.FontColor());
            const QRect rect(QPoint(left + gutter, top), QPoint(left + columnWidth, bottom));
            int height;
            if (column == 0) {
                height = QFontMetrics(handle.Font).height();
                // DrawTextEx is told not to clip, so the painter's own clip keeps a long line out
                // of the right column. Save and restore take the clip away again before the label,
                // which starts outside it, is drawn.
                canvas.save();
                canvas.setClipRect(rect, Qt::IntersectClip);
                DrawTextEx(canvas, line, QRect(rect.left(), top, rect.width(), height), dtSingleLine | dtNoPrefix | dtNoClip);
                canvas.restore();
            } else {
                // A paragraph is printed whole or not at all.
                height = DrawTextEx(canvas, paragraph, rect, dtWordBreak | dtNoPrefix | dtCalcRect).height();
                // Leaving the loop here also skips the size label and the larger sizes that
                // follow.
                if (top + height > bottom) break;
                DrawTextEx(canvas, paragraph, rect, dtWordBreak | dtNoPrefix);
            }
            sizeLabel(left, top, std::min(top + height, bottom), size);
            top = std::min(top + height + Y(150), bottom);
        }
    }
}

// Font listings ----------------------------------------------------------------------------------

int ClampListingFontSize(int aSize) {
    return std::clamp(aSize, 5, 128);
}

namespace {

// L hundredths of a millimetre at 18 points, scaled to the listing's size.
int Scaled(int aFontSize, int aHundredths) {
    // Multiplying before dividing keeps the precision: 1400 at 9 points gives 12600 / 18 = 700,
    // while 9 / 18 alone would be 0.
    return aFontSize * aHundredths / 18;
}

// The font's name (and glyph count) over an entry, in Arial 8 points.
void PaintEntryCaption(QPainter& aCanvas, TPrintPreview& aPreview, const QRect& aRect, const std::string& aName,
                       const std::string& aGlyphs) {
    aCanvas.setPen(aPreview.FontColor());
    aCanvas.setFont(ArialFont(aPreview.ConvertY(8, mmPoints)));
    // A line of the caption's font, so small sizes do not cut its descenders.
    const QRect rect(aRect.left(), aRect.top(), aRect.width(),
                     std::max(aRect.height(), QFontMetrics(aCanvas.font()).height()));
    const unsigned flags = dtSingleLine | dtPathEllipsis | dtNoPrefix;
    int right = aRect.right();
    if (!aGlyphs.empty()) {
        // The glyph count is drawn first because its width decides where the name must end, 2 mm
        // before it. A name too long for the rest is shortened with an ellipsis, and without a
        // count it gets the full width.
        const QRect used = DrawTextEx(aCanvas, QString::fromStdString(aGlyphs), rect, flags | dtRight);
        right = rect.right() - used.width() - aPreview.ConvertX(200, mmHiMetric);
    }
    DrawTextEx(aCanvas, QString::fromStdString(aName), QRect(QPoint(rect.left(), rect.top()), QPoint(right, rect.bottom())),
               flags | dtLeft);
}

} // namespace

TPreviewFontsFontListing::TPreviewFontsFontListing(TBasicFontList& aFonts, TPrintPreview& aPrintPreview,
                                                   TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings)
    : TPreviewFontsLinear(aFonts, aPrintPreview, aGrabber, aSettings),
      FontSize(ClampListingFontSize(PrintOptionsTexts.FontSize)), TextSingleLine1(PrintOptionsTexts.Line1),
      TextSingleLine2(PrintOptionsTexts.Line2) {}

int TPreviewFontsFontListing::EntryHeight() const {
    // At 18 points an entry takes 14 mm with one sample line and 25 mm with two. Counting and
    // painting both use this height, so a change here moves both.
    return Scaled(FontSize, TextSingleLine2.empty() ? 1400 : 2500);
}

void TPreviewFontsFontListing::CalculateNumberOfPages() {
    const int entry = Y(EntryHeight());
    SetFontsPerPage(entry > 0 && fPageBounds.width() > 0 ? (fPageBounds.height() + Y(200)) / entry : 0);
}

std::string TPreviewFontsFontListing::GetPageTitle() {
    return "Font Listing";
}

void TPreviewFontsFontListing::PaintPageContent(int aPage) {
    QPainter& canvas = Canvas();
    CanvasStart();
    PaintHeader(aPage);
    PaintFooter(aPage);
    int top = fPageBounds.top() + Y(200);
    std::vector<const TBasicFontInfo*> fonts;
    GetFontsOfPage(aPage, fonts);
    for (const TBasicFontInfo* font : fonts) {
        TFontGrabInfo* info = PaintableGrabInfo(font->FontId());
        if (!info) continue; // left out, taking no room
        const service::TFontInformation* fi = info->fSummary->FontInfo();
        // At 18 points the caption takes the first 3 mm of the entry, the first sample line
        // reaches from 3 to 14 mm and the second from 13 to 23 mm, so the two lines' boxes overlap
        // by 1 mm.
        const QRect row(fPageBounds.left(), top, fPageBounds.width(), Y(Scaled(FontSize, 300)));
        PaintEntryCaption(canvas, fPrintPreview, row, FullNameOf(*info, *font),
                          std::to_string(fi ? fi->fGlyphCount : 0) + " glyphs");
        const TPrintFontHandle handle = PrintFontOf(*info, *font, PointsY(FontSize));
        canvas.setFont(handle.Font);
        canvas.setPen(fPrintPreview.FontColor());
        const unsigned flags = dtSingleLine | dtVCenter | dtNoPrefix;
        DrawTextEx(canvas, QString::fromStdString(ExpandSampleText(TextSingleLine1, *info)),
                   QRect(QPoint(fPageBounds.left(), top + Y(Scaled(FontSize, 300))),
                         QPoint(fPageBounds.right(), top + Y(Scaled(FontSize, 1400)))),
                   flags);
        if (!TextSingleLine2.empty())
            DrawTextEx(canvas, QString::fromStdString(ExpandSampleText(TextSingleLine2, *info)),
                       QRect(QPoint(fPageBounds.left(), top + Y(Scaled(FontSize, 1300))),
                             QPoint(fPageBounds.right(), top + Y(Scaled(FontSize, 2300)))),
                       flags);
        top += Y(EntryHeight());
    }
}

TPreviewFontsFontListingCompact::TPreviewFontsFontListingCompact(TBasicFontList& aFonts, TPrintPreview& aPrintPreview,
                                                                 TLettrixFontGrabber* aGrabber,
                                                                 TLettrixSettings* aSettings)
    : TPreviewFontsLinear(aFonts, aPrintPreview, aGrabber, aSettings),
      FontSize(ClampListingFontSize(PrintOptionsTexts.FontSize)), TextSingleLine(PrintOptionsTexts.Line1) {}

void TPreviewFontsFontListingCompact::CalculateNumberOfPages() {
    const int entry = Y(Scaled(FontSize, 1400));
    // Each column must be wider than the gap between them.
    const bool wide = fPageBounds.width() / 2 - X(300) > 0;
    // Whole rows are counted before doubling for the two columns, so the result is even: 18 rows
    // give 36 fonts.
    SetFontsPerPage(entry > 0 && wide ? (fPageBounds.height() + Y(200)) / entry * 2 : 0);
}

std::string TPreviewFontsFontListingCompact::GetPageTitle() {
    return "Compact Font Listing";
}

void TPreviewFontsFontListingCompact::PaintPageContent(int aPage) {
    QPainter& canvas = Canvas();
    CanvasStart();
    PaintHeader(aPage);
    PaintFooter(aPage);
    std::vector<const TBasicFontInfo*> fonts;
    GetFontsOfPage(aPage, fonts);
    const int columnWidth = fPageBounds.width() / 2 - X(300);
    // QRect's right edge is the last unit inside, hence the + 1. On bounds from 0 to 18999 with
    // X(300) as 300, the columns are 9200 wide and start at 0 and 9800, leaving a gap of 600.
    const int lefts[2] = {fPageBounds.left(), fPageBounds.right() + 1 - columnWidth};
    // Each column keeps its own top, so a font left out closes the gap in its column without
    // moving the other.
    int tops[2] = {fPageBounds.top() + Y(200), fPageBounds.top() + Y(200)};
    const int leftCount = LeftColumnCount(int(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        const TBasicFontInfo* font = fonts[i];
        const int column = int(i) < leftCount ? 0 : 1;
        TFontGrabInfo* info = PaintableGrabInfo(font->FontId());
        if (!info) continue; // left out, taking no room
        const int left = lefts[column], top = tops[column];
        PaintEntryCaption(canvas, fPrintPreview, QRect(left, top, columnWidth, Y(Scaled(FontSize, 300))),
                          FullNameOf(*info, *font), std::string());
        const TPrintFontHandle handle = PrintFontOf(*info, *font, PointsY(FontSize));
        canvas.setFont(handle.Font);
        canvas.setPen(fPrintPreview.FontColor());
        DrawTextEx(canvas, QString::fromStdString(ExpandSampleText(TextSingleLine, *info)),
                   QRect(left, top + Y(Scaled(FontSize, 300)), columnWidth, Y(Scaled(FontSize, 1100))),
                   dtSingleLine | dtVCenter | dtNoPrefix);
        tops[column] += Y(Scaled(FontSize, 1400));
    }
}

// Character set ----------------------------------------------------------------------------------

TPreviewFontsCharacterGrid::TPreviewFontsCharacterGrid(TBasicFontList& aFonts, TPrintPreview& aPrintPreview,
                                                       TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings)
    : TPreviewFonts(aFonts, aPrintPreview, aGrabber, aSettings) {
    // Cut here, before a thread exists, because the page entries refer to fonts by their index in
    // this list.
    if (fFonts.size() > kMaxFonts) fFonts.resize(kMaxFonts);
    // Converted once to the component's units: 10.5 mm for the narrowest column, 4.4 mm for a
    // block band, 13 mm for a row. The counting thread copies the heights when it is made, so
    // changing them later needs a new calculation.
    MinColumnWidth = aPrintPreview.ConvertX(1050, mmHiMetric);
    HeaderHeight = aPrintPreview.ConvertY(440, mmHiMetric);
    RowHeight = aPrintPreview.ConvertY(1300, mmHiMetric);
}

TPreviewFontsCharacterGrid::~TPreviewFontsCharacterGrid() {
    // The thread works on the page list and lock of this object, so it has to end before they are
    // destroyed.
    StopThread();
}

void TPreviewFontsCharacterGrid::StopThread() {
    TheThread.reset(); // terminates and waits
}

// Hands out a copy, because the counting thread may still append to the list.
std::vector<TPageCharacterGrid> TPreviewFontsCharacterGrid::Pages() {
    std::lock_guard<std::mutex> lock(fPageLock);
    return fPageList;
}

int TPreviewFontsCharacterGrid::GetNumberOfPages() {
    std::lock_guard<std::mutex> lock(fPageLock);
    return int(fPageList.size());
}

void TPreviewFontsCharacterGrid::GetFontsOfPage(int aPage, std::vector<const TBasicFontInfo*>& aList) {
    aList.clear();
    std::lock_guard<std::mutex> lock(fPageLock);
    if (aPage < 1 || aPage > int(fPageList.size())) return;
    const int index = fPageList[size_t(aPage - 1)].Index;
    if (index >= 0 && index < int(fFonts.size())) aList.push_back(fFonts[size_t(index)].get());
}

std::string TPreviewFontsCharacterGrid::GetPageTitle() {
    if (fFonts.size() == 1) return fFonts[0]->FullFontName() + " Character Set";
    return "Character Set";
}

// Starts the count afresh and returns at once; pages arrive later through the thread. The old
// thread is stopped before the list is cleared, or it could append pages made for the former
// bounds.
void TPreviewFontsCharacterGrid::CalculateNumberOfPages() {
    StopThread();
    fCalculationCompleted = false;
    {
        std::lock_guard<std::mutex> lock(fPageLock);
        fPageList.clear();
    }
    const int width = fPageBounds.width();
    // The width is divided by the narrowest column allowed, and the rest is shared out when
    // painting: 19000 / 1050 gives 18 columns of about 1056.
    fNumberOfColumns = width < 1 || MinColumnWidth < 1 ? 0 : width / MinColumnWidth;
    const int gridHeight = fPageBounds.height() - Y(1200);
    // A page must hold at least one row after its block band; else the count would go on for ever
    // making pages without rows, and no columns would divide by zero.
    if (fNumberOfColumns < 1 || RowHeight < 1 || gridHeight < RowHeight + HeaderHeight) {
        SetNoRoom(true);
        fNumberOfColumns = 0;
        fCalculationCompleted = true;
        return;
    }
    SetNoRoom(false);
    TheThread = foundation::TThreadEx::Create<TCalcNumberOfPagesThread>(*this, fNumberOfColumns, gridHeight);
    TheThread->OnNumberOfPagesChange = [this](TCalcNumberOfPagesThread*, int aCount) {
        if (OnNumberOfPagesChange) OnNumberOfPagesChange(this, aCount);
    };
    TheThread->OnFinished = [this](TCalcNumberOfPagesThread* aSender) {
        // The end of a thread that has since been replaced must not mark the new count as
        // complete.
        if (aSender == TheThread.get()) fCalculationCompleted = true;
    };
    TheThread->Start();
}

void TPreviewFontsCharacterGrid::PaintPage(int aPage) {
    if (!NoRoomMessage().empty() || !fPrintPreview.Canvas()) return;
    // The entry is copied under the lock and painted after it is released, so that slow painting
    // does not hold up the count. Pages already in the list can be painted before the count is
    // complete.
    TPageCharacterGrid entry;
    {
        std::lock_guard<std::mutex> lock(fPageLock);
        if (aPage < 1 || aPage > int(fPageList.size())) return;
        entry = fPageList[size_t(aPage - 1)];
    }
    if (entry.Index < 0 || entry.Index >= int(fFonts.size())) return;
    const TBasicFontInfo& font = *fFonts[size_t(entry.Index)];
    TFontGrabInfo* info = PaintableGrabInfo(font.FontId());
    if (!info) return;
    RebuildMappings(TheFontCharacterMappings, *info, font);
    const service::TFontInformation* fi = info->fSummary->FontInfo();
    const bool symbol = fi && fi->fSymbol == 'Y';
    QPainter& canvas = Canvas();
    CanvasStart();
    PaintHeader(aPage);
    PaintFooter(aPage);
    QRect b = fPageBounds;
    PaintTitleBand(b, FullNameOf(*info, font));
    // Has to be the column count the pages were split with, as the row numbers in the entry depend
    // on it.
    const int n = fNumberOfColumns;
    const TPrintFontHandle glyphs = PrintFontOf(*info, font, PointsY(18));
    const QFont captionFont = ArialFont(PointsY(9));
    const QFont labelFont = ArialFont(PointsY(6));
    const QColor grey(0xE0, 0xE0, 0xE0);
    int top = b.top();
    // LastRow belongs to the page. A font without rows has the range 0 to -1, so its page shows
    // the title but no grid.
    for (int64_t row = entry.FirstRow; row <= entry.LastRow; ++row) {
        if (fontengine::IsCharacterGridBlockRow(TheFontCharacterMappings, n, row)) {
            const QRect band(b.left(), top, b.width(), HeaderHeight);
            canvas.setPen(QPen(grey, 0));
            canvas.setBrush(grey);
            canvas.drawRect(band);
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(GeometricPen(Y(20)));
            canvas.drawLine(band.left(), band.top(), band.right(), band.top());
            canvas.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
            canvas.drawLine(band.left() + X(10), band.top(), band.left() + X(10), band.bottom());
            canvas.drawLine(band.right() - X(10), band.top(), band.right() - X(10), band.bottom());
            canvas.setPen(fPrintPreview.FontColor());
            canvas.setFont(captionFont);
            DrawTextEx(canvas,
                       QString::fromStdString(fontengine::CharacterGridRowCaption(TheFontCharacterMappings, n, row)),
                       band.adjusted(X(100), 0, -X(100), 0), dtSingleLine | dtVCenter | dtNoPrefix | dtEndEllipsis);
            top += HeaderHeight;
        }
        const int innerLeft = b.left() + X(10);
        const int innerWidth = b.width() - 2 * X(10);
        // Edges come from the full width, so rounding errors do not add up: 1000 units in 3
        // columns give edges at 0, 333, 667 and 1000. A cell ends one unit before the next edge,
        // and the last edge falls on the inner width.
        const auto cellEdge = [&](int c) { return innerLeft + Round(double(c) * innerWidth / n); };
        for (int c = 0; c < n; ++c) {
            const QRect cell(QPoint(cellEdge(c), top), QPoint(cellEdge(c + 1) - 1, top + RowHeight - 1));
            const fontengine::TGlyphIndexAndCharMapping mapping =
                fontengine::CharacterGridCellMapping(TheFontCharacterMappings, n, c, row);
            canvas.setPen(fPrintPreview.FontColor());
            DrawGlyphCell(canvas, cell, mapping, glyphs, Y(100));
            // A mapping of 0 or below gets no labels; the cell is still framed.
            if (mapping.CharMapping > 0) {
                const QRect labels = cell.adjusted(X(50), Y(20), -X(50), -Y(20));
                canvas.setFont(labelFont);
                if (fCharacterGrid.ShowCharCodePoint)
                    DrawTextEx(canvas,
                               QString::fromStdString(fontengine::CharacterCodeText(mapping.CharMapping, symbol,
                                                                                    fCharacterGrid.ValuesInHex)),
                               labels, dtSingleLine | dtNoPrefix | dtLeft | dtTop);
                if (fCharacterGrid.ShowAsciiChar)
                    DrawTextEx(canvas, QString::fromStdString(fontengine::PrintableLatin1Text(mapping.CharMapping, symbol)),
                               labels, dtSingleLine | dtNoPrefix | dtRight | dtTop);
            }
        }
        canvas.setPen(GeometricPen(Y(20)));
        canvas.drawLine(b.left(), top, b.right(), top);
        canvas.drawLine(b.left(), top + RowHeight, b.right(), top + RowHeight);
        for (int c = 0; c <= n; ++c)
            canvas.drawLine(cellEdge(c), top, cellEdge(c), top + RowHeight + 1);
        top += RowHeight;
    }
}

// Counting the character set's pages -------------------------------------------------------------

TCalcNumberOfPagesThread::TCalcNumberOfPagesThread(TPreviewFontsCharacterGrid& aLayout, int aNumberOfColumns,
                                                   int aGridHeight)
    : foundation::TThreadEx("TCalcNumberOfPagesThread", true), fLayout(aLayout), fNumberOfColumns(aNumberOfColumns),
      fGridHeight(aGridHeight), fHeaderHeight(aLayout.HeaderHeight), fRowHeight(aLayout.RowHeight) {}

// Fills pages from the top: a row that no longer fits starts the next page. With a grid height of
// 1000, rows of 300, bands of 100 and block rows 0 and 3, the heights add up to 400, 700 and 1000;
// row 3 would make 1400, so the first page holds rows 0 to 2.
std::vector<TPageCharacterGrid> TCalcNumberOfPagesThread::SplitRows(const fontengine::TFontCharacterMappings& aMappings,
                                                                   int aIndex, int aColumns, int aGridHeight,
                                                                   int aHeaderHeight, int aRowHeight) {
    std::vector<TPageCharacterGrid> pages;
    if (aColumns < 1) return pages;
    // The low half is the row count, the high half the characters shown.
    const int64_t rows = int64_t(fontengine::CharacterGridSize(aMappings, aColumns) & 0xFFFFFFFFu);
    int64_t first = 0;
    int64_t height = 0;
    for (int64_t row = 0; row < rows; ++row) {
        const int64_t h = aRowHeight + (fontengine::IsCharacterGridBlockRow(aMappings, aColumns, row) ? aHeaderHeight : 0);
        // CalculateNumberOfPages makes sure that one row with its band fits; otherwise row 0 would
        // already close a page ending at row -1.
        if (height + h > aGridHeight) {
            pages.push_back({aIndex, first, row - 1});
            first = row;
            height = 0;
        }
        height += h;
    }
    // Rows left over make the last page. It is added for a font without rows too, so that each
    // font has at least one page.
    pages.push_back({aIndex, first, rows - 1});
    return pages;
}

void TCalcNumberOfPagesThread::Report(int aCount) {
    // Checked here and again inside the call, because the thread may be told to stop while it
    // waits for its turn.
    if (Terminated()) return;
    Synchronize(
        [this, aCount] {
            if (Terminated() || !OnNumberOfPagesChange) return;
            try {
                OnNumberOfPagesChange(this, aCount);
            } catch (...) {
            }
        },
        "NumberOfPagesChange");
}

void TCalcNumberOfPagesThread::Execute() {
    using clock = std::chrono::steady_clock;
    auto updateTime = clock::now();
    TLettrixFontGrabber* grabber = fLayout.fGrabber;
    size_t index = 0;
    // The index moves on only after a font has been split, so pages come in list order; a font
    // whose data is missing is tried again after the pause.
    while (!Terminated() && index < fLayout.fFonts.size()) {
        Sleep(20);
        if (Terminated()) break;
        const TBasicFontInfo& font = *fLayout.fFonts[index];
        TFontGrabInfo* info = grabber ? grabber->FindFontGrabInfo(font.FontId()) : nullptr;
        if (!info) {
            if (grabber) {
                grabber->FlushOutdated();
                TBasicFontList one;
                // Asks for this font alone, in a list of its own made from a copy, and looks for
                // the result on a later round.
                one.push_back(std::make_unique<TBasicFontInfo>(font));
                grabber->Collect(one, false);
            }
            Log(kLogTag, "TCalcNumberOfPagesThread but no vFontGrabInfo!");
            continue;
        }
        if (!info->Available() || !info->fSummary) {
            Log(kLogTag, "TCalcNumberOfPagesThread but vFontGrabInfo not Available!");
            continue;
        }
        RebuildMappings(TheFontCharacterMappings, *info, font);
        const auto pages = SplitRows(TheFontCharacterMappings, int(index), fNumberOfColumns, fGridHeight,
                                     fHeaderHeight, fRowHeight);
        for (const TPageCharacterGrid& page : pages) {
            int count;
            {
                // Locked for one page at a time, so that painting can get in between; the count is
                // read under the same lock and matches the page just added.
                std::lock_guard<std::mutex> lock(fLayout.fPageLock);
                fLayout.fPageList.push_back(page);
                count = int(fLayout.fPageList.size());
            }
            // Spaces these reports more than 750 ms apart, so that a long list does not flood the
            // listener.
            if (clock::now() - updateTime > std::chrono::milliseconds(750)) {
                Report(count);
                updateTime = clock::now();
            }
        }
        ++index;
    }
    if (grabber) grabber->FlushOutdated();
    if (Terminated()) return;
    // Sent whatever the time since the last report, so the listener gets the full count even when
    // counting took less than 750 ms. It goes out before OnFinished, so the final number is known
    // when the calculation is marked complete.
    Report(fLayout.GetNumberOfPages());
    Synchronize(
        [this] {
            if (!OnFinished) return;
            try {
                OnFinished(this);
            } catch (...) {
            }
        },
        "DoFinished");
}

std::unique_ptr<TPreviewFonts> CreatePreviewFonts(TPrintOptions aOptions, TBasicFontList& aFonts,
                                                  TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                                                  TLettrixSettings* aSettings) {
    switch (aOptions) {
    case poCharacterSet: return std::make_unique<TPreviewFontsCharacterGrid>(aFonts, aPrintPreview, aGrabber, aSettings);
    case poFontListing: return std::make_unique<TPreviewFontsFontListing>(aFonts, aPrintPreview, aGrabber, aSettings);
    case poFontListingCompact:
        return std::make_unique<TPreviewFontsFontListingCompact>(aFonts, aPrintPreview, aGrabber, aSettings);
    // Also takes poFontInformation and values not listed, so the caller gets a layout in every
    // case.
    default: return std::make_unique<TPreviewFontsFontInformation>(aFonts, aPrintPreview, aGrabber, aSettings);
    }
}

} // namespace app
