// The contextual lookups read from the fontTools fixture tests/data/context.ttf and from crafted
// subtables: the rules each format gives, shaping with nested lookups and lookup flags, the trace,
// writing and reading back, reverse chaining, extension lookups and hostile input.
#include "contexttestutil.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/readers/readerlookups.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/gposchainedcontext.h"
#include "fontengine/shaping/gsubchainedcontext.h"
#include "fontengine/shaping/gsubcontext.h"
#include "foundation/testing/childoutput.h"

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
        run.ClearAndInit(false, true);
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
    EXPECT_EQ(RulesText(Sub(2)),
              "bt(x) in(a b) la() [0>L0 1>L0]; bt(x) in(a) la() [0>L0]; bt(y) in(b) la(c) [0>L0]; "
              "bt() in(c d) la(e) [0>L0 1>L0]");
    // Format 3: coverages become classes.
    EXPECT_EQ(RulesText(Sub(3)), "bt(x|y) in(a|b c|d) la(e|z) [0>L0 1>L0]");
    // Format 2: class numbers through the ClassDefs, the rules in class set order.
    EXPECT_EQ(RulesText(Sub(4)),
              "bt(x|y|z) in(a|b|c|d) la(x|y|z) [0>L0]; bt() in(a|b|c|d) la(x|y|z x|y|z) [0>L0]; "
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
        {"xab", "x a.alt b.alt"},
        {"xa", "x a.alt"},
        {"ybc", "y b.alt c"},
        {"cde", "c.alt d.alt e"},
        {"xbcz", "x b.alt c.alt z"},
        {"xadz", "x a.alt d z"},
        {"axx", "a.alt x x"},
        {"bxy", "b.alt x y"},
        {"xyb", "x y b.alt"},
        {"eb", "e b.alt"},
        {"aee", "a.alt e e"},
        {"zfix", "z f_i x"},
        {"aax", "a a x"},
        {"za", "z a"},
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

namespace {

std::string Written(TAbstractFeatureSetLookupSub& aSub) {
    foundation::TMemoryStream stream;
    aSub.SaveToFontStream(stream, nullptr);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// SingleSubst format 2 of a fake single substitution's pairs.
std::string WrittenSingle(const TFakeSingleSub& aSub) {
    readertest::TTableBuilder b;
    b.U16(2);
    const size_t coverage = b.Slot16();
    b.U16(uint32_t(aSub.Pairs.size()));
    for (auto& pair : aSub.Pairs)
        b.U16(uint32_t(pair.second));
    b.Here16(coverage, 0);
    b.U16(1).U16(uint32_t(aSub.Pairs.size()));
    for (auto& pair : aSub.Pairs)
        b.U16(uint32_t(pair.first));
    return b.Bytes();
}

// Writes a table through fontTools and answers its lines "lookup type format".
std::string DecompiledByFontTools(const char* aTag, const std::string& aTable) {
    const std::string path = ::testing::TempDir() + "context_written_" + aTag + ".bin";
    std::ofstream(path, std::ios::binary) << aTable;
    const std::string command = "/usr/bin/python3 " FONTENGINE_SHAPING_DIR
                                "/tests/data/decompile_layout.py " FONTENGINE_SHAPING_DIR
                                "/tests/data/context.ttf " +
                                std::string(aTag) + " " + path + " 2>&1";
    return testutil::RunShell(command);
}

} // namespace

TEST_F(ContextLookups, WrittenTablesReadBackEqualAndDecompile) {
    ReadFixture();
    Set()->UpdateIds();
    // Before saving: splits, then the reverse chaining flattens its records.
    Set()->Lookups().SplitSubTables();
    dynamic_cast<TGSUBRevChainingContextLookup&>(*Lookup(8)).SaveToInternalStream();

    readertest::TTablePlan gsub, gpos;
    std::vector<std::string> expected;
    for (int i = 0; i < Set()->Lookups().Count(); ++i) {
        TAbstractFeatureSetLookup* lookup = Lookup(i);
        readertest::TLookupPlan plan;
        plan.Flags = lookup->Flags();
        for (auto* sub : lookup->SubTables()) {
            if (auto* single = dynamic_cast<TFakeSingleSub*>(sub))
                plan.SubTables.push_back(WrittenSingle(*single));
            else if (dynamic_cast<TFakeLigatureSub*>(sub))
                plan.SubTables.push_back(Be16({1, 6, 0, 1, 0}));
            else if (dynamic_cast<TFakeSinglePosSub*>(sub))
                plan.SubTables.push_back(Be16({1, 8, 4, 50, 1, 1, 1}));
            else
                plan.SubTables.push_back(Written(*sub));
        }
        plan.Type = lookup->IsGPOS() ? GPOSLookupTypeNumber(lookup->GetLookupType())
                                     : GSUBLookupTypeNumber(lookup->GetLookupType());
        (lookup->IsGPOS() ? gpos : gsub).Lookups.push_back(plan);
        std::string text;
        for (auto* sub : lookup->SubTables())
            if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub))
                text += RulesText(*context) + "\n";
        expected.push_back(text);
    }
    // The positioning lookups count from 0 in their own table.
    Lookup(11)->SetId234(0);
    gpos.Lookups[1].SubTables = {Written(*Lookup(12)->SubTables()[0]), Written(*Lookup(12)->SubTables()[1])};

    const std::string gsubBytes = readertest::BuildTable(gsub), gposBytes = readertest::BuildTable(gpos);
    // fontTools shows no format for single and ligature substitution; the extension's rules of
    // single glyphs are written in format 1.
    EXPECT_EQ(DecompiledByFontTools("GSUB", gsubBytes), "0 1 0\n1 4 0\n2 6 1\n3 6 3\n4 6 2\n5 6 1\n6 6 1\n"
                                                        "7 6 1\n8 8 1\n9 6 1\n9 6 1\n10 1 0\n");
    EXPECT_EQ(DecompiledByFontTools("GPOS", gposBytes), "0 1 1\n1 8 1\n1 8 3\n");

    TShapingFont again;
    AddFixtureGlyphs(again);
    TGDEFOpenTypeFeatureSetReader(again.FeatureSet.get()).LoadFromBytes(FixtureFile().Tables["GDEF"]);
    TGSUBOpenTypeFeatureSetReader(again.FeatureSet.get()).LoadFromBytes(gsubBytes);
    auto& lookups = again.FeatureSet->Lookups();
    ASSERT_EQ(lookups.Count(), 12); // REV's pairs read into a new single substitution
    for (int i = 0; i < 11; ++i) {
        std::string text;
        for (auto* sub : lookups[i]->SubTables())
            if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub))
                text += RulesText(*context) + "\n";
        EXPECT_EQ(text, expected[size_t(i)]) << "lookup " << i;
        EXPECT_EQ(lookups[i]->Flags(), Lookup(i)->Flags());
        EXPECT_EQ(lookups[i]->SubTables().Count(), Lookup(i)->SubTables().Count());
    }
    TGPOSOpenTypeFeatureSetReader(again.FeatureSet.get()).LoadFromBytes(gposBytes);
    ASSERT_EQ(lookups.Count(), 14);
    std::string positioning;
    for (auto* sub : lookups[13]->SubTables())
        positioning += RulesText(dynamic_cast<TAbstractContextBaseLookupSub&>(*sub)) + "\n";
    EXPECT_EQ(positioning, "bt(x) in(a) la(b) [0>L12]\nbt(y) in(a|b) la() [0>L12]\n");
    auto& rev = dynamic_cast<TGSUBRevChainingContextLookupSub&>(*lookups[8]->SubTables()[0]);
    EXPECT_EQ(ListText(rev.Rule().LookAhead()), "x");
    EXPECT_EQ(static_cast<TFakeSingleSub*>(lookups[11]->SubTables()[0])->Pairs,
              (std::vector<std::pair<int, int>>{{1, 11}, {2, 12}}));
}

namespace {

// A class from "a|b" ("*" is class 0).
TGlyphClass* MakeClass(TShapingFont& aFont, const std::string& aText) {
    auto& classes = aFont.FeatureSet->GlyphClasses();
    if (aText == "*") return classes.Class0();
    std::vector<std::string> names;
    for (size_t from = 0;;) {
        const size_t bar = aText.find('|', from);
        names.push_back(aText.substr(from, bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    if (names.size() == 1) return classes.ForceByGlyph(aFont.Glyph(names[0]));
    auto* cls = new TGlyphClass(aFont.FeatureSet.get(), gcsFont);
    for (auto& name : names)
        cls->Glyphs().push_back(aFont.Glyph(name));
    classes.ForceByClass(cls);
    return cls;
}

TContextRule* AddRule(TShapingFont& aFont, TAbstractContextBaseLookupSub& aSub,
                      std::vector<std::string> aBackTrack, std::vector<std::string> aInput,
                      std::vector<std::string> aLookAhead, TAbstractFeatureSetLookup* aTarget) {
    auto* rule = new TContextRule(aFont.FeatureSet.get());
    aSub.Rules().Add(rule);
    for (auto& text : aBackTrack)
        rule->BackTrack().Add(MakeClass(aFont, text));
    for (auto& text : aInput)
        rule->Input().Add(MakeClass(aFont, text));
    for (auto& text : aLookAhead)
        rule->LookAhead().Add(MakeClass(aFont, text));
    rule->SubstTables().Add(aTarget, 0);
    return rule;
}

} // namespace

TEST_F(ContextLookups, WriterChoosesItsFormatFromTheRules) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<std::vector<std::string>>> Rules; // backtrack, input, lookahead
        int Format;
    };
    const TCase cases[] = {
        {"single glyphs", {{{"x"}, {"a", "b"}, {}}, {{}, {"c"}, {"e"}}}, 1},
        {"one rule of classes", {{{"x|y"}, {"a|b"}, {"e"}}}, 3},
        {"two rules of classes", {{{}, {"a|b"}, {"x|y"}}, {{}, {"c|d"}, {"x|y"}}}, 2},
        {"class 0 first", {{{}, {"*"}, {"x"}}}, 2},
        {"class 0 in the lookahead of single glyphs", {{{}, {"a"}, {"*"}}}, 2},
    };
    auto* target = font.AddLookup<TFakeLookup<11>>(nullptr);
    for (auto& test : cases) {
        auto* lookup = new TGSUBChainedContextLookup(Set());
        Set()->Lookups().Add(lookup);
        auto& sub = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
        for (auto& rule : test.Rules)
            AddRule(font, sub, rule[0], rule[1], rule[2], target);
        EXPECT_EQ(sub.WriteFormat(), test.Format) << test.Name;
    }
    // An exclusion class alone makes format 2.
    auto* lookup = new TGSUBChainedContextLookup(Set());
    Set()->Lookups().Add(lookup);
    auto& sub = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
    AddRule(font, sub, {}, {"a"}, {"x"}, target);
    sub.InputExcl().Add(MakeClass(font, "c|d"));
    EXPECT_EQ(sub.WriteFormat(), 2);
}

TEST_F(ContextLookups, FormatOneSortsByFirstGlyphAndFormatTwoKeepsExclusions) {
    auto* target = font.AddLookup<TFakeLookup<11>>(nullptr);
    Set()->UpdateIds();
    auto* lookup = new TGSUBChainedContextLookup(Set());
    Set()->Lookups().Add(lookup);
    auto& sub = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
    AddRule(font, sub, {}, {"c"}, {"x"}, target);
    AddRule(font, sub, {}, {"a"}, {"y"}, target);
    AddRule(font, sub, {}, {"a"}, {"z"}, target);
    Written(sub);
    EXPECT_EQ(RulesText(sub), "bt() in(a) la(y) [0>L0]; bt() in(a) la(z) [0>L0]; bt() in(c) la(x) [0>L0]");

    // Read back through a table: the class that no rule uses stays an exclusion class.
    auto& excl = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
    AddRule(font, excl, {"*"}, {"a|b"}, {"x"}, target);
    excl.InputExcl().Add(MakeClass(font, "c|d"));
    readertest::TTablePlan plan;
    plan.Lookups = {{1, 0, {Be16({1, 6, 0, 1, 0})}}, {6, 0, {Written(excl)}}};
    TShapingFont again;
    AddFixtureGlyphs(again);
    TGSUBOpenTypeFeatureSetReader(again.FeatureSet.get()).LoadFromBytes(readertest::BuildTable(plan));
    ASSERT_EQ(again.FeatureSet->Lookups().Count(), 2);
    auto& read =
        dynamic_cast<TAbstractContextBaseLookupSub&>(*again.FeatureSet->Lookups()[1]->SubTables()[0]);
    EXPECT_EQ(RulesText(read), "bt(*) in(a|b) la(x) [0>L0] excl(/c|d/)");
}

TEST_F(ContextLookups, OverlappingClassesSplitTheSubtable) {
    auto* target = font.AddLookup<TFakeLookup<11>>(nullptr);
    auto* lookup = new TGSUBChainedContextLookup(Set());
    Set()->Lookups().Add(lookup);
    auto& sub = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
    AddRule(font, sub, {}, {"a|b"}, {"x"}, target);
    AddRule(font, sub, {}, {"c"}, {"y"}, target);
    AddRule(font, sub, {}, {"b|c"}, {"z"}, target);
    AddRule(font, sub, {}, {"d"}, {"z"}, target);
    lookup->SplitSubTables();
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_EQ(lookup->SubTables()[0], &sub);
    EXPECT_EQ(RulesText(sub), "bt() in(a|b) la(x) [0>L0]; bt() in(c) la(y) [0>L0]");
    EXPECT_EQ(RulesText(dynamic_cast<TAbstractContextBaseLookupSub&>(*lookup->SubTables()[1])),
              "bt() in(b|c) la(z) [0>L0]; bt() in(d) la(z) [0>L0]");

    // Classes of the first rule that overlap each other split at the second rule.
    auto* other = new TGSUBChainedContextLookup(Set());
    Set()->Lookups().Add(other);
    auto& first = dynamic_cast<TAbstractChainedContextLookupSub&>(*other->AddSubTable());
    AddRule(font, first, {}, {"a|b", "b|c"}, {}, target);
    AddRule(font, first, {}, {"d"}, {}, target);
    other->SplitSubTables();
    ASSERT_EQ(other->SubTables().Count(), 2);
    EXPECT_EQ(first.Rules().Count(), 1);
}

namespace {

using readertest::TTableBuilder;

// Glyph ids of the fixture font.
enum : uint32_t { ga = 1, gb, gc, gd, ge, gf, gi, gx, gy, gz };

// The fixture's ALT as lookup 0: a b c d to their .alt glyphs.
std::string AltSubTable() {
    TFakeSingleSub alt(nullptr, nullptr);
    alt.Pairs = {{1, 11}, {2, 12}, {3, 13}, {4, 14}};
    return WrittenSingle(alt);
}

std::string Coverage(std::initializer_list<uint32_t> aGlyphs) {
    TTableBuilder b;
    b.U16(1).U16(uint32_t(aGlyphs.size()));
    for (uint32_t glyph : aGlyphs)
        b.U16(glyph);
    return b.Bytes();
}

} // namespace

class ContextTables : public ContextLookups {
protected:
    // Reads a GSUB table whose lookup 0 is ALT and lookup 1 of aType holds aSubTables.
    void Read(int aType, std::vector<std::string> aSubTables) {
        readertest::TTablePlan plan;
        plan.Lookups = {{1, 0, {AltSubTable()}}, {aType, 0, std::move(aSubTables)}};
        TGSUBOpenTypeFeatureSetReader(Set()).LoadFromBytes(readertest::BuildTable(plan));
    }
    std::string Rules(int aSub = 0) { return RulesText(Sub(1, aSub)); }
    TWarningCapture warnings;
};

namespace {

// Context substitution subtables (type 5) in formats 1, 2 and 3 over the fixture's ALT.
std::vector<std::string> ContextSubTables() {
    // Format 1 with three coverage glyphs and two rule sets; the second set's offset is 0. A glyph
    // the font lacks becomes glyph 0 and the rule stays.
    TTableBuilder f1;
    f1.U16(1);
    const size_t cov = f1.Slot16();
    f1.U16(2);
    const size_t set0 = f1.Slot16();
    f1.U16(0);
    f1.Here16(cov, 0);
    f1.Raw(Coverage({ga, gb, gc}));
    f1.Here16(set0, 0);
    f1.Raw(Be16({2, 6, 16, /*rule*/ 2, 1, gb, 1, 0, /*rule*/ 2, 0, 999}));
    // Format 2: a and b in class 1, c in class 2; one rule "class 1, class 2" in set 1.
    TTableBuilder f2;
    f2.U16(2);
    const size_t cov2 = f2.Slot16(), classDef = f2.Slot16();
    f2.U16(2).U16(0);
    const size_t set1 = f2.Slot16();
    f2.Here16(cov2, 0);
    f2.Raw(Coverage({ga, gb}));
    f2.Here16(classDef, 0);
    f2.Raw(Be16({1, ga, 3, 1, 1, 2}));
    f2.Here16(set1, 0);
    f2.Raw(Be16({1, 4, 2, 1, 2, 0, 0}));
    // Format 3: x, then a or b; the lookup applies at position 1.
    TTableBuilder f3;
    f3.U16(3).U16(2).U16(1);
    const size_t c0 = f3.Slot16(), c1 = f3.Slot16();
    f3.Raw(Be16({1, 0}));
    f3.Here16(c0, 0);
    f3.Raw(Coverage({gx}));
    f3.Here16(c1, 0);
    f3.Raw(Coverage({ga, gb}));
    return {f1.Bytes(), f2.Bytes(), f3.Bytes()};
}

} // namespace

TEST_F(ContextTables, ContextFormatsReadAndApply) {
    Read(5, ContextSubTables());

    EXPECT_NE(dynamic_cast<TGSUBContextLookup*>(Lookup(1)), nullptr);
    EXPECT_EQ(Lookup(1)->GetLookupType(), 15);
    EXPECT_EQ(Lookup(1)->LookupTypeDescription(), "ChainingContext");
    EXPECT_EQ(Rules(0), "bt() in(a b) la() [1>L0]; bt() in(a .notdef) la() []");
    EXPECT_EQ(Rules(1), "bt() in(a|b c) la() [0>L0]");
    EXPECT_EQ(Rules(2), "bt() in(x a|b) la() [1>L0]");
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "Coverage table count (3) does not match ChainSubRulSetCount (2)");
    EXPECT_EQ(ApplyLookup(1, "ab"), "a b.alt");
    EXPECT_EQ(ApplyLookup(1, "bc"), "b.alt c");
    EXPECT_EQ(ApplyLookup(1, "xb"), "x b.alt");
    EXPECT_EQ(ApplyLookup(1, "cb"), "c b");
}

TEST_F(ContextTables, ContextLookupsFromAFontAreWrittenInChainedForm) {
    // Saved before any copy turns them into chained lookups: the writer gives them the chained
    // type, so each subtable must write its rules in a chained format, not nothing.
    Read(5, ContextSubTables());
    Set()->UpdateIds();
    std::vector<std::string> written;
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        written.push_back(Written(Sub(1, i)));
        EXPECT_FALSE(written.back().empty()) << "subtable " << i;
        expected += Rules(i) + "\n";
    }
    readertest::TTablePlan plan;
    plan.Lookups = {{1, 0, {AltSubTable()}}, {6, 0, written}};
    const std::string table = readertest::BuildTable(plan);
    // The format-2 subtable holds one rule of classes, so it is written in format 3.
    EXPECT_EQ(DecompiledByFontTools("GSUB", table), "0 1 0\n1 6 1\n1 6 3\n1 6 3\n");

    TShapingFont again;
    AddFixtureGlyphs(again);
    TGSUBOpenTypeFeatureSetReader(again.FeatureSet.get()).LoadFromBytes(table);
    ASSERT_EQ(again.FeatureSet->Lookups().Count(), 2);
    std::string read;
    for (auto* sub : again.FeatureSet->Lookups()[1]->SubTables())
        read += RulesText(dynamic_cast<TAbstractContextBaseLookupSub&>(*sub)) + "\n";
    EXPECT_EQ(read, expected);
    // The rules stay with the context subtable.
    EXPECT_EQ(Sub(1, 0).Rules().Count(), 2);
}

TEST_F(ContextTables, BrokenSubtablesAreDroppedAndTheRestKept) {
    // A format-3 subtable of each kind: "a" and lookup 0 at position 0.
    const std::string good[] = {Be16({3, 1, 1, 12, 0, 0, 1, 1, ga}),
                                Be16({3, 0, 1, 16, 0, 1, 0, 0, 1, 1, ga})};
    struct TCase {
        int Type;
        std::string SubTable;
        const char* Message;
    };
    const TCase cases[] = {
        {5, Be16({4}), "Unknown (chaining) context format (4): not supported"},
        {6, Be16({0}), "Unknown (chaining) context format (0): not supported"},
        {5, Be16({2, 8, 0, 0}), "ClassDef table offset is 0 ?"},
        // Format 2 of the context kind naming class 5 of a ClassDef with two classes.
        {5,
         Be16({2, 10, 16, 1, 24, /*coverage*/ 1, 1, ga, /*ClassDef*/ 1, ga, 1, 1, /*set*/ 1, 4, /*rule*/ 2, 0,
               5}),
         "List index out of bounds (5)"},
        // A rule set count that the subtable cannot hold fails before anything is read.
        {6, Be16({1, 6, 0xFFFF}), ""},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.Message);
        font.FeatureSet->Clear(true);
        warnings.Clear();
        Read(test.Type, {test.SubTable, good[test.Type == 6]});
        ASSERT_EQ(Lookup(1)->SubTables().Count(), 1);
        EXPECT_EQ(Rules(), "bt() in(a) la() [0>L0]");
        ASSERT_EQ(warnings.Warnings().size(), 1u);
        EXPECT_NE(warnings.Warnings()[0].find("Failed to load subtable!"), std::string::npos);
        EXPECT_NE(warnings.Warnings()[0].find(test.Message), std::string::npos) << warnings.Warnings()[0];
    }
}

TEST_F(ContextTables, ChainedKindRejectsRulesTheContextKindKeeps) {
    // Format 1: the second rule names glyph 999 in its lookahead and is left out.
    TTableBuilder f1;
    f1.U16(1);
    const size_t cov = f1.Slot16();
    f1.U16(1);
    const size_t set = f1.Slot16();
    f1.Here16(cov, 0);
    f1.Raw(Coverage({ga}));
    f1.Here16(set, 0);
    f1.Raw(Be16({2, 6, 18, /*rule*/ 1, gx, 1, 1, gb, 0, /*rule*/ 0, 1, 1, 999, 0}));
    // Format 2: class 3 is beyond the lookahead ClassDef: that rule is left out; the input
    // ClassDef's class 2 is used by no rule and becomes an exclusion class.
    TTableBuilder f2;
    f2.U16(2);
    const size_t cov2 = f2.Slot16();
    f2.U16(0);
    const size_t inDef = f2.Slot16(), laDef = f2.Slot16();
    f2.U16(2).U16(0);
    const size_t set1 = f2.Slot16();
    f2.Here16(cov2, 0);
    f2.Raw(Coverage({ga}));
    f2.Here16(inDef, 0);
    f2.Raw(Be16({1, ga, 3, 1, 2, 2}));
    f2.Here16(laDef, 0);
    f2.Raw(Be16({1, gx, 1, 1}));
    f2.Here16(set1, 0);
    f2.Raw(Be16({2, 6, 16, /*rule*/ 0, 1, 1, 1, 0, /*rule*/ 0, 1, 1, 3, 0}));
    // Format 3 with an empty lookahead coverage: no rule; the same coverage twice is one class.
    TTableBuilder f3;
    f3.U16(3).U16(0).U16(1);
    const size_t in = f3.Slot16();
    f3.U16(1);
    const size_t la = f3.Slot16();
    f3.U16(0);
    f3.Here16(in, 0);
    f3.Raw(Coverage({ga, gb}));
    f3.Here16(la, 0);
    f3.Raw(Coverage({}));
    TTableBuilder twice;
    twice.U16(3).U16(0).U16(2);
    const size_t t0 = twice.Slot16(), t1 = twice.Slot16();
    twice.U16(0).U16(0);
    twice.Here16(t0, 0);
    twice.Put16(t1, uint32_t(twice.Size()));
    twice.Raw(Coverage({ga, gb}));
    Read(6, {f1.Bytes(), f2.Bytes(), f3.Bytes(), twice.Bytes()});
    ASSERT_EQ(Lookup(1)->SubTables().Count(), 4);
    EXPECT_EQ(Rules(0), "bt(x) in(a) la(b) []");
    EXPECT_EQ(Rules(1), "bt() in(a) la(x) [] excl(/b|c/)");
    EXPECT_EQ(Rules(2), "");
    EXPECT_EQ(Rules(3), "bt() in(a|b a|b) la() []");
    auto& rule = *Sub(1, 3).Rules()[0];
    EXPECT_EQ(rule.Input()[0], rule.Input()[1]);
}

TEST_F(ContextLookups, ReverseChainingSubstitutesFromTheEnd) {
    ReadFixture();
    auto& rev = dynamic_cast<TGSUBRevChainingContextLookupSub&>(*Lookup(8)->SubTables()[0]);
    EXPECT_EQ(Lookup(8)->LookupTypeDescription(), "ReverseChainingContext");
    EXPECT_EQ(rev.Rule().SubstTables()[0]->Table, Lookup(10));
    // Walking from the end: the second a has x after it, the first then has a.alt.
    EXPECT_EQ(ApplyLookup(8, "aax"), "a a.alt x");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"single 1"}));
    EXPECT_NE(Trace(run).find("Match index 1 : Input: a LookAhead: x"), std::string::npos) << Trace(run);
    EXPECT_EQ(ApplyLookup(8, "bx"), "b.alt x");
    EXPECT_EQ(ApplyLookup(8, "cx"), "c x"); // not an input glyph of the single substitution
    EXPECT_EQ(ApplyLookup(8, "a"), "a");    // the lookahead would reach beyond the end

    // Written unprepared, as a font read and saved again is, it writes its records' pairs and
    // keeps the records; prepared, it writes the same bytes, and preparing again loses nothing.
    const std::string unprepared = Written(rev);
    EXPECT_EQ(rev.Rule().SubstTables().Count(), 1);
    dynamic_cast<TGSUBRevChainingContextLookup&>(*Lookup(8)).SaveToInternalStream();
    dynamic_cast<TGSUBRevChainingContextLookup&>(*Lookup(8)).SaveToInternalStream();
    EXPECT_EQ(rev.FlatList(), (std::vector<std::pair<int, int>>{{1, 11}, {2, 12}}));
    EXPECT_EQ(Written(rev), unprepared);
    // Format 1, coverage, no backtrack, one lookahead, the two substitutes, then the coverages.
    EXPECT_EQ(unprepared.substr(0, 2), Be16({1}));
    EXPECT_EQ(unprepared.substr(4, 12).substr(0, 4), Be16({0, 1}));
    EXPECT_EQ(unprepared.substr(10, 6), Be16({2, 11, 12}));
    EXPECT_FALSE(rev.Empty());
    EXPECT_EQ(ApplyLookup(8, "aax"), "a a x");
}

TEST_F(ContextLookups, BeforeASplitReverseChainingLookupsFlattenTheirRecords) {
    ReadFixture();
    auto* rev = dynamic_cast<TGSUBRevChainingContextLookup*>(Lookup(8));
    ASSERT_TRUE(rev);
    // Referenced by a feature, so the split's clean-up keeps it.
    TOpenTypeFeature* feature = Set()->AddFeature(TOpenTypeFeatureTagRec("calt"), false);
    feature->Lookups().Add(rev);
    Set()
        ->AddLanguage(Set()->AddScript(TOpenTypeScriptTag("latn")),
                      TOpenTypeFeatureLanguage::DefaultLanguageTag())
        ->Features()
        .Add(feature);
    PrepareBeforeSplit(*Set());
    ASSERT_TRUE(Set()->Lookups().Contains(rev));
    auto& sub = dynamic_cast<TGSUBRevChainingContextLookupSub&>(*rev->SubTables()[0]);
    EXPECT_TRUE(sub.PreparedForExport());
    EXPECT_EQ(sub.FlatList(), (std::vector<std::pair<int, int>>{{1, 11}, {2, 12}}));
}

TEST_F(ContextLookups, ReverseChainingErrors) {
    // Coverage {a, b, c} with two substitutes.
    TTableBuilder b;
    b.U16(1);
    const size_t cov = b.Slot16();
    b.U16(0).U16(0).U16(2).U16(11).U16(12);
    b.Here16(cov, 0);
    b.Raw(Coverage({ga, gb, gc}));
    readertest::TTablePlan plan;
    plan.Lookups = {{8, 0, {b.Bytes(), Be16({2})}}};
    TWarningCapture warnings;
    TGSUBOpenTypeFeatureSetReader(Set()).LoadFromBytes(readertest::BuildTable(plan));
    ASSERT_EQ(warnings.Warnings().size(), 2u);
    EXPECT_EQ(warnings.Warnings()[0], "Failed to load subtable! \"ReverseChainingContext: Coverage(3) and "
                                      "substition(2) counts do not match!\"");
    EXPECT_EQ(warnings.Warnings()[1],
              "Failed to load subtable! \"Unsupported ReverseChainSingleSubstFormat\"");

    // A record whose lookup is no single substitution is traced and passed over; removing a
    // context class empties the rule.
    font.FeatureSet->Clear(true);
    ReadFixture();
    auto& sub = dynamic_cast<TGSUBRevChainingContextLookupSub&>(*Lookup(8)->SubTables()[0]);
    sub.Rule().SubstTables()[0]->Table = Lookup(3);
    Lookup(3)->Name = "F3";
    EXPECT_EQ(ApplyLookup(8, "ax"), "a x");
    EXPECT_NE(Trace(run).find(
                  "Invalid substitution table F3 as only single substitution tables are supported here"),
              std::string::npos);
    sub.RemoveClass(sub.Rule().LookAhead()[0]);
    EXPECT_TRUE(sub.Empty());
}

TEST_F(ContextLookups, ExtensionWrapsOneChainedLookupOfTwoSubtables) {
    ReadFixture();
    auto* ext = Lookup(9);
    EXPECT_NE(dynamic_cast<TGSUBChainedContextLookup*>(ext), nullptr);
    ASSERT_EQ(ext->SubTables().Count(), 2);
    EXPECT_EQ(ext->SubTables()[0]->Name, "Subtable 1");
    EXPECT_EQ(ext->SubTables()[1]->Name, "Subtable 2");
    EXPECT_EQ(ApplyLookup(9, "zazb"), "z a.alt z b.alt");
}

namespace {

// A chained format-3 subtable: input {a} and records (sequence, lookup) each.
std::string SelfRule(std::initializer_list<std::pair<uint32_t, uint32_t>> aRecords) {
    TTableBuilder b;
    b.U16(3).U16(0).U16(1);
    const size_t in = b.Slot16();
    b.U16(0).U16(uint32_t(aRecords.size()));
    for (auto& [sequence, lookup] : aRecords)
        b.U16(sequence).U16(lookup);
    b.Here16(in, 0);
    b.Raw(Coverage({ga}));
    return b.Bytes();
}

} // namespace

TEST_F(ContextTables, SelfApplyingLookupsFinish) {
    // One record and two records that apply the lookup itself again.
    for (auto records : {SelfRule({{0, 1}}), SelfRule({{0, 1}, {0, 1}})}) {
        font.FeatureSet->Clear(true);
        Read(6, {records});
        EXPECT_EQ(ApplyLookup(1, "ab"), "a b");
        EXPECT_NE(Trace(run).find("Context depth overrun. Be aware of infinite recursion."),
                  std::string::npos);
        EXPECT_EQ(run[0]->Depth, 0);
    }
}

TEST_F(ContextTables, SelfApplyingLookupsShareOneBudgetOverTheSegment) {
    // Two records applying the lookup again at each of 64 glyphs: a thousand nested matches at
    // every glyph were 64,000, each traced, and a warning for every refused one.
    Read(6, {SelfRule({{0, 1}, {0, 1}})});
    const std::string text(64, 'a');
    ApplyLookup(1, text);
    EXPECT_LE(run[0]->ContextMatches, 3 * (1000 + 16 * 64));
    const std::string trace = Trace(run);
    size_t warnings = 0;
    for (size_t at = trace.find("Context depth overrun"); at != std::string::npos;
         at = trace.find("Context depth overrun", at + 1))
        ++warnings;
    EXPECT_GE(warnings, 1u);
    EXPECT_LE(warnings, size_t(1000 + 16 * 64));
}

TEST_F(ContextTables, SequenceIndicesBeyondTheInputAreIgnored) {
    Read(6, {SelfRule({{1, 0}, {0, 0}})});
    Lookup(0)->Name = "ALT";
    EXPECT_EQ(ApplyLookup(1, "ab"), "a.alt b");
    EXPECT_NE(Trace(run).find("Error: ALT - Sequence index out of bounds 1"), std::string::npos)
        << Trace(run);
    EXPECT_EQ(run[0]->OperateRangeLength, 0);
}

TEST_F(ContextTables, SharedRuleSetsCannotMultiplyTheWork) {
    // 4000 rule sets that all point at one set of 4000 rules, which all point at one rule.
    TTableBuilder b;
    b.U16(1);
    const size_t cov = b.Slot16();
    b.U16(4000);
    std::vector<size_t> sets;
    for (int i = 0; i < 4000; ++i)
        sets.push_back(b.Slot16());
    b.Here16(cov, 0);
    b.Raw(Be16({2, 1, 1, 4000, 0}));
    const size_t set = b.Size();
    for (size_t slot : sets)
        b.Put16(slot, uint32_t(set));
    b.U16(4000);
    for (int i = 0; i < 4000; ++i)
        b.U16(2 + 2 * 4000);
    b.Raw(Be16({0, 1, 0, 0}));
    Read(6, {b.Bytes()});
    EXPECT_EQ(Lookup(1)->SubTables().Count(), 0);
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_NE(warnings.Warnings()[0].find("The subtable asks for more reads than its size allows"),
              std::string::npos);
}

TEST_F(ContextLookups, ProjectStreamRoundTrip) {
    ReadFixture();
    Set()->UpdateIds();
    Set()->GlyphClasses().UpdateIds();
    for (int lookup : {2, 3, 4, 6}) {
        auto& source = Sub(lookup);
        foundation::TMemoryStream stream;
        source.SaveToProjectStreamInk14(stream);
        auto* copy = static_cast<TAbstractContextBaseLookupSub*>(Lookup(lookup)->CreateSubTable());
        std::unique_ptr<TAbstractFeatureSetLookupSub> owner(copy);
        stream.SetPosition(0);
        copy->LoadFromProjectStreamInk13(stream);
        copy->ResolveLookupReferences(nullptr);
        EXPECT_EQ(RulesText(*copy), RulesText(source)) << lookup;
        EXPECT_TRUE(copy->Matches(&source));
        EXPECT_FALSE(source.Matches(&source));
    }
}

TEST_F(ContextTables, ExtensionCountsTheBytesItsSubtablesRead) {
    const std::string wrapped = SelfRule({{0, 1}});
    const std::string table = Be16({1, 6, 0, 8}) + wrapped + Be16({1, 6, 0, 8}) + wrapped;
    TLayoutReadContext context(*Set(), ltGSUB, table);
    TGSUBExtensionLookup extension(Set());
    extension.AddSubTable()->LoadFromTable(context, 0);
    extension.AddSubTable()->LoadFromTable(context, int64_t(8 + wrapped.size()));
    std::unique_ptr<TAbstractFeatureSetLookup> inner(extension.ReleaseTable());
    ASSERT_NE(dynamic_cast<TGSUBChainedContextLookup*>(inner.get()), nullptr);
    EXPECT_EQ(inner->SubTables().Count(), 2);
    EXPECT_EQ(extension.InfoOrgStreamSize(), int32_t(2 * wrapped.size()));
}

TEST_F(ContextTables, UndoStreamBringsBackDeletedRulesAndSubtables) {
    Read(6, {SelfRule({{0, 0}}), SelfRule({{0, 0}})});
    auto* lookup = Lookup(1);
    Set()->UpdateIds();
    Set()->GlyphClasses().UpdateIds();
    auto& first = Sub(1, 0);
    auto* extra = new TContextRule(Set());
    extra->AssignInk14(*first.Rules()[0]);
    extra->ResolveLookupReferences(nullptr);
    first.Rules().Add(extra);
    // The first subtable loses one rule, the second all of them.
    extra->Flags = ccfDelete;
    first.Flags = ccfChanged;
    Sub(1, 1).Rules()[0]->Flags = ccfDelete;
    Sub(1, 1).Flags = ccfChanged | ccfDelete;
    foundation::TMemoryStream undo;
    lookup->SaveToUndoStream(undo);
    lookup->DeleteMarkedGlyphs();
    ASSERT_EQ(lookup->SubTables().Count(), 1);
    EXPECT_EQ(Sub(1, 0).Rules().Count(), 1);

    undo.SetPosition(0);
    lookup->LoadFromUndoStream(undo);
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_EQ(Rules(0), "bt() in(a) la() [0>L0]; bt() in(a) la() [0>L0]");
    EXPECT_EQ(Rules(1), "bt() in(a) la() [0>L0]");

    foundation::TMemoryStream bad;
    for (int32_t value : {-1, -1, 1, 5})
        bad.WriteValue<int32_t>(value);
    bad.WriteValue<uint8_t>(0);
    bad.SetPosition(0);
    EXPECT_EQ(readertest::ExceptionText([&] { lookup->LoadFromUndoStream(bad); }),
              "Undo/Redo stream error: Chain index out of bounds (5)");
}

TEST_F(ContextLookups, RuleMatchingCases) {
    ReadFixture(); // lookup 0 ALT (a b c d to .alt), 1 LIG (f i)
    struct TRule {
        std::vector<std::string> BackTrack, Input, LookAhead;
        std::vector<std::pair<int, int>> Records; // sequence, lookup
    };
    struct TCase {
        const char* Name;
        std::vector<TRule> Rules;
        const char* Text;
        const char* Expected;
        uint16_t Flags = 0;
        const char* Trace = "";
        std::vector<std::string> LookAheadExclusions = {};
    };
    const TCase cases[] = {
        {"an input-only rule never matches", {{{}, {"a"}, {}, {}}, {{}, {"a"}, {}, {{0, 0}}}}, "a", "a.alt"},
        {"class 0 leaves out a class another rule uses",
         {{{"x"}, {"a"}, {"b|c"}, {{0, 0}}}, {{}, {"a"}, {"*"}, {{0, 0}}}},
         "ab",
         "a b"},
        {"exclusions keep their glyphs out of class 0",
         {{{}, {"a"}, {"*"}, {{0, 0}}}},
         "ab",
         "a b",
         0,
         "",
         {"b|c"}},
        {"class 0 takes what no class holds",
         {{{}, {"a"}, {"*"}, {{0, 0}}}},
         "ae",
         "a.alt e",
         0,
         "",
         {"b|c"}},
        {"backtrack before the segment", {{{"x"}, {"a"}, {}, {{0, 0}}}}, "a", "a"},
        {"lookahead beyond the segment", {{{}, {"a"}, {"b"}, {{0, 0}}}}, "a", "a"},
        {"skipped marks take no sequence position",
         {{{}, {"a", "b"}, {}, {{1, 0}}}},
         "a'b",
         "a acute b.alt",
         IgnoreMarks},
        {"marks that are not skipped break the input", {{{}, {"a", "b"}, {}, {{1, 0}}}}, "a'b", "a acute b"},
        {"a ligature at position 1 of three glyphs", {{{}, {"x", "f", "i"}, {}, {{1, 1}}}}, "xfi", "x f_i"},
        {"the operate range holds the ligature to the input",
         {{{}, {"x", "f"}, {"i"}, {{1, 1}}}},
         "xfi",
         "x f i"},
        {"a later record counts positions after the ligature",
         {{{}, {"f", "i", "a", "b"}, {}, {{0, 1}, {2, 0}}}},
         "fiab",
         "f_i a b.alt"},
        {"and traces a position that is gone",
         {{{}, {"f", "i", "a"}, {}, {{0, 1}, {2, 0}}}},
         "fia",
         "f_i a",
         0,
         "Sequence index out of bounds 2"},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.Name);
        auto* lookup = new TGSUBChainedContextLookup(Set());
        Set()->Lookups().Add(lookup);
        lookup->SetFlags(test.Flags);
        auto& sub = dynamic_cast<TAbstractChainedContextLookupSub&>(*lookup->AddSubTable());
        for (auto& rule : test.Rules) {
            auto* added = AddRule(font, sub, rule.BackTrack, rule.Input, rule.LookAhead, nullptr);
            added->SubstTables().Clear();
            for (auto& [sequence, target] : rule.Records)
                added->SubstTables().Add(Lookup(target), sequence);
        }
        for (auto& text : test.LookAheadExclusions)
            sub.LookAheadExcl().Add(MakeClass(font, text));
        EXPECT_EQ(ApplyLookup(Set()->Lookups().Count() - 1, test.Text), test.Expected);
        EXPECT_NE(Trace(run).find(test.Trace), std::string::npos) << Trace(run);
    }
}

TEST_F(ContextLookups, MaintenanceOperations) {
    ReadFixture();
    auto* alt = Lookup(0);
    auto* lig = Lookup(1);
    auto& f1 = Sub(2);
    // Item counts sum the nested lookups' items (ALT has 4) and stop at a contextual one.
    EXPECT_EQ(f1.GetItemCount(), 4 * (2 + 1 + 1 + 2));
    f1.Rules()[0]->SubstTables().Add(Lookup(3), 0);
    f1.Rules()[0]->SubstTables().Add(alt, 0);
    EXPECT_EQ(f1.Rules()[0]->GetItemCount(), 4 * 2);
    f1.Rules()[0]->SubstTables().RemoveByTable(alt);
    f1.Rules()[0]->SubstTables().RemoveByTable(Lookup(3));
    EXPECT_EQ(RulesText(f1).substr(0, 30), "bt(x) in(a b) la() [0>L0 1>L0]");

    // Records of a replaced lookup follow it; unresolved records outside the list are dropped.
    f1.ReplaceLookup(alt, lig);
    EXPECT_EQ(RulesText(f1).substr(0, 30), "bt(x) in(a b) la() [0>L1 1>L1]");
    f1.Rules()[1]->SubstTables().AddUnresolved(99, 0);
    f1.Rules()[1]->SubstTables().AddUnresolved(0, 1);
    f1.ResolveLookupReferences(nullptr);
    EXPECT_EQ(RulesText(f1).substr(0, 70),
              "bt(x) in(a b) la() [0>L1 1>L1]; bt(x) in(a) la() [0>L1 1>L0]; bt(y) in");

    // Removing a class keeps the rule; removing a lookup takes the rules that use it, and a
    // subtable left without rules goes.
    f1.RemoveClass(f1.Rules()[3]->LookAhead()[0]);
    EXPECT_EQ(f1.Rules()[3]->LookAhead().Count(), 0);
    EXPECT_EQ(f1.Rules().Count(), 4);
    auto& context = dynamic_cast<TAbstractContextBaseLookup&>(*Lookup(2));
    // A lookup no rule names leaves the rules and what they apply as they were.
    const std::string rules = RulesText(f1);
    const std::string applied = ApplyLookup(2, "xab");
    context.RemoveLookupUses(Lookup(4));
    EXPECT_EQ(RulesText(f1), rules);
    EXPECT_EQ(ApplyLookup(2, "xab"), applied);
    context.RemoveLookupUses(alt);
    EXPECT_EQ(f1.Rules().Count(), 3);
    context.RemoveLookupUses(lig);
    EXPECT_EQ(context.SubTables().Count(), 0);

    // An empty subtable is marked for deletion as a whole.
    auto& f3 = Sub(3);
    f3.Rules().Clear();
    f3.CalculateDeletionFlags();
    EXPECT_EQ(f3.Flags, ccfDelete);
    EXPECT_TRUE(f3.Empty());

    // Rule names.
    dynamic_cast<TAbstractContextBaseLookup&>(*Lookup(4)).CreatePrettySubTableNames(true);
    EXPECT_EQ(Sub(4).Rules()[4]->Name, "Rule 5");
}

TEST_F(ContextLookups, OldProjectStreamsHoldOneRule) {
    ReadFixture();
    Set()->UpdateIds();
    Set()->GlyphClasses().UpdateIds();
    auto& source = Sub(3);
    foundation::TMemoryStream stream;
    // The subtable header of an old version, then the rule without its name.
    WriteProjectString(stream, "old");
    WriteProjectString(stream, "");
    auto* rule = source.Rules()[0];
    rule->BackTrack().SaveToProjectStream(stream);
    rule->Input().SaveToProjectStream(stream);
    rule->LookAhead().SaveToProjectStream(stream);
    rule->SubstTables().SaveToProjectStream(stream);
    std::unique_ptr<TAbstractFeatureSetLookupSub> copy(Lookup(3)->CreateSubTable());
    Set()->Version = 7;
    stream.SetPosition(0);
    copy->LoadFromProjectStreamInk13(stream);
    Set()->Version = TOpenTypeFeatureSet::cStreamVersion;
    auto& read = static_cast<TAbstractContextBaseLookupSub&>(*copy);
    read.ResolveLookupReferences(nullptr);
    EXPECT_EQ(read.Name, "old");
    ASSERT_EQ(read.Rules().Count(), 1);
    EXPECT_EQ(read.Rules()[0]->Name, "Rule 1");
    EXPECT_EQ(RulesText(read), RulesText(source));
}
