// OpenType's rules as the sample panel shapes (staged mode, the default features) and draws them,
// against hb-shape on the fixtures of tests/data/make_rules_fixtures.py: feature variations and
// line metrics between masters, lookup flags on the current glyph, glyphs without a GDEF class,
// where the walk resumes after a contextual match, class 0 of a class-based context, the order
// of ligatures, nested filtering sets, mark and cursive attachment, and the time budget inside a
// lookup's walk.
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/variations/fontmasters.h"
#include "foundation/strings.h"

#include <filesystem>
#include <fstream>
#include <memory>

using namespace fontengine;
using namespace gpostest;

namespace {

std::string DataFile(const std::string& aName) {
    return FONTENGINE_SHAPING_DIR "/tests/data/" + aName;
}

// hb-shape's default features, which the staged mode's stages also apply.
const char* const cHbDefaults = "ccmp,locl,calt,clig,liga,rlig,kern,mark,mkmk,curs,dist,rclt";

// A font container makes its layout model only once the layout kinds are known.
struct TLayoutReady {
    TLayoutReady() { PrepareLayoutImport(); }
};

// A font read the way the desktop program reads it.
class TImportedFont : private TLayoutReady {
public:
    explicit TImportedFont(const std::string& aPath) {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        std::ifstream file(aPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        TOpenTypeImporter importer(Font);
        foundation::TMemoryStream stream(bytes);
        Font.BeginUpdate();
        importer.ImportFromStream(stream, false);
        Font.EndUpdate();
    }

    // The layer at a weight as the sample panel picks it: the master there, else the location.
    const TBaseLayer* At(float aWeight) { return At(TVarCoordinates{aWeight}); }
    const TBaseLayer* At(const TVarCoordinates& aCoordinates) {
        if (TFontMaster* master = Font.FontMasters().FindByCoordinates(aCoordinates)) return master;
        TVarTuple tuple;
        Font.VariationAxes().SetTuple(tuple, aCoordinates);
        fLocations.push_back(std::make_unique<TLayerInterpolated>(tuple));
        return fLocations.back().get();
    }

    // Shaped in the sample panel's configuration and read back as drawn.
    std::vector<TShapedGlyph> Shape(const std::string& aUtf8, const TBaseLayer* aLayer = nullptr,
                                    int aTimeout = 0) {
        TOpenTypeFeatureTagRecList tags;
        tags.AddDefaultFeatures();
        TShapingText text(foundation::Utf8ToUtf16(aUtf8));
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer* aAt) { text.AddTo(aRun, aAt); };
        request.FeatureSet = Font.FeatureSet();
        request.Features = &tags;
        request.LayoutMode = true;
        request.Layer = aLayer;
        request.Budget = aTimeout;
        TGlyphRun run(&Font);
        const TShapeOutcome shaped = ShapeText(run, request);
        EXPECT_TRUE(shaped.Shaped()) << shaped.Failure;
        std::vector<TShapedGlyph> out;
        for (auto& segment : run)
            TRealFont::Append(*segment, out, &text);
        return out;
    }

    TFontContainer Font;

private:
    std::vector<std::unique_ptr<TLayerInterpolated>> fLocations;
};

struct TRuleCase {
    const char* What;
    std::string Utf8;
};

void ExpectShapesLikeHbShape(const std::string& aPath, const std::vector<TRuleCase>& aCases) {
    TImportedFont font(aPath);
    ASSERT_NE(font.Font.FeatureSet(), nullptr);
    for (const TRuleCase& c : aCases) {
        SCOPED_TRACE(std::string(c.What) + ": " + c.Utf8);
        const auto expected = HbShape(aPath, c.Utf8, cHbDefaults);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(font.Shape(c.Utf8), expected);
    }
}

TEST(OpenTypeRules, FeatureVariationsSwapGlyphsPastTheirThreshold) {
    const std::string path = DataFile("featvar.ttf");
    TImportedFont font(path);
    ASSERT_TRUE(font.Font.IsVariable());
    for (float weight : {400.f, 500.f, 549.f, 550.f, 600.f, 700.f}) {
        SCOPED_TRACE(weight);
        const auto expected =
            HbShape(path, "ab a", cHbDefaults, "--variations=wght=" + std::to_string(int(weight)));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(font.Shape("ab a", font.At(weight)), expected);
    }
}

// The masters' line metrics 800/-200 and 1000/-300 (MVAR): the line height follows the location.
TEST(OpenTypeRules, LineMetricsFollowMvarBetweenMasters) {
    TImportedFont font(DataFile("featvar.ttf"));
    for (auto [weight, height] : {std::pair{400.f, 1000}, {550.f, 1150}, {625.f, 1225}, {700.f, 1300}}) {
        SCOPED_TRACE(weight);
        auto metrics = font.Font.FontMasters().MetricsNeeded(*font.At(weight));
        EXPECT_EQ(font.Font.GetSafeLineHeight(metrics->Metrics()), height);
    }
}

TEST(OpenTypeRules, LookupsFollowOpenTypeWhereTheEngineDiffered) {
    ExpectShapesLikeHbShape(
        DataFile("rules.ttf"),
        {
            {"single substitution skips the mark it starts on", "b\u0301"},
            {"multiple substitution skips the mark it starts on", "e\u0300"},
            {"single adjustment skips the mark it starts on", "e\u0323"},
            {"glyphs without a class are not skipped as bases", "xy"},
            {"the walk resumes after the matched input", "ccc"},
            {"the walk resumes after the matched input", "cccc"},
            {"class 0 holds no glyph of another rule's class", "de"},
            {"class 0 holds no glyph of another class", "dd"},
            {"class 0 holds the glyphs of no class", "dx"},
            {"a rule of another class", "ed"},
            {"a nested lookup filters marks with its own set", "e\u0303\u0304"},
            {"a mark on a ligature takes its component's anchor", "fi\u0301"},
            {"a mark after a ligature of the text goes on its last component", "\uFB01\u0301"},
            {"a later subtable attaches a mark the first has no anchor for", "c\u0306"},
            {"a nested lookup filters with its own set past the outer input", "g\u0304\u0303"},
            {"a nested ligature takes the mark the outer rule skips", "h\u0306c"},
            {"cursive attachment left to right", "km"},
            {"cursive attachment left to right", "kmk"},
            {"a chain of the RightToLeft flag", "mn"},
            {"a chain of both flags", "kmn"},
            {"a chain of both flags", "kmnn"},
            {"a base glyph attached as a mark keeps its advance on the pen", "po"},
            {"the pen goes on from the pen, not from the attached glyph", "pob"},
            {"right to left without the flag", "\u0628\u062A"},
            {"right to left with the flag", "\u062A\u062B"},
            {"right to left, both flags", "\u0628\u062A\u062B"},
            {"right to left, both flags", "\u0628\u062A\u062B\u062B"},
        });
}

// f f, f f i and f i stand shortest first in this font: the first that matches applies.
TEST(OpenTypeRules, LigaturesAreTriedInTheFontsOrder) {
    ExpectShapesLikeHbShape(DataFile("gsub-ligorder.ttf"),
                            {{"font order", "ffi"}, {"font order", "fi"}, {"font order", "fffi"}});
}

} // namespace

namespace {

// 24 lookups that each double every a: the line stops growing where hb-shape's does, at 64 times
// its length but at least 16384 glyphs.
TEST(OpenTypeRules, GrowthStopsWhereHbShapeStops) {
    const std::string path = DataFile("budget.ttf");
    const auto expected = HbShape(path, "aaaa", cHbDefaults);
    ASSERT_EQ(expected.size(), 16384u);
    TImportedFont font(path);
    EXPECT_EQ(font.Shape("aaaa"), expected);
}

// Each reading of the clock is one millisecond later: a budget of 1000 runs out within the walk
// of one lookup, long before the line has grown to its bound.
TEST(OpenTypeRules, TheTimeBudgetHoldsInsideALookupsWalk) {
    TImportedFont font(DataFile("budget.ttf"));
    TGlyphRun run(&font.Font);
    run.ClearAndInit(false);
    run.AddString(u"aaaa");
    uint64_t readings = 0;
    run.SetClock([&] { return readings++; });
    run.Prepare(1000);
    TOpenTypeFeatureTagRecList tags;
    tags.AddDefaultFeatures();
    EXPECT_THROW(ApplyToRun(*font.Font.FeatureSet(), *run[0], tags, 0, true), EShapingEngineException);
    EXPECT_LE(readings, 1003u);
    EXPECT_GT(run[0]->Count(), 256) << "several lookups ran before the budget was spent";
    EXPECT_LT(run[0]->Count(), 2048) << "the walk stopped inside a lookup";
}

// The one call to shape a text tells a spent budget in its outcome and holds none of the
// half-shaped glyphs, so a preview shows its background; with time enough the same text is shaped.
TEST(OpenTypeRules, ShapeTextTellsASpentBudgetAndEmptiesTheRun) {
    TImportedFont font(DataFile("budget.ttf"));
    TGlyphRun run(&font.Font);
    uint64_t readings = 0;
    run.SetClock([&] { return readings++; });
    TOpenTypeFeatureTagRecList tags;
    tags.AddDefaultFeatures();
    TShapeRequest request;
    request.Text = u"aaaa";
    request.FeatureSet = font.Font.FeatureSet();
    request.Features = &tags;
    request.LayoutMode = true;
    request.Budget = 1000;
    request.Layout = TShapeLayout{TRect{0, 0, 400, 300}, 0.05, TPoint{0, 0}};
    const TShapeOutcome spent = ShapeText(run, request);
    EXPECT_FALSE(spent.Shaped());
    EXPECT_EQ(spent.Failure, "Shaping engine out of time");
    EXPECT_THROW(std::rethrow_exception(spent.Error), EShapingEngineException);
    EXPECT_EQ(run.Count(), 0);
    EXPECT_EQ(spent.Metrics, &font.Font.DefaultMetrics());

    request.Budget = 0;
    const TShapeOutcome shaped = ShapeText(run, request);
    EXPECT_TRUE(shaped.Shaped()) << shaped.Failure;
    EXPECT_EQ(run.GlyphCount(), 16384);
}

} // namespace

namespace {

// Between the masters at 550 and 700 two regions share the deltas of the advance and of the base
// anchor; each is rounded once, after the shares are summed. Anchors one unit apart from master to
// master meet halves between them.
TEST(OpenTypeRules, VariableAnchorsAndAdvancesRoundOnceBetweenMasters) {
    for (const char* name : {"masters3.ttf", "halves.ttf"}) {
        const std::string path = DataFile(name);
        TImportedFont font(path);
        ASSERT_TRUE(font.Font.IsVariable());
        for (int weight = 400; weight <= 700; weight += 10) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(weight));
            const auto expected =
                HbShape(path, "A\u0301", cHbDefaults, "--variations=wght=" + std::to_string(weight));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(font.Shape("A\u0301", font.At(float(weight))), expected);
        }
    }
}

} // namespace

namespace {

// Lines of Debian fonts as the sample panel shapes and draws them.
TEST(OpenTypeRules, DebianFontLinesShapeLikeHbShape) {
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    struct TLine {
        std::string Font, Utf8;
    };
    const TLine lines[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "office AVATAR fjord"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "e\u0301 a\u0323\u0301 n\u0303 q\u0323\u0301"},
        {noto + "NotoSans-Regular.ttf", "Typography: fi fl T\u0301o"},
        {noto + "NotoSansArabic-Regular.ttf", "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"},
        {noto + "NotoSansArabic-Regular.ttf",
         "\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u0670\u0647\u0650"},
        {noto + "NotoNaskhArabic-Regular.ttf", "\u0644\u0627 \u0643\u062A\u0627\u0628"},
        {noto + "NotoNaskhArabic-Regular.ttf", "\u0628\u0650"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u0627\u0631\u062F\u0648"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u067E\u0627\u06A9\u0633\u062A\u0627\u0646"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u0628\u06C1\u062A \u0634\u06A9\u0631\u06CC\u06C1"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u0646\u0633\u062A\u0639\u0644\u06CC\u0642"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u0645\u062D\u0628\u062A \u06A9\u06D2 \u0633\u0627\u062A\u06BE"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u0644\u0627\u06C1\u0648\u0631 \u0645\u06CC\u06BA \u0628\u0627\u0631\u0634"},
        {noto + "NotoNastaliqUrdu-Regular.ttf", "\u062A\u0628\u0635\u0631\u06C1 \u06AF\u0641\u062A\u06AF\u0648"},
        {noto + "NotoSansDevanagari-Regular.ttf", "\u0915\u094D\u0937 \u0926\u094D\u0935"},
        {noto + "NotoSansNKo-Regular.ttf", "\u07D2\u07DE\u07CF \u07CA\u07D3"},
        {noto + "NotoSerif-Regular.ttf", "fi ffl Th \u1EA1\u0302 \u01F0 \u0390"},
        {noto + "NotoSans-Regular.ttf", "\u0410\u0301\u0431\u0432 \u03AC\u03B2\u03B3 \u1E69"},
        {noto + "NotoKufiArabic-Regular.ttf", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"},
        {noto + "NotoSansArabic-Bold.ttf", "\u0644\u0644\u0647 \u0641\u064A \u0628\u064A\u062A"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "AVA To Wa fi \u0101\u0301"},
        {noto + "NotoSansDevanagari-Regular.ttf", "\u0915\u093E\u092E \u0928\u093E\u092E"},
    };
    for (const TLine& line : lines) {
        SCOPED_TRACE(line.Font + ": " + line.Utf8);
        ASSERT_TRUE(std::filesystem::exists(line.Font));
        TImportedFont font(line.Font);
        const auto expected = HbShape(line.Font, line.Utf8, cHbDefaults);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(font.Shape(line.Utf8), expected);
    }
}

} // namespace

namespace {

// Two axes share the tag wght: hb-shape's weight setting moves both, as the panel's two sliders
// set to the same weight do.
TEST(OpenTypeRules, AxesSharingATagVaryTogether) {
    const std::string path = DataFile("sametag.ttf");
    TImportedFont font(path);
    ASSERT_EQ(font.Font.VariationAxes().Count(), 2);
    for (float weight : {400.f, 500.f, 600.f, 700.f}) {
        SCOPED_TRACE(weight);
        const auto expected = HbShape(path, "ab", cHbDefaults, "--variations=wght=" + std::to_string(int(weight)));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(font.Shape("ab", font.At(TVarCoordinates{weight, weight})), expected);
    }
}

} // namespace
