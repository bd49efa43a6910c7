// The page layouts and the print settings against the real corvane in a process of its own: real
// fonts catalogued through the library manager arrive through the font grabber and the font cache,
// and each layout paints its first page with them, on the preview and into a PDF.
#include "app/client/client.h"
#include "app/client/fontgrabber.h"
#include "app/client/settings.h"
#include "app/ui/tests/widgettestapp.h"
// After the widget application: the fixture's own program object is never made here.
#include "app/client/testing/realservice.h"
#include "app/print/previewlayouts.h"
#include "app/print/printsettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

using namespace app;
using namespace app::testing;

namespace {

// The number of fonts matters: the PDF test expects three fonts to fill two pages.
const std::vector<std::string> kFonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};

// The list owns its fonts through unique pointers and cannot be copied as a whole, so each font is
// cloned. Tests can then shorten their list without touching the fixture's.
TBasicFontList Copy(const TBasicFontList& aList) {
    TBasicFontList copy;
    for (const auto& font : aList)
        copy.push_back(std::make_unique<TBasicFontInfo>(*font));
    return copy;
}

// Counts pixels with a grey value below 160 of 255, so dark glyph edges count and white paper or
// light tints do not.
int InkPixels(const QImage& aImage) {
    int ink = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (qGray(aImage.pixel(x, y)) < 160) ++ink;
    return ink;
}

// The base class catalogues the fonts, and the preview is the surface the layouts paint on. A
// layout keeps using the preview it was created with, so it must not outlive the fixture; the
// tests hold their layouts in local variables.
class PrintOnTheRealService : public TCataloguedFontsTest {
protected:
    PrintOnTheRealService() : TCataloguedFontsTest(kFonts) {}
    void SetUp() override {
        // The widget application has to exist before the base class sets up its client and before
        // the preview is made.
        WidgetTestApp();
        TCataloguedFontsTest::SetUp();
        // A skip or fatal failure in the base class only leaves that function, so it is checked
        // here before anything is built on a half-finished setup.
        if (IsSkipped() || HasFatalFailure()) return;
        fPreview = std::make_unique<TPrintPreview>();
        fPreview->SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    }
    // A layout for the fonts with 20 mm margins, counted.
    std::unique_ptr<TPreviewFonts> Layout(TPrintOptions aOptions, TBasicFontList& aFonts) {
        auto layout = CreatePreviewFonts(aOptions, aFonts, *fPreview, &fClient.FontGrabber(), &fClient.Settings());
        // Page units are hundredths of a millimetre, so 2000 is 20 mm. A4 is 21000 wide, which
        // leaves 17000 for the content.
        layout->SetPageBounds(fPreview->PageRect().adjusted(2000, 2000, -2000, -2000));
        layout->CalculateNumberOfPages();
        // Counting may still be under way when CalculateNumberOfPages returns, hence the wait.
        // ASSERT cannot be used in a function that returns a value, so after a timeout the layout
        // is returned uncounted and the test is marked as failed.
        EXPECT_TRUE(ServeUntil([&] { return layout->CalculationCompleted(); }, 120000));
        return layout;
    }
    // Starts preparing the page, counted from 1, and waits until PaintPage can draw it. Returns
    // false after the timeout.
    bool Ready(TPreviewFonts& aLayout, int aPage) {
        aLayout.InitPage(aPage);
        return ServeUntil([&] { return aLayout.PageInitialized(aPage); }, 120000);
    }

    // Made anew for each test, and null when SetUp returns early.
    std::unique_ptr<TPrintPreview> fPreview;
};

} // namespace

TEST_F(PrintOnTheRealService, AFreshStoreGivesTheDefaultsAndBadNumbersStoreTheirDefaults) {
    TLettrixSettings& settings = fClient.Settings();
    TPrintSettingsModel model;
    model.Initialize(settings);
    EXPECT_EQ(model.Layout, poFontInformation);
    EXPECT_EQ(model.MaxPages(), 2);
    EXPECT_EQ(model.FontSize(), 18);
    EXPECT_DOUBLE_EQ(model.Margins.Top, 20);
    EXPECT_DOUBLE_EQ(model.Margins.Right, 20);
    EXPECT_EQ(model.HeadersAndFooters.HeaderLeft, "{Title}");
    EXPECT_EQ(model.HeadersAndFooters.HeaderRight, "{Date_Time}");
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the rest of the footer open.
    EXPECT_EQ(model.HeadersAndFooters.FooterLeft.rfind("Printed with Lettrix from Orvendal. Download the latest release from ", 0), 0u);
    EXPECT_EQ(model.HeadersAndFooters.FooterRight, "Page {Page_Number} of {Number_Of_Pages}");
    EXPECT_TRUE(model.HeadersAndFooters.HeaderLine && model.HeadersAndFooters.FooterLine);
    EXPECT_EQ(model.Texts.Paragraph.find("\r\nJackdaws"), 44u);
    // Neither text is a number, so Finalize stores the defaults, 18 and 2, in their place.
    model.FontSizeText = "abc";
    model.MaxPagesText = "";
    model.Layout = poFontListingCompact;
    model.Margins.Left = 12.5;
    model.Finalize(settings);
    // The fallback 0 differs from the expected values, so a key that was never written fails the
    // check.
    EXPECT_EQ(settings.ReadInteger("printing", "content.textsize", 0), 18);
    EXPECT_EQ(settings.ReadInteger("printing", "maxpages", 0), 2);
    EXPECT_EQ(settings.ReadInteger("printing", "layout", 0), 3);
    EXPECT_DOUBLE_EQ(settings.ReadFloat("printing", "metrics.left", 0), 12.5);
    // 7 matches none of the layouts, so Initialize falls back to the first one. The model still
    // held the compact listing, so the check also shows that the old value is replaced.
    settings.WriteInteger("printing", "layout", 7);
    model.Initialize(settings);
    EXPECT_EQ(model.Layout, poFontInformation);
    EXPECT_DOUBLE_EQ(PrintOptionsMargins.Left, 12.5) << "the records follow the store";
}

TEST_F(PrintOnTheRealService, EachLayoutPaintsItsFirstPageWithTheCataloguedFonts) {
    for (TPrintOptions options : {poFontInformation, poCharacterSet, poFontListing, poFontListingCompact}) {
        // Declared before the layout so that the list is destroyed after it.
        TBasicFontList fonts = Copy(fList);
        auto layout = Layout(options, fonts);
        SCOPED_TRACE(layout->PageTitle());
        ASSERT_GT(layout->NumberOfPages(), 0);
        ASSERT_TRUE(Ready(*layout, 1));
        // All four layouts share one preview, so the previous page has to go first; otherwise its
        // ink would count for the next layout.
        fPreview->ClearPage();
        fPreview->BeginEdit();
        layout->PaintPage(1);
        fPreview->EndEdit();
        // At 50 dpi an A4 page is about 413 by 585 pixels and a 20 mm margin about 39.
        const QImage page = fPreview->RenderPage(50);
        // Between the header and footer lines.
        EXPECT_GT(InkPixels(page.copy(QRect(45, 45, 320, 470))), 1000);
        // With this variable set, the pages are also saved as pictures to look at; the result of
        // the test does not depend on them.
        if (const char* folder = getenv("PRINT_PAGES_DIR"))
            fPreview->RenderPage(120).save(QString("%1/page-%2.png").arg(folder).arg(int(options)));
    }
}

TEST_F(PrintOnTheRealService, CharacterSetPagesContinueAFontsRowsFromPageToPage) {
    TBasicFontList fonts = Copy(fList);
    // With a single font every page must carry font index 0, and the rows run on through all
    // pages.
    fonts.resize(1);
    auto layout = Layout(poCharacterSet, fonts);
    auto& grid = static_cast<TPreviewFontsCharacterGrid&>(*layout);
    // The content is 17000 units wide and a cell takes 1050, so 16 whole columns fit and 200 units
    // stay free.
    EXPECT_EQ(grid.NumberOfColumns(), 17000 / 1050);
    const auto pages = grid.Pages();
    ASSERT_GE(pages.size(), 3u) << "DejaVu Sans has thousands of characters";
    EXPECT_EQ(pages.front().FirstRow, 0);
    // LastRow is inclusive: a page that ends with row n is followed by one that starts with row n
    // + 1, so no row is lost or printed twice.
    for (size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].Index, 0);
        EXPECT_EQ(pages[i].FirstRow, pages[i - 1].LastRow + 1) << i;
        EXPECT_GE(pages[i].LastRow, pages[i].FirstRow) << i;
    }
    EXPECT_EQ(layout->PageTitle(), fonts[0]->FullFontName() + " Character Set");
    // The last page draws too.
    ASSERT_TRUE(Ready(*layout, int(pages.size())));
    fPreview->BeginEdit();
    layout->PaintPage(int(pages.size()));
    fPreview->EndEdit();
    // The strip lies about 30 to 46 mm below the top edge, so even a last page with few rows has
    // characters in it.
    EXPECT_GT(InkPixels(fPreview->RenderPage(50).copy(QRect(40, 60, 330, 30))), 100);
}

TEST_F(PrintOnTheRealService, AFontListingPrintsIntoAPdfOfItsPages) {
    TBasicFontList fonts = Copy(fList);
    // Three fonts of three lines each on pages of two.
    PrintOptionsTexts.FontSize = 72;
    // The size goes into the global record and into the store, so the layout gets 72 points from
    // either.
    fClient.Settings().WriteInteger("printing", "content.textsize", 72);
    auto layout = Layout(poFontListing, fonts);
    ASSERT_EQ(static_cast<TPreviewFontsFontListing&>(*layout).NumberOfFontsPerPage(), 2);
    // Two fonts fit on a page, so three fonts need two pages, the second one half filled.
    ASSERT_EQ(layout->NumberOfPages(), 2);
    QTemporaryDir dir;
    const QString file = dir.filePath("listing.pdf");
    // The output format and file have to be set before BeginDoc starts the document.
    fPreview->Printer().setOutputFormat(QPrinter::PdfFormat);
    fPreview->Printer().setOutputFileName(file);
    fPreview->SetDirectPrint(true);
    fPreview->SetTitle(QString::fromStdString("Lettrix - " + layout->PageTitle()));
    fPreview->BeginDoc();
    for (int page = 1; page <= layout->NumberOfPages(); ++page) {
        ASSERT_TRUE(Ready(*layout, page));
        layout->PaintPage(page);
        // A new page is started between pages only; one more after the last would add an empty
        // page.
        if (page < layout->NumberOfPages()) fPreview->NewPage();
    }
    fPreview->EndDoc();
    fPreview->SetDirectPrint(false);
    EXPECT_GT(QFile(file).size(), 5000);
    // The drawn page is checked only where pdftoppm is installed; elsewhere the size of the file
    // has to do.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        const std::string png = dir.filePath("p").toStdString();
        ASSERT_EQ(std::system(("pdftoppm -r 30 -png '" + file.toStdString() + "' '" + png + "'").c_str()), 0);
        QImage first(QString::fromStdString(png + "-1.png"));
        // The page number in the file name can be padded with a zero, so both forms are tried.
        if (first.isNull()) first.load(QString::fromStdString(png + "-01.png"));
        ASSERT_FALSE(first.isNull());
        EXPECT_GT(InkPixels(first), 1000);
    }
}

// The font information page prints every size's line and paragraph whole: nothing is cut at the
// bottom of the size columns, the 72 point line included.
TEST_F(PrintOnTheRealService, TheFontInformationPageCutsNoSizeAtItsBottom) {
    TBasicFontList fonts = Copy(fList);
    auto layout = Layout(poFontInformation, fonts);
    ASSERT_GT(layout->NumberOfPages(), 0);
    for (int page = 1; page <= layout->NumberOfPages(); ++page) {
        ASSERT_TRUE(Ready(*layout, page));
        fPreview->ClearPage();
        fPreview->BeginEdit();
        layout->PaintPage(page);
        fPreview->EndEdit();
        const double dpi = 150;
        const QImage image = fPreview->RenderPage(dpi);
        if (const char* folder = getenv("PRINT_PAGES_DIR"))
            image.save(QString("%1/information-%2.png").arg(folder).arg(page));
        // The size columns end 4 mm above the content's bottom (the title band's 2 mm and 2 mm
        // more); the page's units are hundredths of a millimetre.
        const QRect paper = fPreview->PageRect();
        // Pixels per page unit: at 150 dpi, 29700 units become about 1754 pixels, or 0.059 each.
        const double perUnit = image.height() / double(paper.height());
        // For A4 this is about (29700 - 2400) * 0.059, near pixel row 1612.
        const int columnsBottom = int(std::lround((paper.bottom() - 2000 - 400) * perUnit));
        const int left = int(std::lround((paper.left() + 2000) * perUnit)),
                  right = int(std::lround((paper.right() - 2000) * perUnit));
        // Text running past the columns would leave ink in the three pixel rows at their bottom
        // edge, while text that ends in time leaves them white.
        int cut = 0;
        for (int y = columnsBottom - 2; y <= columnsBottom; ++y)
            for (int x = left; x < right; ++x)
                if (qGray(image.pixel(x, y)) < 160) ++cut;
        EXPECT_EQ(cut, 0) << "ink at the size columns' bottom edge on page " << page;
        // The 72 point line is there: the left column's lowest ink lies close above that edge.
        int lowest = 0;
        // Rows are scanned downwards, so the last assignment is the lowest inked row. If the lower
        // half is empty, the value stays 0 and the next check fails.
        for (int y = columnsBottom / 2; y < columnsBottom; ++y)
            for (int x = left; x < (left + right) / 2; ++x)
                if (qGray(image.pixel(x, y)) < 160) lowest = y;
        // 25 mm at 150 dpi are 147 pixels, so the ink must reach below about row 1465.
        EXPECT_GT(lowest, columnsBottom - int(dpi / 25.4 * 25))
            << "the last size ends within 25 mm of the bottom";
    }
}
