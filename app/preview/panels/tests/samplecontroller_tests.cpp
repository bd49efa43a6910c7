// The sample panel's rules without a display: sizes, sample editing, the selected font and the
// mode toggle.
#include "app/preview/panels/samplecontroller.h"

#include "app/fontlist/basicfontinfo.h"
#include "app/preview/panels/fontloader.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "loadwait.h"
#include "service/payloads/fontsummary.h"

#include <QImage>

#include "app/preview/panels/tests/paneltestapp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace app;

namespace {

// Builds a font summary in memory, so the tests that only need names, style and type read no font
// file. The names, weight 700 and the italic flag are fixed; the caller varies the type, the
// variation flag and whether any bytes are attached. The information object is moved into the
// summary, so later changes go through FontInfo().
std::unique_ptr<service::TFontSummary> Summary(service::TFontType aType, bool aVariable, bool aWithBytes) {
    auto summary = std::make_unique<service::TFontSummary>();
    auto info = std::make_unique<service::TFontInformation>();
    info->fFontType = aType;
    // The summary's flags are the characters 'Y' and 'N', not booleans. Assigning a bool here
    // would compile but match neither value.
    info->fVariation = aVariable ? 'Y' : 'N';
    info->fFullFontName = "Sample Sans Bold Italic";
    info->fFamily = "Sample Sans";
    info->fSubFamilyPref = "Bold Italic";
    info->fWeight = 700;
    info->fItalic = 'Y';
    info->fSymbol = 'N';
    summary->SetFontInfo(std::move(info));
    summary->FontStatus.Loaded = true;
    // These five bytes are not meant to be parsed. The tests that use them check the size of the
    // controller's stream or whether it is empty, and start no load on them.
    if (aWithBytes) summary->ResBlob1 = {0, 1, 0, 0, 42};
    return summary;
}

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Reads the whole file unchanged; binary mode keeps line ends as they are. A file that cannot be
// opened yields an empty string instead of an error, so a test that depends on the font should
// assert that the result is not empty.
std::string ReadBytes(const char* aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Wraps the bytes of a real font file in a summary. The subfamily that Summary put in is
// overwritten, so the caller decides which name the controller compares with the named instances,
// as the InitialInstance check does.
std::unique_ptr<service::TFontSummary> FontSummary(const std::string& aBytes, const std::string& aSubFamily = "") {
    auto summary = Summary(service::ftOpenTypeTT, false, false);
    summary->FontInfo()->fSubFamilyPref = aSubFamily;
    summary->ResBlob1.assign(aBytes.begin(), aBytes.end());
    return summary;
}

// A controller in OpenType mode that has the font's bytes loaded into its font model.
struct TLoadedController {
    TSampleController Controller;
    // SelectedFontReady takes a plain pointer. The summary is therefore kept here beside the
    // controller instead of dying when the constructor returns.
    std::unique_ptr<service::TFontSummary> Font;
    // The order matters: the preview has to be available and the mode switched on before the load
    // starts, since StartFontLoad creates no loader in memo mode. The constructor asserts nothing,
    // so bad bytes give an object with status lfsFontInvalid, and each test checks the status it
    // needs.
    explicit TLoadedController(const std::string& aBytes, const std::string& aSubFamily = "") {
        Controller.SetOpenTypePreviewAvailable(true);
        Controller.OTLFMode = true;
        Font = FontSummary(aBytes, aSubFamily);
        Controller.SelectedFontReady(Font.get(), 1, fsAvailable, "TMP1", nullptr);
        // The argument is the safe mode flag; with true the controller would stop at lfsSafeMode
        // and create no loader.
        Controller.StartFontLoad(false);
        // The load is still running when StartFontLoad returns, so the constructor pumps until the
        // status leaves lfsFontLoading. The result of the wait is dropped: if it gives up early,
        // the status is still lfsFontLoading and the test's own status check fails.
        app::testing::PumpUntil([this] { return Controller.LoadedFontStatus() != lfsFontLoading; });
    }
};

// Sets the image height to the layout height and leaves the other fields at their defaults. Tests
// that depend on the text size or the scroll callback set those themselves.
TPreviewRequest Request(const std::string& aText, int aWidth, int aHeight) {
    TPreviewRequest request;
    request.Text = aText;
    request.Width = aWidth;
    request.Height = aHeight;
    request.ImageHeight = aHeight;
    return request;
}

// Counts the pixels with a grey value below 128. Light antialiased edges are left out, so the
// number suits comparisons and lower bounds rather than exact expectations, and it works only for
// dark text on a light background.
int InkedPixels(const QImage& aImage) {
    int inked = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (qGray(aImage.pixel(x, y)) < 128) ++inked;
    return inked;
}

} // namespace

// The typed size and the wheel have to end in the same range, 6 to 128. A value outside is moved
// to the nearer bound, not refused.
TEST(SampleController, TextSizesAreClampedWhetherTypedOrWheeled) {
    // The list holds both bounds themselves, values beyond each of them and one inside. The last
    // text is too long for a 64-bit integer, so the parser must turn an overflow into 128 instead
    // of wrapping around or throwing.
    const std::pair<const char*, int> typed[] = {
        {"3", 6}, {"500", 128}, {"14", 14}, {"6", 6}, {"128", 128}, {"0", 6}, {"99999999999999999999999", 128}};
    for (const auto& [text, size] : typed) {
        // A new controller for each text keeps a size left by one case from making the next one
        // pass.
        TSampleController controller;
        controller.ApplySizeText(text);
        EXPECT_EQ(controller.SampleTextSize(), size) << text;
    }
    TSampleController controller;
    // 30 is neither a bound nor a size from the list above, so finding it again proves that the
    // text left the size alone.
    controller.SetSampleTextSize(30);
    controller.ApplySizeText("");
    EXPECT_EQ(controller.SampleTextSize(), 30) << "an empty box keeps the size";
    controller.SetSampleTextSize(128);
    controller.WheelSize(true);
    EXPECT_EQ(controller.SampleTextSize(), 128);
    // One step down from the bound gives 127 at once: the refused step up was not remembered.
    controller.WheelSize(false);
    EXPECT_EQ(controller.SampleTextSize(), 127);
    controller.SetSampleTextSize(6);
    controller.WheelSize(false);
    EXPECT_EQ(controller.SampleTextSize(), 6);
    // Besides the digits, the control codes 8 and 9 must pass the filter. Code 22 in the next list
    // must not, so a filter that lets through all control codes would fail.
    for (char32_t key : {U'0', U'9', char32_t(8), char32_t(9)})
        EXPECT_TRUE(TSampleController::SizeKeyAllowed(key));
    for (char32_t key : {U'a', U'-', U'.', U' ', char32_t(22)})
        EXPECT_FALSE(TSampleController::SizeKeyAllowed(key));
}

// MemoChanged returns true just when an edit takes the selection away. The test walks through the
// three situations in order: unchanged text, the first real edit, and a further edit with nothing
// selected any more.
TEST(SampleController, EditingASelectedSampleDeselectsItAndMarksTheTitle) {
    TSampleController controller;
    controller.Samples().RestoreDefaults();
    ASSERT_GE(controller.Samples().Count(), 2);
    // Index 1 needs the two samples asserted above. It also differs from 0, so a selection that
    // silently fell back to the first sample would be noticed.
    ASSERT_TRUE(controller.SelectSample(1));
    // Title and text are copied before the edit, so the later checks compare with the values as
    // saved even if the list entry were changed by mistake.
    const std::string title = controller.Samples().TextSample(1).Title();
    const std::string text = controller.Samples().TextSample(1).Text();
    EXPECT_EQ(controller.Samples().CurrentText(), text);

    EXPECT_FALSE(controller.MemoChanged(text)) << "the same text is still the saved sample";
    EXPECT_EQ(controller.Samples().ItemIndex(), 1);

    // The first real edit does three things together: it clears the index, marks the title with a
    // star and moves the current text on. The list entry keeps its own text.
    EXPECT_TRUE(controller.MemoChanged(text + "!"));
    EXPECT_EQ(controller.Samples().ItemIndex(), -1);
    EXPECT_EQ(controller.Samples().CurrentTitle(), title + " *");
    EXPECT_EQ(controller.Samples().CurrentText(), text + "!");
    EXPECT_EQ(controller.Samples().TextSample(1).Text(), text) << "the saved sample is unchanged";

    // Without a current sample an edit only follows the text.
    EXPECT_FALSE(controller.MemoChanged("other"));
    EXPECT_EQ(controller.Samples().CurrentText(), "other");
    // The star is added once. A second edit must not turn the title into one with two stars.
    EXPECT_EQ(controller.Samples().CurrentTitle(), title + " *");

    TSampleController empty;
    empty.Samples().Clear();
    EXPECT_FALSE(empty.SelectSample(0)) << "no samples: nothing to select";
}

// SampleTitle makes the title from the text, and AddToTextSamples stores it with the untouched
// text. The first half tests the title rule alone, the second the sample that is added.
TEST(SampleController, ANewSampleIsTitledWithItsFirstTwentyCharactersTrimmed) {
    // The text is cut to 20 characters first and trimmed afterwards. In the first case two spaces
    // and 18 letters make up the 20, so the title has 18 characters; trimming first would let in
    // more of "fox". In the third, "Line one" is 8, the carriage return and line feed 2 and "Line
    // two a" 10. The accented case has 21 characters of two bytes each and keeps 20, so characters
    // count, not bytes, and none is split.
    const std::pair<const char*, const char*> titles[] = {
        {"  The quick brown fox jumps", "The quick brown fo"},
        {"Short", "Short"},
        {"Line one\r\nLine two and more", "Line one\r\nLine two a"},
        {"12345678901234567890X", "12345678901234567890"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"   ", ""},
    };
    for (const auto& [text, title] : titles)
        EXPECT_EQ(TSampleController::SampleTitle(text), title) << text;

    TSampleController controller;
    controller.Samples().RestoreDefaults();
    // The count before the addition is also the index the new sample must get, because it is
    // appended to the end and becomes the current one.
    const int before = controller.Samples().Count();
    controller.AddToTextSamples("  The quick brown fox jumps");
    ASSERT_EQ(controller.Samples().Count(), before + 1);
    EXPECT_EQ(controller.Samples().ItemIndex(), before);
    EXPECT_EQ(controller.Samples().CurrentTitle(), "The quick brown fo");
    // Only the title is trimmed and cut; the text keeps its leading spaces.
    EXPECT_EQ(controller.Samples().CurrentText(), "  The quick brown fox jumps");
}

// One controller goes through all the selections below. Each SelectedFontReady must therefore
// replace the names, style and bytes of the font before it, or a later check sees stale values.
TEST(SampleController, SelectedFontGivesNamesStyleAndTheBytesTheOpenTypeModeCanRead) {
    TSampleController controller;
    auto summary = Summary(service::ftOpenTypeTT, false, true);
    controller.SelectedFontReady(summary.get(), 7, fsAvailable, "TMP7R1", nullptr);
    // The load name comes from the argument of SelectedFontReady, while the full name, family and
    // subfamily come from the summary. The two must not be mixed up, since the load name is what
    // the font is found under in the session.
    EXPECT_EQ(controller.FullNameLoad(), "TMP7R1");
    EXPECT_EQ(controller.FullFontName(), "Sample Sans Bold Italic");
    EXPECT_EQ(controller.FontFamily(), "Sample Sans");
    EXPECT_EQ(controller.FontSubFamily(), "Bold Italic");
    // The summary carries weight 700 and the italic flag, so both style bits are expected
    // together.
    EXPECT_EQ(controller.FontStyle(), fsBold | fsItalic);
    EXPECT_EQ(controller.FontWeight(), 700);
    EXPECT_TRUE(controller.FontItalic());
    EXPECT_TRUE(controller.FontStatusLoaded());
    EXPECT_FALSE(controller.IsSymbol());
    EXPECT_EQ(controller.FontStream().size(), 5u);
    EXPECT_TRUE(controller.MemoShowsFont());

    // Which fonts leave bytes for the OpenType preview.
    struct TCase {
        // Bytes says whether the summary carries any; Expected says whether the controller's
        // stream holds some after the selection.
        service::TFontType Type;
        bool Variable, Bytes, Expected;
    };
    // Having bytes is not enough. TrueType outlines pass, variable or not; CFF outlines pass only
    // when the font is not variable; a collection and a PostScript font are refused even with
    // bytes. The last case is a readable type that carries none.
    const TCase cases[] = {
        {service::ftTrueType_Obsolete, false, true, true}, {service::ftOpenTypeTT, true, true, true},
        {service::ftOpenTypeCFF, false, true, true},       {service::ftOpenTypeCFF, true, true, false},
        {service::ftOpenTypeCollectionTT, false, true, false}, {service::ftPostScript, false, true, false},
        {service::ftOpenTypeTT, false, false, false},
    };
    for (const TCase& c : cases) {
        // The summary lives for one pass of the loop, so the stream is checked before it goes.
        auto font = Summary(c.Type, c.Variable, c.Bytes);
        controller.SelectedFontReady(font.get(), 1, fsAvailable, "x", nullptr);
        EXPECT_EQ(!controller.FontStream().empty(), c.Expected) << int(c.Type) << " variable " << c.Variable;
    }

    controller.SelectedFontReady(nullptr, -2, fsFailed, "", nullptr);
    EXPECT_TRUE(controller.FontStream().empty()) << "a new selection drops the old bytes";
    EXPECT_FALSE(controller.MemoShowsFont());

    // A font the catalogue does not know is drawn and copied under its own full name.
    TBasicFontInfo unknown(0, -1, "Outside Serif Bold", "Outside Serif", service::ftOpenTypeTT, false, 700, false);
    // There is no summary here, so the names and the style come from the basic information, which
    // must stay alive during the call. FullNameLoad answers with the font's full name, because no
    // cached load name exists for a font outside the catalogue.
    controller.SelectedFontReady(nullptr, -1, fsUnknownFont, "", &unknown);
    EXPECT_TRUE(controller.MemoShowsFont());
    EXPECT_EQ(controller.FullNameLoad(), "Outside Serif Bold");
    EXPECT_EQ(controller.FullFontName(), "Outside Serif Bold");
    EXPECT_EQ(controller.FontFamily(), "Outside Serif") << "not the family of the font selected before";
    EXPECT_EQ(controller.FontStyle(), fsBold);
    EXPECT_FALSE(controller.IsSymbol());
}

// Two questions are kept apart: whether the toggle may be used, and whether OpenType mode is what
// shows. The second also needs OTLFMode, the user's choice, which a font that cannot be read
// leaves untouched.
TEST(SampleController, TheModeToggleIsEnabledOnlyForFontsTheOpenTypeModeCanRead) {
    TSampleController controller;
    // The mode is switched on first, so the two false results below can only come from the preview
    // not being available.
    controller.OTLFMode = true;
    EXPECT_FALSE(controller.ModeToggleEnabled()) << "without shaping the toggle stays off";
    EXPECT_FALSE(controller.ShowsOpenTypeMode());

    controller.SetOpenTypePreviewAvailable(true);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "no font selected";
    EXPECT_TRUE(controller.ShowsOpenTypeMode());

    auto readable = Summary(service::ftOpenTypeTT, false, true);
    controller.SelectedFontReady(readable.get(), 3, fsAvailable, "TMP3R1", nullptr);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "bytes are waiting";

    // The font selected just before left bytes waiting. The toggle goes off only if those are
    // dropped with the new selection.
    auto cff = Summary(service::ftOpenTypeCFF, true, true);
    controller.SelectedFontReady(cff.get(), 4, fsAvailable, "TMP4R1", nullptr);
    EXPECT_FALSE(controller.ModeToggleEnabled()) << "a variable CFF font offers no bytes";
    EXPECT_FALSE(controller.ShowsOpenTypeMode()) << "the memo shows whatever the toggle's state";

    // The flag is set by hand without any bytes in the stream, which shows that a loaded model
    // alone is enough to enable the toggle.
    controller.SetFontModelLoaded(true);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "a font loaded into the font model";

    controller.SelectedFontReady(nullptr, -2, fsNoFontSelected, "", nullptr);
    EXPECT_TRUE(controller.ModeToggleEnabled());
    // The toggle was still enabled one line earlier, so here the mode alone decides what shows.
    controller.OTLFMode = false;
    EXPECT_FALSE(controller.ShowsOpenTypeMode());
}

// Filling the controls from the settings can trigger their change handlers, which would save
// again. The state ssLoad blocks this: while the callback runs, both SaveSettings and another
// LoadSettings return false.
TEST(SampleController, TheSettingsGuardKeepsReadsAndWritesApartAndRecoversFromFailures) {
    TSampleController controller;
    // Starts as true, so the false expected below must come from the SaveSettings call inside the
    // callback. It also proves that the callback ran.
    bool saved = true;
    EXPECT_TRUE(controller.LoadSettings([&] {
        EXPECT_EQ(controller.SettingsState(), ssLoad);
        saved = controller.SaveSettings();
        EXPECT_FALSE(controller.LoadSettings()) << "no read inside a read";
    }));
    EXPECT_FALSE(saved) << "what loading does to the controls writes nothing back";
    EXPECT_EQ(controller.SettingsState(), ssIdle);

    // The exception has to reach the caller, and the state still has to return to ssIdle on the
    // way. Otherwise the guard would stay closed and every later save would be refused, which the
    // last line checks.
    EXPECT_THROW(controller.LoadSettings([] { throw std::runtime_error("control failed"); }), std::runtime_error);
    EXPECT_EQ(controller.SettingsState(), ssIdle);
    EXPECT_TRUE(controller.SaveSettings());
}

// ---- OpenType preview ----

TEST(SampleController, PreviewMarginsGrowWithTheTextSizeAndTheScreen) {
    // In each case the vertical margin is one less than the horizontal. At 96 pixels per inch
    // sizes 6 and 12 share the margins 4 and 3, and size 13 is the first listed to go beyond them.
    // At 144 pixels per inch size 12 gets 6 instead of 4, so the screen scales the margin too.
    const struct {
        int Size, PPI, Horizontal, Vertical;
    } cases[] = {{12, 96, 4, 3}, {30, 96, 7, 6}, {13, 96, 5, 4}, {6, 96, 4, 3}, {12, 144, 6, 5}, {128, 96, 15, 14}};
    for (const auto& c : cases) {
        const TPreviewMargins margins = TSampleController::PreviewMargins(c.Size, c.PPI);
        EXPECT_EQ(margins.Horizontal, c.Horizontal) << c.Size << " at " << c.PPI;
        EXPECT_EQ(margins.Vertical, c.Vertical) << c.Size << " at " << c.PPI;
    }
    // Left and right lose the horizontal margin, only the bottom the vertical one.
    const fontengine::TRect rect = TSampleController::LayoutRect(300, 200, {4, 3});
    // With the margins 4 and 3 the right edge is 300 - 4 = 296 and the bottom 200 - 3 = 197, while
    // the top stays at 0.
    EXPECT_EQ(rect, (fontengine::TRect{4, 0, 296, 197}));
    // The alternates are numbered from 1 for the user and from 0 for the shaper, so 1 becomes 0
    // and 512 becomes 511.
    EXPECT_EQ(TSampleController::AlternateIndex(1), 0);
    EXPECT_EQ(TSampleController::AlternateIndex(512), 511);
    EXPECT_EQ(TSampleController::FeatureColumns(450, 96), 5);
    // A panel without any width still gets one column, so code that divides by the column count or
    // fills the columns has something to work with.
    EXPECT_EQ(TSampleController::FeatureColumns(0, 96), 1);
}

// The tags can be set in two ways: by a named preset, or by the list of checked entries. The entry
// "_shaper" is no feature tag; it stands for OpenTypeDesignerLayoutMode and never counts among the
// tags.
TEST(SampleController, PresetsAndCheckedEntriesDecideTheFeaturesAndTheShaper) {
    TSampleController controller;
    // Writes the whole tag set as one string, so that two states can be compared at once instead
    // of tag by tag.
    auto tags = [&] { return controller.FeatureTags().SaveToString(); };
    controller.ApplyFeaturePreset("Kerning");
    EXPECT_EQ(controller.FeatureTags().Count(), 2);
    EXPECT_TRUE(controller.FeatureTags().Contains(fontengine::TOpenTypeFeatureTagRec("kern")));
    EXPECT_TRUE(controller.FeatureTags().Contains(fontengine::TOpenTypeFeatureTagRec("palt")));
    const std::string kerning = tags();
    // "Custom" is the only one of the presets used here that is not a fixed set. It has to leave
    // the tags alone, since it names whatever the user has checked.
    controller.ApplyFeaturePreset("Custom");
    EXPECT_EQ(tags(), kerning) << "Custom keeps the tags";
    controller.ApplyFeaturePreset("None");
    EXPECT_EQ(controller.FeatureTags().Count(), 0);
    controller.ApplyFeaturePreset("Default");
    EXPECT_TRUE(controller.FeatureTags().Contains(fontengine::TOpenTypeFeatureTagRec("liga")));
    // This catches a tag that does not belong in the default set. It does not prove that the set
    // is complete; only "liga" is asked for by name.
    for (auto tag : controller.FeatureTags().Items())
        EXPECT_TRUE(fontengine::IsDefaultOnFeatureTag(tag)) << tag.ToString();
    const int defaults = controller.FeatureTags().Count();
    controller.ApplyFeaturePreset("All Known");
    EXPECT_GT(controller.FeatureTags().Count(), defaults);

    // The presets above changed the tags several times and must not have touched the layout mode.
    EXPECT_TRUE(controller.OpenTypeDesignerLayoutMode);
    // FeaturesChecked replaces both the tags and the mode with what the list says. An entry that
    // is absent counts as unchecked, so leaving out "_shaper" is what switches the mode off.
    controller.FeaturesChecked({"kern", "liga"});
    EXPECT_FALSE(controller.OpenTypeDesignerLayoutMode) << "unchecking _shaper turns the layout mode off";
    EXPECT_EQ(controller.FeatureTags().Count(), 2);
    controller.FeaturesChecked({"_shaper"});
    EXPECT_TRUE(controller.OpenTypeDesignerLayoutMode);
    EXPECT_EQ(controller.FeatureTags().Count(), 0) << "None with _shaper: the script shaper alone";
}

TEST(SampleController, TheOpenTypePreviewDrawsALineTheLoadedFontHasWhereItLacksTheTextsLetters) {
    app::testing::EnsurePanelApplication();
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    // Expected is filled where the exact line is known. Where it is not, Script says which writing
    // system each character of the line must belong to.
    struct TCase {
        std::string File, SampleText;
        bool Symbol;
        QChar::Script Script; // Script_Unknown: the typed text stays
        std::string Expected;
    };
    // DejaVu Sans has the typed Latin letters and keeps them. The first Adlam case lacks them and
    // has to find a line in its own script. The Arabic font brings a sample text in its summary,
    // which is used as it stands. In the last case the same Adlam file is marked as a symbol font,
    // and then the typed text stays although its letters are missing.
    const TCase cases[] = {
        {kSans, "", false, QChar::Script_Unknown, "Quick Brown Fox"},
        {noto + "NotoSansAdlam-Regular.ttf", "", false, QChar::Script_Adlam, ""},
        {noto + "NotoSansArabic-Regular.ttf", "\u0633\u0644\u0627\u0645", false, QChar::Script_Arabic,
         "\u0633\u0644\u0627\u0645"},
        {noto + "NotoSansAdlam-Regular.ttf", "", true, QChar::Script_Unknown, "Quick Brown Fox"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string bytes = ReadBytes(c.File.c_str());
        ASSERT_FALSE(bytes.empty()) << "missing " << c.File;
        TSampleController controller;
        controller.SetOpenTypePreviewAvailable(true);
        controller.OTLFMode = true;
        auto summary = FontSummary(bytes);
        // Sample text and symbol flag are put into the summary before the selection, because
        // SelectedFontReady is where the controller receives them.
        summary->FontInfo()->fSampleText = c.SampleText;
        summary->FontInfo()->fSymbol = c.Symbol ? 'Y' : 'N';
        controller.SelectedFontReady(summary.get(), 1, fsAvailable, "TMP1", nullptr);
        controller.StartFontLoad(false);
        app::testing::PumpUntil([&] { return controller.LoadedFontStatus() != lfsFontLoading; });
        ASSERT_TRUE(controller.FontLoaded());
        controller.PreviewText = "Quick Brown Fox";
        const std::string line = controller.PreviewLine();
        if (!c.Expected.empty()) {
            EXPECT_EQ(line, c.Expected);
        }
        if (c.Script != QChar::Script_Unknown) {
            // The check works on whole code points. Adlam lies above U+FFFF, so single UTF-16
            // units would be surrogates, which belong to no script.
            const QList<uint> codes = QString::fromStdString(line).toUcs4();
            // Four is the length of the Arabic sample text. The loop below would pass on an empty
            // line, so the length is asserted first.
            ASSERT_GE(codes.size(), 4);
            for (uint code : codes)
                EXPECT_EQ(QChar::script(code), c.Script) << std::hex << code;
        }
    }
}

TEST(SampleController, TheLoadStatesHaveTheirTextsAndSafeModeLoadsNothing) {
    const std::pair<TLoadedFontStatus, const char*> texts[] = {
        {lfsNoFont, "No font selected."},
        {lfsSafeMode, "Lettrix is in safe mode and will not load fonts."},
        {lfsFontLoading, "Loading font."},
        {lfsFontInvalid, "Failed to load the font."},
        {lfsFontLoaded, ""},
    };
    for (const auto& [status, text] : texts)
        EXPECT_EQ(TSampleController::LoadStatusText(status), text);

    TSampleController controller;
    controller.SetOpenTypePreviewAvailable(true);
    auto font = FontSummary(ReadBytes(kSans));
    controller.SelectedFontReady(font.get(), 1, fsAvailable, "TMP1", nullptr);
    // Safe mode wins although the preview is available and the bytes of a good font are waiting.
    // The status says so, and no loader object is made at all.
    controller.StartFontLoad(true);
    EXPECT_EQ(controller.LoadedFontStatus(), lfsSafeMode);
    EXPECT_EQ(controller.FontLoader(), nullptr);
    controller.OTLFMode = false;
    // Safe mode is off now, so the missing loader is due to memo mode alone. The bytes have to
    // stay in the stream, since switching to OpenType mode later loads from them.
    controller.StartFontLoad(false);
    EXPECT_EQ(controller.FontLoader(), nullptr) << "memo mode starts no load; the bytes wait";
    EXPECT_FALSE(controller.FontStream().empty());
}

// Loads run in the background, so a report can arrive for a font that is no longer selected. The
// test starts one load, replaces it before it can end, and then makes sure that just the second
// font is adopted.
TEST(SampleController, ANewerSelectionAbandonsAnUnfinishedLoad) {
    const std::string sans = ReadBytes(kSans), serif = ReadBytes(kSerif);
    ASSERT_FALSE(sans.empty() || serif.empty());
    TSampleController controller;
    controller.SetOpenTypePreviewAvailable(true);
    // Counts how often the controller announces a loaded font. It must end at 1; a 2 would mean
    // that the abandoned load was adopted as well.
    int adopted = 0;
    controller.OnFontLoadedChanged = [&] { ++adopted; };
    auto first = FontSummary(sans);
    controller.SelectedFontReady(first.get(), 1, fsAvailable, "TMP1", nullptr);
    ASSERT_TRUE(controller.StartFontLoad(false));
    // The test keeps this pointer to compare it and to hand it back as a late report. It does not
    // look into the object, which may be gone after DropLoadedFont.
    TFontLoader* abandoned = controller.FontLoader();
    // Nothing is pumped between the two selections, so the first load is still open when it is
    // dropped.
    EXPECT_EQ(controller.LoadedFontStatus(), lfsFontLoading);

    controller.DropLoadedFont();
    auto second = FontSummary(serif);
    controller.SelectedFontReady(second.get(), 2, fsAvailable, "TMP2", nullptr);
    ASSERT_TRUE(controller.StartFontLoad(false));
    EXPECT_NE(controller.FontLoader(), abandoned);
    // A loader that is not the current one must be turned away by identity. Accepting it would put
    // the first font's model under the second font's name.
    EXPECT_FALSE(controller.OnFontLoaded(abandoned)) << "a report of the abandoned loader is ignored";
    ASSERT_TRUE(app::testing::PumpUntil([&] { return controller.LoadedFontStatus() == lfsFontLoaded; }));
    // Give the abandoned loader every chance to report.
    app::testing::PumpUntil([] { return foundation::TGarbageCollector::Instance().Queued() == 0; });
    EXPECT_EQ(adopted, 1);
    TLoadedController serifAlone(serif), sansAlone(sans);
    // The number of glyphs serves as the mark that tells the two fonts apart. That works only
    // while the counts differ, hence the assertion before they are used.
    ASSERT_NE(serifAlone.Controller.FontContainer()->Count(), sansAlone.Controller.FontContainer()->Count());
    EXPECT_EQ(controller.FontContainer()->Count(), serifAlone.Controller.FontContainer()->Count())
        << "the panel holds the newer selection's font";
    EXPECT_TRUE(controller.ModeToggleEnabled());

    // Switching to memo mode and back keeps the loaded font: nothing loads again.
    controller.OTLFMode = false;
    // A false result means that no load was started. In memo mode that is the rule anyway; after
    // the switch back it is because the font is already loaded.
    EXPECT_FALSE(controller.StartFontLoad(false));
    controller.OTLFMode = true;
    EXPECT_FALSE(controller.StartFontLoad(false));
    EXPECT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
}

TEST(SampleController, BytesTheImporterRefusesEndAsAFailedLoadThatKeepsTheModeAvailable) {
    // 3000 equal bytes are no font, so the importer has to refuse them. TLoadedController returns
    // as usual and leaves the failure in the status.
    TLoadedController loaded(std::string(3000, '\x01'));
    EXPECT_EQ(loaded.Controller.LoadedFontStatus(), lfsFontInvalid);
    EXPECT_EQ(loaded.Controller.FontContainer(), nullptr);
    EXPECT_TRUE(loaded.Controller.ScriptNames().empty());
    EXPECT_TRUE(loaded.Controller.ModeToggleEnabled()) << "the failure shows in OpenType mode";
    QImage image;
    // Drawing without a loaded font reports 0 lines instead of failing, so the panel can paint in
    // this state too.
    EXPECT_EQ(loaded.Controller.RenderPreview(image, Request("Text", 200, 100)), 0);
}

// The lists come from the font's own layout tables, so the test checks their shape, such as a
// fixed first entry, order and uniqueness, and hardly any names.
TEST(SampleController, ScriptsLanguagesAndFeaturesOfALoadedFont) {
    TLoadedController loaded(ReadBytes(kSans));
    TSampleController& controller = loaded.Controller;
    ASSERT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
    const std::vector<std::string> scripts = controller.ScriptNames();
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts.front(), "Auto");
    EXPECT_EQ(controller.LanguageNames(0, "Auto"), std::vector<std::string>{"Auto"});
    const std::vector<TSampleController::TFeatureEntry> entries = controller.FeatureEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().Text, "_shaper");
    EXPECT_TRUE(entries.front().Checked);
    // Entry 0 is "_shaper", which stands outside the order, so the first pair compared is entries
    // 1 and 2. The comparison is strictly less, which excludes duplicates as well as wrong order.
    for (size_t i = 2; i < entries.size(); ++i)
        EXPECT_LT(fontengine::CompareTags(fontengine::TOpenTypeFeatureTagRec(entries[i - 1].Text.c_str()),
                                          fontengine::TOpenTypeFeatureTagRec(entries[i].Text.c_str())),
                  0)
            << "sorted and once per tag: " << entries[i - 1].Text << " " << entries[i].Text;
    // Only "Auto" is certain to exist. The languages of a real script are checked if the font
    // lists one.
    if (scripts.size() > 1) {
        const std::vector<std::string> languages = controller.LanguageNames(1, scripts[1]);
        EXPECT_FALSE(languages.empty()) << scripts[1];
    }
    controller.ApplyFeaturePreset("Kerning");
    // A preset changes the check marks, not the list: the font's other features are still there,
    // unchecked. "_shaper" is skipped because it follows the layout mode and not the tags.
    for (const auto& entry : controller.FeatureEntries()) {
        if (entry.Text == "_shaper") continue;
        EXPECT_EQ(entry.Checked, entry.Text == "kern" || entry.Text == "palt") << entry.Text;
    }
}

TEST(SampleController, ThePreviewDrawsTheShapedTextAndScrollsWhatDoesNotFit) {
    TLoadedController loaded(ReadBytes(kSans));
    TSampleController& controller = loaded.Controller;
    ASSERT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
    // Each entry holds one call of SetScrollParams in the order maximum, page, small step, large
    // step, so the tests can see both the values and how often they are sent.
    std::vector<std::array<int, 4>> scrolls;
    TPreviewRequest request = Request("This is looking good!", 400, 120);
    request.TextSize = 20;
    request.ImageHeight = 120;
    request.SetScrollParams = [&](int aMax, int aPage, int aSmall, int aLarge) {
        scrolls.push_back({aMax, aPage, aSmall, aLarge});
        return 0;
    };
    QImage image;
    EXPECT_EQ(controller.RenderPreview(image, request), 1);
    EXPECT_EQ(image.size(), QSize(400, 120));
    EXPECT_GT(InkedPixels(image), 300) << "the glyphs are drawn in the foreground colour";
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls.back(), (std::array<int, 4>{1, 1, 1, 1})) << "one line fits: the bar is disabled";

    request.Text.clear();
    // The records are cleared before each drawing, so that the values examined belong to that
    // drawing alone.
    scrolls.clear();
    controller.RenderPreview(image, request);
    EXPECT_EQ(InkedPixels(image), 0) << "an empty text draws only the background";
    // The scroll callback is called for an empty text too. Without that call the bar would keep
    // the range of the text shown before.
    EXPECT_EQ(scrolls.back(), (std::array<int, 4>{1, 1, 1, 1}));

    // Too many lines: the bar covers the lines that do not fit plus one image height.
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "looking good ";
    request.Text = words;
    scrolls.clear();
    const int lines = controller.RenderPreview(image, request);
    // 60 repeats of 13 characters are 780 characters, which wrap at a width of 400. More than
    // three lines are needed for the image of 120 pixels to overflow.
    ASSERT_GT(lines, 3);
    ASSERT_EQ(scrolls.size(), 1u);
    const auto [max, page, small, large] = scrolls.back();
    // The small step is the height of one line, and the division drops a line that fits only in
    // part. With a step of 30 and a vertical margin of 4, for example, (120 - 8) / 30 gives 3
    // visible lines.
    const int visible = (120 - 2 * TSampleController::PreviewMargins(20, 96).Vertical) / small;
    // With the same numbers and 10 lines the maximum would be 7 * 30 + 120 - 1 = 329. The 1 is
    // taken off because the maximum is the last position itself, not the count of positions.
    EXPECT_EQ(max, (lines - visible) * small + 120 - 1);
    EXPECT_EQ(page, 120);
    EXPECT_EQ(large, 120);
}

TEST(SampleController, APreviewTextIsCutToItsFirst5000CodeUnits) {
    EXPECT_EQ(TSampleController::PreviewTextUnits(std::string(6000, 'a')).size(), 5000u);
    // U+1F600 is two code units.
    std::string emoji;
    for (int i = 0; i < 3000; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // 3000 emoji are 6000 code units, of which 5000 remain. That is 2500 whole characters, so the
    // even limit splits no surrogate pair here.
    EXPECT_EQ(TSampleController::PreviewTextUnits(emoji).size(), 5000u);

    TLoadedController loaded(ReadBytes(kSans));
    TPreviewRequest request = Request("", 300, 2000);
    request.TextSize = 6;
    // Draws a text of exactly the given length and returns its line count. The words are short and
    // separated by spaces, so lines can break close to the edge and extra text shows up as extra
    // lines.
    auto linesOf = [&](int aLength) {
        std::string text;
        for (int i = 0; static_cast<int>(text.size()) < aLength; ++i)
            text += "abcd ";
        request.Text = text.substr(0, size_t(aLength));
        QImage image;
        return loaded.Controller.RenderPreview(image, request);
    };
    const int at5000 = linesOf(5000);
    // Several lines are needed for the next check to mean anything. If all the text fitted on one
    // line, 6000 and 5000 characters would agree even without the limit.
    EXPECT_GT(at5000, 5);
    EXPECT_EQ(linesOf(6000), at5000) << "nothing after the 5000th unit is laid out";
}

TEST(SampleController, NamedInstancesFollowTheAxesOfAVariableFont) {
    // The path of this test font comes in as a macro instead of a constant in this file.
    TLoadedController loaded(ReadBytes(PANEL_VAR_FONT));
    TSampleController& controller = loaded.Controller;
    ASSERT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
    const std::vector<std::string> names = controller.InstanceNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "Bold");
    EXPECT_EQ(controller.InitialInstance(), 0) << "the default instance";
    // The same bytes with another subfamily name: the name in the summary picks the instance, and
    // the default instance is used when no name matches.
    TLoadedController bold(ReadBytes(PANEL_VAR_FONT), "Bold");
    EXPECT_EQ(bold.Controller.InitialInstance(), 1) << "the selected subfamily's instance";

    const fontengine::TVarCoordinates coordinates = controller.SelectInstance(1);
    ASSERT_FALSE(coordinates.empty());
    ASSERT_NE(controller.BaseLayerInstance().Layer(), nullptr);
    // The coordinates that SelectInstance returned lead back to index 1. The panel depends on this
    // round trip to keep its instance box in step with the sliders.
    EXPECT_EQ(controller.CoordinatesChanged(coordinates), 1);
    fontengine::TVarCoordinates between = coordinates;
    // 50 units off on the first axis matches no named instance. The answer -1 is not an error: the
    // position is valid, and the drawing below uses it.
    between[0] -= 50;
    EXPECT_EQ(controller.CoordinatesChanged(between), -1) << "<custom>";
    QImage image;
    EXPECT_GT(controller.RenderPreview(image, Request("Hi", 200, 80)), 0);
    EXPECT_EQ(controller.LoadedFontStatus(), lfsFontLoaded) << "an interpolated instance draws";
}

// Each named instance and slider position draws the glyphs of its own location: Bold the bold
// master's own layers, SemiBold and the positions between interpolated ones. Sliding back and
// forth leaves nothing behind in the font but one interpolator per glyph.
TEST(SampleController, InstancesDrawTheirOwnOutlinesAndWidths) {
    TLoadedController loaded(ReadBytes(PANEL_INSTANCES_FONT));
    TSampleController& controller = loaded.Controller;
    ASSERT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
    ASSERT_EQ(controller.InstanceNames(), (std::vector<std::string>{"Regular", "SemiBold", "Bold"}));
    TPreviewRequest request = Request("AAAA", 400, 100);
    request.TextSize = 40;
    // Draws with whatever instance or slider position is set at the time and returns the amount of
    // ink. The text has to stay on one line, or the amounts could not be compared.
    auto ink = [&] {
        QImage image;
        EXPECT_EQ(controller.RenderPreview(image, request), 1);
        return InkedPixels(image);
    };
    controller.SelectInstance(0);
    const int regular = ink();
    controller.SelectInstance(1);
    const int semiBold = ink();
    controller.SelectInstance(2);
    const int bold = ink();
    // Strictly growing ink shows that SemiBold has outlines of its own. If it were drawn with a
    // neighbouring master, one of the two comparisons would be an equality.
    EXPECT_GT(semiBold, regular);
    EXPECT_GT(bold, semiBold);

    // Bold was selected last, so this is its layer. The test reads it before the sliders move the
    // position on.
    const fontengine::TBaseLayer* layer = controller.BaseLayerInstance().Layer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->IsMaster()) << "Bold lies on the bold master";
    fontengine::TGlyphLayers& layers = controller.FontContainer()->Glyph(1).Layers();
    // The pointers are compared, not the outlines: on a master's location the glyph must hand out
    // the master's own layer and not an interpolated copy.
    EXPECT_EQ(layers.InstanceNeededEx(layer)->Layer(), layers.FindByMaster(&layer->AsMaster()));

    const int count = layers.Count();
    // 500 lies between the masters, so drawing there forces the glyph to create its interpolator.
    // The address is remembered for the comparison after the loop.
    controller.CoordinatesChanged({500});
    ink();
    const auto* interpolator = layers.Interpolator();
    ASSERT_NE(interpolator, nullptr);
    // 61 positions are drawn, both ends included. If each one added a layer or replaced the
    // interpolator, the count or the address below would differ.
    for (int weight = 400; weight <= 700; weight += 5) {
        controller.CoordinatesChanged({float(weight)});
        ink();
    }
    EXPECT_EQ(layers.Interpolator(), interpolator);
    EXPECT_EQ(layers.Count(), count);
    EXPECT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
}

// A variable font whose rvrn feature variation swaps a for the wider a.alt from wght 550 and whose
// MVAR grows the line from 1000 units (400) to 1300 (700): the panel draws the swap past the
// threshold and spaces its lines as the slider goes.
TEST(SampleController, FeatureVariationsAndLineMetricsFollowTheSliders) {
    TLoadedController loaded(ReadBytes(PANEL_FEATVAR_FONT));
    TSampleController& controller = loaded.Controller;
    ASSERT_EQ(controller.LoadedFontStatus(), lfsFontLoaded);
    ASSERT_TRUE(controller.OpenTypeDesignerLayoutMode);
    // The line break is there to give two lines, so that the distance between them can be measured
    // in the image.
    TPreviewRequest request = Request("a\na", 300, 300);
    request.TextSize = 72;
    struct TDrawn {
        int Ink = 0, LineStep = 0;
    };
    // Sets the weight, draws, and measures two things in the image: the amount of ink, which shows
    // which glyph was used, and the distance between the lines.
    auto draw = [&](float aWeight) {
        controller.CoordinatesChanged({aWeight});
        QImage image;
        EXPECT_EQ(controller.RenderPreview(image, request), 2);
        TDrawn drawn;
        drawn.Ink = InkedPixels(image);
        // The first inked row of each line.
        std::vector<int> tops;
        bool inked = false;
        // A line starts where an inked row follows a blank one. A glyph with a horizontal gap
        // would count as two lines, which is why the number of starts is checked below.
        for (int y = 0; y < image.height(); ++y) {
            bool row = false;
            for (int x = 0; x < image.width() && !row; ++x)
                row = qGray(image.pixel(x, y)) < 128;
            if (row && !inked) tops.push_back(y);
            inked = row;
        }
        EXPECT_EQ(tops.size(), 2u) << aWeight;
        // The step stays 0 if two lines were not found. The test then fails on the numbers instead
        // of reading past the end of the list.
        if (tops.size() == 2) drawn.LineStep = tops[1] - tops[0];
        return drawn;
    };
    // 549 and 551 lie just on either side of the threshold, so the difference in ink between them
    // comes from the swap and hardly from the weight.
    const TDrawn regular = draw(400), before = draw(549), after = draw(551), middle = draw(550),
                 bold = draw(700);
    // a.alt is 800 units wide against a's 500 or so.
    EXPECT_GT(after.Ink, before.Ink * 3 / 2);
    EXPECT_EQ(middle.Ink, after.Ink) << "the threshold itself swaps";
    // Weight 400 draws the same plain glyph as 549. It may differ a little through the weight, but
    // it must not have the ink of the wider one.
    EXPECT_LT(regular.Ink, before.Ink * 11 / 10);
    // 72 points at 96 pixels an inch make a unit 0.096 pixels: 96, 110.4 and 124.8 pixels a line.
    EXPECT_NEAR(regular.LineStep, 96, 1);
    // 550 is halfway from 400 to 700, so the line is 1000 + 150 = 1150 units high, and 1150 *
    // 0.096 = 110.4. The tolerance of 1 covers the rounding to whole pixels.
    EXPECT_NEAR(middle.LineStep, 110, 1);
    EXPECT_NEAR(bold.LineStep, 125, 1);
}

TEST(SampleController, AHostileFontFailsToLoadOrToDrawButNeverBringsThePanelDown) {
    const std::string sans = ReadBytes(kSans);
    // Finds the head table in the font's table directory. The count of tables is at byte 4, the
    // records of 16 bytes start at byte 12, and each holds the table's offset 8 bytes in. Numbers
    // are big-endian, and the bytes are read as unsigned, because a signed char would spoil the
    // higher bits. 0 means not found; no table can start there, since the header does.
    auto headOffset = [&]() -> size_t {
        const size_t tables = size_t(uint8_t(sans[4])) << 8 | uint8_t(sans[5]);
        for (size_t i = 0; i < tables; ++i)
            if (sans.compare(12 + 16 * i, 4, "head") == 0) {
                const auto* p = reinterpret_cast<const uint8_t*>(sans.data() + 12 + 16 * i + 8);
                return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
            }
        return 0;
    };
    std::string noUnits = sans;
    const size_t head = headOffset();
    ASSERT_GT(head, 0u);
    noUnits[head + 18] = noUnits[head + 19] = '\0'; // unitsPerEm 0
    // The flag says whether the font has to be refused. Zero units per em must end as invalid;
    // half a file may load or fail, as long as the status is one of the two final ones.
    const std::pair<std::string, bool> fonts[] = {{noUnits, true}, {sans.substr(0, sans.size() / 2), false}};
    for (const auto& [bytes, mustFail] : fonts) {
        TLoadedController loaded(bytes);
        TSampleController& controller = loaded.Controller;
        ASSERT_NE(controller.LoadedFontStatus(), lfsFontLoading);
        QImage image;
        // The status is read after drawing, because a font can get through the import and fail
        // only when it is scaled or drawn. The line count does not matter here.
        controller.RenderPreview(image, Request("Hostile bytes", 300, 100));
        const TLoadedFontStatus status = controller.LoadedFontStatus();
        EXPECT_TRUE(status == lfsFontLoaded || status == lfsFontInvalid);
        if (mustFail) {
            EXPECT_EQ(status, lfsFontInvalid) << "no scale without units per em";
        }
    }
}
