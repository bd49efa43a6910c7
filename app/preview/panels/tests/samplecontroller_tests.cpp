// The sample panel's rules without a display: sizes, sample editing, the selected font and the
// mode toggle.
#include "app/preview/panels/samplecontroller.h"

#include "app/fontlist/basicfontinfo.h"
#include "service/payloads/fontsummary.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace app;

namespace {

std::unique_ptr<service::TFontSummary> Summary(service::TFontType aType, bool aVariable, bool aWithBytes) {
    auto summary = std::make_unique<service::TFontSummary>();
    auto info = std::make_unique<service::TFontInformation>();
    info->fFontType = aType;
    info->fVariation = aVariable ? 'Y' : 'N';
    info->fFullFontName = "Sample Sans Bold Italic";
    info->fFamily = "Sample Sans";
    info->fSubFamilyPref = "Bold Italic";
    info->fWeight = 700;
    info->fItalic = 'Y';
    info->fSymbol = 'N';
    summary->SetFontInfo(std::move(info));
    summary->FontStatus.Loaded = true;
    if (aWithBytes) summary->ResBlob1 = {0, 1, 0, 0, 42};
    return summary;
}

} // namespace

TEST(SampleController, TextSizesAreClampedWhetherTypedOrWheeled) {
    const std::pair<const char*, int> typed[] = {
        {"3", 6}, {"500", 128}, {"14", 14}, {"6", 6}, {"128", 128}, {"0", 6}, {"99999999999999999999999", 128}};
    for (const auto& [text, size] : typed) {
        TSampleController controller;
        controller.ApplySizeText(text);
        EXPECT_EQ(controller.SampleTextSize(), size) << text;
    }
    TSampleController controller;
    controller.SetSampleTextSize(30);
    controller.ApplySizeText("");
    EXPECT_EQ(controller.SampleTextSize(), 30) << "an empty box keeps the size";
    controller.SetSampleTextSize(128);
    controller.WheelSize(true);
    EXPECT_EQ(controller.SampleTextSize(), 128);
    controller.WheelSize(false);
    EXPECT_EQ(controller.SampleTextSize(), 127);
    controller.SetSampleTextSize(6);
    controller.WheelSize(false);
    EXPECT_EQ(controller.SampleTextSize(), 6);
    for (char32_t key : {U'0', U'9', char32_t(8), char32_t(9)})
        EXPECT_TRUE(TSampleController::SizeKeyAllowed(key));
    for (char32_t key : {U'a', U'-', U'.', U' ', char32_t(22)})
        EXPECT_FALSE(TSampleController::SizeKeyAllowed(key));
}

TEST(SampleController, EditingASelectedSampleDeselectsItAndMarksTheTitle) {
    TSampleController controller;
    controller.Samples().RestoreDefaults();
    ASSERT_GE(controller.Samples().Count(), 2);
    ASSERT_TRUE(controller.SelectSample(1));
    const std::string title = controller.Samples().TextSample(1).Title();
    const std::string text = controller.Samples().TextSample(1).Text();
    EXPECT_EQ(controller.Samples().CurrentText(), text);

    EXPECT_FALSE(controller.MemoChanged(text)) << "the same text is still the saved sample";
    EXPECT_EQ(controller.Samples().ItemIndex(), 1);

    EXPECT_TRUE(controller.MemoChanged(text + "!"));
    EXPECT_EQ(controller.Samples().ItemIndex(), -1);
    EXPECT_EQ(controller.Samples().CurrentTitle(), title + " *");
    EXPECT_EQ(controller.Samples().CurrentText(), text + "!");
    EXPECT_EQ(controller.Samples().TextSample(1).Text(), text) << "the saved sample is unchanged";

    // Without a current sample an edit only follows the text.
    EXPECT_FALSE(controller.MemoChanged("other"));
    EXPECT_EQ(controller.Samples().CurrentText(), "other");
    EXPECT_EQ(controller.Samples().CurrentTitle(), title + " *");

    TSampleController empty;
    empty.Samples().Clear();
    EXPECT_FALSE(empty.SelectSample(0)) << "no samples: nothing to select";
}

TEST(SampleController, ANewSampleIsTitledWithItsFirstTwentyCharactersTrimmed) {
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
    const int before = controller.Samples().Count();
    controller.AddToTextSamples("  The quick brown fox jumps");
    ASSERT_EQ(controller.Samples().Count(), before + 1);
    EXPECT_EQ(controller.Samples().ItemIndex(), before);
    EXPECT_EQ(controller.Samples().CurrentTitle(), "The quick brown fo");
    EXPECT_EQ(controller.Samples().CurrentText(), "  The quick brown fox jumps");
}

TEST(SampleController, SelectedFontGivesNamesStyleAndTheBytesTheOpenTypeModeCanRead) {
    TSampleController controller;
    auto summary = Summary(service::ftOpenTypeTT, false, true);
    controller.SelectedFontReady(summary.get(), 7, fsAvailable, "TMP7R1", nullptr);
    EXPECT_EQ(controller.FullNameLoad(), "TMP7R1");
    EXPECT_EQ(controller.FullFontName(), "Sample Sans Bold Italic");
    EXPECT_EQ(controller.FontFamily(), "Sample Sans");
    EXPECT_EQ(controller.FontSubFamily(), "Bold Italic");
    EXPECT_EQ(controller.FontStyle(), fsBold | fsItalic);
    EXPECT_EQ(controller.FontWeight(), 700);
    EXPECT_TRUE(controller.FontItalic());
    EXPECT_TRUE(controller.FontStatusLoaded());
    EXPECT_FALSE(controller.IsSymbol());
    EXPECT_EQ(controller.FontStream().size(), 5u);
    EXPECT_TRUE(controller.MemoShowsFont());

    // Which fonts leave bytes for the OpenType preview.
    struct TCase {
        service::TFontType Type;
        bool Variable, Bytes, Expected;
    };
    const TCase cases[] = {
        {service::ftTrueType_Obsolete, false, true, true}, {service::ftOpenTypeTT, true, true, true},
        {service::ftOpenTypeCFF, false, true, true},       {service::ftOpenTypeCFF, true, true, false},
        {service::ftOpenTypeCollectionTT, false, true, false}, {service::ftPostScript, false, true, false},
        {service::ftOpenTypeTT, false, false, false},
    };
    for (const TCase& c : cases) {
        auto font = Summary(c.Type, c.Variable, c.Bytes);
        controller.SelectedFontReady(font.get(), 1, fsAvailable, "x", nullptr);
        EXPECT_EQ(!controller.FontStream().empty(), c.Expected) << int(c.Type) << " variable " << c.Variable;
    }

    controller.SelectedFontReady(nullptr, -2, fsFailed, "", nullptr);
    EXPECT_TRUE(controller.FontStream().empty()) << "a new selection drops the old bytes";
    EXPECT_FALSE(controller.MemoShowsFont());

    // A font the catalogue does not know is drawn and copied under its own full name.
    TBasicFontInfo unknown(0, -1, "Outside Serif Bold", "Outside Serif", service::ftOpenTypeTT, false, 700, false);
    controller.SelectedFontReady(nullptr, -1, fsUnknownFont, "", &unknown);
    EXPECT_TRUE(controller.MemoShowsFont());
    EXPECT_EQ(controller.FullNameLoad(), "Outside Serif Bold");
    EXPECT_EQ(controller.FullFontName(), "Outside Serif Bold");
    EXPECT_EQ(controller.FontFamily(), "Outside Serif") << "not the family of the font selected before";
    EXPECT_EQ(controller.FontStyle(), fsBold);
    EXPECT_FALSE(controller.IsSymbol());
}

TEST(SampleController, TheModeToggleIsEnabledOnlyForFontsTheOpenTypeModeCanRead) {
    TSampleController controller;
    controller.OTLFMode = true;
    EXPECT_FALSE(controller.ModeToggleEnabled()) << "without shaping the toggle stays off";
    EXPECT_FALSE(controller.ShowsOpenTypeMode());

    controller.SetOpenTypePreviewAvailable(true);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "no font selected";
    EXPECT_TRUE(controller.ShowsOpenTypeMode());

    auto readable = Summary(service::ftOpenTypeTT, false, true);
    controller.SelectedFontReady(readable.get(), 3, fsAvailable, "TMP3R1", nullptr);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "bytes are waiting";

    auto cff = Summary(service::ftOpenTypeCFF, true, true);
    controller.SelectedFontReady(cff.get(), 4, fsAvailable, "TMP4R1", nullptr);
    EXPECT_FALSE(controller.ModeToggleEnabled()) << "a variable CFF font offers no bytes";
    EXPECT_FALSE(controller.ShowsOpenTypeMode()) << "the memo shows whatever the toggle's state";

    controller.SetFontModelLoaded(true);
    EXPECT_TRUE(controller.ModeToggleEnabled()) << "a font loaded into the font model";

    controller.SelectedFontReady(nullptr, -2, fsNoFontSelected, "", nullptr);
    EXPECT_TRUE(controller.ModeToggleEnabled());
    controller.OTLFMode = false;
    EXPECT_FALSE(controller.ShowsOpenTypeMode());
}

TEST(SampleController, TheSettingsGuardKeepsReadsAndWritesApartAndRecoversFromFailures) {
    TSampleController controller;
    bool saved = true;
    EXPECT_TRUE(controller.LoadSettings([&] {
        EXPECT_EQ(controller.SettingsState(), ssLoad);
        saved = controller.SaveSettings();
        EXPECT_FALSE(controller.LoadSettings()) << "no read inside a read";
    }));
    EXPECT_FALSE(saved) << "what loading does to the controls writes nothing back";
    EXPECT_EQ(controller.SettingsState(), ssIdle);

    EXPECT_THROW(controller.LoadSettings([] { throw std::runtime_error("control failed"); }), std::runtime_error);
    EXPECT_EQ(controller.SettingsState(), ssIdle);
    EXPECT_TRUE(controller.SaveSettings());
}
