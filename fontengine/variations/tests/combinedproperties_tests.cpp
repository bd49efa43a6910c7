/*
 * Adds values one at a time to the combined-property types and checks the state they reach: none,
 * single, same or multiple. The first test drives the types directly, from plain numbers up to
 * pairs, Panose values and axis locations. The second reads the same states from
 * CalcCombinedProperties of axes and masters, where the result depends on what is selected and on
 * which masters bring metrics of their own.
 */
#include "fontengine/variations/combinedproperties.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"

#include <gtest/gtest.h>

using namespace fontengine;
using CP = TCombinedProperty;

TEST(CombinedProperties, MergesScalarsNamesPairsAndPanose) {
    TCombinedInteger integer;
    const struct {
        int32_t add;
        CP state;
        int32_t value;
    } steps[] = {{5, CP::cpSingle, 5}, {5, CP::cpSame, 5}, {6, CP::cpMultiple, 0}, {5, CP::cpMultiple, 0}};
    // The order matters: once 6 has met 5, the state stays at multiple and the value at 0, even
    // when 5 comes again.
    for (auto s : steps) {
        integer.Add(s.add);
        EXPECT_EQ(integer.fCombined, s.state);
        EXPECT_EQ(integer.fValue, s.value);
    }
    // After a mismatch 0 is a filler and not a shared value, so Equals must refuse it.
    EXPECT_FALSE(integer.Equals(0));

    TCombinedDouble real;
    real.Add(1.0);
    EXPECT_TRUE(real.Equals(1.00000001));
    // Equals forgives a difference of 0.00000001, Add does not.
    real.Add(1.00000001);
    EXPECT_EQ(real.fCombined, CP::cpMultiple);

    TCombinedString text;
    text.Add("a");
    EXPECT_FALSE(text.IgnoreUpdate(""));
    EXPECT_TRUE(text.IgnoreUpdate("a"));
    // Clearing the text counts as a change while "a" is the one value; once "b" has made the
    // values differ, an empty text is ignored.
    text.Add("b");
    EXPECT_TRUE(text.IgnoreUpdate(""));

    TSingleNameList english, both;
    english.ForceName(1033, "Weight");
    both.ForceName(1033, "Weight");
    both.ForceName(1036, "Graisse");
    TCombinedName name;
    name.Add(both);
    EXPECT_EQ(name.fCombined, CP::cpSingle);
    // The 1033 names agree; the missing 1036 entry alone makes the lists differ.
    name.Add(english);
    EXPECT_EQ(name.fCombined, CP::cpMultiple);
    EXPECT_EQ(name.fNonDefaultCount, 1);

    TCombinedPair pair;
    pair.Add(8, 1);
    pair.Add(8, 1);
    EXPECT_EQ(pair.fCombined, CP::cpSame);
    pair.Add(8, 2);
    EXPECT_EQ(pair.fCombined, CP::cpMultiple);
    EXPECT_EQ(pair.fMain.fCombined, CP::cpSame);

    TCombinedPanose panose;
    TPanose p{2, 0, 5, 3, 0, 0, 0, 0, 0, 0};
    panose.Add(p);
    EXPECT_EQ(panose.fCombined, CP::cpSame);
    EXPECT_TRUE(panose.Equals(p));
    p[2] = 7;
    panose.Add(p);
    EXPECT_EQ(panose.fCombined, CP::cpMultiple);
    EXPECT_EQ(panose.fWeight.fCombined, CP::cpMultiple);

    TAxesLocation location;
    // Index 3 on an empty list makes four entries, and the three before it stay at none.
    AddAxisValue(location, 3, 1.5);
    ASSERT_EQ(location.size(), 4u);
    EXPECT_EQ(location[0].fCombined, CP::cpNone);
    EXPECT_EQ(location[3].fCombined, CP::cpSingle);
}

TEST(CombinedProperties, SelectedAxesAndMasters) {
    TVariationAxes axes;
    for (const char* tag : {"wght", "wdth"}) {
        TVariationAxis& axis = axes.AddVariationAxis();
        axis.AxisTag = tag, axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
        axis.fSelected = true;
    }
    const TCombinedAxisProperties axisProperties = axes.CalcCombinedProperties();
    EXPECT_EQ(axisProperties.fTag.fCombined, CP::cpMultiple);
    EXPECT_EQ(axisProperties.fAxisUse.fCombined, CP::cpSame);
    EXPECT_TRUE(axisProperties.fAxisMappings.Equals(""));

    TFontMasters masters(axes);
    TFontMaster& def = masters.AddDefault();
    def.SetSelected(false);
    EXPECT_EQ(masters.CalcCombinedProperties().fAxesLocation.size(), 2u);
    EXPECT_EQ(masters.CalcCombinedProperties().fName.fCombined, CP::cpNone);
    def.Metrics().f_hcrs = 1, def.Metrics().f_hcrn = 0;
    def.Metrics().SetGasp(9, 20);
    TFontMaster& corner = masters.ForceMaster({0.5, 0.5});
    def.SetSelected(true);
    corner.SetSelected(true);
    const TCombinedMasterProperties r = masters.CalcCombinedProperties();
    EXPECT_EQ(r.fIncludeMetrics.fCombined, CP::cpMultiple);
    // The corner master is intermediate, so the default's metrics alone are merged: the state is
    // single, not same.
    EXPECT_EQ(r.fGaspRange9.fCombined, CP::cpSingle);
    EXPECT_EQ(r.fGaspRange9.fValue, 20);
    EXPECT_EQ(r.fCaretSlope.fValue, SlopeToAngle(1, 0));
    EXPECT_EQ(r.fAxesLocation[0].fCombined, CP::cpMultiple);
}
