// The print preview component: one physical page recorded for the on-screen preview, the paper of
// a printer, the zoom the preview window shows it at, and direct printing of logical pages onto
// the printer (or onto a PDF file where no printer is installed, or into recorded jobs for tests).
//
// The component's units are hundredths of a millimetre on the paper, whatever the output: the
// preview page is recorded in them and printing maps them onto the printer's resolution, so a
// layout measures and draws the same way for both.
#pragma once

#include <QColor>
#include <QPageLayout>
#include <QPen>
#include <QPicture>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;
class QPrinter;
class QImage;

namespace app {

// Units a length is given in when converted into the component's units.
enum TPrintUnits { mmHiMetric, mmPoints, mmLoMetric, mmHiEnglish };

enum TZoomState { zsZoomOther, zsZoomToWidth, zsZoomToFit };

// What the component is doing: psReady is idle.
enum TPreviewState { psReady, psCreating, psPrinting, psEditing };

// Where direct printing goes.
enum TPrintTarget { ptPrinter, ptRecord };

// One print job as recorded with the ptRecord target.
struct TRecordedPrintJob {
    QString Title;
    std::vector<QPicture> Pages;
    bool Aborted = false;
    bool Ended = false;
};

// The name the printer goes by when PDF output stands in for it.
inline constexpr char kPdfPrinterName[] = "PDF file";

// A printer setup the user accepted (paper, orientation, margins) holds for the rest of the run, as
// the system's printer settings do: every printer made afterwards starts from it.
void RememberPrinterSetup(const QPrinter& aPrinter);
void ApplyRememberedPrinterSetup(QPrinter& aPrinter);

class TPrintPreview {
public:
    static constexpr int kUnitsPerInch = 2540;

    TPrintPreview();
    ~TPrintPreview();
    TPrintPreview(const TPrintPreview&) = delete;
    TPrintPreview& operator=(const TPrintPreview&) = delete;

    // Paper ----------------------------------------------------------------------------------
    // The component's printer: the default printer, or PDF output when no printer is installed.
    QPrinter& Printer();
    bool PrinterInstalled() const;
    // An installed printer, or PDF output standing in for one: something printing can go to.
    bool PrinterAvailable() const;
    // Direct printing goes into a PDF file (the printer's output file name) rather than a device.
    bool PrintsToFile() const;
    // The current printer's device name; kPdfPrinterName for PDF output.
    QString PrinterName() const;
    // Takes the printer's paper size and orientation.
    void GetPrinterOptions();
    void SetPageLayout(const QPageLayout& aLayout);
    QPageLayout PageLayout() const;
    // The whole page, from (0, 0), in the component's units.
    QRect PageRect() const;
    // Lengths in aFrom into the component's units, rounded to the nearest.
    int ConvertX(double aValue, TPrintUnits aFrom) const;
    int ConvertY(double aValue, TPrintUnits aFrom) const;
    // Component's units back into aTo.
    double ConvertXTo(int aValue, TPrintUnits aTo) const;
    double ConvertYTo(int aValue, TPrintUnits aTo) const;
    QColor FontColor() const { return fFontColor; }
    void SetFontColor(const QColor& aColor) { fFontColor = aColor; }

    // Zoom -----------------------------------------------------------------------------------
    // Percent of the paper's real size on a screen of aScreenDpi; for the fit states the
    // percent that fits the page into aViewport (pixels), once that is known.
    int Zoom() const;
    void SetZoom(int aPercent);
    TZoomState ZoomState() const;
    void SetZoomState(TZoomState aState);
    // The viewport the fit states fit into, and the screen resolution; recomputes Zoom.
    void SetViewport(const QSize& aViewport, double aScreenDpi = 96.0);
    // The page's size in screen pixels at the current zoom.
    QSize ZoomedPageSize() const;
    static constexpr int kMinZoom = 10;
    static constexpr int kMaxZoom = 1000;
    std::function<void()> OnZoomChange;

    // The recorded page -----------------------------------------------------------------------
    // Outside direct printing, BeginDoc..EndDoc record pages: the preview keeps one.
    bool HasPage() const;
    int TotalPages() const;
    // Empties the recorded page (white paper).
    void ClearPage();
    // Opens the canvas on the recorded page (page 1 is made when there is none); EndEdit closes it.
    void BeginEdit();
    void EndEdit();
    // A copy of recorded page aPage (from 1); an empty picture outside the range.
    QPicture Page(int aPage = 1) const;
    // Draws recorded page aPage onto white paper filling aTarget.
    void DrawPage(QPainter& aPainter, const QRectF& aTarget, int aPage = 1) const;
    // Recorded page aPage as an image at aDpi.
    QImage RenderPage(double aDpi, int aPage = 1) const;

    // Documents and direct printing ---------------------------------------------------------------
    void SetDirectPrint(bool aDirect);
    bool DirectPrint() const { return fDirectPrint; }
    void SetPrintTarget(TPrintTarget aTarget) { fTarget = aTarget; }
    TPrintTarget PrintTarget() const { return fTarget; }
    // The job title printing gives the printer.
    void SetTitle(const QString& aTitle);
    QString Title() const;
    // Direct printing: starts a job on the target; otherwise starts recording pages afresh.
    // Raises std::runtime_error when the printer cannot start the job.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    // Cancels the open job; a cancelled job's pages never reach the printer.
    void Abort();
    bool Aborted() const { return fAborted; }
    // The canvas between BeginDoc/NewPage and EndDoc (or BeginEdit and EndEdit): lengths in the
    // component's units; null otherwise.
    QPainter* Canvas() const { return fCanvas.get(); }
    // The printer's own copy count and whether it has device settings to make copies itself.
    int PrinterCopies() const;
    bool HasDeviceSettings() const;
    // False once the printer has stopped the open job (cancelled outside the program).
    bool PrinterPrinting() const;
    // Jobs recorded with the ptRecord target, in order.
    std::vector<TRecordedPrintJob> RecordedJobs() const;
    void ClearRecordedJobs();

    // State ----------------------------------------------------------------------------------
    TPreviewState State() const { return fState.load(); }
    bool Idle() const { return State() == psReady; }
    bool Busy() const { return !Idle(); }

private:
    void OpenCanvas(QPaintDevice& aDevice, bool aPrinter);
    void CloseCanvas();
    void Recompute();

    std::unique_ptr<QPrinter> fPrinter;
    bool fPrinterInstalled = false;
    QPageLayout fLayout;
    QColor fFontColor = Qt::black;

    int fZoom = 100;
    TZoomState fZoomState = zsZoomOther;
    QSize fViewport;
    double fScreenDpi = 96.0;

    mutable std::mutex fLock;
    std::vector<QPicture> fPages;
    std::unique_ptr<QPainter> fCanvas;
    bool fDirectPrint = false;
    TPrintTarget fTarget = ptPrinter;
    QString fTitle;
    bool fAborted = false;
    bool fJobHasPage = false;
    std::atomic<TPreviewState> fState{psReady};
    std::vector<TRecordedPrintJob> fJobs;
    int fEditPage = 0;
};

// Print canvas helpers ----------------------------------------------------------------------------

// DrawText-style flags; a single line without ellipsis is clipped at the rectangle.
enum TPrintTextFlag : unsigned {
    dtLeft = 0,
    dtCenter = 0x1,
    dtRight = 0x2,
    dtTop = 0,
    dtVCenter = 0x4,
    dtBottom = 0x8,
    dtWordBreak = 0x10,
    dtSingleLine = 0x20,
    dtNoPrefix = 0x800,
    dtEndEllipsis = 0x8000,
    dtPathEllipsis = 0x4000,
    dtNoClip = 0x100,
    dtCalcRect = 0x400,
};

// Draws aText into aRect with the painter's font; returns the rectangle the text takes (with
// dtCalcRect nothing is drawn and for word-wrapped text the height is what the text needs).
QRect DrawTextEx(QPainter& aCanvas, const QString& aText, const QRect& aRect, unsigned aFlags);
// aText cut to aWidth with "..." at its end, or in the middle of its last path part.
QString ElideText(const QFont& aFont, const QString& aText, int aWidth, bool aPath);
// A geometric pen aWidth units wide with flat ends.
QPen GeometricPen(int aWidth, const QColor& aColor = Qt::black);
// A font aHeight units high (its em), by face name; weight in 1..1000.
QFont PrintFont(const QString& aFace, int aHeight, int aWeight = 400, bool aItalic = false);

} // namespace app
