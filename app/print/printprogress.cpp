/*
 * Runs a printout on a worker thread and shows its progress in a modal window. The form copies its
 * request into a thread, attaches handlers and starts it; the thread waits for the layout
 * calculation, paints pages through the shared preview component and opens and closes print jobs
 * as it goes. Progress, errors and completion travel back through Synchronize to the form's
 * handlers. PrintPages can return or throw with a job still open, and Execute then closes it from
 * fJobOpen and fPagesInJob.
 */
#include "app/print/printprogress.h"

#include "app/client/fontgrabber.h"
#include "app/client/settings.h"
#include "app/print/previewfonts.h"
#include "app/print/printoptions.h"
#include "app/print/printpreview.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

const char* const kPrintError = "An error occured. Please try again.";

} // namespace

TPrintProgressThread::TPrintProgressThread(TPrintPreview* aPrintPreview, TPreviewFonts* aPreviewFonts,
                                           int32_t aPrintPageStart, int32_t aPrintPageEnd, int32_t aCopies,
                                           bool aCollate, int32_t aMaxNumberOfPagesPerPrintJob)
    : TThreadEx("TPrintProgressThread", true), PrintPreview(aPrintPreview), PreviewFonts(aPreviewFonts),
      PrintPageStart(aPrintPageStart), PrintPageEnd(aPrintPageEnd), Copies(aCopies), Collate(aCollate),
      MaxNumberOfPagesPerPrintJob(aMaxNumberOfPagesPerPrintJob) {}

void TPrintProgressThread::Execute() {
    while (!PreviewFonts->CalculationCompleted()) {
        // Stopping here raises no event, and there is nothing to undo: no job is open and direct
        // printing is not yet on.
        if (Terminated()) return;
        Sleep(50);
    }
    try {
        PrintPages();
    } catch (...) {
        // The exception ends here so that the job is still closed and direct printing switched off
        // below.
        ErrorMessage = kPrintError;
    }
    // A stopped printout cancels the open job; an open job without pages is cancelled too, since
    // ending it would hand the printer an empty document.
    try {
        if (fJobOpen) {
            if (Terminated() || fPagesInJob == 0)
                PrintPreview->Abort();
            else
                PrintPreview->EndDoc();
            fJobOpen = false;
        }
    } catch (...) {
        if (ErrorMessage.empty()) ErrorMessage = kPrintError;
    }
    // Follows the closing of the job, because EndDoc and Abort belong to the direct printing that
    // PrintPages switched on.
    PrintPreview->SetDirectPrint(false);
    if (!ErrorMessage.empty()) {
        if (!Terminated()) Synchronize([this] { DoSynchronizePrintError(); }, "PrintError");
        // Returning before the finished event keeps the form open, so the user can read the
        // message.
        return;
    }
    // Reports the final count, which the throttle in PrintPages may have skipped.
    if (!Terminated()) Synchronize([this] { DoSynchronizePagePrinted(); }, "PagePrinted");
    Synchronize([this] { DoSynchronizeFinished(); }, "DoSynchronizeFinished");
}

void TPrintProgressThread::PrintPages() {
    int32_t first = PrintPageStart, last = PrintPageEnd;
    // A start of -1 means the whole layout, whatever the end value is. The count is read here
    // because Execute has waited for the calculation to complete.
    if (first == -1) {
        first = 1;
        last = PreviewFonts->NumberOfPages();
    }
    // An end before the start gives 0, and the loops below then open no job.
    const int32_t range = std::max(0, last - first + 1);
    TotalNumberOfPrintedPages = 0;
    TotalNumberOfPages = range;
    int32_t collatedCopies = 1, uncollatedCopies = 1;
    // The copies are looped here unless the printer has device settings and a copy count above 1,
    // in which case each page is sent once. Pages 2 to 4 with 2 copies make a total of 6: collated
    // they go 2, 3, 4, 2, 3, 4, otherwise 2, 2, 3, 3, 4, 4.
    if (!(PrintPreview->HasDeviceSettings() && PrintPreview->PrinterCopies() > 1) && Copies > 1) {
        TotalNumberOfPages = Copies * range;
        (Collate ? collatedCopies : uncollatedCopies) = Copies;
    }
    // The page limit spares a printer's memory; a PDF file is written page by page, and split into
    // jobs it would be one file overwritten by each job, so a printout to a file is one job.
    const int32_t pagesPerJob = PrintPreview->PrintsToFile()
                                    ? std::max(MaxNumberOfPagesPerPrintJob, TotalNumberOfPages)
                                    : MaxNumberOfPagesPerPrintJob;
    // With a limit of 4 and 6 pages in total this is false: the printout becomes a job of 4 pages
    // and one of 2, titled with the numbers 1 and 5, the running number of each job's first page.
    const bool oneJob = pagesPerJob >= TotalNumberOfPages;
    const std::string title = PreviewFonts->PageTitle();
    UpdateTime = Clock();
    PrintPreview->SetDirectPrint(true);
    // Tested by all three loops, so that a stop leaves the whole nest and not just the innermost
    // loop.
    auto stopped = [this] { return Terminated() || PrintPreview->Aborted(); };
    for (int32_t copy = 0; copy < collatedCopies && !stopped(); ++copy)
        for (int32_t page = first; page <= last && !stopped(); ++page)
            for (int32_t pageCopy = 0; pageCopy < uncollatedCopies && !stopped(); ++pageCopy) {
                if (!fJobOpen) {
                    PrintPreview->SetTitle(QString::fromStdString(
                        oneJob ? "Lettrix - " + title
                               : "Lettrix - " + title + " " + std::to_string(TotalNumberOfPrintedPages + 1)));
                    PrintPreview->BeginDoc();
                    fJobOpen = true;
                    fPagesInJob = 0;
                }
                if (!PrintPreview->PrinterPrinting()) {
                    // Cancelled outside the program.
                    PrintPreview->Abort();
                    // Tells Execute that the job is already cancelled, so it neither ends nor
                    // aborts it again.
                    fJobOpen = false;
                    return;
                }
                PreviewFonts->InitPage(page);
                while (!PreviewFonts->PageInitialized(page)) {
                    // Leaves the job open on purpose; Execute sees Terminated and aborts it.
                    if (Terminated()) return;
                    Sleep(10);
                }
                PreviewFonts->PaintPage(page);
                ++fPagesInJob;
                ++TotalNumberOfPrintedPages;
                PageNumber = page;
                // At most one report per interval, so that short pages don't spend their time
                // waiting on the window.
                if (Clock() - UpdateTime > kReportInterval) {
                    Synchronize([this] { DoSynchronizePagePrinted(); }, "DoSynchronizePagePrinted");
                    UpdateTime = Clock();
                }
                if (fPagesInJob == pagesPerJob) {
                    // A full job is closed at once, and the next page, if there is one, opens
                    // another at the top of the loop.
                    PrintPreview->EndDoc();
                    fJobOpen = false;
                    fPagesInJob = 0;
                } else if (TotalNumberOfPrintedPages < TotalNumberOfPages) {
                    // Asked for only when another page follows in this job, so the last page is
                    // not trailed by a blank one.
                    PrintPreview->NewPage();
                }
                if (FontGrabber) FontGrabber->FlushOutdated();
            }
}

void TPrintProgressThread::DoSynchronizePagePrinted() {
    // The periodic report is sent without a check for termination, so it is made here. An
    // exception from the handler is dropped and does not fail the printout.
    if (Terminated() || !OnPagePrinted) return;
    try {
        OnPagePrinted(this, PageNumber, TotalNumberOfPrintedPages, TotalNumberOfPages);
    } catch (...) {
    }
}

void TPrintProgressThread::DoSynchronizeFinished() {
    if (OnFinished) OnFinished(this);
}

void TPrintProgressThread::DoSynchronizePrintError() {
    if (Terminated() || !OnPrintError) return;
    try {
        OnPrintError(this, ErrorMessage);
    } catch (...) {
    }
}

// ---- the window

TPrintProgressForm::TPrintProgressForm(QWidget* aOwner, TLettrixSettings* aSettings)
    : QDialog(aOwner), fSettings(aSettings) {
    setObjectName("PrintProgressForm");
    setWindowTitle("Print Progress");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    lblAction = new QLabel(this);
    lblAction->setObjectName("lblAction");
    layout->addWidget(lblAction);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
    btnCancel = new QPushButton("&Stop", this);
    btnCancel->setObjectName("btnCancel");
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    setMinimumWidth(400);
}

TPrintProgressForm::~TPrintProgressForm() {
    // Runs while the form's members and child widgets still exist, since the thread's handlers
    // capture this form and use them.
    Finalize();
}

void TPrintProgressForm::Initialize() {
    lblAction->setText("Preparing print job...");
    ProgressBar1->setValue(0);
    const int32_t maxPages = fSettings ? fSettings->ReadInteger(printkeys::kSection, printkeys::kMaxPages,
                                                                printkeys::kDefaultMaxPages)
                                       : printkeys::kDefaultMaxPages;
    TheThread = foundation::TThreadEx::Create<TPrintProgressThread>(
        PrintPreview, PreviewFonts, PrintPageStart, PrintPageEnd, Copies, Collate, maxPages);
    TheThread->FontGrabber = FontGrabber;
    // A window the user has closed already keeps its answer.
    TheThread->OnFinished = [this](TPrintProgressThread*) {
        if (isVisible()) accept();
    };
    TheThread->OnPagePrinted = [this](TPrintProgressThread*, int32_t aPage, int32_t aPrinted,
                                      int32_t aTotal) { PagePrinted(aPage, aPrinted, aTotal); };
    TheThread->OnPrintError = [this](TPrintProgressThread*, const std::string& aMessage) {
        PrintError(aMessage);
    };
    // Comes last, so the worker never runs with its grabber or handlers half set.
    TheThread->Start();
}

void TPrintProgressForm::Finalize() {
    TheThread.reset();
}

void TPrintProgressForm::PagePrinted(int32_t, int32_t aPrinted, int32_t aTotal) {
    char text[96];
    std::snprintf(text, sizeof text, "Printed %d out of %d pages", aPrinted, aTotal);
    lblAction->setText(text);
    // Rounds down: 3 of 7 pages gives 42. The 64-bit product can't overflow, and a total of 0
    // leaves the bar alone instead of dividing by it.
    if (aTotal > 0) ProgressBar1->setValue(int(int64_t(aPrinted) * 100 / aTotal));
}

void TPrintProgressForm::PrintError(const std::string& aMessage) {
    lblAction->setText(QString::fromStdString(aMessage));
    // The button keeps its reject handler; only the caption changes, as there is nothing left to
    // stop.
    btnCancel->setText("&Close");
}

} // namespace app
