/*
 * Runs single lookups over a shaped segment and checks the glyphs, the visiting order, the
 * ligature numbers, the positions and the trace text that result. Fake lookups take a callback in
 * place of real subtables: the walk calls it with the segment, a glyph index and an alternate
 * number, and it changes the segment through the Store methods and returns whether it matched. The
 * segment must be prepared and its trace pointed at a feature, then at a lookup, before a change
 * can be recorded. Other tests skip the walk and call the segment's own methods directly.
 */
#include "shapingfixture.h"

#include <gtest/gtest.h>

#include "foundation/strings.h"
#include "platform/system.h"

using namespace fontengine;
using namespace shapingtest;

namespace {

class LookupApply : public ::testing::Test {
protected:
    LookupApply() {
        for (char c = 'a'; c <= 'f'; ++c)
            font.AddGlyph(std::string(1, c), c);
        font.AddGlyph("x", 'x');
        font.AddGlyph("y", 'y');
        font.AddGlyph("z", 'z');
        // Without a character code this glyph can't come from the text, so finding it in a segment
        // proves a substitution.
        font.AddGlyph("f_f_i", -1, 900, gotLigature);
        font.AddGlyph("acute", 0x0301, 0, gotMark);
        font.AddGlyph("grave", 0x0300, 0, gotMark);
        feature = font.FeatureSet->AddFeature("liga", false);
    }

    // A shaped segment of aText, its trace ready for a lookup of the liga feature.
    TScriptSegment& Segment(const std::u16string& aText) {
        // The run is shared by the calls within a test and cleared here, so a segment reference
        // from an earlier call must not be used after a new one.
        run.ClearAndInit(false, true);
        run.AddString(aText);
        run.Prepare(0);
        TScriptSegment& segment = *run[0];
        segment.DebugData()->StoreFeature(feature);
        return segment;
    }

    void Walk(TAbstractFeatureSetLookup* aLookup, TScriptSegment& aSegment) {
        // The lookup goes into the trace before it is applied, so that the actions made during the
        // walk are filed under it.
        aSegment.DebugData()->StoreLookup(aLookup, -1);
        aLookup->ApplyToRunFull(&aSegment, 0);
    }

    // The run keeps a pointer to the font, so the font is declared first: it is then built before
    // the run and destroyed after it.
    TShapingFont font;
    TGlyphRun run{&font.Font};
    TOpenTypeFeature* feature = nullptr;
};

// The a at index 0 grows into three glyphs, and the walk must go on at index 3 with b. Going on at
// index 1 would offer y and z to the same lookup.
TEST_F(LookupApply, ForwardWalkPassesOverInsertedGlyphs) {
    std::vector<std::string> visited;
    auto* lookup = font.AddLookup<TFakeLookup<12>>([&](TScriptSegment& s, int i, int) {
        visited.push_back(s[i]->GlyphName());
        if (s[i]->GlyphName() != "a") return false;
        s.StoreSubstitutionMultiple(i, nullptr, s[i]->Glyph(), {font.Glyph("x"), font.Glyph("y"), font.Glyph("z")});
        return true;
    });
    TScriptSegment& segment = Segment(u"abc");
    Walk(lookup, segment);
    EXPECT_EQ(Names(segment), "x y z b c");
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c"}));
    // The inserted glyphs carry the substitution and take part in sequences.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(segment[i]->Actions().size(), 1u);
        EXPECT_EQ(segment[i]->LastAction()->DisplayName(), "Index 0 : a -> x y z ");
        EXPECT_TRUE(segment[i]->IsInSequence());
    }
}

// The second template argument makes the lookup run backwards. The indexes come as 2, 1, 0, and
// the segment must be back in forward mode afterwards, as later lookups share it.
TEST_F(LookupApply, ReverseWalkStartsAtTheEnd) {
    std::vector<int> visited;
    auto* lookup = font.AddLookup<TFakeLookup<17, true>>([&](TScriptSegment& s, int i, int) {
        visited.push_back(i);
        s.StoreSubstitutionSingle(i, nullptr, s[i]->Glyph(), font.Glyph("x"));
        return true;
    });
    TScriptSegment& segment = Segment(u"abc");
    Walk(lookup, segment);
    EXPECT_EQ(visited, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Names(segment), "x x x");
    EXPECT_FALSE(segment.RunModeIsReverse());
}

// Deleting a at index 1 moves b into its place while the walk goes on at index 2, where d now
// stands. So b stays in the text but is never offered to the lookup.
TEST_F(LookupApply, DeletionWarnsTwiceAndSkipsTheNextGlyph) {
    std::vector<std::string> visited;
    auto* lookup = font.AddLookup<TFakeLookup<12>>([&](TScriptSegment& s, int i, int) {
        visited.push_back(s[i]->GlyphName());
        if (s[i]->GlyphName() != "a") return false;
        s.StoreSubstitutionMultiple(i, nullptr, s[i]->Glyph(), {});
        return true;
    });
    TScriptSegment& segment = Segment(u"cabd");
    Walk(lookup, segment);
    EXPECT_EQ(Names(segment), "c b d");
    EXPECT_EQ(visited, (std::vector<std::string>{"c", "a", "d"}));
    const std::string trace = Trace(run);
    EXPECT_NE(trace.find("Warning: Substitution (index 1 - a) is used as delete which is strongly discouraged"),
              std::string::npos);
    EXPECT_NE(trace.find("Warning: Illegal run index update!"), std::string::npos);
}

TEST_F(LookupApply, LigatureGivesFollowingMarksItsComponents) {
    // f, acute, f, i, acute, grave: the ligature of f f i takes both marks after i as component 2,
    // the mark between the first two components as component 0.
    font.AddGlyph("i", 'i');
    auto* lookup = font.AddLookup<TFakeLookup<14>>([&](TScriptSegment& s, int i, int) {
        if (s[i]->GlyphName() != "f") return false;
        TGlyphPositioningList components;
        // Collects up to three glyphs from the match on, passing over marks; -1 from
        // GetNextCompGlyph ends the loop when the segment runs out. Here it takes indexes 0, 2 and
        // 3.
        for (int k = i; k >= 0 && components.size() < 3; k = s.GetNextCompGlyph(k, IgnoreMarks, nullptr, nullptr))
            components.push_back(s[k]);
        s.StoreSubstitutionLigature(i, nullptr, components, false, font.Glyph("f_f_i"));
        return true;
    });
    TScriptSegment& segment = Segment(u"f\u0301fi\u0301\u0300");
    Walk(lookup, segment);
    ASSERT_EQ(Names(segment), "f_f_i acute acute grave");
    const int ligature = segment[0]->LigatureIndex;
    EXPECT_EQ(ligature, 2); // the counter starts at 1
    EXPECT_EQ(segment[1]->LigatureIndex, ligature);
    EXPECT_EQ(segment[1]->ComponentIndex, 0);
    EXPECT_EQ(segment[2]->ComponentIndex, 2);
    EXPECT_EQ(segment[3]->ComponentIndex, 2);
    EXPECT_EQ(segment[3]->LigatureIndex, ligature);
    EXPECT_EQ(segment[0]->LastAction()->DisplayName(), "Index 0 : f f i  -> f_f_i");
}

// The numbers a ligature gives the glyphs after its components are those of one walk per
// component, each up to the next ligature glyph and over the numbers of the one before.
TEST_F(LookupApply, LigatureNumbersAsOneWalkPerComponent) {
    font.AddGlyph("i", 'i');
    font.AddGlyph("lig", 0x00C6, 900, gotLigature);
    int compared = 0, mismatches = 0;
    auto* lookup = font.AddLookup<TFakeLookup<14>>([&](TScriptSegment& s, int i, int) {
        if (s[i]->GlyphName() != "f") return false;
        TGlyphPositioningList components;
        for (int k = i; k >= 0 && components.size() < 3;
             k = s.GetNextCompGlyph(k, IgnoreMarks, nullptr, nullptr))
            components.push_back(s[k]);
        // In the last text, f f f form the first ligature and the later f has only an i after it.
        // That makes two components, so no ligature may be stored.
        if (components.size() < 3) return false;
        // Glyphs are remembered by pointer because storing the ligature removes components and
        // shifts the indexes of what follows.
        std::vector<TGlyphPositioning*> glyphs;
        std::vector<std::pair<int, int>> expected;
        for (int k = 0; k < s.Count(); ++k) {
            glyphs.push_back(s[k]);
            // Starting from the present numbers means that a glyph the walks below don't reach is
            // expected to keep what it had.
            expected.emplace_back(s[k]->LigatureIndex, s[k]->ComponentIndex);
        }
        // The number is predicted before the store, which raises the counter by one for the new
        // ligature.
        const int ligature = s.CurrentLigatureIndex() + 1;
        for (size_t c = 0; c < components.size(); ++c)
            for (int k = s.IndexOf(components[c]) + 1; k < s.Count(); ++k) {
                if (s[k]->Glyph()->OTTypeUsed() == gotLigature) break;
                // A later component overwrites an earlier one. For f acute f i acute grave,
                // component 0 numbers indexes 1 to 5, component 1 numbers 3 to 5 and component 2
                // numbers 4 and 5, which leaves 0 on the first acute and 2 on the last two marks.
                expected[size_t(k)] = {ligature, int(c)};
            }
        s.StoreSubstitutionLigature(i, nullptr, components, false, font.Glyph("f_f_i"));
        for (size_t k = 0; k < glyphs.size(); ++k) {
            // Components are skipped before anything is read through the pointer, since the store
            // may have taken those glyphs out of the segment.
            if (std::find(components.begin(), components.end(), glyphs[k]) != components.end()) continue;
            ++compared;
            if (std::pair(glyphs[k]->LigatureIndex, glyphs[k]->ComponentIndex) != expected[k]) ++mismatches;
        }
        return true;
    });
    // U+00C6 is the ligature glyph that ends a walk. In the second text the acute after it keeps
    // its numbers; in the third it isn't a mark, so it becomes the middle component itself.
    for (const std::u16string text :
         {u"f\u0301fi\u0301\u0300 abc", u"ffi\u00C6\u0301 ab ffi x", u"f\u00C6fi\u0301 b",
          u"f\u0301\u0300f\u0301i\u0301 x\u00C6 ffi\u0301", u"fff\u0301ifi"}) {
        TScriptSegment& segment = Segment(text);
        Walk(lookup, segment);
    }
    // Guards against a test that passes because the lookup hardly ever matched.
    EXPECT_GT(compared, 20);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(LookupApply, PrecedingBaseGlyphByLookupType) {
    font.AddGlyph("lig", 0x00C6, 900, gotLigature);
    font.AddGlyph("comp", 0x00C7, 500, gotComponent);
    // Each case asks from the last glyph of its text. Expected is the index of the glyph found
    // before it, or -1 when there is none to attach to.
    struct Case {
        std::u16string Text;
        int Type;
        int Expected;
    } cases[] = {
        {u"a\u0301\u0300", 3, 0},  // mark-to-base passes over marks
        {u"\u00C6\u0301", 3, 0},   // and accepts a ligature
        {u"\u00C7\u0301", 3, -1},  // a component stops it
        {u"a\u0301\u0300", 4, 1},  // mark-to-mark takes the mark before
        {u"a\u0300", 4, -1},       // but never a base
        {u"a\u0300", 6, -1},       // mark-to-ligature refuses a base
        {u"\u00C6\u0301\u0300", 6, 0},
        {u"\u00C6\u00C7\u0300", 7, 0}, // cursive passes over anything else
        {u"ab", 2, 0},
        {u"a", 3, -1},             // index 0
    };
    for (const auto& c : cases) {
        TScriptSegment& segment = Segment(c.Text);
        const int last = segment.Count() - 1;
        EXPECT_EQ(segment.GetPrecedingBaseGlyph(last, 0, nullptr, nullptr, c.Type), c.Expected)
            << foundation::Utf16ToUtf8(c.Text) << " type " << c.Type;
    }
    TScriptSegment& segment = Segment(u"a\u0301\u0300");
    // With marks ignored, the acute at index 1 that was found above is passed over, and the base
    // behind it isn't accepted for this type.
    EXPECT_EQ(segment.GetPrecedingBaseGlyph(2, IgnoreMarks, nullptr, nullptr, 4), -1);
    EXPECT_EQ(segment.GetPrecedingBaseGlyph(5, 0, nullptr, nullptr, 3), -1); // beyond the segment
}

TEST_F(LookupApply, FilteringSetWinsOverAttachmentClass) {
    TScriptSegment& segment = Segment(u"a\u0301\u0300");
    TGlyphClass acute(font.FeatureSet.get(), gcsUser), grave(font.FeatureSet.get(), gcsUser);
    acute.AddGlyphByID(font.Glyph("acute")->GlyphIndex());
    grave.AddGlyphByID(font.Glyph("grave")->GlyphIndex());
    // The third argument is the attachment class and the fourth the filtering set. The acute is
    // only in the set and is kept; the grave is only in the class and is ignored. Without a set,
    // the class decides again.
    EXPECT_FALSE(segment.IgnoreGlyph(1, 0, &grave, &acute));
    EXPECT_TRUE(segment.IgnoreGlyph(2, 0, &grave, &acute));
    EXPECT_TRUE(segment.IgnoreGlyph(1, 0, &grave, nullptr));
    // The flag to ignore marks comes before the filtering set: the acute is in the set and is
    // still ignored.
    EXPECT_TRUE(segment.IgnoreGlyph(1, IgnoreMarks, nullptr, &acute));
    EXPECT_TRUE(segment.IgnoreGlyph(0, IgnoreBaseGlyphs, nullptr, nullptr));
    EXPECT_FALSE(segment.IgnoreGlyph(0, IgnoreLigatures | IgnoreMarks, nullptr, nullptr));
    EXPECT_EQ(segment.GetNextCompGlyph(0, IgnoreMarks, nullptr, nullptr), -1);
    // The search begins before index 2, so the grave there is not tested itself; the acute belongs
    // to the attachment class and is returned.
    EXPECT_EQ(segment.GetPrevCompGlyph(2, 0, &acute, nullptr), 1);
}

TEST_F(LookupApply, SequenceMarksAndInputCounts) {
    TScriptSegment& segment = Segment(u"abcdefab");
    segment.ResetSequence();
    for (int i : {0, 3, 4, 7})
        segment.InSequence(i);
    // SequenceIndex maps a position in the sequence, counted from 0, to a glyph index. The marks
    // at 0, 3, 4 and 7 put 4 at position 2, and position 4 is past the end.
    EXPECT_EQ(segment.SequenceIndex(2), 4);
    EXPECT_EQ(segment.SequenceIndex(4), -1);
    EXPECT_TRUE(segment.ValidInputCount(3));
    // The range length caps the input: three glyphs were accepted before and are refused now,
    // while two still fit.
    segment.OperateRangeLength = 2;
    EXPECT_FALSE(segment.ValidInputCount(3));
    EXPECT_TRUE(segment.ValidInputCount(2));
    EXPECT_FALSE(segment.ValidInputCountExact(1));
    EXPECT_FALSE(segment.ValidInputCount(0));
}

TEST_F(LookupApply, PositioningStoresTextAndValues) {
    TScriptSegment& segment = Segment(u"ab\u0301");
    // No lookup is walked here, so the lookup and subtable nodes are opened by hand; without them
    // the Store calls would have nowhere to record their actions.
    segment.DebugData()->StoreLookup(nullptr, -1);
    segment.DebugData()->StoreLookupSub(nullptr);
    segment.StorePair(0, 1, nullptr, segment[0]->Glyph(), segment[1]->Glyph(), {0, 0, -40, 0}, {}, false);
    EXPECT_EQ(segment[0]->XAdvance, -40);
    EXPECT_EQ(segment[1]->PlacementGlyphAdjkPos, segment[0]);
    EXPECT_EQ(segment[1]->LastAction()->DisplayName(), "Index 0 1 : a b -> kern value (-40)");
    EXPECT_EQ(segment.RunIndex(), 0);
    // This call, with a value for the second glyph and true as its last argument, moves the run
    // index to 1. The pair before it left the index at 0.
    segment.StorePair(0, 1, nullptr, segment[0]->Glyph(), segment[1]->Glyph(), {5, 0, 0, 0}, {0, 0, 7, 0}, true);
    EXPECT_EQ(segment[0]->LastAction()->DisplayName(), "Index 0 1 : a b -> xy (5, 0) wh (7, 0)");
    EXPECT_EQ(segment.RunIndex(), 1);
    // An empty value still leaves an action in the trace, with a text saying that nothing changed.
    segment.StoreSingle(1, nullptr, segment[1]->Glyph(), {});
    EXPECT_EQ(segment[1]->LastAction()->DisplayName(), "Index 1 : b -> no change");

    TOTGPOSAnchor base, mark;
    // The mark moves by base anchor minus mark anchor: 250 - (-120) = 370 across and 700 - 500 =
    // 200 up.
    base.SetCoords(250, 700);
    mark.SetCoords(-120, 500);
    segment.StoreMark(1, 2, nullptr, nullptr, segment[1]->Glyph(), segment[2]->Glyph(), 0, &base, &mark, false, false);
    EXPECT_EQ(segment[2]->PlacementGlyphMarkPos, segment[1]);
    EXPECT_EQ(segment[2]->XPlacementMrk, 370);
    EXPECT_EQ(segment[2]->YPlacement, 200);
    EXPECT_EQ(segment[2]->LastAction()->DisplayName(), "Index 1 2 : b acute -> (370, 200)");
    // A missing mark anchor is accepted and recorded as NULL. The component number 1 appears in
    // the text, whereas 0 in the call before was left out.
    segment.StoreMark(1, 2, nullptr, nullptr, segment[1]->Glyph(), segment[2]->Glyph(), 1, &base, nullptr, false, false);
    EXPECT_EQ(segment[2]->LastAction()->DisplayName(), "Index 1 2 : b acute (ligComp 1) -> (NULL)");
    EXPECT_EQ(segment[1]->Actions().size(), 5u); // two pairs, a single and two marks
}

TEST_F(LookupApply, WithoutSubtableNodeTheChangeIsMadeButNotRecorded) {
    TScriptSegment& segment = Segment(u"ab");
    // Segment only stored a feature, so the trace has no subtable to hold the action. The glyph is
    // replaced all the same, and the trace gets an error line instead.
    segment.StoreSubstitutionSingle(0, nullptr, segment[0]->Glyph(), font.Glyph("x"));
    EXPECT_EQ(Names(segment), "x b");
    EXPECT_TRUE(segment[0]->Actions().empty());
    EXPECT_NE(Trace(run).find("Error: Failed to store substitution"), std::string::npos);
}

TEST_F(LookupApply, OutOfTimeRaises) {
    auto* lookup = font.AddLookup<TFakeLookup<11>>([](TScriptSegment&, int, int) { return false; });
    TScriptSegment& segment = Segment(u"ab");
    // Prepares the run again with a limit of 1, and the loop below then waits for 5 ticks, so the
    // time is already used up when the lookup starts.
    run.Prepare(1);
    const uint64_t start = platform::TickCount64();
    while (platform::TickCount64() - start < 5) {
    }
    try {
        // The callback changes nothing and reports no match, so the exception has to come from the
        // walk itself.
        lookup->ApplyToRunFull(&segment, 0);
        FAIL() << "no exception";
    } catch (const EShapingEngineException& e) {
        EXPECT_STREQ(e.what(), "Shaping engine out of time");
    }
}

TEST_F(LookupApply, RandomFeatureAsksForRandomAlternates) {
    int alternate = 0;
    auto* lookup = font.AddLookup<TFakeLookup<13>>([&](TScriptSegment&, int, int aAlternate) {
        alternate = aAlternate;
        return false;
    });
    TScriptSegment& segment = Segment(u"a");
    // Called directly because Walk passes 0 as the alternate. The 3 reaches the callback unchanged
    // under the liga feature.
    lookup->ApplyToRunFull(&segment, 3);
    EXPECT_EQ(alternate, 3);
    // The feature last stored in the trace decides: once it is rand, the same call hands the
    // callback -1 in place of 3.
    segment.DebugData()->StoreFeature(font.FeatureSet->AddFeature("rand", false));
    lookup->ApplyToRunFull(&segment, 3);
    EXPECT_EQ(alternate, -1);
}

} // namespace
