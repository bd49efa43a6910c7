/*
 * Checks the rasteriser size ranges of the 'gasp' data and the keeping of tables under free-form
 * tags. Ranges are generated, sorted, adjusted by variation metrics and sent through a memory
 * stream; the helper below flattens them to pairs so that two sets compare in one step. The table
 * lists go through the same kind of stream, which has to be rewound between saving and loading.
 */
#include "testutil.h"

#include "fontengine/model/gaspranges.h"
#include "fontengine/model/unknowntables.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {
std::vector<std::pair<int, int>> Ranges(const TGaspRanges& aRanges) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < aRanges.Count(); ++i)
        out.emplace_back(aRanges.Get(i).RangeMaxPPEM, aRanges.Get(i).RangeGaspBehavior);
    return out;
}
} // namespace

TEST(GaspRanges, GenerateSortAndMetrics) {
    TGaspRanges ranges;
    ranges.Generate(400);
    EXPECT_EQ(Ranges(ranges), (std::vector<std::pair<int, int>>{{8, 10}, {17, 5}, {65535, 15}}));
    // The first limit shrinks as the argument grows: 399 gives 9, 400 gives 8 and 700 gives 7.
    ranges.Generate(399);
    EXPECT_EQ(ranges.Get(0).RangeMaxPPEM, 9);
    ranges.Generate(700);
    EXPECT_EQ(ranges.Get(0).RangeMaxPPEM, 7);

    TGaspRanges unsorted;
    for (int size : {65535, 8, 17})
        unsorted.AddGaspRange(size, 0);
    unsorted.SortRangesByLimit();
    // Index keeps the place in order of addition, so the sorted limits 8, 17, 65535 report 1, 2,
    // 0.
    EXPECT_EQ(unsorted.Get(0).Index, 1);
    EXPECT_EQ(unsorted.Get(1).Index, 2);
    EXPECT_EQ(unsorted.Get(2).Index, 0);

    TGaspRanges twelve;
    for (int i = 0; i < 12; ++i)
        twelve.AddGaspRange(100 + i, 0);
    TVariationMetrics metrics;
    twelve.ProcessMetrics(metrics);
    // The limits run from 100 to 111. The tenth range takes its value from the empty metrics, the
    // eleventh keeps its own 110.
    EXPECT_EQ(twelve.Get(9).RangeMaxPPEM, 0);
    EXPECT_EQ(twelve.Get(10).RangeMaxPPEM, 110);

    TMemoryStream s;
    ranges.SaveToStream(s);
    s.SetPosition(0);
    TGaspRanges back;
    back.LoadFromStream(s);
    EXPECT_EQ(Ranges(back), Ranges(ranges));
}

TEST(UnknownTables, ExactTagsProjectFormAndOldBlocks) {
    TUnknownTables tables;
    for (const char* tag : {"abc ", "abcd", "abc "})
        tables.Add(std::make_unique<TTableUnknown>(tag));
    EXPECT_EQ(tables.TableByTag("abc"), nullptr);
    EXPECT_EQ(tables.TableByTag("abcd"), tables.Get(1));
    TMemoryStream s;
    tables.SaveToStream(s);
    // Both tables tagged "abc " go at once, which leaves one; loading the three saved ones then
    // makes four.
    tables.RemoveTable("abc ");
    EXPECT_EQ(tables.Count(), 1);
    s.SetPosition(0);
    tables.LoadFromStream(s);
    EXPECT_EQ(tables.Count(), 4) << "loading appends";
    TMemoryStream old(testutil::Bytes({1, 0, 0, 0, 9, 9}));
    THintingTables hinting;
    hinting.LoadFromStream(old);
    // A leading 1 ends the reading after four bytes, with the two 9s left in the stream.
    EXPECT_EQ(old.Position(), 4);
    EXPECT_EQ(hinting.Count(), 0);
    TMemoryStream hostile(testutil::Bytes({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_THROW(hinting.LoadFromStream(hostile), foundation::EReadError);
}
