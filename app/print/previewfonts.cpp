/*
 * Holds what the page layouts share: it requests the font data of a page, tells when that data has
 * arrived, and paints the header, footer and title band. A derived layout supplies the page split,
 * the fonts of a page and the page title. A page goes through InitPage, then PageInitialized,
 * asked until it is true, and then the layout's PaintPage. The page bounds have to be set before
 * pages are counted or a header or footer is drawn, since both work from them.
 */
#include "app/print/previewfonts.h"

#include "app/client/fontgrabber.h"
#include "app/client/log.h"
#include "app/print/printfonts.h"

#include <QLocale>
#include <QPainter>

#include <cmath>

namespace app {

// The stored options are loaded before the two records are copied, so the copies hold the loaded
// values. Later changes to the global print options do not reach this layout.
TPreviewFonts::TPreviewFonts(TBasicFontList& aFonts, TPrintPreview& aPrintPreview, TLettrixFontGrabber* aGrabber,
                             TLettrixSettings* aSettings)
    : fFonts(aFonts), fPrintPreview(aPrintPreview), fGrabber(aGrabber) {
    fPrintPreview.SetFontColor(Qt::black);
    fCurrentDateTime = QDateTime::currentDateTime();
    if (aSettings) LoadPrintOptions(*aSettings);
    fHeadersAndFooters = PrintOptionsHeadersAndFooters;
    fCharacterGrid = PrintOptionsCharacterGrid;
}

TPreviewFonts::~TPreviewFonts() = default;

std::string TPreviewFonts::NoRoomMessage() const {
    if (!fNoRoom) return {};
    return "The page margins leave no room for this layout. Please make the margins smaller in the Print "
           "Options and try again.";
}

void TPreviewFonts::SetNoRoom(bool aNoRoom) {
    fNoRoom = aNoRoom;
}

// The order is the order of need: for page 5 it requests pages 5, 6 and 4. At either end of the
// document a neighbour does not exist (page 1 also asks for page 0), so GetFontsOfPage must cope
// with numbers outside the range.
void TPreviewFonts::InitPage(int aPage) {
    if (!fGrabber) return;
    for (int page : {aPage, aPage + 1, aPage - 1}) {
        std::vector<const TBasicFontInfo*> fonts;
        GetFontsOfPage(page, fonts);
        // A TBasicFontList owns its entries, so it is filled with copies; the caller's fonts stay
        // where they are.
        TBasicFontList list;
        for (const TBasicFontInfo* font : fonts)
            list.push_back(std::make_unique<TBasicFontInfo>(*font));
        if (!list.empty()) fGrabber->Collect(list, false);
    }
}

// A page without fonts counts as ready. Without a grabber, a page that has fonts never does.
bool TPreviewFonts::PageInitialized(int aPage) {
    std::vector<const TBasicFontInfo*> fonts;
    GetFontsOfPage(aPage, fonts);
    for (const TBasicFontInfo* font : fonts)
        if (!AvailableGrabInfo(font->FontId())) return false;
    return true;
}

// Stays silent about missing data, because PageInitialized asks while fonts are still on their
// way.
TFontGrabInfo* TPreviewFonts::AvailableGrabInfo(int32_t aFontId) {
    if (!fGrabber) return nullptr;
    TFontGrabInfo* info = fGrabber->FindFontGrabInfo(aFontId);
    return info && info->Available() && info->fSummary ? info : nullptr;
}

TFontGrabInfo* TPreviewFonts::PaintableGrabInfo(int32_t aFontId) {
    TFontGrabInfo* info = fGrabber ? fGrabber->FindFontGrabInfo(aFontId) : nullptr;
    if (info && info->Available() && info->fSummary) return info;
    Log("Print", info ? "PaintFontListing but vFontGrabInfo not Available!" : "PaintFontListing but no vFontGrabInfo!");
    return nullptr;
}

std::string TPreviewFonts::ExpandHeaderFooter(const std::string& aText, int aPage) {
    // The preview shows when it was made; a printout says when it was printed.
    const QDateTime when = fPrintPreview.State() == psEditing ? fCurrentDateTime : QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    QString text = QString::fromStdString(aText);
    const auto replace = [&](const char* aName, const QString& aValue) {
        text.replace(QString::fromLatin1(aName), aValue, Qt::CaseInsensitive);
    };
    // Date and time come from the same instant, so they agree with each other even around
    // midnight.
    replace("{DATE_TIME}", locale.toString(when.date(), QLocale::ShortFormat) + " " +
                               locale.toString(when.time(), QLocale::LongFormat));
    replace("{DATE}", locale.toString(when.date(), QLocale::ShortFormat));
    replace("{TIME}", locale.toString(when.time(), QLocale::LongFormat));
    replace("{Page_Number}", QString::number(aPage));
    replace("{Number_Of_Pages}", QString::number(NumberOfPages()));
    // Replaced last, so a title that itself contains text such as {DATE} is printed as it stands.
    replace("{Title}", QString::fromStdString(PageTitle()));
    return text.toStdString();
}

QPainter& TPreviewFonts::Canvas() {
    return *fPrintPreview.Canvas();
}

// The unit is a hundredth of a millimetre: X(100) is one millimetre in the component's units.
int TPreviewFonts::X(double aHundredthsMm) const {
    return fPrintPreview.ConvertX(aHundredthsMm, mmHiMetric);
}

int TPreviewFonts::Y(double aHundredthsMm) const {
    return fPrintPreview.ConvertY(aHundredthsMm, mmHiMetric);
}

int TPreviewFonts::PointsY(double aPoints) const {
    return fPrintPreview.ConvertY(aPoints, mmPoints);
}

void TPreviewFonts::CanvasStart() {
    QPainter& canvas = Canvas();
    // Width 0 is a cosmetic pen, one pixel wide at any scale.
    canvas.setPen(QPen(Qt::black, 0, Qt::SolidLine));
    canvas.setBrush(Qt::NoBrush);
}

// The text goes into the margin, between the edge of the content rectangle and the edge of the
// page. It is drawn whether or not the line is switched on.
void TPreviewFonts::PaintHeaderOrFooter(int aPage, bool aHeader) {
    QPainter& canvas = Canvas();
    const QRect page = fPrintPreview.PageRect();
    const QRect& b = fPageBounds;
    const TPrintOptionsHeadersAndFooters& hf = fHeadersAndFooters;
    const int lineY = aHeader ? b.top() : b.bottom();
    if (aHeader ? hf.HeaderLine : hf.FooterLine) {
        canvas.setPen(GeometricPen(Y(30)));
        canvas.drawLine(b.left(), lineY, b.right(), lineY);
    }
    // The line may have left its own pen behind, so the text pen is set afterwards.
    canvas.setPen(fPrintPreview.FontColor());
    canvas.setFont(ArialFont(PointsY(8)));
    // Headers sit on the line from above, footers hang below it.
    const QRect rect = aHeader ? QRect(QPoint(b.left(), page.top()), QPoint(b.right(), lineY - Y(30)))
                               : QRect(QPoint(b.left(), lineY + Y(20)), QPoint(b.right(), page.bottom()));
    const unsigned flags = dtSingleLine | dtNoPrefix | dtEndEllipsis | (aHeader ? dtBottom : dtTop);
    const std::string& left = aHeader ? hf.HeaderLeft : hf.FooterLeft;
    const std::string& right = aHeader ? hf.HeaderRight : hf.FooterRight;
    DrawTextEx(canvas, QString::fromStdString(ExpandHeaderFooter(left, aPage)), rect, flags | dtLeft);
    DrawTextEx(canvas, QString::fromStdString(ExpandHeaderFooter(right, aPage)), rect, flags | dtRight);
}

// Shrinks the caller's rectangle by 10 mm at the top for the title and 2 mm at the bottom, so 250
// mm of height leaves 238 mm for the layout. Pass a copy if the full bounds are still needed.
void TPreviewFonts::PaintTitleBand(QRect& aBounds, const std::string& aFullName) {
    QPainter& canvas = Canvas();
    aBounds.setBottom(aBounds.bottom() - Y(200));
    canvas.setPen(fPrintPreview.FontColor());
    canvas.setFont(ArialFont(PointsY(20), 700));
    const QRect band(aBounds.left(), aBounds.top(), aBounds.width(), Y(1000));
    DrawTextEx(canvas, QString::fromStdString(aFullName), band, dtCenter | dtVCenter | dtSingleLine | dtEndEllipsis);
    aBounds.setTop(aBounds.top() + Y(1000));
}

} // namespace app
