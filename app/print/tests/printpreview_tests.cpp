// The print preview component and the page layouts' arithmetic, without a service: conversions,
// zoom, recorded and PDF print jobs, pagination, placeholders and margins that leave no room.
#include "app/ui/tests/widgettestapp.h"
#include "app/print/previewlayouts.h"
#include "app/print/printpreview.h"
#include "fontengine/charmap/cmapencodingsubtable.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>

using namespace app;

namespace {

// Each test gets a new fixture and so a new preview, but the print options and the remembered
// printer setup are global. SetUp therefore puts back the state that other tests change, and a
// test that needs other texts sets them before it makes its layout.
class PrintPreview : public ::testing::Test {
protected:
    void SetUp() override {
        // Set explicitly because a new preview takes over the setup last given to
        // RememberPrinterSetup. After the test that remembers landscape, the portrait sizes
        // expected elsewhere would fail without this line.
        fPreview.SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // The listing tests change these texts, and their expected entry heights start from font
        // size 18 with Line2 filled.
        PrintOptionsTexts = TPrintOptionsTexts{18, "ABC", "Pack my box", "Para"};
        PrintOptionsHeadersAndFooters = TPrintOptionsHeadersAndFooters{
            "{Title}", "{Date_Time}", true, "left", "Page {Page_Number} of {Number_Of_Pages}", true};
    }
    // A content rectangle of aHeightMm millimetres under a 20 mm top margin.
    QRect Bounds(int aHeightMm, int aWidthMm = 170) const {
        // One unit is a hundredth of a millimetre, so Bounds(257) is the rectangle (2000, 2000,
        // 17000, 25700). On portrait A4, 21000 by 29700, that leaves 20 mm on all four sides.
        return QRect(2000, 2000, fPreview.ConvertX(aWidthMm * 100, mmHiMetric),
                     fPreview.ConvertY(aHeightMm * 100, mmHiMetric));
    }
    // Makes fonts with the ids 1 to aCount. Keep the list in a local that outlives the layouts:
    // they take it by reference, and the character grid shortens it.
    static TBasicFontList Fonts(int aCount) {
        TBasicFontList list;
        for (int i = 1; i <= aCount; ++i)
            list.push_back(std::make_unique<TBasicFontInfo>(i, 100 + i, "Font " + std::to_string(i), "Font",
                                                            ftOpenTypeTT, false, 400, false));
        return list;
    }
    // Counts pixels darker than gray 200. Blank paper is 255, so faint smoothed edges do not count
    // and an untouched page gives 0.
    static int InkPixels(const QImage& aImage) {
        int ink = 0;
        for (int y = 0; y < aImage.height(); ++y)
            for (int x = 0; x < aImage.width(); ++x)
                if (qGray(aImage.pixel(x, y)) < 200) ++ink;
        return ink;
    }

    // The printer needs the program object before it is made.
    bool fApplication = (app::WidgetTestApp(), true);
    // Must stay below fApplication: members are initialised in the order of their declaration.
    TPrintPreview fPreview;
};

} // namespace

TEST_F(PrintPreview, UnitsAreHundredthsOfAMillimetreOnTheWholePaper) {
    EXPECT_EQ(fPreview.PageRect(), QRect(0, 0, 21000, 29700));
    EXPECT_EQ(fPreview.ConvertX(100, mmHiMetric), 100);
    // 72 points are one inch, 2540 units. Eight points are 8 * 2540 / 72 = 282.2, which comes back
    // as the whole number 282; ConvertYTo goes the other way and returns a double.
    EXPECT_EQ(fPreview.ConvertY(72, mmPoints), 2540);
    EXPECT_EQ(fPreview.ConvertY(8, mmPoints), 282);
    EXPECT_DOUBLE_EQ(fPreview.ConvertYTo(2540, mmPoints), 72.0);
    fPreview.SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    EXPECT_EQ(fPreview.PageRect(), QRect(0, 0, 29700, 21000));
}

TEST_F(PrintPreview, APrinterSetupTheUserAcceptedHoldsForLaterPreviews) {
    // As the setup dialog leaves it: landscape on the same printer.
    fPreview.Printer().setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    // Keeps the setup outside this preview: the later one is given no layout of its own and is
    // landscape all the same.
    RememberPrinterSetup(fPreview.Printer());
    TPrintPreview later;
    EXPECT_EQ(later.PageRect(), QRect(0, 0, 29700, 21000));
}

TEST_F(PrintPreview, ZoomFitsTheViewportAndAFixedPercentLeavesTheFitStates) {
    int changes = 0;
    fPreview.OnZoomChange = [&] { ++changes; };
    fPreview.SetViewport(QSize(794, 2000), 96.0); // A4 is 793.7 pixels wide at 96 dpi
    fPreview.SetZoomState(zsZoomToWidth);
    EXPECT_EQ(fPreview.Zoom(), 100);
    // A4 is 1122.5 pixels high at 96 dpi, so 562 pixels allow 50 percent while the width would
    // still allow 100. The smaller of the two wins.
    fPreview.SetViewport(QSize(794, 562), 96.0);
    fPreview.SetZoomState(zsZoomToFit);
    EXPECT_EQ(fPreview.Zoom(), 50) << "half the page's height fits";
    fPreview.SetZoom(150);
    EXPECT_EQ(fPreview.ZoomState(), zsZoomOther);
    // 793.7 * 1.5 = 1190.6 and 1122.5 * 1.5 = 1683.8, each rounded to the nearest pixel.
    EXPECT_EQ(fPreview.ZoomedPageSize(), QSize(1191, 1684));
    fPreview.SetZoom(100000);
    EXPECT_EQ(fPreview.Zoom(), TPrintPreview::kMaxZoom);
    // The steps to 50, to 150 and to the maximum are three changes. Whether the first fit to 100
    // counts as well depends on the starting zoom, so the check is a lower bound.
    EXPECT_GE(changes, 3);
}

TEST_F(PrintPreview, RecordedJobsKeepTitlesPagesAndAborts) {
    fPreview.SetDirectPrint(true);
    fPreview.SetPrintTarget(ptRecord);
    fPreview.SetTitle("Lettrix - Font Listing 1");
    fPreview.BeginDoc();
    EXPECT_EQ(fPreview.State(), psPrinting);
    fPreview.Canvas()->drawLine(0, 0, 1000, 1000);
    // BeginDoc has already opened the first page, so one NewPage makes the two pages checked
    // below.
    fPreview.NewPage();
    fPreview.Canvas()->drawLine(0, 0, 1000, 1000);
    fPreview.EndDoc();
    EXPECT_TRUE(fPreview.Idle());
    fPreview.SetTitle("Lettrix - Font Listing 3");
    fPreview.BeginDoc();
    // An aborted job stays in the recorded list, marked as aborted, even though nothing was drawn
    // in it.
    fPreview.Abort();
    const auto jobs = fPreview.RecordedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].Title, "Lettrix - Font Listing 1");
    EXPECT_EQ(jobs[0].Pages.size(), 2u);
    EXPECT_TRUE(jobs[0].Ended);
    EXPECT_FALSE(jobs[0].Aborted);
    EXPECT_TRUE(jobs[1].Aborted);
    EXPECT_TRUE(fPreview.Aborted());
    EXPECT_FALSE(fPreview.PrinterPrinting());
}

TEST_F(PrintPreview, DirectPrintingWritesAPdfWithOnePagePerNewPage) {
    QTemporaryDir dir;
    const QString file = dir.filePath("out.pdf");
    fPreview.Printer().setOutputFormat(QPrinter::PdfFormat);
    fPreview.Printer().setOutputFileName(file);
    fPreview.SetDirectPrint(true);
    fPreview.SetTitle("Lettrix - Font Information");
    fPreview.BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        fPreview.Canvas()->setFont(PrintFont("DejaVu Sans", 1000));
        fPreview.Canvas()->drawText(QRect(2000, 2000, 17000, 2000), 0, QString("Page %1").arg(page));
        // No NewPage after the last page, as it would open a fourth.
        if (page < 3) fPreview.NewPage();
    }
    fPreview.EndDoc();
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    // The page count is checked where pdfinfo is installed; elsewhere the signature above has to
    // do. The shell returns the status of grep, the last command in the pipe, so 0 means that the
    // line was found.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        const std::string command = "pdfinfo '" + file.toStdString() + "' | grep -q '^Pages: *3$'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(PrintPreview, ThePreviewPageIsRecordedOnceAndRenderedAtAnyResolution) {
    fPreview.BeginDoc();
    fPreview.EndDoc();
    EXPECT_TRUE(fPreview.HasPage());
    // Drops the page left by the empty document, so that the edit starts from nothing.
    fPreview.ClearPage();
    fPreview.BeginEdit();
    EXPECT_EQ(fPreview.State(), psEditing);
    // Blackens the left half, 10500 of 21000 units. At one pixel a millimetre the edge lies at x =
    // 105, between the samples taken at 50 and 160.
    fPreview.Canvas()->fillRect(QRect(0, 0, 10500, 29700), Qt::black);
    fPreview.EndEdit();
    EXPECT_TRUE(fPreview.Idle());
    const QImage image = fPreview.RenderPage(25.4); // one pixel a millimetre
    EXPECT_EQ(image.size(), QSize(210, 297));
    EXPECT_EQ(qGray(image.pixel(50, 100)), 0);
    EXPECT_EQ(qGray(image.pixel(160, 100)), 255);
}

TEST_F(PrintPreview, ListingsFitTheirEntriesIntoTheContentHeight) {
    TBasicFontList fonts = Fonts(25);
    TPreviewFontsFontListing listing(fonts, fPreview, nullptr, nullptr);
    listing.SetPageBounds(Bounds(257));
    listing.CalculateNumberOfPages();
    // The count is finished when the call returns, so the results can be read at once.
    EXPECT_TRUE(listing.CalculationCompleted());
    // 259 / 25 is 10.4, so ten whole entries fit, and 25 fonts fill pages of 10, 10 and 5.
    EXPECT_EQ(listing.NumberOfFontsPerPage(), 10); // (257 + 2) div 25
    EXPECT_EQ(listing.NumberOfPages(), 3);
    EXPECT_EQ(listing.PageTitle(), "Font Listing");

    // Without a second line the step from entry to entry falls from 25 to 14 mm. The text is
    // cleared before the next layouts are made, and the compact one below is measured without it
    // too.
    PrintOptionsTexts.Line2.clear();
    TPreviewFontsFontListing oneLine(fonts, fPreview, nullptr, nullptr);
    oneLine.SetPageBounds(Bounds(257));
    oneLine.CalculateNumberOfPages();
    EXPECT_EQ(oneLine.NumberOfFontsPerPage(), 18); // (257 + 2) div 14
    EXPECT_EQ(oneLine.NumberOfPages(), 2);

    TPreviewFontsFontListingCompact compact(fonts, fPreview, nullptr, nullptr);
    compact.SetPageBounds(Bounds(257));
    compact.CalculateNumberOfPages();
    EXPECT_EQ(compact.NumberOfFontsPerPage(), 36);
    EXPECT_EQ(compact.PageTitle(), "Compact Font Listing");
    // The left column takes the odd font: five split into 3 and 2, and a single font stands on the
    // left.
    EXPECT_EQ(TPreviewFontsFontListingCompact::LeftColumnCount(5), 3);
    EXPECT_EQ(TPreviewFontsFontListingCompact::LeftColumnCount(4), 2);
    EXPECT_EQ(TPreviewFontsFontListingCompact::LeftColumnCount(1), 1);
}

TEST_F(PrintPreview, ListingSizesAreClampedAndScaleTheEntries) {
    TBasicFontList fonts = Fonts(1);
    // Sizes outside 5 to 128 are pulled to the nearer limit, so 200 becomes 128 and 2 becomes 5.
    // The layout is made inside the loop, after the global has its new value.
    for (auto [stored, used] : {std::pair{200, 128}, {2, 5}, {18, 18}, {36, 36}}) {
        PrintOptionsTexts.FontSize = stored;
        TPreviewFontsFontListing listing(fonts, fPreview, nullptr, nullptr);
        EXPECT_EQ(listing.FontSize, used) << stored;
    }
    PrintOptionsTexts.FontSize = 36;
    TPreviewFontsFontListing listing(fonts, fPreview, nullptr, nullptr);
    // 50 mm, twice the 25 mm step of size 18 in the listing test, as the size has doubled.
    EXPECT_EQ(listing.EntryHeight(), 5000);
}

TEST_F(PrintPreview, FontInformationHasOnePagePerFontAndItsTitleNamesASingleFont) {
    TBasicFontList fonts = Fonts(12);
    TPreviewFontsFontInformation info(fonts, fPreview, nullptr, nullptr);
    info.SetPageBounds(Bounds(257));
    info.CalculateNumberOfPages();
    EXPECT_EQ(info.NumberOfPages(), 12);
    EXPECT_EQ(info.PageTitle(), "Font Information");
    TBasicFontList one = Fonts(1);
    TPreviewFontsFontInformation single(one, fPreview, nullptr, nullptr);
    // The title can be read with no bounds set and no pages counted.
    EXPECT_EQ(single.PageTitle(), "Font 1 Font Information");
}

TEST_F(PrintPreview, HeaderAndFooterPlaceholdersIgnoreLetterCase) {
    TBasicFontList fonts = Fonts(12);
    TPreviewFontsFontInformation info(fonts, fPreview, nullptr, nullptr);
    info.SetPageBounds(Bounds(257));
    info.CalculateNumberOfPages();
    EXPECT_EQ(info.ExpandHeaderFooter("Page {Page_Number} of {Number_Of_Pages}", 4), "Page 4 of 12");
    EXPECT_EQ(info.ExpandHeaderFooter("Page {page_number} of {NUMBER_OF_PAGES}", 4), "Page 4 of 12");
    // Neighbouring placeholders are each replaced, hence 77. The title is the layout's PageTitle,
    // which names no font when there are twelve.
    EXPECT_EQ(info.ExpandHeaderFooter("{title}: {Page_Number}{Page_Number}", 7), "Font Information: 77");
    const std::string date = info.ExpandHeaderFooter("{Date}", 1), time = info.ExpandHeaderFooter("{Time}", 1);
    EXPECT_FALSE(date.empty());
    // Searching backwards from position 0 tests whether the text starts with the date and a blank.
    // The time after it is not compared, as the clock may move on between the calls.
    EXPECT_EQ(info.ExpandHeaderFooter("{date_time}", 1).rfind(date + " ", 0), 0u)
        << "the date and time placeholder is replaced before the date";
    EXPECT_EQ(info.ExpandHeaderFooter("{Unknown}", 1), "{Unknown}");
}

TEST_F(PrintPreview, TheCharacterSetKeepsTenFontsAndNamesASingleOne) {
    TBasicFontList fonts = Fonts(11);
    // The constructor itself cuts the caller's list to ten: font 11 goes, so the last id left is
    // 10.
    TPreviewFontsCharacterGrid grid(fonts, fPreview, nullptr, nullptr);
    EXPECT_EQ(fonts.size(), 10u);
    EXPECT_EQ(fonts.back()->FontId(), 10);
    EXPECT_EQ(grid.PageTitle(), "Character Set");
    TBasicFontList one = Fonts(1);
    TPreviewFontsCharacterGrid single(one, fPreview, nullptr, nullptr);
    EXPECT_EQ(single.PageTitle(), "Font 1 Character Set");
    EXPECT_EQ(single.MinColumnWidth, 1050);
    EXPECT_EQ(single.RowHeight, 1300);
}

// Margins that leave no room for one entry once divided by zero; now the layout has no pages, says
// why, and paints nothing.
TEST_F(PrintPreview, MarginsLeavingNoRoomGiveNoPagesAndAClearMessage) {
    TBasicFontList fonts = Fonts(3);
    std::vector<std::unique_ptr<TPreviewFonts>> layouts;
    // The order matters, because layouts[2] is used below as the font listing. One list can serve
    // all four, since three fonts are under the character grid's limit.
    for (TPrintOptions options : {poFontInformation, poCharacterSet, poFontListing, poFontListingCompact})
        layouts.push_back(CreatePreviewFonts(options, fonts, fPreview, nullptr, nullptr));
    // A height of 0.05 mm, a width of zero, and negative sizes such as overlapping margins give.
    for (const QRect& bounds : {QRect(2000, 2000, 17000, 5), QRect(2000, 2000, 0, 25700), QRect(2000, 2000, -300, -300)})
        for (auto& layout : layouts) {
            SCOPED_TRACE(layout->PageTitle());
            layout->SetPageBounds(bounds);
            layout->CalculateNumberOfPages();
            EXPECT_TRUE(layout->CalculationCompleted());
            EXPECT_EQ(layout->NumberOfPages(), 0);
            EXPECT_NE(layout->NoRoomMessage().find("margins leave no room"), std::string::npos);
            fPreview.BeginEdit();
            // Page 1 does not exist here, so PaintPage itself has to return without drawing.
            layout->PaintPage(1);
            fPreview.EndEdit();
            EXPECT_EQ(InkPixels(fPreview.RenderPage(20)), 0);
        }
    // The same layout object is counted again, so the earlier message must be cleared by the new
    // count.
    layouts[2]->SetPageBounds(Bounds(257));
    layouts[2]->CalculateNumberOfPages();
    EXPECT_EQ(layouts[2]->NoRoomMessage(), "") << "room again after the margins shrink";
}

TEST_F(PrintPreview, APageWhoseFontHasNoGrabInformationStaysEmpty) {
    TBasicFontList fonts = Fonts(3);
    for (TPrintOptions options : {poFontInformation, poFontListing, poFontListingCompact}) {
        auto layout = CreatePreviewFonts(options, fonts, fPreview, nullptr, nullptr);
        layout->SetPageBounds(Bounds(257));
        layout->CalculateNumberOfPages();
        EXPECT_FALSE(layout->PageInitialized(1));
        fPreview.BeginEdit();
        layout->PaintPage(1);
        fPreview.EndEdit();
        const QImage page = fPreview.RenderPage(20);
        // Listings still carry their header and footer; information pages are left out whole.
        if (options == poFontInformation) {
            EXPECT_EQ(InkPixels(page), 0);
        }
        // No entry: nothing between the header and footer lines.
        const QRect content(20 * 20 / 25 + 2, 20 * 20 / 25 + 4, 170 * 20 / 25 - 4, 257 * 20 / 25 - 8);
        // At 20 dots per inch, with an inch taken as 25 mm, whole-number division gives the
        // rectangle (18, 20, 132, 197). It lies slightly inside the content area, which keeps the
        // header and footer lines out of the count.
        EXPECT_EQ(InkPixels(page.copy(content)), 0) << layout->PageTitle();
    }
}

namespace {

// A font's character map of Basic Latin alone: 95 characters, six rows of 16 under one block band.
fontengine::TFontCharacterMappings BasicLatin() {
    fontengine::TCmapEncodingSubTable sub;
    sub.SetSubTableFormat(4);
    // The codes get glyphs 1 to 95, because glyph 0 is reserved for the missing character.
    for (int c = 0x20; c <= 0x7E; ++c)
        sub.AddCharacterToGlyphIndexMappings(uint16_t(c - 0x1F), c);
    foundation::TMemoryStream stream;
    sub.SaveToStream(stream);
    fontengine::TFontCharacterMappings mappings;
    // The length is passed explicitly because the binary table contains zero bytes, where a plain
    // C string would end.
    mappings.Rebuild(1, "Latin", 3, 1, std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())),
                     100, 2);
    return mappings;
}

// Both row numbers are inclusive, so a page without rows has a LastRow one below its FirstRow, as
// in {0, -1}.
std::vector<std::pair<int64_t, int64_t>> Rows(const std::vector<TPageCharacterGrid>& aPages) {
    std::vector<std::pair<int64_t, int64_t>> rows;
    for (const TPageCharacterGrid& page : aPages)
        rows.emplace_back(page.FirstRow, page.LastRow);
    return rows;
}

} // namespace

TEST(CharacterSetPages, RowsFillPagesUpToTheGridHeightAndATallRowGetsAPageOfItsOwn) {
    using TRows = std::vector<std::pair<int64_t, int64_t>>;
    const fontengine::TFontCharacterMappings latin = BasicLatin();
    const auto split = [&](int aGridHeight) {
        return Rows(TCalcNumberOfPagesThread::SplitRows(latin, 0, 16, aGridHeight, 440, 1300));
    };
    // All six rows need 440 + 6 * 1300 = 8240 units, well within one page.
    EXPECT_EQ(split(100000), (TRows{{0, 5}}));
    // The band and three rows fill a page exactly; the rest go on the next.
    EXPECT_EQ(split(440 + 3 * 1300), (TRows{{0, 2}, {3, 5}}));
    // With 4339 units the third row would end at 4340, so the first page stops at row 1. The band
    // is not charged again on the next page: rows 2 to 4 take 3900 units and fit, while another
    // 440 would push one of them out.
    EXPECT_EQ(split(440 + 3 * 1300 - 1), (TRows{{0, 1}, {2, 4}, {5, 5}}));
    // Rows taller than the grid: an empty page first, then a row a page.
    EXPECT_EQ(split(1000), (TRows{{0, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));
    // No block at all: one page with the title only.
    EXPECT_EQ(Rows(TCalcNumberOfPagesThread::SplitRows(fontengine::TFontCharacterMappings(), 3, 16, 5000, 440, 1300)),
              (TRows{{0, -1}}));
}
