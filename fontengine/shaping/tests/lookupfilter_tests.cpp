// A lookup tries only the glyphs where one of its subtables can start a match, and passes over a
// segment none of whose glyphs can: fonts shape alike with the filters and with filters that try
// every glyph and, to show the comparison can fail, unlike with filters that each leave out a glyph.
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include <algorithm>
#include <utility>

using namespace fontengine;
using namespace gpostest;

namespace {

TEST(LookupStartFilter, ShapesAsTryingEveryGlyph) {
    const TFontTexts fonts[] = {
        {FONTENGINE_SHAPING_DIR "/tests/data/context.ttf",
         {u"xab", u"cde", u"zfix", u"ea\u0301b", u"xabxab zazbzfix"}},
        {FONTENGINE_SHAPING_DIR "/tests/data/gpos-fixture.ttf",
         {u"\u0643\u0645\u0647\u0301", u"\u0643\u0643 \u0645\u0301\u0647", u"AV To a\u0301"}},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         {u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE; fi ffl",
          u"a\u0301 e\u0300\u0301 q\u0323\u0301 \u03b1\u0301 \u0438\u0306 \u0628\u064e \u0644\u0627\u064b",
          u"Yellow Tower 1234567890 (office) efficient \u201cQuoted\u201d",
          // Tone letters joined into contours by a contextual lookup of ten subtables.
          u"\u02e5\u02e9\u02e7 \u02e9\u02e5 \u02e7\u02e5\u02e9\u02e8 \u02e6\u02e6\u02e8"}},
        {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
         {u"(HELLO) [WORLD] -> <- 12:30 1/2",
          u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE",
          u"a--b ==> x:y A:B 10x20 #1 @home"}},
        {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
         {u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062d\u0645\u0646",
          u"\u0644\u0627 \u0644\u0623"}},
        {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
         {u"\u0915\u094d\u0937 \u0939\u093f\u0928\u094d\u0926\u0940 \u0930\u094d\u0915",
          u"\u0926\u094d\u0935\u093e"}},
    };
    int fontsOfManySubtables = 0;
    for (const TFontTexts& font : fonts) {
        SCOPED_TRACE(font.Path);
        TRealFont real;
        ASSERT_TRUE(real.Load(font.Path)) << "the font is installed by the test script";
        int filtered = 0;
        for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups())
            filtered += lookup->StartFilter() != nullptr;
        EXPECT_GT(filtered, 0) << "read lookups have filters";
        std::vector<std::vector<TShapedGlyph>> withFilters;
        for (const auto& text : font.Texts)
            withFilters.push_back(real.ShapeDefault(text));

        for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups())
            lookup->BuildWalkStartFilterForTest();
        for (size_t t = 0; t < font.Texts.size(); ++t)
            EXPECT_EQ(real.ShapeDefault(font.Texts[t]), withFilters[t]) << "text " << t;
        // A traced shaping tries every subtable and every rule.
        for (size_t t = 0; t < font.Texts.size(); ++t)
            EXPECT_EQ(real.ShapeDefault(font.Texts[t], true), withFilters[t]) << "text " << t;

        for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups())
            lookup->BuildWrongStartFilterForTest();
        bool differs = false;
        for (size_t t = 0; t < font.Texts.size(); ++t)
            differs = differs || real.ShapeDefault(font.Texts[t]) != withFilters[t];
        EXPECT_TRUE(differs) << "a wrong filter must show in the shaping";

        // A lookup of many subtables begins each glyph's tries at the first subtable that can
        // start there.
        bool many = false;
        for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups()) {
            lookup->BuildWrongStartFilterForTest(true);
            const TLookupStartFilter* filter = lookup->StartFilter();
            many = many || (filter && !filter->FirstSubTable.empty());
        }
        if (!many) continue;
        ++fontsOfManySubtables;
        differs = false;
        for (size_t t = 0; t < font.Texts.size(); ++t)
            differs = differs || real.ShapeDefault(font.Texts[t]) != withFilters[t];
        EXPECT_TRUE(differs) << "a wrong first subtable must show in the shaping";
    }
    EXPECT_GE(fontsOfManySubtables, 2) << "DejaVu Sans and Inter have contextual lookups of many subtables";
}

// A filter is checked again in every shaping pass: subtables put in another order between two
// passes shape as trying every subtable at every glyph does.
TEST(LookupStartFilter, FollowsSubtablesPutInAnotherOrder) {
    TRealFont real;
    ASSERT_TRUE(real.Load("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"));
    const std::vector<std::u16string> texts = {u"(HELLO) [WORLD] -> <- 12:30 1/2",
                                               u"a--b ==> x:y A:B 10x20 #1 @home", u"\u2192 ->- <-> :: x*y"};
    std::vector<std::vector<TShapedGlyph>> before;
    for (const auto& text : texts)
        before.push_back(real.ShapeDefault(text));
    int reordered = 0;
    for (TAbstractFeatureSetLookup* lookup : real.FeatureSet->Lookups())
        if (const TLookupStartFilter* filter = lookup->StartFilter();
            filter && !filter->FirstSubTable.empty()) {
            auto& subtables = lookup->SubTables().Items();
            std::reverse(subtables.begin(), subtables.end());
            ++reordered;
        }
    ASSERT_GT(reordered, 0);
    bool changed = false;
    for (size_t t = 0; t < texts.size(); ++t) {
        const auto walked = real.ShapeDefault(texts[t], true);
        changed = changed || walked != before[t];
        EXPECT_EQ(real.ShapeDefault(texts[t]), walked) << "text " << t;
    }
    EXPECT_TRUE(changed) << "the order must change the shaping, or the test shows nothing";
}

// The filter goes by glyph index: an edit of a class through the model, after the filter was
// built, shapes as trying every glyph does, and back again.
TEST(LookupStartFilter, IsRebuiltWhenAClassChanges) {
    TRealFont real;
    ASSERT_TRUE(real.Load(FONTENGINE_SHAPING_DIR "/tests/data/context.ttf"));
    const TContextFixtureRule found = FindContextFixtureRule(*real.FeatureSet);
    TAbstractFeatureSetLookup* lookup = found.Lookup;
    TGlyphClass* firstInput = found.Rule ? std::as_const(*found.Rule).Input()[0] : nullptr;
    ASSERT_NE(firstInput, nullptr);
    const std::u16string text = u"xdce xace";
    const auto before = real.ShapeDefault(text);
    const TLookupStartFilter* filter = lookup->StartFilter();
    ASSERT_NE(filter, nullptr);
    const int d = real.Font.Glyph(4).GlyphIndex();
    ASSERT_FALSE(filter->Holds(d)) << "no rule starts at d before the edit";

    firstInput->AddUniqueByGlyph(&real.Font.Glyph(4)); // d
    const auto walked = real.ShapeDefault(text, true);
    ASSERT_NE(walked, before) << "the edit must change the shaping, or the test shows nothing";
    EXPECT_EQ(real.ShapeDefault(text), walked);
    ASSERT_NE(lookup->StartFilter(), nullptr);
    EXPECT_TRUE(lookup->StartFilter()->Holds(d));

    firstInput->Glyphs().pop_back(); // back through the writable list
    EXPECT_EQ(real.ShapeDefault(text), before);
    EXPECT_FALSE(lookup->StartFilter()->Holds(d));
}

} // namespace
