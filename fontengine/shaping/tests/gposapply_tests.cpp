// Applying pair and mark subtables built in the model: which glyphs pair up under the lookup
// flags, when a class subtable ends the lookup, and which marks may attach to which.
#include "fontengine/shaping/tests/shapingfixture.h"

#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/single.h"

#include <gtest/gtest.h>

#include <map>

using namespace fontengine;
using namespace shapingtest;

namespace {

// Builds a small font in memory, hangs positioning lookups on its "latn" script, shapes short
// texts through them and checks the advances, mark placements and trace lines that result. A test
// makes a lookup with Lookup, fills its subtable using Kern and Class, then calls Shape, which
// returns the advances as text and leaves the shaped glyphs in run for closer reading. Several
// tests skip shaping and call the editing operations of a subtable directly: cleaning, merging,
// undo, reference counting. Sorting a subtable and then editing it switches between indexed and
// walked matching, so the order of those calls is part of what is tested.
class GposApply : public ::testing::Test {
protected:
    GposApply() {
        font.Font.FontMasters().AddDefault();
        // Each name is a single letter, so name[0] is also its character code and a text such as
        // u"AV" reaches these glyphs directly.
        for (const char* name : {"A", "V", "T", "o", "x"})
            font.AddGlyph(name, name[0]);
        font.AddGlyph("acute", 0x0301, 0, gotMark);
        font.AddGlyph("grave", 0x0300, 0, gotMark);
        font.FeatureSet->AddScript("latn")->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    }
    // One name gives the feature set's class for that glyph; several names build a new user class
    // in the order given. A name listed twice is pushed twice, which the reference counting test
    // relies on.
    TGlyphClass* Class(std::initializer_list<const char*> aNames) {
        if (aNames.size() == 1)
            return font.FeatureSet->GlyphClasses().ForceByGlyph(font.Glyph(*aNames.begin()));
        auto* cls = new TGlyphClass(font.FeatureSet.get(), gcsUser);
        for (const char* name : aNames)
            cls->Glyphs().push_back(font.Glyph(name));
        font.FeatureSet->GlyphClasses().ForceByClass(cls);
        return cls;
    }
    // The lookup goes both into the feature set's list and under the feature tag. The tag is what
    // lets Shape select it, so a test can keep several lookups side by side and apply one.
    template <class TLookup> TLookup* Lookup(const char* aFeature, uint16_t aFlags = 0) {
        auto* lookup = new TLookup(font.FeatureSet.get());
        lookup->SetFlags(aFlags);
        font.FeatureSet->Lookups().Add(lookup);
        font.FeatureSet->AddLookupToFeature("latn", aFeature, lookup);
        return lookup;
    }
    // Writes an X advance for both glyphs of the pair. With aSecondX left at 0 the second value
    // counts as absent, so the second glyph can still open the next pair.
    static TGPOSPair* Kern(TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int aX,
                           int aSecondX = 0) {
        TGPOSPair* pair = aSub->AddPair(aFirst, aSecond);
        pair->LayersFirst().SetEmpty();
        pair->LayersFirst().Get(0).Value().SetXAdvance(int16_t(aX));
        pair->LayersSecond().SetEmpty();
        pair->LayersSecond().Get(0).Value().SetXAdvance(int16_t(aSecondX));
        return pair;
    }
    // Every glyph's X advance adjustment, space-separated.
    std::string Shape(const std::u16string& aText, std::initializer_list<const char*> aFeatures) {
        // The request holds a plain pointer to this list, so the list has to live until ShapeText
        // returns.
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aFeatures)
            tags.AddFeature(tag);
        TShapeRequest request;
        request.Text = aText;
        request.FeatureSet = font.FeatureSet.get();
        request.Features = &tags;
        // Tracing is on for every shaping because some tests read Trace(run) afterwards; it
        // describes the latest text, so it must be read before the next Shape call.
        request.Trace = true;
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        // The advances are read from run[0] alone, so a test text must stay within one segment.
        EXPECT_EQ(run.Count(), 1);
        std::string out;
        for (auto& glyph : *run[0])
            out += (out.empty() ? "" : " ") + std::to_string(glyph->XAdvance);
        return out;
    }
    // Declared before run, which is constructed from its address; the reverse order of destruction
    // also lets run go first.
    TShapingFont font;
    TGlyphRun run{&font.Font};
};

TEST_F(GposApply, PairsSkipWhatTheFlagsIgnore) {
    auto* sub = static_cast<TGPOSPairLookupSub*>(Lookup<TGPOSPairLookup>("kern", IgnoreMarks)->AddSubTable());
    // With IgnoreMarks the acute is stepped over, so A meets V and takes -80 while the acute keeps
    // 0. Once the flags are cleared the acute is A's neighbour and no pair matches.
    Kern(sub, Class({"A"}), Class({"V"}), -80);
    EXPECT_EQ(Shape(u"A\u0301V", {"kern"}), "-80 0 0");
    sub->Parent()->SetFlags(0);
    EXPECT_EQ(Shape(u"A\u0301V", {"kern"}), "0 0 0");
}

// Without second values the second glyph can begin the next pair; with them it is consumed.
TEST_F(GposApply, SecondGlyphStartsTheNextPairOnlyWithoutSecondValues) {
    auto* sub = static_cast<TGPOSPairLookupSub*>(Lookup<TGPOSPairLookup>("kern")->AddSubTable());
    Kern(sub, Class({"A"}), Class({"V"}), -80);
    Kern(sub, Class({"V"}), Class({"A"}), -60);
    // A with V gives -80 to the first glyph, then V is tried as a first glyph with the last A and
    // gets -60.
    EXPECT_EQ(Shape(u"AVA", {"kern"}), "-80 -60 0");
    // Items()[0] is the A V pair. Its nonzero second value makes the match consume V, so V shows 5
    // instead of -60 and matching goes on at the last A, which has no neighbour.
    sub->Items()[0]->LayersSecond().Get(0).Value().SetXAdvance(5);
    EXPECT_EQ(Shape(u"AVA", {"kern"}), "-80 5 0");
}

// A covered first glyph of a class subtable ends the lookup even when its second glyph has no
// pair there; a later subtable is not asked.
TEST_F(GposApply, ClassSubtableThatCoversTheFirstGlyphEndsTheLookup) {
    auto* lookup = Lookup<TGPOSPairLookup>("kern");
    auto* classes = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    // This one pair covers every combination of T or V followed by o or A, so T is a covered first
    // glyph although T x is not among its pairs.
    Kern(classes, Class({"T", "V"}), Class({"o", "A"}), -50);
    auto* glyphs = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    Kern(glyphs, Class({"T"}), Class({"x"}), -30);
    // To matches in the first subtable. At the second T that subtable covers T but has nothing for
    // x, so the lookup stops and the -30 of the second subtable is not applied.
    EXPECT_EQ(Shape(u"ToTx", {"kern"}), "-50 0 0 0");
    EXPECT_NE(Trace(run).find("Class based match for first @"), std::string::npos);
    glyphs->SetPairPosFormat1(false);
    // In this mode T x is simply a pair the first subtable lacks, so the next subtable is asked
    // and the second T gets -30.
    classes->SetPairPosFormat1(true); // glyph-pair mode: no covering stop
    EXPECT_EQ(Shape(u"ToTx", {"kern"}), "-50 0 -30 0");
}

// The index a sorted subtable applies through finds the pair the walk over the list finds: the
// first in list order where classes overlap, and the class-based stop with the same trace line.
TEST_F(GposApply, IndexedPairsMatchTheWalkOverTheList) {
    for (const bool format1 : {false, true}) {
        // Both passes share one fixture, so the lookup of the first pass must go or its pairs
        // would apply in the second pass too.
        font.FeatureSet->Lookups().Clear();
        auto* lookup = Lookup<TGPOSPairLookup>("kern");
        auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
        // The classes overlap on purpose: V o is in this pair and the next, and T x is in three
        // pairs with different values, so a wrong choice among them changes the advances.
        Kern(sub, Class({"V"}), Class({"o"}), -10);
        Kern(sub, Class({"T", "V"}), Class({"o", "A"}), -50);
        Kern(sub, Class({"A", "T"}), Class({"x", "V", "T"}), -20, 5);
        Kern(sub, Class({"T"}), Class({"x"}), -30);
        Kern(sub, Class({"T", "V"}), Class({"A", "x"}), -90);
        Kern(sub, Class({"o", "x"}), Class({"A"}), -40);
        Kern(sub, Class({"o"}), Class({"T"}), -60);
        auto* later = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
        // No pair of the first subtable holds V V, so this value can be reached in glyph-pair mode
        // but not past the class-based stop.
        Kern(later, Class({"V"}), Class({"V"}), -70);
        Kern(later, Class({"T"}), Class({"T"}), -80);
        for (TGPOSPairLookupSub* each : {sub, later}) {
            each->SetPairPosFormat1(format1);
            // Sorting comes after the last pair is added, since adding one later would leave the
            // walk to answer and the comparison would test nothing.
            each->SortItems();
        }
        // Six glyphs in three positions make 216 texts; three positions let the end of one pair
        // affect the start of the next.
        const std::u16string glyphs = u"AVTox\u0301";
        std::vector<std::string> indexed;
        for (const char16_t a : glyphs)
            for (const char16_t b : glyphs)
                for (const char16_t c : glyphs) {
                    const std::u16string text{a, b, c};
                    const std::string shaped = Shape(text, {"kern"});
                    // The trace is kept along with the advances, so two routes that give equal
                    // numbers but report different matches still differ.
                    indexed.push_back(shaped + " | " + Trace(run));
                }
        (void)sub->Items(); // a writable list drops the index: the walk answers
        (void)later->Items();
        // The loops below repeat the order of the first set, so this counter picks the result
        // recorded for the same text.
        size_t at = 0;
        for (const char16_t a : glyphs)
            for (const char16_t b : glyphs)
                for (const char16_t c : glyphs) {
                    const std::u16string text{a, b, c};
                    const std::string shaped = Shape(text, {"kern"});
                    EXPECT_EQ(shaped + " | " + Trace(run), indexed[at++])
                        << "format 1 " << format1 << " text " << char(a) << char(b) << char(c);
                }
        if (!format1) {
            // The walk above left the subtable without its index, so it is sorted again before
            // these two checks.
            sub->SortItems();
            // Both V o and the wider T V by o A pair hold this text; the earlier one gives -10
            // rather than -50.
            EXPECT_EQ(Shape(u"Vo", {"kern"}), "-10 0");
            EXPECT_EQ(Shape(u"VV", {"kern"}), "0 0") << "a covered first glyph ends the lookup";
        }
    }
}

// A sorted subtable's index is made at its first use, over the list as it was sorted: an edit
// before that use or after it leaves the walk to answer, with the edit seen, until the next sort.
TEST_F(GposApply, APairIndexMadeOnFirstUseFollowsEveryEdit) {
    auto* sub = static_cast<TGPOSPairLookupSub*>(Lookup<TGPOSPairLookup>("kern")->AddSubTable());
    // Index queries go through a const reference so that asking about the index cannot itself
    // count as an edit.
    const TGPOSPairLookupSub& view = *sub;
    Kern(sub, Class({"A"}), Class({"V"}), -80);
    EXPECT_EQ(view.StartGlyphsIndex(), nullptr) << "no index before the sort";
    sub->SortItems();
    Kern(sub, Class({"T"}), Class({"o"}), -40); // between the sort and the first use
    EXPECT_EQ(view.StartGlyphsIndex(), nullptr);
    EXPECT_EQ(Shape(u"AVTo", {"kern"}), "-80 0 -40 0");
    sub->SortItems();
    EXPECT_EQ(Shape(u"AVTo", {"kern"}), "-80 0 -40 0");
    // Kept as a bare address: the next checks compare identity, to tell one index used again from
    // one made anew.
    const void* built = view.StartGlyphsIndex();
    ASSERT_NE(built, nullptr) << "the sorted list applies through its index";
    EXPECT_EQ(view.StartGlyphsIndex(), built) << "made once";
    Kern(sub, Class({"V"}), Class({"A"}), -60); // after the first use
    EXPECT_EQ(view.StartGlyphsIndex(), nullptr);
    EXPECT_EQ(Shape(u"AVA", {"kern"}), "-80 -60 0");
    // No SortItems call follows. Removing duplicates itself leaves the list ready for an index,
    // which the last check of this test confirms.
    sub->RemoveDuplicatePairs();
    EXPECT_EQ(Shape(u"VAV", {"kern"}), "-60 -80 0");
    EXPECT_NE(view.StartGlyphsIndex(), nullptr);
}

TEST_F(GposApply, CleanByValueAndTheValueFormatOfEmptySubtables) {
    auto* lookup = Lookup<TGPOSPairLookup>("kern");
    auto* empty = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    // A pair whose value is zero, which makes this subtable empty by value though it still has an
    // item.
    Kern(empty, Class({"A"}), Class({"V"}), 0);
    auto* last = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    Kern(last, Class({"A"}), Class({"V"}), -5);
    Kern(last, Class({"V"}), Class({"A"}), -6);
    // While another subtable follows, the zero-valued one reports an X advance format rather than
    // 0.
    EXPECT_EQ(empty->GetValueFormatsLeft(), ValueFormatBit(vfXAdvance));
    EXPECT_EQ(last->GetValueFormatsLeft(), ValueFormatBit(vfXAdvance));
    // The limit is inclusive: -5 is removed at a limit of 5 and -6 stays.
    last->CleanByValue(5);
    ASSERT_EQ(last->Items().Count(), 1);
    EXPECT_EQ(last->Items()[0]->ValueFirstObsolete().XAdvance(), -6);
    // Index 1 is the subtable called last, so that pointer is not used from here on. The
    // zero-valued subtable is now the final one and reports format 0.
    lookup->SubTables().Delete(1);
    EXPECT_EQ(empty->GetValueFormatsLeft(), 0) << "the last subtable keeps its empty format";
}

// The subtable stands alone with a null parent, since nothing is shaped. A V is added as -80 and
// again as -10 with T o between them; two pairs remain and A V keeps -80.
TEST_F(GposApply, DuplicatePairsKeepTheEarlierOne) {
    TGPOSPairLookupSub sub(font.FeatureSet.get(), nullptr);
    Kern(&sub, Class({"A"}), Class({"V"}), -80);
    Kern(&sub, Class({"T"}), Class({"o"}), -40);
    Kern(&sub, Class({"A"}), Class({"V"}), -10);
    sub.RemoveDuplicatePairs();
    ASSERT_EQ(sub.Items().Count(), 2);
    EXPECT_EQ(sub.Items()[0]->ValueFirstObsolete().XAdvance(), -80);
}

// Adds anchors of one class, top, to A and both marks. Each mark has two: one by which it attaches
// (the true argument) and one that receives another mark (false), so the same glyph can play
// either part.
class GposMarkApply : public GposApply {
protected:
    GposMarkApply() {
        top = font.FeatureSet->AnchorClasses().ForceClass("top");
        auto& anchors = font.FeatureSet->Anchors();
        anchors.ForceAnchor(font.Glyph("A"), top, false, 0)->SetCoords(250, 700);
        for (const char* mark : {"acute", "grave"}) {
            anchors.ForceAnchor(font.Glyph(mark), top, true, 0)->SetCoords(-100, 500);
            // This anchor lies 300 above the mark's attaching anchor at the same x, so a mark
            // stacked on a mark is raised by 800 - 500 = 300.
            anchors.ForceAnchor(font.Glyph(mark), top, false, 0)->SetCoords(-100, 800);
        }
    }
    // Each base gets a class of its own while the two marks share one, which is then tied to top.
    // Mark-to-mark lookups go through here as well, with marks passed as the bases.
    TGPOSMarkToXXXLookupSub* Sub(TGPOSMarkToXXXLookup* aLookup, std::initializer_list<const char*> aBases) {
        auto* sub = static_cast<TGPOSMarkToXXXLookupSub*>(aLookup->AddSubTable());
        for (const char* base : aBases)
            sub->Bases().Add(Class({base}));
        TGlyphClass* marks = Class({"acute", "grave"});
        sub->Marks().Add(marks);
        sub->Pairs().ForceAnchor(marks, top);
        return sub;
    }
    TAnchorClass* top;
};

TEST_F(GposMarkApply, MarkToBasePassesOverMarksAndMarkToMarkNeedsAMark) {
    Sub(Lookup<TGPOSMarkToXXXLookup>("mark"), {"A"});
    // Kept under a different feature from the first lookup, so each Shape call below applies one
    // of the two.
    Sub(Lookup<TGPOSMarkToMarkLookup>("mkmk"), {"acute", "grave"});
    Shape(u"A\u0301\u0300", {"mark"});
    // Both marks hang on A: the second passes over the first.
    EXPECT_EQ((*run[0])[1]->PlacementGlyphMarkPos, (*run[0])[0]);
    EXPECT_EQ((*run[0])[2]->PlacementGlyphMarkPos, (*run[0])[0]);
    Shape(u"A\u0301\u0300", {"mkmk"});
    EXPECT_EQ((*run[0])[1]->PlacementGlyphMarkPos, nullptr) << "a base before the first mark";
    EXPECT_EQ((*run[0])[2]->PlacementGlyphMarkPos, (*run[0])[1]);
    EXPECT_EQ((*run[0])[2]->YPlacement, 300);
}

// Marks on different components of one ligature never attach to each other.
TEST_F(GposMarkApply, MarkToMarkRefusesMarksOfOtherComponents) {
    Sub(Lookup<TGPOSMarkToMarkLookup>("mkmk"), {"acute", "grave"});
    struct TCase {
        int LigFirst, CompFirst, LigSecond, CompSecond;
        bool Attaches;
    };
    // Within one ligature the components must be equal. Across ligatures, 1/1 followed by 2/0
    // attaches while 1/1 followed by 2/1 does not, so a second mark with component 0 is not held
    // back by the first mark's ligature.
    const TCase cases[] = {{1, 1, 1, 2, false}, {1, 1, 1, 1, true},  {0, 0, 0, 0, true},
                           {1, 1, 2, 0, true},  {1, 1, 2, 1, false}, {0, 0, 1, 0, true}};
    for (const TCase& c : cases) {
        // The steps of shaping are called one by one here, because the ligature and component
        // numbers have to be set after the glyphs exist and before the lookups apply.
        run.ClearAndInit(false);
        run.AddString(u"A\u0301\u0300");
        run.Prepare(0);
        TScriptSegment& segment = *run[0];
        segment[1]->LigatureIndex = c.LigFirst, segment[1]->ComponentIndex = c.CompFirst;
        segment[2]->LigatureIndex = c.LigSecond, segment[2]->ComponentIndex = c.CompSecond;
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature("mkmk");
        ApplyToRun(*font.FeatureSet, segment, tags, 0, false);
        // Glyph 0 is A, and 1 and 2 are the marks. A false case says that the second mark did not
        // attach to the first, not that its placement is null.
        EXPECT_EQ(segment[2]->PlacementGlyphMarkPos == segment[1], c.Attaches)
            << c.LigFirst << c.CompFirst << c.LigSecond << c.CompSecond;
    }
}

// A base in several base classes, or twice in one, still counts as one use of its anchor.
TEST_F(GposMarkApply, ReferencingCountsEachBaseAnchorOnce) {
    auto& anchors = font.FeatureSet->Anchors();
    // These letters need their anchors before the count, as the checks below dereference what
    // FindAnchor returns.
    for (const char* base : {"V", "T", "o"})
        anchors.ForceAnchor(font.Glyph(base), top, false, 0)->SetCoords(250, 700);
    auto* sub = Sub(Lookup<TGPOSMarkToXXXLookup>("mark"), {"A"});
    sub->Bases().Add(Class({"V", "A", "T"}));
    // T is now in two base classes and twice in this one, and A is in two; each must still end
    // with a count of 1.
    sub->Bases().Add(Class({"T", "o", "T"}));
    // Counting starts from zero, so the numbers below come from this one subtable.
    anchors.ClearReferences();
    sub->ReferenceAnchors();
    for (const char* base : {"A", "V", "T", "o"})
        EXPECT_EQ(anchors.FindAnchor(font.Glyph(base), top, false, 0)->RefCount(), 1) << base;
    for (const char* mark : {"acute", "grave"}) {
        EXPECT_EQ(anchors.FindAnchor(font.Glyph(mark), top, true, 0)->RefCount(), 1) << mark;
        // The marks are not bases of this subtable, so their receiving anchors stay unreferenced.
        EXPECT_EQ(anchors.FindAnchor(font.Glyph(mark), top, false, 0)->RefCount(), 0) << mark;
    }
    // Looking up an anchor does not create one: x was never given any.
    EXPECT_EQ(anchors.FindAnchor(font.Glyph("x"), top, false, 0), nullptr);
}

} // namespace

namespace {

TEST_F(GposApply, HarmonizeValuesMergesNearValues) {
    TGPOSPairLookupSub sub(font.FeatureSet.get(), nullptr);
    Kern(&sub, Class({"A"}), Class({"V"}), -82);
    Kern(&sub, Class({"T"}), Class({"o"}), -80);
    Kern(&sub, Class({"V"}), Class({"A"}), -3);
    Kern(&sub, Class({"x"}), Class({"o"}), -40);
    // Within a distance of 5, -82 and -80 become the same -82 and -3 becomes 0, while -40 has no
    // near value and stays.
    sub.HarmonizeValues(5);
    // Keyed by the first glyph's name, so the check does not depend on the order of the items
    // after merging.
    std::map<std::string, int> values;
    for (TGPOSPair* pair : sub.Items())
        values[pair->ClassFirst()->PrimaryGlyph()->Name()] = pair->ValueFirstObsolete().XAdvance();
    EXPECT_EQ(values, (std::map<std::string, int>{{"A", -82}, {"T", -82}, {"V", 0}, {"x", -40}}));
}

// Pairs of a class about to be deleted come back from the undo stream at their places.
TEST_F(GposApply, UndoStreamRestoresPairsOfDeletedClasses) {
    TGPOSPairLookupSub sub(font.FeatureSet.get(), nullptr);
    Kern(&sub, Class({"A"}), Class({"V"}), -80);
    TGlyphClass* doomed = Class({"T", "x"});
    Kern(&sub, doomed, Class({"o"}), -40);
    Kern(&sub, Class({"V"}), Class({"A"}), -60);
    font.FeatureSet->UpdateIds();
    font.Glyph("T")->MarkForDeletion();
    font.Glyph("x")->MarkForDeletion();
    // The class flags follow from the glyph marks, so this comes after both glyphs are marked and
    // before saving and deleting, which act on them.
    doomed->CalculateClassDeletionFlags();
    foundation::TMemoryStream undo;
    // Saving has to come before the deletion, while the doomed pair is still in the list at its
    // place.
    sub.SaveToUndoStream(undo);
    sub.DeleteMarkedGlyphs();
    ASSERT_EQ(sub.Items().Count(), 2);
    undo.SetPosition(0);
    sub.LoadFromUndoStream(undo);
    ASSERT_EQ(sub.Items().Count(), 3);
    // The pair returns between its old neighbours, not at the end, and refers to the same class
    // object as before.
    EXPECT_EQ(sub.Items()[1]->ClassFirst(), doomed);
    EXPECT_EQ(sub.Items()[1]->ValueFirstObsolete().XAdvance(), -40);
    // A record beyond the list is refused.
    foundation::TMemoryStream bad;
    WriteInteger(bad, 1);
    // The list holds three pairs, so place 9 lies past its end. The zeros that follow give the
    // reader more integers to take, so the stream does not end right after the place.
    WriteInteger(bad, 9);
    for (int i = 0; i < 6; ++i)
        WriteInteger(bad, 0);
    bad.SetPosition(0);
    EXPECT_THROW(sub.LoadFromUndoStream(bad), foundation::Exception);
}

} // namespace

namespace {

// Each item's advance is the character code of its own letter, so the value read at the end tells
// which item came back: 'T', again in the middle.
TEST_F(GposApply, SingleUndoStreamRestoresItemsOfDeletedClasses) {
    TGPOSSingleLookupSub sub(font.FeatureSet.get(), nullptr);
    for (const char* name : {"A", "T", "V"}) {
        auto& layers = sub.AddItem(Class({name}))->Layers();
        layers.SetEmpty();
        layers.Get(0).Value().SetXAdvance(int16_t(name[0]));
    }
    font.FeatureSet->UpdateIds();
    font.Glyph("T")->MarkForDeletion();
    sub.Items()[1]->GlyphClass()->CalculateClassDeletionFlags();
    foundation::TMemoryStream undo;
    sub.SaveToUndoStream(undo);
    sub.DeleteMarkedGlyphs();
    ASSERT_EQ(sub.Items().Count(), 2);
    undo.SetPosition(0);
    sub.LoadFromUndoStream(undo);
    ASSERT_EQ(sub.Items().Count(), 3);
    EXPECT_EQ(sub.Items()[1]->ValueNoMoreUse().XAdvance(), 'T');
}

} // namespace

namespace {

// The single adjustment index gives each glyph the first item holding it, as the walk over the
// items does: every text of the font's glyphs shapes alike with the index and with the walk, and
// an index of the last holder shows the comparison failing.
TEST_F(GposApply, SingleIndexGivesTheWalksFirstMatch) {
    auto* sub = static_cast<TGPOSSingleLookupSub*>(Lookup<TGPOSSingleLookup>("cpsp")->AddSubTable());
    // V, T and o are each held by two items with different values, so taking the wrong holder
    // shows in the advances.
    const std::pair<TGlyphClass*, int> items[] = {{Class({"A", "V"}), 10},
                                                  {Class({"V", "T"}), 20},
                                                  {Class({"o"}), 30},
                                                  {Class({"T", "o", "acute"}), 40},
                                                  {Class({"x"}), 50}};
    for (const auto& [glyphClass, x] : items) {
        auto& layers = sub->AddItem(glyphClass)->Layers();
        layers.SetEmpty();
        layers.Get(0).Value().SetXAdvance(int16_t(x));
    }
    const std::vector<std::u16string> texts = {u"AVTox", u"xoTVA", u"T\u0301o", u"VVoo\u0300A"};
    auto shapeAll = [&] {
        std::vector<std::string> out;
        for (const std::u16string& text : texts)
            out.push_back(Shape(text, {"cpsp"}));
        return out;
    };
    const TGPOSSingleLookupSub& view = *sub;
    // IndexedItemOf answers -2 when there is no index, -1 when the index exists but no item holds
    // the glyph, and otherwise a position from 0 up.
    ASSERT_EQ(view.IndexedItemOf(font.Glyph("A")), -2); // no index before the sort
    sub->SortItems();
    ASSERT_GE(view.IndexedItemOf(font.Glyph("T")), 0);
    EXPECT_EQ(view.IndexedItemOf(font.Glyph("grave")), -1);
    // Recorded while the index is in place; the Items call below drops it, so the two runs cannot
    // change places.
    const std::vector<std::string> indexed = shapeAll();
    // Any change drops the index: the walk answers.
    sub->Items();
    ASSERT_EQ(view.IndexedItemOf(font.Glyph("A")), -2);
    const std::vector<std::string> walked = shapeAll();
    EXPECT_EQ(indexed, walked);
    EXPECT_EQ(walked[0], "10 10 20 40 50"); // sorted by first glyph, T's item holds o first
    // A check on the comparison itself: with the last holder indexed, V would take 20 instead of
    // 10, so these texts must shape differently.
    sub->BuildWrongIndexForTest();
    EXPECT_NE(shapeAll(), walked);
}

} // namespace
