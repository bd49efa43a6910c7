// The shared item model of the simple substitutions: sorting with duplicates, class expansion,
// glyph deletion, splitting oversized subtables and the project and undo forms.
#include "gsubtestutil.h"

namespace gsubtest {
namespace {

// Exercises the item list that the simple substitution subtables have in common, mostly on a small
// built font. Several tests fill a subtable with AddItem, run one list operation and compare the
// Describe text, so the order of the items is part of what they check. Items refer to glyph
// classes rather than to glyphs, and breaking or flagging a class therefore reaches the items that
// use it. The later tests go through streams and bytes instead, where the position of the stream
// matters as well.
class GsubSimple : public ::testing::Test {
protected:
    TSubstFont font{"a", "b", "c", "f", "i", "x", "y", "z", "w", "fi", "ffi", "ff"};
};

// The two b items compare equal, so sorting has to leave them in insertion order: y survives as
// the output of b and z is dropped. Only the input decides what is a duplicate, as the outputs
// differ.
TEST_F(GsubSimple, SameInputKeepsTheEarlierItem) {
    auto* sub = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    font.AddItem(sub, {"b"}, {"y"});
    font.AddItem(sub, {"a"}, {"x"});
    font.AddItem(sub, {"b"}, {"z"});
    sub->SortItems();
    sub->Items().DeleteDuplicates();
    EXPECT_EQ(Describe(sub->Items()), "a -> x; b -> y");
}

// Ligatures are tried in their stored order and the first match is taken, so f f ahead of f f i
// would hide the longer one.
TEST_F(GsubSimple, LongerLigaturesSortBeforeTheirPrefixes) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    font.AddItem(sub, {"f", "i"}, {"fi"});
    font.AddItem(sub, {"f", "f"}, {"ff"});
    font.AddItem(sub, {"f", "f", "i"}, {"ffi"});
    sub->SortItems();
    EXPECT_EQ(Describe(sub->Items()), "f f i -> ffi; f f -> ff; f i -> fi");
}

TEST_F(GsubSimple, ExpandItemReplacesAClassItemInReverseOrder) {
    auto* sub = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    font.AddItem(sub, {"c"}, {"z"});
    font.AddItem(sub, {"a b f"}, {"x y w"});
    // Item 1 is replaced where it stands, behind the untouched item 0, and its pairs a>x, b>y, f>w
    // come out last to first.
    sub->ExpandItem(1);
    EXPECT_EQ(Describe(sub->Items()), "c -> z; f -> w; b -> y; a -> x");
    // Breaking a class reaches every item that uses it, once: an output-only class still expands.
    TGSUBSimpleItem* item = font.AddItem(sub, {"i"}, {"x y"});
    // The class is fetched before the call and item is not used afterwards, because expansion
    // replaces it. One input glyph against two outputs gives two items with the same input.
    sub->BreakClass(item->Output()[0]);
    EXPECT_EQ(Describe(sub->Items()), "c -> z; f -> w; b -> y; a -> x; i -> y; i -> x");
}

TEST_F(GsubSimple, DeletedGlyphsDropItemsThatLoseTheirInputOrAllOutput) {
    auto* sub = font.AddSub<TGSUBMultipleLookup, TGSUBMultipleLookupSub>();
    font.AddItem(sub, {"a"}, {"x"});
    font.AddItem(sub, {"b"}, {});
    font.AddItem(sub, {"c"}, {"x", "y"});
    font.AddItem(sub, {"f"}, {"y"});
    font.AddItem(sub, {"x"}, {"z"});
    font.Glyph("x")->MarkForDeletion();
    // The class flags follow from the glyph marks, so they are calculated after x is marked and
    // before the items are cleaned.
    font.Class("x")->CalculateClassDeletionFlags();
    sub->Items().DeleteMarkedGlyphs();
    // a lost its only output, x its input; b had no output and stays.
    EXPECT_EQ(Describe(sub->Items()), "b -> ; c -> y; f -> y");
}

TEST_F(GsubSimple, OversizedSubtableSplitsBehindItself) {
    TSubstFont big{};
    for (int i = 0; i < 9001; ++i)
        big.AddGlyph("g" + std::to_string(i), -1);
    auto* sub = big.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    big.FeatureSet->GlyphClasses().BeginFastGlyphId();
    for (int i = 1; i <= 9000; ++i) {
        auto* item = new TGSUBSimpleItem(big.FeatureSet.get());
        item->Input().Add(big.FeatureSet->GlyphClasses().ForceByGlyphId(i));
        // Outputs run backwards, 1 to 9000 and 2 to 8999, so no two pairs share a delta and one
        // format 1 subtable cannot hold them.
        item->Output().Add(big.FeatureSet->GlyphClasses().ForceByGlyphId(9001 - i));
        sub->Items().Add(item);
    }
    big.FeatureSet->GlyphClasses().EndFastGlyphId();
    EXPECT_EQ(sub->GetSplitIndex(), 8125);
    sub->Parent()->SplitSubTables();
    auto& subTables = sub->Parent()->SubTables();
    ASSERT_EQ(subTables.Count(), 2);
    // The original object keeps the first 8125 items and the other 875 move to a new subtable
    // behind it. Glyph ids began at 1, so index 8125 held glyph 8126, now the first item of the
    // second subtable.
    EXPECT_EQ(subTables[0], sub);
    EXPECT_EQ(subTables[0]->ItemCount(), 8125);
    EXPECT_EQ(subTables[1]->ItemCount(), 875);
    EXPECT_EQ(static_cast<TGSUBSingleLookupSub*>(subTables[1])->Items()[0]->Input()[0]->PrimaryGlyphIndex(),
              8126);
}

TEST_F(GsubSimple, ProjectFormRoundTripsAndUndoPositionsAreChecked) {
    auto* sub = font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>();
    font.AddItem(sub, {"f", "i"}, {"fi"});
    font.AddItem(sub, {"a b", "c"}, {"x y"});
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream stream;
    sub->SaveToProjectStreamInk14(stream);
    auto* copy = static_cast<TGSUBLigatureLookupSub*>(sub->Parent()->AddSubTable());
    stream.SetPosition(0);
    copy->LoadFromProjectStreamInk13(stream);
    EXPECT_TRUE(copy->Matches(sub));
    // A subtable does not count as a match of itself, although an equal copy does.
    EXPECT_FALSE(sub->Matches(sub));

    // A hand-made undo record: one item, to be put at position 5. The list holds two items, so the
    // position lies past its end and the error quotes it.
    foundation::TMemoryStream undo;
    undo.WriteValue<int32_t>(1);
    undo.WriteValue<int32_t>(5);
    sub->Items()[0]->SaveToProjectStreamInk14(undo);
    undo.SetPosition(0);
    EXPECT_EQ(ExceptionText([&] { sub->Items().LoadItemsFromUndoStream(undo); }),
              "Undo/Redo stream error: Pair index out of bounds (5)");

    auto* empty = font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>();
    EXPECT_EQ(ExceptionText([&] { empty->GetContextInputCount(); }), "GetContextInputCount: No input items!");
}

// The four readers read a subtable inside a larger table through its read context: offsets count
// from the subtable, the stream is left after the last field read (what an extension counts as
// its bytes), and a header the table cuts off is refused by the context's short-read rule.
TEST_F(GsubSimple, ReadersReadInsideTheTableAndStopAfterTheirLastField) {
    struct TCase {
        const char* Kind;
        TAbstractFeatureSetLookupSub* Sub;
        std::string Bytes;
        // Stream position expected after loading, in bytes from the start of the subtable. The
        // multiple case ends at 18, after the empty sequence at offset 16, and its coverage starts
        // right there. The ligature case has its coverage at 8, ahead of the ligatures, and so
        // ends with its data at 30.
        int64_t End;
    };
    const TCase cases[] = {
        {"single 1", font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>(), Be16({1, 6, 2, 1, 1, 1}), 6},
        {"single 2", font.AddSub<TGSUBSingleLookup, TGSUBSingleLookupSub>(), Be16({2, 8, 1, 3, 1, 1, 1}), 8},
        {"multiple", font.AddSub<TGSUBMultipleLookup, TGSUBMultipleLookupSub>(),
         Be16({1, 18, 2, 10, 16, 2, 5, 6, 0, 1, 2, 1, 2}), 18},
        {"alternate", font.AddSub<TGSUBAlternateLookup, TGSUBAlternateLookupSub>(),
         Be16({1, 18, 2, 10, 12, 0, 2, 8, 9, 1, 2, 1, 4}), 18},
        {"ligature", font.AddSub<TGSUBLigatureLookup, TGSUBLigatureLookupSub>(),
         Be16({1, 8, 1, 14, 1, 1, 5, 2, 6, 12, 11, 2, 6, 7, 0}), 30},
    };
    // The padding moves the subtable to position 4, so offsets counted from the table start would
    // land four bytes short.
    const std::string pad(4, '\0');
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(c.Sub);
        TLayoutReadContext context(*font.FeatureSet, ltGSUB, pad + c.Bytes + pad);
        sub->LoadFromTable(context, 4);
        EXPECT_GT(sub->Items().Count(), 0);
        EXPECT_EQ(context.Stream().Position(), 4 + c.End);

        // Four bytes keep the format and the coverage offset and cut off the third header field.
        TLayoutReadContext cut(*font.FeatureSet, ltGSUB, c.Bytes.substr(0, 4));
        EXPECT_THROW(sub->LoadFromTable(cut, 0), EOTLFTableReaderException);
    }
}

} // namespace
} // namespace gsubtest
