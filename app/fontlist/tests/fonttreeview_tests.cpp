#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

using namespace app;
using namespace app::testing;

namespace {

int32_t FindFont(const TVirtualFontTreeView& aTree, int32_t aFontId) {
    for (size_t i = 0; i < aTree.NodeCount(); ++i) {
        const TTreeNode& node = aTree.Node(int32_t(i));
        if (node.Kind == TNodeKind::nkFont && !node.Deleted && node.Info->FontId == aFontId) return int32_t(i);
    }
    return -1;
}

std::vector<TFont> WeightView() {
    return {{.Id = 1, .Family = 1, .FamilyName = "Alpha", .Style = "Regular"},
            {.Id = 2, .Family = 1, .FamilyName = "Alpha", .Style = "Italic", .Italic = "Y"},
            {.Id = 3, .Family = 2, .FamilyName = "Beta", .Style = "Regular"},
            {.Id = 4, .Family = 3, .FamilyName = "Gamma", .Style = "Book", .Weight = 420},
            {.Id = 5, .Family = 1, .FamilyName = "Alpha", .Style = "Bold", .Weight = 700}};
}

} // namespace

TEST(FontTreeView, CategoriesAndFamiliesWithTheirCaptions) {
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    tree.SetCategory(ckWeight);
    uint32_t reported = 0;
    tree.OnFontCountChange = [&](uint32_t aCount) { reported = aCount; };
    SetView(tree, WeightView());
    EXPECT_EQ(reported, 5u);
    ASSERT_EQ(tree.Roots().size(), 3u);
    std::vector<std::string> captions;
    for (int32_t category : tree.Roots())
        captions.push_back(tree.CategoryRowCaption(category));
    EXPECT_EQ(captions, (std::vector<std::string>{"Normal (2 families / 3 fonts)", "Normal (420) (1 family / 1 font)",
                                                  "Bold (1 family / 1 font)"}));
    // The family of Regular, Italic and Bold shows its Regular font.
    const int32_t alpha = tree.ShownChildren(tree.Roots()[0])[0];
    EXPECT_EQ(tree.Node(alpha).Kind, TNodeKind::nkFamily);
    EXPECT_EQ(tree.Node(alpha).Info->FontId, 1);
    EXPECT_EQ(tree.Node(alpha).FontCount, 2u);
    TVirtualFontTreeView families;
    families.SetFamilyGrouping(true);
    SetView(families, WeightView());
    EXPECT_EQ(families.Node(families.Roots()[0]).Info->FontId, 1);
    EXPECT_EQ(families.Node(families.Roots()[0]).Shown.size(), 3u);
    EXPECT_EQ(families.FamilyCellText(families.Roots()[0], ctFontFamilyName), "Alpha");
    EXPECT_EQ(families.FamilyCellText(families.Roots()[0], ctStyle), "");
}

TEST(FontTreeView, HiddenFontsLeaveTheirCategoryAndCounts) {
    std::vector<TFont> fonts = WeightView();
    fonts[3].Available = false; // the only 420 font
    fonts[2].Available = false; // Beta
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    tree.SetCategory(ckWeight);
    SetView(tree, fonts);
    EXPECT_EQ(tree.FontCount(), 3u);
    ASSERT_EQ(tree.Roots().size(), 2u);
    EXPECT_EQ(tree.CategoryRowCaption(tree.Roots()[0]), "Normal (1 family / 2 fonts)");
    // Showing unavailable fonts brings the rows back only with the next view.
    tree.SetHideUnavailable(false);
    EXPECT_EQ(tree.FontCount(), 3u);
    EXPECT_EQ(tree.Roots().size(), 2u);
    // Loaded state filters only at the next pass.
    tree.SetHideNotActive(true);
    EXPECT_EQ(tree.FontCount(), 3u);
    tree.InfoSetChanged(false, true);
    EXPECT_EQ(tree.FontCount(), 0u);
    // No font data empties the tree and leaves the count as it was.
    bool fired = false;
    tree.OnFontCountChange = [&](uint32_t) { fired = true; };
    tree.SetViewData(nullptr, nullptr);
    EXPECT_TRUE(tree.Roots().empty());
    EXPECT_FALSE(fired);
    tree.SelectFirstFont();
    EXPECT_EQ(tree.FocusedNode(), -1);
}

TEST(FontTreeView, AReloadKeepsSelectionFocusAndOffset) {
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    SetView(tree, WeightView());
    const int32_t gamma = tree.Roots()[2];
    tree.SetExpanded(tree.Roots()[0], true);
    tree.SetSelected(FindFont(tree, 5), true);
    tree.SetSelected(gamma, true);
    tree.SetFocusedNode(FindFont(tree, 5));
    tree.SetOffsetY(120);
    std::vector<TFont> next = WeightView();
    next.push_back({.Id = 6, .Family = 4, .FamilyName = "Delta"});
    tree.UpdateViewData(FontData(next), FontInfo(next));
    ASSERT_GE(tree.FocusedNode(), 0);
    EXPECT_EQ(tree.Node(tree.FocusedNode()).Info->FontId, 5);
    EXPECT_EQ(tree.OffsetY(), 120);
    EXPECT_TRUE(tree.Node(tree.Roots()[0]).Expanded);
    foundation::TCardinalList ids;
    tree.GetSelectedFontIds(&ids, 0, true);
    EXPECT_EQ(ids, (foundation::TCardinalList{5, 4}));
    // A focused family that is gone leaves no focus; SetViewData alone keeps nothing.
    for (int32_t root : tree.Roots())
        if (ColumnText(*tree.Node(root).Data, fdFamilyName) == "Delta") tree.SetFocusedNode(root);
    ASSERT_GE(tree.FocusedNode(), 0);
    std::vector<TFont> without = WeightView();
    tree.UpdateViewData(FontData(without), FontInfo(without));
    EXPECT_EQ(tree.FocusedNode(), -1);
    SetView(tree, without);
    tree.GetSelectedFontIds(&ids, 0, true);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(tree.OffsetY(), 0);
}

TEST(FontTreeView, ReplacedSetsGoToTheCollectorUnlessTheSameComeBack) {
    TVirtualFontTreeView tree;
    int discarded = 0;
    tree.OnDiscardSets = [&](std::unique_ptr<TFontDataSet>, std::unique_ptr<TFontInfoSet>) { ++discarded; };
    SetView(tree, WeightView());
    SetView(tree, WeightView());
    EXPECT_EQ(discarded, 1);
    std::unique_ptr<TFontDataSet> same(tree.DataSet());
    std::unique_ptr<TFontInfoSet> sameInfo(tree.InfoSet());
    tree.SetViewData(std::move(same), std::move(sameInfo));
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(tree.FontCount(), 5u);
}

TEST(FontTreeView, SelectionQueriesFollowTheirRules) {
    std::vector<TFont> fonts;
    for (int i = 1; i <= 8; ++i)
        fonts.push_back({.Id = i, .Family = 1, .FamilyName = "Alpha", .Weight = 100 * i});
    fonts.push_back({.Id = -1, .Family = 2, .FamilyName = "Loose", .Collection = -1});
    fonts.push_back({.Id = 20, .Family = 3, .FamilyName = "Zeta", .Available = false});
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    SetView(tree, fonts);
    const int32_t alpha = tree.Roots()[0];
    tree.SetSelected(alpha, true);
    foundation::TCardinalList ids;
    tree.GetSelectedFontIds(&ids, 0, false);
    EXPECT_TRUE(ids.empty());
    tree.GetSelectedFontIds(&ids, -1, true);
    EXPECT_EQ(ids.size(), 8u);
    tree.GetSelectedFontIds(&ids, 5, true);
    EXPECT_EQ(ids, (foundation::TCardinalList{1, 2, 3, 4, 5}));
    int32_t selected, valid;
    bool throughFamily;
    tree.GetSelectedFontCount(selected, valid, throughFamily);
    EXPECT_EQ(selected, 8);
    EXPECT_TRUE(throughFamily);
    // Rows without an id are never selected fonts, but the sorted list may include them.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        tree.SetSelected(int32_t(i), tree.Node(int32_t(i)).Kind == TNodeKind::nkFont);
    tree.GetSelectedFontIds(&ids, 0, false);
    EXPECT_EQ(ids.size(), 8u); // the unavailable font is hidden
    tree.GetSelectedCollectionids(&ids, 0);
    EXPECT_EQ(ids.size(), 8u);
    TBasicFontList list;
    tree.GetSelectedFontList(&list);
    EXPECT_EQ(list.size(), 8u);
    tree.GetSortedFontList(&list, true, true, true, ctWeight);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front()->FontId(), 1);
    EXPECT_EQ(list[3]->FontId(), 4); // weight 400, before the loose font of the same weight by family name
    EXPECT_EQ(list[4]->FontId(), -1);
    EXPECT_THROW(tree.GetSelectedFontIds(nullptr, 0, false), EFontTreeViewException);
    EXPECT_THROW(tree.GetSortedFontList(nullptr, true, true, true, ctWeight), EFontTreeViewException);
}

TEST(FontTreeView, BasicFontRecordsSaveOnlySfntFilesOfTheirFace) {
    TBasicFontInfo type1(1, 1, "Some Type 1", "Some", ftPostScript, false, 400, false);
    std::ostringstream out;
    EXPECT_FALSE(type1.SaveFontToStream(out));
    EXPECT_TRUE(out.str().empty());
    TBasicFontInfo unknown(1, 1, "No Such Face At All", "No", ftOpenTypeTT, false, 400, false);
    EXPECT_FALSE(unknown.SaveFontToStream(out));
}

// The steps taken under a batch send one structure event, at its end and with the tree in its last
// state: a new view and its first selection reset the model once. Nested batches send it at the
// outermost end, a batch whose steps changed nothing sends none, and one left by a fault still
// sends it (a failing receiver then does not hide the fault).
TEST(FontTreeView, StructureEventsHeldBackByABatchComeOnceAtItsEnd) {
    TVirtualFontTreeView tree;
    int events = 0;
    bool firstSelected = false;
    tree.OnStructureChanged = [&] {
        ++events;
        firstSelected = tree.FocusedNode() >= 0 && tree.IsSelected(tree.FocusedNode());
    };
    {
        const TVirtualFontTreeView::TStructureChangeBatch once(tree);
        SetView(tree, WeightView());
        tree.SelectFirstFont();
        EXPECT_EQ(events, 0);
    }
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(firstSelected);
    {
        const TVirtualFontTreeView::TStructureChangeBatch outer(tree);
        {
            const TVirtualFontTreeView::TStructureChangeBatch inner(tree);
            SetView(tree, WeightView());
        }
        tree.SelectFirstFont();
        EXPECT_EQ(events, 1);
    }
    EXPECT_EQ(events, 2);
    { const TVirtualFontTreeView::TStructureChangeBatch nothing(tree); }
    EXPECT_EQ(events, 2);
    EXPECT_THROW(
        {
            const TVirtualFontTreeView::TStructureChangeBatch failing(tree);
            tree.SelectFirstFont();
            throw std::runtime_error("fault");
        },
        std::runtime_error);
    EXPECT_EQ(events, 3);
    tree.OnStructureChanged = [&] { throw std::logic_error("receiver"); };
    EXPECT_THROW(
        {
            const TVirtualFontTreeView::TStructureChangeBatch failing(tree);
            tree.SelectFirstFont();
            throw std::runtime_error("fault");
        },
        std::runtime_error);
    tree.OnStructureChanged = nullptr;
    tree.SelectFirstFont();
}

// Family names as a large catalogue has them: a long beginning every name shares, names alike for
// sixteen bytes after it and apart later, a name that begins another, letters of both cases and
// beyond ASCII. The rows, all else alike, come in the text comparison's order of their names, rows
// of equal names in the view's order, flat and grouped by family.
TEST(FontTreeView, FamilyNamesWithALongSharedBeginningSortByTheTextComparison) {
    const std::string shared = "Generated Family ";
    const std::vector<std::string> tails = {"10",
                                            "9",
                                            "1",
                                            "100",
                                            "Condensed Extra Bold",
                                            "condensed extra black",
                                            "Condensed Extra",
                                            "Condensed Extra Bold",
                                            "Ölig",
                                            "zed",
                                            "Zed",
                                            "",
                                            "2 Sans",
                                            "2",
                                            "Condensed Extra Bolder"};
    std::vector<TFont> fonts;
    for (size_t i = 0; i < tails.size(); ++i)
        fonts.push_back({.Id = int32_t(i + 1), .Family = int32_t(i + 1), .FamilyName = shared + tails[i]});
    std::vector<size_t> expected(tails.size());
    std::iota(expected.begin(), expected.end(), size_t(0));
    std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
        return CompareText(fonts[a].FamilyName, fonts[b].FamilyName) < 0;
    });
    std::vector<int32_t> ids;
    for (size_t at : expected)
        ids.push_back(fonts[at].Id);
    TVirtualFontTreeView flat;
    SetView(flat, fonts);
    EXPECT_EQ(ShownIds(flat), ids);
    TVirtualFontTreeView grouped;
    grouped.SetFamilyGrouping(true);
    SetView(grouped, fonts);
    std::vector<int32_t> familyIds;
    for (int32_t family : grouped.Roots())
        familyIds.push_back(grouped.Node(family).Info->FontId);
    EXPECT_EQ(familyIds, ids);
    // Without the shared beginning the same.
    for (TFont& font : fonts)
        font.FamilyName = font.FamilyName.substr(shared.size());
    TVirtualFontTreeView apart;
    SetView(apart, fonts);
    EXPECT_EQ(ShownIds(apart), ids);
}

// The tie-break places made as a view's parts come, the set growing between them, are those made
// from the whole set at once, and a tree given them shows the rows in the order it finds itself:
// families under one id with another name, names in other cases, ids far outside the rows'.
TEST(FontTreeView, TiesRankedAsTheRowsComeAreThoseOfTheWholeSet) {
    std::vector<TFont> fonts;
    const char* const styles[] = {"Regular", "Bold", "Italic", "Light"};
    for (int32_t i = 0; i < 3000; ++i) {
        const int32_t family = i % 7 == 0 ? 1000000000 + i % 5 : i % 11 == 0 ? -3 : (i * 7919) % 400;
        std::string name = "Family " + std::to_string(family % 97);
        if (i % 13 == 0) name = "family " + std::to_string(family % 97);
        if (i % 17 == 0) name += " Other";
        fonts.push_back({.Id = i + 1,
                         .Family = family,
                         .FamilyName = name,
                         .Style = styles[i % 4],
                         .Weight = 100 * (i % 9),
                         .Width = i % 3,
                         .Italic = i % 2 ? "Y" : "N",
                         .Version = i % 5,
                         .Glyphs = i % 23});
    }
    const std::string grid = FontDataGrid(fonts);
    const std::vector<uint32_t> rows = {1, 500, 999, 1500};
    const std::vector<std::string> parts = GridParts(grid, FontDataGrid({}).size(), 26, rows);
    auto set = std::make_unique<TFontDataSet>();
    ASSERT_TRUE(set->DeSerialize(parts[0].data(), parts[0].size()));
    TTieRanker asTheyCome;
    asTheyCome.Add(*set);
    for (size_t k = 1; k < parts.size(); ++k) {
        ASSERT_TRUE(set->AppendRows(parts[k].data(), parts[k].size(), rows[k]));
        asTheyCome.Add(*set);
    }
    std::vector<uint32_t> tie, order, wholeTie, wholeOrder;
    asTheyCome.Finish(*set, tie, order);
    TFontDataSet whole;
    ASSERT_TRUE(whole.DeSerialize(grid.data(), grid.size()));
    TTieRanker atOnce;
    atOnce.Finish(whole, wholeTie, wholeOrder);
    ASSERT_EQ(tie.size(), 3000u);
    EXPECT_EQ(tie, wholeTie);
    EXPECT_EQ(order, wholeOrder);
    set->SetTies(tie, order);
    TVirtualFontTreeView given, own;
    given.SetViewData(std::move(set), FontInfo(fonts));
    SetView(own, fonts);
    EXPECT_EQ(ShownIds(given), ShownIds(own));
    for (const int column : {int(ctWeight), int(ctFontFamilyName)}) {
        given.SetSortColumn(column, TSortDirection::sdDescending);
        own.SetSortColumn(column, TSortDirection::sdDescending);
        EXPECT_EQ(ShownIds(given), ShownIds(own)) << column;
    }
}
