// The first-glyph index of sorted substitution subtables: every text shapes as the walk over the
// item list shapes it, for single, multiple, alternate and ligature items with overlapping classes.
#include "gsubtestutil.h"

namespace gsubtest {
namespace {

class GsubIndex : public ::testing::Test {
protected:
    TSubstFont font{"a", "b", "c", "d", "f", "i", "w", "x", "y", "z", "fi", "acutecomb"};

    // Every text of one to three glyphs of "a b c f i acutecomb", shaped by the subtable.
    std::vector<std::string> ShapeAll(TAbstractFeatureSetLookupSub* aSub) {
        const char* glyphs[] = {"a", "b", "c", "f", "i", "acutecomb"};
        std::vector<std::string> out;
        std::vector<std::string> texts{""};
        for (int length = 1; length <= 3; ++length) {
            std::vector<std::string> longer;
            for (const std::string& text : texts)
                for (const char* glyph : glyphs) {
                    const std::string next = text.empty() ? glyph : text + " " + glyph;
                    longer.push_back(next);
                    const std::string shaped = font.Apply(aSub, next, 1);
                    out.push_back(next + " -> " + shaped + " | " + font.Trace());
                }
            texts = longer;
        }
        return out;
    }

    // Shapes with the index, then with an item added that matches nothing (the walk answers).
    void ExpectIndexMatchesWalk(TAbstractGSUBSimpleLookupSub* aSub) {
        aSub->SortItems();
        ASSERT_NE(aSub->ItemsOfFirstGlyph(font.Glyph("a")), nullptr);
        const std::vector<std::string> indexed = ShapeAll(aSub);
        font.AddItem(aSub, {"z", "z"}, {"z"});
        ASSERT_EQ(aSub->ItemsOfFirstGlyph(font.Glyph("a")), nullptr);
        const std::vector<std::string> walked = ShapeAll(aSub);
        ASSERT_EQ(indexed.size(), walked.size());
        for (size_t i = 0; i < walked.size(); ++i)
            EXPECT_EQ(indexed[i], walked[i]);
    }
};

TEST_F(GsubIndex, SingleMultipleAndAlternateItemsMatchTheWalk) {
    auto* single = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    font.AddItem(single, {"a b c"}, {"w x y"});
    font.AddItem(single, {"b"}, {"z"});
    font.AddItem(single, {"c a"}, {"d"});
    ExpectIndexMatchesWalk(single);

    auto* multiple = font.AddSub<TGSUBMultipleLookup, TGSUBMultipleLookupSub>();
    font.AddItem(multiple, {"a b"}, {"w", "x"});
    font.AddItem(multiple, {"b f"}, {"y", "z", "d"});
    font.AddItem(multiple, {"f"}, {"i"});
    ExpectIndexMatchesWalk(multiple);

    auto* alternate = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>();
    font.AddItem(alternate, {"a b"}, {"w x", "y z"});
    font.AddItem(alternate, {"b i"}, {"d", "x"});
    ExpectIndexMatchesWalk(alternate);
}

TEST_F(GsubIndex, LigaturesMatchTheWalkWhateverTheirOrder) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>(IgnoreMarks);
    font.AddItem(sub, {"f", "i"}, {"fi"});
    font.AddItem(sub, {"f", "i", "i"}, {"w"});
    font.AddItem(sub, {"a b", "c"}, {"x y"});
    font.AddItem(sub, {"b f", "i c"}, {"z d w x"});
    font.AddItem(sub, {"b", "c", "a"}, {"y"});
    font.AddItem(sub, {"c", "a b"}, {"d"});
    ExpectIndexMatchesWalk(sub);
}

} // namespace
} // namespace gsubtest
