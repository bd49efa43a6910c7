/*
 * Drives the preview window over a fake layout and checks paging, zooming, the busy panel, a
 * growing page count, the print request and the effect of new paper. MakeForm installs a hook that
 * creates the fake and keeps a pointer to it, so tests use fLayout after Initialize and while the
 * form lives. Dialogs are replaced by callbacks, and input arrives as key presses, triggered
 * actions or direct calls.
 */
#include "app/print/previewform.h"
#include "app/print/tests/printtestsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace app {
namespace {

using printtesting::Serve;
using printtesting::TFakeLayout;

// Holds the font list the form points to. The forms are locals of the tests, so they are destroyed
// before the fixture and its list.
class PreviewFormTest : public ::testing::Test {
protected:
    void SetUp() override { printtesting::PrintTestApp(); }

    // A window over a fake layout of aPages pages; the layout stays reachable through fLayout.
    std::unique_ptr<TPreviewForm> MakeForm(int aPages, std::function<void(TFakeLayout&)> aSetUp = {}) {
        auto form = std::make_unique<TPreviewForm>(nullptr, nullptr, nullptr);
        form->FontList = &fFonts;
        // aPages and aSetUp are captured by value because the hook runs after MakeForm has
        // returned.
        form->CreateLayout = [this, aPages, aSetUp](TBasicFontList& aFonts, TPrintPreview& aPreview) {
            auto layout = std::make_unique<TFakeLayout>(aFonts, aPreview, aPages);
            // The address is taken before the move hands the layout over; from then on fLayout is
            // a borrowed pointer.
            fLayout = layout.get();
            // Runs before the form sees the layout, so a test can set held pages or a page rule
            // ahead of the first page request.
            if (aSetUp) aSetUp(*layout);
            return std::unique_ptr<TPreviewFonts>(std::move(layout));
        };
        return form;
    }
    static std::string PageBox(TPreviewForm& aForm) {
        return aForm.edPrintPreviewPages->text().toStdString();
    }
    // Serves both boxes: a plain line edit is used directly, otherwise the edit inside the combo
    // box. Selecting all makes the keys replace the old text, and Return commits it.
    static void Type(QWidget* aBox, const char* aText) {
        auto* edit = qobject_cast<QLineEdit*>(aBox);
        if (!edit) edit = static_cast<QComboBox*>(aBox)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, aText);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    TBasicFontList fFonts;
    TFakeLayout* fLayout = nullptr;
};

TEST_F(PreviewFormTest, PagesThroughTheLayoutAndEnablesWhatLeadsToAPage) {
    auto form = MakeForm(25);
    form->Initialize();
    EXPECT_EQ(form->windowTitle(), "Print Preview");
    EXPECT_EQ(PageBox(*form), "1 of 25");
    // The first page is painted by Initialize, before the window is shown.
    EXPECT_EQ(form->PaintedPage(), 1);
    EXPECT_EQ(fLayout->PaintedPages(), std::vector<int>{1});
    EXPECT_FALSE(form->btnPrintPreviewFirst->isEnabled());
    EXPECT_FALSE(form->btnPrintPreviewPrevious->isEnabled());
    EXPECT_TRUE(form->btnPrintPreviewNext->isEnabled());
    EXPECT_TRUE(form->btnPrintPreviewFitPage->isChecked());
    form->show();

    QTest::keyClick(form->PrintPreviewView, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(PageBox(*form), "25 of 25");
    EXPECT_FALSE(form->btnPrintPreviewNext->isEnabled());
    EXPECT_FALSE(form->btnPrintPreviewLast->isEnabled());
    EXPECT_TRUE(form->btnPrintPreviewFirst->isEnabled());
    QTest::keyClick(form->PrintPreviewView, Qt::Key_Left);
    EXPECT_EQ(PageBox(*form), "24 of 25");
    QTest::keyClick(form->PrintPreviewView, Qt::Key_Period);
    QTest::keyClick(form->PrintPreviewView, Qt::Key_Period); // no page 26
    EXPECT_EQ(PageBox(*form), "25 of 25");
    form->btnPrintPreviewFirst->trigger();
    EXPECT_EQ(PageBox(*form), "1 of 25");
    // Page 1 comes from Initialize, 25 from Ctrl+End, 24 from Left, 25 from the first Period and 1
    // from the First button. The second Period, pressed on the last page, adds no painting.
    EXPECT_EQ(fLayout->PaintedPages(), (std::vector<int>{1, 25, 24, 25, 1}));
    // InitPage also asks for the neighbours, so the request for each page is made once per visit.
    EXPECT_EQ(fLayout->Initialized.size(), 5u);
}

TEST_F(PreviewFormTest, PageBoxTakesOnlyAPageThatExists) {
    auto form = MakeForm(25);
    form->Initialize();
    form->show();
    // 30 lies beyond the 25 pages, so the current page must stay 1.
    Type(form->edPrintPreviewPages, "30");
    EXPECT_EQ(form->LogicalCurrentPage(), 1);
    Type(form->edPrintPreviewPages, "12");
    EXPECT_EQ(form->LogicalCurrentPage(), 12);
    EXPECT_EQ(PageBox(*form), "12 of 25");
    EXPECT_EQ(form->PaintedPage(), 12);
}

TEST_F(PreviewFormTest, ZoomBoxTakesTypedPercentagesAndItsItems) {
    auto form = MakeForm(3);
    form->Initialize();
    form->show();
    Type(form->cbPrintPreviewZoom, "150%");
    EXPECT_EQ(form->PrintPreview.Zoom(), 150);
    EXPECT_EQ(form->cbPrintPreviewZoom->currentText(), "150%");
    EXPECT_FALSE(form->btnPrintPreviewFitPage->isChecked());
    Type(form->cbPrintPreviewZoom, "80");
    EXPECT_EQ(form->PrintPreview.Zoom(), 80);
    // Text that is no number keeps the zoom, and the box returns to "80%".
    Type(form->cbPrintPreviewZoom, "abc");
    EXPECT_EQ(form->PrintPreview.Zoom(), 80);
    EXPECT_EQ(form->cbPrintPreviewZoom->currentText(), "80%");
    // The keys move between zoom steps: up from 80 lands on 100, and down from there returns to
    // 80.
    QTest::keyClick(form->PrintPreviewView, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(form->PrintPreview.Zoom(), 100);
    QTest::keyClick(form->PrintPreviewView, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form->PrintPreview.Zoom(), 80);
    form->ZoomBoxSelected(1);
    EXPECT_EQ(form->PrintPreview.Zoom(), 200);
    form->btnPrintPreviewFitWidth->trigger();
    EXPECT_TRUE(form->btnPrintPreviewFitWidth->isChecked());
    EXPECT_EQ(form->PrintPreview.ZoomState(), zsZoomToWidth);
    QTest::keyClick(form->PrintPreviewView, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(form->PrintPreview.ZoomState(), zsZoomToFit);
    EXPECT_TRUE(form->btnPrintPreviewFitPage->isChecked());
}

TEST_F(PreviewFormTest, APageWaitsForItsFontsBehindTheBusyPanelOnlyWhenSlow) {
    auto form = MakeForm(3, [](TFakeLayout& aLayout) { aLayout.HeldPage = 2; });
    form->Initialize();
    form->show();
    EXPECT_EQ(form->PaintedPage(), 1);
    // Lets the loader settle first, so the states checked below belong to page 2.
    EXPECT_TRUE(Serve([&] { return form->LoaderAction() == laLoaderHidden; }, 2000));

    form->btnPrintPreviewNext->trigger();
    EXPECT_EQ(PageBox(*form), "2 of 3");
    // -1 stands for no painted page: the box already says page 2 while its fonts are awaited.
    EXPECT_EQ(form->PaintedPage(), -1);
    // The panel is announced but still invisible; a page that arrives during this delay never
    // shows it.
    EXPECT_EQ(form->LoaderAction(), laLoaderPreShow);
    EXPECT_FALSE(form->pnlLoader->isVisible());
    ASSERT_TRUE(Serve([&] { return form->pnlLoader->isVisible(); }, 2000));
    EXPECT_EQ(form->LoaderAction(), laLoaderShowing);

    // More fonts arrive, but not the page's: nothing changes.
    form->GrabberReady(1);
    EXPECT_EQ(form->PaintedPage(), -1);
    // Pages count from 1, so 0 holds none back and the next GrabberReady can paint page 2.
    fLayout->HeldPage = 0;
    form->GrabberReady(2);
    EXPECT_EQ(form->PaintedPage(), 2);
    // Hiding is delayed like showing, so the page is painted while the panel is still on its way
    // out.
    EXPECT_EQ(form->LoaderAction(), laLoaderPreHide);
    ASSERT_TRUE(Serve([&] { return !form->pnlLoader->isVisible(); }, 2000));
    form->GrabberReady(3);
    EXPECT_EQ(fLayout->PaintedPages(), (std::vector<int>{1, 2})); // painted once
}

TEST_F(PreviewFormTest, AGrowingPageCountShowsTheFirstPageAsSoonAsThereIsOne) {
    // A rule that answers 0 imitates a layout that does not know its pages yet.
    auto form = MakeForm(0, [](TFakeLayout& aLayout) { aLayout.PagesFor = [](const QRect&) { return 0; }; });
    form->Initialize();
    EXPECT_EQ(PageBox(*form), "0 of 0");
    EXPECT_FALSE(form->btnPrintPreviewNext->isEnabled());
    // Called by hand in place of the layout. The first count above zero moves the form to page 1
    // and paints it; the later rise to 9 keeps the page and updates the total.
    fLayout->OnNumberOfPagesChange(fLayout, 4);
    EXPECT_EQ(PageBox(*form), "1 of 4");
    EXPECT_EQ(form->PaintedPage(), 1);
    fLayout->OnNumberOfPagesChange(fLayout, 9);
    EXPECT_EQ(PageBox(*form), "1 of 9");
    EXPECT_TRUE(form->btnPrintPreviewLast->isEnabled());
}

TEST_F(PreviewFormTest, PrintDialogChoicesBecomeThePrintRequest) {
    struct {
        TPrintRangeChoice Range;
        int32_t Start, End;
    } cases[] = {{TPrintRangeChoice::AllPages, -1, -1},
                 {TPrintRangeChoice::Selection, 3, 3},
                 {TPrintRangeChoice::PageNums, 2, 4}};
    for (const auto& c : cases) {
        auto form = MakeForm(5);
        form->Initialize();
        form->GoToPage(3);
        int32_t offeredTo = 0;
        form->ExecPrintDialog = [&](TPrintDialogChoice& aChoice) {
            offeredTo = aChoice.ToPage;
            aChoice.Range = c.Range;
            // From 2 to 4 is filled in for all three cases, so the first two also show that these
            // numbers are ignored unless a page range is chosen.
            aChoice.FromPage = 2;
            aChoice.ToPage = 4;
            aChoice.Copies = 2;
            aChoice.Collate = true;
            return true;
        };
        form->PrintClick();
        EXPECT_EQ(offeredTo, 5);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(form->PrintPageStart, c.Start);
        EXPECT_EQ(form->PrintPageEnd, c.End);
        EXPECT_EQ(form->Copies, 2);
        EXPECT_TRUE(form->Collate);
    }
    auto form = MakeForm(5);
    form->Initialize();
    form->ExecPrintDialog = [](TPrintDialogChoice&) { return false; };
    form->PrintClick();
    // PrintPageStart is -1 for all pages as well, so the dialog result is what tells a cancelled
    // request apart.
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->PrintPageStart, -1);
}

TEST_F(PreviewFormTest, ANewPaperSplitsThePagesAgainAndShowsPageOne) {
    // Landscape paper holds twice the pages.
    auto form = MakeForm(0, [](TFakeLayout& aLayout) {
        // The answer depends on the shape of the bounds, so the count can change from 5 to 10 only
        // if the form asks again with the new paper.
        aLayout.PagesFor = [](const QRect& aBounds) { return aBounds.width() > aBounds.height() ? 10 : 5; };
    });
    form->Initialize();
    EXPECT_EQ(PageBox(*form), "1 of 5");
    // Leaves page 1 first, so that the return to it after the setup can be seen.
    form->GoToPage(3);
    form->ExecPrinterSetup = [&form] {
        QPageLayout layout = form->PrintPreview.Printer().pageLayout();
        layout.setOrientation(QPageLayout::Landscape);
        form->PrintPreview.Printer().setPageLayout(layout);
        return true;
    };
    form->PrintSettingsClick();
    EXPECT_EQ(PageBox(*form), "1 of 10");
    EXPECT_EQ(form->PaintedPage(), 1);
}

TEST_F(PreviewFormTest, PageBoundsAreThePageLessTheMargins) {
    auto form = MakeForm(1);
    form->Initialize();
    const QRect page = form->PrintPreview.PageRect();
    const QRect bounds = fLayout->PageBounds();
    // Margins are in millimetres and mmHiMetric counts hundredths of one, hence the factor 100:
    // 12.5 mm becomes 1250.
    EXPECT_EQ(bounds.top() - page.top(),
              form->PrintPreview.ConvertY(PrintOptionsMargins.Top * 100, mmHiMetric));
    // QRect's right() is one less than left plus width in both rectangles, so the difference is
    // the plain margin.
    EXPECT_EQ(page.right() - bounds.right(),
              form->PrintPreview.ConvertX(PrintOptionsMargins.Right * 100, mmHiMetric));
    EXPECT_LT(bounds.width(), page.width());
}

} // namespace
} // namespace app
