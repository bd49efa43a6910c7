// Multiple and alternate substitution: class items, empty sequences, alternate indexes including
// the random one, the readers' count errors and a subtable whose offsets share one huge set.
#include "fontengine/shaping/shapetext.h"
#include "gsubtestutil.h"

namespace gsubtest {
namespace {

class GsubMultiple : public ::testing::Test {
protected:
    TSubstFont font{"a", "b", "c", "s", "x", "y", "z", "s1", "s2", "s3"};
};

TEST_F(GsubMultiple, ClassItemGivesEachInputGlyphItsSequence) {
    auto* sub = font.AddSub<TGSUBMultipleLookup, TGSUBMultipleLookupSub>();
    font.AddItem(sub, {"a b"}, {"x y", "z"});
    EXPECT_EQ(font.Apply(sub, "a b c"), "x z y z c");
    sub->ExpandItem(0);
    EXPECT_EQ(Describe(sub->Items()), "a -> x z; b -> y z");
    // Without a class of several outputs nothing expands, and the writer still covers b.
    sub->Items().Clear();
    font.AddItem(sub, {"a b"}, {"x", "z"});
    const std::string host = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(host)) GTEST_SKIP() << host << " is not installed";
    ASSERT_TRUE(HaveFontTools()) << "fontTools is missing";
    EXPECT_EQ(FontToolsDump(host, WriteGsub(*font.FeatureSet)),
              "lookup 0 type 2 flag 0 subtables 1\n  0: 1>5,7 2>5,7\n");
}

TEST_F(GsubMultiple, EmptySequenceIsReadAndDeletesTheGlyph) {
    auto* lookup = font.AddSub<TGSUBMultipleLookup, TGSUBMultipleLookupSub>()->Parent();
    lookup->SubTables().Clear();
    // Coverage {a, b}: a -> x y, b -> nothing.
    auto* sub = ReadSub(lookup, Be16({1, 18, 2, 10, 16, 2, 5, 6, 0, 1, 2, 1, 2}));
    EXPECT_EQ(Describe(static_cast<TGSUBMultipleLookupSub*>(sub)->Items()), "a -> x y; b -> ");
    EXPECT_EQ(font.Apply(sub, "c a b"), "c x y");
    // The segment passes over the glyph after a deletion for the rest of the lookup.
    EXPECT_EQ(font.Apply(sub, "b a"), "a");
    EXPECT_NE(font.Trace().find("is used as delete which is strongly discouraged"), std::string::npos);
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({2, 0, 0}));
              }),
              "ReadSubTableMultiple: Only SubstFormat 1 is supported!");
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({1, 8, 1, 12, 1, 2, 1, 2}));
              }),
              "Expecting coverage table to be the same size as number of Sequences");
}

TEST_F(GsubMultiple, AlternateIndexPicksOrLeavesTheGlyph) {
    auto* sub = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>();
    font.AddItem(sub, {"s"}, {"s1", "s2", "s3"});
    const std::vector<std::pair<int, const char*>> cases{
        {0, "s1"}, {1, "s2"}, {2, "s3"}, {3, "s"}, {-2, "s"}};
    for (auto [index, expected] : cases)
        EXPECT_EQ(font.Apply(sub, "s", index), expected) << index;
}

TEST_F(GsubMultiple, RandFeatureRepeatsItsChoicesAfterClearAndInit) {
    auto* sub = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>();
    font.AddItem(sub, {"s"}, {"s1", "s2", "s3"});
    font.FeatureSet->AddScript("latn")->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    font.FeatureSet->AddLookupToFeature("latn", "rand", sub->Parent());
    auto shape = [&] {
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature("rand");
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) {
            for (int i = 0; i < 12; ++i)
                aRun.AddGlyph(font.Glyph("s"));
        };
        request.FeatureSet = font.FeatureSet.get();
        request.Features = &tags;
        EXPECT_TRUE(ShapeText(font.Run, request).Shaped());
        return shapingtest::Names(*font.Run[0]);
    };
    const std::string first = shape();
    EXPECT_EQ(shape(), first);
    // Random, yet only alternates: every glyph changed and more than one alternate was drawn.
    EXPECT_EQ(first.find("s "), std::string::npos) << first;
    EXPECT_NE(first.find("s1"), std::string::npos);
    EXPECT_TRUE(first.find("s2") != std::string::npos || first.find("s3") != std::string::npos) << first;
}

TEST_F(GsubMultiple, AlternateReaderSkipsEmptySetsAndChecksCounts) {
    auto* lookup = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>()->Parent();
    lookup->SubTables().Clear();
    // Coverage {a, s}: a has no alternates, s has s1 and s2.
    auto* sub = ReadSub(lookup, Be16({1, 18, 2, 10, 12, 0, 2, 8, 9, 1, 2, 1, 4}));
    EXPECT_EQ(Describe(static_cast<TGSUBAlternateLookupSub*>(sub)->Items()), "s -> s1 s2");
    EXPECT_EQ(font.Apply(sub, "a s", 1), "a s2");
    EXPECT_EQ(ExceptionText([&] {
                  ReadSub(lookup, Be16({1, 10, 2, 0, 0, 1, 3, 1, 2, 3}));
              }),
              "Expecting coverage table to be the same size as number of Ligature Sets");
    EXPECT_EQ(ExceptionText([&] { ReadSub(lookup, Be16({3})); }),
              "ReadSubTableAlternate: Only SubstFormat 1 is supported!");
}

// Undo records of an alternate subtable: an item that loses all its alternates comes back as a new
// item, one that loses some is reloaded in place.
TEST_F(GsubMultiple, AlternateUndoRestoresDeletedAndShortenedItems) {
    auto* sub = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>();
    font.AddItem(sub, {"a"}, {"x"});
    font.AddItem(sub, {"s"}, {"s1", "s2", "s3"});
    font.AddItem(sub, {"b"}, {"y"});
    for (const char* name : {"x", "s2"}) {
        font.Glyph(name)->MarkForDeletion();
        font.Class(name)->CalculateClassDeletionFlags();
    }
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream undo;
    sub->SaveToUndoStream(undo);
    sub->DeleteMarkedGlyphs();
    EXPECT_EQ(Describe(sub->Items()), "s -> s1 s3; b -> y");
    undo.SetPosition(0);
    sub->LoadFromUndoStream(undo);
    EXPECT_EQ(Describe(sub->Items()), "a -> x; s -> s1 s2 s3; b -> y");
}

// 30000 covered glyphs whose offsets all point into the offset array itself, where each reads as
// a set of 10000 alternates: 300 million records from 60 KB. Reading stops instead.
TEST_F(GsubMultiple, SharedOffsetsCannotMultiplyASmallTable) {
    const int count = 30000, target = 10000;
    TTableBuilder b;
    b.U16(1).U16(6 + 2 * count).U16(count);
    for (int i = 0; i < count; ++i)
        b.U16(target);
    b.U16(2).U16(1).U16(0).U16(count - 1).U16(0);
    auto* lookup = font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>()->Parent();
    EXPECT_EQ(ExceptionText([&] { ReadSub(lookup, b.Bytes()); }),
              "Subtable refers to more records than it can hold");
}

} // namespace
} // namespace gsubtest
