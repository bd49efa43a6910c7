// The rule index of contextual subtables gives the rule the walk over the rules gives: fonts shape
// alike with the index, without it (the walk) and, to show the comparison can fail, unlike with an
// index that leaves out each glyph's first candidate rule.
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/tests/gposfixture.h"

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

// The panel's staged shaping with its default features, every glyph read back with its cluster.
std::vector<TShapedGlyph> ShapeDefault(TRealFont& aFont, const std::u16string& aText) {
    TGlyphRun run(&aFont.Font);
    run.ClearAndInit(false);
    TShapingText text(aText);
    text.AddTo(run);
    run.Prepare(0);
    std::vector<TShapedGlyph> out;
    for (auto& segment : run) {
        TOpenTypeFeatureTagRecList tags;
        tags.AddDefaultFeatures();
        tags.AddFeature("ss01");
        ApplyToRun(*aFont.FeatureSet, *segment, tags, 0, true);
        TRealFont::Append(*segment, out, &text);
    }
    return out;
}

struct TFontTexts {
    std::string Path;
    std::vector<std::u16string> Texts;
};

TEST(ContextRuleIndex, ShapesAsTheWalkOverTheRules) {
    const TFontTexts fonts[] = {
        {FONTENGINE_SHAPING_DIR "/tests/data/context.ttf",
         {u"xab", u"cde", u"zfix", u"ea\u0301b", u"aax", u"bx", u"zazb", u"yb", u"xabxab zazbzfix"}},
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
            ASSERT_NE(sub->RulesOfFirstGlyph(nullptr), nullptr) << "read subtables have an index";
        std::vector<std::vector<TShapedGlyph>> indexed;
        for (const auto& text : font.Texts)
            indexed.push_back(ShapeDefault(real, text));

        for (auto* sub : subtables)
            (void)sub->Rules(); // a writable list drops the index: the walk answers
        for (size_t t = 0; t < font.Texts.size(); ++t)
            EXPECT_EQ(ShapeDefault(real, font.Texts[t]), indexed[t]) << "text " << t;

        for (auto* sub : subtables)
            sub->BuildWrongRuleIndexForTest();
        bool differs = false;
        for (size_t t = 0; t < font.Texts.size(); ++t)
            differs = differs || ShapeDefault(real, font.Texts[t]) != indexed[t];
        EXPECT_TRUE(differs) << "a wrong index must show in the shaping";
    }
}

} // namespace
