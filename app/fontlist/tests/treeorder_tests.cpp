// The tree's shape and row order over a generated catalogue with many ties (names told apart by
// case only, a family id under two names, missing dates and versions, marked texts), for every
// grouping, column and direction, after a run of header clicks whose earlier orders decide the
// ties: compared with the orders recorded from the tree as it was before its storage was made
// compact (data/treeorder.golden), and with a plain stable sort by the column comparison.
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace app;

namespace {

// A fixed generator, the same on every library.
class TDraw {
public:
    // The product wraps modulo 2^64, which is well defined for unsigned numbers, and the top 31
    // bits are returned. Changing a constant or the starting state changes each generated
    // catalogue and with it the recorded orders.
    uint32_t Next() {
        fState = fState * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(fState >> 33);
    }
    // Gives 0 to aCount - 1; aCount must not be 0.
    uint32_t Below(uint32_t aCount) { return Next() % aCount; }
    // Uses up one draw. The list must not be empty, and the result refers into it, so with a
    // temporary list it has to be used within the same expression.
    template <class T> const T& Pick(const std::vector<T>& aFrom) {
        return aFrom[Below(uint32_t(aFrom.size()))];
    }

private:
    uint64_t fState = 20;
};

// The serialised bytes of the two sets, kept so that one catalogue can be loaded into many trees,
// each with sets of its own.
struct TCatalogue {
    std::string Data, Info;
};

// aSpread: family ids spread out (and below zero) in the same order, as ids outside the catalogue's
// numbering come.
TCatalogue Generate(int aFonts, bool aSpread = false) {
    // All values come from this one sequence, so adding, dropping or moving a draw shifts all that
    // follow and makes the golden file out of date. No draw depends on aSpread: both forms of a
    // catalogue have the same rows apart from their family ids.
    TDraw d;
    const std::vector<std::string> names = {
        "Alpha", "ALPHA", "alpha", "Beta", "Gamma Sans", "gamma sans", "Zed", "Ölig", "Mono", "Mono Pro", ""};
    const std::vector<std::string> styles = {"Regular", "Bold", "Italic", "Bold Italic", "Light", "regular"};
    const std::vector<std::string> flags = {"Y", "N", "", "y"};
    const std::vector<std::string> kerning = {"--", "Y", "N"};
    const std::vector<std::string> samples = {"", "Abc", "abc", "Zyx"};
    const std::vector<std::string> foundries = {"--", "Adobe", "adobe", "Bitstream", "", "Ürw"};
    const std::vector<std::string> tags = {"", "3", "1,2", "2"};
    const std::vector<std::string> notes = {"", "note", "Note", "another"};
    const std::vector<int32_t> weights = {0, -1, 100, 400, 400, 420, 700, 900};
    const std::vector<int32_t> widths = {0, -2, 3, 5, 5, 9};
    const std::vector<int32_t> dates = {0, 315532800, 315532801, 1600000000, 1600000000, 1700000000};
    foundation::TBinarySerializer data, info;
    // The column count, the row count and the column names come first, then the rows without any
    // marks between them. Each row must write exactly 26 values here and 11 to info, or the rows
    // after it are read out of step.
    data.Write(int32_t(26));
    data.Write(uint32_t(aFonts));
    for (int i = 0; i < 26; ++i)
        data.WriteString("c" + std::to_string(i));
    info.Write(int32_t(11));
    info.Write(uint32_t(aFonts));
    for (int i = 0; i < 11; ++i)
        info.WriteString("n");
    std::map<int32_t, std::string> familyName;
    for (int i = 0; i < aFonts; ++i) {
        // About six fonts to a family: 3000 fonts draw their ids from 0 to 500.
        const int32_t drawn = int32_t(d.Below(uint32_t(aFonts / 6 + 1)));
        // Multiplying and shifting keeps the ids in the same order. With 1200 fonts, 0 to 200
        // become -500000000 to -299999400. The product fits 32 bits up to a drawn id of 2147,
        // which allows for some 12,800 fonts.
        const int32_t family = aSpread ? drawn * 1000003 - 500000000 : drawn;
        // Most rows carry their family's one name; a few another (a font outside the catalogue).
        auto known = familyName.emplace(family, d.Pick(names)).first;
        // A name is drawn above even when the family already has one, since emplace evaluates its
        // arguments first. One row in twenty then draws again and may put a second name under the
        // same family id.
        const std::string name = d.Below(20) == 0 ? d.Pick(names) : known->second;
        const std::string style = d.Pick(styles);
        data.Write(int32_t(i + 1));
        data.Write(int32_t(d.Below(9)));
        data.WriteString(d.Below(7) == 0 ? name : name + " " + style);
        data.Write(family);
        data.WriteString(name);
        data.WriteString(style);
        data.WriteString(d.Pick(flags));
        data.WriteString(d.Pick(flags));
        data.WriteString(d.Pick(flags));
        data.WriteString(d.Pick(flags));
        data.Write(int32_t(d.Pick(std::vector<int32_t>{0, 2, 4, 8, 260, 512})));
        data.Write(int32_t(d.Below(4) * 100));
        data.Write(int32_t(d.Below(3) * 90));
        data.Write(d.Pick(widths));
        data.Write(d.Pick(weights));
        // A missing version comes in two forms, null here and -1 among the drawn values, so the
        // order has to cope with both.
        if (d.Below(10) == 0)
            data.WriteNull();
        else
            data.Write(double(d.Pick(std::vector<int32_t>{-1, 1000, 1000, 2000, 1500})));
        for (int date = 0; date < 3; ++date) {
            if (d.Below(15) == 0)
                data.WriteNull();
            else
                data.Write(d.Pick(dates));
        }
        data.Write(int32_t(d.Below(3) * 1000));
        data.WriteString(d.Pick(flags));
        data.WriteString(d.Pick(kerning));
        data.WriteString(d.Pick(flags));
        data.Write(int32_t(int32_t(d.Below(4)) - 1));
        data.Write(int32_t(0));
        data.WriteString(d.Pick(samples));

        // The font id, -1 in about one row of forty. The collection id after it is unique, which
        // is why the tests below follow rows by CollectionId.
        info.Write(int32_t(d.Below(40) == 0 ? -1 : i + 1));
        info.Write(int32_t(i + 1));
        info.WriteString(d.Below(12) == 0 ? "N" : "Y");
        info.WriteString(d.Below(2) ? "Y" : "N");
        info.WriteString(d.Below(2) ? "Y" : "N");
        info.Write(int32_t(d.Below(4)));
        info.WriteString(d.Pick(foundries));
        info.Write(int32_t(d.Pick(std::vector<int32_t>{0, 0, 19, 20, 21, 60, 100})));
        info.WriteString(d.Below(3) == 0 ? "Y" : "N");
        info.WriteString(d.Pick(tags));
        info.WriteString(d.Pick(notes));
    }
    return {data.AsRawByteString(), info.AsRawByteString()};
}

// Returns void because ASSERT_TRUE can only be used in such a function. The tree takes over both
// sets, so each call reads new ones from the bytes.
void Load(TVirtualFontTreeView& aTree, const TCatalogue& aCatalogue) {
    auto data = std::make_unique<TFontDataSet>();
    auto info = std::make_unique<TFontInfoSet>();
    ASSERT_TRUE(data->DeSerialize(aCatalogue.Data.data(), aCatalogue.Data.size()));
    ASSERT_TRUE(info->DeSerialize(aCatalogue.Info.data(), uint32_t(aCatalogue.Info.size())));
    aTree.SetViewData(std::move(data), std::move(info));
}

// What the model shows, depth first: each row's kind, font (the family's shown font), count and
// caption; a digest of it.
uint64_t Shape(const TVirtualFontTreeView& aTree) {
    uint64_t hash = 1469598103934665603ull;
    // Mixes in a value as eight bytes, lowest first. The digests are recorded, so the constants,
    // the byte order and the sequence of the mix calls below are all part of the golden file.
    auto mix = [&](int64_t aValue) {
        for (int i = 0; i < 8; ++i) {
            hash ^= uint8_t(aValue >> (8 * i));
            hash *= 1099511628211ull;
        }
    };
    // Roots and children are pushed in reverse, so the first one is popped first and the rows come
    // out from top to bottom.
    std::vector<int32_t> stack(aTree.Roots().rbegin(), aTree.Roots().rend());
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        const TTreeNode node = aTree.Node(index);
        mix(int64_t(node.Kind));
        // -9 takes the place of the collection id where a node has no Info.
        mix(node.Info ? node.Info->CollectionId : -9);
        mix(node.FontCount);
        mix(node.Row);
        mix(node.SiblingIndex);
        if (node.Kind == TNodeKind::nkCategory)
            for (char c : aTree.CategoryRowCaption(index))
                mix(c);
        const auto& shown = aTree.ShownChildren(index);
        // Goes down whether or not a node is expanded, so the order of the fonts inside closed
        // families counts too.
        if (node.Kind != TNodeKind::nkFont) stack.insert(stack.end(), shown.rbegin(), shown.rend());
    }
    mix(aTree.FontCount());
    return hash;
}

// One grouping to run through. Name begins each recorded line, so renaming a mode breaks the
// comparison with the golden file.
struct TMode {
    const char* Name;
    int Category;
    bool Families;
};
const TMode kModes[] = {
    {"flat", ckNone, false},       {"families", ckNone, true},          {"weight+families", ckWeight, true},
    {"foundry", ckFoundry, false}, {"rating+families", ckRating, true}, {"type", ckType, false}};

// Every column clicked twice in turn (so each direction), the category and family directions
// flipped at the end: one line per step.
std::vector<std::string> Steps(const TCatalogue& aCatalogue, bool aAllClicks = true) {
    std::vector<std::string> lines;
    for (const TMode& mode : kModes) {
        // A new tree for each mode but a single one for all its steps: each click sorts what the
        // last one left, and that is how earlier orders come to decide the ties.
        TVirtualFontTreeView tree;
        tree.SetCategory(mode.Category);
        tree.SetFamilyGrouping(mode.Families);
        Load(tree, aCatalogue);
        // A line reads mode, step, digest in hex, such as "flat 3+" followed by the digest, so a
        // mismatch names the step where it happened.
        auto line = [&](const std::string& aStep) {
            std::ostringstream out;
            out << mode.Name << ' ' << aStep << ' ' << std::hex << Shape(tree);
            lines.push_back(out.str());
        };
        line("built");
        // Without aAllClicks only the first three columns are clicked, which makes ten lines a
        // mode: one when built, six for the clicks and three at the end.
        for (int column = 0; column < (aAllClicks ? kColumnCount : 3); ++column)
            for (int click = 0; click < 2; ++click) {
                tree.HeaderClick(column);
                // The sign is read back from the tree, because the first click on a column doesn't
                // always sort ascending.
                line(std::to_string(column) +
                     (tree.SortDirection() == TSortDirection::sdAscending ? "+" : "-"));
            }
        tree.SetCategorySortDirection(TSortDirection::sdDescending);
        line("categories-");
        tree.SetFamilyGroupingDirection(TSortDirection::sdDescending);
        line("families-");
        tree.SetHideUnavailable(false);
        line("all shown");
    }
    return lines;
}

} // namespace

TEST(TreeOrder, EveryGroupingAndColumnOrdersRowsAsRecorded) {
    const std::vector<std::string> lines = Steps(Generate(3000));
    const std::string golden = std::string(CORVANE_TEST_DATA) + "/treeorder.golden";
    // With the variable set to anything but an empty text, the golden file is overwritten with the
    // present orders. The test then counts as skipped, so a recording run can't pass for a
    // comparison.
    if (const char* write = std::getenv("CORVANE_WRITE_TREE_ORDER"); write && *write) {
        std::ofstream out(golden);
        for (const std::string& line : lines)
            out << line << '\n';
        GTEST_SKIP() << "recorded " << golden;
    }
    std::ifstream in(golden);
    ASSERT_TRUE(in) << golden;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(lines.size(), expected.size());
    // Does not stop at the first difference. Since ties carry over from step to step, one changed
    // order can alter the lines after it, so the first mismatch within a mode is the one to look
    // at.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]);
}

TEST(TreeOrder, FamilyIdsFarApartGroupAndOrderAsNearOnes) {
    // Can hold because Shape mixes in no family id: only the grouping and order that follow from
    // the ids reach the digest.
    EXPECT_EQ(Steps(Generate(1200, true), false), Steps(Generate(1200), false));
}

TEST(TreeOrder, EveryColumnIsAStableSortByItsComparison) {
    const TCatalogue catalogue = Generate(2000);
    for (bool families : {false, true}) {
        TVirtualFontTreeView tree;
        tree.SetFamilyGrouping(families);
        Load(tree, catalogue);
        tree.SetHideUnavailable(false);
        // The lists of font rows: the roots, or each family's fonts.
        auto lists = [&] {
            // Returns copies, so the lists taken before a click are not disturbed by it, and the
            // call after the click reads the new order.
            std::vector<std::vector<int32_t>> out;
            if (!families) return std::vector<std::vector<int32_t>>{tree.Roots()};
            for (int32_t family : tree.Roots()) {
                const auto& shown = tree.ShownChildren(family);
                out.emplace_back(shown.begin(), shown.end());
            }
            return out;
        };
        for (int column = 0; column < kColumnCount; ++column)
            for (int click = 0; click < 2; ++click) {
                // Places are counted within each list. That is enough, since only neighbours in
                // one list are compared and a click doesn't move a font to another family.
                std::map<int32_t, size_t> before; // the font id's place before the click
                for (const auto& list : lists())
                    for (size_t i = 0; i < list.size(); ++i)
                        before[tree.Node(list[i]).Info->CollectionId] = i;
                tree.HeaderClick(column);
                const bool up = tree.SortDirection() == TSortDirection::sdAscending;
                for (const auto& list : lists())
                    for (size_t i = 1; i < list.size(); ++i) {
                        const TTreeNode a = tree.Node(list[i - 1]), b = tree.Node(list[i]);
                        const int r = CompareNodes(a, b, column);
                        // Checking neighbours is enough: if each pair is in order, so is the whole
                        // list.
                        ASSERT_TRUE(up ? r <= 0 : r >= 0) << column << " at " << i;
                        // Descending is not ascending read backwards. Two fonts that compare equal
                        // and stood at places 4 and 9 before the click must still stand in that
                        // order, whichever way the column sorts.
                        if (r == 0) {
                            ASSERT_LT(before[a.Info->CollectionId], before[b.Info->CollectionId])
                                << "ties keep their order, column " << column;
                        }
                    }
            }
    }
}

TEST(TreeOrder, SelectionExpansionAndFocusOutlastResorts) {
    const TCatalogue catalogue = Generate(1500);
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    Load(tree, catalogue);
    // Kept as ids, not node indices, because an index need not mean the same row after a sort. A
    // family goes by the collection id of the font it shows, so the checks also require that font
    // to stay the same.
    std::set<int32_t> selected, expanded;
    // Every third family expanded, every fifth font selected, one family and the last font focused.
    for (size_t f = 0; f < tree.Roots().size(); ++f) {
        const int32_t family = tree.Roots()[f];
        if (f % 3 == 0) {
            tree.SetExpanded(family, true);
            expanded.insert(tree.Node(family).Info->CollectionId);
        }
        for (int32_t font : tree.ShownChildren(family))
            if (tree.Node(font).Info->CollectionId % 5 == 0) {
                tree.SetSelected(font, true);
                selected.insert(tree.Node(font).Info->FontId);
            }
    }
    // Root 7 is not among the expanded ones (7 % 3 is 1). It is selected without adding its fonts
    // to the expected set, so check also requires GetSelectedFontIds not to count the whole family
    // in.
    const int32_t focusedFamily = tree.Roots()[7];
    tree.SetSelected(focusedFamily, true);
    tree.SetFocusedNode(focusedFamily);
    const int32_t familyId = ColumnInt(*tree.Node(focusedFamily).Data, fdFamilyId);
    auto check = [&](const std::string& aWhen) {
        foundation::TCardinalList ids;
        tree.GetSelectedFontIds(&ids, 0, false);
        std::set<int32_t> now;
        for (uint32_t id : ids)
            now.insert(int32_t(id));
        // Rows with font id -1 were selected as well but are not expected among the reported ids.
        // The set is captured by reference, so the size compared at the end leaves -1 out too.
        selected.erase(-1);
        EXPECT_EQ(now, selected) << aWhen;
        std::set<int32_t> open;
        for (int32_t family : tree.Roots())
            if (tree.Node(family).Expanded) open.insert(tree.Node(family).Info->CollectionId);
        EXPECT_EQ(open, expanded) << aWhen;
        // A negative index means that nothing is focused; it has to stop here, before it is passed
        // to Node.
        ASSERT_GE(tree.FocusedNode(), 0) << aWhen;
        EXPECT_EQ(ColumnInt(*tree.Node(tree.FocusedNode()).Data, fdFamilyId), familyId) << aWhen;
        EXPECT_TRUE(tree.Node(tree.FocusedNode()).Selected) << aWhen;
    };
    // The clicks build on one another, so the state must last through a run of sorts and not just
    // one.
    for (int column : {int(ctFullFontName), int(ctRating), int(ctWeight), int(ctFoundry), int(ctState)}) {
        tree.HeaderClick(column);
        check("after sorting by " + std::to_string(column));
    }
    tree.SetFamilyGroupingDirection(TSortDirection::sdDescending);
    check("families descending");
    // A new version of the view carries them over too: the families keyed by their id.
    auto data = std::make_unique<TFontDataSet>();
    auto info = std::make_unique<TFontInfoSet>();
    ASSERT_TRUE(data->DeSerialize(catalogue.Data.data(), catalogue.Data.size()));
    ASSERT_TRUE(info->DeSerialize(catalogue.Info.data(), uint32_t(catalogue.Info.size())));
    // UpdateViewData, unlike the SetViewData in Load, is expected to carry the selection over to
    // the new sets. They are read from the same bytes, so the same number of distinct font ids
    // must come back.
    tree.UpdateViewData(std::move(data), std::move(info));
    foundation::TCardinalList ids;
    tree.GetSelectedFontIds(&ids, 0, false);
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), selected.size()) << "update";
}
