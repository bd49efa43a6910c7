// The indexes of contextual and mark attachment subtables give the entry the walk gives: fonts
// shape alike with the indexes and without them (the walk) and, to show the comparison can fail,
// unlike with an index that leaves out a glyph's first candidate.
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include <utility>

using namespace fontengine;
using namespace gpostest;

namespace {

std::vector<TAbstractContextBaseLookupSub*> ContextSubtables(TOpenTypeFeatureSet& aSet) {
    std::vector<TAbstractContextBaseLookupSub*> out;
    for (TAbstractFeatureSetLookup* lookup : aSet.Lookups())
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub)) out.push_back(context);
    return out;
}

TEST(ContextRuleIndex, ShapesAsTheWalkOverTheRules) {
    const TFontTexts fonts[] = {
        {FONTENGINE_SHAPING_DIR "/tests/data/context.ttf",
         {u"xab", u"cde", u"zfix", u"ea\u0301b", u"aax", u"bx", u"zazb", u"yb", u"xabxab zazbzfix"}},
        // The importer removes the kerning lookup from DejaVu Sans's rules after reading them: the
        // tone letters' contours and the Latin rules keep their indexes.
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         {u"\u02e5\u02e9\u02e7 \u02e9\u02e5 \u02e7\u02e5\u02e9\u02e8 \u02e6\u02e6\u02e8",
          u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE; fi ffl"}},
        // Inter's contextual alternates: case-sensitive forms, arrows, figures and colons.
        {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
         {u"(HELLO) [WORLD] -> <- 12:30 1/2", u"a--b ==> x:y A:B 10x20 #1 @home", u"\u2192 ->- <-> ::",
          u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE"}},
    };
    for (const TFontTexts& font : fonts) {
        SCOPED_TRACE(font.Path);
        TRealFont real;
        ASSERT_TRUE(real.Load(font.Path)) << "the font is installed by the test script";
        const auto subtables = ContextSubtables(*real.FeatureSet);
        ASSERT_FALSE(subtables.empty());
        for (auto* sub : subtables)
            ASSERT_TRUE(sub->HasRuleIndex()) << "read subtables have an index";
        std::vector<std::vector<TShapedGlyph>> indexed;
        for (const auto& text : font.Texts)
            indexed.push_back(real.ShapeDefault(text, false, {"ss01"}));

        for (auto* sub : subtables)
            (void)sub->Rules(); // a writable list drops the index: the walk answers
        for (size_t t = 0; t < font.Texts.size(); ++t)
            EXPECT_EQ(real.ShapeDefault(font.Texts[t], false, {"ss01"}), indexed[t]) << "text " << t;

        for (auto* sub : subtables)
            sub->BuildWrongRuleIndexForTest();
        bool differs = false;
        for (size_t t = 0; t < font.Texts.size(); ++t)
            differs = differs || real.ShapeDefault(font.Texts[t], false, {"ss01"}) != indexed[t];
        EXPECT_TRUE(differs) << "a wrong index must show in the shaping";
    }
}

// The index goes by glyph index: an edit of a class through the model, after the index was built,
// shapes as the walk over the rules does, and the index is built again.
TEST(ContextRuleIndex, IsRebuiltWhenAClassChanges) {
    TRealFont real;
    ASSERT_TRUE(real.Load(FONTENGINE_SHAPING_DIR "/tests/data/context.ttf"));
    const TContextFixtureRule found = FindContextFixtureRule(*real.FeatureSet);
    TAbstractContextBaseLookupSub* subtable = found.Subtable;
    TGlyphClass* firstInput = found.Rule ? std::as_const(*found.Rule).Input()[0] : nullptr;
    ASSERT_NE(firstInput, nullptr);
    ASSERT_TRUE(subtable->HasRuleIndex());
    const std::u16string text = u"xdce xace";
    const auto before = real.ShapeDefault(text, false, {"ss01"});
    const uint64_t built = subtable->RuleIndexGeneration();

    firstInput->AddUniqueByGlyph(&real.Font.Glyph(4)); // d
    const auto walked = real.ShapeDefault(text, true, {"ss01"});
    ASSERT_NE(walked, before) << "the edit must change the shaping, or the test shows nothing";
    EXPECT_EQ(real.ShapeDefault(text, false, {"ss01"}), walked);
    EXPECT_NE(subtable->RuleIndexGeneration(), built);

    firstInput->Glyphs().pop_back(); // back through the writable list
    EXPECT_EQ(real.ShapeDefault(text, false, {"ss01"}), before);
}

// A rule's own input list edited through a pointer to the rule, which the subtable does not see,
// shapes as the walk over the rules does, and so does the edit undone.
TEST(ContextRuleIndex, FollowsAnEditOfARulesOwnList) {
    TRealFont real;
    ASSERT_TRUE(real.Load(FONTENGINE_SHAPING_DIR "/tests/data/context.ttf"));
    // The fixture's rule; its first input class becomes [c d].
    const TContextFixtureRule found = FindContextFixtureRule(*real.FeatureSet);
    TAbstractContextBaseLookupSub* subtable = found.Subtable;
    TContextRule* edited = found.Rule;
    ASSERT_NE(edited, nullptr);
    const std::u16string text = u"xdce xace";
    const auto before = real.ShapeDefault(text, false, {"ss01"});
    ASSERT_TRUE(subtable->HasRuleIndex());

    TGlyphClassReferenceList& input = edited->Input();
    TGlyphClass* first = input[0];
    input.Items()[0] = input[1];
    const auto walked = real.ShapeDefault(text, true, {"ss01"});
    ASSERT_NE(walked, before) << "the edit must change the shaping, or the test shows nothing";
    EXPECT_EQ(real.ShapeDefault(text, false, {"ss01"}), walked);

    input.Items()[0] = first;
    EXPECT_EQ(real.ShapeDefault(text, false, {"ss01"}), before);
    EXPECT_EQ(real.ShapeDefault(text, true, {"ss01"}), before);
}

// Marks on bases, on marks and on ligatures, stacked and after ignored glyphs, in Latin, Greek,
// Cyrillic and Arabic.
TEST(MarkAttachIndex, ShapesAsTheWalkOverClassesAndPairs) {
    TRealFont dejavu;
    ASSERT_TRUE(dejavu.Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        << "the font is installed by the test script";
    const std::vector<std::u16string> texts = {
        u"a\u0301 e\u0300\u0301 q\u0323\u0301 o\u0308\u0304 fi\u0301 A\u030a\u0301",
        u"\u03b1\u0301 \u0438\u0306 x\u0303\u0323\u0302 \u0131\u0307 n\u0331\u0342",
        u"\u0628\u064e \u0644\u0627\u064b \u0633\u0651\u064f",
    };
    std::vector<TGPOSMarkToXXXLookupSub*> subtables;
    for (TAbstractFeatureSetLookup* lookup : dejavu.FeatureSet->Lookups())
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            if (auto* mark = dynamic_cast<TGPOSMarkToXXXLookupSub*>(sub)) subtables.push_back(mark);
    ASSERT_FALSE(subtables.empty());
    for (auto* sub : subtables)
        ASSERT_TRUE(sub->HasAttachIndex()) << "read subtables have an index";
    std::vector<std::vector<TShapedGlyph>> indexed;
    for (const auto& text : texts)
        indexed.push_back(dejavu.ShapeDefault(text, false, {"ss01"}));
    for (auto* sub : subtables)
        (void)sub->Pairs(); // a writable list drops the index: the walk answers
    for (size_t t = 0; t < texts.size(); ++t)
        EXPECT_EQ(dejavu.ShapeDefault(texts[t], false, {"ss01"}), indexed[t]) << "text " << t;
    for (auto* sub : subtables)
        sub->BuildWrongAttachIndexForTest();
    bool differs = false;
    for (size_t t = 0; t < texts.size(); ++t)
        differs = differs || dejavu.ShapeDefault(texts[t], false, {"ss01"}) != indexed[t];
    EXPECT_TRUE(differs) << "a wrong index must show in the shaping";
}

// Right-to-left chains of kaf, meem and heh, broken by a space and bridged over an ignored mark.
TEST(CursiveAttachIndex, ShapesAsTheWalkOverEntryAndExitClasses) {
    TRealFont real;
    ASSERT_TRUE(real.Load(FONTENGINE_SHAPING_DIR "/tests/data/gpos-fixture.ttf"));
    const std::vector<std::u16string> texts = {u"\u0643\u0645\u0647\u0301", u"\u0645\u0645\u0645\u0647",
                                               u"\u0643\u0643 \u0645\u0301\u0647", u"\u0647\u0643\u0645"};
    std::vector<TGPOSCursiveLookupSub*> subtables;
    for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups())
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            if (auto* cursive = dynamic_cast<TGPOSCursiveLookupSub*>(sub)) subtables.push_back(cursive);
    ASSERT_FALSE(subtables.empty());
    for (auto* sub : subtables)
        ASSERT_TRUE(sub->HasCursiveIndex()) << "read subtables have an index";
    std::vector<std::vector<TShapedGlyph>> indexed;
    for (const auto& text : texts)
        indexed.push_back(real.ShapeDefault(text, false, {"ss01"}));
    for (auto* sub : subtables)
        (void)sub->Marks(); // a writable list drops the index: the walk answers
    for (size_t t = 0; t < texts.size(); ++t)
        EXPECT_EQ(real.ShapeDefault(texts[t], false, {"ss01"}), indexed[t]) << "text " << t;
    for (auto* sub : subtables)
        sub->BuildWrongCursiveIndexForTest();
    bool differs = false;
    for (size_t t = 0; t < texts.size(); ++t)
        differs = differs || real.ShapeDefault(texts[t], false, {"ss01"}) != indexed[t];
    EXPECT_TRUE(differs) << "a wrong index must show in the shaping";
}

} // namespace
