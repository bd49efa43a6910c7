// Ligature substitution: combinations of component classes, the component collection under the
// lookup flags and earlier ligatures, the reader's errors and the writer of class items.
#include "gsubtestutil.h"

namespace gsubtest {
namespace {

class GsubLigature : public ::testing::Test {
protected:
    // Glyph ids follow the order of these names, starting at 1: f is 5, i is 6, w is 7, fi is 11.
    // The raw tables and the dumped ids in the tests below depend on it, so a name inserted in the
    // middle breaks their numbers.
    TSubstFont font{"a", "b", "c", "d", "f", "i", "w", "x", "y", "z", "fi", "acutecomb"};
};

TEST_F(GsubLigature, EachCombinationGetsItsOwnLigatureGlyph) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    // Two classes of two glyphs make four combinations, matched to the output class in order with
    // the last component running fastest: a c is number 0 and gives w, a d 1 and x, b c 2 and y, b
    // d 3 and z. The text c a stays, as c belongs only to the second class.
    font.AddItem(sub, {"a b", "c d"}, {"w x y z"});
    const std::vector<std::pair<const char*, const char*>> cases{{"a c", "w"}, {"a d", "x"},   {"b c", "y"},
                                                                 {"b d", "z"}, {"c a", "c a"}, {"a", "a"}};
    for (auto [text, expected] : cases)
        EXPECT_EQ(font.Apply(sub, text), expected) << text;
    EXPECT_EQ(sub->GetFullItemCount(), 4);
    EXPECT_EQ(sub->GetMaxContext(), 2);

    // Two output glyphs now face four combinations, so the position of b d (3) no longer selects
    // anything and the first glyph, w, is used with a trace message.
    sub->Items()[0]->Output().Clear();
    sub->Items()[0]->Output().Add(font.Class("w x"));
    EXPECT_EQ(font.Apply(sub, "b d"), "w");
    EXPECT_NE(
        font.Trace().find("Ligature number of input and output items mismatch; using first output glyph"),
        std::string::npos);
}

TEST_F(GsubLigature, ComponentsFollowTheLookupFlagsAndEarlierLigatures) {
    auto* plain = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    font.AddItem(plain, {"f", "i"}, {"fi"});
    EXPECT_EQ(font.Apply(plain, "f acutecomb i"), "f acutecomb i");
    // With marks ignored, the accent no longer separates f from i; it is kept and ends up after
    // the ligature.
    auto* marks = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>(IgnoreMarks);
    font.AddItem(marks, {"f", "i"}, {"fi"});
    EXPECT_EQ(font.Apply(marks, "f acutecomb i"), "fi acutecomb");

    // Glyphs marked as components of earlier ligatures, or kept from GSUB.
    struct TCase {
        int FirstLigature, FirstComponent, SecondLigature, SecondComponent;
        bool Include;
        const char* Expected;
    };
    // The marks must agree: 1/1 with 1/1 combines, while a different ligature or component does
    // not. A second glyph with component 0 still joins an unmarked f, even when its ligature index
    // is 2.
    const std::vector<TCase> cases{{0, 0, 0, 0, true, "fi"},  {1, 1, 2, 1, true, "f i"},
                                   {0, 0, 2, 1, true, "f i"}, {1, 1, 1, 1, true, "fi"},
                                   {1, 1, 1, 2, true, "f i"}, {0, 0, 2, 0, true, "fi"},
                                   {0, 0, 0, 0, false, "f i"}};
    for (const auto& c : cases) {
        font.Run.ClearAndInit(false);
        auto* f = font.Run.AddGlyph(font.Glyph("f"));
        auto* i = font.Run.AddGlyph(font.Glyph("i"));
        font.Run.Prepare(0);
        f->LigatureIndex = c.FirstLigature, f->ComponentIndex = c.FirstComponent;
        i->LigatureIndex = c.SecondLigature, i->ComponentIndex = c.SecondComponent;
        // Only the second glyph is ever excluded, so the last case shows that a component, not
        // just the starting glyph, must be open to GSUB.
        i->IncludeGSUB = c.Include;
        ApplyLookupFull(*plain->Parent(), *font.Run[0], 0);
        EXPECT_EQ(shapingtest::Names(*font.Run[0]), c.Expected)
            << c.FirstLigature << "/" << c.FirstComponent << " " << c.SecondLigature << "/"
            << c.SecondComponent;
    }
}

// With the first-glyph index built, candidates are passed over by their second glyph: a class
// edited in place after the index was built still decides.
TEST_F(GsubLigature, IndexedCandidatesFollowClassesEditedAfterTheIndex) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    TGSUBSimpleItem* fi = font.AddItem(sub, {"f", "i"}, {"fi"});
    font.AddItem(sub, {"f", "x"}, {"w"});
    font.AddItem(sub, {"a", "b", "c"}, {"z"});
    sub->SortItems();
    // These texts fail at different points: f y at the second glyph, a b d only at the third, and
    // a lone f has no second glyph to compare.
    const std::vector<std::pair<const char*, const char*>> before{
        {"f i", "fi"}, {"f x", "w"}, {"f y", "f y"}, {"a b c", "z"}, {"a b d", "a b d"}, {"f", "f"}};
    for (auto [text, expected] : before)
        EXPECT_EQ(font.Apply(sub, text), expected) << text;

    // The edit happens without another SortItems, so a second-glyph test relying on the class as
    // it was when sorted would miss f y.
    fi->Input()[1]->AddUniqueByGlyph(font.Glyph("y"));
    EXPECT_EQ(font.Apply(sub, "f y"), "fi");
    EXPECT_EQ(font.Apply(sub, "f i"), "fi");
    EXPECT_EQ(font.Apply(sub, "f x"), "w");
}

TEST_F(GsubLigature, ReaderErrorsAndLigaturesWithoutComponents) {
    auto* lookup = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>()->Parent();
    lookup->SubTables().Clear();
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({2, 0, 0}));
              }),
              "ReadSubTableLigature: Only SubstFormat 1 is supported!");
    // The coverage at byte 6 lists one glyph, 5, while the set count is 0.
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({1, 6, 0, 1, 1, 5}));
              }),
              "Expecting coverage table to be the same size as number of Ligature Sets");
    // Coverage {f}: one set of two ligatures, f i -> fi and a ligature without components.
    auto* sub = static_cast<TGSUBLigatureLookupSub*>(
        ReadSub(lookup, Be16({1, 8, 1, 14, 1, 1, 5, 2, 6, 12, 11, 2, 6, 7, 0})));
    // The ligature without components is kept as an item with empty input; it matches nothing, so
    // f alone stays and f i still forms fi.
    EXPECT_EQ(Describe(sub->Items()), " -> w; f i -> fi");
    EXPECT_EQ(font.Apply(sub, "f i"), "fi");
    EXPECT_EQ(font.Apply(sub, "f"), "f");
}

TEST_F(GsubLigature, ClassItemsAreWrittenOnePerCombination) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    font.AddItem(sub, {"a b", "c"}, {"w x"});
    font.AddItem(sub, {"a", "c", "d"}, {"z"});
    // Preparing for the save replaces the class items themselves by single combinations. The
    // three-glyph item moves ahead of a c, which would otherwise match first on a c d.
    sub->PrepareForFontSave();
    EXPECT_EQ(Describe(sub->Items()), "a c d -> z; a c -> w; b c -> x");
    const std::string host = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(host)) GTEST_SKIP() << host << " is not installed";
    ASSERT_TRUE(HaveFontTools()) << "fontTools is missing";
    EXPECT_EQ(FontToolsDump(host, WriteGsub(*font.FeatureSet)),
              "lookup 0 type 4 flag 0 subtables 1\n  0: 1,3,4>10 1,3>7 2,3>8\n");
}

} // namespace
} // namespace gsubtest

namespace gsubtest {
namespace {

// A ligature of reachable components is reachable and becomes a ligature of that many components;
// a single substitution from an unreachable glyph reaches nothing.
TEST(GsubReachability, LigaturesAndSinglesFlagWhatTheyReach) {
    TSubstFont font{"f", "i", "fi", "fi.alt", "x", "x.alt"};
    auto* ligature = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    font.AddItem(ligature, {"f", "i"}, {"fi"});
    auto* single = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    font.AddItem(single, {"x.alt"}, {"x"});
    // The single lookup runs while x.alt is unreachable, hence 0; the ligature lookup then returns
    // 1 for the newly flagged fi.
    EXPECT_EQ(single->MarkGlyphFlags(), 0);
    EXPECT_EQ(ligature->MarkGlyphFlags(), 1);
    EXPECT_TRUE(font.Glyph("fi")->IsAccessible());
    EXPECT_EQ(font.Glyph("fi")->OTTypeCalc(), gotLigature);
    EXPECT_EQ(font.Glyph("fi")->LigaCompCountCalc(), 2);
    EXPECT_EQ(ligature->MarkGlyphFlags(), 0) << "flagged once";
}

} // namespace
} // namespace gsubtest
