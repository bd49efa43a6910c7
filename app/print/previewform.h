// The print preview window: makes the page layout the user chose for the fonts to print, shows
// one logical page at a time on the print preview component, pages and zooms, changes the printer
// setup and asks what to print. It also prepares printing without being shown: the caller then
// uses its layout and component.
#pragma once

#include "app/client/fontgrabber.h"
#include "app/print/previewformlogic.h"
#include "app/print/printoptions.h"
#include "app/print/printpreview.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolBar;

namespace app {

class TLettrixSettings;
class TPreviewFonts;
class TPreviewPageWidget;

// What the print dialog gave: the range choice, its pages, copies and collation.
struct TPrintDialogChoice {
    TPrintRangeChoice Range = TPrintRangeChoice::AllPages;
    int32_t FromPage = 1, ToPage = 1;
    int32_t Copies = 1;
    bool Collate = false;
};

class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    TPreviewForm(QWidget* aOwner, TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings);
    ~TPreviewForm() override;

    // Set by the caller before Initialize; the list stays the caller's.
    TBasicFontList* FontList = nullptr;
    TPrintOptions PrintOptions = poFontInformation;

    void Initialize();
    void Finalize();

    // What the caller prints.
    std::unique_ptr<TPreviewFonts> ThePreviewFonts;
    TPrintPreview PrintPreview;
    int32_t PrintPageStart = -1;
    int32_t PrintPageEnd = -1;
    int32_t Copies = 1;
    bool Collate = false;

    int32_t LogicalTotalPages() const { return fPager.LogicalTotalPages; }
    int32_t LogicalCurrentPage() const { return fPager.LogicalCurrentPage(); }
    int32_t PaintedPage() const { return fPager.fPaintedPage; }
    TLoaderAction LoaderAction() const { return fLoader.LoaderAction(); }
    void GoToPage(int32_t aPage);
    void ExecuteCommand(TPreviewCommand aCommand);

    // The layout for the options; tests hand in their own.
    std::function<std::unique_ptr<TPreviewFonts>(TBasicFontList& aFonts, TPrintPreview& aPreview)>
        CreateLayout;
    // The system's dialogs; tests answer them. False when cancelled.
    std::function<bool(TPrintDialogChoice& aChoice)> ExecPrintDialog;
    std::function<bool()> ExecPrinterSetup;

    // Toolbar and controls, named as the window's form names them.
    QToolBar* tbPrintPreview;
    QAction* btnPrintPreviewPrint;
    QAction* btnPrintPreviewPrintSettings;
    QAction* btnPrintPreviewFitWidth;
    QAction* btnPrintPreviewFitPage;
    QComboBox* cbPrintPreviewZoom;
    QAction* btnPrintPreviewFirst;
    QAction* btnPrintPreviewPrevious;
    QLineEdit* edPrintPreviewPages;
    QAction* btnPrintPreviewNext;
    QAction* btnPrintPreviewLast;
    QWidget* rasPrintPreviewItem;
    QAction* btnPrintPreviewClose;
    QScrollArea* PrintPreviewView;
    QWidget* pnlLoader;
    QLabel* imLoader;
    QTimer* tmrLoader;

    // Actions of the toolbar.
    void PrintClick();
    void PrintSettingsClick();
    void PageBoxEntered();
    void ZoomBoxEntered();
    void ZoomBoxSelected(int aIndex);
    // The font grabber's callback: the fonts of its latest request have arrived.
    void GrabberReady(int32_t aCollectId);

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void NumberOfPagesChange(TPreviewFonts* aSender, int aPages);
    void ApplyPageBounds();
    void ShowPage();
    void PaintIfReady();
    void UpdateControls();
    void UpdateViewport();
    void ScrollToTop();
    void CenterLoader();
    void RescaleControls();
    void RemoveGrabberCallback();
    std::unique_ptr<TPreviewFonts> MakeLayout();
    bool DefaultPrintDialog(TPrintDialogChoice& aChoice);
    bool DefaultPrinterSetup();

    class TQtLoaderTimer : public ILoaderTimer {
    public:
        QTimer* Timer = nullptr;
        void Restart(uint32_t aMilliseconds) override;
        void Stop() override;
    };

    TLettrixFontGrabber* fGrabber;
    TLettrixSettings* fSettings;
    TPreviewPager fPager;
    TQtLoaderTimer fLoaderTimer;
    TLoaderIndicator fLoader{fLoaderTimer};
    TPreviewPageWidget* fPage = nullptr;
    bool fScreenWatched = false;
};

} // namespace app
