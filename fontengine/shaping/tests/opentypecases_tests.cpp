// Cases where OpenType leaves no choice, shaped as the sample panel shapes them and compared with
// hb-shape glyph by glyph: cursive chains whose lookups differ in direction, and a symbol map that
// keeps its codes outside the symbol area (fixtures of tests/data/make_opentype_cases.py).
#include "fontengine/shaping/tests/gposfixture.h"

using namespace fontengine;
using namespace gpostest;

namespace {

struct TCase {
    const char* Font;
    std::u16string Text;
    std::string Utf8;
    std::vector<const char*> Features;
};

std::string DataFont(const char* aName) {
    return std::string(FONTENGINE_SHAPING_DIR "/tests/data/") + aName;
}

void ExpectCasesMatchHbShape(const std::vector<TCase>& aCases) {
    std::map<std::string, std::unique_ptr<TRealFont>> fonts;
    for (const TCase& c : aCases) {
        const std::string path = DataFont(c.Font);
        std::string features;
        for (const char* tag : c.Features)
            features += std::string(features.empty() ? "" : ",") + tag;
        SCOPED_TRACE(std::string(c.Font) + " \"" + c.Utf8 + "\" " + features);
        auto& font = fonts[path];
        if (!font) {
            font = std::make_unique<TRealFont>();
            ASSERT_TRUE(font->Load(path));
        }
        const auto expected = HbShape(path, c.Utf8, features);
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        EXPECT_EQ(font->ShapeWith(c.Text, false, false,
                                  [&](TOpenTypeFeatureTagRecList& aTags) {
                                      for (const char* tag : c.Features)
                                          aTags.AddFeature(tag);
                                  }),
                  expected);
    }
}

// A later lookup that joins glyphs an earlier one joined decides which glyph of the chain keeps
// its place: with the right-to-left flag the last, without it the first; a chain made of both
// kinds hangs from the root of the side the new link attaches to.
TEST(OpenTypeCases, CursiveChainsOfBothDirectionsMatchHbShape) {
    std::vector<TCase> cases;
    const char* texts[] = {"abcd", "abc", "dcba", "aabbccdd", "bcd", "abdcabcd"};
    const std::vector<std::vector<const char*>> featureSets = {{"rtl1"},
                                                               {"ltr2"},
                                                               {"rtl1", "ltr2"},
                                                               {"ltr1", "ltr2"},
                                                               {"ltr2", "rtl2"},
                                                               {"ltr1", "ltr2", "rtl2"},
                                                               {"ltr1", "rtl1", "ltr2", "rtl2"}};
    for (const auto& features : featureSets)
        for (const char* text : texts) {
            std::u16string wide(text, text + std::strlen(text));
            cases.push_back({"cursive-chains.ttf", wide, text, features});
        }
    // A right-to-left chain that skips a mark and a ligature.
    cases.push_back({"cursive-chains.ttf",
                     u"\u0628\u062D\u0633\u0647",
                     "\u0628\u062D\u0633\u0647",
                     {"rlig", "curs", "mark"}});
    cases.push_back({"cursive-chains.ttf",
                     u"\u0628\u064E\u062D\u0644\u0627\u062D\u0628\u0647",
                     "\u0628\u064E\u062D\u0644\u0627\u062D\u0628\u0647",
                     {"rlig", "curs", "mark"}});
    ExpectCasesMatchHbShape(cases);
}

// The font has a (0,0) Unicode, a (1,0) Macintosh and a (3,0) symbol map whose codes are plain
// ASCII: the symbol map is the font's, and its codes map as they stand.
TEST(OpenTypeCases, SymbolMapWithPlainCodesMatchesHbShape) {
    ExpectCasesMatchHbShape({{"cmap-legacy.ttf", u"AB a", "AB a", {"kern"}},
                             {"cmap-legacy.ttf", u"B\u00E9A", "B\u00E9A", {"kern"}}});
}

} // namespace
