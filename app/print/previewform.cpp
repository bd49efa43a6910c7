/*
 * Runs the preview window: it shows one logical page at a time and collects the user's choice of
 * what to print. The layout splits the fonts into pages, the pager keeps the current page, the
 * total and the last painted page, and the preview component holds the drawn page and the zoom.
 * Turning a page requests its fonts and paints at once if they are there; otherwise the grabber's
 * callback tries again as fonts arrive. Initialize has to run after the font list is set, and
 * Finalize cuts the link to the grabber. Printing itself is left to the caller once the dialog is
 * accepted.
 */
#include "app/print/previewform.h"

#include "app/client/settings.h"
#include "app/print/previewfonts.h"
#include "app/print/previewlayouts.h"
#include "app/print/printcommands.h"
#include "app/ui/layoutmanager.h"
#include "app/ui/resources.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

namespace app {

// The one physical page of the component, drawn at the zoom on grey, centred in the view.
class TPreviewPageWidget : public QWidget {
public:
    TPreviewPageWidget(TPrintPreview& aPreview, QWidget* aParent) : QWidget(aParent), fPreview(aPreview) {
        setObjectName("PrintPreviewPage");
    }
    // The widget is as large as the page plus a gap on both sides, but not smaller than the view.
    // With a page 800 wide, a view of 600 gives a widget of 820 that scrolls, and a view of 1000
    // gives 1000, with the page centred at 100.
    void Relayout(const QSize& aViewport) {
        const QSize page = fPreview.ZoomedPageSize();
        resize(std::max(page.width() + 2 * kGap, aViewport.width()),
               std::max(page.height() + 2 * kGap, aViewport.height()));
        update();
    }

    static constexpr int kGap = 10;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        const QSize page = fPreview.ZoomedPageSize();
        const QRect target((width() - page.width()) / 2, std::max(kGap, (height() - page.height()) / 2),
                           page.width(), page.height());
        // The shadow is painted first, three pixels off, so the page covers all but its right and
        // lower edges.
        painter.fillRect(target.translated(3, 3), QColor(64, 64, 64));
        if (fPreview.HasPage())
            fPreview.DrawPage(painter, target);
        else
            painter.fillRect(target, Qt::white);
        painter.setPen(Qt::black);
        // An outline drawn with a one-pixel pen extends one pixel beyond the rectangle's size,
        // hence the reduction that keeps it on the page.
        painter.drawRect(target.adjusted(0, 0, -1, -1));
    }

private:
    TPrintPreview& fPreview;
};

namespace {

const char* const kZoomItems[] = {"400%", "200%", "150%", "125%",      "100%",
                                  "75%",  "50%",  "25%",  "Fit Width", "Fit Page"};
// Runs parallel to the first eight entries of kZoomItems; entries 8 and 9 there are the fit
// states. ZoomBoxSelected and ZoomBoxEntered rely on these positions, so a change to one list
// needs the same change in the other and in those methods.
const int kZoomPercents[] = {400, 200, 150, 125, 100, 75, 50, 25};

// Without resources or with an unknown name the icon is empty, and the button remains usable
// through its text or tooltip.
QIcon ToolIcon(const char* aName, int aScalePercent) {
    if (!ResourceModule) return {};
    const int index = ResourceModule->ImageIndex(aName);
    if (index < 0) return {};
    return ResourceModule->GetScaledIcons(aScalePercent, true).Icon(index);
}

} // namespace

// Starting a running QTimer stops it first and begins the new interval from zero, so no separate
// Stop is needed.
void TPreviewForm::TQtLoaderTimer::Restart(uint32_t aMilliseconds) {
    Timer->start(int(aMilliseconds));
}
void TPreviewForm::TQtLoaderTimer::Stop() {
    Timer->stop();
}

// The order matters towards the end: the loader's timer and callbacks are connected before the
// loader can be used, and RescaleControls and UpdateControls come after the widgets they touch
// have been created.
TPreviewForm::TPreviewForm(QWidget* aOwner, TLettrixFontGrabber* aGrabber, TLettrixSettings* aSettings)
    : QDialog(aOwner), fGrabber(aGrabber), fSettings(aSettings) {
    setObjectName("PreviewForm");
    setWindowTitle("Print Preview");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbPrintPreview = new QToolBar(this);
    tbPrintPreview->setObjectName("tbPrintPreview");
    tbPrintPreview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tbPrintPreview);
    auto addAction = [this](const char* aName, const char* aCaption, std::function<void()> aHandler) {
        QAction* action = tbPrintPreview->addAction(aCaption);
        action->setObjectName(aName);
        action->setToolTip(QString(aCaption).remove('&'));
        connect(action, &QAction::triggered, this, [aHandler] { aHandler(); });
        return action;
    };
    btnPrintPreviewPrint = addAction("btnPrintPreviewPrint", "Print", [this] { PrintClick(); });
    btnPrintPreviewPrintSettings =
        addAction("btnPrintPreviewPrintSettings", "Print Settings", [this] { PrintSettingsClick(); });
    tbPrintPreview->addSeparator();
    btnPrintPreviewFitWidth = addAction("btnPrintPreviewFitWidth", "Fit Width",
                                        [this] { PrintPreview.SetZoomState(zsZoomToWidth); });
    btnPrintPreviewFitWidth->setCheckable(true);
    btnPrintPreviewFitPage =
        addAction("btnPrintPreviewFitPage", "Fit Page", [this] { PrintPreview.SetZoomState(zsZoomToFit); });
    btnPrintPreviewFitPage->setCheckable(true);
    tbPrintPreview->addSeparator();
    cbPrintPreviewZoom = new QComboBox(tbPrintPreview);
    cbPrintPreviewZoom->setObjectName("cbPrintPreviewZoom");
    cbPrintPreviewZoom->setEditable(true);
    // Typed zoom values are not added to the list, which keeps the item positions fixed for
    // ZoomBoxSelected.
    cbPrintPreviewZoom->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : kZoomItems)
        cbPrintPreviewZoom->addItem(item);
    cbPrintPreviewZoom->setToolTip("Zoom");
    tbPrintPreview->addWidget(cbPrintPreviewZoom);
    // The activated signal comes from a choice by the user, not from code that sets the text, so
    // UpdateControls can write to the box without changing the zoom.
    connect(cbPrintPreviewZoom, QOverload<int>::of(&QComboBox::activated), this,
            [this](int aIndex) { ZoomBoxSelected(aIndex); });
    connect(cbPrintPreviewZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] { ZoomBoxEntered(); });
    tbPrintPreview->addSeparator();
    btnPrintPreviewFirst = addAction("btnPrintPreviewFirst", "First Page",
                                     [this] { ExecuteCommand(TPreviewCommand::FirstPage); });
    btnPrintPreviewPrevious = addAction("btnPrintPreviewPrevious", "Previous Page",
                                        [this] { ExecuteCommand(TPreviewCommand::PreviousPage); });
    edPrintPreviewPages = new QLineEdit("0 of 0", tbPrintPreview);
    edPrintPreviewPages->setObjectName("edPrintPreviewPages");
    edPrintPreviewPages->setAlignment(Qt::AlignCenter);
    edPrintPreviewPages->setToolTip("Page");
    tbPrintPreview->addWidget(edPrintPreviewPages);
    connect(edPrintPreviewPages, &QLineEdit::returnPressed, this, [this] { PageBoxEntered(); });
    btnPrintPreviewNext =
        addAction("btnPrintPreviewNext", "Next Page", [this] { ExecuteCommand(TPreviewCommand::NextPage); });
    btnPrintPreviewLast =
        addAction("btnPrintPreviewLast", "Last Page", [this] { ExecuteCommand(TPreviewCommand::LastPage); });
    // The spacer keeps "Close" at the toolbar's right end.
    rasPrintPreviewItem = new QWidget(tbPrintPreview);
    rasPrintPreviewItem->setObjectName("rasPrintPreviewItem");
    rasPrintPreviewItem->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbPrintPreview->addWidget(rasPrintPreviewItem);
    btnPrintPreviewClose = addAction("btnPrintPreviewClose", "Close", [this] { reject(); });
    // Navigation shows icons only; the commands with words keep them.
    for (QAction* action : {btnPrintPreviewFitWidth, btnPrintPreviewFitPage, btnPrintPreviewFirst,
                            btnPrintPreviewPrevious, btnPrintPreviewNext, btnPrintPreviewLast})
        action->setPriority(QAction::LowPriority);

    PrintPreviewView = new QScrollArea(this);
    PrintPreviewView->setObjectName("PrintPreview");
    PrintPreviewView->setAlignment(Qt::AlignCenter);
    PrintPreviewView->setBackgroundRole(QPalette::Dark);
    PrintPreviewView->setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the view while it has the focus, so they have to be caught there before it
    // scrolls.
    PrintPreviewView->installEventFilter(this);
    fPage = new TPreviewPageWidget(PrintPreview, PrintPreviewView);
    PrintPreviewView->setWidget(fPage);
    // The page widget sets its own size in Relayout; a resizable content widget would be stretched
    // by the scroll area instead.
    PrintPreviewView->setWidgetResizable(false);
    layout->addWidget(PrintPreviewView, 1);
    PrintPreview.SetTitle("Print Preview");
    // The zoom commands just change the component's zoom; resizing the page widget and refreshing
    // the controls happens here for all of them.
    PrintPreview.OnZoomChange = [this] {
        if (fPage) fPage->Relayout(PrintPreviewView->viewport()->size());
        UpdateControls();
    };

    // The busy panel sits in front of the page, centred.
    pnlLoader = new QWidget(this);
    pnlLoader->setObjectName("pnlLoader");
    pnlLoader->setAttribute(Qt::WA_StyledBackground);
    // The selector with the panel's name keeps the border and background off the labels inside it.
    pnlLoader->setStyleSheet(
        "#pnlLoader { background: palette(window); border: 1px solid gray; border-radius: 6px; }");
    auto* loaderLayout = new QHBoxLayout(pnlLoader);
    imLoader = new QLabel(pnlLoader);
    imLoader->setObjectName("imLoader");
    loaderLayout->addWidget(imLoader);
    auto* loading = new QLabel("Loading...", pnlLoader);
    loading->setObjectName("lblLoader");
    loaderLayout->addWidget(loading);
    pnlLoader->adjustSize();
    pnlLoader->hide();
    pnlLoader->raise();
    tmrLoader = new QTimer(this);
    tmrLoader->setObjectName("tmrLoader");
    // The timer keeps ticking until the loader stops it.
    tmrLoader->setSingleShot(false);
    fLoaderTimer.Timer = tmrLoader;
    connect(tmrLoader, &QTimer::timeout, this, [this] { fLoader.TimerTick(); });
    fLoader.OnVisible = [this](bool aVisible) {
        if (aVisible) {
            CenterLoader();
            pnlLoader->show();
            pnlLoader->raise();
        } else {
            pnlLoader->hide();
        }
        if (ResourceModule) ResourceModule->AnimateLoader(imLoader, aVisible);
    };

    // PrintClick and PrintSettingsClick call the dialogs through these members and treat an empty
    // one like a cancelled dialog.
    ExecPrintDialog = [this](TPrintDialogChoice& aChoice) { return DefaultPrintDialog(aChoice); };
    ExecPrinterSetup = [this] { return DefaultPrinterSetup(); };

    RescaleControls();
    // Comes after the default size was set, so without settings the window keeps 900 by 700.
    if (fSettings) {
        TLayoutManager layouts(*fSettings, nullptr);
        layouts.RestoreFormPlacement("position", "preview", this, false);
    }
    UpdateControls();
}

TPreviewForm::~TPreviewForm() {
    // The callbacks are cut first, so that neither the grabber nor the component calls into a
    // window that is being taken apart.
    RemoveGrabberCallback();
    PrintPreview.OnZoomChange = nullptr;
    // Freed here rather than later by the garbage collector: the character set's page counter reads
    // the caller's font list, which goes right after the window.
    if (ThePreviewFonts) {
        // Cleared before the layout goes, so a page count reported during its destruction no
        // longer reaches the pager.
        ThePreviewFonts->OnNumberOfPagesChange = nullptr;
        ThePreviewFonts.reset();
    }
    if (fSettings) {
        TLayoutManager layouts(*fSettings, nullptr);
        layouts.StoreFormPlacement("position", "preview", this);
    }
}

// CreateLayout takes precedence when it is set; otherwise the print options decide the layout.
// Without a font list there is no layout, and ApplyPageBounds then counts zero pages.
std::unique_ptr<TPreviewFonts> TPreviewForm::MakeLayout() {
    if (!FontList) return nullptr;
    if (CreateLayout) return CreateLayout(*FontList, PrintPreview);
    return CreatePreviewFonts(PrintOptions, *FontList, PrintPreview, fGrabber, fSettings);
}

// The grabber's callback is in place before the first fonts are requested, so no arrival is
// missed. The printer options come before the layout is measured, because the page rectangle and
// margins are worked out from them.
void TPreviewForm::Initialize() {
    if (fGrabber) fGrabber->Callback = TGrabberReadyCallBack::Of<&TPreviewForm::GrabberReady>(this);
    PrintPreview.GetPrinterOptions();
    PrintPreview.SetZoomState(zsZoomToFit);
    // Both stay at -1 until a print is confirmed, which lets the caller see that no range was
    // chosen.
    PrintPageStart = -1;
    PrintPageEnd = -1;
    ThePreviewFonts = MakeLayout();
    // Connected before ApplyPageBounds, since the layout may report a page count while it
    // calculates.
    if (ThePreviewFonts)
        ThePreviewFonts->OnNumberOfPagesChange = [this](TPreviewFonts* aSender, int aPages) {
            NumberOfPagesChange(aSender, aPages);
        };
    ApplyPageBounds();
    PrintPreview.BeginDoc();
    PrintPreview.EndDoc();
    // ShowPage does no painting while the component has no page. The call reached through
    // ApplyPageBounds may have come too early for that, so the page is shown again after the
    // document was begun and ended.
    ShowPage();
}

void TPreviewForm::Finalize() {
    RemoveGrabberCallback();
    if (ThePreviewFonts) ThePreviewFonts->Finalize();
}

// Removes the callback just when it still belongs to this window; a receiver that has registered
// since then keeps its own. This also makes a second call harmless, as happens when the destructor
// follows Finalize.
void TPreviewForm::RemoveGrabberCallback() {
    if (fGrabber && fGrabber->Callback == TGrabberReadyCallBack::Of<&TPreviewForm::GrabberReady>(this))
        fGrabber->Callback = {};
}

// Measures the content rectangle, has the layout split the fonts for it and shows the first page.
// It is needed after any change of paper or margins, because the old page numbers no longer stand
// for the same content.
void TPreviewForm::ApplyPageBounds() {
    QRect bounds = PrintPreview.PageRect();
    // Margins are in millimetres and the conversion expects hundredths, so a margin of 15 is
    // passed as 1500.
    bounds.setTop(bounds.top() + PrintPreview.ConvertY(PrintOptionsMargins.Top * 100, mmHiMetric));
    bounds.setBottom(bounds.bottom() - PrintPreview.ConvertY(PrintOptionsMargins.Bottom * 100, mmHiMetric));
    bounds.setLeft(bounds.left() + PrintPreview.ConvertX(PrintOptionsMargins.Left * 100, mmHiMetric));
    bounds.setRight(bounds.right() - PrintPreview.ConvertX(PrintOptionsMargins.Right * 100, mmHiMetric));
    if (!ThePreviewFonts) {
        fPager.LogicalTotalPages = 0;
    } else {
        ThePreviewFonts->SetPageBounds(bounds);
        ThePreviewFonts->CalculateNumberOfPages();
        fPager.LogicalTotalPages = ThePreviewFonts->NumberOfPages();
    }
    // A new page split starts over: the first page is shown even when it was shown before.
    fPager.GoToPage(0);
    GoToPage(fPager.FirstPageOrNone());
}

// When the pager refuses the move there is nothing new to show, and the page is neither requested
// nor painted again.
void TPreviewForm::GoToPage(int32_t aPage) {
    if (!fPager.GoToPage(aPage)) return;
    ShowPage();
}

// Starts the loader, requests the fonts and tries to paint straight away, which succeeds when the
// data is already there. The controls are refreshed at the end in any case, also after an
// exception or when there is no page to show.
void TPreviewForm::ShowPage() {
    if (fPager.LogicalCurrentPage() > 0 && PrintPreview.HasPage() && ThePreviewFonts) {
        try {
            fLoader.SetLoaderAction(laLoaderPreShow);
            // Forgets the last painted page, so that the same number is painted again after a new
            // page split.
            fPager.fPaintedPage = -1;
            ThePreviewFonts->InitPage(fPager.LogicalCurrentPage());
            PaintIfReady();
            // Comes after InitPage, so the requests for the new page and its neighbours are
            // already made when outdated ones are dropped.
            if (fGrabber) fGrabber->FlushOutdated();
        } catch (...) {
            // The page stays as it is and is painted when its fonts arrive.
        }
    }
    UpdateControls();
}

// May be called any number of times: it returns early when the current page is already painted or
// some of its fonts are still missing. Until all are there, the previous drawing stays on screen.
void TPreviewForm::PaintIfReady() {
    if (!ThePreviewFonts || !fPager.NeedsPaint()) return;
    const int32_t page = fPager.LogicalCurrentPage();
    if (!ThePreviewFonts->PageInitialized(page)) return;
    PrintPreview.ClearPage();
    PrintPreview.BeginEdit();
    try {
        ThePreviewFonts->PaintPage(page);
    } catch (...) {
        // BeginEdit needs its EndEdit on this path too; the exception then goes on to the caller,
        // which handles it.
        PrintPreview.EndEdit();
        throw;
    }
    PrintPreview.EndEdit();
    // Set after the painting has succeeded, so a page that threw still counts as unpainted and
    // gets another try.
    fPager.fPaintedPage = page;
    fLoader.SetLoaderAction(laLoaderPreHide);
    fPage->update();
    UpdateControls();
}

// The font's number does not matter, because PaintIfReady checks the whole page. Exceptions end
// here and do not travel back into the grabber that made the call.
void TPreviewForm::GrabberReady(int32_t) {
    try {
        PaintIfReady();
    } catch (...) {
        // Painted on the next arrival.
    }
}

// A layout may learn its page count after the window is up. If no page was on show, the first one
// is opened as soon as there is one; otherwise the current page stays and just the total changes.
void TPreviewForm::NumberOfPagesChange(TPreviewFonts*, int aPages) {
    fPager.LogicalTotalPages = aPages;
    if (fPager.LogicalCurrentPage() == 0 && aPages > 0) GoToPage(1);
    UpdateControls();
}

// The pager decides what is enabled and what the boxes say; this method copies its answer to the
// widgets. It can be called at any time after construction, and has to be called after a change of
// page, total or zoom.
void TPreviewForm::UpdateControls() {
    const TZoomState zoomState = PrintPreview.ZoomState();
    const TPreviewControlStates states =
        fPager.ControlStates(PrintPreview.Idle(), PrintPreview.PrinterAvailable(), PrintPreview.Zoom(),
                             zoomState == zsZoomToWidth, zoomState == zsZoomToFit);
    btnPrintPreviewFirst->setEnabled(states.First);
    btnPrintPreviewPrevious->setEnabled(states.Previous);
    btnPrintPreviewNext->setEnabled(states.Next);
    btnPrintPreviewLast->setEnabled(states.Last);
    btnPrintPreviewPrint->setEnabled(states.Print);
    btnPrintPreviewPrintSettings->setEnabled(states.PrintSettings);
    btnPrintPreviewFitWidth->setChecked(states.FitWidth);
    btnPrintPreviewFitPage->setChecked(states.FitPage);
    // Text the user is typing stays until Enter.
    if (!cbPrintPreviewZoom->lineEdit()->isModified())
        cbPrintPreviewZoom->setEditText(QString::fromStdString(states.ZoomText));
    if (!edPrintPreviewPages->isModified())
        edPrintPreviewPages->setText(QString::fromStdString(states.PageText));
}

// Buttons and keys meet here. Page commands fall through the switch, and the pager translates them
// into a page number, or into nothing if they do not apply.
void TPreviewForm::ExecuteCommand(TPreviewCommand aCommand) {
    switch (aCommand) {
    case TPreviewCommand::FitPage:
        PrintPreview.SetZoomState(zsZoomToFit);
        return;
    case TPreviewCommand::ZoomOut:
        PrintPreview.SetZoom(ZoomOutFrom(PrintPreview.Zoom()));
        return;
    case TPreviewCommand::ZoomIn:
        PrintPreview.SetZoom(ZoomInFrom(PrintPreview.Zoom()));
        return;
    case TPreviewCommand::Close:
        reject();
        return;
    case TPreviewCommand::None:
        return;
    default:
        break;
    }
    if (const auto page = fPager.PageOfCommand(aCommand)) {
        GoToPage(*page);
        // Going to either end starts at the top of the page, while next and previous keep the
        // scroll position, which helps when comparing the same spot on several pages.
        if (aCommand == TPreviewCommand::FirstPage || aCommand == TPreviewCommand::LastPage) ScrollToTop();
    }
}

void TPreviewForm::PageBoxEntered() {
    const auto page = ParsePageBox(edPrintPreviewPages->text().toStdString(), fPager.LogicalTotalPages);
    if (!page) {
        QApplication::beep();
        // The rejected text is selected, so that typing replaces it; the current page stays.
        edPrintPreviewPages->selectAll();
        return;
    }
    GoToPage(*page);
    ScrollToTop();
    // The box still counts as edited here, so UpdateControls has left it alone. Setting the text
    // writes the final form and clears that mark.
    edPrintPreviewPages->setText(QString::fromStdString(PageBoxText(*page, fPager.LogicalTotalPages)));
}

void TPreviewForm::ZoomBoxEntered() {
    const QString text = cbPrintPreviewZoom->currentText();
    // The two fit entries are words, not numbers, so they are compared before the text is parsed
    // as a zoom.
    for (int i = 8; i < 10; ++i)
        if (text.compare(kZoomItems[i], Qt::CaseInsensitive) == 0) return ZoomBoxSelected(i);
    // Text that is not a zoom changes nothing; clearing the edited mark lets UpdateControls put
    // the current zoom back in the box.
    if (const auto zoom = ParseZoom(text.toStdString())) PrintPreview.SetZoom(*zoom);
    cbPrintPreviewZoom->lineEdit()->setModified(false);
    UpdateControls();
}

// Position 2 sets 150 percent, 8 fits the width and 9 fits the page. Other values leave the zoom
// as it is.
void TPreviewForm::ZoomBoxSelected(int aIndex) {
    if (aIndex >= 0 && aIndex < 8)
        PrintPreview.SetZoom(kZoomPercents[aIndex]);
    else if (aIndex == 8)
        PrintPreview.SetZoomState(zsZoomToWidth);
    else if (aIndex == 9)
        PrintPreview.SetZoomState(zsZoomToFit);
    // A zoom change may already have refreshed the controls while the box was still marked as
    // edited, so the mark is cleared and they are refreshed once more.
    cbPrintPreviewZoom->lineEdit()->setModified(false);
    UpdateControls();
}

// Turns the user's choice into a page range and closes the window as accepted. The range, Copies
// and Collate remain in the members for the caller; a cancelled dialog leaves them untouched and
// the preview open.
void TPreviewForm::PrintClick() {
    if (!PrintPreview.Idle()) return;
    TPrintDialogChoice choice;
    choice.FromPage = 1;
    // A total of zero is offered as one page, so the range from 1 to the last page is not
    // reversed.
    choice.ToPage = std::max(1, fPager.LogicalTotalPages);
    if (!ExecPrintDialog || !ExecPrintDialog(choice)) return;
    const TPrintRange range =
        PrintRangeOf(choice.Range, choice.FromPage, choice.ToPage, fPager.LogicalCurrentPage());
    PrintPageStart = range.PrintPageStart;
    PrintPageEnd = range.PrintPageEnd;
    Copies = std::max(1, choice.Copies);
    Collate = choice.Collate;
    accept();
}

// On entry ToPage holds the total number of pages and limits the dialog. On cancel the choice is
// left as it was.
bool TPreviewForm::DefaultPrintDialog(TPrintDialogChoice& aChoice) {
    QPrinter& printer = PrintPreview.Printer();
    // The dialog's file field is where a printout to PDF asks for its file; offered as printing
    // would offer it.
    if (PrintPreview.PrintsToFile() && printer.outputFileName().isEmpty() && ThePreviewFonts)
        printer.setOutputFileName(DefaultPdfFileName(ThePreviewFonts->PageTitle()));
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, aChoice.ToPage);
    dialog.setFromTo(1, aChoice.ToPage);
    // The selection stands for the page on show.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted) return false;
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection:
    case QAbstractPrintDialog::CurrentPage:
        aChoice.Range = TPrintRangeChoice::Selection;
        break;
    // The page numbers are taken over just for an explicit range; the other cases keep the full
    // range set by the caller.
    case QAbstractPrintDialog::PageRange:
        aChoice.Range = TPrintRangeChoice::PageNums;
        aChoice.FromPage = dialog.fromPage();
        aChoice.ToPage = dialog.toPage();
        break;
    default:
        aChoice.Range = TPrintRangeChoice::AllPages;
        break;
    }
    // The dialog writes copies and collation to the printer object, so they are read back from
    // there.
    aChoice.Copies = printer.copyCount();
    aChoice.Collate = printer.collateCopies();
    return true;
}

// New paper or orientation changes the page rectangle, so the options are read again before the
// fonts are split anew. The preview returns to the first page, and the viewport is updated last
// for the new page size.
void TPreviewForm::PrintSettingsClick() {
    if (!PrintPreview.Idle()) return;
    if (!ExecPrinterSetup || !ExecPrinterSetup()) return;
    PrintPreview.GetPrinterOptions();
    ApplyPageBounds();
    UpdateViewport();
}

bool TPreviewForm::DefaultPrinterSetup() {
    QPageSetupDialog dialog(&PrintPreview.Printer(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    RememberPrinterSetup(PrintPreview.Printer());
    return true;
}

void TPreviewForm::keyPressEvent(QKeyEvent* aEvent) {
    const TPreviewCommand command = PreviewKeyCommand(aEvent->key(), aEvent->modifiers());
    // Keys without a preview command keep the usual behaviour of a dialog.
    if (command == TPreviewCommand::None) return QDialog::keyPressEvent(aEvent);
    ExecuteCommand(command);
    aEvent->accept();
}

void TPreviewForm::resizeEvent(QResizeEvent* aEvent) {
    QDialog::resizeEvent(aEvent);
    UpdateViewport();
    CenterLoader();
}

void TPreviewForm::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // The native window does not exist in the constructor, so the screen change is connected on
    // showing. The flag prevents a second connection when the window is hidden and shown again.
    if (windowHandle() && !fScreenWatched) {
        fScreenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { RescaleControls(); });
    }
    UpdateViewport();
    // With the focus on the view, keys turn pages at once instead of going into one of the
    // toolbar's boxes.
    PrintPreviewView->setFocus();
}

bool TPreviewForm::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // The page view would scroll on the arrow and page keys: in the preview they turn pages.
    if (aWatched == PrintPreviewView && aEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        const TPreviewCommand command = PreviewKeyCommand(key->key(), key->modifiers());
        if (command != TPreviewCommand::None) {
            ExecuteCommand(command);
            // Returning true stops the event, so the view does not scroll as well.
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

// The component gets the view less the gap on both sides, so 900 by 640 becomes 880 by 620.
// Relayout adds the gap back, which makes a fitted page fill the view without overflowing it. The
// lower limit of 1 keeps the size positive in a tiny window.
void TPreviewForm::UpdateViewport() {
    const QSize viewport = PrintPreviewView->viewport()->size();
    // The fit states leave the grey margin round the page.
    const int gap = 2 * TPreviewPageWidget::kGap;
    PrintPreview.SetViewport(QSize(std::max(1, viewport.width() - gap), std::max(1, viewport.height() - gap)),
                             logicalDpiX());
    fPage->Relayout(viewport);
}

void TPreviewForm::ScrollToTop() {
    PrintPreviewView->verticalScrollBar()->setValue(0);
}

// The panel belongs to no layout, so it has to be placed again whenever the window or the panel
// changes size.
void TPreviewForm::CenterLoader() {
    pnlLoader->move((width() - pnlLoader->width()) / 2, (height() - pnlLoader->height()) / 2);
}

// Runs at construction and again when the window moves to another screen, as icons and fixed
// widths do not follow the resolution by themselves.
void TPreviewForm::RescaleControls() {
    // 96 dpi counts as 100 percent: 144 dpi gives 150, which makes the page box 120 pixels wide.
    // Lower resolutions stay at 100.
    const int scale = std::max(100, logicalDpiX() * 100 / 96);
    const int iconSize = ScaledIconSize(scale, true);
    tbPrintPreview->setIconSize(QSize(iconSize, iconSize));
    btnPrintPreviewPrint->setIcon(ToolIcon("Print_16x16.scale-100", scale));
    btnPrintPreviewPrintSettings->setIcon(ToolIcon("Printer", scale));
    btnPrintPreviewFitWidth->setIcon(ToolIcon("Zoom-Fit-Width", scale));
    btnPrintPreviewFitPage->setIcon(ToolIcon("Zoom-Fit-Page", scale));
    btnPrintPreviewFirst->setIcon(ToolIcon("Go-First", scale));
    btnPrintPreviewPrevious->setIcon(ToolIcon("Go-Previous", scale));
    btnPrintPreviewNext->setIcon(ToolIcon("Go-Next", scale));
    btnPrintPreviewLast->setIcon(ToolIcon("Go-Last", scale));
    edPrintPreviewPages->setFixedWidth(80 * scale / 100);
    if (ResourceModule) ResourceModule->AssignAnimatedLoader(imLoader, scale);
    // The animation may have a new size, so the panel is fitted to it before being centred.
    pnlLoader->adjustSize();
    CenterLoader();
}

} // namespace app
