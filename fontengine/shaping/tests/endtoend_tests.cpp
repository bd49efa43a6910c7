// Every lookup kind registered at once, as the program runs them: fonts read through the layout
// readers shape with substitutions, contextual rules nesting real lookups, reverse chaining,
// extensions and positioning together, against hb-shape.
#include "fontengine/shaping/shapetext.h"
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

TEST(ShapingEndToEnd, AllLookupKindsTogetherMatchHbShape) {
    const std::string context = FONTENGINE_SHAPING_DIR "/tests/data/context.ttf";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const TCase cases[] = {
        // Chained rules whose records run the font's own single substitution and ligature.
        {"context", u"xab", "xab", {"calt"}},
        {"context", u"cde", "cde", {"calt"}},
        {"context", u"zfix", "zfix", {"calt"}},
        {"context", u"ea\u0301b", "ea\u0301b", {"calt"}},
        // Reverse chaining through a single substitution; an extension lookup of two subtables.
        {"context", u"aax", "aax", {"rclt"}},
        {"context", u"bx", "bx", {"rclt"}},
        {"context", u"zazb", "zazb", {"ss01"}},
        // Chained positioning nesting a single adjustment.
        {"context", u"xab", "xab", {"kern"}},
        {"context", u"yb", "yb", {"kern"}},
        // A real font's ligatures, kerning and marks in one run.
        {"dejavu", u"office AVATAR", "office AVATAR", {"liga", "kern"}},
        {"dejavu", u"Tofu fly", "Tofu fly", {"liga", "kern", "mark", "mkmk"}},
        {"dejavu", u"q\u0323\u0301 fi", "q\u0323\u0301 fi", {"liga", "mark", "mkmk"}},
    };
    TRealFont contextFont, dejavuFont;
    ASSERT_TRUE(contextFont.Load(context));
    const bool haveDejaVu = dejavuFont.Load(dejavu);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Utf8);
        const bool isContext = std::string(c.Font) == "context";
        if (!isContext && !haveDejaVu) continue;
        std::string features;
        for (const char* tag : c.Features)
            features += std::string(features.empty() ? "" : ",") + tag;
        const auto expected = HbShape(isContext ? context : dejavu, c.Utf8, features);
        ASSERT_FALSE(expected.empty()) << "hb-shape shaped nothing";
        TRealFont& font = isContext ? contextFont : dejavuFont;
        std::vector<TShapedGlyph> ours;
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : c.Features)
            tags.AddFeature(tag);
        TShapingText text(c.Text);
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer* aLayer) { text.AddTo(aRun, aLayer); };
        request.FeatureSet = font.FeatureSet;
        request.Features = &tags;
        TGlyphRun run(&font.Font);
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        for (auto& segment : run)
            TRealFont::Append(*segment, ours, &text);
        EXPECT_EQ(ours, expected);
    }
}

} // namespace
