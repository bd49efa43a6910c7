// The sample panel keeps its options and sample texts in the service's settings store: tested
// against the real corvane in a process of its own.
#include "app/preview/panels/samplecontroller.h"

#include "app/client/settings.h"
#include "app/client/testing/realservice.h"
#include "paneltestapp.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

// Starts the widget application before the base fixture's set-up, so anything that set-up or a
// test body makes already finds one.
class SampleSettings : public app::testing::TClientServiceTest {
protected:
    void SetUp() override {
        app::testing::EnsurePanelApplication();
        TClientServiceTest::SetUp();
    }
};

} // namespace

// Three controllers share one settings store: fresh reads it before anything is written, writer
// changes and saves the values, and reader must get them back from the store alone.
TEST_F(SampleSettings, DefaultsThenARoundTripOfEveryValueAndTheSamples) {
    TSampleController fresh(&Settings());
    ASSERT_TRUE(fresh.LoadSettings());
    EXPECT_EQ(fresh.SampleTextSize(), 20);
    EXPECT_EQ(fresh.Alignment, 0);
    EXPECT_EQ(fresh.Foreground, clBlack);
    EXPECT_EQ(fresh.Background, TSampleController::kDefaultBackground);
    EXPECT_FALSE(fresh.RightToLeft);
    EXPECT_TRUE(fresh.OTLFMode);
    EXPECT_EQ(fresh.PreviewText, "This is looking good!");
    EXPECT_GT(fresh.Samples().Count(), 0) << "the built-in samples";

    // Goes straight into the store before writer loads. The stored 1 is not the quality itself:
    // reader turns it into NONANTIALIASED_QUALITY.
    Settings().WriteInteger("appearance", "previewquality", 1);
    TSampleController writer(&Settings());
    ASSERT_TRUE(writer.LoadSettings());
    writer.SetSampleTextSize(48);
    writer.Alignment = 2;
    writer.Foreground = 0x00336699;
    writer.Background = 0x00FFEEDD;
    writer.RightToLeft = true;
    writer.OTLFMode = false;
    writer.PreviewText = "Hamburgefonstiv";
    // The title is cut from the start of the text. The twentieth character here is a space, so the
    // expected title is the 19 characters before it.
    writer.AddToTextSamples("A sample of my own, longer than twenty");
    ASSERT_TRUE(writer.SaveSettings());

    TSampleController reader(&Settings());
    ASSERT_TRUE(reader.LoadSettings());
    EXPECT_EQ(reader.PreviewQuality, int(NONANTIALIASED_QUALITY));
    EXPECT_EQ(reader.SampleTextSize(), 48);
    EXPECT_EQ(reader.Alignment, 2);
    EXPECT_EQ(reader.Foreground, 0x00336699u);
    EXPECT_EQ(reader.Background, 0x00FFEEDDu);
    EXPECT_TRUE(reader.RightToLeft);
    EXPECT_FALSE(reader.OTLFMode);
    EXPECT_EQ(reader.PreviewText, "Hamburgefonstiv");
    ASSERT_EQ(reader.Samples().Count(), writer.Samples().Count());
    // The added sample goes to the end of the list and becomes the selected one, and that
    // selection is stored too.
    EXPECT_EQ(reader.Samples().ItemIndex(), writer.Samples().Count() - 1);
    EXPECT_EQ(reader.Samples().CurrentTitle(), "A sample of my own,");
    EXPECT_FALSE(Settings().ReadString("samples", "data2", "").empty()) << "kept as Base64 in \"data2\"";

    // A stored size outside the range comes back clamped.
    Settings().WriteInteger("samplepanel", "textsize", 500);
    // Loading again into the same controller replaces its 48 with the stored 500, brought down to
    // 128.
    ASSERT_TRUE(reader.LoadSettings());
    EXPECT_EQ(reader.SampleTextSize(), 128);
}

TEST_F(SampleSettings, TheOlderSamplesKeyIsReadWhenTheNewOneIsEmpty) {
    TSampleList legacy;
    legacy.Add(std::make_unique<TTextSample>("Old one", "Text kept by an older version"));
    legacy.SetItemIndex(0);
    // Emptied explicitly, because the older key is expected to count only while this one holds
    // nothing.
    Settings().WriteString("samples", "data2", "");
    Settings().WriteString("samples", "data", legacy.Serialize());
    TSampleController controller(&Settings());
    ASSERT_TRUE(controller.LoadSettings());
    // Exactly one: the built-in samples are not mixed into a stored list.
    ASSERT_EQ(controller.Samples().Count(), 1);
    EXPECT_EQ(controller.Samples().TextSample(0).Title(), "Old one");
    EXPECT_EQ(controller.Samples().CurrentText(), "Text kept by an older version");

    // Saving writes the new key, which wins from then on.
    controller.AddToTextSamples("Second");
    // There is no SaveSettings call before this, so a count of 2 depends on AddToTextSamples
    // storing the list itself. Reading the older key again would give 1.
    TSampleController reader(&Settings());
    ASSERT_TRUE(reader.LoadSettings());
    EXPECT_EQ(reader.Samples().Count(), 2);
}
