// A whole catalogue of real DejaVu fonts, catalogued by the real corvane in a process of its own and
// fetched through the program's font grabber and font cache: pages, pictures drawn in each font's
// own face, and a second export that keeps what is there.
#include "app/client/client.h"
#include "app/client/fontgrabber.h"
#include "app/client/log.h"
#include "app/client/testing/realservice.h"
#include "app/export/htmlexportform.h"
#include "app/export/htmlgenerator.h"
#include "app/export/tests/files.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/preview/testing/faceink.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

using namespace app;
namespace fs = std::filesystem;

namespace {

using app::testing::ReadFile;

// Runs one export to its end and returns its final state; aText receives the generator's closing
// message, which the tests print when the state is not the expected one.
foundation::TProgressThreadState RunGenerator(const TBasicFontList& aFonts, const THTMLExportOptions& aOptions,
                                              IExportSource& aSource, std::string& aText) {
    auto generator = foundation::TThreadEx::Create<THTMLGenerator>(aFonts, aOptions, aSource);
    bool finished = false;
    foundation::TProgressThreadState state{};
    // Set before Start, so that even a very quick end is reported. The flag is set last: once the
    // wait below sees it, state and message are filled in. The function refers to locals here, so
    // it depends on this call still running.
    generator->SetOnFinished(
        [&](foundation::TProgressThreadEx*, foundation::TProgressThreadState aEnd, const std::string& aMessage) {
            state = aEnd;
            aText = aMessage;
            finished = true;
        });
    generator->Start();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(app::testing::ServeUntil([&] { return finished; }, 120000));
    return state;
}

// The share of a picture's pixels that carry ink.
double InkShare(const QImage& aImage) {
    // Counts by opacity, so it tells ink from ground only in pictures with a transparent
    // background. The image must not be null: a size of 0 by 0 would make the share a division by
    // zero.
    int inked = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (qAlpha(aImage.pixel(x, y)) > 128) ++inked;
    return double(inked) / (aImage.width() * aImage.height());
}

// Adds nothing to its base; it gives the tests their suite name. The base's fService supplies the
// root folder under which the tests put their fonts and exports.
class HTMLExportOnTheRealService : public app::testing::TServiceProcessTest {};

TEST_F(HTMLExportOnTheRealService, WritesTheCatalogueOfRealFontsAndKeepsItWithoutOverwrite) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::vector<std::string> files = {dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSans-Bold.ttf",
                                            dejavu + "DejaVuSerif.ttf"};
    // A missing font ends the test as skipped, not failed, at the first file that is not there.
    for (const auto& file : files)
        if (!fs::exists(file)) GTEST_SKIP() << "font package missing: " << file;
    app::testing::EnsureApplication();
    {
        TLettrixClient client;
        ASSERT_TRUE(app::testing::StartUp(client));
        const TBasicFontList listed = app::testing::CatalogueFonts(client, fService.Root() + "/myfonts", files);
        // Stops here if a file was not catalogued, since the checks on the page and the pictures
        // count on all three.
        ASSERT_EQ(listed.size(), files.size());
        // The font list hands over family names; the view here lists full names only.
        TBasicFontList fonts;
        // The family is the full name up to " Bold": "DejaVu Sans Bold" is cut at position 11 to
        // "DejaVu Sans". A name without " Bold" makes find return npos, and substr then keeps the
        // whole name.
        for (const auto& font : listed)
            fonts.push_back(std::make_unique<TBasicFontInfo>(
                font->FontId(), font->CollectionId(), font->FullFontName(),
                font->FullFontName().substr(0, font->FullFontName().find(" Bold")), font->FontType(), false, 400,
                false));

        THTMLExportOptions options;
        options.FolderInput = std::string(CORVANE_BINARY_DIR) + "/app/template"; // as the program finds it
        // The folder's name holds a blank, so the run covers paths with one as well.
        options.FolderOutput = fService.Root() + "/web export";
        options.OpenMainPage = false;
        // The placeholder is filled in for each font, so the pictures differ in their words as
        // well as in their faces.
        options.PreviewImageText = "{FONT_NAME} Hamburgefonstiv";
        TGrabberExportSource source(client.FontGrabber(), false);
        std::string text;
        ASSERT_EQ(RunGenerator(fonts, options, source, text), foundation::TProgressThreadState::tfCompleted) << text;

        const fs::path out = options.FolderOutput;
        const std::string index = ReadFile(out / "index.html");
        // The page starts with the UTF-8 byte order mark; ReadFile's binary mode keeps it
        // comparable.
        EXPECT_EQ(index.substr(0, 3), "\xEF\xBB\xBF");
        // The three names all begin with D, so they share one letter in the index and the page
        // read next.
        EXPECT_NE(index.find("title=\"3 fonts\">D</a>"), std::string::npos);
        const std::string page = ReadFile(out / "fonts-d-1.html");
        for (const char* name : {"DejaVu Sans Book", "DejaVu Sans Bold", "DejaVu Serif Book"})
            EXPECT_NE(page.find(name), std::string::npos) << name;
        EXPECT_NE(page.find("images/ft-ot-ttf.png"), std::string::npos);
        // This works only while the templates use braces for nothing but placeholders; a style
        // rule written into the page template would fail it.
        EXPECT_EQ(page.find('{'), std::string::npos) << "every placeholder is replaced";
        EXPECT_EQ(page.find("\n\n"), std::string::npos);
        EXPECT_TRUE(fs::exists(out / "screen.css"));
        EXPECT_TRUE(fs::exists(out / "images" / "ft-ot-ttf.png"));
        // Each picture shows its own font: the bold face inks more than the book face.
        const QImage sans(QString::fromStdString((out / "images/fonts/dejavu_sans.png").string()));
        const QImage bold(QString::fromStdString((out / "images/fonts/dejavu_sans_bold.png").string()));
        // The null tests come before the size, the pixel and the ink share, none of which means
        // anything for a picture that did not load.
        ASSERT_FALSE(sans.isNull());
        ASSERT_FALSE(bold.isNull());
        EXPECT_EQ(sans.size(), QSize(740, 80));
        // A clear corner shows that the background is transparent, which InkShare relies on.
        EXPECT_EQ(qAlpha(sans.pixel(0, 0)), 0);
        // A picture has 740 x 80 = 59200 pixels, so more than 1184 of them must be inked; an empty
        // picture fails here.
        EXPECT_GT(InkShare(sans), 0.02);
        // The margin keeps small differences from passing as bold: with a share of 0.05 for the
        // book face, the bold one needs more than 0.06.
        EXPECT_GT(InkShare(bold), InkShare(sans) * 1.2);
        EXPECT_EQ(client.FontGrabber().Count(), 0) << "every font's entry is flushed";

        // Without overwriting, a second export keeps the pages and pictures there.
        std::ofstream(out / "fonts-d-1.html", std::ios::binary | std::ios::trunc) << "mine";
        // Read before the second run. The page is recognised by its changed content, the picture
        // by its unchanged write time.
        const auto pictureTime = fs::last_write_time(out / "images/fonts/dejavu_sans.png");
        options.OverwriteFiles = false;
        ASSERT_EQ(RunGenerator(fonts, options, source, text), foundation::TProgressThreadState::tfCompleted) << text;
        EXPECT_EQ(ReadFile(out / "fonts-d-1.html"), "mine");
        EXPECT_EQ(fs::last_write_time(out / "images/fonts/dejavu_sans.png"), pictureTime);

        // The command itself refuses an empty list before anything is written.
        THTMLExportRun run;
        run.Settings = &client.Settings();
        run.Grabber = &client.FontGrabber();
        // Answers in place of the dialog as a user who accepts, so no window waits for input.
        run.Execute = [](TExportHTMLForm&) { return true; };
        std::string shown;
        run.ShowError = [&shown](const std::string& aText) { shown = aText; };
        // The function that should supply the fonts leaves its list empty, and that leads to the
        // error text checked below.
        ShowHTMLExportWizard(run, 0, [](bool, TBasicFontList&) {});
        EXPECT_EQ(shown, "No fonts available. Please select one or more fonts and try again.");
        // Disconnects while the client still exists; the block then destroys it before the fixture
        // takes the service down.
        client.Disconnect();
    }
}

} // namespace

namespace {

const char* kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

} // namespace

// The export's pictures of a collection's members and a variable font's named instances: each in
// its own face, compared with FreeType's rendering of that face from the file.
TEST_F(HTMLExportOnTheRealService, PicturesShowEachMemberAndInstanceInItsOwnFace) {
    // Unlike the test above, a missing font file fails this one.
    for (const char* file : {kCollection, kVariable})
        ASSERT_TRUE(fs::exists(file)) << "font package missing: " << file;
    app::testing::EnsureApplication();
    TLettrixClient client;
    ASSERT_TRUE(app::testing::StartUp(client));
    const TBasicFontList listed =
        app::testing::CatalogueFonts(client, fService.Root() + "/myfonts", {kCollection, kVariable});
    // Ten members of the collection and nine named instances of the variable font. The loops below
    // that build the rival faces use the same two counts.
    ASSERT_EQ(listed.size(), 19u);
    // A reference holds a label, a file, a face index and an instance index, with -1 for no
    // instance. This face is among the rivals in both passes, so a picture drawn in it instead of
    // the wanted face is noticed.
    const app::testing::TFaceRef fallback{"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0,
                                          -1};
    for (const bool collection : {true, false}) {
        // Keeps the fonts of one file per pass: a font stays if "its path is the collection"
        // equals the pass's flag.
        TBasicFontList fonts;
        for (const auto& font : listed)
            if ((app::testing::ExpectedDebianFace(font->FullFontName(), kCollection, kVariable).Path ==
                 kCollection) == collection)
                fonts.push_back(std::make_unique<TBasicFontInfo>(*font));
        // The collection's members draw the same Han characters in different regional shapes, so
        // these make the members distinguishable; the variable font gets Latin letters.
        const std::u32string text = collection ? U"a次化骨直" : U"HamRiv";
        THTMLExportOptions options;
        options.FolderInput = std::string(CORVANE_BINARY_DIR) + "/app/template";
        // One folder for each pass, so a picture found there comes from this pass.
        options.FolderOutput = fService.Root() + (collection ? "/export-members" : "/export-instances");
        options.OpenMainPage = false;
        // The option takes UTF-8, while the comparison below takes the same text as UTF-32; both
        // come from one string so they cannot drift apart.
        options.PreviewImageText = QString::fromStdU32String(text).toStdString();
        options.PreviewImageFontSize = 40;
        TGrabberExportSource source(client.FontGrabber(), false);
        std::string message;
        ASSERT_EQ(RunGenerator(fonts, options, source, message),
                  foundation::TProgressThreadState::tfCompleted)
            << message;
        for (const auto& font : fonts) {
            const std::string name = font->FullFontName();
            // Names the font in any failure below, which the loop alone would not show.
            SCOPED_TRACE(name);
            const app::testing::TFaceRef wanted =
                app::testing::ExpectedDebianFace(name, kCollection, kVariable);
            // A new TUniqueImageNames for each font gives the name used when no other font has
            // claimed it. This holds only while the full names in one export lead to different
            // file names.
            const fs::path picture =
                fs::path(options.FolderOutput) / "images/fonts" / TUniqueImageNames().Next(name);
            const QImage image(QString::fromStdString(picture.string()));
            ASSERT_FALSE(image.isNull()) << picture;
            std::vector<app::testing::TFaceRef> others{fallback};
            // With the pass's flag in the condition, only one of the two loops runs. The wanted
            // face is left out: a member meets the fallback and nine other members, an instance
            // the fallback and eight other instances.
            for (uint32_t f = 0; f < 10 && collection; ++f)
                if (f != wanted.Face) others.push_back({"member " + std::to_string(f), kCollection, f, -1});
            for (int32_t i = 0; i < 9 && !collection; ++i)
                if (i != wanted.Instance)
                    others.push_back({"instance " + std::to_string(i), kVariable, 0, i});
            // The corner pixel serves as the background colour, so no ink may reach it. An empty
            // result means the wanted face was recognised; otherwise the text says what was found.
            EXPECT_EQ(app::testing::CheckDrawnFace(app::testing::InkOf(image, image.pixel(0, 0)), wanted,
                                                   others, text, options.PreviewImageFontSize),
                      "");
        }
    }
    client.Disconnect();
}
