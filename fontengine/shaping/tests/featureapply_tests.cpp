/*
 * Checks which lookups run, in which order and on which segments, by shaping short texts with a
 * small made-up font whose lookups record their names instead of changing glyphs. Lookup and
 * Feature build the layout model first; Shape then sends a text through ShapeText, either in plain
 * lookup order (layout mode off) or in stages (layout mode on), and returns the recorded names.
 * The recorders write to one vector owned by the fixture, so it has to be cleared before each
 * shaping. The last test goes below ShapeText and calls ApplyToRun segment by segment on a single
 * run.
 */
#include "shapingfixture.h"

#include <gtest/gtest.h>

#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/shapetext.h"

using namespace fontengine;
using namespace shapingtest;

namespace {

// Lookups that only record that they ran; "latn" and "DFLT" have default language systems.
class FeatureApply : public ::testing::Test {
protected:
    // Each script gets a default language system because a script without one is passed over for
    // DFLT, and features put under it would then not be found.
    FeatureApply() {
        font.AddGlyph("a", 'a');
        font.AddGlyph("b", 'b');
        font.AddGlyph("x", 'x');
        font.AddGlyph("beh", 0x0628);
        for (const char* tag : {"latn", "DFLT"})
            font.FeatureSet->AddScript(tag)->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    }

    // Code is the lookup type. Type 11 is traced as SingleSubstitution; the tests give kern type
    // 2, which runs after the type 11 lookups even when it was created before them.
    template <TLookupTypeCode Code = 11> TAbstractFeatureSetLookup* Lookup(const std::string& aName) {
        auto* lookup = font.AddLookup<TFakeLookup<Code>>([this, aName](TScriptSegment&, int aIndex, int) {
            // The callback runs once per glyph offered to the lookup, so noting index 0 alone
            // gives one entry per segment. A lookup that is not offered the first glyph leaves no
            // entry. Returning false reports that nothing was replaced.
            if (aIndex == 0) applied.push_back(aName);
            return false;
        });
        lookup->Name = aName;
        return lookup;
    }
    void Feature(const char* aScript, const char* aTag, TAbstractFeatureSetLookup* aLookup) {
        font.FeatureSet->AddLookupToFeature(aScript, aTag, aLookup);
    }

    // Returns the recorded names joined by blanks, or an empty string when no lookup ran. The text
    // must form exactly one segment, so it should stay within one script.
    std::string Shape(const std::u16string& aText, std::initializer_list<const char*> aEnabled, bool aLayoutMode) {
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : aEnabled)
            tags.AddFeature(tag);
        TShapeRequest request;
        request.Text = aText;
        request.FeatureSet = font.FeatureSet.get();
        request.Features = &tags;
        request.LayoutMode = aLayoutMode;
        request.Trace = true;
        // The vector outlives the call; without this, names from an earlier Shape in the same test
        // would lead the result.
        applied.clear();
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        EXPECT_EQ(run.Count(), 1);
        std::string out;
        for (auto& name : applied)
            out += (out.empty() ? "" : " ") + name;
        return out;
    }

    TShapingFont font;
    // Declared after font because it takes the address of font.Font, and members are built in the
    // order of their declaration.
    TGlyphRun run{&font.Font};
    std::vector<std::string> applied;
};

TEST_F(FeatureApply, LookupOrderAppliesOnlyEnabledFeaturesGsubFirst) {
    auto* kern = Lookup<2>("kern");
    auto* liga = Lookup("liga");
    auto* smcp = Lookup("smcp");
    Feature("latn", "kern", kern);
    Feature("latn", "liga", liga);
    Feature("latn", "smcp", smcp);
    // kern was created first but positions glyphs, so it comes after the substitution.
    EXPECT_EQ(Shape(u"ab", {"kern", "liga"}, false), "liga kern");
    // The order of the enabled tags has no effect: liga was created before smcp and runs before
    // it.
    EXPECT_EQ(Shape(u"ab", {"smcp", "liga", "kern"}, false), "liga smcp kern");
    EXPECT_EQ(Shape(u"ab", {}, false), "");
}

TEST_F(FeatureApply, StagesApplyMandatoryFeaturesOnce) {
    auto* kern = Lookup<2>("kern");
    auto* user = Lookup("ss01");
    auto* shared = Lookup("ccmp+ss01");
    auto* liga = Lookup("liga");
    // The lookups were created as kern, ss01, shared, liga. The staged result differs from that
    // order: the shared lookup runs first through ccmp, and liga comes ahead of the ss01 lookup.
    Feature("latn", "kern", kern);
    Feature("latn", "ss01", user);
    Feature("latn", "ccmp", shared);
    Feature("latn", "ss01", shared);
    Feature("latn", "liga", liga);
    // liga runs although not enabled; the shared lookup runs once, in the latn stage.
    EXPECT_EQ(Shape(u"ab", {"ss01"}, true), "ccmp+ss01 liga ss01 kern");
    // Without stages only ss01 counts, so its two lookups run in creation order and liga and kern
    // stay out.
    EXPECT_EQ(Shape(u"ab", {"ss01"}, false), "ss01 ccmp+ss01");
}

TEST_F(FeatureApply, OtherScriptsTakeTheirStagesInOrder) {
    font.FeatureSet->AddScript("arab")->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    auto* init = Lookup("init");
    auto* fina = Lookup("fina");
    auto* rlig = Lookup("rlig");
    auto* rtla = Lookup("rtla");
    Feature("arab", "rlig", rlig);
    Feature("arab", "init", init);
    // fina is missing from the expected result because in a joined pair it concerns the second
    // beh, at index 1, which the recorder does not note.
    Feature("arab", "fina", fina);
    Feature("arab", "rtla", rtla);
    // Each lookup sees only the glyphs its positional form allows; the recorder notes index 0.
    EXPECT_EQ(Shape(u"\u0628\u0628", {}, true), "rtla init rlig");
}

TEST_F(FeatureApply, ScriptAndLanguageChoice) {
    auto* dflt = Lookup("dflt");
    Feature("DFLT", "liga", dflt);
    // A script record with only a non-default language system is passed over for DFLT.
    auto* cyrl = font.FeatureSet->AddScript("cyrl");
    font.FeatureSet->AddLanguage(cyrl, "SRB ");
    // The font has no glyph for U+0431, yet the segment still takes its script from the character.
    EXPECT_EQ(Shape(u"\u0431", {"liga"}, false), "dflt");
    EXPECT_NE(Trace(run).find("Cluster: cyrl - using features from "), std::string::npos);
    EXPECT_EQ(Shape(u"ab", {"liga"}, false), ""); // latn has its own default language system

    // Without DFLT and without the segment's script only the glyph names are traced.
    TShapingFont bare;
    bare.AddGlyph("a", 'a');
    TOpenTypeFeatureTagRecList tags;
    TShapeRequest request;
    request.Text = u"a";
    request.FeatureSet = bare.FeatureSet.get();
    request.Features = &tags;
    request.LayoutMode = true;
    request.Trace = true;
    TGlyphRun bareRun(&bare.Font);
    EXPECT_TRUE(ShapeText(bareRun, request).Shaped());
    EXPECT_EQ(Trace(bareRun), "Glyph Run\n  Cluster: latn - no OpenType layout features available.\n"
                              "    Input: /a\n    Output: /a\n");
}

TEST_F(FeatureApply, ArabicSegmentWithLatinFeaturesIsRefusedInStagedMode) {
    auto* liga = Lookup("liga");
    Feature("latn", "liga", liga);
    TOpenTypeFeatureTagRecList tags;
    TShapeRequest request;
    request.Text = u"\u0628";
    request.FeatureSet = font.FeatureSet.get();
    request.Features = &tags;
    // The script is set by hand to one that does not fit the Arabic text. ShapeText still reports
    // a shaped run; the refusal shows only in the trace and in the recorder staying empty.
    request.Script = font.FeatureSet->Scripts().FindByTag("latn");
    request.Language = request.Script->DefaultLanguage();
    request.LayoutMode = true;
    request.Trace = true;
    EXPECT_TRUE(ShapeText(run, request).Shaped());
    EXPECT_TRUE(applied.empty());
    EXPECT_NE(Trace(run).find("Error: Script mismatch; ensure the OpenType features are within the correct script"),
              std::string::npos);
}

TEST_F(FeatureApply, NormalizeTagPreparesTheSegmentInLookupOrder) {
    font.AddGlyph("e", 'e');
    font.AddGlyph("eacute", 0xE9);
    font.AddGlyph("acutecomb", 0x0301, 0, gotMark);
    Shape(u"e\u0301", {}, false);
    EXPECT_EQ(Names(*run[0]), "e acutecomb");
    // With this tag enabled the two characters reach the glyph stage as one composed letter; the
    // call before, without it, keeps base and mark apart.
    Shape(u"e\u0301", {"\x01\x01\x01\x01"}, false);
    EXPECT_EQ(Names(*run[0]), "eacute");
}

TEST_F(FeatureApply, ASubstitutionIsTracedUnderItsFeatureAndLookup) {
    auto* liga = font.AddLookup<TFakeLookup<11>>([&](TScriptSegment& s, int i, int) {
        s.StoreSubstitutionSingle(i, nullptr, s[i]->Glyph(), font.Glyph("x"));
        return true;
    });
    liga->Name = "to x";
    Feature("latn", "liga", liga);
    Shape(u"ab", {"liga"}, false);
    EXPECT_EQ(Names(*run[0]), "x x");
    const std::string trace = Trace(run);
    EXPECT_NE(trace.find("    Input: /a/b\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("      to x (SingleSubstitution)\n        Subtable 1 (0)\n          Index 0 : a -> x\n"
                         "          Index 1 : b -> x\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("    Output: /x/x\n"), std::string::npos) << trace;
}

// The lookups chosen for a script's first segment serve its later segments of the pass, for the
// feature settings each segment brings; a feature edit between passes is followed.
TEST_F(FeatureApply, ChosenLookupsServeThePassAndFollowFeatureEdits) {
    Feature("latn", "liga", Lookup("liga"));
    Feature("latn", "kern", Lookup<2>("kern"));
    Feature("latn", "ss01", Lookup("ss01"));
    Feature("arab", "rlig", Lookup("rlig"));
    // Shapes five segments, Latin and Arabic in turn, each with its own tag list. The lists repeat
    // when there are fewer than segments: with four lists, segment 4 takes list 0 again.
    const auto shapeAll = [&](bool aLayoutMode, std::vector<std::vector<const char*>> aTags) {
        run.ClearAndInit(false);
        run.AddString(u"ab\u0628 ab\u0628 ab");
        run.Prepare(0);
        applied.clear();
        for (int i = 0; i < run.Count(); ++i) {
            TOpenTypeFeatureTagRecList tags;
            for (const char* tag : aTags[size_t(i) % aTags.size()])
                tags.AddFeature(tag);
            // The bar marks a segment border, so a segment in which nothing ran shows as two bars
            // in a row.
            if (i > 0) applied.push_back("|");
            ApplyToRun(*font.FeatureSet, *run[i], tags, 0, aLayoutMode);
        }
        std::string out;
        for (auto& name : applied)
            out += (out.empty() ? "" : " ") + name;
        return out;
    };
    ASSERT_EQ(run.Count(), 0);
    EXPECT_EQ(shapeAll(true, {{}}), "liga kern | rlig | liga kern | rlig | liga kern");
    EXPECT_EQ(run.Count(), 5);
    EXPECT_EQ(shapeAll(true, {{"ss01"}, {}, {}, {}}),
              "liga ss01 kern | rlig | liga kern | rlig | liga ss01 kern");
    EXPECT_EQ(shapeAll(false, {{"kern"}, {}, {"liga", "ss01"}, {"rlig"}}),
              "kern | | liga ss01 | rlig | kern");

    auto* dlig = Lookup("dlig");
    Feature("latn", "liga", dlig);
    Feature("arab", "rlig", dlig);
    EXPECT_EQ(shapeAll(true, {{}}),
              "liga dlig kern | rlig dlig | liga dlig kern | rlig dlig | liga dlig kern");
    // Features()[0] is liga, the first feature added to latn. The lookup leaves that feature only,
    // so the Arabic rlig still runs it in the next pass.
    font.FeatureSet->Scripts().FindByTag("latn")->DefaultLanguage()->Features()[0]->Lookups().Remove(dlig);
    EXPECT_EQ(shapeAll(true, {{}}), "liga kern | rlig dlig | liga kern | rlig dlig | liga kern");
}

} // namespace
