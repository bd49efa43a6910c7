/*
 * Checks how names of variation instances and style attributes enter a font's name table, and how
 * the properties of several selected objects merge into one combined value. The naming tests put
 * records into a TTableName, run AddToName on its NameList, and then read the name IDs that the
 * call stored back in the objects. The merging tests mark objects as selected, call
 * CalcCombinedProperties, and compare the result with the states for one common value, differing
 * values or no value. Instances, style attributes and axis values are built on a pointer to the
 * axes, so the axes are declared first and outlive them.
 */
#include "fontengine/charmap/tablename.h"
#include "fontengine/variations/combinedproperties.h"
#include "fontengine/variations/vardatatypes.h"
#include "fontengine/variations/variationaxes.h"

#include <gtest/gtest.h>

using namespace fontengine;
using CP = TCombinedProperty;

namespace {

// Reads from platform 3, encoding 1, the pair under which the tests also store their names. The ID
// is narrowed to 16 bits, so an unset ID of -1 would be looked up as 65535.
std::string NameAt(const TTableName& aTable, uint16_t aLanguage, int aNameID) {
    std::string text;
    aTable.GetPlatform(3, 1)->GetNameStringEx(aLanguage, uint16_t(aNameID), text);
    return text;
}

TEST(InstanceNames, IncludedInstancesStoreTheirNames) {
    TTableName table;
    table.SetNameString(3, 1, 1033, 2, "Bold");
    table.SetNameString(3, 1, 1033, 6, "Sample-Bold");
    TVariationAxes axes;
    TVarInstances instances(&axes);
    // The references stay in use while more instances are added, so AddInstance must leave the
    // earlier instances where they are.
    TVarInstance& bold = instances.AddInstance();
    bold.fInclude = true;
    bold.fStyleName.ForceName("Bold");
    bold.fNamePostScript.ForceName("Sample-Bold");
    // No record in the table reads "Light", so this instance needs a new ID. IDs below 256 are
    // reserved for predefined names, which gives the lower bound checked below. Both languages go
    // under that one ID.
    TVarInstance& light = instances.AddInstance();
    light.fInclude = true;
    light.fStyleName.ForceName("Light");
    light.fStyleName.ForceName(1031, "Leicht");
    // fInclude keeps its initial value here, which is what keeps the name out of the table.
    TVarInstance& hidden = instances.AddInstance();
    hidden.fStyleName.ForceName("Hidden");

    instances.AddToName(table.NameList());
    EXPECT_EQ(bold.SubfamilyNameID, 2); // the subfamily ID may be reused
    EXPECT_EQ(bold.PostScriptNameID, 6);
    EXPECT_GE(light.SubfamilyNameID, 256);
    EXPECT_EQ(light.PostScriptNameID, 0xFFFF); // no PostScript name
    EXPECT_EQ(NameAt(table, 1031, light.SubfamilyNameID), "Leicht");
    EXPECT_EQ(hidden.SubfamilyNameID, -1); // not written to the font
    // The PostScript name of bold alone is not enough for a yes, as light is included without one.
    EXPECT_FALSE(instances.IncludesPostScriptNames());
}

TEST(InstanceNames, StyleAttributesNameTheFallbackAndEveryValue) {
    TTableName table;
    table.SetNameString(3, 1, 1033, 1, "Sample");
    TVariationAxes axes;
    TStyleAttributes style(&axes);
    TStatAxisValue& value = style.StatAxisValues.AddStatAxisValue();
    value.ValueNames.ForceName("Regular");
    // No fallback name was set on the style, so AddToName has to supply "Regular" itself before it
    // can assign an ID.
    style.AddToName(table.NameList());
    EXPECT_EQ(style.ElidedFallbackNames.DefaultName(), "Regular");
    EXPECT_GE(style.ElidedFallbackNameID, 256);
    EXPECT_EQ(NameAt(table, 1033, style.ElidedFallbackNameID), "Regular");
    EXPECT_EQ(value.valueNameID, style.ElidedFallbackNameID); // equal names share one ID
}

TEST(InstanceNames, CombinedPropertiesOfSelectedInstances) {
    TVariationAxes axes;
    axes.AddVariationAxis().AxisTag = "wght";
    axes.AddVariationAxis().AxisTag = "wdth";
    TVarInstances instances(&axes);
    // The unselected row differs from the others in every column, so counting it by mistake would
    // turn the common weight and name into cpMultiple.
    const struct {
        bool selected;
        float wght, wdth;
        int weight, familyClass;
        const char* name;
    } rows[] = {{true, 700, 100, 700, 0x0801, "Bold"},
                {false, 300, 50, 300, 0x0105, "Light"},
                {true, 700, 75, 700, 0x0802, "Bold"}};
    for (const auto& row : rows) {
        TVarInstance& instance = instances.AddInstance();
        instance.fSelected = row.selected;
        // Coordinates follow the order in which the axes were added: weight first, then width.
        instance.fCoordinates = {row.wght, row.wdth};
        instance.fWeightClass = row.weight;
        instance.fFamilyClass = row.familyClass;
        instance.fStyleName.ForceName(row.name);
    }
    const TCombinedInstanceProperties p = instances.CalcCombinedProperties();
    ASSERT_EQ(p.fAxesLocation.size(), 2u);
    EXPECT_TRUE(p.fAxesLocation[0].Equals(700));
    EXPECT_EQ(p.fAxesLocation[1].fCombined, CP::cpMultiple);
    EXPECT_TRUE(p.fWeightClass.Equals(700));
    // The width class was not set on any row, so this is the initial value shared by both selected
    // instances.
    EXPECT_TRUE(p.fWidthClass.Equals(5));
    EXPECT_TRUE(p.fName.Equals("Bold"));
    EXPECT_EQ(p.fNamePostscript.fCombined, CP::cpSame); // both empty
    EXPECT_EQ(p.fFamilyClass.fCombined, CP::cpMultiple);
    // The family class is split into its two bytes before comparing: 0x0801 and 0x0802 agree on
    // the main class 8 but differ in the subclass, 1 against 2.
    EXPECT_TRUE(p.fFamilyClass.fMain.Equals(8));
    EXPECT_EQ(p.fFamilyClass.fSub.fCombined, CP::cpMultiple);
    EXPECT_TRUE(p.fInclude.Equals(false));

    // With no instances there is nothing to compare, and the state is cpNone, which stays distinct
    // from the cpSame of two equal empty values.
    TVarInstances none(&axes);
    EXPECT_EQ(none.CalcCombinedProperties().fWeightClass.fCombined, CP::cpNone);
}

TEST(InstanceNames, CombinedPropertiesOfSelectedAxisValues) {
    TVariationAxes axes;
    TVariationAxis& wght = axes.AddVariationAxis();
    TVariationAxis& wdth = axes.AddVariationAxis();
    // The axis indexes are assigned here. The second axis gets 1, the value expected of fAxisIndex
    // below.
    axes.RebuildIds();
    TStatAxisValues values(&axes);
    TStatAxisValue& a = values.AddStatAxisValue();
    a.format = 1;
    a.AddAxisValue(&wdth, 400);
    // Flag value 2 is the elidable bit, and bit value 1, the older sibling font, stays clear.
    a.SetFlags(2);
    TStatAxisValue& b = values.AddStatAxisValue();
    b.format = 1;
    b.AddAxisValue(&wdth, 700);
    b.SetFlags(2);
    // Its format 4 and its axis at index 0 would make both the format and the axis index differ if
    // it were counted.
    TStatAxisValue& c = values.AddStatAxisValue(); // not selected
    c.format = 4;
    c.AddAxisValue(&wght, 1);
    a.fSelected = b.fSelected = true;
    const TCombinedAxisValueProperties p = values.CalcCombinedProperties();
    EXPECT_TRUE(p.fFormat.Equals(1));
    EXPECT_TRUE(p.fAxisIndex.Equals(1));
    EXPECT_EQ(p.fValueDefault.fCombined, CP::cpMultiple);
    EXPECT_TRUE(p.fElidable.Equals(true));
    EXPECT_TRUE(p.fOlderSiblingFont.Equals(false));
}

} // namespace
