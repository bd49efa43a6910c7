/*
 * Provides one drawing canvas, measured in hundredths of a millimetre, whose output goes to
 * recorded preview pages, to recorded test jobs or to a real printer. BeginDoc opens the canvas on
 * the first page, NewPage moves it on, and EndDoc or Abort closes it; BeginEdit and EndEdit do the
 * same for a single preview page. Recorded pages are QPictures, which DrawPage and RenderPage
 * replay at any scale. The pages, jobs and title are shared under fLock, a plain mutex that must
 * not be taken twice by one thread. Free functions at the end build pens and fonts and lay out
 * text for the same canvas.
 */
#include "app/print/printpreview.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace app {

namespace {

// Units per inch of each length unit a caller may give.
double PerInch(TPrintUnits aUnits) {
    switch (aUnits) {
    case mmHiMetric: return 2540.0;
    case mmPoints: return 72.0;
    case mmLoMetric: return 254.0;
    case mmHiEnglish: return 1000.0;
    }
    // Reached only by a value outside the enum, which is then treated as hundredths of a
    // millimetre.
    return 2540.0;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double aValue) {
    return int(std::nearbyint(aValue));
}

struct TRememberedSetup {
    bool Set = false;
    QString PrinterName;
    QPageLayout Layout;
};

// A function-local static is built on first use, so the Qt objects inside it are not constructed
// during program start.
TRememberedSetup& RememberedSetup() {
    static TRememberedSetup setup;
    return setup;
}

} // namespace

void RememberPrinterSetup(const QPrinter& aPrinter) {
    TRememberedSetup& setup = RememberedSetup();
    setup.Set = true;
    setup.PrinterName = aPrinter.printerName();
    setup.Layout = aPrinter.pageLayout();
}

void ApplyRememberedPrinterSetup(QPrinter& aPrinter) {
    // Another printer's paper may not suit this one.
    const TRememberedSetup& setup = RememberedSetup();
    if (setup.Set && setup.PrinterName == aPrinter.printerName()) aPrinter.setPageLayout(setup.Layout);
}

TPrintPreview::TPrintPreview() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Both tests are needed for a real printer; failing either switches the object to PDF output,
    // so there is still a device to take the page size from.
    fPrinterInstalled = !info.isNull() && !QPrinterInfo::availablePrinterNames().isEmpty();
    fPrinter = fPrinterInstalled ? std::make_unique<QPrinter>(info, QPrinter::HighResolution)
                                 : std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!fPrinterInstalled) fPrinter->setOutputFormat(QPrinter::PdfFormat);
    // Full-page mode puts the origin at the paper's corner, not at the printable area, which the
    // mapping in OpenCanvas relies on.
    fPrinter->setFullPage(true);
    // The remembered paper has to be applied before GetPrinterOptions copies the printer's layout
    // into fLayout.
    ApplyRememberedPrinterSetup(*fPrinter);
    GetPrinterOptions();
}

TPrintPreview::~TPrintPreview() {
    // A painter must be ended while its device still exists, and that device may be one of the
    // pages or the printer this object is about to destroy.
    if (fCanvas && fCanvas->isActive()) fCanvas->end();
}

QPrinter& TPrintPreview::Printer() {
    return *fPrinter;
}

bool TPrintPreview::PrinterInstalled() const {
    return fPrinterInstalled;
}

bool TPrintPreview::PrinterAvailable() const {
    return fPrinterInstalled || fPrinter->outputFormat() == QPrinter::PdfFormat;
}

bool TPrintPreview::PrintsToFile() const {
    return fTarget == ptPrinter && fPrinter->outputFormat() == QPrinter::PdfFormat;
}

QString TPrintPreview::PrinterName() const {
    return fPrinter->outputFormat() == QPrinter::PdfFormat ? QString(kPdfPrinterName) : fPrinter->printerName();
}

void TPrintPreview::GetPrinterOptions() {
    QPageLayout layout = fPrinter->pageLayout();
    // A printer that reports no usable paper gets A4 portrait, so PageRect has a real size to work
    // with.
    if (!layout.isValid()) layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    SetPageLayout(layout);
}

void TPrintPreview::SetPageLayout(const QPageLayout& aLayout) {
    fLayout = aLayout;
    // The minimum goes to zero first because QPageLayout refuses margins below its minimum. With
    // no margins left, the canvas covers the whole sheet and page margins are up to the layouts.
    fLayout.setMinimumMargins(QMarginsF());
    fLayout.setMargins(QMarginsF());
    Recompute();
}

QPageLayout TPrintPreview::PageLayout() const {
    return fLayout;
}

// The full rectangle follows the orientation: A4 portrait gives 21000 by 29700, landscape 29700 by
// 21000.
QRect TPrintPreview::PageRect() const {
    const QSizeF mm = fLayout.fullRect(QPageLayout::Millimeter).size();
    return QRect(0, 0, Round(mm.width() * 100.0), Round(mm.height() * 100.0));
}

// The value goes through inches: 72 points are one inch and so become exactly kUnitsPerInch canvas
// units. The result is rounded, while the reverse conversions keep their fraction.
int TPrintPreview::ConvertX(double aValue, TPrintUnits aFrom) const {
    return Round(aValue * kUnitsPerInch / PerInch(aFrom));
}

int TPrintPreview::ConvertY(double aValue, TPrintUnits aFrom) const {
    return Round(aValue * kUnitsPerInch / PerInch(aFrom));
}

double TPrintPreview::ConvertXTo(int aValue, TPrintUnits aTo) const {
    return double(aValue) * PerInch(aTo) / kUnitsPerInch;
}

double TPrintPreview::ConvertYTo(int aValue, TPrintUnits aTo) const {
    return double(aValue) * PerInch(aTo) / kUnitsPerInch;
}

// Zoom ---------------------------------------------------------------------------------------------

int TPrintPreview::Zoom() const {
    return fZoom;
}

// An explicit percentage also leaves the fitting modes, so later viewport changes no longer alter
// it. Listeners hear of a mode change even if the number stays the same.
void TPrintPreview::SetZoom(int aPercent) {
    const int zoom = std::clamp(aPercent, kMinZoom, kMaxZoom);
    const bool changed = zoom != fZoom || fZoomState != zsZoomOther;
    fZoom = zoom;
    fZoomState = zsZoomOther;
    if (changed && OnZoomChange) OnZoomChange();
}

TZoomState TPrintPreview::ZoomState() const {
    return fZoomState;
}

void TPrintPreview::SetZoomState(TZoomState aState) {
    const TZoomState before = fZoomState;
    const int zoom = fZoom;
    fZoomState = aState;
    Recompute();
    // The callback comes last, when mode and percentage agree, and only if one of them changed.
    if ((before != fZoomState || zoom != fZoom) && OnZoomChange) OnZoomChange();
}

void TPrintPreview::SetViewport(const QSize& aViewport, double aScreenDpi) {
    const int zoom = fZoom;
    fViewport = aViewport;
    // A zero or negative resolution would make the fit meaningless, so 96 dots per inch stands in.
    fScreenDpi = aScreenDpi > 0 ? aScreenDpi : 96.0;
    Recompute();
    if (zoom != fZoom && OnZoomChange) OnZoomChange();
}

void TPrintPreview::Recompute() {
    // A zoom set by hand is kept, and a viewport that has no size yet gives nothing to fit to.
    if (fZoomState == zsZoomOther || fViewport.isEmpty()) return;
    const QRect page = PageRect();
    // The page at 100 % in screen pixels.
    const double w = page.width() * fScreenDpi / kUnitsPerInch;
    const double h = page.height() * fScreenDpi / kUnitsPerInch;
    if (w <= 0 || h <= 0) return;
    // The fit starts from the width alone: a page 800 pixels wide at 100 % in a 600 pixel viewport
    // gives 75. For a whole-page fit the smaller ratio wins, so a page 1000 high in a viewport 500
    // high lowers it to 50. The cast cuts the fraction off, so rounding cannot push the page past
    // the viewport's edge.
    double percent = fViewport.width() * 100.0 / w;
    if (fZoomState == zsZoomToFit) percent = std::min(percent, fViewport.height() * 100.0 / h);
    fZoom = std::clamp(int(percent), kMinZoom, kMaxZoom);
}

QSize TPrintPreview::ZoomedPageSize() const {
    const QRect page = PageRect();
    const double scale = fScreenDpi / kUnitsPerInch * fZoom / 100.0;
    return QSize(Round(page.width() * scale), Round(page.height() * scale));
}

// The recorded page ------------------------------------------------------------------------------

bool TPrintPreview::HasPage() const {
    std::lock_guard<std::mutex> lock(fLock);
    return !fPages.empty();
}

int TPrintPreview::TotalPages() const {
    std::lock_guard<std::mutex> lock(fLock);
    return int(fPages.size());
}

// Leaves at least one page, blank, at the front; pages after the first are not touched.
void TPrintPreview::ClearPage() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fPages.empty()) fPages.emplace_back();
    fPages.front() = QPicture();
}

// Callers drawing into a recorded page already hold fLock, so nothing in here may take it.
void TPrintPreview::OpenCanvas(QPaintDevice& aDevice, bool aPrinter) {
    fCanvas = std::make_unique<QPainter>();
    if (!fCanvas->begin(&aDevice)) {
        // Dropping the painter on failure keeps the rule that a non-null fCanvas is one that can
        // be drawn on.
        fCanvas.reset();
        throw std::runtime_error("The printer could not start the print job.");
    }
    if (aPrinter) {
        // Hundredths of a millimetre onto the printer's pixels, from the paper's corner.
        const QRect paper = fPrinter->paperRect(QPrinter::DevicePixel).toRect();
        // The window is the page in canvas units and the viewport the paper in device pixels. At
        // 600 dots per inch, A4's 21000 units across land on about 4960 pixels.
        fCanvas->setViewport(0, 0, paper.width(), paper.height());
        fCanvas->setWindow(PageRect());
    }
    fCanvas->setRenderHint(QPainter::Antialiasing, true);
    fCanvas->setRenderHint(QPainter::TextAntialiasing, true);
    fCanvas->setPen(QPen(fFontColor, 0));
}

void TPrintPreview::CloseCanvas() {
    if (fCanvas && fCanvas->isActive()) fCanvas->end();
    fCanvas.reset();
}

// Does nothing while a canvas is open, so an edit cannot cut into a running document. The lock is
// released on return although drawing goes on until EndEdit, so the page list must not grow or
// shrink in between.
void TPrintPreview::BeginEdit() {
    if (fCanvas) return;
    std::lock_guard<std::mutex> lock(fLock);
    if (fPages.empty()) fPages.emplace_back();
    fEditPage = 0;
    fPages.front() = QPicture();
    fState = psEditing;
    OpenCanvas(fPages.front(), false);
    // The recorded page spans the whole paper even where nothing is drawn.
    fCanvas->save();
    fCanvas->setPen(Qt::NoPen);
    fCanvas->setBrush(Qt::NoBrush);
    fCanvas->drawRect(PageRect());
    fCanvas->restore();
}

void TPrintPreview::EndEdit() {
    // Only an edit is closed here; a document in progress keeps its canvas.
    if (fState != psEditing) return;
    std::lock_guard<std::mutex> lock(fLock);
    CloseCanvas();
    fState = psReady;
}

// Pages count from 1, and a number out of range gives an empty picture. Returning a QPicture by
// value is cheap because Qt shares its data.
QPicture TPrintPreview::Page(int aPage) const {
    std::lock_guard<std::mutex> lock(fLock);
    if (aPage < 1 || aPage > int(fPages.size())) return QPicture();
    return fPages[size_t(aPage - 1)];
}

void TPrintPreview::DrawPage(QPainter& aPainter, const QRectF& aTarget, int aPage) const {
    // The page is fetched first, so the lock is already free during the slow replay.
    const QPicture page = Page(aPage);
    aPainter.save();
    aPainter.fillRect(aTarget, Qt::white);
    const QRect rect = PageRect();
    aPainter.setClipRect(aTarget);
    aPainter.translate(aTarget.topLeft());
    // Each axis has its own factor: A4 into 840 by 1188 pixels gives 840 / 21000 = 0.04 both ways.
    // A target with other proportions stretches the page.
    aPainter.scale(aTarget.width() / rect.width(), aTarget.height() / rect.height());
    aPainter.setRenderHint(QPainter::Antialiasing, true);
    aPainter.setRenderHint(QPainter::TextAntialiasing, true);
    aPainter.drawPicture(0, 0, page);
    aPainter.restore();
}

QImage TPrintPreview::RenderPage(double aDpi, int aPage) const {
    const QRect rect = PageRect();
    // At 96 dots per inch A4 becomes 794 by 1123 pixels. The lower bound of one pixel prevents a
    // null image, on which a painter cannot begin.
    QImage image(std::max(1, Round(rect.width() * aDpi / kUnitsPerInch)),
                 std::max(1, Round(rect.height() * aDpi / kUnitsPerInch)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawPage(painter, QRectF(image.rect()), aPage);
    return image;
}

// Documents --------------------------------------------------------------------------------------

void TPrintPreview::SetDirectPrint(bool aDirect) {
    fDirectPrint = aDirect;
}

void TPrintPreview::SetTitle(const QString& aTitle) {
    std::lock_guard<std::mutex> lock(fLock);
    fTitle = aTitle;
}

QString TPrintPreview::Title() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fTitle;
}

// The first page is opened here, so callers use NewPage only between pages. Without direct
// printing the old preview pages are discarded; with it they stay, and output goes to a recorded
// job or the printer.
void TPrintPreview::BeginDoc() {
    CloseCanvas();
    fAborted = false;
    fJobHasPage = true;
    if (!fDirectPrint) {
        fState = psCreating;
        std::lock_guard<std::mutex> lock(fLock);
        fPages.clear();
        fPages.emplace_back();
        fEditPage = 0;
        OpenCanvas(fPages.back(), false);
        return;
    }
    fState = psPrinting;
    if (fTarget == ptRecord) {
        std::lock_guard<std::mutex> lock(fLock);
        TRecordedPrintJob job;
        job.Title = fTitle;
        job.Pages.emplace_back();
        fJobs.push_back(std::move(job));
        OpenCanvas(fJobs.back().Pages.back(), false);
        return;
    }
    // Title takes the lock itself, so it is called with the lock free; the recording branch above
    // holds the lock and reads fTitle directly.
    fPrinter->setDocName(Title());
    fPrinter->setFullPage(true);
    // Name and paper must be set before the painter begins, since that starts the print job.
    fPrinter->setPageLayout(fLayout);
    try {
        OpenCanvas(*fPrinter, true);
    } catch (...) {
        // A job that failed to start must not leave the state at printing; the caller still
        // receives the exception.
        fState = psReady;
        throw;
    }
}

void TPrintPreview::NewPage() {
    if (!fCanvas) return;
    if (!fDirectPrint) {
        std::lock_guard<std::mutex> lock(fLock);
        // The painter has to end before the vector grows, because growth may move the picture it
        // is drawing into.
        CloseCanvas();
        fPages.emplace_back();
        fEditPage = int(fPages.size()) - 1;
        OpenCanvas(fPages.back(), false);
        return;
    }
    if (fTarget == ptRecord) {
        std::lock_guard<std::mutex> lock(fLock);
        CloseCanvas();
        fJobs.back().Pages.emplace_back();
        OpenCanvas(fJobs.back().Pages.back(), false);
        return;
    }
    // The printer keeps its painter, and with it the current font and pen, while the recorded
    // branches start each page with a fresh one. Page code should therefore set what it needs on
    // every page.
    fPrinter->newPage();
}

void TPrintPreview::EndDoc() {
    {
        std::lock_guard<std::mutex> lock(fLock);
        CloseCanvas();
        if (fDirectPrint && fTarget == ptRecord && !fJobs.empty()) fJobs.back().Ended = true;
    }
    fJobHasPage = false;
    fState = psReady;
}

void TPrintPreview::Abort() {
    fAborted = true;
    // The abort must reach the printer while its painter is still active; ending the painter first
    // would complete the job normally.
    if (fDirectPrint && fTarget == ptPrinter && fCanvas) fPrinter->abort();
    {
        std::lock_guard<std::mutex> lock(fLock);
        CloseCanvas();
        // A job that already ended keeps that mark, so a late abort does not relabel it.
        if (fDirectPrint && fTarget == ptRecord && !fJobs.empty() && !fJobs.back().Ended)
            fJobs.back().Aborted = true;
    }
    fJobHasPage = false;
    fState = psReady;
}

int TPrintPreview::PrinterCopies() const {
    return fPrinterInstalled ? fPrinter->copyCount() : 1;
}

bool TPrintPreview::HasDeviceSettings() const {
    return fPrinterInstalled && fPrinter->supportsMultipleCopies();
}

bool TPrintPreview::PrinterPrinting() const {
    // Without a live printer canvas there is no device state to ask, so the flag set by Abort, and
    // cleared by the next BeginDoc, decides.
    if (!fDirectPrint || fTarget == ptRecord || !fCanvas) return !fAborted;
    return fPrinter->printerState() != QPrinter::Aborted && fPrinter->printerState() != QPrinter::Error;
}

std::vector<TRecordedPrintJob> TPrintPreview::RecordedJobs() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fJobs;
}

void TPrintPreview::ClearRecordedJobs() {
    std::lock_guard<std::mutex> lock(fLock);
    fJobs.clear();
}

// Print canvas helpers ---------------------------------------------------------------------------

QString ElideText(const QFont& aFont, const QString& aText, int aWidth, bool aPath) {
    const QFontMetrics metrics(aFont);
    if (metrics.horizontalAdvance(aText) <= aWidth) return aText;
    if (!aPath) return metrics.elidedText(aText, Qt::ElideRight, aWidth);
    // A path keeps its last part: the ellipsis goes into the part before it.
    const int slash = std::max(aText.lastIndexOf('/'), aText.lastIndexOf('\\'));
    // Without a separator, or with only a leading one, there is no earlier part to shorten, so the
    // middle of the text is cut.
    if (slash <= 0) return metrics.elidedText(aText, Qt::ElideMiddle, aWidth);
    const QString tail = aText.mid(slash);
    const int room = aWidth - metrics.horizontalAdvance(tail);
    // If the last part leaves no space for more than an ellipsis, the text is cut from the left so
    // that its end still shows. Otherwise the folder part shrinks and the file name stays whole,
    // along the lines of "C:\Fon...\a.ttf".
    if (room <= metrics.horizontalAdvance(QStringLiteral("..."))) return metrics.elidedText(aText, Qt::ElideLeft, aWidth);
    return metrics.elidedText(aText.left(slash), Qt::ElideRight, room) + tail;
}

QRect DrawTextEx(QPainter& aCanvas, const QString& aText, const QRect& aRect, unsigned aFlags) {
    const QFontMetrics metrics(aCanvas.font());
    int align = 0;
    // Centring wins over right alignment when both flags are given, and vertical placement counts
    // only for single-line text.
    align |= (aFlags & dtCenter) ? Qt::AlignHCenter : (aFlags & dtRight) ? Qt::AlignRight : Qt::AlignLeft;
    if (aFlags & dtSingleLine)
        align |= (aFlags & dtVCenter) ? Qt::AlignVCenter : (aFlags & dtBottom) ? Qt::AlignBottom : Qt::AlignTop;
    else
        align |= Qt::AlignTop;
    QString text = aText;
    if (aFlags & dtSingleLine) {
        // The pair is replaced before its single characters, so a CR LF becomes one space and not
        // two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace('\n', ' ');
        text.replace('\r', ' ');
        if (aFlags & (dtEndEllipsis | dtPathEllipsis))
            text = ElideText(aCanvas.font(), text, aRect.width(), (aFlags & dtPathEllipsis) != 0);
    } else if (aFlags & dtWordBreak) {
        align |= Qt::TextWordWrap;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // Without prefix processing an ampersand is drawn as it stands, which is Qt's own behaviour.
    const QRect needed = metrics.boundingRect(aRect, align, text);
    // Measuring returns before anything is drawn. The result starts at the given corner whatever
    // the alignment, whereas the drawing path returns the aligned bounds.
    if (aFlags & dtCalcRect) return QRect(aRect.topLeft(), QSize(std::max(needed.width(), 0), needed.height()));
    aCanvas.save();
    if (!(aFlags & dtNoClip)) aCanvas.setClipRect(aRect, Qt::IntersectClip);
    aCanvas.drawText(aRect, align, text);
    aCanvas.restore();
    return needed;
}

QPen GeometricPen(int aWidth, const QColor& aColor) {
    QPen pen(aColor);
    // Qt treats width 0 as a hairline that ignores scaling, so at least one unit keeps the line in
    // proportion to the page. Flat caps stop it exactly at its end points.
    pen.setWidth(std::max(aWidth, 1));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setStyle(Qt::SolidLine);
    return pen;
}

QFont PrintFont(const QString& aFace, int aHeight, int aWeight, bool aItalic) {
    QFont font(aFace);
    // Pixel size here means canvas units, which scale with the page: 18 points are 18 x 2540 / 72
    // = 635 hundredths of a millimetre. Qt rejects sizes below 1.
    font.setPixelSize(std::max(aHeight, 1));
    // A weight of zero or less keeps the font's default; others are forced into the 1 to 1000
    // range that Qt accepts.
    if (aWeight > 0) font.setWeight(QFont::Weight(std::clamp(aWeight, 1, 1000)));
    font.setItalic(aItalic);
    // Outlines at the layout's size, not pixel-fitted to it: the page is scaled for the screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace app
