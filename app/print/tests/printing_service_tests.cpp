// The preview window and printing against the real corvane in a process of its own: catalogued
// DejaVu fonts reach the font information layout through the font grabber and the font cache.
#include "app/client/client.h"
#include "app/client/settings.h"
#include "app/client/testing/realservice.h"
#include "app/print/previewfonts.h"
#include "app/print/previewform.h"
#include "app/print/printprogress.h"
#include "app/print/tests/printtestsupport.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace app {
namespace {

using namespace app::testing;

// The tests make their own client and disconnect it themselves, after the windows that use its
// font grabber and settings are gone.
class PrintingOnTheRealService : public TServiceProcessTest {
protected:
    void SetUp() override {
        // Comes first because the windows and the printer need the application object.
        printtesting::PrintTestApp();
        TServiceProcessTest::SetUp();
    }
    // The DejaVu fonts named (DejaVuSans, ...), catalogued by a started client; empty when the font
    // package is missing.
    TBasicFontList Catalogue(TLettrixClient& aClient, const std::vector<std::string>& aNames) {
        std::vector<std::string> fonts;
        for (const auto& name : aNames) {
            fonts.push_back("/usr/share/fonts/truetype/dejavu/" + name + ".ttf");
            if (!std::filesystem::exists(fonts.back())) return {};
        }
        // A failed start also gives an empty list. The tests therefore look for the font folder:
        // if it is missing they skip, otherwise the check of the list's size fails.
        if (!StartUp(aClient)) return {};
        return CatalogueFonts(aClient, fService.Root() + "/myfonts", fonts);
    }
};

// Pages of a PDF file: its page objects.
int PdfPageCount(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // The character after "/Page" must not be an s, which leaves out the page tree's "/Type
    // /Pages". The raw bytes are searched, so page objects must stand uncompressed in the file.
    const std::regex page("/Type\\s*/Page[^s]");
    return int(std::distance(std::sregex_iterator(text.begin(), text.end(), page), std::sregex_iterator()));
}

// Stops at the first pixel darker than mid-grey, which is enough to tell a painted page from a
// blank one.
bool HasInk(const QImage& aImage) {
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (qGray(aImage.pixel(x, y)) < 128) return true;
    return false;
}

TEST_F(PrintingOnTheRealService, PreviewShowsTheFirstPageOnceItsFontsArriveAndPrintsAllPagesToPdf) {
    TLettrixClient client;
    TBasicFontList list = Catalogue(client, {"DejaVuSans", "DejaVuSerif", "DejaVuSansMono"});
    if (list.empty() && !std::filesystem::exists("/usr/share/fonts/truetype/dejavu"))
        GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_EQ(list.size(), 3u);
    // One print job, so that the one PDF file holds every page.
    client.Settings().WriteInteger("printing", "maxpages", 10);

    {
        // The inner block destroys the form before the client is disconnected, since the form
        // works with the client's font grabber and settings.
        TPreviewForm form(nullptr, &client.FontGrabber(), &client.Settings());
        form.FontList = &list;
        form.PrintOptions = poFontInformation;
        // The font list and the layout choice must be set before this call, as the page box is
        // filled right after it.
        form.Initialize();
        // This layout takes one page for each font, so the total is known before any font data has
        // arrived.
        EXPECT_EQ(form.edPrintPreviewPages->text().toStdString(), "1 of 3");
        // The fonts arrive later, through the main thread's synchronised calls.
        EXPECT_EQ(form.PaintedPage(), -1);
        form.show();
        ASSERT_TRUE(ServeUntil(
            [&] {
                // Qt's events are processed inside the condition, so that timers and repaints
                // advance while ServeUntil waits for the service.
                QCoreApplication::processEvents();
                return form.PaintedPage() == 1;
            },
            120000));
        EXPECT_TRUE(HasInk(form.PrintPreview.RenderPage(48)));
        // The form is finalized but not destroyed: its preview and its layout are used for
        // printing below.
        form.Finalize();

        const std::string pdf = fService.Root() + "/fonts.pdf";
        QPrinter& printer = form.PrintPreview.Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        form.PrintPreview.SetPrintTarget(ptPrinter);
        TPrintProgressForm progress(nullptr, &client.Settings());
        // The progress window borrows these objects through plain pointers, so they are set before
        // Initialize. It is declared after the form and therefore destroyed before it.
        progress.PrintPreview = &form.PrintPreview;
        progress.PreviewFonts = form.ThePreviewFonts.get();
        progress.FontGrabber = &client.FontGrabber();
        progress.Initialize();
        progress.show();
        ASSERT_TRUE(ServeUntil(
            [&] {
                QCoreApplication::processEvents();
                // The window is shown without exec(), so the test keeps control and recognises the
                // end of printing by the accepted result.
                return progress.result() == QDialog::Accepted;
            },
            120000));
        progress.Finalize();
        EXPECT_EQ(progress.lblAction->text(), "Printed 3 out of 3 pages");
        EXPECT_EQ(PdfPageCount(pdf), 3);
    }
    // The closed window's placement is kept for the next one.
    EXPECT_GT(client.Settings().ReadInteger("position", "preview.width", 0), 0);
    client.Disconnect();
}

TEST_F(PrintingOnTheRealService, TheCharacterSetPreviewStartsEmptyAndShowsPageOneOnceCounted) {
    TLettrixClient client;
    TBasicFontList list = Catalogue(client, {"DejaVuSans", "DejaVuSansMono"});
    if (list.empty() && !std::filesystem::exists("/usr/share/fonts/truetype/dejavu"))
        GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_EQ(list.size(), 2u);
    {
        TPreviewForm form(nullptr, &client.FontGrabber(), &client.Settings());
        form.FontList = &list;
        form.PrintOptions = poCharacterSet;
        form.Initialize();
        // The number of pages depends on the characters in each font, so it is unknown until the
        // fonts have been read.
        EXPECT_EQ(form.edPrintPreviewPages->text().toStdString(), "0 of 0");
        form.show();
        // The waits follow the order of events: page 1 becomes current, then it is painted, and
        // the total is final only once the calculation has completed.
        ASSERT_TRUE(ServeUntil(
            [&] {
                QCoreApplication::processEvents();
                return form.LogicalCurrentPage() == 1;
            },
            120000));
        ASSERT_TRUE(ServeUntil(
            [&] {
                QCoreApplication::processEvents();
                return form.PaintedPage() == 1;
            },
            120000));
        ASSERT_TRUE(ServeUntil([&] { return form.ThePreviewFonts->CalculationCompleted(); }, 120000));
        // Lets pending events bring the final total into the page box before the text is compared.
        QCoreApplication::processEvents();
        // Each font's grid takes pages of its own.
        EXPECT_GE(form.LogicalTotalPages(), 2);
        EXPECT_EQ(form.edPrintPreviewPages->text().toStdString(),
                  "1 of " + std::to_string(form.LogicalTotalPages()));
        form.Finalize();
    }
    client.Disconnect();
}

} // namespace
} // namespace app
