/*
 * Runs the print thread, and the dialog around it, against a fake layout and a preview that
 * records its jobs, then compares the painted pages, job titles and reports. The thread works
 * through the pages while the test's own thread sits in Serve, which delivers the synchronised
 * callbacks and Qt's events; a plain sleep would not deliver them. Resetting the thread pointer
 * waits for the work to end, so results read afterwards no longer change. A held page or an
 * unfinished page count stops the thread at a known point, and a failing page makes it throw
 * there.
 */
#include "app/print/printpreview.h"
#include "app/print/printprogress.h"
#include "app/print/tests/printtestsupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace app {
namespace {

using printtesting::Serve;
using printtesting::TFakeLayout;

// What the thread's callbacks delivered. The fields have no lock, so the callbacks must run on the
// thread that reads them, as calls served by Serve do.
struct TReports {
    // Each entry holds the page number, the sheets printed so far and the total, in that order.
    std::vector<std::array<int32_t, 3>> PagesPrinted;
    int Finished = 0;
    std::vector<std::string> Errors;
};

class PrintProgressThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        printtesting::PrintTestApp();
        fPreview.SetPrintTarget(ptRecord);
    }

    // Returns the thread not yet started, so that a test can still replace its clock. The thread
    // keeps a pointer to the layout, so the layout must be declared first: locals are destroyed in
    // reverse order.
    foundation::TThreadExPtr<TPrintProgressThread> MakeThread(TFakeLayout& aLayout, int32_t aStart,
                                                              int32_t aEnd, int32_t aCopies, bool aCollate,
                                                              int32_t aMaxPages) {
        auto thread = foundation::TThreadEx::Create<TPrintProgressThread>(&fPreview, &aLayout, aStart, aEnd,
                                                                          aCopies, aCollate, aMaxPages);
        // A clock that stands still: only the final report gets through the throttle.
        thread->Clock = [] { return std::chrono::steady_clock::time_point{}; };
        thread->OnPagePrinted = [this](TPrintProgressThread*, int32_t aPage, int32_t aPrinted,
                                       int32_t aTotal) {
            fReports.PagesPrinted.push_back({aPage, aPrinted, aTotal});
        };
        thread->OnFinished = [this](TPrintProgressThread*) { ++fReports.Finished; };
        thread->OnPrintError = [this](TPrintProgressThread*, const std::string& aMessage) {
            fReports.Errors.push_back(aMessage);
        };
        return thread;
    }

    TBasicFontList fFonts;
    // Built before SetUp runs, so the application it needs has to exist already; the global
    // environment in printtestapp.cpp makes it before the first test.
    TPrintPreview fPreview;
    TReports fReports;
};

TEST_F(PrintProgressThreadTest, PrintsCopiesAndSplitsJobsAsAsked) {
    // A range of -1 to -1 prints the whole document. The number after a title is the job's first
    // sheet in the printout, not its page number: three copies of page 2 at two sheets a job give
    // the titles 1 and 3. A printout that fits one job, such as five pages with a limit of five,
    // has no number.
    struct {
        int32_t Start, End, Copies;
        bool Collate;
        int32_t MaxPages;
        std::vector<int> Pages;
        std::vector<std::string> Titles;
        std::vector<int> PagesPerJob;
    } cases[] = {
        {3, 5, 2, true, 10, {3, 4, 5, 3, 4, 5}, {"Lettrix - Test Title"}, {6}},
        {3, 5, 2, false, 10, {3, 3, 4, 4, 5, 5}, {"Lettrix - Test Title"}, {6}},
        {-1,
         -1,
         1,
         false,
         2,
         {1, 2, 3, 4, 5},
         {"Lettrix - Test Title 1", "Lettrix - Test Title 3", "Lettrix - Test Title 5"},
         {2, 2, 1}},
        {-1, -1, 1, false, 10, {1, 2, 3, 4, 5}, {"Lettrix - Test Title"}, {5}},
        {-1, -1, 1, false, 5, {1, 2, 3, 4, 5}, {"Lettrix - Test Title"}, {5}},
        // 0 never ends a job early, yet the printout is not known to fit one job.
        {-1, -1, 1, false, 0, {1, 2, 3, 4, 5}, {"Lettrix - Test Title 1"}, {5}},
        {2, 2, 3, true, 2, {2, 2, 2}, {"Lettrix - Test Title 1", "Lettrix - Test Title 3"}, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << ".." << c.End << " x" << c.Copies << " collate "
                                        << c.Collate << " max " << c.MaxPages);
        // The preview is shared by all cases, so jobs and reports of the case before must go
        // first.
        fPreview.ClearRecordedJobs();
        fReports = {};
        TFakeLayout layout(fFonts, fPreview, 5);
        auto thread = MakeThread(layout, c.Start, c.End, c.Copies, c.Collate, c.MaxPages);
        thread->Start();
        ASSERT_TRUE(Serve([&] { return fReports.Finished > 0; }));
        thread.reset();
        EXPECT_EQ(layout.PaintedPages(), c.Pages);
        const auto jobs = fPreview.RecordedJobs();
        // Checked with ASSERT because the loop below uses the same index for the expected lists.
        ASSERT_EQ(jobs.size(), c.Titles.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].Title.toStdString(), c.Titles[i]);
            EXPECT_EQ(int(jobs[i].Pages.size()), c.PagesPerJob[i]);
            EXPECT_TRUE(jobs[i].Ended);
            EXPECT_FALSE(jobs[i].Aborted);
        }
        const int total = int(c.Pages.size());
        // Throttled to the one final report, which carries the whole count.
        ASSERT_EQ(fReports.PagesPrinted.size(), 1u);
        EXPECT_EQ(fReports.PagesPrinted[0], (std::array<int32_t, 3>{c.Pages.back(), total, total}));
        EXPECT_EQ(fReports.Finished, 1);
        EXPECT_TRUE(fReports.Errors.empty());
        // The thread switches direct printing on for its work and must leave it off, or the
        // preview would stay in printing mode.
        EXPECT_FALSE(fPreview.DirectPrint());
    }
}

TEST_F(PrintProgressThreadTest, ReportsAtMostOncePerQuarterSecond) {
    TFakeLayout layout(fFonts, fPreview, 5);
    auto thread = MakeThread(layout, -1, -1, 1, false, 10);
    // Each reading of the clock moves it 200 ms: every second page passes the 250 ms mark.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    // The time lives behind a shared pointer, so copies of the callable still advance one clock.
    thread->Clock = [now] { return *now += std::chrono::milliseconds(200); };
    thread->Start();
    ASSERT_TRUE(Serve([&] { return fReports.Finished > 0; }));
    // The exact number depends on how often the clock is read, so the check allows two to four
    // reports. The last one must carry the full count whatever the throttle says.
    ASSERT_GE(fReports.PagesPrinted.size(), 2u);
    EXPECT_LT(fReports.PagesPrinted.size(), 5u);
    EXPECT_EQ(fReports.PagesPrinted.back(), (std::array<int32_t, 3>{5, 5, 5}));
}

TEST_F(PrintProgressThreadTest, StopDuringThePageCountPrintsAndReportsNothing) {
    // With the page count marked unfinished and nobody completing it, the thread has no total to
    // start from.
    TFakeLayout layout(fFonts, fPreview, 5, false);
    auto thread = MakeThread(layout, -1, -1, 1, false, 10);
    thread->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    thread.reset(); // asks it to stop and waits, serving synchronised calls
    // The condition never holds, so this serves calls for the full 50 ms. A late callback would be
    // delivered here and show up in the checks below.
    Serve([] { return false; }, 50);
    EXPECT_TRUE(layout.PaintedPages().empty());
    EXPECT_TRUE(fPreview.RecordedJobs().empty());
    EXPECT_TRUE(fReports.PagesPrinted.empty());
    EXPECT_EQ(fReports.Finished, 0);
    EXPECT_TRUE(fReports.Errors.empty());
}

TEST_F(PrintProgressThreadTest, StopWhileAPageWaitsForItsFontsCancelsTheOpenJob) {
    TFakeLayout layout(fFonts, fPreview, 5);
    layout.HeldPage = 2; // its font never arrives
    auto thread = MakeThread(layout, -1, -1, 1, false, 10);
    thread->Start();
    // One painted page shows that the job is open. The pause after it gives the thread time to
    // reach its wait for page 2.
    ASSERT_TRUE(Serve([&] { return layout.PaintedPages().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    thread.reset();
    EXPECT_EQ(layout.PaintedPages(), std::vector<int>{1}); // no page is skipped
    const auto jobs = fPreview.RecordedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].Aborted);
    EXPECT_TRUE(fReports.PagesPrinted.empty());
    EXPECT_TRUE(fReports.Errors.empty());
    EXPECT_FALSE(fPreview.DirectPrint());
}

TEST_F(PrintProgressThreadTest, AnErrorEndsThePrintoutWithAMessageAndNoEndReport) {
    TFakeLayout layout(fFonts, fPreview, 5);
    layout.FailingPage = 3;
    auto thread = MakeThread(layout, -1, -1, 1, false, 10);
    thread->Start();
    ASSERT_TRUE(Serve([&] { return !fReports.Errors.empty(); }));
    thread.reset();
    // The layout throws "no ink", but the report carries this fixed message and not the
    // exception's text.
    EXPECT_EQ(fReports.Errors, std::vector<std::string>{"An error occured. Please try again."});
    EXPECT_EQ(fReports.Finished, 0);
    EXPECT_EQ(layout.PaintedPages(), (std::vector<int>{1, 2}));
    const auto jobs = fPreview.RecordedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The pages printed so far still reach the printer.
    EXPECT_TRUE(jobs[0].Ended);
    EXPECT_FALSE(fPreview.DirectPrint());
    EXPECT_TRUE(fPreview.Idle());
}

TEST_F(PrintProgressThreadTest, AnErrorBeforeAJobsFirstPageCancelsThatJob) {
    TFakeLayout layout(fFonts, fPreview, 5);
    // With two pages a job, page 3 is the first of the second job. That job has no finished page
    // when the error comes, so it is aborted, whereas the first one has already ended with its two
    // pages.
    layout.FailingPage = 3;
    auto thread = MakeThread(layout, -1, -1, 1, false, 2);
    thread->Start();
    ASSERT_TRUE(Serve([&] { return !fReports.Errors.empty(); }));
    thread.reset();
    const auto jobs = fPreview.RecordedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].Ended);
    EXPECT_EQ(jobs[0].Pages.size(), 2u);
    EXPECT_TRUE(jobs[1].Aborted);
    EXPECT_TRUE(fPreview.Idle());
}

class PrintProgressFormTest : public PrintProgressThreadTest {
protected:
    // Hands over the preview and layout before Initialize, which needs both. The form is shown
    // without a loop of its own, so that Serve can drive it and the test can look at it in
    // between.
    void Start(TPrintProgressForm& aForm, TFakeLayout& aLayout) {
        aForm.PrintPreview = &fPreview;
        aForm.PreviewFonts = &aLayout;
        aForm.Initialize();
        aForm.show();
    }
};

TEST_F(PrintProgressFormTest, ShowsThePrintedPagesAndClosesWithOkAtTheEnd) {
    TFakeLayout layout(fFonts, fPreview, 4);
    TPrintProgressForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Print Progress");
    EXPECT_EQ(form.btnCancel->text(), "&Stop");
    Start(form, layout);
    // Nobody clicks here: the dialog must accept by itself once the last page is reported.
    ASSERT_TRUE(Serve([&] { return form.result() == QDialog::Accepted; }));
    form.Finalize();
    EXPECT_EQ(form.lblAction->text(), "Printed 4 out of 4 pages");
    EXPECT_EQ(form.ProgressBar1->value(), 100);
    // "maxpages" falls back to 2 without a settings store.
    EXPECT_EQ(fPreview.RecordedJobs().size(), 2u);
}

TEST_F(PrintProgressFormTest, AnErrorStaysOnShowUntilClosed) {
    TFakeLayout layout(fFonts, fPreview, 4);
    layout.FailingPage = 1;
    TPrintProgressForm form(nullptr);
    Start(form, layout);
    // The button changes from Stop to Close on an error, which is the sign that the message has
    // arrived.
    ASSERT_TRUE(Serve([&] { return form.btnCancel->text() == "&Close"; }));
    EXPECT_EQ(form.lblAction->text(), "An error occured. Please try again.");
    EXPECT_TRUE(form.isVisible());
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.Finalize();
}

TEST_F(PrintProgressFormTest, StopClosesWithCancelAndCancelsTheJob) {
    TFakeLayout layout(fFonts, fPreview, 4);
    layout.HeldPage = 1;
    TPrintProgressForm form(nullptr);
    Start(form, layout);
    EXPECT_EQ(form.lblAction->text(), "Preparing print job...");
    // Waits until the thread has begun to print, so that Stop meets an open printout and not one
    // still being prepared.
    ASSERT_TRUE(Serve([&] { return !fPreview.RecordedJobs().empty() || fPreview.DirectPrint(); }));
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.Finalize();
    // Finalize must not turn the cancelled result into another one.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.Thread(), nullptr);
    EXPECT_TRUE(layout.PaintedPages().empty());
    EXPECT_FALSE(fPreview.DirectPrint());
}

} // namespace
} // namespace app
