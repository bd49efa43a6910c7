// The HTML catalogue: letter groups, page and picture names, navigation texts, template reading and
// the files a whole export writes (with grabbed data a test controls).
#include "app/client/fontgrabber.h"
#include "app/export/htmlgenerator.h"
#include "app/export/tests/files.h"
#include "app/fontlist/tests/qtapp.h"
#include "foundation/mainthread.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace app;
namespace fs = std::filesystem;

namespace {

using app::testing::ReadFile;
using app::testing::WriteFile;

// Group 0 takes digits, 1 to 26 the letters in either case, and 27 the rest, including an empty
// family and an accented first letter, which is not folded to its base letter. The number is the
// key to the word, the letter and the title, so a change of the numbering must reach those
// functions together.
TEST(HTMLCatalogue, FamilyNamesFallIntoTheirLetterGroups) {
    struct TCase {
        std::string Family;
        int Group;
        std::string Word, Letter, Title;
    };
    const std::vector<TCase> cases = {
        {"7 Segment", 0, "no", "#", "Fonts starting with a digit"},
        {"Arial", 1, "a", "A", "Fonts starting with letter A"},
        {"arial", 1, "a", "A", "Fonts starting with letter A"},
        {"zapf", 26, "z", "Z", "Fonts starting with letter Z"},
        {"\xC3\x89tienne", 27, "un", "?", "Other fonts"},
        {"_Underscore", 27, "un", "?", "Other fonts"},
        {"", 27, "un", "?", "Other fonts"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Family);
        EXPECT_EQ(FontGroupIndex(c.Family), c.Group);
        EXPECT_EQ(FontGroupWord(c.Group), c.Word);
        EXPECT_EQ(FontGroupLetter(c.Group), c.Letter);
        EXPECT_EQ(FontGroupTitle(c.Group), c.Title);
    }
    // The page name is built from the group's word, not its letter: a # in a link would start a
    // fragment.
    EXPECT_EQ(FontPageFileName(0, 2), "fonts-no-2.html");
}

// The letter a is fixed here, so expectations built with this helper fit group 1 alone.
std::string Link(int aPage, const std::string& aText) {
    return "<a href=\"./fonts-a-" + std::to_string(aPage) + ".html\">" + aText + "</a>";
}

// The current page is a highlighted span without a link. Each entry ends with a space, so
// expectations that add another space before Next ask for two in a row.
std::string Pages(int aFirst, int aLast, int aCurrent) {
    std::string result;
    for (int i = aFirst; i <= aLast; ++i)
        result += i == aCurrent ? "<span class=\"hot\">" + std::to_string(i) + "</span> "
                                : Link(i, std::to_string(i)) + " ";
    return result;
}

// The window reaches nine pages to either side, so page 15 of 40 shows 6 to 24 and cuts off both
// ends with dots. For page 11 the window would start at 2, right beside page 1, so 1 joins the run
// and no dots stand between them; page 30 meets page 40 in the same way. Prev and Next vanish at
// the ends, which leaves a single page with just its own number.
TEST(HTMLCatalogue, PageNavigationShowsTheNeighbourhoodAndTheEnds) {
    struct TCase {
        int Page, Pages;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {15, 40, Link(14, "Prev") + " " + Link(1, "1") + "... " + Pages(6, 24, 15) + "... " + Link(40, "40") + " " +
                     Link(16, "Next")},
        {11, 40, Link(10, "Prev") + " " + Pages(1, 20, 11) + "... " + Link(40, "40") + " " + Link(12, "Next")},
        {30, 40, Link(29, "Prev") + " " + Link(1, "1") + "... " + Pages(21, 40, 30) + " " + Link(31, "Next")},
        {2, 3, Link(1, "Prev") + " " + Pages(1, 3, 2) + " " + Link(3, "Next")},
        {1, 1, "<span class=\"hot\">1</span> "},
    };
    for (const TCase& c : cases) EXPECT_EQ(NavSubPages(1, c.Page, c.Pages), c.Expected) << c.Page << "/" << c.Pages;
}

// A group with fonts becomes a link to its first page, with the count in the title, and an empty
// one stays plain text. Group 27 is left out while it is empty, so the first text ends with Z.
TEST(HTMLCatalogue, LetterNavigationLinksFilledGroupsAndListsOthersOnlyWhenUsed) {
    std::array<int, kFontGroupCount> counts{};
    counts[1] = 1;
    counts[2] = 3;
    // With -1 no group is current and nothing is highlighted.
    const std::string main = NavAlphabet(counts, -1);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(main.rfind("# <a href=\"./fonts-a-1.html\" title=\"1 font\">A</a> <a href=\"./fonts-b-1.html\"", 0), 0u);
    EXPECT_NE(main.find("title=\"3 fonts\">B</a> C D"), std::string::npos);
    EXPECT_EQ(main.substr(main.size() - 3), "Y Z");
    counts[27] = 2;
    const std::string other = NavAlphabet(counts, 27);
    // The expected tail is 28 characters long. The current group is highlighted instead of linked,
    // although it has fonts.
    EXPECT_EQ(other.substr(other.size() - 28), "Z <span class=\"hot\">?</span>");
}

// Spaces become underscores, other characters outside letters and digits are dropped, the stem is
// cut to 32 characters, and an empty stem becomes font. The cases share one name store, so their
// order matters: the fourth gives arial_bold1, which the second has taken, and therefore gets
// another 1 and ends as arial_bold11. An underscore in the font name is dropped too, which makes
// arialbold a new name that needs no number.
TEST(HTMLCatalogue, PictureNamesAreUniqueLowerCaseAndASCII) {
    TUniqueImageNames names;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Arial Bold", "arial_bold.png"},
        {"Arial Bold", "arial_bold1.png"},
        {"Arial Bold", "arial_bold2.png"},
        {"Arial Bold1", "arial_bold11.png"},
        {"arial_bold", "arialbold.png"},
        {"\xE6\x98\x8E\xE6\x9C\x9D", "font.png"},
        {"\xE6\x98\x8E", "font1.png"},
        {"A-B.C (Test) 2", "abc_test_2.png"},
        {std::string(40, 'x'), std::string(32, 'x') + ".png"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(names.Next(name), expected) << name;
}

// A byte order mark selects UTF-8 or UTF-16, and bytes without a mark that are not valid UTF-8 are
// read as ANSI, where E9 is the same letter as C3 A9 in UTF-8. The text comes back with CRLF line
// ends and a final one is added where it is absent, but not doubled where it is there.
TEST(HTMLCatalogue, TemplatesAreReadInAnyEncodingAndPagesWrittenAsUTF8WithCRLF) {
    const fs::path folder = fs::temp_directory_path() / ("htf-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteFile(folder / "utf8.htf", "\xEF\xBB\xBF<p>\xC3\xA9</p>\n<b>");
    WriteFile(folder / "ansi.htf", "<p>\xE9</p>\r\n");
    // The length is given because the text holds zero bytes, at the first of which a plain C
    // string would end: two bytes of mark and five characters of two bytes make 12.
    WriteFile(folder / "utf16.htf", std::string("\xFF\xFE<\0p\0>\0\xE9\0\n\0", 12));
    EXPECT_EQ(ReadTemplateText(folder / "utf8.htf"), "<p>\xC3\xA9</p>\r\n<b>\r\n");
    EXPECT_EQ(ReadTemplateText(folder / "ansi.htf"), "<p>\xC3\xA9</p>\r\n");
    EXPECT_EQ(ReadTemplateText(folder / "utf16.htf"), "<p>\xC3\xA9\r\n");
    EXPECT_THROW(ReadTemplateText(folder / "missing.htf"), foundation::Exception);
    // A lone LF, a CRLF pair and a lone CR each become one CRLF. Unlike reading a template,
    // writing adds no line end after the last line.
    WriteCatalogueFile(folder / "out.html", "a\nb\r\nc\rd");
    // The literal is split after the mark because a hexadecimal escape takes all hex digits that
    // follow it and would swallow the letter a.
    EXPECT_EQ(ReadFile(folder / "out.html"), "\xEF\xBB\xBF" "a\r\nb\r\nc\r\nd");
    fs::remove_all(folder);
}

// The first argument picks the icon's base name, and Y as the second adds -var before the
// extension.
TEST(HTMLCatalogue, TypeIconsFollowTheFontType) {
    EXPECT_EQ(FontTypeIconPath(1, 'N'), "images/ft-tt.png");
    EXPECT_EQ(FontTypeIconPath(3, 'Y'), "images/ft-ot-cff-var.png");
    EXPECT_EQ(FontTypeIconPath(6, 'N'), "images/ft-ttc.png");
    EXPECT_EQ(FontTypeIconPath(0, 'N'), "images/ft-unknown.png");
}

// Summaries that are there at once.
class TFakeSource : public IExportSource {
public:
    // The record is complete when the call returns, so the generator need not wait for it. It is
    // stored under the collect id, which Flush takes, whereas FindAvailable looks for the font id
    // inside it. Just the first font of the list is used, and an empty list throws from at().
    int32_t Collect(const TBasicFontList& aFonts) override {
        auto info = std::make_unique<TFontGrabInfo>();
        info->fFontId = aFonts.at(0)->FontId();
        info->fSummary = std::make_unique<service::TFontSummary>();
        info->fSummary->FontId = info->fFontId;
        auto fontInfo = std::make_unique<service::TFontInformation>();
        fontInfo->fFamilyPref = aFonts.at(0)->FamilyName();
        fontInfo->fSubFamilyPref = "Regular";
        fontInfo->fFullFontName = aFonts.at(0)->FullFontName();
        fontInfo->fFontType = service::ftOpenTypeTT;
        info->fSummary->SetFontInfo(std::move(fontInfo));
        fGrabbed[++fCollects] = std::move(info);
        return fCollects;
    }
    // The pointer stays owned by the map and is valid until Flush is called with the record's
    // collect id.
    TFontGrabInfo* FindAvailable(int32_t aFontId) override {
        // The chosen font looks as if its data were still on the way. Calling OnWait first lets a
        // test act at the moment the export is waiting.
        if (aFontId == NeverArrives) {
            if (OnWait) OnWait();
            return nullptr;
        }
        for (auto& [id, info] : fGrabbed)
            if (info->fFontId == aFontId) return info.get();
        return nullptr;
    }
    // Zero matches no font of these tests, whose ids start at 1.
    int32_t NeverArrives = 0;
    std::function<void()> OnWait;
    void Flush(int32_t aCollectId) override {
        fGrabbed.erase(aCollectId);
        ++Flushes;
    }
    int Flushes = 0;

private:
    int32_t fCollects = 0;
    std::map<int32_t, std::unique_ptr<TFontGrabInfo>> fGrabbed;
};

// Each test gets its own folder with a small template set and an output path inside it. A test
// adjusts fOptions and fSource first, then calls Run and looks at the files.
class HTMLExport : public ::testing::Test {
protected:
    void SetUp() override {
        app::testing::EnsureApplication();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char root[] = "/tmp/htmlexport-XXXXXX";
        ASSERT_TRUE(mkdtemp(root));
        fRoot = root;
        fOptions.FolderInput = (fRoot / "template").string();
        fOptions.FolderOutput = (fRoot / "out").string();
        // The templates put plain separators around their placeholders, so the tests can compare
        // exact pieces of the pages.
        WriteFile(fRoot / "template" / "mainpage.htf", "<h1>{TITLE}</h1>{FONT_COUNT}|{NAV_ALPHABET}|{GEN_DATE_TIME}");
        WriteFile(fRoot / "template" / "fontpage.htf", "<h1>{TITLE}</h1>{FONT_LIST}<nav>{NAV_SUB_PAGES}</nav>");
        WriteFile(fRoot / "template" / "fontitem.htf", "<i>{FONT_NAME}|{FONT_PREVIEW_REL}|{CUR_SUB_COL}</i>");
        WriteFile(fRoot / "template" / "screen.css", "body{}");
    }
    void TearDown() override { fs::remove_all(fRoot); }

    // Runs one export to its end while this thread serves the main thread's queue, and returns the
    // end state reported by the finish callback. It may be called again in the same test; the
    // source then goes on counting its collect ids and flushes.
    foundation::TProgressThreadState Run(const TBasicFontList& aFonts, std::vector<int32_t>* aProgress = nullptr) {
        auto generator = foundation::TThreadEx::Create<THTMLGenerator>(aFonts, fOptions, fSource);
        // The callback refers to this call's local generator, so it is set anew in each Run.
        fSource.OnWait = [&generator] { generator->Terminate(); };
        // An fOpened that is still empty after Run shows that no page was to be opened.
        generator->OpenMainPage = [this](const std::string& aPath) { fOpened = aPath; };
        generator->SetOnProgress([&](foundation::TProgressThreadEx*, const std::string& aTitle, int32_t aValue) {
            EXPECT_EQ(aTitle, "Exporting pages");
            if (aProgress) aProgress->push_back(aValue);
        });
        bool finished = false;
        foundation::TProgressThreadState state{};
        generator->SetOnFinished(
            [&](foundation::TProgressThreadEx*, foundation::TProgressThreadState aEnd, const std::string&) {
                state = aEnd;
                finished = true;
            });
        generator->Start();
        // Callbacks meant for the main thread run inside CheckSynchronize, so blocking here
        // without it would keep finished false. The 6000 rounds of up to 10 ms end a hanging
        // export after about a minute.
        for (int i = 0; i < 6000 && !finished; ++i) {
            foundation::TMainThread::QueueEvent().Wait(10);
            foundation::TMainThread::CheckSynchronize();
        }
        // ASSERT_TRUE cannot be used here, because it returns without a value and this function
        // has one to return.
        EXPECT_TRUE(finished);
        return state;
    }
    // Ids run upwards from aFirstId and the full names are numbered from 1. Lists that are joined
    // need different first ids, since the source finds a record by its font id.
    static TBasicFontList Fonts(int aCount, const std::string& aFamily, int aFirstId = 1) {
        TBasicFontList fonts;
        for (int i = 1; i <= aCount; ++i)
            fonts.push_back(std::make_unique<TBasicFontInfo>(aFirstId + i - 1, aFirstId + i - 1, aFamily + " " + std::to_string(i), aFamily,
                                                             service::ftOpenTypeTT, false, 400, false));
        return fonts;
    }

    fs::path fRoot;
    THTMLExportOptions fOptions;
    TFakeSource fSource;
    std::string fOpened;
};

// With 50 fonts a page, 120 fonts fill two pages and leave 20 for the third.
TEST_F(HTMLExport, AHundredAndTwentyFontsOfOneLetterMakeThreePagesAndEveryFontAPicture) {
    fOptions.MaxFontsPerPage = 50;
    const TBasicFontList fonts = Fonts(120, "Alpha");
    std::vector<int32_t> progress;
    Run(fonts, &progress);
    const fs::path out = fRoot / "out";
    for (const char* page : {"index.html", "fonts-a-1.html", "fonts-a-2.html", "fonts-a-3.html", "screen.css"})
        EXPECT_TRUE(fs::exists(out / page)) << page;
    EXPECT_FALSE(fs::exists(out / "fonts-a-4.html"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "images" / "fonts"), fs::directory_iterator()), 120);
    const std::string page2 = ReadFile(out / "fonts-a-2.html");
    EXPECT_EQ(page2.substr(0, 3), "\xEF\xBB\xBF");
    // Page 2 starts with the 51st font. The shown name comes from the grabbed summary and is the
    // same for all fonts here, while the picture is named after the full name Alpha 51.
    EXPECT_NE(page2.find("<i>Alpha Regular|images/fonts/alpha_51.png|A</i>"), std::string::npos);
    EXPECT_NE(page2.find("<nav>" + Link(1, "Prev") + " " + Pages(1, 3, 2) + " " + Link(3, "Next") + "</nav>\r\n"),
              std::string::npos);
    const std::string index = ReadFile(out / "index.html");
    EXPECT_NE(index.find("<h1>Fonts</h1>120|# <a href=\"./fonts-a-1.html\" title=\"120 fonts\">A</a> B"),
              std::string::npos);
    // The values are whole percentages of fonts done after each page: 50 of 120 gives 41, 100 of
    // 120 gives 83.
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 41, 83, 100}));
    // One flush per font shows that no grabbed record is kept to the end.
    EXPECT_EQ(fSource.Flushes, 120);
    EXPECT_EQ(fOpened, (out / "index.html").string());
}

// A limit of 0 means no limit, so the three Beta fonts share one page.
TEST_F(HTMLExport, NoPageLimitPutsEachGroupOnOnePageAndAnExistingCatalogueIsKeptWithoutOverwrite) {
    fOptions.MaxFontsPerPage = 0;
    fOptions.OpenMainPage = false;
    TBasicFontList fonts = Fonts(3, "Beta");
    for (auto& font : Fonts(2, "9 Nine", 10)) fonts.push_back(std::move(font));
    Run(fonts);
    const fs::path out = fRoot / "out";
    EXPECT_TRUE(fs::exists(out / "fonts-b-1.html"));
    EXPECT_TRUE(fs::exists(out / "fonts-no-1.html"));
    EXPECT_FALSE(fs::exists(out / "fonts-b-2.html"));
    EXPECT_TRUE(fOpened.empty());

    // A second export without overwriting keeps what the first wrote, pictures included.
    for (const char* file : {"index.html", "fonts-b-1.html", "images/fonts/beta_1.png", "screen.css"})
        WriteFile(out / file, "mine");
    // The stylesheet is changed as well, so that a new copy of it would show in the output.
    WriteFile(fRoot / "template" / "screen.css", "body{color:red}");
    fOptions.OverwriteFiles = false;
    Run(fonts);
    for (const char* file : {"index.html", "fonts-b-1.html", "images/fonts/beta_1.png", "screen.css"})
        EXPECT_EQ(ReadFile(out / file), "mine") << file;
    EXPECT_TRUE(fs::exists(out / "images/fonts/beta_2.png"));
}

// With one font a page, the ids 1, 10, 11 and 12 belong to a-1, b-1, b-2 and b-3. The stop at id
// 11 falls into b-2, which is still written but holds no item.
TEST_F(HTMLExport, StoppingWritesTheCurrentPageAndNoFurtherOneAndOpensNothing) {
    fOptions.MaxFontsPerPage = 1;
    TBasicFontList fonts = Fonts(1, "Alpha");
    for (auto& font : Fonts(3, "Beta", 10)) fonts.push_back(std::move(font));
    fSource.NeverArrives = 11; // the second Beta: the user stops while the export waits for it
    EXPECT_EQ(Run(fonts), foundation::TProgressThreadState::tfAbortedByUser);
    const fs::path out = fRoot / "out";
    EXPECT_TRUE(fs::exists(out / "fonts-a-1.html"));
    EXPECT_TRUE(fs::exists(out / "fonts-b-1.html"));
    EXPECT_TRUE(fs::exists(out / "fonts-b-2.html")) << "the page being made is written with what it has";
    EXPECT_EQ(ReadFile(out / "fonts-b-2.html").find("<i>"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "fonts-b-3.html"));
    EXPECT_TRUE(fOpened.empty());
}

TEST(HTMLCatalogue, APreviewPictureIsTransparentAroundTheTextOrFilledWithItsBackground) {
    app::testing::EnsureApplication();
    THTMLExportOptions options;
    options.PreviewImageDimensionWidth = 300;
    options.PreviewImageDimensionHeight = 60;
    options.PreviewImageFontSize = 30;
    // Colours have red in the lowest byte, so this value gives red and not blue, which the qRed
    // check below relies on.
    options.PreviewImageForeground = 0x0000FF; // red
    const QImage clear = DrawFontPreview(options, "DejaVu Sans", 400, false, "Hamburg");
    // The size must be right before the loops read pixels up to 299, 59, so a mismatch ends the
    // test here.
    ASSERT_EQ(clear.size(), QSize(300, 60));
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(299, 59)), 0);
    // Starting at the full width lets the first inked pixel lower the value.
    int inked = 0, left = 300;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (qAlpha(clear.pixel(x, y)) > 128) {
                ++inked;
                left = std::min(left, x);
                EXPECT_GT(qRed(clear.pixel(x, y)), 128);
            }
    EXPECT_GT(inked, 200);
    // The text begins two pixels beyond the chosen margin at the earliest.
    EXPECT_GE(left, 2 + options.PreviewImageLeftMargin); // the margin is kept
    options.PreviewImageTransparent = false;
    options.PreviewImageBackground = 0xFFFFFF;
    const QImage filled = DrawFontPreview(options, "DejaVu Sans", 400, false, "Hamburg");
    EXPECT_EQ(filled.pixel(0, 0), qRgba(255, 255, 255, 255));
}

} // namespace
