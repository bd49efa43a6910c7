/*
 * Checks reading, evaluating and writing of item variation stores, the tables that hold metric
 * deltas per region of the design space. Store assembles the bytes of a small store from subtable
 * bodies, and Read loads them; the tests then ask GetDelta or Apply for values, or save the store
 * and look at the new bytes. Further tests cover sums past the integer range and counts or offsets
 * that do not fit the data. The last test compares the fixture font's stores with fontTools,
 * before and after rewriting.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/variationstore.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace fontengine;
using namespace vartest;

namespace {

// A store on one axis: region 0 peaks at +1, region 1 at -1; the given subtable bodies follow.
std::string Store(const std::vector<std::string>& aSubtables) {
    // The list starts with the axis count 1 and the region count 2, followed by start, peak and
    // end of each region.
    const std::string regions = B16(1) + B16(2) + F2(0) + F2(1) + F2(1) + F2(-1) + F2(-1) + F2(0);
    // Offsets count from the start of the store. The header takes 8 bytes plus 4 per subtable; the
    // region list comes next and then the bodies, so the first body starts right behind the
    // regions.
    const uint32_t header = 8 + 4 * uint32_t(aSubtables.size());
    std::string bytes = B16(1) + B32(header) + B16(uint32_t(aSubtables.size()));
    uint32_t at = header + uint32_t(regions.size());
    for (const std::string& body : aSubtables) {
        // An empty body gets offset zero, which means no subtable, but still uses up an index.
        bytes += B32(body.empty() ? 0 : at);
        at += uint32_t(body.size());
    }
    bytes += regions;
    for (const std::string& body : aSubtables)
        bytes += body;
    return bytes;
}

TItemVariationStore Read(const std::string& aBytes) {
    TItemVariationStore store;
    TMemoryStream stream(aBytes);
    store.LoadFromStream(stream);
    return store;
}

TVariationAxes OneAxis() {
    TVariationAxes axes;
    axes.AddVariationAxis().AxisTag = "wght";
    return axes;
}

// The fixture's store in HVAR or MVAR.
std::string FixtureStore(const std::string& aTag) {
    const std::string table = FixtureTable(aTag);
    // HVAR holds a 32-bit offset to its store at byte 4, MVAR a 16-bit one at byte 10. The rest of
    // the table after the store comes along and does no harm, as the store finds its parts by
    // offset.
    return table.substr(aTag == "HVAR" ? Be(table, 4, 4) : Be(table, 10, 2));
}

using TDeltaKey = std::tuple<int, int, int>; // outer, inner, location

std::map<TDeltaKey, double> FontToolsDeltas(const std::string& aArguments) {
    std::map<TDeltaKey, double> deltas;
    for (const std::string& line : FontTools(aArguments)) {
        std::istringstream in(line);
        int outer, inner, location;
        double value;
        // Lines that do not hold three indexes and a value are skipped, so other output does not
        // end up as a delta.
        if (in >> outer >> inner >> location >> value) deltas[{outer, inner, location}] = value;
    }
    return deltas;
}

} // namespace

TEST(ItemVariationStore, ReadsRowsOfEveryColumnWidth) {
    // A body holds the row count, the word count, the column count and the region indexes, then
    // the rows. The word count tells how many leading columns are wide. Its top bit doubles both
    // widths: with 0x8001 the first column has 32 bits and the second 16, so 0xFFFE reads as -2.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::vector<int32_t>> rows;
    } cases[] = {
        {"bytes only",
         B16(2) + B16(0) + B16(2) + B16(0) + B16(1) + "\x05\xFB" + "\x7F\x80",
         {{5, -5}, {127, -128}}},
        {"all words", B16(1) + B16(2) + B16(2) + B16(1) + B16(0) + B16(300) + B16(0xFF00), {{300, -256}}},
        {"word then byte", B16(1) + B16(1) + B16(2) + B16(0) + B16(1) + B16(0x8000) + "\x02", {{-32768, 2}}},
        {"32-bit words",
         B16(1) + B16(0x8001) + B16(2) + B16(0) + B16(1) + B32(100000) + B16(0xFFFE),
         {{100000, -2}}},
    };
    for (const auto& c : cases) {
        TItemVariationStore store = Read(Store({c.body}));
        ASSERT_EQ(store.ItemVariationDataSubtables().size(), 1u) << c.name;
        const TItemVariationDataSubtable& subtable = store.Subtable(0);
        ASSERT_EQ(subtable.DeltaSets.size(), c.rows.size()) << c.name;
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(std::vector<int32_t>(*subtable.DeltaSets[r]), c.rows[r]) << c.name;
        // Written and read again, the rows stay.
        TMemoryStream written;
        const TVariationAxes axes = OneAxis();
        store.SaveToStream(written, axes);
        TItemVariationStore again = Read(written.AsBytes());
        // Same is compared on the subtable, not on the bytes, as the writer may choose other
        // column widths than the source had.
        EXPECT_TRUE(again.Subtable(0).Same(subtable)) << c.name;
    }
}

TEST(ItemVariationStore, DeltasAtALocationRoundHalvesUp) {
    // Region 0 at +0.5 gives half of each delta: 2.5, 3.5, -2.5, 3, 1.5 and 0.
    const std::string body = B16(6) + B16(0) + B16(1) + B16(0) + std::string("\x05\x07\xFB\x06\x03\x00", 6);
    TItemVariationStore store = Read(Store({body, ""}));
    // A half goes towards plus infinity, so -2.5 gives -2 while 2.5 gives 3.
    const int32_t expected[] = {3, 4, -2, 3, 2, 0};
    for (int inner = 0; inner < 6; ++inner)
        EXPECT_EQ(store.GetDelta({0.5}, 0, inner), expected[inner]) << inner;
    // Region 0 reaches from 0 to 1, so a location below zero gets nothing from it.
    EXPECT_EQ(store.GetDelta({-0.5}, 0, 0), 0);
    // The pair 0xFFFF, 0xFFFF stands for "no variation" and gives zero. With 0xFFFF as the outer
    // index alone it is an ordinary index out of range.
    EXPECT_EQ(store.GetDelta({0.5}, 0xFFFF, 0xFFFF), 0);
    EXPECT_THROW(store.GetDelta({0.5}, 0xFFFF, 0), EArgumentOutOfRangeException);
    EXPECT_THROW(store.GetDelta({0.5}, 0, 6), EArgumentOutOfRangeException);
    // A zero offset keeps its outer index with an empty subtable.
    EXPECT_EQ(store.ItemVariationDataSubtables().size(), 2u);
    EXPECT_TRUE(store.Subtable(1).DeltaSets.empty());
    EXPECT_THROW(store.GetDelta({0.5}, 1, 0), EArgumentOutOfRangeException);
    // A region index beyond the region list.
    TItemVariationStore bad = Read(Store({B16(1) + B16(0) + B16(1) + B16(7) + "\x01"}));
    EXPECT_THROW(bad.GetDelta({0.5}, 0, 0), EArgumentOutOfRangeException);
    // Another format is ignored.
    EXPECT_TRUE(Read(B16(2) + Store({body}).substr(2)).IsEmpty());
}

TEST(ItemVariationStore, ApplyMovesAMastersMetricOnlyByANonZeroDelta) {
    TVariationAxes axes = OneAxis();
    axes.Get(0).minValue = 100, axes.Get(0).defaultValue = 400, axes.Get(0).maxValue = 900;
    TFontMasters masters(axes);
    masters.AddDefault();
    TFontMaster& bold = masters.ForceMaster({1});
    // One row with two columns: 20 for the region that peaks at +1 and 9 for the one that peaks at
    // -1.
    TItemVariationStore store = Read(Store({B16(1) + B16(0) + B16(2) + B16(0) + B16(1) + "\x14\x09"}));
    TMVValueRecord record;
    record.valueTag = "xhgt";
    record.deltaSetOuterIndex = 0, record.deltaSetInnerIndex = 0;
    // At location 1 the first region counts fully and the second not at all, so the x height moves
    // by 20. The default master sits at 0, where both give nothing.
    store.Apply(bold, record);
    store.Apply(*masters.DefaultMaster(), record);
    EXPECT_EQ(bold.Metrics().xHeight(), 20);
    EXPECT_EQ(masters.DefaultMaster()->Metrics().xHeight(), 0);

    TVarTupleRefs tuples;
    // The default location comes first, then the peaks of the regions that the subtable uses, in
    // column order.
    store.ApplicableTuples(0, tuples);
    ASSERT_EQ(tuples.size(), 3u);
    EXPECT_EQ(*tuples[0], TVarTuple{0});
    EXPECT_EQ(*tuples[1], TVarTuple{1});
    EXPECT_EQ(*tuples[2], TVarTuple{-1});
}

TEST(ItemVariationStore, SumsBeyondAnIntegerStopAtItsEnds) {
    // Two 32-bit columns on the +1 region; the -1 region's column takes the least values.
    const std::string body = B16(2) + B16(0x8003) + B16(3) + B16(0) + B16(0) + B16(1) + B32(0x7FFFFFFF) +
                             B32(0x7FFFFFFF) + B32(0x80000000) + B32(0x80000000) + B32(0x80000000) +
                             B32(0x7FFFFFFF);
    TItemVariationStore store = Read(Store({body}));
    // The sum is twice 0x7FFFFFFF, more than an int32_t holds, so it has to be formed in a wider
    // type and limited afterwards. Converting it directly would give an unusable value.
    EXPECT_EQ(store.GetDelta({1}, 0, 0), INT32_MAX);
    // The two lowest values at 0.7 add up to 1.4 times the minimum, so the limit also applies
    // between the peaks.
    EXPECT_EQ(store.GetDelta({0.7}, 0, 1), INT32_MIN);
    EXPECT_EQ(store.GetDelta({-1}, 0, 0), INT32_MIN);
    EXPECT_EQ(store.GetDelta({-1}, 0, 1), INT32_MAX);
    EXPECT_EQ(store.GetDelta({0}, 0, 0), 0);

    // A metric moved that far stops at the end of its field too.
    TVariationAxes axes = OneAxis();
    TFontMasters masters(axes);
    masters.AddDefault();
    TFontMaster& bold = masters.ForceMaster({1});
    // The metric starts at 1000, so adding the largest delta would overflow the field itself, even
    // though the delta has already been limited.
    bold.Metrics().ProcessDelta(TTag("xhgt"), 1000);
    TMVValueRecord record;
    record.valueTag = "xhgt";
    record.deltaSetOuterIndex = 0, record.deltaSetInnerIndex = 0;
    store.Apply(bold, record);
    EXPECT_EQ(bold.Metrics().xHeight(), INT32_MAX);
}
TEST(ItemVariationStore, WritesWordColumnsUpToTheLastWideValueAndSharesEqualSubtables) {
    TItemVariationStore store;
    store.VariationRegionList().push_back(
        std::make_unique<TVariationRegion>(TVarTuple{0}, TVarTuple{1}, TVarTuple{1}, nullptr));
    for (int i = 0; i < 3; ++i) {
        auto subtable = std::make_unique<TItemVariationDataSubtable>();
        subtable->RegionIndexes = {0, 0, 0};
        // Subtable 1 has small values alone, while the other two end in 300, which does not fit a
        // byte.
        subtable->AddDeltaSet() = {1, 2, i == 1 ? 3 : 300};
        store.ItemVariationDataSubtables().push_back(std::move(subtable));
    }
    TMemoryStream written;
    store.SaveToStream(written, OneAxis());
    // The subtable offsets start at byte 8, behind the format, the region list offset and the
    // subtable count.
    const std::string bytes = written.AsBytes();
    // Subtables 0 and 2 are equal and share one offset.
    EXPECT_EQ(Be(bytes, 8, 4), Be(bytes, 16, 4));
    EXPECT_NE(Be(bytes, 8, 4), Be(bytes, 12, 4));
    const size_t first = Be(bytes, 8, 4);
    EXPECT_EQ(Be(bytes, first + 2, 2), 3u); // a wide value in the last column makes all three words
    EXPECT_EQ(Be(bytes, Be(bytes, 12, 4) + 2, 2), 0u);
    // Header 8, three offsets 12 and the region list 10; then the shared subtable with a 6-byte
    // header, 6 bytes of region indexes and one row of three words, and the small one with a row
    // of three bytes. The third subtable adds nothing but its offset.
    EXPECT_EQ(bytes.size(), 8 + 12 + 10 + (6 + 6 + 6) + (6 + 6 + 3));
}

TEST(ItemVariationStore, CraftedCountsAndOffsetsFailFast) {
    const std::string body = B16(1) + B16(0) + B16(1) + B16(0) + "\x01";
    // The counts must be held against the bytes present before memory is reserved for them: 65535
    // regions on 65535 axes would need about 25 GB.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"region list of 65535 x 65535", B16(1) + B32(12) + B16(1) + B32(16) + B16(0xFFFF) + B16(0xFFFF)},
        {"rows beyond the data", Store({B16(0xFFFF) + B16(0) + B16(0xFFFF) + B16(0)})},
        {"region list offset beyond the table", B16(1) + B32(0x7FFFFFF0) + B16(0)},
        {"subtable offset beyond the table", B16(1) + B32(12) + B16(1) + B32(0xFFFFFFF0) + B16(0) + B16(0)},
        {"more subtables than offsets", B16(1) + B32(8) + B16(0xFFFF) + B16(0) + B16(0)},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Read(c.bytes), FontException) << c.name;
    // Offsets that all point at the same large subtable stop at the store's delta budget.
    const std::string rows = B16(0xFFFF) + B16(0) + B16(1) + B16(0) + std::string(0xFFFF, '\x01');
    std::string shared = B16(1) + B32(8 + 4 * 300) + B16(300);
    for (int i = 0; i < 300; ++i)
        shared += B32(8 + 4 * 300 + 10);
    shared += B16(1) + B16(1) + F2(0) + F2(1) + F2(1) + rows;
    EXPECT_THROW(Read(shared), FontException);
    // And so do rows without regions, which take no bytes at all: 30 shared offsets to 65535 empty
    // rows.
    std::string empty = B16(1) + B32(8 + 4 * 30) + B16(30);
    for (int i = 0; i < 30; ++i)
        empty += B32(8 + 4 * 30 + 4);
    empty += B16(0) + B16(0) + B16(0xFFFF) + B16(0) + B16(0);
    EXPECT_THROW(Read(empty), FontException);
    // The well-formed store still loads, so the exceptions above come from the altered numbers and
    // not from the way Store lays out its bytes.
    EXPECT_NO_THROW(Read(Store({body})));
}

TEST(ItemVariationStore, FixtureDeltasMatchFontToolsAlsoAfterRewriting) {
    if (!HaveFontTools()) GTEST_SKIP() << "fontTools is not installed";
    // Locations on the peaks, between them and in the corners, so that full, partial and combined
    // region factors all occur.
    const std::vector<TVarTuple> locations = {{0, 0},     {1, 0},       {-1, 0},    {0, -1},
                                              {0, 1},     {1, -1},      {-0.25, 0}, {0.5, -0.5},
                                              {0.3, 0.7}, {-0.8, -0.2}, {0.75, -1}, {1, -0.375}};
    std::string locationText;
    for (const TVarTuple& t : locations)
        locationText += " " + std::to_string(t[0]) + "," + std::to_string(t[1]);
    TVariationAxes axes;
    axes.AddVariationAxis().AxisTag = "wght";
    axes.AddVariationAxis().AxisTag = "wdth";
    // The process ID in the name keeps test runs that happen at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("varstore-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const std::string tag : {"HVAR", "MVAR"}) {
        SCOPED_TRACE(tag);
        TItemVariationStore store = Read(FixtureStore(tag));
        ASSERT_FALSE(store.IsEmpty());
        const auto check = [&](const TItemVariationStore& aStore, const std::string& aStoreFile) {
            // The double dash ends the options; without it a location such as -1,0 could be taken
            // for one.
            const auto expected = FontToolsDeltas("deltas " + FixturePath() + " " + tag + " " + aStoreFile +
                                                  " --" + locationText);
            size_t rows = 0;
            for (int outer = 0; outer < int(aStore.ItemVariationDataSubtables().size()); ++outer)
                rows += aStore.Subtable(outer).DeltaSets.size();
            // The expected map must hold one value per row and location. A shorter one would let
            // the loop below pass without looking at the missing rows.
            ASSERT_EQ(expected.size(), rows * locations.size());
            for (const auto& [key, value] : expected) {
                const auto [outer, inner, location] = key;
                // GetDelta returns a rounded integer and fontTools a fraction, so they may differ
                // by up to one half.
                EXPECT_NEAR(aStore.GetDelta(locations[size_t(location)], outer, inner), value, 0.5)
                    << outer << " " << inner << " at " << locations[size_t(location)].ToLogString();
            }
        };
        check(store, "");
        TMemoryStream written;
        // The axes are passed along for writing, so their number has to match the two coordinates
        // of the regions.
        store.SaveToStream(written, axes);
        const std::string file = (dir / (tag + ".bin")).string();
        std::ofstream(file, std::ios::binary) << written.AsBytes();
        // The rewritten bytes are tested from both sides: read back here, and given to fontTools
        // as a file, so an error shared by this reader and writer would still show.
        check(Read(written.AsBytes()), file);
    }
    std::filesystem::remove_all(dir);
}
