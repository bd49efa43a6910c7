// The shaping trace is built only for a shaping that asks for it. A reader that asks gets the trace
// it always got (the whole tree and every glyph's list of actions, held against a dump kept in
// tests/data), and asking or not changes no glyph, position or cluster.
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/tests/gposfixture.h"

using namespace fontengine;
using namespace gpostest;

namespace {

const std::string kContext = FONTENGINE_SHAPING_DIR "/tests/data/context.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kExpected = FONTENGINE_SHAPING_DIR "/tests/data/trace-on-demand.expected";

struct TTraceCase {
    const char* Font;
    std::u16string Text;
    // The panel's staged shaping with its default features, or the given features in lookup order.
    std::vector<const char*> Features;
};

// Contextual rules nesting lookups, reverse chaining and an extension in the fixture; ligatures,
// kerning, marks on marks and Arabic joining forms (whose features apply by glyph position) in a
// real font.
const TTraceCase kCases[] = {
    {"context", u"xab cde zfix", {"calt"}},        {"context", u"ea\u0301b aax bx", {"rclt"}},
    {"context", u"zazb xab yb", {"ss01", "kern"}}, {"dejavu", u"office AVATAR Tofu fly", {}},
    {"dejavu", u"q\u0323\u0301 fi \u00e9", {}},    {"dejavu", u"\u0644\u0627 \u0628\u064a\u062a", {}},
};

void DumpActions(const TGlyphRun& aRun, std::string& aOut) {
    for (auto& segment : aRun)
        for (auto& glyph : *segment) {
            aOut += glyph->GlyphName() + ":";
            for (const TOTLFDebugActionBase* action : glyph->Actions())
                aOut += " " + std::to_string(action->InternalIndex());
            aOut += "\n";
        }
}

struct TShaped {
    std::string Trace;
    std::vector<TShapedGlyph> Glyphs;
};

TShaped Shape(TRealFont& aFont, const TTraceCase& aCase, bool aTrace) {
    TOpenTypeFeatureTagRecList tags;
    if (aCase.Features.empty())
        tags.AddDefaultFeatures();
    else
        for (const char* tag : aCase.Features)
            tags.AddFeature(tag);
    TShapingText text(aCase.Text);
    TShapeRequest request;
    request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) { text.AddTo(aRun); };
    request.FeatureSet = aFont.FeatureSet;
    request.Features = &tags;
    request.LayoutMode = aCase.Features.empty();
    request.Trace = aTrace;
    TGlyphRun run(&aFont.Font);
    EXPECT_TRUE(ShapeText(run, request).Shaped());
    TShaped shaped;
    for (auto& segment : run)
        TRealFont::Append(*segment, shaped.Glyphs, &text);
    run.AddMissingCharsToDebug();
    shaped.Trace = shapingtest::Trace(run);
    DumpActions(run, shaped.Trace);
    return shaped;
}

TEST(TraceOnDemand, AReaderGetsTheSameTraceAndShapingIsTheSameWithout) {
    // The names in the dump are the fonts' own, whatever name lists other tests left installed.
    struct TNoNameLists {
        TGlyphNameLists Saved = GlyphNameLists();
        TNoNameLists() { GlyphNameLists() = {}; }
        ~TNoNameLists() { GlyphNameLists() = Saved; }
    } noNameLists;
    TRealFont context, dejavu;
    ASSERT_TRUE(context.Load(kContext));
    ASSERT_TRUE(dejavu.Load(kDejaVu)) << "the DejaVu fonts are installed by the test script";
    std::string all;
    for (const TTraceCase& c : kCases) {
        TRealFont& font = std::string(c.Font) == "context" ? context : dejavu;
        const TShaped traced = Shape(font, c, true);
        const TShaped plain = Shape(font, c, false);
        EXPECT_EQ(plain.Glyphs, traced.Glyphs) << "case " << (&c - kCases);
        // Unasked, the run has no trace at all: no segment nodes, no actions on glyphs.
        EXPECT_EQ(plain.Trace.rfind("Glyph Run\n", 0), 0u) << plain.Trace;
        EXPECT_EQ(plain.Trace.find("\n "), std::string::npos) << plain.Trace;
        EXPECT_EQ(plain.Trace.find(": "), std::string::npos) << plain.Trace;
        all += "== case " + std::to_string(&c - kCases) + "\n" + traced.Trace;
    }
    if (std::getenv("WRITE_TRACE")) std::ofstream(kExpected, std::ios::binary) << all;
    std::ifstream in(kExpected, std::ios::binary);
    ASSERT_TRUE(in) << kExpected;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, expected);
}

} // namespace
