// The contextual lookups read from the fontTools fixture tests/data/context.ttf and from crafted
// subtables: the rules each format gives, shaping with nested lookups and lookup flags, the trace,
// writing and reading back, reverse chaining, extension lookups and hostile input.
#include "contexttestutil.h"

#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/model/warningcollector.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/gposchainedcontext.h"
#include "fontengine/shaping/gsubchainedcontext.h"
#include "fontengine/shaping/gsubcontext.h"

#include <chrono>
#include <cstdio>
#include <fstream>

using namespace fontengine;
using namespace shapingtest;
using namespace contexttest;
using readertest::Be16;

namespace {

class ContextLookups : public ::testing::Test {
protected:
    ContextLookups() {
        AddFixtureGlyphs(font);
        for (const char* tag : {"latn", "DFLT"})
            font.FeatureSet->AddScript(tag)->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    }

    void ReadFixture() {
        auto& tables = FixtureFile().Tables;
        TGDEFOpenTypeFeatureSetReader(Set()).LoadFromBytes(tables["GDEF"]);
        TGSUBOpenTypeFeatureSetReader(Set()).LoadFromBytes(tables["GSUB"]);
        TGPOSOpenTypeFeatureSetReader(Set()).LoadFromBytes(tables["GPOS"]);
    }
    TOpenTypeFeatureSet* Set() { return font.FeatureSet.get(); }
    TAbstractFeatureSetLookup* Lookup(int aIndex) { return Set()->Lookups()[aIndex]; }
    TAbstractContextBaseLookupSub& Sub(int aLookup, int aSub = 0) {
        return dynamic_cast<TAbstractContextBaseLookupSub&>(*Lookup(aLookup)->SubTables()[aSub]);
    }

    // Glyph names as "a b c" from text with "'" for the acute and "`" for the grave.
    TScriptSegment& Segment(const std::string& aText) {
        std::u16string text;
        for (char c : aText)
            text += c == '\'' ? u'\u0301' : c == '`' ? u'\u0300' : char16_t(c);
        run.ClearAndInit(false);
        run.AddString(text);
        run.Prepare(0);
        return *run[0];
    }
    std::string ApplyLookup(int aLookup, const std::string& aText) {
        TScriptSegment& segment = Segment(aText);
        segment.DebugData()->StoreFeature(Set()->AddFeature("calt", false));
        segment.DebugData()->StoreLookup(Lookup(aLookup), -1);
        Lookup(aLookup)->ApplyToRunFull(&segment, 0);
        return Names(segment);
    }
    std::string ShapeFeatures(const std::string& aText, std::initializer_list<const char*> aTags) {
        TScriptSegment& segment = Segment(aText);
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aTags)
            tags.AddFeature(tag);
        ApplyToRun(*Set(), segment, tags, 0, false);
        return Names(segment);
    }

    TContextRegistration registration;
    TShapingFont font;
    TGlyphRun run{&font.Font};
};

// The fixture's lookups in order: 0 ALT, 1 LIG, 2 F1, 3 F3, 4 F2, 5 SKIP, 6 FILTER, 7 CLIG, 8 REV,
// 9 EXT (GSUB), 10 the single substitution that REV reads into; 11 KERN, 12 PCHAIN (GPOS).
TEST_F(ContextLookups, ChainedFormatsReadIntoRules) {
    ReadFixture();
    ASSERT_EQ(Set()->Lookups().Count(), 13);
    EXPECT_EQ(Lookup(2)->LookupTypeDescription(), "ChainingContext");
    EXPECT_EQ(Lookup(12)->LookupTypeDescription(), "ChainedContextPositioning");
    EXPECT_NE(dynamic_cast<TGPOSChainedContextLookup*>(Lookup(12)), nullptr);
    // Format 1: one-glyph classes, sets in coverage order.
    EXPECT_EQ(RulesText(Sub(2)), "bt(x) in(a b) la() [0>L0 1>L0]; bt(x) in(a) la() [0>L0]; bt(y) in(b) la(c) [0>L0]; "
                                 "bt() in(c d) la(e) [0>L0 1>L0]");
    // Format 3: coverages become classes.
    EXPECT_EQ(RulesText(Sub(3)), "bt(x|y) in(a|b c|d) la(e|z) [0>L0 1>L0]");
    // Format 2: class numbers through the ClassDefs, the rules in class set order.
    EXPECT_EQ(RulesText(Sub(4)), "bt(x|y|z) in(a|b|c|d) la(x|y|z) [0>L0]; bt() in(a|b|c|d) la(x|y|z x|y|z) [0>L0]; "
                                 "bt(x|y|z x|y|z) in(a|b|c|d) la() [0>L0]; bt(e) in(a|b|c|d) la() [0>L0]; "
                                 "bt() in(a|b|c|d) la(e e) [0>L0]");
    EXPECT_EQ(Lookup(5)->Flags(), IgnoreMarks);
    EXPECT_EQ(RulesText(Sub(7)), "bt(z) in(f i) la(x) [0>L1]");
    EXPECT_EQ(RulesText(Sub(12)), "bt(x) in(a) la(b) [0>L11]");
    EXPECT_EQ(RulesText(Sub(12, 1)), "bt(y) in(a|b) la() [0>L11]");
    EXPECT_EQ(Sub(3).GetMaxContext(), 3);
}

TEST_F(ContextLookups, ShapingMatchesTheReferenceShaper) {
    ReadFixture();
    // The expected glyphs are hb-shape's for the calt feature alone.
    const std::pair<const char*, const char*> cases[] = {
        {"xab", "x a.alt b.alt"}, {"xa", "x a.alt"},     {"ybc", "y b.alt c"},   {"cde", "c.alt d.alt e"},
        {"xbcz", "x b.alt c.alt z"}, {"xadz", "x a.alt d z"}, {"axx", "a.alt x x"}, {"bxy", "b.alt x y"},
        {"xyb", "x y b.alt"},     {"eb", "e b.alt"},     {"aee", "a.alt e e"},   {"zfix", "z f_i x"},
        {"aax", "a a x"},         {"za", "z a"},
    };
    for (auto& [text, expected] : cases)
        EXPECT_EQ(ShapeFeatures(text, {"calt"}), expected) << text;
}

TEST_F(ContextLookups, LookupFlagsSkipMarksAndFilterSets) {
    ReadFixture();
    // SKIP (IgnoreMarks): e a b with a mark between them.
    EXPECT_EQ(ApplyLookup(5, "ea'b"), "e a.alt acute b");
    EXPECT_EQ(ApplyLookup(5, "eab"), "e a.alt b");
    // FILTER (mark filtering set {grave}): the acute is skipped, the grave takes part.
    EXPECT_EQ(ApplyLookup(6, "eb'c"), "e b.alt acute c");
    EXPECT_EQ(ApplyLookup(6, "eb`c"), "e b grave c");
}

TEST_F(ContextLookups, RecordsApplyAtTheirSequenceInRuleOrderAndTrace) {
    ReadFixture();
    EXPECT_EQ(ApplyLookup(2, "xab"), "x a.alt b.alt");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"single 1", "single 2"}));
    const std::string trace = Trace(run);
    EXPECT_NE(trace.find("Match index 1 : BackTrack: x Input: a b"), std::string::npos) << trace;
    // Rules of the subtable are tried in order; the first rule (c d e) is tried and fails first.
    EXPECT_LT(trace.find("Rule"), trace.find("Match index 1")) << trace;
    Calls().clear();
    // The ligature record of CLIG sees the operate range of the rule's input.
    EXPECT_EQ(ApplyLookup(7, "zfix"), "z f_i x");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"liga 1"}));
    EXPECT_NE(Trace(run).find("Match index 1 : BackTrack: z Input: f i LookAhead: x"), std::string::npos);
    // GPOS: the nested positioning applies at the input glyph.
    Calls().clear();
    EXPECT_EQ(ApplyLookup(12, "xab"), "x a b");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pos 1"}));
    EXPECT_EQ(run[0]->Get(1)->XAdvance, 50);
}

} // namespace
