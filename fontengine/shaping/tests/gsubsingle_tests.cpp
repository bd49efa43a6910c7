// Single substitution: both formats read (the delta taken modulo 65536), applied with the later
// item winning, written in the smaller format with the earlier pair winning, and merged into
// class items.
#include "gsubtestutil.h"

#include "fontengine/model/glyphnamedata.h"

namespace gsubtest {
namespace {

// Glyphs g0 .. g40, so that the written bytes use the numbers the names carry.
class GsubSingle : public ::testing::Test {
protected:
    // Numbering starts at 1 because the font already has its glyph 0; g10 is then glyph 10 in the
    // expected bytes.
    GsubSingle() {
        for (int i = 1; i <= 40; ++i)
            font.AddGlyph("g" + std::to_string(i), -1);
        sub = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    }
    TSubstFont font{};
    TGSUBSingleLookupSub* sub = nullptr;
};

// The delta is 30536, and 40000 + 30536 = 70536, which is 5000 modulo 65536. The font has 40003
// glyphs, so the highest input, 40002, is its last glyph.
TEST(GsubSingleRead, Format1DeltaWrapsModulo65536) {
    TReaderFont font(40003);
    font.FeatureSet->SetIsReadOnly(false); // so that added classes get their names
    // Registered before the reader runs, since the cast below expects the reader to have built a
    // TGSUBSingleLookupSub.
    RegisterShapingLookupClasses();
    std::ifstream in(DataPath("single-wrap.gsub"), std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The subtable is the last 16 bytes of the file: a header of 6 bytes and a coverage of 10,
    // which is the size for three glyphs either as a list or as one range.
    ASSERT_EQ(table.substr(table.size() - 16, 6), Be16({1, 6, 30536})) << "fontTools wrote format 1";
    TGSUBOpenTypeFeatureSetReader(font.FeatureSet.get()).LoadFromBytes(table);
    ASSERT_EQ(font.FeatureSet->Lookups().Count(), 1);
    auto* single = dynamic_cast<TGSUBSingleLookupSub*>(font.FeatureSet->Lookups()[0]->SubTables()[0]);
    ASSERT_TRUE(single);
    // Three glyphs or more become one class item.
    ASSERT_EQ(single->Items().Count(), 1);
    EXPECT_EQ(single->Items()[0]->Input()[0]->Name.substr(0, 10), "SubstClass");
    TFlatItemList flat;
    single->GetFlatList(flat);
    std::string pairs;
    for (const auto& pair : flat)
        pairs +=
            std::to_string(pair->Left->GlyphIndex()) + ">" + std::to_string(pair->Right->GlyphIndex()) + " ";
    EXPECT_EQ(pairs, "40000>5000 40001>5001 40002>5002 ");

    // One covered glyph gives a one-glyph item, wrapped the same way.
    auto* lookup = font.FeatureSet->Lookups()[0];
    // ReadSub appends to the same lookup, so the subtable read from the file stays as it is.
    auto* one = static_cast<TGSUBSingleLookupSub*>(ReadSub(lookup, Be16({1, 6, 30536, 1, 1, 40000})));
    ASSERT_EQ(one->Items().Count(), 1);
    EXPECT_EQ(one->Items()[0]->Output()[0]->PrimaryGlyphIndex(), 5000);
    EXPECT_TRUE(one->Items()[0]->Output()[0]->IsSingleClass());
}

TEST_F(GsubSingle, FlatListChoosesTheFormatAndFontToolsReadsIt) {
    const std::string host = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The host font only carries the written table into fontTools. Without it the byte comparisons
    // still run, and the test is reported as skipped only after them.
    const bool decode = std::filesystem::exists(host);
    ASSERT_TRUE(HaveFontTools()) << "fontTools is missing";
    font.AddItem(sub, {"g10"}, {"g20"});
    font.AddItem(sub, {"g11"}, {"g21"});
    font.AddItem(sub, {"g12"}, {"g22"});
    // Header, then the coverage (format 2 on a tie) behind it.
    EXPECT_EQ(Hex(Written(sub)), Hex(Be16({1, 6, 10, 2, 1, 10, 12, 0})));
    if (decode) {
        EXPECT_EQ(FontToolsDump(host, WriteGsub(*font.FeatureSet)),
                  "lookup 0 type 1 flag 0 subtables 1\n  0: 10>20 11>21 12>22\n");
    }
    // The first three pairs share the delta 10, but 13>30 has 17, which forces format 2 with its
    // list of substitutes. The coverage moves to 6 + 4 * 2 = 14, and as a range it takes 10 bytes
    // against 12 for a list of four glyphs.
    font.AddItem(sub, {"g13"}, {"g30"});
    EXPECT_EQ(Hex(Written(sub)), Hex(Be16({2, 14, 4, 20, 21, 22, 30, 2, 1, 10, 13, 0})));
    if (!decode) GTEST_SKIP() << host << " is not installed";
    EXPECT_EQ(FontToolsDump(host, WriteGsub(*font.FeatureSet)),
              "lookup 0 type 1 flag 0 subtables 1\n  0: 10>20 11>21 12>22 13>30\n");
}

// With classes of equal size the third input glyph takes the third output glyph. With two outputs
// for three inputs the positions are given up altogether: even g2, which has a counterpart in g12,
// becomes g11.
TEST_F(GsubSingle, ClassItemsSubstituteByPositionOrByTheFirstGlyph) {
    font.AddItem(sub, {"g1 g2 g3"}, {"g11 g12 g13"});
    EXPECT_EQ(font.Apply(sub, "g3 g1 g2 g4"), "g13 g11 g12 g4");
    sub->Items().Clear();
    font.AddItem(sub, {"g1 g2 g3"}, {"g11 g12"});
    EXPECT_EQ(font.Apply(sub, "g3 g1 g2"), "g11 g11 g11");
}

TEST_F(GsubSingle, LaterItemWinsWhenShapingEarlierWhenWriting) {
    font.AddItem(sub, {"g1"}, {"g5"});
    font.AddItem(sub, {"g1"}, {"g6"});
    EXPECT_EQ(font.Apply(sub, "g1"), "g6");
    // The delta 4 is g1 to g5, the earlier item. For a single glyph the coverage is a list, 6
    // bytes against 10 for a range.
    EXPECT_EQ(Hex(Written(sub)), Hex(Be16({1, 6, 4, 1, 1, 1})));
}

TEST_F(GsubSingle, GlyphWithoutIncludeGsubIsNotSubstituted) {
    font.AddItem(sub, {"g1"}, {"g5"});
    font.Run.ClearAndInit(false);
    // The run is built by hand because the flag belongs to one glyph of the run and has to be set
    // before the lookup is applied. The second g1 has the same glyph but keeps the flag's default.
    font.Run.AddGlyph(font.Glyph("g1"))->IncludeGSUB = false;
    font.Run.AddGlyph(font.Glyph("g1"));
    font.Run.Prepare(0);
    ApplyLookupFull(*sub->Parent(), *font.Run[0], 0);
    EXPECT_EQ(shapingtest::Names(*font.Run[0]), "g1 g5");
}

TEST_F(GsubSingle, RunsOfThreeOrMoreMergeIntoClassItems) {
    // Glyphs 5, 6 and 7 map to consecutive outputs and merge. Glyph 9 has the same delta of 10 but
    // glyph 8 is missing before it, and 10>21 breaks the delta, so both remain items of their own.
    for (auto [in, out] : std::vector<std::pair<int, int>>{{5, 15}, {6, 16}, {7, 17}, {9, 19}, {10, 21}}) {
        auto* item = new TGSUBSimpleItem(font.FeatureSet.get());
        item->Input().Add(font.FeatureSet->GlyphClasses().ForceByGlyphId(in));
        item->Output().Add(font.FeatureSet->GlyphClasses().ForceByGlyphId(out));
        sub->Items().Add(item);
    }
    sub->AutoClass();
    EXPECT_EQ(Describe(sub->Items()), "{g5 g6 g7} -> {g15 g16 g17}; g9 -> g19; g10 -> g21");
    EXPECT_EQ(sub->Items()[0]->Input()[0]->Name.substr(0, 11), "SingleClass");
    EXPECT_EQ(font.Apply(sub, "g6 g10"), "g16 g21");
}

// ReadSub adds its subtable before loading it, so a failed read leaves one behind in the lookup;
// the checks use the returned subtable or the exception, not the lookup's count.
TEST_F(GsubSingle, ReaderErrorsAndShortSubstituteArrays) {
    auto* lookup = sub->Parent();
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({3, 6, 0}));
              }),
              "Unknown Single Substitution Table format");
    // Coverage of three glyphs, two substitutes: the third glyph has none.
    auto* shortSub =
        static_cast<TGSUBSingleLookupSub*>(ReadSub(lookup, Be16({2, 10, 2, 21, 22, 1, 3, 1, 2, 3})));
    EXPECT_EQ(Describe(shortSub->Items()), "g1 -> g21; g2 -> g22");
    // A coverage offset beyond the table raises instead of reading garbage.
    EXPECT_NE(ExceptionText([&] { ReadSub(lookup, Be16({1, 600, 1})); }), "(no exception)");
    // The header announces 5000 substitutes and one follows, after which the table ends. Which
    // read fails first is left open, so any exception will do.
    EXPECT_NE(ExceptionText([&] { ReadSub(lookup, Be16({2, 8, 5000, 1})); }), "(no exception)");
}

TEST(GsubSingleNames, SubstitutesAreNamedFromTheirInputAndTakeItsCodePoints) {
    TSubstFont font{"a", "b", "a.sc", "b.sc"};
    auto* sub = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    font.AddItem(sub, {"a b"}, {"a.sc b.sc"});
    TGlyphNameData name(nullptr);
    name.Glyph = font.Glyph("b.sc");
    // The glyph to be named is looked up among the outputs, and its partner at the same position
    // in the input class is returned: b.sc is second, so it leads to b. Glyph a is no output,
    // hence false.
    ASSERT_TRUE(sub->GetSuggestedGlyphNameInfo(&name));
    ASSERT_EQ(name.Count(), 1);
    EXPECT_EQ(name.Items(0).Glyphs, std::vector<TGlyphContainer*>{font.Glyph("b")});
    name.Glyph = font.Glyph("a");
    EXPECT_FALSE(sub->GetSuggestedGlyphNameInfo(&name));

    // Code points move by position too. One-letter names get their letter as code point in
    // TSubstFont and longer names get none, so a.sc starts unmapped and ends with the code point
    // that a gave up.
    sub->MoveCodepoints();
    EXPECT_FALSE(font.Glyph("a")->IsMapped());
    EXPECT_EQ(font.Glyph("a.sc")->FirstCodePoint(), 'a');
    EXPECT_EQ(font.Glyph("b.sc")->FirstCodePoint(), 'b');
}

} // namespace
} // namespace gsubtest
