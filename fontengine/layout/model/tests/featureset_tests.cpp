// The model's base object, its lists, lookups and subtables, the lookup list and the feature set's
// lookup operations, driven through fake lookup classes registered in the type-code table.
#include "layoutfixture.h"
#include "layouttestutil.h"

#include "fontengine/layout/model/prettynames.h"
#include "fontengine/model/featuresetlink.h"

using namespace fontengine;
using namespace layouttest;

namespace {

// Returns what aObject writes with SaveToProjectStreamInk14, so that a test can compare a whole
// record byte for byte or feed it back to LoadFromProjectStreamInk13.
std::string ProjectBytes(TAbstractFeatureSetObject& aObject) {
    foundation::TMemoryStream out;
    aObject.SaveToProjectStreamInk14(out);
    return out.AsBytes();
}

// Encodes the expected text with WriteUnicodeString itself, so the comparisons need not spell out
// the count and the UTF-16 units by hand.
std::string ProjectString(const std::u16string& aText) {
    foundation::TMemoryStream out;
    WriteUnicodeString(out, aText);
    return out.AsBytes();
}

} // namespace

// ---- Base object ---------------------------------------------------------------------------------

TEST(FeatureSetObject, AssignmentChecksRaiseTheirMessages) {
    TTestFont font(3), other(3);
    auto* single = font.FeatureSet->AddLookup(11);
    auto* ligature = font.FeatureSet->AddLookup(14);
    // Same class and type code as single but from another font, so the refusal further down can
    // only come from the differing feature set.
    auto* foreign = other.FeatureSet->AddLookup(11);
    single->Name = "target";
    EXPECT_EQ(ExceptionMessage([&] { single->Assign(nullptr); }), "Cannot assign \"nil\" to \"TFakeLookup\"");
    EXPECT_EQ(ExceptionMessage([&] { single->AssignByRef(nullptr); }),
              "Cannot assign \"nil\" to \"TFakeLookup\"");
    EXPECT_EQ(ExceptionMessage([&] { single->AssignByRef(font.Classes().Class0()); }),
              "Cannot assign \"TGlyphClass\" to \"TFakeLookup\"");
    EXPECT_EQ(ExceptionMessage([&] { single->AssignByRef(foreign); }),
              "Cannot assign \"TFakeLookup\" by reference to \"TFakeLookup\" because they are not part of "
              "the same featureset!");
    // All four refusals must come before anything is copied, so the name is still the one set
    // above.
    EXPECT_EQ(single->Name, "target");
    // The feature set raises its own exception class.
    EXPECT_THROW(font.FeatureSet->Error("x"), EFeatureSetException);
    (void)ligature;
}

TEST(FeatureSetObject, ProjectStringsCountCodeUnitsAndKeepTheNameOnZero) {
    TTestFont font(1);
    TGlyphClass cls(font.FeatureSet.get(), gcsUser);
    cls.Name = "A\xF0\x9D\x84\x9E"; // A and U+1D11E, three UTF-16 code units
    cls.Comment = "c";
    const std::string bytes = ProjectBytes(cls);
    // Ten bytes are a four-byte count of 3 followed by three two-byte units: one for A and a
    // surrogate pair for U+1D11E. Counting characters instead would give 2 and shift everything
    // after the name.
    EXPECT_EQ(bytes.substr(0, 10), ProjectString(u"A\U0001D11E"));
    // A record with counts 0 keeps the name the object had.
    foundation::TMemoryStream in(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}));
    TGlyphClass target(font.FeatureSet.get(), gcsUser);
    target.Name = "kept";
    target.LoadFromProjectStreamInk13(in);
    EXPECT_EQ(target.Name, "kept");
    EXPECT_EQ(target.Source(), gcsUser);
    // A name count larger than the stream fails without allocating it.
    foundation::TMemoryStream huge(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}));
    // The little-endian count asks for 2147483647 code units while only two bytes follow it.
    EXPECT_THROW(target.LoadFromProjectStreamInk13(huge), foundation::EReadError);
}

TEST(FeatureSetObject, ReferenceCounting) {
    TTestFont font(1);
    TGlyphClass cls(font.FeatureSet.get(), gcsUser);
    // The expected 3 counts from this cleared state, so it does not depend on what the constructor
    // leaves behind.
    cls.ClearReferences();
    for (int i = 0; i < 3; ++i)
        cls.Reference();
    EXPECT_EQ(cls.RefCount(), 3);
}

// ---- Generic lists -------------------------------------------------------------------------------

TEST(FeatureSetLists, ReferenceListOperations) {
    TTestFont font(4);
    auto* a = font.AddClass("a", {1});
    auto* b = font.AddClass("b", {2});
    font.Classes().UpdateIds();
    TGlyphClassReferenceList refs(font.FeatureSet.get());
    refs.Add(a), refs.Add(b), refs.Add(a), refs.Add(a);
    // The list holds a, b, a, a. If each entry simply overwrote the id with its own position, a
    // would end up with 3; the ids expected are 0 and 1.
    refs.UpdateIds();
    EXPECT_EQ(a->Id234(), 0);
    EXPECT_EQ(b->Id234(), 1);
    // One call takes out all three entries of a and returns true. The second finds none and
    // returns false, which leaves b alone in the list.
    EXPECT_TRUE(refs.RemoveAll(a));
    EXPECT_FALSE(refs.RemoveAll(a));
    EXPECT_EQ(refs.Count(), 1);
    // The qualified name selects the base list's AddUnique. As b is already present, the count
    // stays at 1.
    refs.TFeatureSetReferenceList::AddUnique(b);
    EXPECT_EQ(refs.Count(), 1);
    // With one entry the only valid index is 0, so both neighbours are refused, and reading past
    // the end raises instead of returning null.
    EXPECT_FALSE(refs.ValidIndex(-1));
    EXPECT_FALSE(refs.ValidIndex(1));
    EXPECT_THROW(refs[1], foundation::EListError);
    TGlyphClassReferenceList empty(font.FeatureSet.get());
    foundation::TMemoryStream out;
    // An empty list still writes its four-byte count, so a reader finds a zero rather than
    // nothing.
    empty.SaveToProjectStream(out);
    EXPECT_EQ(out.AsBytes(), Bytes({0, 0, 0, 0}));
}

TEST(FeatureSetLists, AssignReferencesFreesTheOwnedObjectsOnly) {
    TTestFont font(2);
    // The second argument makes the list the owner of its objects.
    TFeatureSetObjectList<TGlyphClass> owning(font.FeatureSet.get(), true);
    owning.Add(new TGlyphClass(font.FeatureSet.get(), gcsUser));
    TFeatureSetObjectList<TGlyphClass> source(font.FeatureSet.get(), true);
    source.Add(new TGlyphClass(font.FeatureSet.get(), gcsUser));
    owning.AssignReferences(source); // frees its own class (the sanitizer build would see a leak)
    // Both lists now hold the same pointer. Ownership has to be given up here, or the two
    // destructors would free one class twice.
    EXPECT_FALSE(owning.OwnsObjects());
    EXPECT_EQ(owning[0], source[0]);
    owning.Clear(); // does not free source's class
    // The object is read through source after the other list was cleared, which works only if
    // Clear left it alive.
    EXPECT_EQ(source[0]->RefCount(), 0);
}

TEST(LookupSets, AddUniqueRangeAndRemoveRange) {
    TTestFont font(1);
    auto* a = font.FeatureSet->AddLookup(11);
    auto* b = font.FeatureSet->AddLookup(11);
    TLookupList list;
    // The added range repeats a, so each item must also be checked against those added earlier in
    // the same call: {a, a, b} becomes {a, b}.
    list.AddUniqueRange(TLookupList{{a, a, b}});
    EXPECT_EQ(list, (TLookupList{{a, b}}));
    list.push_back(a);
    // The list is a, b, a at this point. One a in the range removes one occurrence, the first, and
    // leaves b, a; this differs from RemoveAll on the reference lists.
    list.RemoveRange(TLookupList{{a}});
    EXPECT_EQ(list, (TLookupList{{b, a}}));
    TScriptLanguage pair;
    pair.Init();
    // Only Script is set after Init, and that alone is not enough for the pair to count as
    // assigned.
    pair.Script = reinterpret_cast<TOpenTypeFeatureScript*>(&list);
    EXPECT_FALSE(pair.IsAssigned());
}

// ---- Lookup type codes ---------------------------------------------------------------------------

TEST(LookupTypes, CodeHelpers) {
    EXPECT_EQ(LookupTypeName(9), "");
    EXPECT_EQ(LookupTypeName(15), "ChainingContext");
    // Code 6 maps to 5 and code 17 to 8, so no single offset leads from a type code to its
    // OpenType number.
    EXPECT_EQ(OpenTypeLookupTypeNumber(6), 5);
    EXPECT_EQ(OpenTypeLookupTypeNumber(17), 8);
    // Starting at -1, a value neither result may have, shows that the call writes both outputs
    // even for 255. The second call then has to overwrite the 1 and 0 left by the first.
    int flag = -1, number = -1;
    SplitLookupType(255, flag, number);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(number, 0);
    SplitLookupType(3, flag, number);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(number, 4);
    EXPECT_TRUE(IsContextLookupType(17));
    EXPECT_FALSE(IsContextLookupType(14));
    EXPECT_EQ(LookupTypeImageIndex(14), 194);
    EXPECT_EQ(LookupTypeImageIndex(200), 183);
}

// ---- Lookups and subtables -----------------------------------------------------------------------

TEST(Lookup, EmptyLookupAndFlagInvariant) {
    TTestFont font(2);
    auto* lookup = font.FeatureSet->AddLookup(11);
    EXPECT_TRUE(lookup->Empty());
    EXPECT_EQ(lookup->ItemCount(), 0);
    // Without subtables there is no full count to add up, which is reported as -1, while the plain
    // item count is simply 0.
    EXPECT_EQ(lookup->FullItemCount(), -1);
    EXPECT_EQ(lookup->ContextInputCount(), 1);
    EXPECT_EQ(lookup->GetMaxContext(), 0);
    auto* cls = font.AddClass("marks", {1});
    lookup->SetAttachClass(cls);
    // The attach class leaves the flags alone. The filter class is tied to UseMarkFilteringSet:
    // setting a class raises the bit and setting null clears it, so callers do not maintain the
    // bit themselves.
    EXPECT_EQ(lookup->Flags(), 0);
    lookup->SetFilterClass(cls);
    EXPECT_EQ(lookup->Flags(), UseMarkFilteringSet);
    lookup->SetFilterClass(nullptr);
    EXPECT_EQ(lookup->Flags(), 0);
    // An empty lookup matches itself because there is no pair of subtables to compare. Adding one
    // subtable turns the same call false.
    EXPECT_TRUE(lookup->Matches(*lookup));
    lookup->AddSubTable();
    EXPECT_FALSE(lookup->Matches(*lookup)); // a subtable never matches itself
    // The position in the name is one-based, and the brackets hold the item count, here with no
    // full count after a slash.
    EXPECT_EQ(lookup->SubTables()[0]->DisplayName(), "Subtable 1 (0)");
}

TEST(Lookup, SubtableCountsAcrossTheList) {
    // The sum stops at the first subtable whose full count is -1, and it is -1 itself if nothing
    // was added by then. So {5, -1, 7} gives 5, with the 7 ignored, while {5, 7} gives 12.
    struct {
        std::vector<int> Full;
        int Expected;
    } cases[] = {{{-1, 5}, -1}, {{5, -1, 7}, 5}, {{5, 7}, 12}, {{}, -1}};
    TTestFont font(1);
    for (const auto& c : cases) {
        auto* lookup = font.FeatureSet->AddLookup(11);
        // The cast relies on the fixture having registered the fake classes, so that AddSubTable
        // on a lookup of code 11 creates a TFakeSub.
        for (int full : c.Full)
            static_cast<TFakeSub*>(lookup->AddSubTable())->FullCount = full;
        EXPECT_EQ(lookup->FullItemCount(), c.Expected);
    }
    auto* lookup = font.FeatureSet->AddLookup(11);
    auto* sub = static_cast<TFakeSub*>(lookup->AddSubTable());
    // One class held against a full count of 4 produces the "1/4" in the display name.
    sub->Classes.Add(font.Classes().ForceByGlyphId(0));
    sub->FullCount = 4;
    EXPECT_EQ(sub->DisplayName(), "Subtable 1 (1/4)");
    // This is the same object as sub. It splits into 3 and the subtable added next stays whole, so
    // the lookup ends with 3 + 1 = 4.
    static_cast<TFakeSub*>(lookup->SubTables()[0])->SplitInto = 3;
    lookup->AddSubTable();
    EXPECT_EQ(lookup->SplitSubTables(), 4);
}

TEST(Lookup, MergeWithNamesTheMovedSubtables) {
    TTestFont font(1);
    auto* target = font.FeatureSet->AddLookup(11);
    auto* one = font.FeatureSet->AddLookup(11);
    auto* three = font.FeatureSet->AddLookup(11);
    one->Name = "Solo";
    three->Name = "Name";
    one->AddSubTable();
    for (int i = 0; i < 3; ++i)
        three->AddSubTable();
    // The subtables have no names of their own, so they take the source lookup's name: unchanged
    // when the source has one subtable, with _1, _2 and _3 appended when it has three. The merged
    // subtables follow those already in the target.
    target->MergeWith(*one);
    target->MergeWith(*three);
    std::vector<std::string> names;
    for (auto* sub : target->SubTables()) {
        names.push_back(sub->Name);
        // A moved subtable must point at its new lookup, otherwise its parent would still be the
        // emptied source.
        EXPECT_EQ(sub->Parent(), target);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Solo", "Name_1", "Name_2", "Name_3"}));
    // The source must let go of what it handed over, since two lookups owning the same subtables
    // would both free them.
    EXPECT_TRUE(three->Empty());
    font.FeatureSet.reset(); // each subtable is freed once
}

TEST(Lookup, CloneCopiesSubtablesAndRefusesAnotherType) {
    TTestFont font(4);
    auto* kern = font.FeatureSet->AddLookup(11);
    kern->Name = "Kern";
    kern->Comment = "not copied";
    auto* sub = static_cast<TFakeSub*>(kern->AddSubTable());
    sub->Classes.Add(font.Classes().ForceByGlyphId(2));
    auto* ligature = font.FeatureSet->AddLookup(14);
    // The type check comes before any copying, so the refused lookup is still empty afterwards.
    EXPECT_EQ(ExceptionMessage([&] { ligature->Clone(*kern); }), "Lookup type mismatch");
    EXPECT_TRUE(ligature->Empty());
    auto* copy = font.FeatureSet->CloneLookup(kern);
    auto* copy2 = font.FeatureSet->CloneLookup(kern);
    // A clone goes directly behind its source rather than at the end. The first copy was inserted
    // at 1, and the second takes that place and pushes it back.
    EXPECT_EQ(font.FeatureSet->Lookups().IndexOf(copy2), 1);
    // The suffix is the next free one: Kern_1 is taken by the first clone, so the second becomes
    // Kern_2.
    EXPECT_EQ(copy->Name, "Kern_1");
    EXPECT_EQ(copy2->Name, "Kern_2");
    EXPECT_EQ(copy->Comment, "");
    ASSERT_EQ(copy->SubTables().Count(), 1);
    // The copied subtable is a separate object, but it refers to the same glyph class as the
    // original; classes are shared within the feature set, not duplicated.
    EXPECT_EQ(static_cast<TFakeSub*>(copy->SubTables()[0])->Classes[0], sub->Classes[0]);
    EXPECT_NE(copy->SubTables()[0], kern->SubTables()[0]);
}

TEST(LookupSubtable, ProjectRecordFlagsByVersion) {
    TTestFont font(1);
    auto* lookup = font.FeatureSet->AddLookup(11);
    auto* sub = lookup->AddSubTable("S");
    // Written: base record, flags 00 00, no size; then the fake's class count.
    EXPECT_EQ(ProjectBytes(*sub), ProjectString(u"S") + Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The version 10 record is 8 + 2 + 4 + 6 + 4 = 24 bytes. In the version 11 record bit 0 is
    // clear, so no size follows the flags and it is 8 + 2 + 4 = 14 bytes.
    struct {
        uint32_t Version;
        std::string Record;
        int Flags;
    } cases[] = {
        // Bit 0 set and a size of 6: the six bytes are skipped before the fake's count.
        {10, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0}), 3},
        {11, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}), 2},
        // Version 9 has no flags: the fake's count follows the comment.
        {9, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
    };
    for (const auto& c : cases) {
        // The layout is chosen by the feature set's version and not by anything in the record, so
        // it has to be set before loading.
        font.FeatureSet->Version = c.Version;
        foundation::TMemoryStream in(c.Record);
        // CreateSubTable does not hand ownership to the lookup, which is why the loop deletes the
        // object itself.
        auto* read = lookup->CreateSubTable();
        read->LoadFromProjectStreamInk13(in);
        EXPECT_EQ(read->InternalFlags, c.Flags) << c.Version;
        // Ending exactly at the end of the stream shows that no field was missed or read twice;
        // for version 10 this also proves the skip.
        EXPECT_EQ(in.Position(), in.Size()) << c.Version;
        delete read;
    }
}

TEST(Lookup, OlderProjectVersionsReadFewerFields) {
    TTestFont font(3);
    auto* cls = font.AddClass("marks", {1});
    // The class needs its id before the lookup's record, which refers to it, is written below.
    font.FeatureSet->UpdateIds();
    auto* lookup = font.FeatureSet->AddLookup(11);
    lookup->SetFlags(IgnoreMarks);
    lookup->SetAttachClass(cls);
    lookup->SetFilterClass(cls);
    const std::string record = ProjectBytes(*lookup);
    // Version 2 has four bytes after the two empty strings and no flags. Version 5 puts a two-byte
    // flags value, here 8, before them. Only the version 11 row, which reuses the record written
    // above, brings back both classes.
    struct {
        uint32_t Version;
        std::string Record;
        int Flags;
        bool Classes;
    } cases[] = {
        {2, ProjectString(u"") + Bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0, false},
        {5, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}), 8, false},
        {11, record, IgnoreMarks | UseMarkFilteringSet, true},
    };
    for (const auto& c : cases) {
        font.FeatureSet->Version = c.Version;
        auto* read = font.FeatureSet->AddLookup(11);
        foundation::TMemoryStream in(c.Record);
        read->LoadFromProjectStreamInk13(in);
        EXPECT_EQ(read->Flags(), c.Flags) << c.Version;
        EXPECT_EQ(read->AttachClass() != nullptr, c.Classes) << c.Version;
        EXPECT_EQ(read->FilterClass() != nullptr, c.Classes) << c.Version;
    }
}

// ---- Lookup list ---------------------------------------------------------------------------------

TEST(LookupList, NamesSearchAndUniqueness) {
    TTestFont font(1);
    auto& lookups = font.FeatureSet->Lookups();
    auto* kern = font.FeatureSet->AddLookup(2);
    kern->Name = "Kern";
    // The search by name is case-sensitive, but the uniqueness test is not: "Kern" and "kern" make
    // each other non-unique below, although FindByName tells them apart.
    EXPECT_EQ(lookups.FindByName("kern"), nullptr);
    EXPECT_EQ(lookups.FindByName("Kern"), kern);
    EXPECT_TRUE(lookups.HasUniqueName(kern));
    auto* lower = font.FeatureSet->AddLookup(2);
    lower->Name = "kern";
    EXPECT_FALSE(lookups.HasUniqueName(kern));
    EXPECT_FALSE(lookups.HasUniqueName(lower));
    // A name of spaces is not unique even though no other lookup has it.
    lower->Name = "   ";
    EXPECT_FALSE(lookups.HasUniqueName(lower));
    lower->Name = "PairAdjustment1";
    auto* nameless = font.FeatureSet->AddLookup(2);
    // The name is built from the type's name and a number. PairAdjustment1 is already in use, so
    // the nameless lookup gets 2.
    lookups.ForceUniqueName(nameless, true);
    EXPECT_EQ(nameless->Name, "PairAdjustment2");
}

TEST(LookupList, PrettyNamesRunPerType) {
    TTestFont font(1);
    auto* a = font.FeatureSet->AddLookup(11);
    a->Name = "A";
    auto* single = font.FeatureSet->AddLookup(11);
    auto* ligature = font.FeatureSet->AddLookup(14);
    ligature->AddSubTable(" ");
    ligature->AddSubTable("Mine");
    // With false only blank names are filled in, and a name of one space counts as blank. The
    // counter still advances over lookups that keep their names, so single gets 2 behind "A",
    // while the ligature type counts from 1 on its own.
    font.FeatureSet->Lookups().CreatePrettyNames(false);
    EXPECT_EQ(a->Name, "A");
    EXPECT_EQ(single->Name, "SingleSubstitution2");
    EXPECT_EQ(ligature->Name, "Ligature1");
    EXPECT_EQ(ligature->SubTables()[0]->Name, "Subtable 1");
    EXPECT_EQ(ligature->SubTables()[1]->Name, "Mine");
    // With true existing names are replaced as well, both on lookups and on subtables.
    font.FeatureSet->Lookups().CreatePrettyNames(true);
    EXPECT_EQ(a->Name, "SingleSubstitution1");
    EXPECT_EQ(ligature->SubTables()[1]->Name, "Subtable 2");
}

TEST(LookupList, UnsupportedTypeCodes) {
    TTestFont font(1);
    // Lying between known codes is not enough: 16 sits between 15 and 17 and is still refused.
    for (int code : {16, 8, 0, 255, 9})
        EXPECT_EQ(ExceptionMessage([&] { font.FeatureSet->AddLookup(TLookupTypeCode(code)); }),
                  "Unsupported Lookup type \"" + std::to_string(code) + "\"");
    // A code of the table whose class nobody registered yet fails the same way.
    EXPECT_EQ(ExceptionMessage([&] { font.FeatureSet->AddLookup(TLookupTypeCode(17)); }),
              "Unsupported Lookup type \"17\"");
}

TEST(LookupList, AnUpdateBracketRunsOneReferencePass) {
    TTestFont font(1);
    // The pointers are collected first so that the deletions below do not walk the list they are
    // changing.
    std::vector<TAbstractFeatureSetLookup*> doomed;
    for (int i = 0; i < 4; ++i) {
        auto* lookup = font.FeatureSet->AddLookup(11);
        lookup->AddSubTable();
        if (i < 3) doomed.push_back(lookup);
    }
    // The counter is static and shared by all fake subtables, so it is reset just before the part
    // being measured.
    TFakeSub::ReferenceAnchorsCalls = 0;
    font.FeatureSet->BeginUpdate();
    for (auto* lookup : doomed)
        font.FeatureSet->DeleteLookup(lookup);
    // Inside the bracket the deletions only postpone the reference pass.
    EXPECT_EQ(TFakeSub::ReferenceAnchorsCalls, 0);
    font.FeatureSet->EndUpdate();
    EXPECT_EQ(TFakeSub::ReferenceAnchorsCalls, 1); // one pass over the one lookup left
    // Outside a bracket the deletion runs its pass at once. The lookup added here has no subtable,
    // so the pass reaches just the one remaining and the count goes from 1 to 2.
    font.FeatureSet->DeleteLookup(font.FeatureSet->AddLookup(11));
    EXPECT_EQ(TFakeSub::ReferenceAnchorsCalls, 2);
}

TEST(LookupList, ProjectStreamKeepsClassesAndOrder) {
    TTestFont font(3);
    // The codes are deliberately not in ascending order, so a load that sorted by type would show
    // up.
    for (TLookupTypeCode code : {11, 2, 14}) {
        auto* lookup = font.FeatureSet->AddLookup(code);
        lookup->Name = LookupTypeName(code);
        lookup->AddSubTable();
    }
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream out;
    font.FeatureSet->Lookups().SaveToProjectStream(out);
    // The same stream is read back, so it must be rewound first.
    out.SetPosition(0);
    font.FeatureSet->Lookups().LoadFromProjectStream(out);
    auto& lookups = font.FeatureSet->Lookups();
    // Loading replaces the lookups already in the list; appending would give 6.
    ASSERT_EQ(lookups.Count(), 3);
    lookups.NeedIds();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lookups[i]->Id234(), i);
        // Each name was derived from its type code, so this ties the restored name and the
        // restored class together.
        EXPECT_EQ(lookups[i]->Name, LookupTypeName(lookups[i]->GetLookupType()));
    }
    EXPECT_EQ(lookups[1]->GetLookupType(), 2);
}

// ---- Reference records ---------------------------------------------------------------------------

TEST(ReferenceLists, OutOfRangeIndicesInProjectRecords) {
    // Two lookups make 0 and 1 valid, and the single feature makes only 0 valid. The same index 1
    // therefore fails for features but would pass for lookups.
    TTestFont font(2);
    font.FeatureSet->AddLookup(11);
    font.FeatureSet->AddLookup(11);
    font.FeatureSet->AddFeature("liga", false);
    struct {
        int32_t Index;
        const char* Message;
        bool Features;
    } cases[] = {
        {2, "Lookup index out of bounds (2)", false},
        {-1, "Lookup index out of bounds (-1)", false},
        {1, "Kerning feature index out of bounds (1)", true},
    };
    for (const auto& c : cases) {
        foundation::TMemoryStream in;
        // The record announces two entries, of which the first is valid, so the error has to come
        // from checking the second one.
        WriteInteger(in, 2);
        WriteInteger(in, 0);
        WriteInteger(in, c.Index);
        in.SetPosition(0);
        try {
            if (c.Features) {
                TOpenTypeFeatureReferenceList list(font.FeatureSet.get());
                list.LoadFromProjectStream(in);
            } else {
                TFeatureSetLookupReferenceList list(font.FeatureSet.get());
                list.LoadFromProjectStream(in);
            }
            // Reached only if the load did not raise.
            ADD_FAILURE() << c.Message;
        } catch (const EFeatureSetException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(ReferenceLists, LookupOrderAndTypeSorts) {
    TTestFont font(1);
    auto* a = font.FeatureSet->AddLookup(14);
    auto* b = font.FeatureSet->AddLookup(11);
    auto* c = font.FeatureSet->AddLookup(2);
    // The lookups need current ids before references to them are put into feature set order.
    font.FeatureSet->UpdateIds();
    TFeatureSetLookupReferenceList refs(font.FeatureSet.get());
    refs.Add(c), refs.Add(a), refs.Add(b);
    // The references were added as c, a, b and take the order of the feature set's own list, not
    // the order of their types.
    refs.ForceFeatureLookupOrder(font.FeatureSet->Lookups());
    EXPECT_EQ(std::vector<TAbstractFeatureSetLookup*>(refs.begin(), refs.end()),
              (std::vector<TAbstractFeatureSetLookup*>{a, b, c}));
    // Ascending type codes 2, 11, 14 give c, b, a, the reverse of the list order, so the two sorts
    // cannot be mistaken for each other.
    refs.SortByType();
    EXPECT_EQ(std::vector<TAbstractFeatureSetLookup*>(refs.begin(), refs.end()),
              (std::vector<TAbstractFeatureSetLookup*>{c, b, a}));
    EXPECT_TRUE(refs.ContainsLookupType(ltGPOS));
}

// ---- Naming counters -----------------------------------------------------------------------------

TEST(NamingCounters, CountPerKeyInOrderOfUse) {
    TFeatureNamingCounter features;
    const uint32_t liga = TOpenTypeFeatureTagRec("liga").Signature(),
                   kern = TOpenTypeFeatureTagRec("kern").Signature();
    // IncGetCount returns the count after adding one, so the first use of a tag gives 1. Each tag
    // counts separately, and GetCount reads without adding, giving 0 for a tag not used yet.
    EXPECT_EQ(features.IncGetCount(liga), 1);
    EXPECT_EQ(features.IncGetCount(kern), 1);
    EXPECT_EQ(features.IncGetCount(liga), 2);
    EXPECT_EQ(features.GetCount(liga), 2);
    EXPECT_EQ(features.GetCount(TOpenTypeFeatureTagRec("smcp").Signature()), 0);
}

// ---- The font's feature set ----------------------------------------------------------------------

TEST(FeatureSetLink, TheFontOwnsItsFeatureSetAndDeletesGlyphsThroughIt) {
    // This has to come before the font is constructed, as the link is what gives the container its
    // feature set.
    InstallFeatureSetLink();
    {
        // The inner scope destroys the font, and with it the feature set, before the link is
        // emptied at the end.
        TFontContainer font;
        font.SetGlyphCount(3);
        ASSERT_NE(font.FeatureSet(), nullptr);
        TOpenTypeFeatureSet& featureSet = *font.FeatureSet();
        EXPECT_EQ(featureSet.FontContainer(), &font);
        EXPECT_TRUE(featureSet.IsEmpty());
        EXPECT_EQ(featureSet.Version, 11u);
        auto* cls = new TGlyphClass(&featureSet, gcsUser);
        cls->AddGlyphByID(1);
        cls->AddGlyphByID(2);
        featureSet.GlyphClasses().Add(cls);
        // This adds a second class holding just glyph 2, the glyph about to be deleted.
        featureSet.GlyphClasses().ForceByGlyphId(2);
        font.Glyph(2).MarkForDeletion();
        // Deleting glyph 2 reduces cls from {1, 2} to {1}. The class made for glyph 2 alone has
        // nothing left and is dropped, so one class remains.
        font.DeleteMarkedGlyphs();
        ASSERT_EQ(featureSet.GlyphClasses().Count(), 1);
        EXPECT_EQ(GlyphNames(*cls), font.Glyph(1).Name());
    }
    // The link outlives this test, so it is emptied to keep fonts created by later tests from
    // picking it up.
    FeatureSetLink() = {};
}

// The layout model alone has no walk of a lookup over a segment (the shaping engine installs it):
// applying a lookup then raises instead of changing nothing.
TEST(FeatureSetLookup, ApplyingBeforeTheShapingEngineInstalledItsWalkRaises) {
    TTestFont font(1);
    auto* lookup = font.FeatureSet->AddLookup(11);
    ASSERT_NE(lookup, nullptr);
    // The run is null, so the exception must be raised before the run is touched. The test holds
    // only as long as nothing in the same process has installed the walk.
    EXPECT_THROW(lookup->ApplyToRun1255(nullptr, 0, 0), foundation::Exception);
    EXPECT_THROW(lookup->ApplyToRunFull(nullptr, 0), foundation::Exception);
}
