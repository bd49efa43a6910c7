// Printing off the main thread: a worker prints a range of logical pages of a page layout through
// the print preview component, in print jobs of limited size, with copies, and reports its
// progress to the Print Progress window.
#pragma once

#include "foundation/threadex.h"

#include <QDialog>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class TLettrixFontGrabber;
class TLettrixSettings;
class TPreviewFonts;
class TPrintPreview;

class TPrintProgressThread : public foundation::TThreadEx {
public:
    using TFinishedEvent = std::function<void(TPrintProgressThread* aSender)>;
    using TPagePrintedEvent = std::function<void(TPrintProgressThread* aSender, int32_t aPageNumber,
                                                 int32_t aPrinted, int32_t aTotal)>;
    using TPrintErrorEvent = std::function<void(TPrintProgressThread* aSender, const std::string& aMessage)>;
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // Created suspended; the caller sets the events and starts it.
    TPrintProgressThread(TPrintPreview* aPrintPreview, TPreviewFonts* aPreviewFonts, int32_t aPrintPageStart,
                         int32_t aPrintPageEnd, int32_t aCopies, bool aCollate,
                         int32_t aMaxNumberOfPagesPerPrintJob);
    const char* ClassName() const override { return "TPrintProgressThread"; }

    TFinishedEvent OnFinished;
    TPagePrintedEvent OnPagePrinted;
    TPrintErrorEvent OnPrintError;
    // Lets the grabber drop what printed pages no longer need; may be null.
    TLettrixFontGrabber* FontGrabber = nullptr;
    // The clock that throttles the reports.
    TClock Clock = [] { return std::chrono::steady_clock::now(); };

    int32_t PageNumber = 0;
    int32_t TotalNumberOfPages = 0;
    int32_t TotalNumberOfPrintedPages = 0;
    std::string ErrorMessage;

    static constexpr std::chrono::milliseconds kReportInterval{250};

protected:
    void Execute() override;

private:
    void PrintPages();
    void DoSynchronizePagePrinted();
    void DoSynchronizeFinished();
    void DoSynchronizePrintError();

    TPrintPreview* PrintPreview;
    TPreviewFonts* PreviewFonts;
    int32_t PrintPageStart;
    int32_t PrintPageEnd;
    int32_t Copies;
    bool Collate;
    int32_t MaxNumberOfPagesPerPrintJob;
    std::chrono::steady_clock::time_point UpdateTime;
    // The open print job and the pages it holds.
    bool fJobOpen = false;
    int32_t fPagesInJob = 0;
};

class TPrintProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintProgressForm(QWidget* aOwner, TLettrixSettings* aSettings = nullptr);
    ~TPrintProgressForm() override;

    // The request, set by the caller before Initialize.
    TPrintPreview* PrintPreview = nullptr;
    TPreviewFonts* PreviewFonts = nullptr;
    int32_t PrintPageStart = -1;
    int32_t PrintPageEnd = -1;
    int32_t Copies = 1;
    bool Collate = false;
    TLettrixFontGrabber* FontGrabber = nullptr;

    void Initialize();
    void Finalize();
    TPrintProgressThread* Thread() const { return TheThread.get(); }

    QLabel* lblAction;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;

private:
    void PagePrinted(int32_t aPageNumber, int32_t aPrinted, int32_t aTotal);
    void PrintError(const std::string& aMessage);

    TLettrixSettings* fSettings;
    foundation::TThreadExPtr<TPrintProgressThread> TheThread;
};

} // namespace app
