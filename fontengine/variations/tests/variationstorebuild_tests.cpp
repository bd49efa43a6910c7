/*
 * Builds item variation stores in memory and checks how rows of deltas are laid out, shared,
 * merged and written. The small cases drive one subtable or a subtable list directly with
 * hand-computed results. The larger ones go through a store, either adding a variation at once or
 * collecting entries and processing them together, after which each value record names the row
 * holding its deltas. One test saves the store and compares what fontTools reads with sums
 * computed here. The last two fill the 16-bit limits and expect an exception with the store's
 * contents unchanged.
 */
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace fontengine;

namespace {

// Each region index is a column and each inner vector a row, with its deltas in column order.
// Nothing here checks that a row is as wide as the region list, so callers must keep them equal.
std::unique_ptr<TItemVariationDataSubtable> Subtable(const std::vector<int>& aRegions,
                                                     const std::vector<std::vector<int>>& aRows) {
    auto subtable = std::make_unique<TItemVariationDataSubtable>();
    for (int r : aRegions)
        subtable->RegionIndexes.Add(r);
    for (const auto& row : aRows) {
        TDeltaSet& set = subtable->AddDeltaSet();
        for (int v : row)
            set.Add(v);
    }
    return subtable;
}

// The support runs from the default position 0 to the peak on each axis: a peak of 1 gives start
// 0, peak 1, end 1, and a peak of -1 gives -1, -1, 0. A peak of 0 makes all three 0, which leaves
// that axis without influence.
TVariationRegion Region(double aPeakX, double aPeakY) {
    return TVariationRegion({std::min(aPeakX, 0.0), std::min(aPeakY, 0.0)}, {aPeakX, aPeakY},
                            {std::max(aPeakX, 0.0), std::max(aPeakY, 0.0)}, nullptr);
}

} // namespace

TEST(ItemVariationStoreBuilding, OptimizePutsWordColumnsFirstAndSizeFollowsTheColumns) {
    auto subtable = Subtable({10, 11, 12, 13}, {{1, 300, 2, 400}, {-3, 5, 4, -200}});
    subtable->Optimize();
    // Columns 11 and 13 hold 300, 400 and -200, which do not fit a signed byte, so they move to
    // the front. Both groups keep their former order, and every row must be permuted along with
    // the region indexes or its deltas would belong to other regions.
    EXPECT_EQ(subtable->RegionIndexes, TIntegerList({11, 13, 10, 12}));
    EXPECT_EQ(*subtable->DeltaSets[0], TDeltaSet({300, 400, 1, 2}));
    EXPECT_EQ(*subtable->DeltaSets[1], TDeltaSet({5, -200, -3, 4}));

    auto five = Subtable({0, 1, 2}, {{200, 200, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // Six header bytes, three region indexes of two bytes, then five rows of two words and one
    // byte: 6 + 6 + 5 * 5 = 37. One large row is enough to widen a column for all rows.
    EXPECT_EQ(five->OptimizedSubtableSize(), 37);
    EXPECT_EQ(Subtable({}, {})->OptimizedSubtableSize(), 6);
}

TEST(ItemVariationStoreBuilding, MergeVariationSharesRegionsAndRows) {
    TItemVariationStore store;
    const int r0 = store.ForceRegion(Region(1, 0)), r1 = store.ForceRegion(Region(0, 1));
    // Asking for an equal region returns the index already given, so the list stays at two
    // regions.
    EXPECT_EQ(store.ForceRegion(Region(1, 0)), r0);
    EXPECT_EQ(store.VariationRegionList().size(), 2u);

    TVarValueRecord a, b, zero, none;
    store.MergeVariation(*Subtable({r0, r1}, {{5, -7}}), a);
    store.MergeVariation(*Subtable({r0, r1}, {{5, -7}}), b);
    EXPECT_TRUE(a.EqualIndexes(b));
    EXPECT_EQ(store.Subtable(0).DeltaSets.size(), 1u);
    store.MergeVariation(*Subtable({r0, r1}, {{0, 0}}), zero);
    store.MergeVariation(*Subtable({}, {{}}), none);
    // An all-zero row and a row without regions both get the no-variation index pair, and neither
    // adds a row or a subtable.
    for (const TVarValueRecord* record : {&zero, &none}) {
        EXPECT_EQ(record->deltaSetOuterIndex, 0xFFFF);
        EXPECT_EQ(record->deltaSetInnerIndex, 0xFFFF);
    }
    EXPECT_EQ(store.ItemVariationDataSubtables().size(), 1u);
    EXPECT_EQ(store.Subtable(0).DeltaSets.size(), 1u);
}

TEST(ItemVariationStoreBuilding, OptimalOuterIndexGroupsShortDeltaCountsInPairs) {
    struct TCase {
        int HeldShort, NewShort;
        bool Same;
    };
    // The expected grouping is the short count halved and rounded down: 2 and 3 both give 1 and
    // share a subtable, while 3 and 4 give 1 and 2 and do not.
    for (const TCase& c : std::vector<TCase>{{2, 3, true}, {3, 4, false}, {0, 1, true}, {1, 2, false}}) {
        const auto row = [](int aShort) {
            // Each 1000 needs a word and each 1 fits a byte, so aShort is the number of word
            // columns in the row.
            std::vector<int> values(4, 1);
            for (int i = 0; i < aShort; ++i)
                values[size_t(i)] = 1000;
            return values;
        };
        TItemVariationDataSubtables subtables;
        subtables.push_back(Subtable({0, 1, 2, 3}, {row(c.HeldShort)}));
        EXPECT_EQ(subtables.FindOptimalOuterIndex(*Subtable({0, 1, 2, 3}, {row(c.NewShort)})),
                  c.Same ? 0 : -1)
            << c.HeldShort << " " << c.NewShort;
        // A row over fewer regions finds no home whatever its delta sizes are.
        EXPECT_EQ(subtables.FindOptimalOuterIndex(*Subtable({0, 1, 2}, {{1, 1, 1}})), -1);
    }
}

TEST(ItemVariationStoreBuilding, BestMergeTakesTheLargestSavingAndTheEarliestOnTies) {
    TItemVariationDataSubtables subtables;
    subtables.push_back(Subtable({0, 1}, {{300, 300}})); // merging a byte row here costs words
    subtables.push_back(Subtable({0, 1}, {{1, 2}}));     // saving: 8 + 4
    subtables.push_back(Subtable({0, 1}, {{3, 4}}));     // the same saving, later
    subtables.push_back(Subtable({0, 2}, {{1, 2}}));     // other regions
    const auto candidate = Subtable({0, 1}, {{5, 6}});
    // Subtables 1 and 2 save equally and the lower index wins. Starting the search at 2 leaves the
    // later one as the answer, and a range whose start lies past its end gives -1.
    EXPECT_EQ(subtables.FindBestMerge(*candidate, 0, 3), 1);
    EXPECT_EQ(subtables.FindBestMerge(*candidate, 2, 3), 2);
    EXPECT_EQ(subtables.FindBestMerge(*candidate, 3, 3), -1);
    EXPECT_EQ(subtables.FindBestMerge(*candidate, 2, 1), -1);
}

TEST(ItemVariationStoreBuilding, CollectedEntriesDecompileInFontToolsWithTheirDeltas) {
    if (!vartest::HaveFontTools()) GTEST_SKIP() << "fontTools is not installed";
    TItemVariationStore store;
    const std::vector<TVariationRegion> regions = {Region(1, 0), Region(-1, 0), Region(0, 1), Region(1, 1)};
    struct TValue {
        std::vector<int> Regions, Deltas;
    };
    // Values 0 and 3 are identical. Values 2 and 6 give the same deltas with their regions in
    // another order, and -128 and 127 are the ends of the signed byte range.
    const std::vector<TValue> values = {
        {{0, 1}, {10, -20}}, {{0, 1}, {300, 5}}, {{2, 0, 3}, {1, -1000, 2}}, {{0, 1}, {10, -20}},
        {{2}, {-128}},       {{2}, {127}},       {{3, 2, 0}, {2, 1, -1000}}, {{1, 0}, {7, 400}},
    };
    std::vector<TItemVariationOptimizeEntry*> entries;
    for (const TValue& v : values) {
        auto entry = std::make_unique<TItemVariationOptimizeEntry>();
        for (size_t i = 0; i < v.Regions.size(); ++i) {
            entry->fRegionIndexes.Add(store.ForceRegion(regions[size_t(v.Regions[i])]));
            entry->fDeltaSet.Add(v.Deltas[i]);
        }
        // The raw pointer is taken before ownership moves to the store. The test reads the value
        // records through these pointers later, so the store has to keep the entries alive after
        // processing.
        entries.push_back(entry.get());
        store.CollectVariation(std::move(entry));
    }
    store.ProcessCollectedEntries();
    EXPECT_TRUE(entries[0]->fValueRecord.EqualIndexes(entries[3]->fValueRecord));

    TVariationAxes axes;
    axes.AddVariationAxis().AxisTag = "wght";
    axes.AddVariationAxis().AxisTag = "wdth";
    TMemoryStream written;
    store.SaveToStream(written, axes);
    // The process id keeps test runs going on at the same time from overwriting each other's file.
    const auto dir = std::filesystem::temp_directory_path() / ("varstorebuild-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "store.bin").string();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the script opens the file.
    std::ofstream(file, std::ios::binary) << written.AsBytes();
    const std::vector<TVarTuple> locations = {{1, 0}, {-1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}, {-0.5, 1}};
    std::string locationText;
    for (const TVarTuple& t : locations)
        locationText += " " + std::to_string(t[0]) + "," + std::to_string(t[1]);
    std::map<std::tuple<int, int, int>, double> fontTools;
    // The bare -- ends the options by command-line convention, so that a location starting with a
    // minus sign is not taken for one.
    for (const std::string& line :
         vartest::FontTools("deltas " + vartest::FixturePath() + " HVAR " + file + " --" + locationText)) {
        std::istringstream in(line);
        int outer, inner, location;
        double delta;
        in >> outer >> inner >> location >> delta;
        // Each output line carries outer index, inner index, location number and delta. The first
        // three form the key by which a value record is looked up below.
        fontTools[{outer, inner, location}] = delta;
    }
    // Removed before the first ASSERT, which returns from the test on failure and would leave the
    // directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(fontTools.empty());
    for (size_t e = 0; e < values.size(); ++e)
        for (size_t l = 0; l < locations.size(); ++l) {
            // The expected delta is the sum of region scalar times delta. For value 2 at (0.5,
            // 0.5) the scalars are 0.5, 0.5 and 0.25, giving 0.5 - 500 + 0.5 = -499.
            double expected = 0;
            for (size_t i = 0; i < values[e].Regions.size(); ++i)
                expected += regions[size_t(values[e].Regions[i])].CalcAxisScalar(locations[l], false) *
                            values[e].Deltas[i];
            const TVarValueRecord& record = entries[e]->fValueRecord;
            const auto found = fontTools.find({record.deltaSetOuterIndex, record.deltaSetInnerIndex, int(l)});
            ASSERT_NE(found, fontTools.end()) << e;
            EXPECT_NEAR(found->second, expected, 1e-6) << "value " << e << " at " << l;
        }
}

// A full store raises instead of giving the value an index that wraps onto another row, and a
// merge never grows a subtable past what its 16-bit row count can say.
TEST(ItemVariationStoreBuilding, AFullStoreRaisesInsteadOfDroppingTheVariation) {
    TItemVariationStore store;
    const int r0 = store.ForceRegion(Region(1, 0));
    TItemVariationDataSubtable& full = store.AddSubtable();
    full.RegionIndexes.Add(r0);
    // The rows cycle through 1 to 100, so 42 first occurs at row 41, while 500 occurs nowhere and
    // would need a new row.
    for (int i = 0; i < 0xFFFF; ++i)
        full.AddDeltaSet().Add(i % 100 + 1);
    TVarValueRecord shared;
    store.MergeVariation(*Subtable({r0}, {{42}}), shared);
    EXPECT_EQ(shared.deltaSetInnerIndex, 41) << "an equal row is still found";
    TVarValueRecord record;
    EXPECT_THROW(store.MergeVariation(*Subtable({r0}, {{500}}), record), FontException);
    EXPECT_EQ(full.DeltaSets.size(), 0xFFFFu);

    TItemVariationDataSubtables halves;
    for (int k = 0; k < 2; ++k) {
        halves.push_back(std::make_unique<TItemVariationDataSubtable>());
        halves.back()->RegionIndexes.Add(r0);
        for (int i = 0; i < 40000; ++i)
            halves.back()->AddDeltaSet().Add(1);
    }
    // Together the two would hold 80000 rows, more than 65535, so the merge is refused although
    // their regions match.
    EXPECT_EQ(halves.FindBestMerge(*halves[1], 0, 0), -1);

    // Row 65536 is added directly, past the checks of MergeVariation, so that saving has to detect
    // the count itself.
    full.AddDeltaSet().Add(7);
    foundation::TMemoryStream out;
    TVariationAxes axes;
    EXPECT_THROW(store.SaveToStream(out, axes), FontException);
}

// Indexes that do not fit their 16-bit fields raise, never wrap: a data subtable past 65534 (0xFFFF
// stands for no variation) and a region past the region list's count.
TEST(ItemVariationStoreBuilding, OuterAndRegionIndexesThatDoNotFitRaise) {
    TItemVariationStore store;
    const int r0 = store.ForceRegion(Region(1, 0));
    while (store.ItemVariationDataSubtables().size() < 0xFFFF)
        store.AddSubtable();
    TVarValueRecord record;
    // A try block is used instead of EXPECT_THROW so that the message can be compared as well.
    try {
        store.MergeVariation(*Subtable({r0}, {{5}}), record);
        FAIL() << "no error";
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "The item variation store is full: it cannot take another data subtable");
    }
    EXPECT_EQ(store.ItemVariationDataSubtables().size(), 0xFFFFu);

    TItemVariationStore regions;
    // The peaks form a grid 200 wide, so all regions differ, and index 1 is (0.005, 0). No x peak
    // exceeds 0.995, which makes (0.999, 0.999) a new region.
    for (int i = 0; i < 0xFFFF; ++i)
        regions.VariationRegionList().push_back(
            std::make_unique<TVariationRegion>(Region((i % 200) / 200.0, (i / 200) / 400.0)));
    EXPECT_EQ(regions.ForceRegion(Region(1 / 200.0, 0)), 1) << "an equal region is still found";
    try {
        regions.ForceRegion(Region(0.999, 0.999));
        FAIL() << "no error";
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(),
                     "The item variation store is full: its region list cannot take another region");
    }
    EXPECT_EQ(regions.VariationRegionList().size(), 0xFFFFu);
}
