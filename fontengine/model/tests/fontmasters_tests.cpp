/*
 * Exercises how a font container keeps masters, axes, instances and glyph layers in step while
 * masters are added, imported, recomputed or removed. Most tests start with Weight, which sets up
 * the axis and a default master, add further masters, and then build glyphs between BeginUpdate
 * and EndUpdate before calling the operation under test. The fixture's font owns everything the
 * helpers return. The tests hold these references while more masters and glyphs are added, so the
 * container has to keep its objects at stable addresses.
 */
#include "fontengine/model/fontcontainer.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

class FontMasterOperations : public ::testing::Test {
protected:
    // A font with a weight axis and a default master at aDefault.
    TVariationAxis& Weight(double aDefault) {
        // The axis values are filled in before ForceDefaultInstance, so the default instance and
        // master are created with aDefault already in place. The index -1 appends, and false makes
        // an axis that takes part in the master coordinates.
        TVariationAxis& axis = font.AddVariationAxis(-1, false);
        axis.AxisTag = "wght", axis.minValue = 100, axis.defaultValue = aDefault, axis.maxValue = 900;
        font.ForceDefaultInstance();
        return axis;
    }
    TFontMaster& Master(float aWeight) {
        TFontMaster& master = font.AddFontMaster(-1);
        master.SetCoordinates(TVarCoordinates{aWeight});
        return master;
    }
    // Adds a format 1 value, which names a single position on one axis. An elidable name is left
    // out when a style name is put together.
    TStatAxisValue& StatValue(TVariationAxis& aAxis, double aValue, const char* aName, bool aElidable) {
        TStatAxisValue& value = font.StyleAttributes().StatAxisValues.AddStatAxisValue();
        value.format = 1;
        value.AddAxisValue(&aAxis, aValue);
        value.ValueNames.SetDefaultName(aName);
        value.fElidable = aElidable;
        return value;
    }
    TFontContainer font;
};

} // namespace

TEST_F(FontMasterOperations, AxisRangesFollowMastersAndIncludedInstances) {
    TVariationAxis& axis = Weight(300);
    font.FontMasters().DefaultMaster()->SetCoordinates(TVarCoordinates{300});
    Master(900);
    TVarInstance& instance = font.AddVarInstance();
    instance.fCoordinates = TVarCoordinates{600};
    instance.fInclude = true;
    // fInclude is left unset here, so 950 must not widen the axis. The minimum also moves, from
    // the 100 given by Weight up to the lowest master at 300.
    TVarInstance& excluded = font.AddVarInstance();
    excluded.fCoordinates = TVarCoordinates{950};
    font.UpdateAxesValues();
    EXPECT_EQ(axis.minValue, 300);
    EXPECT_EQ(axis.defaultValue, 300);
    EXPECT_EQ(axis.maxValue, 900);
}

TEST_F(FontMasterOperations, GlobalAxesTouchNoCoordinates) {
    Weight(400);
    TVarInstance& instance = font.GetDefaultVarInstance();
    size_t before = instance.fCoordinates.size();
    // The flag true makes the axis global: it counts as an axis of the font, but the master's
    // coordinate list keeps its former length.
    font.AddVariationAxis(-1, true).AxisTag = "ital";
    EXPECT_EQ(font.FontMasters().DefaultMaster()->Coordinates().size(), before);
    EXPECT_EQ(font.VariationAxes().Count(), 2);
    font.DeleteVariationAxis(1);
    EXPECT_EQ(font.VariationAxes().Count(), 1);
    EXPECT_THROW(font.DeleteVariationAxis(5), EArgumentOutOfRangeException);
}

TEST_F(FontMasterOperations, MastersAreAppendedOrInserted) {
    Weight(400);
    // The default master already exists, so the order goes from default, last to first, default,
    // last. That is why last is found at index 2.
    TFontMaster& last = font.AddFontMaster(-1);
    TFontMaster& first = font.AddFontMaster(0);
    EXPECT_EQ(&font.FontMasters().Get(0), &first);
    EXPECT_EQ(&font.FontMasters().Get(2), &last);
}

TEST_F(FontMasterOperations, DeletingAMasterDropsTheGlyphLayers) {
    Weight(400);
    TFontMaster& bold = Master(700);
    // The new glyph starts with a layer for the default master, and ForceMaster adds the one for
    // bold, which gives two.
    font.BeginUpdate();
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    glyph.Layers().ForceMaster(&bold);
    font.EndUpdate(false);
    EXPECT_EQ(glyph.Layers().Count(), 2);
    // Index 1 is bold, because the default master holds index 0. Its layer must leave each glyph
    // with it, while the default layer stays.
    font.DeleteMaster(1);
    EXPECT_EQ(glyph.Layers().Count(), 1);
    EXPECT_NE(glyph.Layers().DefaultMaster(), nullptr);
}

TEST_F(FontMasterOperations, MasterNames) {
    // Without axes there is no position to name, so the master takes the style name of the default
    // instance.
    TFontContainer staticFont;
    staticFont.ForceDefaultInstance();
    staticFont.GetDefaultVarInstance().fStyleName.SetDefaultName("Regular");
    staticFont.ProcessFontMasters();
    EXPECT_EQ(staticFont.FontMasters().DefaultMaster()->GetName(), "Regular");

    TVariationAxis& axis = Weight(400);
    // At 400 the one matching name is elidable, which would leave the default master nameless, so
    // the fallback Book is used instead of Regular.
    StatValue(axis, 400, "Regular", true);
    StatValue(axis, 700, "Bold", false);
    font.StyleAttributes().ElidedFallbackNames.SetDefaultName("Book");
    TFontMaster& bold = Master(700);
    // Has the same coordinates as bold and would get the same name; processing has to keep the two
    // apart.
    TFontMaster& twin = Master(700);
    font.ProcessFontMasters();
    EXPECT_EQ(font.FontMasters().DefaultMaster()->GetName(), "Book");
    EXPECT_EQ(bold.GetName(), "Bold");
    EXPECT_NE(twin.GetName(), "Bold");

    TFontContainer noStat;
    TVariationAxis& weight = noStat.AddVariationAxis(-1, false);
    weight.AxisTag = "wght", weight.defaultValue = 400;
    noStat.ForceDefaultInstance();
    TFontMaster& odd = noStat.AddFontMaster(-1);
    // With no style values to look up, the name is built from axis tag and position, rounded to
    // two decimals: 612.3456 becomes 612.35.
    odd.SetCoordinates(TVarCoordinates{612.3456f});
    noStat.ProcessFontMasters();
    EXPECT_EQ(odd.GetName(), "wght=612.35");
}

TEST_F(FontMasterOperations, RemoveVarLeavesAStaticFont) {
    Weight(400);
    Master(700);
    // Gives the font a second instance and then a second axis, so each count checked below has
    // something to drop. The axis that remains does not make the font variable.
    font.AddVarInstance().fCoordinates = TVarCoordinates{700};
    font.AddVariationAxis(-1, true).AxisTag = "ital";
    font.RemoveVar();
    EXPECT_EQ(font.FontMasters().Count(), 1);
    EXPECT_EQ(font.VarInstances().Count(), 1);
    EXPECT_EQ(font.VariationAxes().Count(), 1);
    EXPECT_FALSE(font.IsVariable());
}

TEST_F(FontMasterOperations, ImportedMastersNeverOverwriteDrawings) {
    Weight(400);
    font.BeginUpdate();
    TGlyphContainer& a = font.AddGlyph(TGlyphType::gtSimple);
    a.SetName("a");
    font.AddCharacter('a', 0);
    TGlyphContainer& b = font.AddGlyph(TGlyphType::gtSimple);
    b.SetName("b");
    font.EndUpdate(false);

    TFontContainer bold;
    bold.ForceDefaultInstance();
    bold.BeginUpdate();
    // Glyph x carries the code point of a but another name, and b shares just its name, so each
    // glyph of the target font can be matched in one way alone.
    for (const char* name : {"x", "b"}) {
        TGlyphContainer& glyph = bold.AddGlyph(TGlyphType::gtSimple);
        glyph.SetName(name);
        auto contour = std::make_unique<TContour>();
        contour->AddNewPoint(0, 0, true);
        contour->AddNewPoint(10, 10, true);
        // The outline takes ownership of the contour; the pointer is empty after the move.
        glyph.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(std::move(contour));
        glyph.DefaultMetrics()->InitMetrics(0, 700);
    }
    bold.AddCharacter('a', 0);
    bold.EndUpdate(false);

    // The glyph of the same code point and the glyph of the same name both match.
    TFontMaster& master = Master(700);
    // The glyph named a gets the advance width 700 of x through the shared code point, and b gets
    // its drawing through the name.
    font.ImportMasterData(master, bold, bold.FontMasters().DefaultMaster());
    ASSERT_NE(a.Layers().FindByMaster(&master), nullptr);
    EXPECT_EQ(a.Layers().FindByMaster(&master)->Metrics().GetIntValueAW(), 700);
    ASSERT_NE(b.Layers().FindByMaster(&master), nullptr);
    EXPECT_TRUE(b.Layers().FindByMaster(&master)->Outline()->GetHasOutlines());

    // The edited width shows whether a second import overwrites: 650 must survive, although the
    // source still says 700.
    a.Layers().FindByMaster(&master)->Metrics().InitAW(650);
    font.ImportMasterData(master, bold, bold.FontMasters().DefaultMaster());
    EXPECT_EQ(a.Layers().FindByMaster(&master)->Metrics().GetIntValueAW(), 650);
    EXPECT_EQ(font.GetLayerName(master), master.GetName());
}

namespace {

// The point order matters to Extent below: index 2 is the corner (aSize, aSize), whose X gives
// back the size of the square.
std::unique_ptr<TContour> SquareContour(double aSize) {
    auto c = std::make_unique<TContour>(bcQuadraticTTF);
    c->AddNewPointDouble(0, 0, true);
    c->AddNewPointDouble(0, aSize, true);
    c->AddNewPointDouble(aSize, aSize, true);
    c->AddNewPointDouble(aSize, 0, true);
    return c;
}

// Needs a layer with a simple outline whose first contour has at least three points.
double Extent(const TGlyphLayerMaster& aLayer) {
    return aLayer.GetOutlineSimple()->Contour(0).Get(2).Coordinate.X;
}

} // namespace

// Position 650 is halfway between 400 and 900, so squares of 100 and 300 must give 100 + 0.5 * 200
// = 200. A result of 1000 would mean that the old layer of the middle master was kept or used as a
// source.
TEST_F(FontMasterOperations, ReinterpolationRecomputesEveryGlyphsLayerOfTheMaster) {
    Weight(400);
    TFontMaster& bold = Master(900);
    TFontMaster& middle = Master(650);
    font.BeginUpdate();
    TGlyphContainer& varying = font.AddGlyph(TGlyphType::gtSimple);
    varying.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(SquareContour(100));
    // A forced layer needs its outline created first, unlike the default layer of a simple glyph,
    // which already has one.
    varying.Layers().ForceMaster(&bold).CreateOutlineSimple().AddContour(SquareContour(300));
    // A layer of the middle master drawn by hand, to be replaced.
    varying.Layers().ForceMaster(&middle).CreateOutlineSimple().AddContour(SquareContour(1000));
    TGlyphContainer& fixed = font.AddGlyph(TGlyphType::gtSimple);
    fixed.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(SquareContour(50));
    font.EndUpdate(false);

    // Recomputes this master alone. It must replace the layer in varying and create one in fixed,
    // which has none for it yet.
    font.Reinterpolate(&middle);
    const TGlyphLayerMaster* layer = varying.Layers().FindByMaster(&middle);
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->Ignore());
    EXPECT_DOUBLE_EQ(Extent(*layer), 200);
    // A glyph without variation gets the default's drawing for the master.
    const TGlyphLayerMaster* still = fixed.Layers().FindByMaster(&middle);
    ASSERT_NE(still, nullptr);
    EXPECT_DOUBLE_EQ(Extent(*still), 50);
}

TEST_F(FontMasterOperations, ChangeNotificationsDropTheCachesTheyConcern) {
    Weight(400);
    TFontMaster& bold = Master(900);
    font.BeginUpdate();
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
    glyph.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(SquareContour(100));
    glyph.Layers().ForceMaster(&bold).CreateOutlineSimple().AddContour(SquareContour(300));
    font.EndUpdate(false);
    TGlyphLayerMaster& main = *glyph.Layers().DefaultMaster();
    // Slanted measures: the boxes are taken again after the italic angle changes.
    (void)main.Outline()->BoundingBoxRevSlanted();
    (void)main.Issues().DuplicateKnots();
    // Makes sure the boxes really are cached at this point; otherwise the check after the angle
    // change would prove nothing.
    ASSERT_FALSE(main.Outline()->BoundingBoxesOutdated());
    // Slanted boxes depend on the italic angle, so the font passes the change on to its glyphs.
    // Layers other than the default one must be marked outdated too.
    font.ItalicAngleChanged();
    EXPECT_TRUE(main.Outline()->BoundingBoxesOutdated());
    EXPECT_FALSE(main.Issues().Calculated());
    EXPECT_TRUE(glyph.Layers().Get(1).Outline()->BoundingBoxesOutdated());
    // A layout change drops the interpolated instances like an axis change.
    TLayerInterpolated middle(TVarTuple{0.5});
    // Asking for the instance at 0.5 creates the interpolator. The check that follows confirms it
    // exists before the layout change is expected to remove it.
    glyph.Layers().InstanceNeededEx(&middle);
    ASSERT_NE(glyph.Layers().Interpolator(), nullptr);
    font.OpenTypeFeaturesChanged();
    EXPECT_EQ(glyph.Layers().Interpolator(), nullptr);
}

TEST_F(FontMasterOperations, GlyphsWithoutALayerForTheMasterGoUnlessAKeptCompositeUsesThem) {
    Weight(400);
    TFontMaster& bold = Master(900);
    font.BeginUpdate();
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy instead of the glyph in the font.
    auto add = [&](const char* aName, TGlyphType aType) -> TGlyphContainer& {
        TGlyphContainer& glyph = font.AddGlyph(aType);
        glyph.SetName(aName);
        return glyph;
    };
    add("drawn", TGlyphType::gtSimple).Layers().ForceMaster(&bold).CreateOutlineSimple();
    TGlyphContainer& member = add("member", TGlyphType::gtSimple);
    TGlyphContainer& composite = add("composite", TGlyphType::gtComposite);
    // The composite refers to member by glyph index. This reference keeps member in the font
    // although it has no layer for bold.
    composite.Layers().ForceMaster(&bold).CreateOutlineComposite().Members().Add().GlyphIndexOrg =
        member.GlyphIndex();
    add("lone", TGlyphType::gtSimple);
    font.EndUpdate(false);
    // Neither member nor lone has a layer for bold, but just lone is unused and goes. Four glyphs
    // become three, and the rest keep their order.
    font.RemoveGlyphsWithoutLayer(&bold);
    ASSERT_EQ(font.Count(), 3);
    EXPECT_EQ(font.Glyph(0).Name(), "drawn");
    EXPECT_EQ(font.Glyph(1).Name(), "member");
    EXPECT_EQ(font.Glyph(2).Name(), "composite");
}
