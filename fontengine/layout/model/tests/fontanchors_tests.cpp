/*
 * Exercises the anchors that attach marks and cursive letters, and the classes that pair them. A
 * small fixture font supplies two glyphs and two masters; tests force anchors into the feature
 * set's store and then read them back, move, copy, select or delete them. The store leads from a
 * glyph to its sets, one per class and role, from a set to a layer per master, and from a layer to
 * an anchor per component. Classes belong to the feature set and must exist before an anchor can
 * name them.
 */
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// A font of two glyphs with a default master and a second one, and its feature set.
struct TAnchorStore {
    // Declared before the feature set, which is built on its address. Members are destroyed in
    // reverse order, so the feature set goes first and never outlives its font.
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
    // These four pointers lead to objects the font holds; they are valid as long as the fixture
    // is.
    TFontMaster* Regular;
    TFontMaster* Bold;
    TGlyphContainer* Base;
    TGlyphContainer* Mark;
    TAnchorStore() {
        Regular = &Font.FontMasters().AddDefault();
        Bold = &Font.FontMasters().ForceMaster({1});
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
        Base = &Font.AddGlyph(TGlyphType::gtEmpty);
        Mark = &Font.AddGlyph(TGlyphType::gtEmpty);
    }
    TAnchorClassList& Classes() { return FeatureSet->AnchorClasses(); }
    TGlyphAnchors& Anchors() { return FeatureSet->Anchors(); }
    // Finds or creates the anchor and then writes its coordinates, so a second call with the same
    // glyph, class, role, component and master moves the first anchor. aMark is true for a mark or
    // a cursive entry and false for a base or a cursive exit. Without a master, the default layer
    // is used.
    void Set(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, int aComponent, int aX, int aY,
             TFontMaster* aMaster = nullptr) {
        Anchors()
            .ForceAnchor(aGlyph, aClass, aMark, aComponent, aMaster)
            ->SetCoords(int16_t(aX), int16_t(aY));
    }
};

} // namespace

TEST(AnchorClasses, FindIgnoresCaseAndUniqueNamesSkipTakenOnes) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    EXPECT_EQ(store.Classes().FindClass("TOP"), top);
    EXPECT_EQ(store.Classes().ForceClass("Top"), top);
    EXPECT_EQ(store.Classes().FindClass("bottom"), nullptr);
    // A name read from a file takes the counter's first number.
    store.Classes().CreateClass("anchor_1");
    // Anchor_1 counts as taken by anchor_1, since names compare without case, so numbering goes on
    // with 2.
    EXPECT_EQ(store.Classes().CreateUniqueClass()->Name(), "Anchor_2");
    EXPECT_EQ(store.Classes().CreateUniqueClass()->Name(), "Anchor_3");
    // Index -1 stands for the cursive class, which is kept outside the numbered list.
    EXPECT_EQ(store.Classes().FindClassByIndex(-1), store.Classes().EntryExitClass());
    EXPECT_EQ(store.Classes().FindClassByIndex(0), top);
    // The list holds top, anchor_1, Anchor_2 and Anchor_3 at 0 to 3, so 4 is the first index past
    // the end; such an index gives null.
    EXPECT_EQ(store.Classes().FindClassByIndex(4), nullptr);
    EXPECT_EQ(store.Classes().Get(3)->Id(), 3);
}

// A reference list names the model's classes without owning them: it numbers them in its own
// order, has a cursive class of its own, and emptying or dropping it leaves the model's classes.
TEST(AnchorClasses, ReferenceListsNumberTheModelsClassesWithoutOwningThem) {
    TAnchorStore store;
    TAnchorClass* a = store.Classes().CreateClass("a");
    TAnchorClass* b = store.Classes().CreateClass("b");
    {
        // The inner scope destroys the reference lists before the model's own list is checked.
        TAnchorClassReferenceList refs;
        refs.Add(b);
        refs.Add(nullptr); // a class no mark uses
        refs.Add(a);
        // Writes the positions into the classes themselves, which both lists share. The null entry
        // keeps its place, so b gets 0 and a gets 2.
        refs.RebuildIds();
        EXPECT_EQ(b->Id(), 0);
        EXPECT_EQ(a->Id(), 2);
        EXPECT_EQ(refs.FindClass("A"), a);
        // Null is not a class to search for: the answer is -1 although the list has a null entry
        // at 1.
        EXPECT_EQ(refs.IndexOf(nullptr), -1);
        EXPECT_NE(refs.FindClassByIndex(-1), store.Classes().EntryExitClass());
        TAnchorClassReferenceList moved(std::move(refs));
        EXPECT_EQ(moved.Get(0), b);
        // Drops b from this list alone; the null entry and a remain, hence 2.
        moved.Remove(b);
        EXPECT_EQ(moved.Count(), 2);
        moved.Clear();
    }
    ASSERT_EQ(store.Classes().Count(), 2);
    EXPECT_EQ(store.Classes().Get(1)->Name(), "b");
    // The classes still carry the numbers of the reference list, b being 0. The owning list has to
    // number them again before its ids can be used.
    store.Classes().RebuildIds();
    EXPECT_EQ(b->Id(), 1);
    store.Classes().Remove(a); // the owning list destroys it
    EXPECT_EQ(store.Classes().Count(), 1);
}

TEST(AnchorClasses, CombiningMarksGetTheirConventionalClasses) {
    // Combining classes come from a global database, which is set up here unless an earlier test
    // has done so.
    if (!UnicodeNames) InitializeUnicodeDatabase();
    TAnchorStore store;
    for (const char* name : {"top", "bottom", "cedilla", "ogonek", "horn", "overlay", "topright"})
        store.Classes().CreateClass(name);
    // A null name means that no class is expected for that role. The first three code points give
    // a class for both roles; the other marks can only attach, so they have no base class.
    struct TCase {
        int32_t CodePoint;
        const char* Base;
        const char* Mark;
    } cases[] = {
        {0x0301, "top", "top"},         // combining class 230
        {0x0323, "bottom", "bottom"},   // 220
        {0x0327, "cedilla", "cedilla"}, // 202, the cedilla itself
        {0x0328, nullptr, "ogonek"},    // 202, the ogonek
        {0x0321, nullptr, "bottom"},    // 202, any other
        {0x031B, nullptr, "horn"},      // 216
        {0x0334, nullptr, "overlay"},   // 1
        {0x031A, nullptr, "topright"},  // 232
        {0x0041, nullptr, nullptr},     // no mark
        {0x0345, nullptr, nullptr},     // a mark of class 240
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CodePoint);
        const TMarkAnchorClasses classes = store.Classes().GetMarkAnchorClasses(c.CodePoint);
        // Every name used in the table is among the classes created above. A name missing there
        // would make FindClass return null and turn the case into a check for no class.
        EXPECT_EQ(classes.AnchorClassBase, c.Base ? store.Classes().FindClass(c.Base) : nullptr);
        EXPECT_EQ(classes.AnchorClassMark, c.Mark ? store.Classes().FindClass(c.Mark) : nullptr);
    }
    // A font without the class has none to give.
    TAnchorStore bare;
    EXPECT_EQ(bare.Classes().GetMarkAnchorClasses(0x0301).AnchorClassMark, nullptr);
}

TEST(GlyphAnchors, BestMarkClassIsTheMostImportantSharedOne) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    TAnchorClass* stacked = store.Classes().CreateClass("stacked_top");
    TAnchorClass* bottom = store.Classes().CreateClass("bottom");
    EXPECT_EQ(store.Anchors().GetBestMarkAnchorClass(store.Base, store.Mark), nullptr);
    // A class is shared when the base has it in the base role and the mark has it in the mark
    // role. That holds for top and stacked_top, and stacked_top wins on importance.
    store.Set(store.Base, top, false, 0, 100, 500);
    store.Set(store.Base, stacked, false, 0, 100, 700);
    store.Set(store.Mark, top, true, 0, 0, 0);
    store.Set(store.Mark, stacked, true, 0, 0, 0);
    store.Set(store.Mark, bottom, true, 0, 0, 0); // the base has no bottom anchor
    EXPECT_EQ(store.Anchors().GetBestMarkAnchorClass(store.Base, store.Mark), stacked);
    // The value is 1048576 + 32768 = 1081344: a name made of two known words collects two bits,
    // and a higher sum ranks first.
    EXPECT_EQ(TAnchorClassRefs::Importance("stacked_top"), (1 << 20) | (1 << 15));
    EXPECT_EQ(TAnchorClassRefs::Importance("Top"), 0); // words are case-sensitive
    EXPECT_TRUE(store.Anchors().GlyphHasMarkAnchors(store.Mark));
    // The base glyph has anchors, but in the base role only, and those do not count here.
    EXPECT_FALSE(store.Anchors().GlyphHasMarkAnchors(store.Base));

    // The fallback: the class a glyph has in both roles, else its last base class alone.
    store.Set(store.Base, bottom, true, 0, 0, 0);
    const TMarkAnchorClasses baseOnly = store.Anchors().GetMarkAnchorClassesFallback(store.Base);
    EXPECT_TRUE(baseOnly.AnchorClassBase == top || baseOnly.AnchorClassBase == stacked);
    EXPECT_EQ(baseOnly.AnchorClassMark, nullptr);
    // Now bottom has both roles, which puts it ahead of the classes that have the base role alone.
    store.Set(store.Base, bottom, false, 0, 0, -10);
    const TMarkAnchorClasses both = store.Anchors().GetMarkAnchorClassesFallback(store.Base);
    EXPECT_EQ(both.AnchorClassBase, bottom);
    EXPECT_EQ(both.AnchorClassMark, bottom);
}

TEST(GlyphAnchors, ReplacingAClassLeavesOneSetPerRole) {
    TAnchorStore store;
    TAnchorClass* a = store.Classes().CreateClass("A");
    TAnchorClass* b = store.Classes().CreateClass("B");
    // The base glyph has sets of both classes, so renaming A to B would leave two base sets of one
    // class. The mark glyph has a set of A alone, which simply changes class and keeps its
    // coordinates.
    store.Set(store.Base, a, false, 0, 10, 10);
    store.Set(store.Base, b, false, 0, 20, 20);
    store.Set(store.Mark, a, true, 0, 30, 30);
    store.Anchors().ReplaceAnchorClass(a, b);
    EXPECT_EQ(store.Anchors().Anchors(store.Base, a, false), nullptr);
    ASSERT_NE(store.Anchors().Anchors(store.Base, b, false), nullptr);
    // One base set is left: the last in set order (B's own, made after A's).
    const TVarAnchorSetList& sets = store.Anchors().ByGlyph(store.Base)->VarAnchorSetList();
    ASSERT_EQ(sets.Count(), 1);
    EXPECT_EQ(sets.Get(0).AnchorClass(), b);
    // 20 is the coordinate of B's own anchor; the 10 that came from A is gone.
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, b, false, 0)->XCoord(), 20);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Mark, b, true, 0)->XCoord(), 30);
}

// The chain under the store: one container per glyph, one set per class and role, in the order
// made, with the set's role by class and mark flag.
TEST(GlyphAnchors, ContainersHoldOneSetPerClassAndRole) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    TAnchorClass* cursive = store.Classes().EntryExitClass();
    store.Set(store.Base, top, false, 0, 1, 1);
    // The same class and role as the line before, so it opens a Bold layer in that set instead of
    // a new set. That is why five calls make four sets.
    store.Set(store.Base, top, false, 1, 2, 2, store.Bold);
    // For the cursive class the mark flag tells entry from exit: true is the entry, false the
    // exit.
    store.Set(store.Base, cursive, true, 0, 3, 3);
    store.Set(store.Base, cursive, false, 0, 4, 4);
    store.Set(store.Base, top, true, 0, 5, 5);
    ASSERT_NE(store.Anchors().ByGlyph(store.Base), nullptr);
    EXPECT_EQ(store.Anchors().ByGlyph(store.Mark), nullptr);
    const TVarAnchorSetList& sets = store.Anchors().ByGlyph(store.Base)->VarAnchorSetList();
    ASSERT_EQ(sets.Count(), 4);
    std::vector<std::string> roles;
    for (const auto& set : sets)
        roles.push_back(set->AnchorClassTypeName());
    EXPECT_EQ(roles, (std::vector<std::string>{"Base", "Entry", "Exit", "Mark"}));
    EXPECT_EQ(sets.Get(0).AnchorsLayers().size(), 2u); // the default master and Bold
    // The set has one real anchor in each of its two layers, yet the count is 1, so this is not a
    // total across layers.
    EXPECT_EQ(sets.Get(0).UsedAnchorCount(), 1);
    EXPECT_TRUE(sets.HasMarkAnchors());
    // One for each of the five calls; the placeholder below component 1 in the Bold layer is not
    // counted.
    EXPECT_EQ(store.Anchors().Count(), 5);
    // The mark glyph has no container, so removing this one glyph empties the store.
    store.Anchors().DeleteByGlyph(store.Base);
    EXPECT_TRUE(store.Anchors().IsEmpty());
}

TEST(GlyphAnchors, DefaultMasterIsTheListWithoutMasterAndCompactionDropsEmptyLists) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    // Naming the default master is the same as naming none: the anchor goes to the default layer,
    // and both ways of asking find it.
    store.Set(store.Base, top, false, 0, 10, 10, store.Regular);
    store.Set(store.Base, top, false, 2, 50, 50, store.Bold);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, top, false, 0)->XCoord(), 10);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, top, false, 0, store.Regular)->XCoord(), 10);
    // Forcing component 2 made component 1 (and 0) NULL placeholders.
    EXPECT_FALSE(TOTGPOSAnchor::IsValid(store.Anchors().FindAnchor(store.Base, top, false, 1, store.Bold)));
    TFontMasterReferenceList masters;
    store.Anchors().CollectMasters(store.Base, masters);
    // The default layer has no master of its own to report, so Bold is the only one collected
    // although the glyph has anchors in both.
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0], store.Bold);

    store.Anchors().ReferenceAnchor(store.Base, top, false, 0);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, top, false, 0)->RefCount(), 1);

    // Moves the anchors of one master: Bold's goes from 50 to 55, and the default layer stays at
    // 10.
    store.Anchors().MoveGlyphAnchors(store.Base, store.Bold, 5, -5);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, top, false, 2, store.Bold)->XCoord(), 55);
    EXPECT_EQ(store.Anchors().FindAnchor(store.Base, top, false, 0)->XCoord(), 10);

    // Component 2 was the one real anchor in this layer. With NULL placeholders left, the layer
    // goes as a whole.
    store.Anchors().DeleteAnchor(store.Base, top, false, 2, store.Bold);
    EXPECT_EQ(store.Anchors().Anchors(store.Base, top, false, store.Bold), nullptr);
    // The reference taken above does not hold the anchor: deleting it still removes the set and
    // the glyph's container.
    store.Anchors().DeleteAnchor(store.Base, top, false, 0);
    EXPECT_TRUE(store.Anchors().IsEmpty());
}

// A composite of two members takes each member's base anchors at the member's component index,
// moved by the member's offset, and marks them inherited (and the members' own as used).
TEST(GlyphAnchors, AssignKnownCopiesMemberAnchorsIntoTheComposite) {
    TAnchorStore store;
    TGlyphContainer* composite = &store.Font.AddGlyph(TGlyphType::gtComposite);
    TAnchorClass* top = store.Classes().CreateClass("top");
    store.Set(store.Base, top, false, 0, 100, 500);
    store.Set(store.Mark, top, false, 0, 40, 600);
    // The arguments after the two glyphs are the component index in the composite, the member's x
    // and y offset, and the master, null for the default layer.
    store.Anchors().AssignKnownBaseMarks(store.Base, composite, 0, 0, 0, nullptr);
    store.Anchors().AssignKnownBaseMarks(store.Mark, composite, 1, 300, 10, nullptr);
    const TOTGPOSAnchor* first = store.Anchors().FindAnchor(composite, top, false, 0);
    const TOTGPOSAnchor* second = store.Anchors().FindAnchor(composite, top, false, 1);
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(first) && TOTGPOSAnchor::IsValid(second));
    EXPECT_EQ((TPoint{first->XCoord(), first->YCoord()}), (TPoint{100, 500}));
    // The second member's anchor at 40, 600 moves by 300, 10 and lands at 340, 610.
    EXPECT_EQ((TPoint{second->XCoord(), second->YCoord()}), (TPoint{340, 610}));
    EXPECT_TRUE(second->AutoAttach());
    EXPECT_TRUE(store.Anchors().FindAnchor(store.Mark, top, false, 0)->UsedBy());

    // Cursive entry and exit of component 0 only.
    TAnchorClass* cursive = store.Classes().EntryExitClass();
    // The entry at 0 and the exit at 500 both move by the member's offset of 300, which gives 300
    // and 800. Entry and exit are copied by separate calls.
    store.Set(store.Mark, cursive, true, 0, 0, 0);
    store.Set(store.Mark, cursive, false, 0, 500, 20);
    store.Anchors().AssignKnownCursiveEntry(store.Mark, composite, 300, 0, nullptr);
    store.Anchors().AssignKnownCursiveExit(store.Mark, composite, 300, 0, nullptr);
    EXPECT_EQ(store.Anchors().FindEntry(composite)->XCoord(), 300);
    EXPECT_EQ(store.Anchors().FindExit(composite)->XCoord(), 800);
}

TEST(GlyphAnchors, RectangleSelectsTheAnchorsInsideAndValidationDropsTheGoneOnes) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    // Both top anchors lie on edges of the first rectangle. Put in order, it spans 100 to 300 and
    // 500 to 600, so the anchor at 100, 500 is on its left and top edges and inside, while the one
    // at 300 is on the right edge and outside.
    store.Set(store.Base, top, false, 0, 100, 500);
    store.Set(store.Base, top, false, 1, 300, 500);
    store.Set(store.Base, store.Classes().EntryExitClass(), true, 0, 0, 0);
    // Left and top edges are inside, right and bottom ones outside; the rectangle is normalised.
    EXPECT_TRUE(store.Anchors().AnchorsInRectangle(store.Base, nullptr, {300, 600, 100, 500}, nullptr));
    // Starting at 101 leaves out the anchor at 100, and the one at 300 is again on the right edge,
    // so nothing is found.
    EXPECT_FALSE(store.Anchors().AnchorsInRectangle(store.Base, nullptr, {101, 400, 300, 600}, nullptr));
    TAnchorSelection& selection = store.Base->AnchorSelection();
    selection.AddSelection(5, false, 0); // cleared first
    // The right and bottom sides are one past 300 and 500, so that both top anchors and the
    // cursive entry at the origin fall inside. The count of 3 shows that the earlier entry for
    // class 5 is gone.
    EXPECT_TRUE(store.Anchors().AnchorsInRectangle(store.Base, nullptr, {-10, -10, 301, 501}, &selection));
    EXPECT_EQ(selection.Count(), 3);
    EXPECT_TRUE(selection.AnchorSelectionExists(0, false, 1));
    // The cursive class is recorded under its index, -1, and true marks the entry.
    EXPECT_TRUE(selection.AnchorSelectionExists(-1, true, 0));

    // Deleting flags the glyph as changed but leaves the selection as it is. ValidateSelection
    // then drops the entry whose anchor no longer exists; component 0 and the cursive entry
    // remain.
    store.Anchors().DeleteAnchor(store.Base, top, false, 1);
    EXPECT_TRUE(store.Base->States().Contains(gsAnchorChanged));
    store.Anchors().ValidateSelection(store.Base, nullptr);
    EXPECT_EQ(selection.Count(), 2);
    EXPECT_FALSE(selection.AnchorSelectionExists(0, false, 1));
}

TEST(GlyphAnchors, SetReferenceListsCompareTheirSetsAnchorsPositionByPosition) {
    TAnchorStore store;
    TAnchorClass* top = store.Classes().CreateClass("top");
    store.Set(store.Base, top, false, 0, 10, 20);
    store.Set(store.Mark, top, false, 0, 10, 20);
    // The glyph must already have anchors, because ByGlyph gives null for one without a container.
    auto setOf = [&](TGlyphContainer* aGlyph) {
        return store.Anchors().ByGlyph(aGlyph)->VarAnchorSetList().FindAnchorSet(top, false);
    };
    // A list may hold null entries: two nulls at the same position count as equal, a null against
    // a set does not.
    const TVarAnchorSetRefList base{setOf(store.Base), nullptr};
    EXPECT_TRUE(base.SameEx(TVarAnchorSetRefList{setOf(store.Mark), nullptr}));
    EXPECT_FALSE(base.SameEx(TVarAnchorSetRefList{setOf(store.Mark)})) << "another length";
    EXPECT_FALSE(base.SameEx(TVarAnchorSetRefList{nullptr, setOf(store.Mark)})) << "null against a set";
    store.Set(store.Mark, top, false, 0, 11, 20);
    EXPECT_FALSE(base.SameEx(TVarAnchorSetRefList{setOf(store.Mark), nullptr})) << "another position";
    // Restores the first position, so the Bold layer added next is the one remaining difference.
    store.Set(store.Mark, top, false, 0, 10, 20);
    store.Set(store.Mark, top, false, 0, 10, 20, store.Bold);
    EXPECT_FALSE(base.SameEx(TVarAnchorSetRefList{setOf(store.Mark), nullptr})) << "a master more";
}

// Replaying a table's layers at once builds what forcing each layer's anchor in turn builds: the
// default master's layer folds into the default one, a repeated master is set again, lower
// components come as NULL anchors and layers the set already has are reused.
TEST(GlyphAnchors, SetAnchorLayersBuildsWhatForcingEachLayerBuilds) {
    struct TCase {
        const char* Name;
        int Component;
        // When true, the set starts with default and Bold anchors at component 0, and the layers
        // that follow must reuse those layers.
        bool Existing;
        std::vector<int> Masters; // 0 the default list, 1 the default master, 2 the second one
    };
    // Where a master comes back, the later values replace the earlier ones. In the second case the
    // layer at index 1 folds into the default one and turns 1, -3 into 11, -23; in the third, Bold
    // ends with 21, -43.
    const TCase cases[] = {
        {"fresh set", 0, false, {0, 2}},
        {"default master folds", 0, false, {0, 1, 2}},
        {"repeated master", 0, false, {0, 2, 2}},
        {"ligature component", 2, false, {0, 2}},
        {"existing layers", 1, true, {0, 2, 1}},
    };
    // Builds one case in a fresh store, by one SetAnchorLayers call or by forcing layer after
    // layer, and returns the saved bytes with the anchor count.
    auto build = [](const TCase& aCase, bool aReplay) {
        auto store = std::make_unique<TAnchorStore>();
        TAnchorClass* top = store->Classes().CreateClass("top");
        if (aCase.Existing) {
            store->Set(store->Base, top, false, 0, 5, 6);
            store->Set(store->Base, top, false, 0, 7, 8, store->Bold);
        }
        std::vector<TAnchorLayerCoords> layers;
        for (size_t i = 0; i < aCase.Masters.size(); ++i) {
            const TFontMaster* master = aCase.Masters[i] == 1   ? store->Regular
                                        : aCase.Masters[i] == 2 ? store->Bold
                                                                : nullptr;
            // The coordinates differ for each layer: 1, -3, then 11, -23, then 21, -43, so a value
            // in the wrong layer or order shows in the bytes. The index is cast to int before it
            // is multiplied by -20, since size_t is unsigned and the product would wrap around.
            layers.push_back({master, int16_t(10 * i + 1), int16_t(-20 * int(i) - 3)});
        }
        TVarAnchorSet& set = store->Anchors().ForceAnchorSet(store->Base, top, false);
        if (aReplay) {
            // The first layer is passed on its own and the rest as a pointer and a count, so a
            // case needs at least one master.
            store->Anchors().SetAnchorLayers(set, aCase.Component, layers[0], layers.data() + 1, layers.size() - 1);
        } else {
            for (const TAnchorLayerCoords& layer : layers)
                store->Anchors().ForceAnchor(set, aCase.Component, layer.Master)->SetCoords(layer.X, layer.Y);
        }
        foundation::TMemoryStream stream;
        // The saved form takes in the layers and their anchors as a whole, so both builds are
        // compared without a check for each field.
        store->Anchors().SaveToProjectStream(stream);
        return std::make_pair(stream.AsBytes(), store->Anchors().Count());
    };
    for (const TCase& c : cases) {
        const auto forced = build(c, false), replayed = build(c, true);
        // The counts are compared first because a difference there is easier to read than two
        // unequal byte strings.
        EXPECT_EQ(replayed.second, forced.second) << c.Name;
        EXPECT_EQ(replayed.first, forced.first) << c.Name;
    }
}
