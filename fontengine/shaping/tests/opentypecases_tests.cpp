// Cases where OpenType leaves no choice, shaped as the sample panel shapes them and compared with
// hb-shape glyph by glyph: cursive chains whose lookups differ in direction, a symbol map that
// keeps its codes outside the symbol area, and variable values that round to halves (fixtures of
// tests/data/make_opentype_cases.py).
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/shaping/shapetext.h"

using namespace fontengine;
using namespace gpostest;

namespace {

struct TCase {
    const char* Font;
    std::u16string Text;
    std::string Utf8;
    std::vector<const char*> Features;
    // A location on the weight axis, 0 for the default.
    int Weight = 0;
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
        const auto expected =
            HbShape(path, c.Utf8, features, c.Weight ? "--variations=wght=" + std::to_string(c.Weight) : "");
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        // The layer at the weight as the sample panel picks it: the master there, else the location.
        const TBaseLayer* layer = nullptr;
        std::unique_ptr<TLayerInterpolated> location;
        if (c.Weight) {
            const TVarCoordinates coordinates{float(c.Weight)};
            layer = font->Font.FontMasters().FindByCoordinates(coordinates);
            if (!layer) {
                TVarTuple tuple;
                font->Font.VariationAxes().SetTuple(tuple, coordinates);
                location = std::make_unique<TLayerInterpolated>(tuple);
                layer = location.get();
            }
        }
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : c.Features)
            tags.AddFeature(tag);
        TShapingText text(c.Text);
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer* aLayer) { text.AddTo(aRun, aLayer); };
        request.FeatureSet = font->FeatureSet;
        request.Features = &tags;
        request.Layer = layer;
        TGlyphRun run(&font->Font);
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        std::vector<TShapedGlyph> ours;
        for (auto& segment : run)
            TRealFont::Append(*segment, ours, &text);
        EXPECT_EQ(ours, expected);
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

// Odd deltas scaled by a half: each sum of a value and its deltas rounds once, halves up, in
// kerning, placements and mark anchors alike; on a master and off the axis' ends nothing rounds.
TEST(OpenTypeCases, VariableValuesRoundAsHbShape) {
    std::vector<TCase> cases;
    for (int weight : {650, 250, 525, 775, 175, 325, 900, 100})
        for (const auto& [text, utf8] : std::vector<std::pair<std::u16string, std::string>>{
                 {u"AV", "AV"}, {u"VA", "VA"}, {u"A\u0301", "A\u0301"}, {u"V\u0301", "V\u0301"}})
            cases.push_back({"round-deltas.ttf", text, utf8, {"kern", "mark"}, weight});
    ExpectCasesMatchHbShape(cases);
}

} // namespace

// A digit inside right-to-left text reads left to right and keeps its own room: the letters after
// it in the text sit to its left, not on it.
// DejaVu Sans Mono gives its marks a full cell's advance and takes it back with an adjustment of
// its own; a mark's width already counts as 0, so the text after it keeps its place.
TEST(OpenTypeCases, AMarkThatCancelsItsOwnWidthLeavesTheNextLetterInPlace) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    TRealFont font;
    ASSERT_TRUE(font.Load(path));
    for (const auto& [text, utf8] : std::vector<std::pair<std::u16string, std::string>>{
             {u"x\u0301y", "x\u0301y"}, {u"q\u0323\u0301z", "q\u0323\u0301z"}}) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(font.Shape(text, {"mark", "mkmk"}), HbShape(path, utf8, "mark,mkmk"));
    }
}

TEST(OpenTypeCases, DigitsInRightToLeftTextKeepTheirRoom) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    TRealFont font;
    ASSERT_TRUE(font.Load(path));
    const std::vector<std::pair<std::u16string, std::string>> texts = {
        {u"\u0628\u0628\u0661", "\u0628\u0628\u0661"},
        {u"\u0661\u0628\u0628", "\u0661\u0628\u0628"},
        {u"\u0628\u0661\u0628", "\u0628\u0661\u0628"},
        {u"\u0628 \u06F5 \u0628", "\u0628 \u06F5 \u0628"}};
    for (const auto& [text, utf8] : texts) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(font.Shape(text, {"kern"}), HbShape(path, utf8, "-init,-medi,-fina,-isol,kern"));
    }
    // Two digits keep their own order, left to right, between the letters. The run lists the glyphs
    // in the reverse of the text's order; each glyph's left edge by its character.
    const auto two = font.Shape(u"\u0628\u0661\u0662\u0628", {"kern"});
    ASSERT_EQ(two.size(), 4u);
    std::map<int, int> left, advance;
    int pen = 0;
    for (const TShapedGlyph& glyph : two) {
        left[glyph.Cluster] = pen + glyph.XOffset;
        advance[glyph.Cluster] = glyph.XAdvance;
        pen += glyph.XAdvance;
    }
    EXPECT_EQ(left[3], 0);
    EXPECT_EQ(left[1], advance[3]);
    EXPECT_EQ(left[2], left[1] + advance[1]);
    EXPECT_EQ(left[0], left[2] + advance[2]);
}
