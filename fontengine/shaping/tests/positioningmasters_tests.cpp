// The master operations of the single and pair adjustment lookups: a master's values taken from a
// namesake lookup of another model, and the masters undo stream that puts back what deleting a
// master took away.
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinesimple.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// A font with two masters and five glyphs, on which the tests build lookups with known values. The
// layout model under test is the font's own; a second model can be built over the same glyphs and
// masters, since the helpers take the model as an argument.
class PositioningMasters : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so this one has to stay above the
    // font: its constructor prepares the layout import before the font container is constructed.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } ready;

    void SetUp() override {
        regular = &font.FontMasters().AddDefault();
        bold = &font.FontMasters().AddMaster();
        for (const char* name : {".notdef", "A", "B", "V", "W"}) {
            TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
            glyph.SetNameDirect(name);
            glyph.Layers().DefaultMaster()->Metrics().InitMetrics(10, 600, 500);
        }
        set = font.FeatureSet();
        ASSERT_NE(set, nullptr);
    }

    // Gives the class for one named glyph in the given model. The glyph is looked up in the
    // fixture's font whichever model is passed, so two models built this way refer to the same
    // glyphs.
    TGlyphClass* Single(TOpenTypeFeatureSet& aSet, const std::string& aName) {
        TGlyphContainer* glyph = nullptr;
        EXPECT_TRUE(font.GlyphByName(aName, glyph)) << aName;
        return aSet.GlyphClasses().ForceByGlyph(glyph);
    }
    // A single adjustment lookup "Single" and a pair adjustment lookup "Pairs": A and B move, the
    // pairs A V and B W kern, each with a value for every master it is given.
    void Build(TOpenTypeFeatureSet& aSet, int aBase, bool aBold) {
        auto* single = aSet.AddLookup(LookupClassOf<TGPOSSingleLookup>());
        single->Name = "Single";
        auto* items = static_cast<TGPOSSingleLookupSub*>(single->AddSubTable());
        auto* pairs = aSet.AddLookup(LookupClassOf<TGPOSPairLookup>());
        pairs->Name = "Pairs";
        auto* kerns = static_cast<TGPOSPairLookupSub*>(pairs->AddSubTable());
        // The value runs on through both loops, so no two entries share a number. From a base of
        // 20 the regular master gets 20 for A and 30 for B, then -40 for A V and -50 for B W; the
        // bold one gets 25, 35, -47 and -57.
        int value = aBase;
        for (const char* name : {"A", "B"}) {
            TGPOSSingle* item = items->AddItem(Single(aSet, name));
            item->Layers().ForceMaster(regular, false).Value().SetXAdvance(int16_t(value));
            if (aBold) item->Layers().ForceMaster(bold, false).Value().SetXAdvance(int16_t(value + 5));
            value += 10;
        }
        for (auto [first, second] : {std::pair{"A", "V"}, std::pair{"B", "W"}}) {
            TGPOSPair* pair = kerns->AddPair(Single(aSet, first), Single(aSet, second));
            pair->LayersFirst().ForceMaster(regular, false).Value().SetXAdvance(int16_t(-value));
            // The second side gets a layer but no advance, so each side of the pair has a layer
            // for the same masters.
            pair->LayersSecond().ForceMaster(regular, false);
            if (aBold) {
                pair->LayersFirst().ForceMaster(bold, false).Value().SetXAdvance(int16_t(-value - 7));
                pair->LayersSecond().ForceMaster(bold, false);
            }
            value += 10;
        }
    }
    // The whole model as bytes of its project form. Comparing two such strings shows a change
    // anywhere in what that form holds, without checking each value.
    std::string Project() {
        foundation::TMemoryStream stream;
        set->SaveToProjectStream(stream);
        return stream.AsBytes();
    }
    // Finds the lookup by name and casts its first subtable without a check, so it is for models
    // whose first match for the name is the lookup Build made.
    TGPOSSingleLookupSub& Items(TOpenTypeFeatureSet& aSet) {
        return *static_cast<TGPOSSingleLookupSub*>(aSet.Lookups().FindByName("Single")->SubTables()[0]);
    }
    TGPOSPairLookupSub& Kerns(TOpenTypeFeatureSet& aSet) {
        return *static_cast<TGPOSPairLookupSub*>(aSet.Lookups().FindByName("Pairs")->SubTables()[0]);
    }

    TFontContainer font;
    TOpenTypeFeatureSet* set = nullptr;
    TFontMaster* regular = nullptr;
    TFontMaster* bold = nullptr;
};

TEST_F(PositioningMasters, TheMastersUndoStreamPutsBackWhatDeletingAMasterTook) {
    Build(*set, 20, true);
    // One item and one pair live in the bold master alone: deleting it deletes them.
    TGPOSSingle* boldOnly = Items(*set).AddItem(Single(*set, "V"));
    // No regular layer is added here, nor for the pair below, so these two entries have nothing
    // left once the bold master is gone.
    boldOnly->Layers().ForceMaster(bold, false).Value().SetXAdvance(99);
    TGPOSPair* boldPair = Kerns(*set).AddPair(Single(*set, "W"), Single(*set, "A"));
    boldPair->LayersFirst().ForceMaster(bold, false).Value().SetXAdvance(-99);
    boldPair->LayersSecond().ForceMaster(bold, false);
    const std::string before = Project();

    // The mark comes first, then the undo stream, then the deletion: the stream has to be written
    // while the bold values still exist.
    bold->MarkForDeletion();
    foundation::TMemoryStream undo;
    set->SaveToUndoStreamMasters(undo);
    set->DeleteMaster(bold);
    // Three items and three pairs went in; the ones with only a bold layer are gone, and the first
    // item is down from two layers to its regular one.
    EXPECT_EQ(Items(*set).Items().Count(), 2);
    EXPECT_EQ(Kerns(*set).Items().Count(), 2);
    EXPECT_EQ(Items(*set).Items()[0]->Layers().Count(), 1);
    EXPECT_NE(Project(), before);

    // Writing left the position at the end, so the stream is rewound before it is read.
    undo.SetPosition(0);
    set->LoadFromUndoStreamMasters(undo);
    EXPECT_EQ(Project(), before);
    EXPECT_EQ(undo.Position(), undo.Size()) << "the stream is read whole";
}

// Cuts the undo data at each length short of the whole, the empty stream included, first for the
// whole model and then for the single adjustment subtable alone. Each cut must raise.
TEST_F(PositioningMasters, AnIndexBeyondTheItemsRaisesAndACutStreamRaises) {
    Build(*set, 20, true);
    bold->MarkForDeletion();
    foundation::TMemoryStream undo, singles;
    set->SaveToUndoStreamMasters(undo);
    Items(*set).SaveToUndoStreamMasters(singles);
    const std::string bytes = undo.AsBytes(), singleBytes = singles.AsBytes();
    ASSERT_GT(singleBytes.size(), 40u) << "both items have a bold layer";
    set->DeleteMaster(bold);
    for (size_t length = 0; length < bytes.size(); ++length) {
        foundation::TMemoryStream cut(bytes.substr(0, length));
        EXPECT_ANY_THROW(set->LoadFromUndoStreamMasters(cut)) << length;
    }
    // A cut in a subtable's own records leaves its items as they were.
    const std::string kept = Project();
    for (size_t length = 0; length < singleBytes.size(); ++length) {
        foundation::TMemoryStream cut(singleBytes.substr(0, length));
        EXPECT_ANY_THROW(Items(*set).LoadFromUndoStreamMasters(cut)) << length;
        EXPECT_EQ(Project(), kept) << length;
    }

    // One single record that re-reads item 7 of two.
    foundation::TMemoryStream hostile;
    // The deletion left two items, so the valid indexes are 0 and 1, and 7 is out of bounds. The
    // error has to name that index.
    hostile.WriteValue<int32_t>(1);
    WriteByte(hostile, 0);
    WriteInteger(hostile, 7);
    WriteInteger(hostile, -1);
    WriteInteger(hostile, 0);
    hostile.SetPosition(0);
    try {
        Items(*set).LoadFromUndoStreamMasters(hostile);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Undo/Redo stream error: Single index out of bounds (7)");
    }
}

// Both models hold values for the regular master only. The import takes the other model's values
// and stores them here under the bold master, matching lookups by name and type.
TEST_F(PositioningMasters, AMastersValuesComeFromTheNamesakesOfAnotherModel) {
    Build(*set, 20, false);
    // Built over the same font, so both models share glyphs and masters and differ only in their
    // values: singles of 300 and 310, pairs of -320 and -330.
    TOpenTypeFeatureSet other(&font);
    Build(other, 300, false);
    // A lookup of that name but another type is left alone.
    auto* stranger = other.AddLookup(LookupClassOf<TGPOSPairLookup>());
    stranger->Name = "Single";
    // Two lookups of the other model are now called "Single"; the later one adjusts pairs and has
    // no subtable, so the values must come from the first.
    set->ImportMaster(other, bold);
    ASSERT_EQ(Items(*set).Items().Count(), 2);
    EXPECT_EQ(Items(*set).Items()[0]->Layers().FindByLayer(bold)->Value().XAdvance(), 300);
    EXPECT_EQ(Items(*set).Items()[1]->Layers().FindByLayer(bold)->Value().XAdvance(), 310);
    EXPECT_EQ(Items(*set).Items()[0]->Layers().DefaultMaster()->Value().XAdvance(), 20)
        << "its own default stays";
    EXPECT_EQ(Kerns(*set).Items()[0]->LayersFirst().FindByLayer(bold)->Value().XAdvance(), -320);
    EXPECT_EQ(Kerns(*set).Items()[1]->LayersFirst().FindByLayer(bold)->Value().XAdvance(), -330);
    // The second side carries no advance in either model, yet its layer for the new master must be
    // made too.
    EXPECT_NE(Kerns(*set).Items()[1]->LayersSecond().FindByLayer(bold), nullptr);
}

// A side bearing set in one master moves that master's outline and the glyph's anchors of that
// master with it, by the same offset; the other master's anchors stay, and so do all of them when
// only the mask moves.
TEST_F(PositioningMasters, BearingChangeMovesTheAnchorsOfThatMasterAlone) {
    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(font.GlyphByName("A", a));
    TGlyphLayerMaster& main = *a->Layers().DefaultMaster();
    TGlyphLayerMaster& heavy = a->Layers().ForceMaster(bold);
    ASSERT_NE(&main, &heavy);
    // Both masters get an outline, so each has a side bearing that can be changed and something
    // that moves with it.
    for (TGlyphLayerMaster* layer : {&main, &heavy}) {
        layer->CreateOutlineSimple().AddMissingGlyphOutlines(400, 600, 40);
        layer->Metrics().InitAW(600);
    }
    TAnchorClass* top = set->AnchorClasses().ForceClass("top");
    TGlyphAnchors& anchors = set->Anchors();
    anchors.ForceAnchor(a, top, false, 0, regular)->SetCoords(200, 700);
    anchors.ForceAnchor(a, top, false, 0, bold)->SetCoords(220, 720);
    anchors.ForceAnchor(a, set->AnchorClasses().EntryExitClass(), false, 0, bold)->SetCoords(600, 10);
    // A missing anchor reads as -9999, which matches no expected coordinate, so the check fails
    // instead of following a null pointer.
    auto x = [&](const TAnchorClass* aClass, TFontMaster* aMaster) {
        const TOTGPOSAnchor* anchor = anchors.FindAnchor(a, aClass, false, 0, aMaster);
        return anchor ? int(anchor->XCoord()) : -9999;
    };
    const TAnchorClass* exit = set->AnchorClasses().EntryExitClass();

    const double heavyLSB = heavy.Metrics().ValueLSBSlanted();
    // A bearing 25 larger shifts the bold anchors by 25: 220 becomes 245 and the exit anchor's 600
    // becomes 625. The height of 720 and the regular anchor at 200 stay.
    heavy.SetLSBValueInk14(heavyLSB + 25);
    ASSERT_NEAR(heavy.Metrics().ValueLSBSlanted(), heavyLSB + 25, 1e-6);
    EXPECT_EQ(x(top, bold), 245);
    EXPECT_EQ(x(exit, bold), 625);
    EXPECT_EQ(x(top, regular), 200);
    EXPECT_EQ(anchors.FindAnchor(a, top, false, 0, bold)->YCoord(), 720);

    // The other way round, and to the left: the regular anchor goes from 200 to 190 while the bold
    // one keeps its 245.
    main.SetLSBValueInk14(main.Metrics().ValueLSBSlanted() - 10);
    EXPECT_EQ(x(top, regular), 190);
    EXPECT_EQ(x(top, bold), 245);

    heavy.CopyToMask(false);
    ASSERT_NE(heavy.Mask(), nullptr);
    // The mask moves by 30, which would show as 275 if the anchors followed it.
    heavy.Mask()->MoveOutline(30, 0);
    EXPECT_EQ(x(top, bold), 245);
}

// The pairs a conversion takes out stay the subtable's: the reference list frees none of them, and
// its project form names them by id only.
TEST_F(PositioningMasters, AReferenceListNamesPairsWithoutOwningThem) {
    Build(*set, 20, false);
    TGPOSPairList& pairs = Kerns(*set).Items();
    // Distinct ids, listed below in the reverse of the subtable's order, so the written bytes show
    // both that ids are used and that the list's own order is kept.
    pairs[0]->SetId234(7);
    pairs[1]->SetId234(9);
    foundation::TMemoryStream written, expected;
    {
        // The inner scope destroys the reference list before the pairs are looked at again; if it
        // owned them, the reads after the scope would touch freed pairs.
        TGPOSPairReferenceList references(set);
        references.Add(pairs[1]);
        references.Add(pairs[0]);
        references.SaveToProjectStream(written);
        written.SetPosition(0);
        // Loading leaves both the stream's position and the list's two entries as they were.
        references.LoadFromProjectStream(written);
        EXPECT_EQ(written.Position(), 0) << "nothing is read back";
        EXPECT_EQ(references.Count(), 2);
    }
    // The expected form is the count and then the ids in the order they were added: 2, 9, 7.
    for (int32_t value : {2, 9, 7})
        WriteInteger(expected, value);
    EXPECT_EQ(written.AsBytes(), expected.AsBytes());
    ASSERT_EQ(pairs.Count(), 2);
    EXPECT_EQ(pairs[0]->LayersFirst().DefaultMaster()->Value().XAdvance(), -40) << "the pairs live on";
}

// A master's own kerning and single values that reinterpolation recomputes from the other masters,
// through the layout model and through the whole font: one axis, the master at the middle, and a
// master between two others.
TEST(PositioningReinterpolation, AMastersValuesFollowTheOtherMasters) {
    // Positions, Singles and Pairs run in parallel, one entry per master, and Reinterpolated is an
    // index into them. Single and Pair are the values expected for that master afterwards.
    struct TRow {
        std::vector<double> Positions;
        std::vector<int> Singles, Pairs;
        int Reinterpolated;
        int Single, Pair;
    };
    // The 999 stands in the master to be recomputed and is far from the result, so a value left
    // untouched shows. In the first row 0.5 lies midway between 100 and 200, giving 150, and
    // between -40 and -80, giving -60. In the second, 0.75 lies midway between 150 and 200, giving
    // 175, and between -60 and -80, giving -70.
    const TRow rows[] = {
        {{0, 0.5, 1}, {100, 999, 200}, {-40, 999, -80}, 1, 150, -60},
        {{0, 0.5, 0.75, 1}, {100, 150, 999, 200}, {-40, -60, 999, -80}, 2, 175, -70},
    };
    // Each row runs twice, once through the model and once through the font, and builds a new font
    // each time because the call overwrites the master's values.
    for (const TRow& row : rows)
        for (bool wholeFont : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "master " << row.Reinterpolated << (wholeFont ? " font" : " model"));
            PrepareLayoutImport();
            TFontContainer font;
            TVariationAxis& axis = font.VariationAxes().AddVariationAxis();
            axis.AxisTag = "wght";
            axis.minValue = -1, axis.defaultValue = 0, axis.maxValue = 1;
            std::vector<TFontMaster*> masters{&font.FontMasters().AddDefault()};
            // Starts at 1 because the default master, already in the list, stands for position 0,
            // the axis default.
            for (size_t i = 1; i < row.Positions.size(); ++i)
                masters.push_back(&font.FontMasters().ForceMaster({row.Positions[i]}));
            std::vector<TGlyphContainer*> glyphs;
            for (const char* name : {".notdef", "A", "V"}) {
                glyphs.push_back(&font.AddGlyph(TGlyphType::gtSimple));
                glyphs.back()->SetNameDirect(name);
            }
            TOpenTypeFeatureSet& set = *font.FeatureSet();
            auto* single = static_cast<TGPOSSingleLookupSub*>(
                set.AddLookup(LookupClassOf<TGPOSSingleLookup>())->AddSubTable());
            auto* kerns = static_cast<TGPOSPairLookupSub*>(
                set.AddLookup(LookupClassOf<TGPOSPairLookup>())->AddSubTable());
            TGPOSSingle* item = single->AddItem(set.GlyphClasses().ForceByGlyph(glyphs[1]));
            TGPOSPair* pair = kerns->AddPair(set.GlyphClasses().ForceByGlyph(glyphs[1]),
                                             set.GlyphClasses().ForceByGlyph(glyphs[2]));
            // Only the first side of the pair gets layers, so the recomputation must not create
            // any on the second.
            for (size_t i = 0; i < masters.size(); ++i) {
                item->Layers().ForceMaster(masters[i], false).Value().SetXAdvance(int16_t(row.Singles[i]));
                pair->LayersFirst().ForceMaster(masters[i], false).Value().SetXAdvance(int16_t(row.Pairs[i]));
            }
            TFontMaster* master = masters[size_t(row.Reinterpolated)];
            if (wholeFont)
                font.Reinterpolate(master);
            else
                set.Reinterpolate(master);
            EXPECT_EQ(item->Layers().FindByLayer(master)->Value().XAdvance(), row.Single);
            EXPECT_EQ(pair->LayersFirst().FindByLayer(master)->Value().XAdvance(), row.Pair);
            EXPECT_EQ(pair->LayersSecond().Count(), 0) << "a side without values stays without";
            EXPECT_EQ(item->Layers().DefaultMaster()->Value().XAdvance(), row.Singles[0])
                << "the others stay";
        }
}

} // namespace
