/*
 * Exercises the list of font masters over two axes, from making, naming and deleting masters to
 * their metrics, locations and streams. The fixture installs two linear interpolators whose
 * results can be worked out by hand, so a test can tell interpolated metrics from a master's own.
 * Locations appear in two scales: tuples run from -1 to 1, coordinates from 100 over 400 to 900.
 * The interpolator factories are shared by all master lists, so each test must leave them empty
 * again. Streams are rewound between saving and loading.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// Metrics that follow the location: x height 500 + 100 per unit of the first axis, 10 per unit
// of the second; the ascender the same on its own scale.
class TLinearInterpolator : public IFontMetricsInterpolator {
public:
    // Counts the interpolators made, which shows when the masters keep one and when they make a
    // new one.
    explicit TLinearInterpolator(int* aPrepared) { ++*aPrepared; }
    void Generate(TVariationMetrics& aMetrics) override {
        // Both axes are read with at(), so a tuple with fewer than two values throws. At (0.5,
        // 0.5) the sum is 50 + 5, which gives an x height of 555.
        const TVarTuple& t = aMetrics.GetTuple();
        aMetrics.Clear();
        aMetrics.f_xhgt = 500 + int32_t(100 * t.at(0) + 10 * t.at(1));
    }
    bool HasVariableMetrics() const override { return true; }
};

class TLinearInterpolatorEx : public IFontMetricsExInterpolator {
public:
    void Generate(TMetricsExtended& aMetricsEx) override {
        aMetricsEx.fAscender = 800 + int32_t(100 * aMetricsEx.GetTuple().at(0));
    }
};

struct TMastersFixture : ::testing::Test {
    TVariationAxes axes;
    // Built from axes, so it has to be declared after it.
    TFontMasters masters{axes};
    int prepared = 0;

    TMastersFixture() {
        for (const char* tag : {"wght", "wdth"}) {
            TVariationAxis& axis = axes.AddVariationAxis();
            axis.AxisTag = tag;
            axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
        }
        // The first factory holds this fixture's address to reach the counter, so it must not
        // outlive the fixture; the destructor takes it out again.
        TFontMasters::SetInterpolatorFactories(
            {[this](const TVariationAxes&, TFontMasters&) {
                 return std::make_unique<TLinearInterpolator>(&prepared);
             },
             [](const TVariationAxes&, TFontMasters&) { return std::make_unique<TLinearInterpolatorEx>(); }});
        TFontMaster& def = masters.AddDefault();
        def.SetName("Regular");
        // 500 and 800 are also what the interpolators give at the origin, so the default master
        // fits the line the other locations lie on.
        def.Metrics().f_xhgt = 500;
        def.MetricsEx().fAscender = 800;
    }
    ~TMastersFixture() override { TFontMasters::SetInterpolatorFactories({}); }
};

std::vector<std::string> Names(const TFontMasters& aMasters) {
    std::vector<std::string> names;
    for (int i = 0; i < aMasters.Count(); ++i)
        names.push_back(aMasters.Get(i).GetName());
    return names;
}

} // namespace

TEST_F(TMastersFixture, ForceMasterMakesPrimaryOnAnAxisAndIntermediateOffIt) {
    // One axis off its default makes a primary master, two make an intermediate one. Both start
    // with interpolated metrics: 500 + 50 and 500 + 50 + 5.
    TFontMaster& onAxis = masters.ForceMaster({0.5, 0});
    TFontMaster& corner = masters.ForceMaster({0.5, 0.5});
    EXPECT_EQ(onAxis.GetLayerType(), TLayerType::ltPrimaryMaster);
    EXPECT_EQ(corner.GetLayerType(), TLayerType::ltIntermediateMaster);
    EXPECT_EQ(onAxis.Metrics().f_xhgt, 550);
    EXPECT_EQ(corner.Metrics().f_xhgt, 555);
    EXPECT_EQ(corner.MetricsEx().fAscender, 850);
    // Half way from the default 400 to the maximum 900 is 650.
    EXPECT_EQ(corner.Coordinates(), (TVarCoordinates{650, 650}));
    // A location 0.00004 away on each axis still finds the existing master instead of adding a
    // second one beside it.
    EXPECT_EQ(&masters.ForceMaster({0.50004, 0.49996}), &corner);
    EXPECT_EQ(masters.Count(), 3);

    // Made primary, an intermediate master takes the metrics at its location.
    corner.Metrics().f_xhgt = 1;
    corner.SetLayerType(TLayerType::ltPrimaryMaster);
    EXPECT_EQ(corner.Metrics().f_xhgt, 555);
    // This master is primary already, so setting the type again must not overwrite its edited
    // metrics.
    onAxis.Metrics().f_xhgt = 2;
    onAxis.SetLayerType(TLayerType::ltPrimaryMaster);
    EXPECT_EQ(onAxis.Metrics().f_xhgt, 2);
}

TEST_F(TMastersFixture, MetricsNeededBorrowsAPrimaryMastersOwnAndInterpolatesTheRest) {
    TFontMaster& def = *masters.DefaultMaster();
    // The result only refers to the default master's metrics. Releasing it must leave the master
    // untouched, which the read after the reset checks.
    auto own = masters.MetricsNeeded(def);
    EXPECT_FALSE(own->OwnsLayer());
    EXPECT_EQ(&own->Metrics(), &def.Metrics());
    own.reset();
    EXPECT_EQ(def.Metrics().f_xhgt, 500);

    // One unit below the default on the first axis: 500 - 100 and 800 - 100.
    TLayerInterpolated layer({-1, 0});
    auto at = masters.MetricsNeeded(layer);
    EXPECT_TRUE(at->OwnsLayer());
    EXPECT_EQ(at->Metrics().f_xhgt, 400);
    EXPECT_EQ(at->MetricsEx().fAscender, 700);

    // A primary master of another list is not one of these masters, so its metrics are not
    // borrowed; it counts as a mere location.
    TFontMasters other(axes);
    TFontMaster& stranger = other.AddDefault();
    stranger.fTuple = {1, 0};
    EXPECT_TRUE(masters.MetricsNeeded(stranger)->OwnsLayer());
    // The interpolator is made once and thrown away when the masters change.
    EXPECT_EQ(prepared, 1);
    masters.AddMaster();
    EXPECT_TRUE(masters.HasVariableMetrics());
    EXPECT_EQ(prepared, 2);
}

TEST_F(TMastersFixture, WithoutInterpolatorsEveryLocationHasTheDefaultMetrics) {
    TFontMasters::SetInterpolatorFactories({});
    // With the fixture's interpolator this location would give 610, so 500 shows that the
    // default's metrics are used.
    TLayerInterpolated layer({1, 1});
    EXPECT_EQ(masters.MetricsNeeded(layer)->Metrics().f_xhgt, 500);
    EXPECT_FALSE(masters.HasVariableMetrics());
}

TEST_F(TMastersFixture, NamesNeighboursDeletionAndColours) {
    for (const char* name : {"Bold", "Regular", "Bold", "Bold"})
        masters.AddMaster().SetName(name);
    // The default goes and the first "Bold" takes its place. The names left are Bold, Regular,
    // Bold, Bold; the first of each keeps its name and the later ones are numbered from 1.
    masters.DeleteMaster(0);
    ASSERT_EQ(masters.DefaultMaster(), &masters.Get(0));
    masters.ForceUniqueNames();
    EXPECT_EQ(Names(masters), (std::vector<std::string>{"Bold", "Regular", "Bold (1)", "Bold (2)"}));

    // The search runs round the ends of the list: after the last comes the first and before the
    // first comes the last.
    EXPECT_EQ(&masters.FindNextLayer(&masters.Get(3)), &masters.Get(0));
    EXPECT_EQ(&masters.FindPreviousLayer(&masters.Get(0)), &masters.Get(3));
    // A layer that is not in the list leads to the first master in both directions.
    TLayerInterpolated outside({0, 0});
    EXPECT_EQ(&masters.FindNextLayer(&outside), &masters.Get(0));
    EXPECT_EQ(&masters.FindPreviousLayer(&outside), &masters.Get(0));

    // Makes fourteen masters, enough for the colours to come round: index 12 has the first
    // master's colour again.
    for (int i = 0; i < 10; ++i)
        masters.AddMaster();
    masters.ForceColors();
    EXPECT_EQ(masters.Get(0).Color(), 0xFFB94030u);
    EXPECT_EQ(masters.Get(12).Color(), masters.Get(0).Color());
    EXPECT_EQ(masters.Get(13).Color(), 0xFF558416u);

    TFontMaster* def = masters.DefaultMaster();
    // The surviving master must keep its item index when the others go.
    const int index = def->ItemIndex();
    masters.DeleteNonDefault();
    ASSERT_EQ(masters.Count(), 1);
    EXPECT_EQ(masters.Get(0).ItemIndex(), index);
    // The last master cannot be deleted, and a null layer has no neighbours.
    EXPECT_THROW(masters.DeleteMaster(0), EArgumentOutOfRangeException);
    EXPECT_THROW(masters.FindNextLayer(nullptr), EArgumentOutOfRangeException);
}

TEST_F(TMastersFixture, DeletingTheDefaultMakesTheNextOnePrimaryDefault) {
    // As a corner this master starts out intermediate; becoming the default has to make it primary
    // as well.
    TFontMaster& corner = masters.ForceMaster({0.5, 0.5});
    masters.DeleteMaster(0);
    EXPECT_EQ(masters.DefaultMaster(), &corner);
    EXPECT_EQ(corner.GetLayerType(), TLayerType::ltPrimaryMaster);
}

TEST_F(TMastersFixture, LocationsFindAndForceMasters) {
    TFontMaster& bold = masters.AddMaster({1, 0});
    bold.SetName("Bold");
    TDSLocation location;
    location.SetName("Heavy");
    // The fifth character of the tag is dropped, so the value is found under "wght". The location
    // says nothing about wdth, which then stands at its default, and 900 matches the master at
    // tuple (1, 0).
    location.AddAxisValue("wghtX", 900);
    EXPECT_EQ(location.FindAxis("wght")->Value, 900);
    EXPECT_EQ(masters.FindByLocation(location, false), &bold);
    // With true the name has to match too, and "Heavy" is not "Bold".
    EXPECT_EQ(masters.FindByLocation(location, true), nullptr);

    TDSLocation narrow;
    narrow.SetName("Narrow");
    // 250 lies half way from the default 400 down to the minimum 100, which is -0.5 on the tuple
    // scale. The unnamed weight stays at 400.
    narrow.AddAxisValue("wdth", 250);
    TFontMaster& made = masters.ForceByLocation(narrow, true);
    EXPECT_EQ(masters.Count(), 3);
    EXPECT_EQ(made.GetName(), "Narrow");
    EXPECT_EQ(made.Coordinates(), (TVarCoordinates{400, 250}));
    EXPECT_EQ(made.GetTuple(), (TVarTuple{0, -0.5}));
    EXPECT_EQ(made.Metrics().f_xhgt, 500);
    EXPECT_EQ(&masters.ForceByLocation(narrow, true), &made);

    TDSLocation named;
    // The location filled from a master lists both axes in axis order, the one at its default
    // included, so wdth comes second.
    axes.SetLocation(named, made);
    TMemoryStream stream;
    named.SaveToStream(stream);
    stream.SetPosition(0);
    TDSLocation back;
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Name(), "Narrow");
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Get(1).Tag, "wdth");
    EXPECT_EQ(back.Get(1).Value, 250);
}

TEST_F(TMastersFixture, LayerInstanceCopiesInterpolatedTuplesAndBorrowsMasters) {
    TBaseLayerInstance instance;
    {
        TLayerInterpolated layer({0.25, 0});
        // The layer dies at the end of this block, so the instance must have taken a copy.
        instance.SetLayer(&layer);
    }
    ASSERT_TRUE(instance.OwnsLayer());
    EXPECT_TRUE(instance.Matches(TLayerInterpolated({0.25, 0})));
    // The tuple comes from the instance's own layer, so its values must survive while the instance
    // takes on the new location.
    instance.SetInstance(instance.Layer()->GetTuple());
    EXPECT_EQ(instance.Layer()->GetTuple(), (TVarTuple{0.25, 0}));
    TFontMaster& other = masters.AddMaster({1, 0});
    instance.SetLayer(masters.DefaultMaster());
    EXPECT_FALSE(instance.OwnsLayer());
    EXPECT_TRUE(instance.Matches(*masters.DefaultMaster()));
    EXPECT_FALSE(instance.Matches(other));
    // A location without a master behind it cannot be turned into one.
    EXPECT_THROW(TVariationMetricsInterpolated({0, 0}).AsMaster(), FontException);
    EXPECT_TRUE(masters.DefaultMaster()->IsDefault());
}

TEST_F(TMastersFixture, ProjectStreamRoundTripAndOlderRecords) {
    TFontMaster& bold = masters.ForceMaster({1, 0});
    bold.SetName("Bold");
    bold.SetNote("heavy");
    masters.ForceMaster({1, 1}).SetName("Corner");
    TMemoryStream stream;
    masters.SaveToProjectStream(stream);
    stream.SetPosition(0);
    TFontMasters back(axes);
    back.LoadFromProjectStream(stream);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.DefaultMaster(), &back.Get(0));
    EXPECT_EQ(back.Get(1).Note(), "heavy");
    EXPECT_EQ(back.Get(1).Metrics().f_xhgt, 600);
    EXPECT_EQ(back.Get(2).GetLayerType(), TLayerType::ltIntermediateMaster);
    EXPECT_EQ(back.Get(2).Coordinates(), (TVarCoordinates{900, 900}));

    // Version 3: F2DOT14 tuples and coordinates worked out from them.
    using vartest::B16;
    // Version 3 and a count of one record, both little-endian.
    std::string v3 = std::string("\x03\0\0\0\x01\0\0\0", 8);
    // The length counts UTF-16 units, so "Bold" has 4 although it takes 8 bytes.
    v3 += std::string("\x04\0\0\0", 4) + std::string("B\0o\0l\0d\0", 8); // name
    v3 += "\x01";                                                        // primary
    v3 += std::string("\x02\0\0\0", 4) + B16(0x2000) + B16(0xC000);      // tuple 0.5, -1
    v3 += std::string("\x01\x01\0", 3) + std::string("\xFF\0\0\0", 4);   // default, visible, locked, colour
    v3 += std::string("\x01\0\0\0", 4) + "xhgt" + std::string("\x07\0\0\0", 4);
    v3 += std::string(20, '\0'); // extended metrics
    v3 += std::string(4, '\0');  // note
    TMemoryStream old(v3);
    TFontMasters older(axes);
    older.LoadFromProjectStream(old);
    ASSERT_EQ(older.Count(), 1);
    EXPECT_EQ(older.Get(0).GetName(), "Bold");
    EXPECT_EQ(older.Get(0).GetTuple(), (TVarTuple{0.5, -1}));
    // 0.5 gives 400 + 250, and -1 gives the axis minimum 100.
    EXPECT_EQ(older.Get(0).Coordinates(), (TVarCoordinates{650, 100}));
    EXPECT_EQ(older.Get(0).Metrics().f_xhgt, 7);
    EXPECT_EQ(older.Get(0).Note(), "");
    // Nothing may be left over: a field read too short or too long would shift the records after
    // it.
    EXPECT_EQ(old.Position(), old.GetSize());
    EXPECT_EQ(older.DefaultMaster(), &older.Get(0));

    // The count promises 2147483647 records and no byte follows, so the load has to end in a read
    // error.
    TMemoryStream hostile(std::string("\x05\0\0\0\xFF\xFF\xFF\x7F", 8));
    EXPECT_THROW(older.LoadFromProjectStream(hostile), foundation::EReadError);
}

TEST_F(TMastersFixture, UndoFormsRestoreNamesMetricsAndLocations) {
    TFontMaster& bold = masters.ForceMaster({1, 0});
    bold.SetName("Bold");
    TMemoryStream master, locations;
    // Two undo forms are taken before the edits, one of a single master and one of the locations
    // of the whole list. Both are loaded before the checks, which look at their joint result.
    bold.SaveToUndoStream(master);
    masters.SaveToUndoStreamAxis(locations);
    bold.SetName("Changed");
    bold.Metrics().f_xhgt = 1;
    bold.SetTuple({0.5, 0.5});
    master.SetPosition(0);
    locations.SetPosition(0);
    bold.LoadFromUndoStream(master);
    masters.LoadFromUndoStreamAxis(locations);
    EXPECT_EQ(bold.GetName(), "Bold");
    EXPECT_EQ(bold.Metrics().f_xhgt, 600);
    EXPECT_EQ(bold.Coordinates(), (TVarCoordinates{900, 400}));
}
