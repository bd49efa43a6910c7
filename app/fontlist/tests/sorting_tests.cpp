/*
 * Checks the font list's sorting at three levels: the tree's visible order, the TSortSet that
 * groups rows into categories and finds duplicates, and the helpers that split long passes into
 * stretches. The tree tests build small views from TFont records, sort them and compare the font
 * ids shown. The TSortSet tests hand it a data set and an info set that describe the same fonts
 * row by row. The stretch tests use sizes from a handful up to several hundred thousand, so that
 * both short and divided runs are covered.
 */
#include "app/fontlist/sorting.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace app;
using namespace app::testing;

namespace {

// The font ids of the flat tree sorted by a column and direction.
std::vector<int32_t> SortedIds(const std::vector<TFont>& aFonts, int aColumn, TSortDirection aDirection) {
    // A new tree for each call, so no earlier sort can decide the ties.
    TVirtualFontTreeView tree;
    SetView(tree, aFonts);
    tree.SetSortColumn(aColumn, aDirection);
    return ShownIds(tree);
}

} // namespace

TEST(Sorting, ColumnsOrderByTheirRules) {
    const auto up = TSortDirection::sdAscending, down = TSortDirection::sdDescending;
    const std::vector<TFont> rated = {{.Id = 1, .Rating = 100}, {.Id = 2, .Rating = 0}, {.Id = 3, .Rating = 20},
                                      {.Id = 4, .Rating = 60}};
    EXPECT_EQ(SortedIds(rated, ctRating, up), (std::vector<int32_t>{2, 3, 4, 1}));
    EXPECT_EQ(SortedIds(rated, ctRating, down), (std::vector<int32_t>{1, 4, 3, 2}));
    // Not plain number order: 315532801 and 400000000 come first, while 315532800 and 0 rank
    // behind both. One second more than 315532800 is what makes a date count.
    const std::vector<TFont> dated = {{.Id = 1, .Created = 315532800}, {.Id = 2, .Created = 400000000},
                                      {.Id = 3, .Created = 0}, {.Id = 4, .Created = 315532801}};
    EXPECT_EQ(SortedIds(dated, ctCreated, up), (std::vector<int32_t>{4, 2, 1, 3}));
    EXPECT_EQ(SortedIds(dated, ctCreated, down).front(), 1);
    // A weight of 0 ranks after 900, not before 100; width 0 below and version -1 further down go
    // last in the same way.
    const std::vector<TFont> weights = {{.Id = 1, .Weight = 0}, {.Id = 2, .Weight = 900}, {.Id = 3, .Weight = 100}};
    EXPECT_EQ(SortedIds(weights, ctWeight, up), (std::vector<int32_t>{3, 2, 1}));
    const std::vector<TFont> widths = {{.Id = 1, .Width = 0}, {.Id = 2, .Width = 9}, {.Id = 3, .Width = 1}};
    EXPECT_EQ(SortedIds(widths, ctWidth, up), (std::vector<int32_t>{3, 2, 1}));
    // With every key equal, the upright font comes first.
    const std::vector<TFont> slant = {{.Id = 1, .Style = "Italic", .Italic = "Y"}, {.Id = 2, .Style = "Italic"}};
    EXPECT_EQ(SortedIds(slant, ctPreview, up), (std::vector<int32_t>{2, 1}));
    // Texts fold a to z only, and "--" goes last.
    const std::vector<TFont> foundries = {{.Id = 1, .Foundry = "--"}, {.Id = 2, .Foundry = "beta"},
                                          {.Id = 3, .Foundry = "Alpha"}};
    EXPECT_EQ(SortedIds(foundries, ctFoundry, up), (std::vector<int32_t>{3, 2, 1}));
    const std::vector<TFont> versions = {{.Id = 1, .Version = -1}, {.Id = 2, .Version = 2000}, {.Id = 3, .Version = 1}};
    EXPECT_EQ(SortedIds(versions, ctVersion, up), (std::vector<int32_t>{3, 2, 1}));
}

// The first click on the rating column sorts down (80, then 20) and the second turns it round,
// while a click on another column starts ascending. The handler hears of each click with the
// direction that resulted.
TEST(Sorting, HeaderClicksToggleAndRatingStartsDescending) {
    TVirtualFontTreeView tree;
    SetView(tree, {{.Id = 1, .Rating = 20}, {.Id = 2, .Rating = 80}});
    std::vector<std::pair<uint32_t, TSortDirection>> reported;
    tree.OnSortColumnChange = [&](uint32_t c, TSortDirection d) { reported.push_back({c, d}); };
    tree.HeaderClick(ctRating);
    EXPECT_EQ(ShownIds(tree), (std::vector<int32_t>{2, 1}));
    tree.HeaderClick(ctRating);
    EXPECT_EQ(ShownIds(tree), (std::vector<int32_t>{1, 2}));
    tree.HeaderClick(ctGlyphs);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0], std::make_pair(uint32_t(ctRating), TSortDirection::sdDescending));
    EXPECT_EQ(reported[2], std::make_pair(uint32_t(ctGlyphs), TSortDirection::sdAscending));
}

TEST(Sorting, CategoriesGroupByTheExactKey) {
    auto data = FontData({{.Id = 1, .Rating = 0}, {.Id = 2, .Rating = 20}, {.Id = 3, .Rating = 21},
                          {.Id = 4, .Rating = 100}, {.Id = 5, .Rating = 19}});
    auto info = FontInfo({{.Id = 1, .Rating = 0}, {.Id = 2, .Rating = 20}, {.Id = 3, .Rating = 21},
                          {.Id = 4, .Rating = 100}, {.Id = 5, .Rating = 19}});
    TSortSet set(data.get(), info.get());
    set.Sort(ckRating, false);
    // Five ratings give four categories in ascending order: 0, then 19 and 20 together, then 21,
    // then 100. So 20 is the upper end of its group and 21 already opens the next.
    ASSERT_EQ(set.GetCategoryCount(), 4);
    EXPECT_EQ(set.GetFontCount(0), 1);
    EXPECT_EQ(set.GetFontCount(1), 2);
    EXPECT_EQ(set.GetNode(3, 0, 0)->Info->FontId, 4);
    // The same kind and grouping again keeps the categories.
    const TSortSetEntry* first = set.GetNode(0, 0, 0);
    set.Sort(ckRating, false);
    EXPECT_EQ(set.GetNode(0, 0, 0), first);
    // An index out of range is answered in two ways: GetNode returns null, GetFamilyCount throws.
    EXPECT_EQ(set.GetNode(9, 0, 0), nullptr);
    EXPECT_THROW(set.GetFamilyCount(9), ESortSetException);
    // Weight 400 and 420 are two categories; embedding values apart only in bit 8 too.
    auto weights = FontData({{.Id = 1, .Weight = 400}, {.Id = 2, .Weight = 420}, {.Id = 3, .Embedding = 4},
                             {.Id = 4, .Embedding = 260}});
    auto weightInfo = FontInfo({{.Id = 1}, {.Id = 2}, {.Id = 3}, {.Id = 4}});
    TSortSet byWeight(weights.get(), weightInfo.get());
    byWeight.Sort(ckWeight, true);
    // Fonts 3 and 4 have no weight set here and add no third category. Below, 4 and 260 (256 + 4)
    // stay apart, and fonts 1 and 2 with the default embedding make the third.
    EXPECT_EQ(byWeight.GetCategoryCount(), 2);
    TSortSet byEmbedding(weights.get(), weightInfo.get());
    byEmbedding.Sort(ckEmbedding, false);
    EXPECT_EQ(byEmbedding.GetCategoryCount(), 3);
    // More font data rows than info rows is the list's index error.
    auto fewer = FontInfo({{.Id = 1}});
    TSortSet short_(weights.get(), fewer.get());
    // The constructor accepts four data rows against one info row; it is Sort that throws.
    EXPECT_ANY_THROW(short_.Sort(ckNone, false));
}

TEST(Sorting, DuplicatesKeepTheBestCopyOut) {
    // One font three times (TrueType-flavoured OpenType scores best), and a font of its own.
    const std::vector<TFont> fonts = {{.Id = 1, .Family = 3, .Type = 2}, {.Id = 2, .Family = 3, .Type = 5},
                                      {.Id = 3, .Family = 3, .Type = 3}, {.Id = 4, .Family = 8}};
    auto data = FontData(fonts);
    auto info = FontInfo(fonts);
    // Fonts 1 to 3 differ only in Type, and the one with Type 2 is kept, so 2 and 3 are the
    // duplicates. SelectDuplicates must then select two fonts in the tree.
    TSortSet set(data.get(), info.get());
    set.SortDupes();
    EXPECT_FALSE(set.IsDupe(1));
    EXPECT_TRUE(set.IsDupe(2));
    EXPECT_TRUE(set.IsDupe(3));
    EXPECT_FALSE(set.IsDupe(4));
    TVirtualFontTreeView tree;
    SetView(tree, fonts);
    tree.SelectDuplicates();
    foundation::TCardinalList ids;
    tree.GetSelectedFontIds(&ids, 0, false);
    EXPECT_EQ(ids.size(), 2u);
    // Without duplicates the selection is cleared.
    TVirtualFontTreeView single;
    SetView(single, {{.Id = 1}, {.Id = 2, .Family = 2}});
    // Something is selected beforehand, since an empty result would otherwise prove nothing. The
    // list also still holds the two ids from above, which GetSelectedFontIds has to drop.
    single.SetSelected(single.Roots()[0], true);
    single.SelectDuplicates();
    single.GetSelectedFontIds(&ids, 0, false);
    EXPECT_TRUE(ids.empty());
}

TEST(Sorting, PassesInStretchesCoverEveryRowOnceAndRaiseTheirFailure) {
    for (size_t count : {size_t(0), size_t(10), size_t(100001)}) {
        // Atomic counters, because stretches may run on several threads at once. A row left out
        // stays at 0 and one visited twice reaches 2, and either fails the check.
        std::vector<std::atomic<int>> seen(count);
        InStretches(count, [&](size_t aFirst, size_t aCount) {
            for (size_t i = aFirst; i < aFirst + aCount; ++i) ++seen[i];
        });
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; })) << count;
    }
    // Only a stretch that doesn't begin at row 0 throws, so this passes only if 100000 rows are
    // divided and the failure of a later stretch still reaches the caller.
    EXPECT_THROW(InStretches(100000,
                             [](size_t aFirst, size_t) {
                                 if (aFirst > 0) throw ESortSetException("List index out of bounds (7)");
                             }),
                 ESortSetException);
}

// Long lists sort in stretches side by side: the order must be that of one stable sort, equal
// keys in their first order, whatever the number of stretches (odd ones leave one unpaired).
TEST(Sorting, StableSortInStretchesGivesTheOrderOfOneStableSort) {
    for (size_t size : {size_t(10), size_t(131072), size_t(200000), size_t(300001)}) {
        SCOPED_TRACE(size);
        std::vector<std::pair<int, size_t>> items(size), expected;
        // The keys repeat in a cycle of 13 (0, 2, 4 and so on), so long lists are full of ties.
        // The second member is the first position, and as whole pairs are compared at the end, two
        // swapped equal keys show up.
        for (size_t i = 0; i < size; ++i)
            items[i] = {int((i * 7919) % 13), i};
        expected = items;
        // Orders by descending key and never looks at the position; using it would break the ties
        // and hide an unstable sort.
        auto less = [](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) { return a.first > b.first; };
        std::stable_sort(expected.begin(), expected.end(), less);
        StableSortInStretches(items, less);
        EXPECT_TRUE(items == expected);
    }
}
