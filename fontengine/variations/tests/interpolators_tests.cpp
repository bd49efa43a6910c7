/*
 * Checks how metrics are interpolated between font masters, which masters contribute variation
 * headers, and how metric value records are sorted. The fixture sets up two axes and a default
 * master; a test adds masters at other locations and changes their metrics. An interpolator then
 * turns the differences from the default master into headers in Prepare, which has to run before
 * Generate fills a metrics object for its location.
 */
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/interpolators.h"
#include "fontengine/variations/variationaxes.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// The masters are constructed from the axes, so the axes member must stay declared before them.
// With a range of -1, 0, 1 on both axes, user values and normalised values are the same numbers.
struct TMetricsFixture : ::testing::Test {
    TVariationAxes axes;
    TFontMasters masters{axes};
    TMetricsFixture() {
        for (const char* tag : {"wght", "wdth"}) {
            TVariationAxis& axis = axes.AddVariationAxis();
            axis.AxisTag = tag;
            axis.minValue = -1, axis.defaultValue = 0, axis.maxValue = 1;
        }
        TFontMaster& regular = masters.AddDefault();
        regular.Metrics().f_xhgt = 500;
        regular.MetricsEx().fAscender = 800;
    }
};

} // namespace

// Sums of scaled deltas round once, halves to even: x height +1 at the bold master is +0.5 at the
// midpoint (nothing), +3 there is +1.5 (+2). The ascender rounds the same way; the italic angle
// takes its sum unrounded.
TEST_F(TMetricsFixture, MetricSumsRoundHalvesToEven) {
    TFontMaster& bold = masters.ForceMaster({1, 0});
    // Copying the default first leaves just the differences set below: x height 501 - 500 = 1 and
    // cap height 3 - 0 = 3.
    bold.Metrics().Assign(masters.DefaultMaster()->Metrics());
    bold.Metrics().f_xhgt = 501;
    bold.Metrics().f_cpht = 3;
    bold.MetricsEx().fAscender = 805;
    bold.MetricsEx().fLineGap = 7;
    bold.MetricsEx().fItalicAngle = -3;

    TFontMetricsInterpolator metrics(axes, masters);
    metrics.Prepare();
    EXPECT_TRUE(metrics.HasVariableMetrics());
    TVariationMetricsInterpolated half(TVarTuple{0.5, 0});
    metrics.Generate(half);
    EXPECT_EQ(half.f_xhgt, 500);
    EXPECT_EQ(half.f_cpht, 2);

    TFontMetricsExInterpolator extended(axes, masters);
    extended.Prepare();
    // One master apart from the default gives one header, which carries the deltas of its extended
    // metrics.
    ASSERT_EQ(extended.Headers().Count(), 1);
    TVariationMetricsExInterpolated at(TVarTuple{0.5, 0});
    extended.Generate(at);
    EXPECT_EQ(at.fAscender, 802); // 2.5 -> 2
    EXPECT_EQ(at.fLineGap, 4);    // 3.5 -> 4
    EXPECT_DOUBLE_EQ(at.fItalicAngle, -1.5);
}

TEST_F(TMetricsFixture, MastersWithoutVariationAndIntermediateMastersMakeNoHeaders) {
    TFontMaster& same = masters.ForceMaster({1, 0});
    // Both sets of metrics are copied, so this master's deltas are zero and neither interpolator
    // has anything to store for it.
    same.Metrics().Assign(masters.DefaultMaster()->Metrics());
    same.MetricsEx().Assign(masters.DefaultMaster()->MetricsEx());
    TFontMaster& corner = masters.ForceMaster({0.5, 0.5});
    ASSERT_EQ(corner.LayerType(), TLayerType::ltIntermediateMaster);
    // The ascender differs from the default 800 by 100, so it is the intermediate layer type that
    // keeps this master out of the headers.
    corner.MetricsEx().fAscender = 900;
    TFontMetricsInterpolator metrics(axes, masters);
    metrics.Prepare();
    EXPECT_FALSE(metrics.HasVariableMetrics());
    TFontMetricsExInterpolator extended(axes, masters);
    extended.Prepare();
    EXPECT_EQ(extended.Headers().Count(), 0);

    TFontMetricsExHeader tiny(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr);
    // Deltas need not be exactly zero to be dropped: 0.00005 and -0.0001 still count as nothing.
    tiny.fDeltas = {0.00005f, -0.0001f, 0, 0};
    EXPECT_TRUE(tiny.Useless());
}

TEST(MVValueRecords, SortByTagPutsTagsInByteOrder) {
    TMVValueRecords records;
    for (const char* tag : {"xhgt", "hasc", "cpht", "gsp0"}) {
        records.push_back(std::make_unique<TMVValueRecord>());
        records.back()->valueTag = tag;
    }
    // The four tags differ in their first byte, and c, g, h, x is the expected order.
    records.SortByTag();
    std::string order;
    for (const auto& record : records)
        order += record->valueTag + " ";
    EXPECT_EQ(order, "cpht gsp0 hasc xhgt ");
}
