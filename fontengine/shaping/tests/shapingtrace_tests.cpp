/*
 * Checks the debug tree that a shaping run records: the text and icon of its nodes, the node a new
 * record lands under, the break point states and the removal of empty nodes. Most tests call the
 * Store methods by hand on the first segment's trace, in the order in which the nodes nest:
 * feature, lookup, subtable, then substitution or rule. The tree is read back node by node, or as
 * the indented text that Trace(run) returns.
 */
#include "shapingfixture.h"

#include <gtest/gtest.h>

using namespace fontengine;
using namespace shapingtest;

namespace {

// Gives each test a run over a three-glyph font with the text ab. The glyph x is mapped but not in
// the text, so it can stand as the result of a substitution.
class ShapingTrace : public ::testing::Test {
protected:
    ShapingTrace() {
        font.AddGlyph("a", 'a');
        font.AddGlyph("b", 'b');
        font.AddGlyph("x", 'x');
        run.ClearAndInit(false, true);
        run.AddString(u"ab");
        run.Prepare(0);
        trace = run[0]->DebugData();
    }

    TShapingFont font;
    // Declared after font because it is built from the address of font.Font; it is therefore also
    // destroyed first.
    TGlyphRun run{&font.Font};
    // Taken from the first segment once the text is in. After another ClearAndInit the new tree
    // has to be reached through run[0] again.
    TOTLFDebugData* trace = nullptr;
};

TEST_F(ShapingTrace, DisplayNames) {
    auto* script = font.FeatureSet->AddScript("latn");
    auto* language = font.FeatureSet->AddLanguage(script, "TRK ");
    auto* liga = font.FeatureSet->AddFeature("liga", false);
    // The lookup is only recorded here, not applied, so it needs no callback. Its type 14 gives
    // both the word Ligature and the icon expected below.
    auto* lookup = font.AddLookup<TFakeLookup<14>>(nullptr);
    lookup->Name = "ligatures";
    auto* sub = lookup->SubTables()[0];
    // Gets no StoreScriptLanguage call, so it shows the text of a cluster without layout features.
    TOTLFDebugData empty(&run, run.DebugRoot());

    trace->StoreScriptLanguage(script, language, "latn");
    trace->StoreFeature(liga);
    trace->StoreLookup(lookup, -1);
    trace->StoreLookupSub(sub);
    auto* substitution = trace->StoreSubstitution(nullptr, font.Glyph("a"), font.Glyph("x"), "a", "x", 0);
    auto* single = trace->StoreSingle(nullptr, font.Glyph("a"), "kern value (5)", 0);
    auto* pair = trace->StorePair(nullptr, font.Glyph("a"), font.Glyph("b"), "no change", 0, 1);
    // The 2 comes out as ligComp 2, and the last two numbers as the glyph indexes 0 1.
    auto* mark = trace->StoreMark(nullptr, nullptr, nullptr, font.Glyph("a"), font.Glyph("b"), 2, "(1, 2)", 0, 1);
    // Recording the same lookup with another index makes a second node: -1 adds nothing to the
    // name, 3 adds (SequenceIndex = 3). The substitution stays under the first node, which the
    // table therefore reaches through its parents.
    trace->StoreLookup(lookup, 3);
    auto* warning = trace->CurrentNode()->StoreInformation("careful", dmtWarning, false);

    struct Case {
        const TOTLFDebugBase* Node;
        std::string Name;
        int Icon;
    } cases[] = {
        {run.DebugRoot(), "Glyph Run", -1},
        {trace, "Cluster: latn - using features from " + script->DisplayName() + " " + language->DisplayName(),
         LayoutImageIndex(1)},
        {&empty, "Cluster:  - no OpenType layout features available.", LayoutImageIndex(1)},
        {trace->LastFeature(), liga->DisplayName(), LayoutImageIndex(2)},
        {substitution->Parent()->Parent(), "ligatures (Ligature)", LookupTypeImageIndex(14)},
        {trace->LastLookup(), "ligatures (Ligature) (SequenceIndex = 3)", LookupTypeImageIndex(14)},
        {substitution->Parent(), sub->DisplayName(), -1},
        {substitution, "Index 0 : a -> x", -1},
        {single, "Index 0 : a -> kern value (5)", -1},
        {pair, "Index 0 1 : a b -> no change", -1},
        {mark, "Index 0 1 : a b (ligComp 2) -> (1, 2)", -1},
        {warning, "Warning: careful", 158},
    };
    for (const auto& c : cases) {
        // Ends the test on a null node, since the next checks dereference it.
        ASSERT_NE(c.Node, nullptr) << c.Name;
        EXPECT_EQ(c.Node->DisplayName(), c.Name);
        EXPECT_EQ(c.Node->GetIcon(), c.Icon) << c.Name;
    }
    EXPECT_EQ(trace->GetCurrentFeatureTag(), TOpenTypeFeatureTagRec("liga"));
}

TEST_F(ShapingTrace, CurrentNodesFollowTheCalls) {
    auto* liga = font.FeatureSet->AddFeature("liga", false);
    auto* lookup = font.AddLookup<TFakeLookup<15>>(nullptr);
    auto* sub = lookup->SubTables()[0];

    trace->StoreError("too early"); // before any feature: on the segment node
    EXPECT_EQ(trace->Child(trace->Count() - 1)->DisplayName(), "Error: too early");

    trace->StoreFeature(liga);
    trace->StoreFeature(liga); // the same feature: one node
    trace->StoreLookup(lookup, -1);
    trace->StoreLookup(lookup, -1);
    trace->StoreLookupSub(sub);
    // One child is the early error, the other the single node for both liga calls.
    EXPECT_EQ(trace->Count(), 2);
    EXPECT_EQ(trace->LastFeature()->Count(), 1);

    // A rule inside a rule: ending the inner one makes the outer one current again.
    trace->StoreBeginContextRule(nullptr);
    // Kept in a local because LastContextRule moves on once the inner rule begins.
    TOTLFDebugContextRule* outer = trace->LastContextRule();
    trace->StoreRuleMatch("outer match");
    trace->StoreLookup(lookup, 0);
    // Gives the outer rule a current subtable, which becomes the parent of the inner rule.
    trace->StoreLookupSub(sub);
    trace->StoreBeginContextRuleRev();
    TOTLFDebugContextRule* inner = trace->LastContextRule();
    EXPECT_TRUE(inner->FromReverse());
    EXPECT_EQ(inner->Parent(), outer->LastLookupSub);
    trace->StoreRuleMatch("inner match");
    trace->StoreEndContextRule();
    EXPECT_EQ(trace->LastContextRule(), outer);
    trace->StoreWarning("in the rule"); // goes to the rule's last subtable
    EXPECT_EQ(outer->LastLookupSub->Child(outer->LastLookupSub->Count() - 1)->DisplayName(), "Warning: in the rule");
    trace->StoreEndContextRule();
    EXPECT_EQ(trace->LastContextRule(), nullptr);
    // With no rule open a match has no place to go, so an error is stored on the last subtable
    // instead.
    trace->StoreRuleMatch("no rule");
    EXPECT_EQ(trace->LastLookupSub()->Child(trace->LastLookupSub()->Count() - 1)->DisplayName(),
              "Error: Failed to store substitution");

    // Both texts must end up under one Normalization heading, while the invalid marks get a
    // heading of their own.
    trace->StoreNormalization("one");
    trace->StoreNormalization("two");
    trace->StoreInvalidCombiningMarks("three");
    const std::string text = Trace(run);
    EXPECT_NE(text.find("  Normalization\n      one\n      two\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Invalid mark combinations\n      three\n"), std::string::npos) << text;
}

TEST_F(ShapingTrace, BreakPointStopsEveryLookup) {
    auto* liga = font.FeatureSet->AddFeature("liga", false);
    // Turns whichever glyph it is applied to into x and stores the substitution itself, so the
    // glyph names show how far the lookup got.
    auto* lookup = font.AddLookup<TFakeLookup<11>>([&](TScriptSegment& s, int i, int) {
        s.StoreSubstitutionSingle(i, nullptr, s[i]->Glyph(), font.Glyph("x"));
        return true;
    });
    for (int breakPoint : {0, -1}) {
        // The lookup changes the glyphs, so each pass starts from a fresh run.
        run.ClearAndInit(true);
        run.SetBreakPoint(breakPoint);
        run.AddString(u"ab");
        run.Prepare(0);
        TScriptSegment& segment = *run[0];
        segment.DebugData()->Start();
        segment.DebugData()->StoreFeature(liga);
        segment.DebugData()->StoreLookup(lookup, -1);
        lookup->ApplyToRunFull(&segment, 0);
        // Break point 0 stops the lookup before its first substitution and leaves a b; -1 sets no
        // break point, so both glyphs become x.
        EXPECT_EQ(Names(segment), breakPoint == 0 ? "a b" : "x x") << breakPoint;
        EXPECT_EQ(segment.DebugData()->BreakPointState(), breakPoint == 0 ? bpsIgnored : bpsNone);
    }
    // The run of the -1 pass is still in place with its two substitutions. Moving the break point
    // to 2 changes the states without applying the lookup again.
    run.SetBreakPoint(2);
    EXPECT_EQ(run.DebugRoot()->BreakPointState(), bpsProcessed);
    EXPECT_EQ(run[0]->DebugData()->BreakPointState(), bpsAtBreakPoint);
}

TEST_F(ShapingTrace, GlyphRecords) {
    run[0]->StoreGlyphNames("Input", true);
    run.StoreExtendedGlyphInfo();
    EXPECT_EQ(trace->Child(0)->DisplayName(), "Input: /a/b");
    EXPECT_EQ(trace->Child(1)->DisplayName(),
              "0 a glyphtype: Base pos(0.00, 0.00) lsb: 0 aw: 500 xy(0, 0) wh(0, 0)");
    EXPECT_EQ(trace->Child(2)->DisplayName(), "LigatureIndex: 0 ComponentIndex: 0");
    EXPECT_EQ(run[0]->Get(1)->PositioningToText(), "b (Base) :xy (0, 0) wh (0, 0)");

    run.ClearAndInit(false, true);
    // The font has no glyph for q: the first list shows the character's name, the second the
    // .notdef glyph it was given.
    run.AddString(u"q");
    run[0]->StoreGlyphNames("Input", true);
    run[0]->StoreGlyphNames("Output", false);
    EXPECT_EQ(run[0]->DebugData()->Child(0)->DisplayName(), "Input: /q");
    EXPECT_EQ(run[0]->DebugData()->Child(1)->DisplayName(), "Output: /.notdef");

    TOTLFDebugActionList actions;
    actions.push_back(nullptr);
    actions.clear();
    EXPECT_FALSE(actions.Involve(trace));
}

} // namespace

namespace {

TEST_F(ShapingTrace, RemovingUnusedNodesForgetsTheCurrentOnes) {
    auto* liga = font.FeatureSet->AddFeature("liga", false);
    auto* kern = font.FeatureSet->AddFeature("kern", false);
    auto* lookup = font.AddLookup<TFakeLookup<11>>(nullptr);
    trace->StoreFeature(liga);
    trace->StoreLookup(lookup, -1);
    trace->StoreFeature(kern);
    trace->StoreNormalization("kept");
    trace->StoreFeature(liga);
    // The liga node goes although it holds a lookup, because nothing was recorded under that
    // lookup.
    run.DebugRoot()->RemoveUnused();
    EXPECT_EQ(trace->Count(), 1); // only the normalisation node had content
    EXPECT_EQ(trace->LastFeature(), nullptr);
    trace->StoreFeature(liga); // must not touch a removed node
    trace->StoreNormalization("again");
    // The text again joins the surviving Normalization node, so it is printed before liga although
    // it was stored after it.
    EXPECT_EQ(Trace(run), "Glyph Run\n  Cluster:  - no OpenType layout features available.\n    Normalization\n"
                          "      kept\n      again\n    " +
                              liga->DisplayName() + "\n");
}

} // namespace
