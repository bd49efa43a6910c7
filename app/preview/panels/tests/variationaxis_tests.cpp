/*
 * Checks the slider arithmetic for a variation axis, then a box that shows a row with a label,
 * slider and number field for each axis. Sliders hold whole numbers, so an axis value is
 * multiplied by a factor on the way in and divided by it on the way out. Locations go in through
 * SetData, which reports nothing; a change made in a row comes out through OnCoordinatesChanged
 * with the values of all rows. The update status separates the two directions and keeps a report
 * from starting another update.
 */
#include "app/preview/panels/variationaxis.h"
#include "app/ui/tests/widgettestapp.h"
#include "fontengine/variations/variationaxes.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

using namespace app;
using namespace fontengine;

namespace {

TVariationAxis& AddAxis(TVariationAxes& aAxes, const char* aTag, const char* aName, double aMin, double aDef,
                        double aMax) {
    TVariationAxis& axis = aAxes.AddVariationAxis();
    axis.AxisTag = aTag;
    axis.Names.ForceName(1033, aName);
    axis.minValue = aMin, axis.defaultValue = aDef, axis.maxValue = aMax;
    return axis;
}

// The application base comes first because bases are built in order and before members, and box is
// a widget that needs a running application. The axes are declared before box, so they outlive it.
struct VariationBox : TWidgetTestAppFirst, ::testing::Test {
    TVariationAxes axes;
    TVariationBox box;
    std::vector<TVarCoordinates> reports;

    VariationBox() {
        AddAxis(axes, "wght", "Weight", 100, 400, 900);
        AddAxis(axes, "opsz", "Optical size", 8, 12, 144);
        AddAxis(axes, "ital", "Italic", 0, 0, 1);
        box.resize(400, 300);
        box.OnCoordinatesChanged = [this](void*, const TVarCoordinates& aCoordinates) {
            reports.push_back(aCoordinates);
        };
    }
};

} // namespace

TEST(VariationSliderScale, StepsRangeAndSizesFollowTheAxisSpan) {
    // The expected numbers follow from the span. For 8 to 144 the factor is 10, giving positions
    // 80 to 1440; a page is a tenth of those 1360 steps, 136, and a line a hundredth, 13.6 cut to
    // 13. Very short or empty spans therefore get steps of 0.
    const struct {
        double min, max;
        int factor, low, high, line, page;
    } cases[] = {
        {8, 144, 10, 80, 1440, 13, 136},
        {0, 1, 1000, 0, 1000, 10, 100},
        {100, 900, 1, 100, 900, 8, 80},
        {0, 0.001, 1000, 0, 1, 0, 0},
        {-1.25, 1.25, 1000, -1250, 1250, 25, 250},
        {5, 5, 1000, 5000, 5000, 0, 0},
    };
    for (const auto& c : cases) {
        const TVariationSliderScale scale = TVariationSliderScale::ForRange(c.min, c.max);
        EXPECT_EQ(scale.Factor, c.factor) << c.min << ".." << c.max;
        EXPECT_EQ(scale.Low, c.low) << c.min << ".." << c.max;
        EXPECT_EQ(scale.High, c.high) << c.min << ".." << c.max;
        EXPECT_EQ(scale.LineSize, c.line) << c.min << ".." << c.max;
        EXPECT_EQ(scale.PageSize, c.page) << c.min << ".." << c.max;
    }
    const TVariationSliderScale unit = TVariationSliderScale::ForRange(0, 1);
    EXPECT_EQ(unit.PositionOf(0.25), 250);
    // With a factor of 1 a half cannot be kept: 2.5 lands on 2, not 3.
    EXPECT_EQ(TVariationSliderScale::ForRange(0, 1000).PositionOf(2.5), 2);
}

TEST_F(VariationBox, ShowsOneRowPerUsedAxisAndReusesRows) {
    box.SetData(TVarCoordinates{400, 12, 0.25f}, &axes);
    ASSERT_EQ(box.RowCount(), 3);
    EXPECT_EQ(box.MainPanel()->height(), 3 * box.Scaled(52));
    TVariationPanel& opsz = *box.Row(1);
    EXPECT_EQ(opsz.Label()->text().toStdString(), "Optical size [8 - 144] (12)");
    EXPECT_EQ(box.Row(0)->Label()->text().toStdString(), "Weight [100 - 900] (400)");
    EXPECT_EQ(opsz.Factor(), 10);
    EXPECT_EQ(opsz.Trackbar()->minimum(), 80);
    EXPECT_EQ(opsz.Trackbar()->maximum(), 1440);
    EXPECT_EQ(opsz.Trackbar()->singleStep(), 13);
    EXPECT_EQ(opsz.Trackbar()->pageStep(), 136);
    // The third axis spans 0 to 1, so its factor is 1000 and 0.25 sits at 250.
    EXPECT_EQ(box.Row(2)->Trackbar()->value(), 250);
    EXPECT_TRUE(reports.empty());

    // A font with one used axis: one row shown, the others hidden and kept.
    TVariationAxes one;
    AddAxis(one, "wdth", "Width", 50, 100, 200);
    // A TVarTuple holds normalised coordinates, unlike the axis units of TVarCoordinates: 0.5 is
    // halfway from the default 100 to the maximum 200, hence 150 in the field.
    box.SetData(TVarTuple{0.5}, &one);
    EXPECT_EQ(box.RowCount(), 3);
    EXPECT_FALSE(box.Row(0)->isHidden());
    EXPECT_TRUE(box.Row(1)->isHidden());
    EXPECT_TRUE(box.Row(2)->isHidden());
    EXPECT_EQ(box.Row(0)->Edit()->value(), 150);
    EXPECT_EQ(box.MainPanel()->height(), box.Scaled(52));
    box.HideData();
    EXPECT_EQ(box.MainPanel()->height(), 0);
    box.SetData(TVarTuple{0}, &one);
    EXPECT_EQ(box.MainPanel()->height(), box.Scaled(52));
    // Without axes there is nothing to show, and the panel closes up just as after HideData.
    box.SetData(TVarCoordinates{}, nullptr);
    EXPECT_EQ(box.MainPanel()->height(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(VariationBox, UserChangesReportEveryRowsValue) {
    box.SetData(TVarCoordinates{400, 12, 0}, &axes);
    // Position 1234 divided by the factor 10 is 123.4. The number field follows the slider, yet
    // that must not count as a second change.
    box.Row(1)->Trackbar()->setValue(1234);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (TVarCoordinates{400, 123.4f, 0}));
    EXPECT_DOUBLE_EQ(box.Row(1)->Edit()->value(), 123.4);
    // Setting the position it already has is no change, so no report follows.
    box.Row(1)->Trackbar()->setValue(1234);
    EXPECT_EQ(reports.size(), 1u);

    // A typed value beyond the axis is reported as typed; the slider stops at its end.
    box.Row(0)->Edit()->setValue(1000.5);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], (TVarCoordinates{1000.5f, 123.4f, 0}));
    // The slider stopping at 900 must not feed back into the field, or the typed 1000.5 would be
    // lost.
    EXPECT_EQ(box.Row(0)->Trackbar()->value(), 900);
    EXPECT_EQ(box.UpdateStatus(), TUpdateStatus::usIdle);
}

TEST_F(VariationBox, ALocationSetFromInsideTheReportChangesNothing) {
    box.SetData(TVarCoordinates{400, 12, 0}, &axes);
    box.OnCoordinatesChanged = [this](void*, const TVarCoordinates& aCoordinates) {
        reports.push_back(aCoordinates);
        EXPECT_EQ(box.UpdateStatus(), TUpdateStatus::usUpdatingValues);
        // Ignored because the box is still updating: the rows keep 700, 12 and 0 rather than
        // taking 100, 8 and 1, and no second report is made.
        box.SetData(TVarCoordinates{100, 8, 1}, &axes);
    };
    box.Row(0)->Trackbar()->setValue(700);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(box.Row(0)->Edit()->value(), 700);
    EXPECT_EQ(box.Row(1)->Edit()->value(), 12);
    EXPECT_EQ(box.Row(2)->Trackbar()->value(), 0);
    EXPECT_EQ(box.UpdateStatus(), TUpdateStatus::usIdle);
    // A bad coordinate list fails without leaving the box busy.
    EXPECT_THROW(box.SetData(TVarCoordinates{400}, &axes), EArgumentOutOfRangeException);
    EXPECT_EQ(box.UpdateStatus(), TUpdateStatus::usIdle);
}
