// The characters panel: the grid's selection, sizes and name search, the panel's search parsing,
// image sizes and the questions it asks, then the panel on screen (offscreen).
#include "app/client/fontcacheitem.h"
#include "app/preview/panels/charactergrid.h"
#include "app/preview/panels/tests/paneltestapp.h"
#include "app/preview/testing/faceink.h"
#include "fontengine/charmap/cmapencodingsubtable.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/stream.h"
#include "service/payloads/fontsummary.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

using namespace app;

namespace {

// Serialises a real format 4 subtable through the font engine, so the model parses the same layout
// it would get from a font. The pairs hold code then glyph, while the engine's call takes the
// glyph first.
std::string Subtable(const std::vector<std::pair<int32_t, uint16_t>>& aMappings) {
    fontengine::TCmapEncodingSubTable sub;
    sub.SetSubTableFormat(4);
    for (auto [c, g] : aMappings)
        sub.AddCharacterToGlyphIndexMappings(g, c);
    foundation::TMemoryStream stream;
    sub.SaveToStream(stream);
    // The bytes contain zeros, so the string is built from pointer and size; built from the
    // pointer alone it would end at the first zero byte.
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// A font summary as the service sends it, for a font mapping the given codes.
std::unique_ptr<service::TFontSummary> Summary(const std::vector<int32_t>& aCodes, bool aSymbol = false,
                                               const std::string& aCmap = {}, uint32_t aGlyphCount = 0) {
    // Glyphs are numbered from 1 in the order of the codes, because glyph 0 is the missing glyph.
    // Codes {0x20, 0x21} get glyphs 1 and 2.
    std::vector<std::pair<int32_t, uint16_t>> mappings;
    for (size_t i = 0; i < aCodes.size(); ++i)
        mappings.push_back({aCodes[i], uint16_t(i + 1)});
    auto info = std::make_unique<service::TFontInformation>();
    info->fFontType = service::ftOpenTypeTT;
    info->fPlatformId = 3;
    // On platform 3, encoding 0 marks a symbol cmap and encoding 1 a Unicode one; fSymbol has to
    // agree with it.
    info->fEncodingId = aSymbol ? 0 : 1;
    info->fSymbol = aSymbol ? 'Y' : 'N';
    // A subtable passed in replaces the generated one, and aCodes then only feeds the counts. An
    // empty aCmap means that none was given.
    info->fCMAPData = aCmap.empty() ? Subtable(mappings) : aCmap;
    // The default count adds one for glyph 0: the 191 codes of Latin() give the 192 glyphs that
    // the glyph mode tests expect.
    info->fGlyphCount = aGlyphCount ? aGlyphCount : uint32_t(aCodes.size() + 1);
    info->fCharCount = uint32_t(aCodes.size());
    info->fFamily = "Test Sans";
    info->fFullFontName = "Test Sans Regular";
    // Heavy enough to count as bold, which the copy test later expects as fsBold in its request.
    info->fWeight = 700;
    auto summary = std::make_unique<service::TFontSummary>();
    summary->FontId = 7;
    summary->SetFontInfo(std::move(info));
    return summary;
}

// Both ends are included: Range(0x20, 0x7E) yields 95 codes.
std::vector<int32_t> Range(int32_t aFirst, int32_t aLast) {
    std::vector<int32_t> codes;
    for (int32_t c = aFirst; c <= aLast; ++c)
        codes.push_back(c);
    return codes;
}

// Basic Latin and Latin-1 Supplement, printable only.
std::vector<int32_t> Latin() {
    // 95 codes here and 96 from the second range. The gap 0x7F to 0x9F is deliberate material for
    // the tests that ask for an unmapped code.
    std::vector<int32_t> codes = Range(0x20, 0x7E);
    for (int32_t c : Range(0xA0, 0xFF))
        codes.push_back(c);
    return codes;
}

// Stands in for the user. Questions and messages are recorded in order, and each yes/no question
// takes the next entry of Answers, so a test queues its replies before it runs a command.
struct TFakeDialogs : ICharacterGridDialogs {
    std::deque<bool> Answers;
    std::vector<std::string> Asked, Shown;
    bool Loaded = true;
    bool AskYesNo(const std::string& aQuestion) override {
        Asked.push_back(aQuestion);
        // With no answer queued the reply is no, so a question the test did not prepare for never
        // makes a command go on.
        bool answer = !Answers.empty() && Answers.front();
        if (!Answers.empty()) Answers.pop_front();
        return answer;
    }
    void Information(const std::string& aMessage) override { Shown.push_back(aMessage); }
    void Error(const std::string& aMessage) override { Shown.push_back("error: " + aMessage); }
    // Answers from Loaded, not from the queue, but records its caption in Asked as well. Indexes
    // into Asked therefore count these checks together with the yes/no questions.
    bool CheckInstalledOrLoaded(const std::string& aCaption, bool) override {
        Asked.push_back(aCaption);
        return Loaded;
    }
};

// Character names and blocks come from a process-wide Unicode database, so it is set up once per
// suite and released after the suite's last test. CharacterPanel inherits both steps.
class CharacterGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fontengine::InitializeUnicodeDatabase(); }
    static void TearDownTestSuite() { fontengine::FinalizeUnicodeDatabase(); }
};

// The panel's commands over a Latin font, with questions answered by the test.
class CharacterPanel : public CharacterGrid {
protected:
    // The body runs after all the member initialisers, so the summary and the model exist here
    // although they are declared below. The model is given a plain pointer; summary is declared
    // first and so destroyed last, after the model and the panel.
    CharacterPanel() { model.SetSummary(summary.get(), fsAvailable, "Test Sans Regular"); }
    std::unique_ptr<service::TFontSummary> summary = Summary(Latin());
    TCharacterListModel model;
    TFakeDialogs dialogs;
    TCharacterGridController panel{model, dialogs};
};

} // namespace

// Checks where a selection lands when the font lacks the code asked for, and that the character
// chosen last carries over to the next font.
TEST_F(CharacterGrid, UnmappedCodePointsSelectTheNearestCharacter) {
    auto summary = Summary(Latin());
    TCharacterListModel model;
    model.SetSummary(summary.get(), fsAvailable, "Test Sans Regular");
    ASSERT_EQ(model.Groups().size(), 2u);
    EXPECT_EQ(model.Groups()[0].Caption, "Basic Latin (95 of 95)");
    // Nothing remembered yet: the grid opens at A.
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x41);
    // The next mapped code above wins, even when one below is closer: 0x7F goes to 0xA0 although
    // 0x7E is only one away. With nothing above, the last character is taken, so 0x500 gives 0xFF.
    const struct {
        int64_t Asked, Selected;
    } cases[] = {{0x41, 0x41}, {0x7F, 0xA0}, {0x10, 0x20}, {0x500, 0xFF}, {0x10FFFF, 0xFF}};
    for (const auto& c : cases) {
        EXPECT_TRUE(model.SelectCodePointOrNearby(c.Asked)) << c.Asked;
        EXPECT_EQ(model.SelectedCharacterCodePoint(), c.Selected) << c.Asked;
    }
    // What is remembered is the character that was selected, 0xFF, not the 0x10FFFF asked for.
    EXPECT_EQ(model.FallbackCharacterCodePoint(), 0xFF);
    // A negative code is refused, not moved to the nearest character, and the remembered 0xFF
    // stays as it was.
    EXPECT_FALSE(model.SelectCodePointOrNearby(-1));

    // A font without characters selects nothing and says so.
    auto empty = Summary({});
    model.SetSummary(empty.get(), fsAvailable, "Empty");
    EXPECT_FALSE(model.SelectCodePointOrNearby(0x41));
    EXPECT_FALSE(model.Selected().Valid());
    // The message is itself a group, so an empty font still has one group but no cell that could
    // be selected.
    ASSERT_EQ(model.Groups().size(), 1u);
    EXPECT_EQ(model.Groups()[0].Caption, "No characters defined.");
    // The remembered character survives: the next font opens at it.
    model.SetSummary(summary.get(), fsAvailable, "Test Sans Regular");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0xFF);
}

// A symbol font keeps its characters at 0xF000 plus the plain code, so asking for 0x42 has to find
// 0xF042. Lookup, caption and remembered character all speak in plain codes, and only the selected
// code point shows the private one.
TEST_F(CharacterGrid, SymbolFontsAreLookedUpInThePrivateUseArea) {
    auto summary = Summary(Range(0xF020, 0xF0FF), true);
    TCharacterListModel model;
    model.SetSummary(summary.get(), fsAvailable, "Symbols");
    EXPECT_TRUE(model.SelectCodePointOrNearby(0x42));
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0xF042);
    // The user's choice is kept as the plain code, so that a text font shows the same letter.
    EXPECT_EQ(model.FallbackCharacterCodePoint(), 0x42);
    EXPECT_TRUE(model.ContainsCodepoint(0x42));
    EXPECT_EQ(model.CodeCaption(model.Selected()), "0x42");
}

TEST_F(CharacterGrid, StatusesWithoutCharactersShowTheirTextAsTheOnlyGroup) {
    TCharacterListModel model;
    auto summary = Summary(Latin());
    // fsTooComplex has to stay the last case: the part after the loop calls ForceShowFont on the
    // status this table leaves behind.
    const struct {
        TFontUsageStatus Status;
        const char* Caption;
    } cases[] = {{fsNoFontSelected, "No font selected."}, {fsUnknownFont, "Unknown font selected."},
                 {fsFailed, "Font not available."},     {fsTooComplex, "Font too complex."}};
    for (const auto& c : cases) {
        model.SetSummary(c.Status == fsNoFontSelected ? nullptr : summary.get(), c.Status, "");
        ASSERT_EQ(model.Groups().size(), 1u);
        EXPECT_EQ(model.Groups()[0].Caption, c.Caption);
        // The caption stands alone: a count of zero keeps the grid from offering cells under it.
        EXPECT_EQ(model.Groups()[0].Count, 0);
    }
    // "Show anyway" lists the blocks of the too complex font.
    model.ForceShowFont();
    EXPECT_EQ(model.FontStatus(), fsAvailable);
    EXPECT_EQ(model.Groups().size(), 2u);
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x41);
}

TEST_F(CharacterGrid, SizesAndFactorsStayInTheirLimits) {
    TCharacterListModel model;
    int sizeEvents = 0;
    model.OnCharacterSizeChanged = [&] { ++sizeEvents; };
    // Sizes are clamped to 6..128, so 5 becomes 6 and 200 becomes 128. Setting 128 again changes
    // nothing and raises no event, which is why three calls give two events.
    model.SetGlyphCharacterSize(5);
    EXPECT_EQ(model.GlyphCharacterSize(), 6);
    model.SetGlyphCharacterSize(200);
    EXPECT_EQ(model.GlyphCharacterSize(), 128);
    model.SetGlyphCharacterSize(128);
    EXPECT_EQ(sizeEvents, 2);
    // The factor has limits of its own, 0.2 to 5.0: 10 is cut to 5.0, and 0.01 is raised to 0.2.
    model.InitCellSize(20, 10);
    EXPECT_EQ(model.SizeFactor(), 5.0);
    model.InitCellSize(20, 0.01);
    EXPECT_EQ(model.SizeFactor(), 0.2);

    // Ctrl+Shift+wheel keeps the cell and grows the glyph, never past the factor's limits.
    model.InitCellSize(20, 1.0);
    for (int i = 0; i < 300; ++i) {
        model.Wheel(120, true, true);
        ASSERT_GE(model.SizeFactor(), 0.2);
    }
    // The way back: shrinking the glyph in an unchanged cell drives the factor up, towards 5.0.
    // 300 steps are far more than the 122 sizes between 6 and 128, so both limits are really
    // reached for.
    for (int i = 0; i < 300; ++i) {
        model.Wheel(-120, true, true);
        ASSERT_LE(model.SizeFactor(), 5.0);
    }
    EXPECT_GE(model.GlyphCharacterSize(), 6);
    // Without Shift the factor stays at 1.0 and the cell grows along with the glyph, one point per
    // notch: 20 becomes 21.
    model.InitCellSize(20, 1.0);
    EXPECT_TRUE(model.Wheel(120, true, false));
    EXPECT_EQ(model.GlyphCharacterSize(), 21);
    EXPECT_EQ(model.SizeFactor(), 1.0);
    EXPECT_FALSE(model.Wheel(120, false, false)); // plain wheel scrolls
    EXPECT_EQ(model.GlyphCharacterSize(), 21);

    // Captions need a cell 39 pixels wide.
    model.InitCellSize(15, 1.0);
    EXPECT_EQ(model.CellSize(96).Width, 38);
    EXPECT_FALSE(model.CellSize(96).ShowCaption);
    // The factor is picked to land exactly on the threshold: size 16 with 29/30 gives 39 pixels,
    // one more than the 38 that size 15 gave above.
    model.InitCellSize(16, 29.0 / 30.0);
    EXPECT_EQ(model.CellSize(96).Width, 39);
    EXPECT_TRUE(model.CellSize(96).ShowCaption);
    model.InitCellSize(20, 1.0);
    EXPECT_EQ(model.CellSize(96).Width, 48);
    EXPECT_EQ(model.CellSize(96).Height, 53 + 6);
    // The height is worked out afresh for each resolution, not doubled: 53 + 6 at 96 dpi becomes
    // 105 + 12 at 192, which is 117 and not 118.
    EXPECT_EQ(model.CellSize(192).Height, 105 + 12);
}

// Each view mode keeps a selection of its own. Choosing glyph 17 must not disturb the character
// 0x62, and returning to glyph mode must bring back glyph 17.
TEST_F(CharacterGrid, SwitchingModesKeepsTheGlyphAndTheCharacter) {
    auto summary = Summary(Latin());
    TCharacterListModel model;
    model.SetSummary(summary.get(), fsAvailable, "Test Sans Regular");
    model.SelectCodePointOrNearby(0x62);
    model.SetViewMode(vmGlyphs);
    ASSERT_EQ(model.Groups().size(), 1u);
    EXPECT_EQ(model.Groups()[0].Caption, "192 glyphs");
    // In glyph mode there is a single group and the item number is the glyph index, so {0, 17} is
    // glyph 17.
    model.Select({0, 17});
    model.SetViewMode(vmCharacters);
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x62);
    model.SetViewMode(vmGlyphs);
    EXPECT_EQ(model.Selected(), (TCellRef{0, 17}));
    // A glyph cell stands for no code point, hence -1; callers in glyph mode have to use the glyph
    // index instead.
    EXPECT_EQ(model.SelectedCharacterCodePoint(), -1);
    EXPECT_EQ(model.GetGlyphIndexAndCharMapping().GlyphIndex, 17);
}

// Only a prefix (0x, x or $, in either case for 0X) makes a number hexadecimal. Without one, "12a"
// is refused and not read as hex. Spaces around the text are ignored, and a bare prefix is no
// number.
TEST(CharacterSearch, CodepointsParseAsDecimalOrHexadecimal) {
    const struct {
        const char* Text;
        bool Valid;
        int64_t Value;
    } cases[] = {{"65", true, 65},         {"0x41", true, 0x41},     {"$41", true, 0x41},  {"x41", true, 0x41},
                 {"0X41", true, 0x41},     {" $1F600 ", true, 0x1F600}, {"abc", false, 0}, {"", false, 0},
                 {"-5", false, 0},         {"$", false, 0},          {"12a", false, 0},     {"0x", false, 0},
                 {"99999999999", false, 0}, {"$FFFFFFFFF", false, 0}, {"0", true, 0}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a parser that reports success without storing a
        // result is caught, also for the valid text "0".
        int64_t value = -1;
        EXPECT_EQ(ParseCodepointSearch(c.Text, value), c.Valid) << c.Text;
        // For refused texts only the return value counts; what the parser leaves in value is not
        // laid down.
        if (c.Valid) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

// One dimension of zero or less discards both, so 100 by 0 gives 400 by 300 and not 100 by 300.
// Sizes above 10000 are cut one side at a time: 20000 by 50 becomes 10000 by 50.
TEST(CharacterSearch, CopyAsImageSizes) {
    const struct {
        int Width, Height, ExpectedWidth, ExpectedHeight, Points;
    } cases[] = {{0, 0, 400, 300, 138},       {400, 300, 400, 300, 138}, {20000, 50, 10000, 50, 23},
                 {-1, 500, 400, 300, 138},    {100, 0, 400, 300, 138},   {20000, 20000, 10000, 10000, 3846},
                 {1, 1, 1, 1, 0}};
    for (const auto& c : cases) {
        const TCopyImageGeometry g = CopyImageGeometry(c.Width, c.Height);
        EXPECT_EQ(g.Width, c.ExpectedWidth) << c.Width << "x" << c.Height;
        EXPECT_EQ(g.Height, c.ExpectedHeight) << c.Width << "x" << c.Height;
        // The point size does not follow the height alone: 300 high gives 138, about 46 percent,
        // while a 10000 square gives 3846, about 38 percent, because the width counts too. A 1 by
        // 1 image ends at 0 points.
        EXPECT_EQ(g.PointSize, c.Points) << c.Width << "x" << c.Height;
    }
    EXPECT_TRUE(ZoomPopupArmed(zpmAlways, true));
    EXPECT_FALSE(ZoomPopupArmed(zpmNever, false));
    // In hybrid mode the second argument decides, and it works in reverse: false arms the popup,
    // true does not.
    EXPECT_TRUE(ZoomPopupArmed(zpmHybrid, false));
    EXPECT_FALSE(ZoomPopupArmed(zpmHybrid, true));
}

// The two kinds of search fail differently. A character that is not in the font gives a message
// and leaves the selection alone; a valid code point that is not in the font moves to the nearest
// character without a message.
TEST_F(CharacterPanel, FindSaysWhatItCannotFind) {
    panel.Find(skCodepoint, "abc");
    panel.Find(skCharacter, "€uro");
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(dialogs.Shown[0], "\"abc\" is not a valid codepoint.");
    // Only the first character of the text is searched for, so "€uro" is reported as "€".
    EXPECT_EQ(dialogs.Shown[1], "Character \"€\" not found.");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x41);
    // A code point the font lacks selects the nearest character instead.
    panel.Find(skCodepoint, "0x20AC");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0xFF);
    for (const char* text : {"0x41", "$41", "65"}) {
        // Moves the selection away before each search; otherwise a search that did nothing would
        // still find the 0x41 of the previous pass.
        model.SelectCodePointOrNearby(0x20);
        panel.Find(skCodepoint, text);
        EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x41) << text;
    }
    panel.Find(skCharacter, "é");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0xE9);
    // Finding from glyph mode goes back to the characters first.
    panel.SetGlyphMode(true);
    panel.Find(skCodepoint, "$42");
    EXPECT_FALSE(panel.GlyphMode());
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x42);
    // Still the two messages from the start: none of the later searches, the one for 0x20AC
    // included, may have added another.
    EXPECT_EQ(dialogs.Shown.size(), 2u);
}

// A search by name starts beside the selection and asks before it goes round the end. The steps
// build on each other, since each one starts from the character the previous one selected.
TEST_F(CharacterPanel, NameSearchWrapsOnlyWhenTheUserAgrees) {
    model.SelectCodePointOrNearby('z');
    // The digits lie before the selection; after it the font maps none.
    dialogs.Answers = {false};
    panel.SearchByName("digit", false);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], "\"digit\" not found. Continue search from first character?");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 'z');
    // Agreeing restarts at the first character and finds '0'. The next search goes on from there
    // to '1' without a question, and the backward one returns to '0'.
    dialogs.Answers = {true};
    panel.SearchByName("digit", false);
    EXPECT_EQ(model.SelectedCharacterCodePoint(), '0');
    panel.SearchByName("digit", false);
    EXPECT_EQ(model.SelectedCharacterCodePoint(), '1');
    panel.SearchByName("digit", true);
    EXPECT_EQ(model.SelectedCharacterCodePoint(), '0');
    // Backwards from '0' no digit is left, so the question speaks of the last character, and the
    // wrapped search meets '9' first.
    dialogs.Answers = {true};
    panel.SearchByName("digit", true);
    EXPECT_EQ(dialogs.Asked.back(), "\"digit\" not found. Continue search from last character?");
    EXPECT_EQ(model.SelectedCharacterCodePoint(), '9');
    // The queued answers are used up by now, so any question asked here would be answered no.
    panel.SearchByName("no such name", false);
    EXPECT_EQ(dialogs.Shown.back(), "\"no such name\" not found.");
}

// A command that needs a character first offers to leave glyph mode. Even a yes only switches the
// mode; the command itself has to be given again.
TEST_F(CharacterPanel, CommandsInGlyphModeAskToSwitchAndDoNothingElse) {
    panel.SetFont("Test Sans", true);
    std::vector<TCopyTextRequest> copied;
    std::vector<std::string> added;
    panel.OnCopyText = [&](const TCopyTextRequest& aRequest) { copied.push_back(aRequest); };
    panel.OnAddToSample = [&](const std::string& aText) { added.push_back(aText); };

    panel.SetGlyphMode(true);
    // Declined: the mode stays as it is, and the loaded-font check is not reached, so Asked holds
    // only this one question.
    dialogs.Answers = {false};
    panel.CopyCharacter();
    EXPECT_TRUE(panel.GlyphMode());
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_NE(dialogs.Asked[0].find("in order to copy a character to the clipboard"), std::string::npos);
    dialogs.Answers = {true};
    panel.AddToSample();
    EXPECT_FALSE(panel.GlyphMode());
    EXPECT_NE(dialogs.Asked[1].find("in order to add a character to the sample"), std::string::npos);
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(added.empty());

    // In character mode: the loaded-font check, then the text in the family's name at 12 points.
    model.SelectCodePointOrNearby(0x1F600); // beyond the font: its last character
    panel.CopyCharacter();
    EXPECT_EQ(dialogs.Asked.back(), "Confirm copy text to clipboard");
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].Text, "ÿ");
    EXPECT_EQ(copied[0].FontName, "Test Sans");
    // The bold style belongs to the weight of 700 that Summary gives its font.
    EXPECT_EQ(copied[0].FontStyle, fsBold);
    EXPECT_EQ(copied[0].FontSize, 12);
    // The check holds back only the copy, which leaves copied at one entry. Adding to the sample
    // goes through regardless.
    dialogs.Loaded = false;
    panel.CopyCharacter();
    EXPECT_EQ(copied.size(), 1u);
    panel.AddToSample();
    EXPECT_EQ(added, std::vector<std::string>{"ÿ"});
}

TEST_F(CharacterGrid, RealFontListsItsBlocks) {
    // The (3,1) subtable of a Debian font, as the service puts it into the summary.
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << path << " is missing";
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string font = bytes.str();
    // Reads aSize bytes as a big-endian number, as font files store them: 01 02 gives 0x0102. at()
    // throws beyond the end, so a truncated font fails the test instead of being read out of
    // bounds.
    auto be = [&font](size_t aAt, int aSize) {
        uint32_t v = 0;
        for (int i = 0; i < aSize; ++i)
            v = v << 8 | uint8_t(font.at(aAt + i));
        return v;
    };
    size_t cmap = 0;
    // The table directory follows a 12-byte header with records of 16 bytes: tag, checksum,
    // offset, length. Hence the offset at +8; the number of tables is at byte 4.
    for (uint32_t i = 0, n = be(4, 2); i < n; ++i)
        if (font.compare(12 + 16 * i, 4, "cmap") == 0) cmap = be(12 + 16 * i + 8, 4);
    ASSERT_GT(cmap, 0u);
    std::string subtable;
    for (uint32_t i = 0, n = be(cmap + 2, 2); i < n; ++i) {
        // The cmap header is 4 bytes, followed by 8-byte records of platform, encoding and a
        // 32-bit offset, which counts from the start of the cmap table and not of the file.
        const size_t record = cmap + 4 + 8 * i;
        if (be(record, 2) == 3 && be(record + 2, 2) == 1) {
            const size_t at = cmap + be(record + 4, 4);
            // The length is read as 16 bits at +2, where format 4 keeps it. Format 12 stores it
            // elsewhere.
            subtable = font.substr(at, be(at + 2, 2));
        }
    }
    ASSERT_FALSE(subtable.empty());
    // No codes are passed, so the summary's own character count is 0; the blocks checked below can
    // only come from the subtable.
    auto summary = Summary({}, false, subtable);
    TCharacterListModel model;
    model.SetSummary(summary.get(), fsAvailable, "DejaVu Sans");
    std::vector<std::string> names;
    for (size_t i = 0; i < model.UnicodeBlockCount(); ++i)
        names.push_back(model.GetUnicodeBlock(i).Block->BlockName);
    ASSERT_GT(names.size(), 20u);
    // The font maps U+0000 as well.
    EXPECT_EQ(model.Groups()[0].Caption, "Basic Latin (96 of 96)");
    for (const char* block : {"Latin-1 Supplement", "Greek and Coptic", "Cyrillic", "Box Drawing", "Arrows"})
        EXPECT_NE(std::find(names.begin(), names.end(), block), names.end()) << block;
    EXPECT_EQ(model.SelectedCharacterCodePoint(), 0x41);
    EXPECT_TRUE(model.SelectCodePointOrNearby(0x3A9)); // GREEK CAPITAL LETTER OMEGA
    // A search for the prefix at position 0: the counts in the caption depend on the installed
    // font and are left out.
    EXPECT_EQ(model.Groups()[model.Selected().Group].Caption.rfind("Greek and Coptic (", 0), 0u);
    // With the last argument false the search starts at the first character, not at the selection:
    // 0x3A9 is selected, yet the lower 0x38F is found. Matching ignores case and accepts part of a
    // name.
    EXPECT_EQ(model.FindByName("greek capital letter omega", false, false), 0x38F); // ... WITH TONOS
    model.SelectCodePointOrNearby(0x38F);
    // With the last argument true it goes on after the selection, so from 0x38F the next match is
    // 0x3A9.
    EXPECT_EQ(model.FindByName("greek capital letter omega", false, true), 0x3A9);
    EXPECT_EQ(model.FindByName("omega", false, false), 0x277); // LATIN SMALL LETTER CLOSED OMEGA
}

// Drives the real panel through one session: choosing blocks, glyph mode, drawing, zoom, arrow
// keys, the notification bar and the clipboard. Later steps rely on the state that earlier ones
// leave, above all on being back in character mode.
TEST_F(CharacterGrid, PanelShowsBlocksAndGlyphModeOnScreen) {
    app::testing::EnsurePanelApplication();
    TCharacterGridFrame frame(nullptr);
    frame.resize(500, 400);
    frame.show();
    auto summary = Summary(Latin());
    summary->FontStatus.Loaded = true;
    frame.SelectedFontReady(summary.get(), 1, fsAvailable, "Test Sans Regular");
    ASSERT_EQ(frame.cmbUnicodeBlocks->count(), 2);
    EXPECT_EQ(frame.cmbUnicodeBlocks->itemText(1).toStdString(), "Latin-1 Supplement (96 of 96)");
    EXPECT_TRUE(frame.cmbUnicodeBlocks->isEnabled());
    EXPECT_TRUE(frame.acCopyToClipboard->isEnabled());
    EXPECT_FALSE(frame.acAddToBackgroundApplication->isEnabled());
    EXPECT_FALSE(frame.acAddToBackgroundApplication->toolTip().isEmpty());
    // Choosing the second block selects its first character.
    emit frame.cmbUnicodeBlocks->activated(1);
    EXPECT_EQ(frame.CharacterListView()->Model().SelectedCharacterCodePoint(), 0xA0);
    EXPECT_TRUE(frame.acPreviousBlock->isEnabled());
    EXPECT_FALSE(frame.acNextBlock->isEnabled());

    frame.acGlyphToggle->trigger(); // unchecked: glyph mode
    EXPECT_EQ(frame.cmbUnicodeBlocks->currentText().toStdString(), "192 glyphs");
    EXPECT_FALSE(frame.cmbUnicodeBlocks->isEnabled());
    frame.acGlyphToggle->trigger();
    EXPECT_TRUE(frame.cmbUnicodeBlocks->isEnabled());

    // The grid draws something on its white cells.
    const QImage shot = frame.CharacterListView()->viewport()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    // Every third pixel in both directions is enough to tell a drawn grid from a blank one and
    // keeps the loop short.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);

    // Pressing on a cell shows the zoom popup until the button goes up.
    auto popup = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "twCharacterPreview") return w;
        // The cast gives both return statements the same type; a bare nullptr would break the
        // deduction of the lambda's return type.
        return static_cast<QWidget*>(nullptr);
    }();
    ASSERT_NE(popup, nullptr);
    TCharacterListView* grid = frame.CharacterListView();
    grid->Model().SelectCodePointOrNearby(0xC6);
    // Taken after the selection, because selecting can scroll the grid and move the cell.
    const QPoint cell = grid->CellRect(grid->Model().Selected()).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell);
    QApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_FALSE(popup->isVisible());

    // Down from a block's last row goes to the same column of the next block.
    grid->Model().SelectCodePointOrNearby(0x7E);
    QTest::keyClick(grid, Qt::Key_Down);
    // 0x7E is item 94 of its group, counted from 0x20, so its column is 94 modulo the column
    // count. With 10 columns that is column 4, and Down lands on {1, 4}. Taking the count from the
    // grid keeps the test independent of font metrics.
    EXPECT_EQ(grid->Model().Selected(), (TCellRef{1, 94 % grid->ColumnCount()}));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->Model().SelectedCharacterCodePoint(), 0x7E);

    // Too complex: the bar offers to show it anyway.
    frame.SelectedFontReady(summary.get(), 1, fsTooComplex, "Test Sans Regular");
    EXPECT_FALSE(frame.pnlNotificationBar->isHidden());
    EXPECT_EQ(frame.lblNotification->text().toStdString(), "Font too complex.");
    frame.btnShowAnyway->click();
    EXPECT_TRUE(frame.pnlNotificationBar->isHidden());
    EXPECT_EQ(frame.cmbUnicodeBlocks->count(), 2);

    // Copy puts the character as text and RTF on the clipboard; Copy as Image a bitmap of the
    // configured size.
    frame.CharacterListView()->Model().SelectCodePointOrNearby(0xE9);
    frame.acCopyToClipboard->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "é");
    EXPECT_GT(QApplication::clipboard()->mimeData()->formats().size(), 1);
    frame.acCopyAsImageToClipboard->trigger();
    // The same 400 by 300 that CopyImageGeometry falls back to when no usable size is given.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(400, 300));
}

namespace {

// A format 12 subtable from raw (first, last, glyph) groups, unchecked.
std::string RawFormat12(const std::vector<std::array<uint32_t, 3>>& aGroups) {
    // The braces build a string of exactly four characters, zeros included. 0x1D000 becomes 00 01
    // D0 00.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The header takes 16 bytes: format, a reserved word, length, language and group count. Each
    // group adds 12, so two groups give a length of 40.
    std::string out = std::string{0, 12, 0, 0} + be32(uint32_t(16 + 12 * aGroups.size())) + be32(0) +
                      be32(uint32_t(aGroups.size()));
    for (const auto& g : aGroups)
        out += be32(g[0]) + be32(g[1]) + be32(g[2]);
    return out;
}

TEST_F(CharacterGrid, HostileCountsStayWithinUnicodeAndWhatTheScrollBarCanShow) {
    app::testing::EnsurePanelApplication();
    // Two thousand groups over every 32-bit code, one column of the largest cells.
    std::vector<std::array<uint32_t, 3>> groups(2000, {0, 0xFFFFFFFF, 1});
    auto summary = Summary({}, false, RawFormat12(groups));
    summary->FontInfo()->fGlyphCount = 0xFFFFFFFF;
    summary->FontInfo()->fCharCount = 0xFFFFFFFF;
    TCharacterListView grid;
    grid.resize(200, 300);
    grid.show();
    grid.Model().InitCellSize(kMaxGlyphSize, kMaxSizeFactor);
    grid.Model().SetSummary(summary.get(), fsAvailable, "Hostile");
    int64_t cells = 0;
    for (const TCharacterGroup& group : grid.Model().Groups())
        cells += group.Count;
    // One cell for each Unicode code point, 1,114,112 in all, however many groups name it.
    EXPECT_EQ(cells, 0x110000);
    // The rest depends on this: with one cell per row the content is as tall as it can get, taller
    // than a scroll bar can express in pixels.
    ASSERT_EQ(grid.ColumnCount(), 1);
    QScrollBar* bar = grid.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // Half the range of an int leaves room to add a page or a cell's height to a position without
    // overflow.
    EXPECT_LE(bar->maximum(), std::numeric_limits<int>::max() / 2);
    // The last cell lies beyond what the bar reaches: selecting it scrolls as far as it goes.
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.Model().SelectedCharacterCodePoint(), 0x10FFFF);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Drawing at the far end is part of the test: coordinates are largest here.
    grid.viewport()->grab();
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.Model().SelectedCharacterCodePoint(), 0);
    const QRect first = grid.CellRect(grid.Model().Selected());
    EXPECT_GE(first.top(), 0);
    EXPECT_LT(first.top(), grid.viewport()->height()); // a cell taller than the viewport

    // Glyph mode trusts no glyph count beyond what a glyph index can hold.
    grid.Model().SetViewMode(vmGlyphs);
    ASSERT_EQ(grid.Model().Groups().size(), 1u);
    // A glyph index has 16 bits, so 0 to 0xFFFF gives at most 0x10000 cells, whatever glyph count
    // the summary claims.
    EXPECT_LE(grid.Model().Groups()[0].Count, 0x10000);
    QTest::keyClick(&grid, Qt::Key_End);
    grid.viewport()->grab();
}

TEST(CharacterGridCaptions, CodesAboveTheBasicPlaneFitTheSmallestCaptionedCell) {
    app::testing::EnsurePanelApplication();
    // Two ranges above U+FFFF; the second reaches 0x10FFFD, whose captions are among the longest
    // that can occur, in hexadecimal and in decimal.
    auto summary = Summary({}, false, RawFormat12({{0x1D000, 0x1D0FF, 1}, {0x10FF00, 0x10FFFD, 300}}));
    TCharacterListView grid;
    grid.resize(300, 300);
    grid.show();
    grid.Model().InitCellSize(16, 1.0);
    grid.Model().SetSummary(summary.get(), fsAvailable, "Wide codes");
    grid.LayoutChanged();
    const TCellRef first{0, 0};
    const int width = grid.CellRect(first).width();
    // Makes sure the test measures a tight cell: 39 pixels is where captions begin, and 48 is the
    // width that size 20 gets with the same factor.
    ASSERT_GE(width, 39) << "captions show from this width on";
    ASSERT_LT(width, 48);
    // Two pixels on either side stay free of text, so a 39-pixel cell leaves 35 for the caption.
    const int inset = 2 * 2;
    // 1114109 is 0x10FFFD in decimal. The font is asked for per caption, since a long one gets a
    // smaller size than a short one.
    for (const char* caption : {"0x1d000", "0x10fffd", "1114109"})
        EXPECT_LE(QFontMetrics(grid.CaptionFont(caption)).horizontalAdvance(caption), width - inset)
            << caption;
    // A short code keeps the usual caption size.
    EXPECT_EQ(grid.CaptionFont("0x41").pointSizeF(), std::max(grid.font().pointSizeF() - 1, 5.0));
}

// A file that cannot be opened yields an empty string and no error, so the tests check that the
// font exists before they call this.
std::string FileBytes(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The font's (3,10) subtable, else its (3,1) one, as the summary carries it.
std::string UnicodeSubtable(const std::string& aFont, size_t aFaceOffset = 0) {
    // As in the test above, bytes beyond the end throw instead of being read.
    auto be = [&aFont](size_t aAt, int aSize) {
        uint32_t v = 0;
        for (int i = 0; i < aSize; ++i)
            v = v << 8 | uint8_t(aFont.at(aAt + size_t(i)));
        return v;
    };
    size_t cmap = 0;
    // In a collection the directory starts at the member's own offset, but the table offsets in it
    // count from the start of the file. So aFaceOffset is added to find a record, not to the cmap
    // offset read from it.
    for (uint32_t i = 0, n = be(aFaceOffset + 4, 2); i < n; ++i)
        if (aFont.compare(aFaceOffset + 12 + 16 * i, 4, "cmap") == 0)
            cmap = be(aFaceOffset + 12 + 16 * i + 8, 4);
    std::string best;
    for (uint32_t i = 0, n = be(cmap + 2, 2); i < n; ++i) {
        const size_t record = cmap + 4 + 8 * i;
        if (be(record, 2) != 3) continue;
        const size_t at = cmap + be(record + 4, 4);
        // Returned at once, so it wins over a (3,1) subtable wherever that stands in the list.
        // Format 12 keeps a 32-bit length at +4, and only it reaches beyond U+FFFF.
        if (be(record + 2, 2) == 10 && be(at, 2) == 12) return aFont.substr(at, be(at + 4, 4));
        if (be(record + 2, 2) == 1) best = aFont.substr(at, be(at + 2, 2));
    }
    // Empty when the font has neither subtable; Summary would then build one from its codes.
    return best;
}

// A font loaded as the font cache loads it: its one face under a name of its own.
struct TCachedFace {
    // Keep this alive while a test draws. The id passed here must be the one given to
    // SelectedFontReady, together with the FullFontNameLoad that loading leaves in the item.
    TFontCacheItem Item;
    TCachedFace(const std::string& aPath, const std::string& aFullName, uint32_t aId) {
        Item.CollectionId = aId;
        Item.FullFontNameOrg = aFullName;
        Item.FontType = service::ftOpenTypeTT;
        Item.Preview = std::make_unique<service::TFontPreview>();
        const std::string bytes = FileBytes(aPath);
        Item.Preview->ResBlob.assign(bytes.begin(), bytes.end());
        // The default of Loaded, declared below, is applied before this body runs, so it does not
        // overwrite the result. Tests have to check it before they use the item.
        Loaded = Item.Load();
    }
    bool Loaded = false;
};

// The ink of one cell of the grid, inside its lines.
app::testing::TInk CellInk(TCharacterListView& aGrid, const TCellRef& aCell) {
    // Two pixels are cut from every side to drop the grid lines, and the corner of what is left
    // serves as the background colour. The cell should therefore not be the selected one, which is
    // why the tests select its neighbour before calling this.
    const QImage shot = aGrid.viewport()->grab().toImage();
    const QImage cell = shot.copy(aGrid.CellRect(aCell).adjusted(2, 2, -2, -2));
    return app::testing::InkOf(cell, cell.pixel(0, 0));
}

} // namespace

// The grid draws the characters and glyphs of the face the font cache loaded: a member of a
// collection in its own regional forms, characters beyond U+FFFF, and every glyph in glyph mode.
TEST_F(CharacterGrid, CellsShowTheLoadedFacesOwnGlyphsBeyondTheBmpAndInGlyphMode) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    for (const std::string& path : {dejavu, cjk})
        ASSERT_TRUE(std::ifstream(path).good()) << path << " is missing";
    app::testing::EnsurePanelApplication();
    // The face that must not turn up: a substitute font could draw the character too, and a mere
    // check for ink would not notice.
    const app::testing::TFaceRef fallback{"Noto Sans CJK JP", cjk, 0, -1};
    const app::testing::TFaceRef own{"DejaVu Sans", dejavu, 0, -1};
    TCachedFace face(dejavu, "DejaVu Sans", 901);
    ASSERT_TRUE(face.Loaded);
    TCharacterGridFrame frame(nullptr);
    frame.resize(700, 500);
    frame.show();
    // The glyph count of the face, as the catalogue reads it from its maximum profile.
    const std::string bytes = FileBytes(dejavu);
    uint32_t glyphs = 0;
    // The same directory walk for the maximum profile, whose glyph count is the 16-bit number at
    // +4.
    for (uint32_t i = 0, n = uint8_t(bytes[4]) << 8 | uint8_t(bytes[5]); i < n; ++i)
        if (bytes.compare(12 + 16 * i, 4, "maxp") == 0) {
            const size_t at =
                size_t(uint8_t(bytes[12 + 16 * i + 8]) << 24 | uint8_t(bytes[12 + 16 * i + 9]) << 16 |
                       uint8_t(bytes[12 + 16 * i + 10]) << 8 | uint8_t(bytes[12 + 16 * i + 11]));
            glyphs = uint32_t(uint8_t(bytes[at + 4]) << 8 | uint8_t(bytes[at + 5]));
        }
    // Guards the walk above: without a real count, glyph mode would have no cell for the glyph
    // looked up later.
    ASSERT_GT(glyphs, 1000u);
    auto summary = Summary({}, false, UnicodeSubtable(bytes), glyphs);
    summary->FontStatus.Loaded = true;
    frame.SelectedFontReady(summary.get(), 901, fsAvailable, face.Item.FullFontNameLoad);
    TCharacterListView& grid = *frame.CharacterListView();
    // Captions would add ink of their own to the cell and spoil the comparison of shapes.
    grid.Model().ShowCharacterCodePoint = false;
    grid.Model().ShowASCIICharacter = false;
    // Points to pixels at the grid's resolution: 20 points at 96 dpi are 26.67, rounded to 27.
    const int pixels = int(std::lround(grid.Model().GlyphCharacterSize() * grid.logicalDpiY() / 72.0));

    // OLD ITALIC LETTER A, beyond the BMP; its neighbour takes the selection colours.
    ASSERT_TRUE(grid.Model().SelectCodePointOrNearby(0x10300));
    // The call before also succeeds when it settles for a neighbour, so the exact code has to be
    // checked.
    ASSERT_EQ(grid.Model().SelectedCharacterCodePoint(), 0x10300);
    const TCellRef astral = grid.Model().Selected();
    grid.Model().Select({astral.Group, astral.Item + 1});
    QApplication::processEvents();
    EXPECT_EQ(app::testing::CheckDrawnFace(CellInk(grid, astral), own, {fallback}, U"\U00010300", pixels),
              "");
    // Remembered while still in character mode; above 0, because glyph 0 would mean that the font
    // lacks the character.
    const int32_t glyph = grid.Model().CellMapping(astral).GlyphIndex;
    ASSERT_GT(glyph, 0);

    // The same glyph in glyph mode, by its index.
    frame.acGlyphToggle->trigger();
    ASSERT_EQ(grid.Model().ViewMode(), vmGlyphs);
    const TCellRef byIndex{0, glyph};
    grid.Model().Select({0, glyph + 1});
    QApplication::processEvents();
    EXPECT_EQ(app::testing::CheckDrawnFace(CellInk(grid, byIndex), own, {fallback}, U"\U00010300", pixels),
              "");
    // Back to characters, since the zoom step below selects by code point.
    frame.acGlyphToggle->trigger();

    // The zoom shows that character too, while the button is down on its cell.
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "twCharacterPreview") popup = w;
    ASSERT_NE(popup, nullptr);
    grid.Model().SelectCodePointOrNearby(0x10300);
    const QPoint at = grid.CellRect(grid.Model().Selected()).center();
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_TRUE(popup->isVisible());
    // Grabbed before the button is released, because the release hides the popup.
    const QImage zoom = popup->grab().toImage();
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
    // The character, its captions aside: the zoom's middle, where it is drawn centred.
    // The popup draws it at half its width in points.
    const QImage middle =
        zoom.copy(zoom.width() / 8, zoom.height() / 8, zoom.width() * 3 / 4, zoom.height() * 3 / 4);
    const int ppi = frame.logicalDpiY() > 0 ? frame.logicalDpiY() : 96;
    // Follows the popup's steps, with whole-number division before the final rounding. For a width
    // of 300 at 96 dpi: half is 150 points, which gives 200 pixels.
    const int zoomPixels = int(std::lround((popup->width() / 2) * 96 / ppi * ppi / 72.0));
    EXPECT_EQ(app::testing::CheckDrawnFace(app::testing::InkOf(middle, middle.pixel(0, 0)), own, {fallback},
                                           U"\U00010300", zoomPixels),
              "")
        << "the zoom draws the character in the loaded face";
}

// A member of a collection in the grid: its regional forms, not the first member's.
TEST_F(CharacterGrid, ACollectionMemberIsDrawnInItsOwnForms) {
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    ASSERT_TRUE(std::ifstream(cjk).good()) << cjk << " is missing";
    app::testing::EnsurePanelApplication();
    TCachedFace face(cjk, "Noto Sans CJK TC", 902);
    ASSERT_TRUE(face.Loaded);
    const std::string bytes = FileBytes(cjk);
    // A collection's header has 12 bytes, then one 32-bit offset per member. Member 3 is therefore
    // at 12 + 3 * 4, and its offset leads to that member's own table directory.
    const size_t tc = size_t(uint8_t(bytes[12 + 12]) << 24 | uint8_t(bytes[12 + 13]) << 16 |
                             uint8_t(bytes[12 + 14]) << 8 | uint8_t(bytes[12 + 15]));
    TCharacterGridFrame frame(nullptr);
    frame.resize(700, 500);
    frame.show();
    auto summary = Summary({}, false, UnicodeSubtable(bytes, tc));
    summary->FontStatus.Loaded = true;
    frame.SelectedFontReady(summary.get(), 902, fsAvailable, face.Item.FullFontNameLoad);
    TCharacterListView& grid = *frame.CharacterListView();
    grid.Model().ShowCharacterCodePoint = false;
    grid.Model().ShowASCIICharacter = false;
    const int pixels = int(std::lround(grid.Model().GlyphCharacterSize() * grid.logicalDpiY() / 72.0));
    std::vector<app::testing::TFaceRef> others;
    // The members other than 3, which is the one expected. Listing them lets the check tell the
    // right regional form from a similar one.
    for (uint32_t f : {0u, 1u, 2u, 4u})
        others.push_back({"member " + std::to_string(f), cjk, f, -1});
    // These characters have one code in every region but differ in shape, so only the drawn form
    // shows which member was used.
    for (char32_t c : {U'次', U'化', U'骨'}) {
        ASSERT_TRUE(grid.Model().SelectCodePointOrNearby(c));
        const TCellRef cell = grid.Model().Selected();
        grid.Model().Select({cell.Group, cell.Item + 1});
        QApplication::processEvents();
        EXPECT_EQ(app::testing::CheckDrawnFace(CellInk(grid, cell), {"Noto Sans CJK TC", cjk, 3, -1}, others,
                                               std::u32string(1, c), pixels),
                  "")
            << uint32_t(c);
    }
}

namespace {

// Without a style a group's header band is the button face inside a raised edge: light on the top
// and left, dark on the bottom and right.
TEST(CharacterGroupHeader, WithoutAStyleTheBandIsTheButtonFaceRaised) {
    app::testing::EnsurePanelApplication();
    QWidget owner;
    QPalette palette = owner.palette();
    // Three different colours, so that each pixel checked below tells which palette role painted
    // it.
    palette.setColor(QPalette::Button, QColor(200, 200, 200));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, QColor(60, 60, 60));
    owner.setPalette(palette);
    QImage image(120, 21, QImage::Format_RGB32);
    // Magenta is none of the palette's three colours, so an area left unpainted shows up.
    image.fill(Qt::magenta);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        app::TEasyGroupUnicodeBlock::PaintBackground(painter, image.rect(), owner, nullptr);
    }
    EXPECT_EQ(image.pixelColor(60, 10), QColor(200, 200, 200)) << "the face";
    EXPECT_EQ(image.pixelColor(60, 0), QColor(Qt::white)) << "top edge";
    EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::white)) << "left edge";
    // The image is 120 by 21, so row 20 and column 119 are its last: the edge has to lie inside
    // the rectangle, not one pixel beyond it.
    EXPECT_EQ(image.pixelColor(60, 20), QColor(60, 60, 60)) << "bottom edge";
    EXPECT_EQ(image.pixelColor(119, 10), QColor(60, 60, 60)) << "right edge";

    // With the widget's style the band is the style's header section, not the plain face.
    QImage styled(120, 21, QImage::Format_RGB32);
    styled.fill(Qt::magenta);
    {
        QPainter painter(&styled);
        app::TEasyGroupUnicodeBlock::PaintBackground(painter, styled.rect(), owner, owner.style());
    }
    // Only that something was painted is checked, since the look of a header section depends on
    // the style in use.
    EXPECT_NE(styled.pixelColor(60, 10), QColor(Qt::magenta)) << "the band is painted";
}

} // namespace
