// Feature variations read from a table and applied at a location, and feature parameters written
// back into a name table.
#include "fontengine/charmap/tablename.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/readers/tests/tableplan.h"
#include "fontengine/variations/fontmasters.h"

namespace readertest {
namespace {

// One record: wght 0.5 .. 1.0 (normalised) swaps feature 0 for a feature of lookup 1.
std::string FeatureVariations() {
    // Each offset counts from the start of its own table. The 16-byte header is followed by a
    // condition set of 6 bytes and its condition of 8, so the swaps start at 16 + 6 + 8 = 30. The
    // values 0x2000 and 0x4000 are 0.5 and 1.0 in 2.14 fixed point. The last three words are the
    // alternate feature table: no parameters, one lookup, index 1.
    return Be16({1, 0, 0, 1, 0, 16, 0, 30}) + // header, one record: conditions at 16, swaps at 30
           Be16({1, 0, 6}) + Be16({1, 0, 0x2000, 0x4000}) +
           Be16({1, 0, 1, 0, 0, 12}) + Be16({0, 1, 1});
}

// Every test starts from a GSUB table with two lookups and one feature, "liga", which uses lookup
// 0 until the variation record swaps it to lookup 1.
class FeatureVariationTest : public ::testing::Test {
protected:
    FeatureVariationTest() {
        // With this axis a normalised 0.5 is 400 + 0.5 * (900 - 400) = 650 in user units, and 1.0
        // is 900.
        auto& axis = Font.Font.VariationAxes().AddVariationAxis();
        axis.AxisTag = "wght";
        axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
        TTablePlan plan;
        // The offset to the feature variations exists from minor version 1 of the table on.
        plan.Minor = 1;
        plan.Lookups = {{1, 0, {Be16({1, 0})}}, {4, 0, {Be16({1, 0})}}};
        plan.Features = {{"liga", {0}}};
        plan.Scripts = {{"latn", {{"", {0}}}}};
        plan.FeatureVariations = FeatureVariations();
        TGSUBOpenTypeFeatureSetReader(Font.FeatureSet.get()).LoadFromBytes(BuildTable(plan));
    }
    // Takes a normalised coordinate on the single axis, not user units: 0.75 stands for weight
    // 775.
    TFontMaster& At(double aValue) {
        TVarTuple tuple;
        tuple.push_back(aValue);
        return Font.Font.FontMasters().ForceMaster(tuple);
    }
    TReaderFont Font{10};
    TOpenTypeFeatureSet& Set() { return *Font.FeatureSet; }
};

TEST_F(FeatureVariationTest, ReadsConditionsInUserUnitsAndAlternateFeatures) {
    auto& variations = Set().FeatureVariations();
    ASSERT_EQ(variations.Count(), 1);
    auto* condition = variations[0]->Conditions()[0];
    EXPECT_DOUBLE_EQ(condition->MinValue(), 650);
    EXPECT_DOUBLE_EQ(condition->MaxValue(), 900);
    EXPECT_EQ(variations[0]->Conditions().GetDisplayName(), "(wght: 650 to 900)");
    // The plan defines one feature; the second is the alternate from the record, added to the same
    // feature list. The alternate table holds no tag, so the one expected below is that of the
    // feature it replaces.
    ASSERT_EQ(Set().Features().Count(), 2);
    auto* substitution = variations[0]->Substitutions()[0];
    EXPECT_EQ(substitution->FeatureFrom, Set().Features()[0]);
    EXPECT_EQ(substitution->FeatureTo, Set().Features()[1]);
    EXPECT_EQ(substitution->FeatureTo->Tag.ToString(), "liga");
    EXPECT_EQ(substitution->FeatureTo->Lookups()[0], Set().Lookups()[1]);
}

TEST_F(FeatureVariationTest, MatchesInsideTheRangeForTheTableItSwaps) {
    auto& variations = Set().FeatureVariations();
    EXPECT_EQ(variations.FindReplacement(At(0.75), ltGSUB), variations[0]);
    EXPECT_EQ(variations.FindReplacement(At(0.5), ltGSUB), variations[0]); // ends inclusive
    EXPECT_EQ(variations.FindReplacement(At(1.0), ltGSUB), variations[0]);
    // 0.25 is weight 525, below the lower end of 650.
    EXPECT_EQ(variations.FindReplacement(At(0.25), ltGSUB), nullptr);
    // The record was read from a GSUB table, so a GPOS query finds nothing even inside the range.
    EXPECT_EQ(variations.FindReplacement(At(0.75), ltGPOS), nullptr);

    // The same list is applied twice, so the second call, outside the range, has to put back the
    // original lookup instead of leaving the one swapped in before.
    TOpenTypeFeatureExList pairs(&Set());
    pairs.Build(Set().Scripts()[0]->DefaultLanguage()->Features());
    EXPECT_NE(pairs.ApplyFeatureVariations(variations, At(0.75), ltGSUB), nullptr);
    EXPECT_EQ(pairs[0]->TargetLookups[0], Set().Lookups()[1]);
    EXPECT_EQ(pairs.ApplyFeatureVariations(variations, At(0.0), ltGSUB), nullptr);
    EXPECT_EQ(pairs[0]->TargetLookups[0], Set().Lookups()[0]);
}

TEST_F(FeatureVariationTest, RecordWithoutConditionsMatchesEverywhere) {
    auto* variation = Set().FeatureVariations()[0];
    variation->Conditions().Clear();
    // -1.0 lies outside the range just cleared, so only the empty condition list can make it
    // match.
    EXPECT_TRUE(variation->Matches(At(-1.0), ltGSUB));
    // A deleted feature takes its substitutions with it.
    Set().DeleteFeature(Set().Features()[0]);
    EXPECT_EQ(variation->Substitutions().Count(), 0);
}

TEST(FeatureSubstitutions, SortAndRemoveDupesKeepsOnePerFeature) {
    TReaderFont font(2);
    auto& set = *font.FeatureSet;
    std::vector<TOpenTypeFeature*> features;
    for (int id : {5, 2, 5, 3}) {
        (void)id;
        features.push_back(set.AddFeature("liga", false));
    }
    // The feature at index 2 gets no id here, as it serves only as the common target.
    features[0]->SetId234(5), features[1]->SetId234(2), features[3]->SetId234(3);
    TVarFeatureSubstitutions list(&set, true);
    // The sources have ids 5, 2, 5, 3, with the same feature twice; the result is 2, 3, 5.
    for (auto* from : {features[0], features[1], features[0], features[3]})
        list.AddSubstitution(from, features[2]);
    list.SortAndRemoveDupes();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->FeatureFrom->Id234(), 2);
    EXPECT_EQ(list[1]->FeatureFrom->Id234(), 3);
    EXPECT_EQ(list[2]->FeatureFrom->Id234(), 5);
}

TEST(FeatureParamsNaming, AddToNameAllocatesFreshIdsAndRebuildsTheBytes) {
    TReaderFont font(2);
    auto& set = *font.FeatureSet;
    set.AddFeature("cv01", false);
    set.AddFeature("ss02", false);
    auto& variant = set.FeatureParams().CharacterVariants().Items(0);
    variant.Names().AddName(1033, 1, "Label");
    // A second parameter's label without a first one must not land on the font's own name ids.
    variant.Names().AddName(1033, 101, "Second");
    variant.Characters().push_back(0x61);
    set.FeatureParams().StylisticSets().AddNaming(1033, 2, "Set two");
    TNameList names;
    // Name id 1 on the Windows platform is already taken, so fresh ids must not be counted up from
    // it; font-specific names start at 256.
    names.SetNameString(3, 1, 1033, 1, "Family");
    set.FeatureParams().AddToName(names, set.Features());
    EXPECT_EQ(variant.FeatUiLabelNameId, 256);
    EXPECT_GE(variant.FirstParamUiLabelNamedId, 256);
    EXPECT_EQ(variant.NumberOfNamedParameters, 2);
    auto* windows = names.GetWindowsPlatform();
    ASSERT_NE(windows, nullptr);
    // The words are format, label id, tooltip id, sample text id, parameter count, first parameter
    // id and character count, then 0x61 as a 24-bit value.
    EXPECT_EQ(set.Features()[0]->FeatureParams().AsBytes(),
              Be16({0, 256, 0, 0, 2, variant.FirstParamUiLabelNamedId, 1}) + std::string("\0\0\x61", 3));
    // Stylistic set parameters are a 16-bit version followed by the 16-bit name id, so the id is
    // in bytes 2 and 3.
    const uint16_t setId = uint16_t(uint8_t(set.Features()[1]->FeatureParams().AsBytes()[3]) |
                                    uint8_t(set.Features()[1]->FeatureParams().AsBytes()[2]) << 8);
    // The set's name does not take the id of the labelled parameter.
    EXPECT_GE(setId, 256);
    // Parameter ids are consecutive from the first one, which puts the second parameter's label at
    // first + 1.
    EXPECT_NE(setId, variant.FirstParamUiLabelNamedId + 1);
}

} // namespace
} // namespace readertest
