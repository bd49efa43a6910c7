// Glyph classes and the class list: comparisons through the glyphs' counters, the single classes
// and their fast table, naming, clean-up, and the project and undo streams with glyph deletion.
#include "layoutfixture.h"
#include "layouttestutil.h"

#include <functional>

using namespace fontengine;
using namespace layouttest;

namespace {

// The counter is shared by all tests in the process, so the names c1, c2 and so on depend on what
// ran before. A test that compares names must set Name itself or have it generated. Classes join
// the font's list in call order, which is why tests can address them as classes[0], classes[1].
TGlyphClass* Make(TTestFont& aFont, std::initializer_list<int> aGlyphs, TGlyphClassSource aSource = gcsUser) {
    static int counter = 0;
    return aFont.AddClass("c" + std::to_string(++counter), aGlyphs, aSource);
}

// Gives the list in its order as one string, such as "used[g0 g1],_g3[g3]", so a single comparison
// checks names, glyph order and class order together. Class 0 is not among the iterated classes
// and does not show up.
std::string ClassNames(TGlyphClassList& aList) {
    std::string out;
    for (auto* cls : aList)
        out += (out.empty() ? "" : ",") + cls->Name + "[" + GlyphNames(*cls) + "]";
    return out;
}

} // namespace

TEST(GlyphClass, ComparisonsByGlyphIdentity) {
    TTestFont font(5);
    // Matches depends on order and count: {0, 1} and {1, 0} overlap and contain each other but do
    // not match. An empty B is contained in any of the A lists here yet overlaps none, and two
    // empty classes match.
    struct {
        std::initializer_list<int> A, B;
        bool Matches, Overlaps, Contains;
    } cases[] = {
        {{0, 1}, {1, 0}, false, true, true},
        {{0, 1}, {0, 1}, true, true, true},
        {{}, {}, true, false, true},
        {{0, 1}, {}, false, false, true},
        {{0, 1}, {2}, false, false, false},
        {{0, 1, 2}, {2, 2}, false, true, true}, // a glyph twice in aClass counts as contained
        {{2}, {2, 3}, false, true, false},
    };
    for (const auto& c : cases) {
        auto* a = Make(font, c.A);
        auto* b = Make(font, c.B);
        SCOPED_TRACE(GlyphNames(*a) + " / " + GlyphNames(*b));
        EXPECT_EQ(a->Matches(b), c.Matches);
        EXPECT_EQ(a->OverlapsWith(b), c.Overlaps);
        EXPECT_EQ(a->Contains(b), c.Contains);
    }
}

// GetIsUnique writes its argument only when it finds a repeat, hence the "untouched" probes.
TEST(GlyphClass, DupesUniquenessAndDisplayNames) {
    TTestFont font(4);
    auto* cls = Make(font, {0, 1, 0, 2, 1});
    std::string info = "untouched";
    EXPECT_FALSE(cls->GetIsUnique(info));
    EXPECT_EQ(info, "g0");
    cls->RemoveDupes();
    EXPECT_EQ(GlyphNames(*cls), "g0 g1 g2");
    info = "untouched";
    EXPECT_TRUE(cls->GetIsUnique(info));
    EXPECT_EQ(info, "untouched"); // known state, not computed
    // The glyph reported is the earliest listed one that occurs again, not the first repeat met on
    // the way: in 0 1 1 0 the second g1 comes before the second g0, yet the answer is g0.
    auto* repeat = Make(font, {0, 1, 1, 0});
    EXPECT_FALSE(repeat->GetIsUnique(info));
    EXPECT_EQ(info, "g0");

    cls->Name = "Caps";
    EXPECT_EQ(cls->DisplayName(), "@Caps");
    cls->Name.clear();
    EXPECT_EQ(cls->DisplayName(), "@");
    // A single class shows its glyph's name without the @ sign. Its own Name, "_g3", is not what
    // is displayed.
    EXPECT_EQ(font.Classes().ForceByGlyphId(3)->DisplayName(), "g3");
    // This class is made outside the font's list, so the test deletes it. A single class has no
    // glyph name to show when empty, so DisplayName raises, while PrimaryGlyphIndex answers -1
    // instead.
    auto* emptySingle = new TGlyphClass(font.FeatureSet.get(), gcsSingle);
    emptySingle->Name = "lonely";
    EXPECT_EQ(ExceptionMessage([&] { emptySingle->DisplayName(); }),
              "Internal error: Glyph class \"lonely\" is empty?");
    EXPECT_EQ(emptySingle->PrimaryGlyphIndex(), -1);
    delete emptySingle;
}

TEST(GlyphClass, BuildingFromIdsAndMarks) {
    TTestFont font(3);
    auto* cls = Make(font, {});
    // An index outside the font becomes glyph 0 rather than an error: with three glyphs, both -1
    // and 3 give g0. That also supplies the repeated g0 the checks below need.
    cls->AddGlyphByID(-1);
    cls->AddGlyphByID(3);
    cls->AddGlyphByID(2);
    EXPECT_EQ(GlyphNames(*cls), "g0 g0 g2");
    // The second argument is how many leading entries to mark. The first two are both g0, so the
    // result is 1, counting the glyph once, and g2 stays unmarked. Asking for 4 of the 3 entries
    // raises.
    EXPECT_EQ(cls->MarkGlyphFlags(gfOTLFGSUB, 2), 1);
    EXPECT_TRUE(font.Glyph(0)->Flags().Contains(gfOTLFGSUB));
    EXPECT_FALSE(font.Glyph(2)->Flags().Contains(gfOTLFGSUB));
    EXPECT_THROW(cls->MarkGlyphFlags(gfOTLFGPOS, 4), foundation::EListError);
    // The component count only grows in these calls: 3 followed by 2 leaves 3, and changing the
    // type to base replaces the type but keeps the 3.
    cls->SetOTTypeCalc(gotLigature, 3);
    cls->SetOTTypeCalc(gotLigature, 2);
    EXPECT_EQ(font.Glyph(2)->LigaCompCountCalc(), 3);
    cls->SetOTTypeCalc(gotBase, 0);
    EXPECT_EQ(font.Glyph(2)->OTTypeCalc(), gotBase);
    EXPECT_EQ(font.Glyph(2)->LigaCompCountCalc(), 3);
    TOpenTypeCoverageTable coverage;
    // The coverage table keeps list order and repeats, giving 0, 0, 2. It is neither sorted nor
    // stripped of duplicates.
    cls->BuildCoverageTable(coverage);
    EXPECT_EQ(coverage, (TGlyphIdList{0, 0, 2}));
    auto* copy = Make(font, {});
    copy->BuildFromCoverageTable(TOpenTypeCoverageTable());
    EXPECT_TRUE(copy->Empty());
}

TEST(GlyphClass, DeletionFlags) {
    TTestFont font(3);
    font.MarkPendingDeletion(1);
    font.MarkPendingDeletion(2);
    // With glyphs 1 and 2 pending, a class is marked for deletion when none of its glyphs would
    // remain. That holds for an empty class too, though it has no glyph being deleted and so lacks
    // the second flag.
    struct {
        std::initializer_list<int> Glyphs;
        TGlyphClassFlags Flags;
    } cases[] = {
        {{}, kgfMarkedForDeletion},
        {{0, 1}, kgfHasGlyphsDeleting},
        {{1, 2}, kgfMarkedForDeletion | kgfHasGlyphsDeleting},
        {{0}, 0},
    };
    for (const auto& c : cases) {
        auto* cls = Make(font, c.Glyphs);
        cls->CalculateClassDeletionFlags();
        EXPECT_EQ(cls->Flags(), c.Flags) << GlyphNames(*cls);
    }
    // The reference lists' unions.
    auto& classes = font.Classes();
    // classes[0] to classes[2] are the first three cases above, so reordering the table changes
    // what these lists hold.
    TGlyphClassReferenceList both(font.FeatureSet.get()), some(font.FeatureSet.get()),
        none(font.FeatureSet.get());
    both.Add(classes[0]), both.Add(classes[2]);
    some.Add(classes[1]), some.Add(classes[0]);
    // The flags of the members are joined, and the "Full" flag is added when each member is marked
    // for deletion. In "some", the class {0, 1} survives with g0, so "Full" is missing. An empty
    // list has no survivor and gets "Full" alone.
    EXPECT_EQ(both.Flags(), kgfMarkedForDeletion | kgfHasGlyphsDeleting | kgfMarkedForDeletionFull);
    EXPECT_EQ(some.Flags(), kgfMarkedForDeletion | kgfHasGlyphsDeleting);
    EXPECT_EQ(none.Flags(), kgfMarkedForDeletionFull);
}

TEST(GlyphClassList, SingleClassesInAndOutOfFastMode) {
    TTestFont font(10);
    auto& classes = font.Classes();
    // Both passes use the same list, the plain one first, so the fast table has to find the
    // classes already made without it. Otherwise the second pass would add duplicates and the
    // count would not stay at 2, for g3 and g0.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        if (fast) classes.BeginFastGlyphId();
        auto* three = classes.ForceByGlyphId(3);
        EXPECT_EQ(classes.ForceByGlyphId(3), three);
        EXPECT_TRUE(three->IsSingleClass());
        EXPECT_EQ(three->Name, "_g3");
        // An index below 0 is taken as glyph 0, and both calls must give the same object rather
        // than two equal classes.
        EXPECT_EQ(classes.ForceByGlyphId(-5), classes.ForceByGlyphId(0));
        EXPECT_EQ(GlyphNames(*classes.ForceByGlyphId(-5)), "g0");
        if (fast) classes.EndFastGlyphId();
    }
    EXPECT_EQ(classes.Count(), 2);
    EXPECT_FALSE(classes.IsInFastGlyphId());
    TGlyphClass* found = nullptr;
    // The name given is used as the class name as it stands, "g7", unlike the "_g3" made from an
    // index. An unknown glyph name returns false and also clears the pointer, so a result from an
    // earlier call cannot linger.
    EXPECT_TRUE(classes.ForceByGlyphName("g7", found));
    EXPECT_EQ(found->Name, "g7");
    EXPECT_FALSE(classes.ForceByGlyphName("nope", found));
    EXPECT_EQ(found, nullptr);
}

TEST(GlyphClassList, ForceByGlyphIdsFindsEqualClassesInOrder) {
    TTestFont font(5);
    auto& classes = font.Classes();
    auto* existing = Make(font, {1, 2});
    TGlyphClass* cls = nullptr;
    // The return value tells whether a class was added. False means that cls is an existing one
    // with the same glyphs in the same order, so {2, 1} beside {1, 2} makes a second class.
    EXPECT_FALSE(classes.ForceByGlyphIds(TGlyphIdList{1, 2}, cls));
    EXPECT_EQ(cls, existing);
    EXPECT_TRUE(classes.ForceByGlyphIds(TGlyphIdList{2, 1}, cls));
    EXPECT_NE(cls, existing);
    EXPECT_EQ(classes.Count(), 2);
}

TEST(GlyphClassList, Class0AndLookupsByName) {
    TTestFont font(2);
    auto& classes = font.Classes();
    // Class 0 lives outside the numbered items, at index and id -1. The exact lookups find it, the
    // lookup that ignores case does not, and it does not add to the count, so with "Caps" alone in
    // the list index 1 is out of range.
    EXPECT_EQ(classes.GetItem(-1), classes.Class0());
    EXPECT_EQ(classes.Class0()->Id234(), -1);
    EXPECT_EQ(classes.GetClassByName("class0"), classes.Class0());
    EXPECT_EQ(classes.GetClassByFullName("@class0"), classes.Class0());
    EXPECT_EQ(classes.GetClassByNameCI("CLASS0"), nullptr);
    auto* caps = Make(font, {0, 1});
    caps->Name = "Caps";
    EXPECT_EQ(classes.GetClassByNameCI("cAPS"), caps);
    EXPECT_EQ(classes.GetClassByFullName("@Caps"), caps);
    EXPECT_THROW(classes.GetItem(1), foundation::EListError);
    TGlyphClass* found = nullptr;
    // The @ sign decides the kind of lookup: with it the text names a class, without it a glyph,
    // for which the single class is made if needed.
    EXPECT_TRUE(classes.ForceFullByName("@Caps", found));
    EXPECT_EQ(found, caps);
    EXPECT_TRUE(classes.ForceFullByName("g1", found));
    EXPECT_TRUE(found->IsSingleClass());
}

TEST(GlyphClassList, GeneratedNames) {
    // g1 maps A, g2 maps B; g10..g19 map the digits.
    std::vector<std::pair<int, int>> codes = {{1, 'A'}, {2, 'B'}};
    // Glyph 10 maps '0', glyph 11 maps '1' and so on up to glyph 19 for '9', which the figure
    // cases below rely on.
    for (int i = 0; i < 10; ++i)
        codes.emplace_back(10 + i, '0' + i);
    TTestFont font(24, codes);
    font.Rename(3, "T");
    font.Rename(4, " f_f\t");
    auto& classes = font.Classes();
    // The cases build on each other, since each class stays in the list and occupies its name. {1,
    // 2} takes PairClass_A from the letter of g1, so {1, 5} gets PairClass_A1. M2B and M2M number
    // separately, each from 1. Both KernClass lists hold nine digits and g0. With g0 last the name
    // is FIGS1, with g0 in ninth place it is KernClass1, so the position matters and not just the
    // number of digits.
    struct {
        std::function<void(TGlyphClass*)> Name;
        std::initializer_list<int> Glyphs;
        const char* Expected;
    } cases[] = {
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "PairClass"); }, {1, 2}, "PairClass_A"},
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "PairClass"); }, {1, 5}, "PairClass_A1"},
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "PairClass"); }, {3}, "PairClass_T"},
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "PairClass"); }, {3}, "PairClass_T1"},
        {[&](TGlyphClass* c) { classes.CreateUniqueContextClassName(c); }, {4}, "CG__f_f"},
        {[&](TGlyphClass* c) { classes.CreateUniqueM2XClassName(c, true, true); }, {5, 6}, "M2B_B_1"},
        {[&](TGlyphClass* c) { classes.CreateUniqueM2XClassName(c, true, true); }, {6, 7}, "M2B_B_2"},
        {[&](TGlyphClass* c) { classes.CreateUniqueM2XClassName(c, false, false); }, {5, 6}, "M2M_M_1"},
        {[&](TGlyphClass* c) { classes.CreateUniqueM2XClassName(c, false, false); }, {6, 7}, "M2M_M_2"},
        {[&](TGlyphClass* c) { classes.CreateUniqueM2XClassName(c, false, false); }, {7, 8}, "M2M_M_3"},
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "KernClass"); },
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 0},
         "FIGS1"},
        {[&](TGlyphClass* c) { classes.CreateUniqueAutoClassName(c, "KernClass"); },
         {10, 11, 12, 13, 14, 15, 16, 17, 0, 19},
         "KernClass1"},
    };
    for (const auto& c : cases) {
        auto* cls = Make(font, c.Glyphs, gcsAuto);
        c.Name(cls);
        EXPECT_EQ(cls->Name, c.Expected);
    }
    // In a read-only feature set both the generated name and that of a newly made single class are
    // plain "RO", with no number to keep them apart.
    font.FeatureSet->SetIsReadOnly(true);
    auto* readOnly = Make(font, {1, 2}, gcsAuto);
    classes.CreateUniqueAutoClassName(readOnly, "PairClass");
    EXPECT_EQ(readOnly->Name, "RO");
    EXPECT_EQ(classes.ForceByGlyphId(20)->Name, "RO");
}

TEST(GlyphClassList, ForceUniqueCIRenamesLaterClasses) {
    TTestFont font(3);
    auto& classes = font.Classes();
    for (const char* name : {"Liga", "liga", "LIGA"})
        Make(font, {0, 1})->Name = name;
    classes.ForceByGlyphId(2)->Name = "liga"; // single classes keep their names
    // The first spelling keeps its name and the later ones get a number while keeping their own
    // capitals. LIGA becomes LIGA_2 because LIGA_1 would again equal liga_1 when case is ignored.
    classes.ForceUniqueCI();
    EXPECT_EQ(ClassNames(classes), "Liga[g0 g1],liga_1[g0 g1],LIGA_2[g0 g1],liga[g2]");
}

TEST(GlyphClassList, CleanClassesByReferences) {
    TTestFont font(4);
    auto& classes = font.Classes();
    auto* used = Make(font, {0, 1});
    used->Name = "used";
    Make(font, {1, 2})->Name = "unused";
    auto* single = classes.ForceByGlyphId(3);
    classes.ForceByGlyphId(2);
    auto* lookup = font.FeatureSet->AddLookup(11);
    auto* sub = static_cast<TFakeSub*>(lookup->AddSubTable());
    // References from a subtable are what keep a class alive: "used" and the single class of g3
    // have one, "unused" and the single class of g2 do not.
    sub->Classes.Add(used), sub->Classes.Add(single);
    // The flags narrow the clean-up to single or empty classes, so only the class of g2 goes and
    // "unused" stays although nothing refers to it. With 0 there is no such limit and it goes as
    // well.
    classes.CleanClasses(gcfSingleOnly | gcfEmpty);
    EXPECT_EQ(ClassNames(classes), "used[g0 g1],unused[g1 g2],_g3[g3]");
    classes.CleanClasses(0);
    EXPECT_EQ(ClassNames(classes), "used[g0 g1],_g3[g3]");
}

TEST(GlyphClassList, ProjectStreamRoundTripsByteForByte) {
    TTestFont font(10);
    auto& classes = font.Classes();
    auto* caps = Make(font, {1, 2, 2});
    caps->Comment = "capitals";
    auto* one = Make(font, {4}, gcsAuto);
    // The two classes name each other as subclasses, so whichever is read first refers to one not
    // read yet. The reader must be able to resolve such a forward reference, and also one to class
    // 0, which is no list item.
    one->SubClasses().Add(caps);
    caps->SubClasses().Add(one);
    caps->SubClasses().Add(classes.Class0());
    classes.ForceByGlyphId(7);
    auto* lookup = font.FeatureSet->AddLookup(14);
    lookup->Name = "Ligatures";
    lookup->SetFlags(IgnoreMarks);
    lookup->SetAttachClass(caps);
    lookup->SetFilterClass(one);
    auto* sub = static_cast<TFakeSub*>(lookup->AddSubTable("first"));
    sub->Classes.Add(one), sub->Classes.Add(classes.Class0());
    font.FeatureSet->AddLookup(2)->AddSubTable();

    auto write = [](TTestFont& aFont) {
        // References are written as ids, so the ids must be brought up to date before saving. The
        // classes go first because the lookups after them refer to them, and reading follows the
        // same order.
        aFont.FeatureSet->UpdateIds();
        foundation::TMemoryStream out;
        aFont.Classes().SaveToProjectStream(out);
        aFont.FeatureSet->Lookups().SaveToProjectStream(out);
        return out.AsBytes();
    };
    const std::string first = write(font);
    TTestFont copy(10);
    foundation::TMemoryStream in(first);
    copy.Classes().LoadFromProjectStream(in);
    copy.FeatureSet->Lookups().LoadFromProjectStream(in);
    EXPECT_EQ(in.Position(), in.Size());
    // Writing the copy again and comparing bytes covers the fields without a check of their own,
    // such as comments, lookup flags and subtable names. The hex form keeps a failure readable.
    EXPECT_EQ(Hex(write(copy)), Hex(first));
    auto& read = copy.Classes();
    // The reference has to lead to the copy's own class 0, not to the one of the font that was
    // saved.
    EXPECT_EQ(read[0]->SubClasses()[1], read.Class0());
    EXPECT_EQ(copy.FeatureSet->Lookups()[0]->AttachClass(), read[0]);
    EXPECT_EQ(copy.FeatureSet->Lookups()[0]->FilterClass(), read[1]);

    // A glyph index the font does not have fails, and leaves no half-read list.
    TTestFont small(3);
    foundation::TMemoryStream again(first);
    // With three glyphs the first class {1, 2, 2} can still be read and the failure comes at glyph
    // 4 of the second. A count of 0 therefore shows that the class already read was dropped too.
    EXPECT_THROW(small.Classes().LoadFromProjectStream(again), foundation::EListError);
    EXPECT_EQ(small.Classes().Count(), 0);
}

TEST(GlyphClassList, VersionFourStreamsMakeSingleClasses) {
    TTestFont font(3);
    Make(font, {1}, gcsAuto);
    Make(font, {1}, gcsUser);
    Make(font, {1, 2}, gcsAuto);
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream out;
    font.Classes().SaveToProjectStream(out);
    for (uint32_t version : {4u, 5u}) {
        TTestFont copy(3);
        // The bytes are the same in both rounds and only the version set beforehand on the feature
        // set differs. Under version 4 an automatic class of one glyph becomes a single class,
        // while a user class of one glyph and an automatic class of two keep their source.
        copy.FeatureSet->Version = version;
        out.SetPosition(0);
        copy.Classes().LoadFromProjectStream(out);
        EXPECT_EQ(copy.Classes()[0]->Source(), version == 4 ? gcsSingle : gcsAuto);
        EXPECT_EQ(copy.Classes()[1]->Source(), gcsUser);
        EXPECT_EQ(copy.Classes()[2]->Source(), gcsAuto);
    }
}

TEST(GlyphClassList, UndoStreamRestoresClassesAndGlyphPositions) {
    TTestFont font(8);
    auto& classes = font.Classes();
    // Glyph 3 stands twice in this class, at positions 1 and 3, so undo has to put it back at both
    // places and not merely add it again. "gone" loses all its glyphs, and "empty" is removed with
    // it, as a class with nothing left.
    Make(font, {0, 3, 1, 3, 2})->Name = "keeps";
    Make(font, {3, 5})->Name = "gone";
    Make(font, {})->Name = "empty";
    Make(font, {4, 6})->Name = "untouched";
    auto* lookup = font.FeatureSet->AddLookup(11);
    auto* sub = static_cast<TFakeSub*>(lookup->AddSubTable());
    // The subtable refers to "gone" twice, around "keeps", so two of four references survive the
    // deletion and the restored list must have the repeat and the order back.
    for (int i : {1, 0, 1, 3})
        sub->Classes.Add(classes[i]);
    lookup->SetAttachClass(classes[1]);
    const std::string before = ClassNames(classes);

    font.MarkPendingDeletion(3);
    font.MarkPendingDeletion(5);
    // The order matters: preparation finds out what will be lost, the undo records are written
    // while those glyphs and classes still exist, and only then does the deletion run.
    font.FeatureSet->PrepareForGlyphDeletion();
    foundation::TMemoryStream undo;
    classes.SaveToUndoStream(undo);
    lookup->SaveToUndoStream(undo);
    font.FeatureSet->DeleteMarkedGlyphs();
    EXPECT_EQ(ClassNames(classes), "keeps[g0 g1 g2],untouched[g4 g6]");
    EXPECT_EQ(sub->Classes.Count(), 2);
    EXPECT_EQ(lookup->AttachClass(), nullptr);

    undo.SetPosition(0);
    // The classes are restored before the lookup, since its subtable references and attach class
    // point into the class list.
    classes.LoadFromUndoStream(undo);
    lookup->LoadFromUndoStream(undo);
    EXPECT_EQ(ClassNames(classes), before);
    ASSERT_EQ(sub->Classes.Count(), 4);
    const int order[] = {1, 0, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sub->Classes[i], classes[order[i]]);
    EXPECT_EQ(lookup->AttachClass(), classes[1]);
}

TEST(GlyphClassList, CorruptUndoRecordsRaiseTheirMessages) {
    TTestFont font(3);
    auto* cls = Make(font, {0});
    struct {
        std::string Bytes;
        std::function<void(foundation::TMemoryStream&)> Read;
        const char* Message;
    } cases[] = {
        {Bytes({1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}), [&](auto& s) { cls->LoadFromUndoStream(s); },
         "Undo/Redo data corrupted: Invalid glyphlist index"},
        {Bytes({1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}), [&](auto& s) { cls->LoadFromUndoStream(s); },
         "Undo/Redo data corrupted: Invalid glyph index"},
        {Bytes({1, 0, 0, 0, 2, 7, 0, 0, 0}), [&](auto& s) { font.Classes().LoadFromUndoStream(s); },
         "Undo/Redo data corrupted: Invalid class index 7"},
        {Bytes({1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}),
         [&](auto& s) { TGlyphClassReferenceList(font.FeatureSet.get()).LoadFromUndoStream(s); },
         "Undo/Redo stream error: Group index out of bounds (3)"},
        {Bytes({1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}),
         [&](auto& s) { TGlyphClassReferenceList(font.FeatureSet.get()).LoadFromUndoStream(s); },
         "Undo/Redo stream error: GroupId out of bounds (4)"},
    };
    for (const auto& c : cases) {
        foundation::TMemoryStream in(c.Bytes);
        // The full text is compared, including the number in it, because the message is what tells
        // a bad position from a bad id.
        EXPECT_EQ(ExceptionMessage([&] { c.Read(in); }), c.Message);
    }
    // Position 0 and id -1 put class 0 at the front.
    TGlyphClassReferenceList list(font.FeatureSet.get());
    // With cls already in the list, finding class 0 at index 0 shows an insertion at the recorded
    // position rather than an append.
    list.Add(cls);
    foundation::TMemoryStream in(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    list.LoadFromUndoStream(in);
    EXPECT_EQ(list[0], font.Classes().Class0());
}

TEST(GlyphClassReferenceList, MembershipAndDescriptions) {
    TTestFont font(6);
    auto& classes = font.Classes();
    auto* ab = Make(font, {0, 1});
    ab->Name = "ab";
    TGlyphClassReferenceList rule(font.FeatureSet.get()), includes(font.FeatureSet.get());
    rule.Add(classes.Class0());
    rule.Add(ab);
    rule.Add(classes.ForceByGlyphId(2));
    includes.Add(classes.ForceByGlyphId(3));
    // Plain membership looks at listed glyphs, and class 0 lists none. Asked about as a class of
    // this rule, it stands for the glyphs left over: g4 belongs to it, g3 does not because
    // "includes" has it, and g1 does not because "ab" has it.
    EXPECT_FALSE(rule.ContainsGlyph(font.Glyph(4)));
    EXPECT_TRUE(rule.ClassContainsGlyph(0, &includes, font.Glyph(4)));
    EXPECT_FALSE(rule.ClassContainsGlyph(0, &includes, font.Glyph(3)));
    EXPECT_FALSE(rule.ClassContainsGlyph(0, &includes, font.Glyph(1)));
    EXPECT_TRUE(rule.ClassContainsGlyph(1, nullptr, font.Glyph(1)));
    EXPECT_EQ(rule.Description(), "@class0 @ab g2");
    EXPECT_EQ(rule.DescriptionRev(), "g2 @ab @class0");
    // Class 0 adds nothing to the total: 0 + 2 + 1.
    EXPECT_EQ(rule.GetTotalGlyphCount(), 3);
    auto* same = Make(font, {0, 1});
    // Uniqueness goes by glyphs, not by object: "same" equals "ab", so the index of "ab" comes
    // back and nothing is added.
    EXPECT_EQ(rule.AddUnique(same), 1);
    EXPECT_EQ(rule.Count(), 3);
    // Project records: -1 reads back as class 0.
    font.FeatureSet->UpdateIds();
    foundation::TMemoryStream out;
    rule.SaveToProjectStream(out);
    out.SetPosition(0);
    TGlyphClassReferenceList read(font.FeatureSet.get());
    read.LoadFromProjectStream(out);
    EXPECT_TRUE(read.Matches(rule));
    EXPECT_EQ(read[0], classes.Class0());
}

TEST(GlyphClassReferenceList, PairAdjustmentOrder) {
    TTestFont font(10);
    TGlyphClassReferenceList list(font.FeatureSet.get());
    auto* seven = Make(font, {7});
    auto* three = Make(font, {3, 8});
    auto* five = Make(font, {5, 0, 1, 2});
    list.Add(seven), list.Add(three), list.Add(five);
    // The class starting with glyph 5 comes before the one starting with glyph 3, so the first
    // listed glyph is not what this order goes by.
    list.Sort4PairAdjustmentFormat2();
    EXPECT_EQ(std::vector<TGlyphClass*>(list.begin(), list.end()),
              (std::vector<TGlyphClass*>{five, three, seven}));
    // Now the name of the first glyph decides. Two classes tie on "a", and they come out with five
    // before seven, as they stood before this sort.
    font.Rename(7, "a"), font.Rename(3, "b"), font.Rename(5, "a");
    list.SortByGlyphName();
    EXPECT_EQ(std::vector<TGlyphClass*>(list.begin(), list.end()),
              (std::vector<TGlyphClass*>{five, seven, three}));
}

TEST(GlyphClassList, ReadersIndexesAnswerAsTheListDoes) {
    // The same work with and without the readers' fast mode gives the same classes and names.
    auto run = [](bool aFast) {
        TTestFont font(8, {{1, 'A'}});
        auto& classes = font.Classes();
        // These classes exist before fast mode begins, so its indexes must take in what is already
        // there. KernClass1 and Twin have equal glyphs, and the earlier one must be the answer.
        // The fixed names also matter because the counter in Make runs on between the two runs.
        Make(font, {1, 2})->Name = "KernClass_A";
        Make(font, {3, 4})->Name = "KernClass1";
        Make(font, {3, 4})->Name = "Twin";
        if (aFast) classes.BeginFastGlyphId();
        std::string out;
        const std::vector<TGlyphIdList> lists = {{1, 2}, {3, 4}, {4, 3}, {1, 5}, {4, 3}, {1, 5}, {6, 7}, {1, 6}, {}};
        for (const TGlyphIdList& ids : lists) {
            TGlyphClass* cls = nullptr;
            // Repeated lists check that a class added during fast mode is found again: {4, 3}
            // first gives "+KernClass2" and later "=KernClass2". The empty list adds a class but
            // is left unnamed, hence the bare "+[]".
            const bool added = classes.ForceByGlyphIds(ids, cls);
            if (added && !ids.empty()) classes.CreateUniqueAutoClassName(cls, "KernClass");
            out += (added ? "+" : "=") + cls->Name + "[" + GlyphNames(*cls) + "] ";
        }
        // A name given up is free again; single classes never answer by name.
        classes.GetClassByName("KernClass2")->Name = "Moved";
        classes.ForceByGlyphId(5)->Name = "Single";
        for (const char* name : {"KernClass_A", "KernClass1", "KernClass2", "KernClass3", "Twin", "Single", "class0"}) {
            const TGlyphClass* cls = classes.GetClassByName(name);
            out += std::string(name) + ":" + (cls ? GlyphNames(*cls) : "-") + " ";
        }
        auto* next = new TGlyphClass(font.FeatureSet.get(), gcsFont);
        next->AddGlyphByIDs({1, 7});
        // The finished class is handed to the list before it is named. KernClass_A, A1 and A2 are
        // taken by then, so it becomes KernClass_A3.
        classes.ForceByClass(next);
        classes.CreateUniqueAutoClassName(next, "KernClass");
        out += next->Name;
        if (aFast) classes.EndFastGlyphId();
        return out;
    };
    const std::string plain = run(false);
    // Comparing the runs shows that they agree, and the literal below shows that they are not both
    // wrong in the same way.
    EXPECT_EQ(run(true), plain);
    EXPECT_EQ(plain,
              "=KernClass_A[g1 g2] =KernClass1[g3 g4] +KernClass2[g4 g3] +KernClass_A1[g1 g5] =KernClass2[g4 g3] "
              "=KernClass_A1[g1 g5] +KernClass3[g6 g7] +KernClass_A2[g1 g6] +[] KernClass_A:g1 g2 "
              "KernClass1:g3 g4 KernClass2:- KernClass3:g6 g7 Twin:g3 g4 Single:- class0: KernClass_A3");
}
