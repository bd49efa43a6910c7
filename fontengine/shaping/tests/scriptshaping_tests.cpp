/*
 * Runs the segment's shaping steps on a small in-memory font and compares glyph names, placements
 * and trace text with expected values. Most tests share a fixture whose constructor builds the
 * font and whose run is refilled for each text. A run has to be filled and prepared before its
 * first segment is used. From there a test either shapes the segment in full or calls the one step
 * it is about, such as the positional check, the type warnings or the cursive alignment. The mark
 * checkers are also tested by themselves, without a font.
 */
#include "shapingfixture.h"

#include <gtest/gtest.h>

#include "fontengine/shaping/scriptshaping.h"
#include "foundation/strings.h"

using namespace fontengine;
using namespace shapingtest;

namespace {

class ScriptShaping : public ::testing::Test {
protected:
    ScriptShaping() {
        // What is absent matters as much as what is listed: there is no glyph for U+00F3 or for e
        // with diaeresis, and cases below count on those sequences staying decomposed.
        const std::pair<const char*, int> bases[] = {
            {"a", 'a'}, {"b", 'b'}, {"e", 'e'}, {"eacute", 0xE9}, {"space", ' '}, {"parenleft", '('},
            {"parenright", ')'}, {"beh", 0x0628}, {"lam", 0x0644}, {"alef", 0x0627}, {"zwj", 0x200D},
            {"alefhebrew", 0x05D0}, {"kokai", 0x0E01}, {"saraam", 0x0E33}, {"dottedcircle", 0x25CC},
            {"o", 'o'}};
        for (auto [name, code] : bases)
            font.AddGlyph(name, code);
        const std::pair<const char*, int> marks[] = {
            {"fatha", 0x064E}, {"kasra", 0x0650}, {"shadda", 0x0651}, {"qamats", 0x05B8},
            {"maitho", 0x0E49}, {"acutecomb", 0x0301}, {"diaeresiscomb", 0x0308}};
        for (auto [name, code] : marks)
            font.AddGlyph(name, code, 0, gotMark);
    }

    // Shapes and returns only the first segment, so a text has to fit in one segment for its names
    // to be complete. The next call refills the same run, so read the result before shaping
    // another text.
    TScriptSegment& Shape(const std::u16string& aText) {
        run.ClearAndInit(false, true);
        run.AddString(aText);
        run.Prepare(0);
        run[0]->ScriptShapeOpenType();
        return *run[0];
    }

    TShapingFont font;
    // Takes the address of the font, so it has to be declared after it.
    TGlyphRun run{&font.Font};
};

TEST_F(ScriptShaping, DottedCirclesNormalisationAndMirroring) {
    // A circle goes before a mark that clashes with an earlier one on the same base, or that has
    // no base: three shaddas give two circles, before the second and the third. In the last case
    // the diaeresis has the same combining class as the acute and blocks it from composing with e,
    // although the font has eacute.
    struct Case {
        std::u16string Text;
        std::string Glyphs;
    } cases[] = {
        {u"\u0628\u064E\u0650", "beh fatha dottedcircle kasra"},
        {u"\u0628\u0651\u0651", "beh shadda dottedcircle shadda"},
        {u"\u0628\u0651\u0651\u0651", "beh shadda dottedcircle shadda dottedcircle shadda"},
        {u"\u0628\u064E\u0628\u064E", "beh fatha beh fatha"}, // a base resets the counters
        {u"\u05B8\u05D0", "dottedcircle qamats alefhebrew"},
        {u"\u0E01\u0E49\u0E33\u0E49", "kokai maitho saraam maitho"},
        {u"\u0628(", "beh parenright"},
        {u"e\u0301", "eacute"},
        {u"o\u0301", "o acutecomb"}, // the font lacks U+00F3
        {u"e\u0308\u0301", "e diaeresiscomb acutecomb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(Shape(c.Text)), c.Glyphs) << foundation::Utf16ToUtf8(c.Text);

    // The circle lands at index 2, between fatha (1) and the clashing kasra. It stands for no
    // character of the text, hence the code point 0.
    TScriptSegment& segment = Shape(u"\u0628\u064E\u0650");
    EXPECT_EQ(segment[2]->OriginalCodepoint(), 0);
    EXPECT_TRUE(segment[2]->IncludeGSUB);
    // The line break and indent in the expected text also require the insertion to be listed
    // directly under its heading.
    EXPECT_NE(Trace(run).find("  Invalid mark combinations\n      Inserted dotted circle at index 2 because of "
                              "invalid combining marks\n"),
              std::string::npos)
        << Trace(run);
    Shape(u"e\u0301");
    EXPECT_NE(Trace(run).find("  Normalization\n      Index 0 :  e acutecomb ->  eacute\n"), std::string::npos)
        << Trace(run);
    Shape(u"\u0628(");
    EXPECT_NE(Trace(run).find("  Character Level Mirroring\n      Index: 1 - parenleft -> parenright\n"),
              std::string::npos);
}

TEST_F(ScriptShaping, NoDottedCircleWhenShowingAllInstances) {
    // Set before Shape, so it has to outlast the ClearAndInit there. Without it this text gets a
    // circle before kasra, as in the test above.
    run.AllInstances = true;
    EXPECT_EQ(Names(Shape(u"\u0628\u064E\u0650")), "beh fatha kasra");
}

// This font has no right bracket, so the mirrored glyph falls back to glyph 0 while the original
// code point still tells which character it was.
TEST_F(ScriptShaping, MirroringWithoutTheMirrorGlyphShowsGlyphZero) {
    TShapingFont bare;
    bare.AddGlyph("beh", 0x0628);
    bare.AddGlyph("bracketleft", '[');
    TGlyphRun bareRun(&bare.Font);
    bareRun.AddString(u"\u0628[");
    bareRun.Prepare(0);
    bareRun[0]->ScriptShapeOpenType();
    EXPECT_EQ(Names(*bareRun[0]), "beh .notdef");
    EXPECT_EQ(bareRun[0]->Get(1)->OriginalCodepoint(), '[');
}

TEST_F(ScriptShaping, PositionalForms) {
    // Applies holds one flag per glyph. In beh alef beh, alef joins the beh before it and takes
    // fina, but does not join onward, so the last beh is isol. A tag that is not positional, such
    // as liga, applies everywhere.
    struct Case {
        std::u16string Text;
        const char* Tag;
        std::vector<bool> Applies;
    } cases[] = {
        {u"a b", "isol", {true, false, true}},
        {u"ab", "init", {true, false}},
        {u"ab", "fina", {false, true}},
        {u"a\u0301b", "init", {true, false, false}}, // the mark is passed over
        {u"aba", "medi", {false, true, false}},
        {u"\u0644\u200D", "init", {true, false}},    // ZWJ causes joining
        {u"\u0628\u0627\u0628", "fina", {false, true, false}}, // alef joins only to the right
        {u"\u0628\u0627\u0628", "isol", {false, false, true}},
        {u"\u0628\u0628\u0628", "medi", {false, true, false}},
        {u"\u0628\u064E\u0628", "init", {true, false, false}},
        {u"ab", "liga", {true, true}},
    };
    for (const auto& c : cases) {
        run.ClearAndInit(false, true);
        run.AddString(c.Text);
        // No shaping follows, so DoProcess is asked about the glyphs as Prepare leaves them.
        run.Prepare(0);
        TScriptSegment& segment = *run[0];
        std::vector<bool> applies;
        for (int i = 0; i < segment.Count(); ++i)
            applies.push_back(segment.DoProcess(c.Tag, i));
        EXPECT_EQ(applies, c.Applies) << foundation::Utf16ToUtf8(c.Text) << " " << c.Tag;
    }
}

TEST_F(ScriptShaping, GlyphTypeWarnings) {
    font.Glyph("fatha")->SetOTType(gotBase);
    font.Glyph("kasra")->SetOTType(gotLigature);
    // AddGlyph gives a glyph of type gotMark a zero advance, so this one is added as a base and
    // retyped afterwards to be a mark 300 wide.
    auto* heavy = font.AddGlyph("heavymark", 0x0652, 300, gotBase);
    heavy->SetOTType(gotMark);
    heavy->Layers().DefaultMaster()->Metrics().InitMetrics(0, 300);
    run.ClearAndInit(false, true);
    // Fatha occurs twice so that the last check can tell one warning per glyph from one per
    // occurrence.
    run.AddString(u"\u0628\u064E\u0650\u0652\u064E");
    run.Prepare(0);
    run[0]->ValidateGlyphType();
    const std::string trace = Trace(run);
    for (const char* text : {"Warning: Character fatha is known as a nonspacing mark, but is defined as base.",
                             "Warning: Character kasra is known as a nonspacing mark, but is defined as ligature.",
                             "Warning: Glyph heavymark is marked as nonspacing mark, but has a non-zero advance "
                             "width: 300."})
        EXPECT_NE(trace.find(text), std::string::npos) << text;
    // Searches on from just past the first hit. The loop above has to find that hit first, since
    // npos + 1 wraps to 0 and this check would then pass with no warning at all.
    EXPECT_EQ(trace.find("fatha is known", trace.find("fatha is known") + 1), std::string::npos);
}

TEST_F(ScriptShaping, CursiveChainEndsOnTheBaseline) {
    run.AddString(u"abe");
    run.Prepare(0);
    TScriptSegment& segment = *run[0];
    TOTGPOSAnchor exit, entry;
    exit.SetCoords(500, 100);
    entry.SetCoords(0, 0);
    // Each link joins an exit at height 100 to an entry at height 0, a step of 100, so two links
    // raise the end of the chain by 200.
    segment.StoreMark(0, 1, nullptr, nullptr, nullptr, nullptr, 0, &exit, &entry, true, true);
    segment.StoreMark(1, 2, nullptr, nullptr, nullptr, nullptr, 0, &exit, &entry, true, true);
    EXPECT_TRUE(segment[0]->NeedsCursAlignment);
    EXPECT_EQ(segment[2]->ConnectGlyphCursPrev, segment[1]);
    segment.AlignCursive();
    // The first glyph is lowered by the whole rise. Placements add up along the chain, so a sum of
    // 0 puts the last glyph on the baseline.
    EXPECT_EQ(segment[0]->YPlacement, -200);
    EXPECT_EQ(segment[0]->YPlacement + segment[1]->YPlacement + segment[2]->YPlacement, 0);
    EXPECT_FALSE(segment[0]->NeedsCursAlignment);
}

TEST(InvalidCombiningMarks, Checkers) {
    TInvalidCombiningMarksArabic arabic;
    arabic.AddMark(0x064E);
    EXPECT_TRUE(arabic.IsValid());
    arabic.AddMark(0x0650);
    EXPECT_FALSE(arabic.IsValid());
    // Marks accumulate until a reset; without it the clash of fatha and kasra would still count.
    arabic.Reset();
    arabic.AddMark(0x1234); // in no class
    EXPECT_TRUE(arabic.IsValid());
    TInvalidCombiningMarksThai thai;
    thai.AddMark(0x0E48);
    thai.AddMark(0x0E49);
    EXPECT_FALSE(thai.IsValid());
    // A script without a checker gives null, which a caller has to allow for.
    EXPECT_EQ(InvalidCombiningMarksFor("latn"), nullptr);
    EXPECT_NE(InvalidCombiningMarksFor("hebr"), nullptr);
}

} // namespace
