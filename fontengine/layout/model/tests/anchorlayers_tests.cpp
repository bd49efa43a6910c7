/*
 * Checks how anchor layers, one per font master, are interpolated, compared, copied and streamed.
 * Each test builds a TAnchorFont with the masters Regular and Bold and attaches TVarAnchorLayers
 * to its feature set. SetAnchor writes a component of a layer, and AnchorAt reads positions back
 * from stored or interpolated layers. The tests disable, rename or mark masters as they go, so the
 * order of the steps inside a test matters.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/anchorlayers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationaxes.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// A one-axis font with two named masters. FeatureSet is built on a pointer to Font and is declared
// after it, so it is destroyed first.
struct TAnchorFont {
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
    TFontMaster* Regular;
    TFontMaster* Bold;
    TAnchorFont() {
        TVariationAxis& axis = Font.VariationAxes().AddVariationAxis();
        axis.AxisTag = "wght";
        // The default master sits at 0 and Bold at the maximum, so 0.5 is halfway between them.
        axis.minValue = -1, axis.defaultValue = 0, axis.maxValue = 1;
        Regular = &Font.FontMasters().AddDefault();
        Regular->SetName("Regular");
        Bold = &Font.FontMasters().ForceMaster({1});
        Bold->SetName("Bold");
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
    }
};

// ForceAnchor supplies the slot when it is missing; the coordinates are narrowed to 16 bits.
void SetAnchor(TVarAnchorLayerMaster& aLayer, int aComponent, int aX, int aY) {
    aLayer.Anchors().ForceAnchor(aComponent)->SetCoords(int16_t(aX), int16_t(aY));
}

// The component must already have a slot in the layer.
TPoint AnchorAt(const TVarAnchorLayerMaster& aLayer, int aComponent) {
    const TOTGPOSAnchor* anchor = aLayer.Anchors()[aComponent];
    return {anchor->XCoord(), anchor->YCoord()};
}

} // namespace

TEST(VarAnchorLayers, InterpolatedAnchorsRoundHalvesUp) {
    TAnchorFont font;
    TVarAnchorLayers layers(font.FeatureSet.get());
    SetAnchor(layers.ForceMaster(font.Regular, false), 0, 10, 10);
    SetAnchor(layers.ForceMaster(font.Bold, false), 0, 11, 9);
    TLayerInterpolated half(TVarTuple{0.5});
    auto instance = layers.InstanceNeededEx(half);
    ASSERT_TRUE(instance->OwnsLayer());
    EXPECT_EQ(AnchorAt(*instance->Layer(), 0), (TPoint{11, 10})); // 10.5 -> 11, 9.5 -> 10

    // A master's own layer stands for it; disabled, it is interpolated from the others.
    EXPECT_EQ(layers.InstanceNeededEx(*font.Bold)->Layer(), layers.FindByLayer(font.Bold));
    font.Bold->SetEnabled(false);
    // With Bold out, Regular alone is left, so its (10, 10) comes back unchanged.
    EXPECT_EQ(AnchorAt(*layers.InstanceNeededEx(*font.Bold)->Layer(), 0), (TPoint{10, 10}));
    // Bold has to count again before the next step, which expects the midpoint (11, 10).
    font.Bold->SetEnabled(true);

    // Reinterpolating a master that has anchors of its own recomputes them from the others.
    TFontMaster& light = font.Font.FontMasters().ForceMaster({0.5});
    // (500, 500) is far from both neighbours, so a result that used it would stand out.
    SetAnchor(layers.ForceMaster(&light, false), 0, 500, 500);
    EXPECT_EQ(AnchorAt(layers.Reinterpolate(&light), 0), (TPoint{11, 10}));
    EXPECT_FALSE(layers.FindByLayer(&light)->Ignore());
}

TEST(VarAnchorLayers, InterpolatorHeadersFromMasters) {
    TAnchorFont font;
    TVarAnchorLayers layers(font.FeatureSet.get());
    SetAnchor(layers.ForceMaster(font.Regular, false), 0, 100, 0);
    // Component 1 has a slot but is NULL in the default layer, which prepares the zero delta
    // below.
    layers.FindByLayer(font.Regular)->Anchors().ForceAnchor(1)->SetIsNULL(true);
    // Only the default layer: no headers, the default anchors come back.
    {
        TAnchorLayerInterpolator interpolator(font.Font.VariationAxes(), layers);
        interpolator.Prepare();
        EXPECT_EQ(interpolator.AnchorVariationHeaders().Count(), 0);
        TVarAnchorLayerInterpolated at(TVarTuple{0.7});
        interpolator.Generate(at);
        EXPECT_EQ(AnchorAt(at, 0), (TPoint{100, 0}));
    }
    // A NULL default anchor gives delta (0, 0) whatever the master holds.
    SetAnchor(layers.ForceMaster(font.Bold, false), 0, 140, 20);
    // A large value here shows that the NULL default decides, not the master.
    SetAnchor(*layers.FindByLayer(font.Bold), 1, 999, 999);
    TAnchorLayerInterpolator interpolator(font.Font.VariationAxes(), layers);
    interpolator.Prepare();
    ASSERT_EQ(interpolator.AnchorVariationHeaders().Count(), 1);
    const TAnchorVariationHeaderEx& header = interpolator.AnchorVariationHeaders().Get(0);
    // 140 - 100 and 20 - 0.
    EXPECT_EQ(header.GetSingleDelta(0), (TPoint{40, 20}));
    EXPECT_EQ(header.GetSingleDelta(1), (TPoint{0, 0}));
    // Two components exist, so index 2 is the first one out of range.
    EXPECT_THROW(header.GetSingleDelta(2), EArgumentOutOfRangeException);
    // A master that holds exactly the prediction adds no header.
    TFontMaster& light = font.Font.FontMasters().ForceMaster({0.5});
    // Halfway between (100, 0) and (140, 20) is (120, 10), so nothing is left for a delta.
    SetAnchor(layers.ForceMaster(&light, false), 0, 120, 10);
    TAnchorLayerInterpolator again(font.Font.VariationAxes(), layers);
    again.Prepare();
    EXPECT_EQ(again.AnchorVariationHeaders().Count(), 1);
}

TEST(VarAnchorLayers, LookupCreationAndEdgeCases) {
    TAnchorFont font;
    TVarAnchorLayers layers(font.FeatureSet.get());
    EXPECT_EQ(layers.DefaultMaster(), nullptr);
    // A set without layers reports drAll, not a value for "nothing marked".
    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), TDeleteRange::drAll);
    // On an empty set there is nothing to interpolate from.
    EXPECT_EQ(layers.ForceMaster(font.Bold, true).Anchors().Count(), 0);
    // Bold owns the sole layer and so stands in as default; once Regular has anchors, it takes
    // over below.
    EXPECT_EQ(layers.DefaultMaster()->Master(), font.Bold);

    // An enabled master whose layer holds only NULL anchors is interpolated.
    SetAnchor(layers.ForceMaster(font.Regular, false), 0, 30, 40);
    layers.FindByLayer(font.Bold)->Anchors().ForceAnchor(0)->SetIsNULL(true);
    auto instance = layers.InstanceNeededEx(*font.Bold);
    // An owned layer was made for this request, unlike the stored layer returned for a master with
    // valid anchors.
    EXPECT_TRUE(instance->OwnsLayer());
    EXPECT_EQ(AnchorAt(*instance->Layer(), 0), (TPoint{30, 40}));
    EXPECT_EQ(layers.DefaultMaster()->Master(), font.Regular);

    // Compact drops the layer left with NULL anchors only.
    layers.Compact();
    EXPECT_EQ(layers.Count(), 1);

    TVarAnchorLayers ligature(font.FeatureSet.get());
    SetAnchor(ligature.ForceMaster(font.Regular, false), 0, 1, 1);
    SetAnchor(*ligature.FindByLayer(font.Regular), 1, 30, 40);
    EXPECT_FALSE(ligature.MatchesComponent(layers, 0));
    // The index picks the component of the argument: layers holds (30, 40), which equals component
    // 1 of ligature but not its component 0 at (1, 1).
    EXPECT_TRUE(layers.MatchesComponent(ligature, 1));
    EXPECT_FALSE(layers.MatchesComponent(ligature, 0));

    // Regular stays unmarked, so one of two layers is affected and DeleteVarLayers leaves one.
    font.Bold->MarkForDeletion();
    SetAnchor(layers.ForceMaster(font.Bold, false), 0, 3, 3);
    EXPECT_EQ(layers.ContainsMasterMarkedForDeletion(), TDeleteRange::drSome);
    layers.DeleteVarLayers();
    EXPECT_EQ(layers.Count(), 1);
}

TEST(VarAnchorLayers, AssignByMasterNameAndStreams) {
    TAnchorFont font;
    TVarAnchorLayers layers(font.FeatureSet.get());
    SetAnchor(layers.ForceMaster(font.Regular, false), 0, 10, 20);
    SetAnchor(layers.ForceMaster(font.Bold, false), 0, 30, 40);

    // A second font with the same master names: the copied layers must point to its masters, not
    // to those of the source.
    TAnchorFont other;
    TVarAnchorLayers copy(other.FeatureSet.get());
    copy.Assign(layers);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Get(1).Master(), other.Bold);
    EXPECT_TRUE(copy.SameEx(layers));

    // Bold's layer now finds no master of its name in the target.
    other.Bold->SetName("Black");
    TVarAnchorLayers lost(other.FeatureSet.get());
    try {
        lost.Assign(layers);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Should never happen!");
    }
    EXPECT_EQ(lost.Count(), 1); // the layers made before stay

    // Component by component from single-component sets.
    TVarAnchorLayers ligature(font.FeatureSet.get());
    // The same single component goes into slots 0 and 1, so each layer ends with two equal
    // anchors.
    ligature.AssignToComponent(layers, 0);
    ligature.AssignToComponent(layers, 1);
    EXPECT_EQ(ligature.MaxComponents(), 2);
    EXPECT_EQ(AnchorAt(ligature.Get(1), 1), (TPoint{30, 40}));

    TMemoryStream stream;
    layers.SaveToProjectStream(stream);
    stream.SetPosition(0);
    TVarAnchorLayers loaded(font.FeatureSet.get());
    // The data written by SaveToProjectStream is read back by the Ink14 loader.
    loaded.LoadFromStreamInk14(stream);
    EXPECT_TRUE(loaded.SameEx(layers));
    TMemoryStream bad;
    // Two integers with nothing behind them; the loader must raise instead of returning.
    WriteInteger(bad, 1);
    WriteInteger(bad, 5);
    bad.SetPosition(0);
    EXPECT_ANY_THROW(loaded.LoadFromStreamInk14(bad));
}
