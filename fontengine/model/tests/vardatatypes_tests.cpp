/*
 * Exercises the variation data types: axis value records, style attributes, named instances and
 * references to font masters. Most tests build a small list in memory, query it by value or
 * coordinates, then stream it out and back to compare. The axis value and style tests share a
 * fixture whose axes must outlive the objects built on them, as those refer to the axes by
 * pointer. Stream positions are set back to 0 before each load.
 */
#include "testutil.h"

#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/vardatatypes.h"
#include "fontengine/variations/variationaxes.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {
// Takes the raw 16.16 number, so a whole value has to be shifted: 350 << 16 stands for 350.
TFixedRec Fixed(int32_t aValue) {
    return TFixedRec::FromValue(aValue);
}

// Keeps a pointer to the first axis while a second is added, so the tests rely on axes staying at
// their address. The wdth axis is at index 1.
struct TAxesFixture {
    TVariationAxes axes;
    TVariationAxis* wght;
    TAxesFixture() {
        wght = &axes.AddVariationAxis();
        wght->AxisTag = "wght";
        axes.AddVariationAxis().AxisTag = "wdth";
    }
};
} // namespace

TEST(StatAxisValue, FlagsStringsAndRanges) {
    TAxesFixture f;
    TStatAxisValue value(&f.axes);
    value.SetFlags(3);
    EXPECT_EQ(value.FlagsToString(), "Older sibling & Elided");
    // Bit 4 has no text of its own, whereas 3 combines the two named bits.
    value.SetFlags(4);
    EXPECT_EQ(value.FlagsToString(), "");
    value.format = 2;
    value.AddAxisValue(f.wght, 400);
    value.rangeMinValue = Fixed(350 << 16);
    // The largest raw value marks an open upper end and prints as INF.
    value.rangeMaxValue = Fixed(0x7FFFFFFF);
    EXPECT_EQ(value.ValuesToString(), "wght 400 [350 - INF]");
    EXPECT_EQ(value.FormatToString(), "Range");
    // The smallest raw value opens the lower end, so 100 is inside although the nominal value is
    // 400; 451 still fails against the upper end of 450.
    value.rangeMinValue = Fixed(int32_t(0x80000000));
    value.rangeMaxValue = Fixed(450 << 16);
    EXPECT_TRUE(value.InRange(100));
    EXPECT_FALSE(value.InRange(451));
    TStatAxisValue one(&f.axes);
    one.format = 1;
    one.AddAxisValue(f.wght, 400);
    // Format 1 compares with a small tolerance: a difference of 0.00000005 passes, 0.001 does not.
    EXPECT_TRUE(one.InRange(400.00000005));
    EXPECT_FALSE(one.InRange(400.001));
    one.AddAxisValue(f.wght, 500);
    EXPECT_FALSE(one.InRange(400)) << "two pairs are never in range";
}

TEST(StatAxisValues, BestValueAndProjectForm) {
    TAxesFixture f;
    TStyleAttributes style(&f.axes);
    for (double v : {300, 400, 500}) {
        TStatAxisValue& value = style.StatAxisValues.AddStatAxisValue();
        value.format = 1;
        value.AddAxisValue(f.wght, v);
        value.ValueNames.ForceName("W" + std::to_string(int(v)));
    }
    // 450 is equally far from 400 and 500; the tie goes to 400, which is both the lower and the
    // earlier entry.
    TStatAxisValue* best = style.StatAxisValues.GetBestValue(f.wght, 450);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->axisCombinations.Get(0).value, 400);
    EXPECT_EQ(style.StatAxisValues.GetBestValue(&f.axes.Get(1), 450), nullptr);

    // ProcessNaming is given the same id, 300, and so has to claim the name for the elided
    // fallback.
    style.ElidedFallbackNameID = 300;
    EXPECT_TRUE(style.ProcessNaming(1031, 300, "Normal"));
    EXPECT_EQ(style.ElidedFallbackNames.DefaultName(), "Normal");

    TMemoryStream s;
    style.SaveToProjectStream(s);
    s.SetPosition(0);
    TStyleAttributes back(&f.axes);
    back.LoadFromProjectStream(s);
    ASSERT_EQ(back.StatAxisValues.Count(), 3);
    EXPECT_EQ(back.StatAxisValues.Get(2).ValuesToString(), "wght 500");
    // Compares pointers: loading must link the pair to the existing axis object, not to a copy.
    EXPECT_EQ(back.StatAxisValues.Get(2).axisCombinations.Get(0).axis, f.wght);
    EXPECT_EQ(back.ElidedFallbackNames.DefaultName(), "Normal");
    EXPECT_EQ(s.Position(), s.Size());

    // The same bytes refer to axes, so loading them without an axis list has to throw.
    TStyleAttributes noAxes(nullptr);
    s.SetPosition(0);
    EXPECT_THROW(noAxes.LoadFromProjectStream(s), EArgumentOutOfRangeException);
}

TEST(VarInstances, LookupsOrderAndSelection) {
    TAxesFixture f;
    TVarInstances instances(&f.axes);
    // Near 400 neighbouring floats are about 0.00003 apart, so 400.00001f is stored as 400 and the
    // third row equals the first. The sort below depends on that tie.
    const std::pair<std::vector<float>, const char*> rows[] = {
        {{400, 100}, "Regular"}, {{300, 100}, "Light"}, {{400.00001f, 100}, "Same"}};
    for (const auto& [coordinates, name] : rows) {
        TVarInstance& instance = instances.AddInstance();
        instance.fCoordinates.assign(coordinates.begin(), coordinates.end());
        instance.fStyleName.ForceName(name);
    }
    // The name lookup is case-sensitive.
    EXPECT_EQ(instances.FindBySubfamilyName("regular"), nullptr);
    EXPECT_EQ(instances.FindBySubfamilyName("Light"), &instances.Get(1));
    EXPECT_EQ(instances.FindByCoordinates(TVarCoordinates{300, 100}), 1);
    // No instance has these coordinates, and the count of 4 further down shows that none is added
    // for them.
    instances.SetFirst(TVarCoordinates{999, 0});
    instances.SetFirst(TVarCoordinates{300, 100});
    EXPECT_EQ(instances.Get(0).fStyleName.DefaultName(), "Light");
    instances.SortByTags();
    EXPECT_EQ(instances.Get(1).fStyleName.DefaultName(), "Regular");
    EXPECT_EQ(instances.Get(2).fStyleName.DefaultName(), "Same") << "equal coordinates keep their order";
    EXPECT_EQ(&instances.ForceInstance(TVarCoordinates{300, 100}), &instances.Get(0));
    instances.ForceInstance(TVarCoordinates{700, 100});
    // Three rows plus the one for 700; the call for 300 found its existing instance.
    EXPECT_EQ(instances.Count(), 4);

    instances.Get(0).fInclude = true;
    instances.Get(0).PostScriptNameID = 6;
    EXPECT_FALSE(instances.IncludesPostScriptNames());
    // Id 6 does not count as a PostScript name of the instance, but 256 does, the first id
    // OpenType leaves to the font.
    instances.Get(0).PostScriptNameID = 256;
    EXPECT_TRUE(instances.IncludesPostScriptNames());

    TIntegerList selection{1, 3};
    // With false the list sets the selection of the instances; with true the instances fill the
    // list. Clearing it in between proves that 1 and 3 come from the instances.
    instances.SyncSelection(selection, false);
    selection.clear();
    instances.SyncSelection(selection, true);
    EXPECT_EQ(selection, (TIntegerList{1, 3}));
    TIntegerList bad{7};
    EXPECT_THROW(instances.SyncSelection(bad, false), EArgumentOutOfRangeException);
}

TEST(VarInstances, ProjectFormsOfEveryVersion) {
    TVarInstances instances(nullptr);
    TVarInstance& instance = instances.AddInstance();
    instance.fCoordinates = {700};
    instance.fStyleName.ForceName("Bold");
    instance.fNamePostScript.ForceName("Sans-Bold");
    instance.fInclude = true;
    instance.fNameTypographicFamily.ForceName("Sans");
    instance.fNameWWSSubfamily.ForceName("Bold");
    instance.fWeightClass = 700;
    instance.fPanose[0] = 2;
    TMemoryStream s;
    instances.SaveToProjectStream(s);
    s.SetPosition(0);
    TVarInstances back(nullptr);
    back.LoadFromProjectStream(s);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_TRUE(back.Get(0).fInclude);
    EXPECT_EQ(back.Get(0).fNameWWSSubfamily.DefaultName(), "Bold");
    EXPECT_EQ(back.Get(0).fWeightClass, 700);
    EXPECT_EQ(back.Get(0).fPanose[0], 2);

    // A version-3 record: no include flag and no typographic names.
    TMemoryStream v3;
    // The version comes first, then the number of records, both as integers.
    WriteInteger(v3, 3);
    WriteInteger(v3, 1);
    WriteUInt16BE(v3, 0);
    instance.fCoordinates.SaveToStreamInk14(v3);
    instance.fStyleName.SaveToStream(v3);
    instance.fNamePostScript.SaveToStream(v3);
    for (int i = 0; i < 9; ++i)
        TSingleNameList().SaveToStream(v3);
    // The first of these integers returns as the weight class, 650.
    for (int v : {650, 5, 0})
        WriteInteger(v3, v);
    v3.SetPosition(0);
    // The target still holds the earlier instance with its include flag and family name, so the
    // checks also show that nothing of it survives.
    back.LoadFromProjectStream(v3);
    EXPECT_FALSE(back.Get(0).fInclude);
    EXPECT_EQ(back.Get(0).fNameTypographicFamily.Count(), 0);
    EXPECT_EQ(back.Get(0).fWeightClass, 650);

    // Version 4 with a count of 0x7FFFFFFF and no records behind it: loading must end in a read
    // error.
    TMemoryStream hostile(testutil::Bytes({4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_THROW(back.LoadFromProjectStream(hostile), foundation::EReadError);
}

TEST(FontMasterReferences, UniqueTupleLookupAndNearestFirst) {
    TFontMaster origin, near, far;
    origin.fTuple = {0, 0};
    near.fTuple = {0.2, 0};
    far.fTuple = {1, 1};
    TFontMasterReferenceList list;
    // far is offered twice but kept once, hence a size of 3.
    for (TFontMaster* m : {&far, &near, &far, &origin})
        list.AddUnique(m);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.FindByTuple(TVarTuple{0.20001, 0}), &near);
    // Distances from the origin are 0, 0.2 and about 1.41, which gives the expected order.
    list.SortByOrigin(origin);
    EXPECT_EQ(std::vector<TFontMaster*>(list), (std::vector<TFontMaster*>{&origin, &near, &far}));
}
