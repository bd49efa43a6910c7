// Font-wide values derived from the glyphs and names: additional metrics, Unicode ranges, font
// names and automatic glyph names.
#include "fonttestutil.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlineissues.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

using namespace fontengine;
using testutil::AddNamedGlyph;

namespace {

struct TMetricsFont {
    TFontContainer Font;
    TMetricsFont(int32_t aUnitsPerEm, bool aSymbol, double aItalicAngle) {
        Font.GlobalMetrics().fUnitsPerEm = aUnitsPerEm;
        Font.FontMasters().AddDefault();
        Font.FontMasters().DefaultMaster()->MetricsEx().fItalicAngle = aItalicAngle;
        Font.FontMasters().DefaultMaster()->Metrics().f_xhgt = 500;
        if (aSymbol) Font.SetIsSymbol(true);
        Font.AutoCalcAdditionalMetrics();
    }
    const TVariationMetrics& M() { return Font.FontMasters().DefaultMaster()->Metrics(); }
};

} // namespace

TEST(FontWideMetrics, AdditionalMetricsWithoutMeasurableGlyphs) {
    TMetricsFont upright(1000, false, 0);
    const TVariationMetrics& m = upright.M();
    EXPECT_EQ(std::vector<int32_t>({m.f_sbxs, m.f_sbys, m.f_sbxo, m.f_sbyo}),
              std::vector<int32_t>({700, 650, 0, 150}));
    EXPECT_EQ(std::vector<int32_t>({m.f_spxs, m.f_spys, m.f_spxo, m.f_spyo}),
              std::vector<int32_t>({700, 650, 0, 450}));
    EXPECT_EQ(m.f_strs, 50);
    EXPECT_EQ(m.f_stro, 250) << "half the x-height";
    EXPECT_EQ(m.f_unds, 25);
    EXPECT_EQ(m.f_undo, -50);

    TMetricsFont symbol(2048, true, 0);
    EXPECT_EQ(symbol.M().f_sbxs, 1230);
    EXPECT_EQ(symbol.M().f_spys, 1230);
    EXPECT_EQ(symbol.M().f_sbyo, 790);
    EXPECT_EQ(symbol.M().f_spyo, 790);

    // -RoundHalfUp(450 × −12° in radians × 0.7) = -RoundHalfUp(−65.97).
    TMetricsFont italic(1000, false, -12);
    EXPECT_EQ(italic.M().f_spxo, 66);
    EXPECT_EQ(italic.M().f_sbxo, 22);
}

TEST(FontWideMetrics, UnicodeRangesFollowTheCoveredShareOfEachRange) {
    struct TCase {
        std::vector<int32_t> Codepoints;
        std::vector<int> SetBits;
    };
    std::vector<int32_t> ascii;
    for (int32_t c = 0x20; c <= 0x7E; ++c)
        ascii.push_back(c);
    const std::vector<TCase> cases = {
        {ascii, {0}},     {{0x100, 0x101}, {2}},          {{0x100}, {}},
        {{0xE000}, {60}}, {{0x2211, 0x220F, 0x221A}, {}}, {{0x2211, 0x220F, 0x221A, 0x3B1, 0x3B2}, {7, 38}},
    };
    for (const TCase& c : cases) {
        TFontContainer font;
        AddNamedGlyph(font, ".notdef");
        for (int32_t code : c.Codepoints)
            AddNamedGlyph(font, "g", {code});
        const TUnicodeRanges ranges = font.CalculatedUnicodeRanges();
        std::vector<int> bits;
        for (int bit = 0; bit < 128; ++bit)
            if (ranges.Bit(bit)) bits.push_back(bit);
        EXPECT_EQ(bits, c.SetBits) << "first code point " << c.Codepoints.front();
    }
    TFontContainer symbol;
    AddNamedGlyph(symbol, "g", {0xF041});
    symbol.SetIsSymbol(true);
    const TUnicodeRanges none = symbol.CalculatedUnicodeRanges();
    EXPECT_EQ(none.Range1 | none.Range2 | none.Range3 | none.Range4, 0u);
}

TEST(FontNaming, FixFontNamesMovesFamilyAndStyleToTheTypographicIds) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    font.ForceDefaultInstance();
    font.ForceNamingRecord(1033, 1, "Sans");
    font.ForceNamingRecord(1033, 2, "Bold");
    font.FixFontNames();
    EXPECT_EQ(font.GlobalMetrics().fFontName.DefaultName(), "Sans");
    EXPECT_EQ(font.GetDefaultVarInstance().fStyleName.DefaultName(), "Bold");
    EXPECT_EQ(font.NameListByID(1)->Count(), 0);
    EXPECT_EQ(font.NameListByID(2)->Count(), 0);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->GetName(), "Bold");

    // Different ids 1 and 16 both stay.
    TFontContainer both;
    both.ForceDefaultInstance();
    both.ForceNamingRecord(1033, 1, "Sans Light");
    both.ForceNamingRecord(1033, 16, "Sans");
    both.FixFontNames();
    EXPECT_EQ(both.NameListByID(1)->DefaultName(), "Sans Light");
    EXPECT_EQ(both.NameListByID(16)->DefaultName(), "Sans");
    EXPECT_EQ(both.NameListByID(15), nullptr);
    EXPECT_EQ(both.NameListByID(26), nullptr);
}

TEST(FontNaming, AutoCalcNamingLinksPlainStylesAndKeepsOthersTypographic) {
    struct TCase {
        const char* Style;
        int Weight;
        const char *Family1, *Subfamily2, *Typographic16, *Typographic17, *PostScript, *Full;
    };
    for (const TCase& c :
         {TCase{"Bold Italic", 700, "Sans", "Bold Italic", "", "", "Sans-BoldItalic", "Sans Bold Italic"},
          TCase{"Light", 400, "Sans Light", "Regular", "Sans", "Light", "Sans-Light", "Sans Light"}}) {
        TFontContainer font;
        font.ForceDefaultInstance();
        font.GlobalMetrics().fFontName.SetDefaultName("Sans");
        TVarInstance& inst = font.GetDefaultVarInstance();
        inst.fStyleName.SetDefaultName(c.Style);
        inst.fWeightClass = c.Weight;
        font.AutoCalcNaming(false, true, true);
        EXPECT_EQ(inst.fNameFontFamily.DefaultName(), c.Family1) << c.Style;
        EXPECT_EQ(inst.fNameFontSubfamily.DefaultName(), c.Subfamily2) << c.Style;
        EXPECT_EQ(inst.fNameTypographicFamily.DefaultName(), c.Typographic16) << c.Style;
        EXPECT_EQ(inst.fNameTypographicSubfamily.DefaultName(), c.Typographic17) << c.Style;
        EXPECT_EQ(inst.fNamePostScript.DefaultName(), c.PostScript) << c.Style;
        EXPECT_EQ(inst.fNameFullFontName.DefaultName(), c.Full) << c.Style;
        EXPECT_EQ(inst.fNameVersion.DefaultName().rfind("Version 0.000;", 0), 0u)
            << inst.fNameVersion.DefaultName();
    }
    EXPECT_FALSE(TFontContainer::ExcludeSubfamily("regular", false));
    EXPECT_TRUE(TFontContainer::ExcludeSubfamily("", false));
    EXPECT_TRUE(TFontContainer::ExcludeSubfamily("Bold", true));
}

TEST(FontGlyphNaming, AutoNameGlyphsGivesBasicNamesAndRestoresTheRest) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    for (int i = 0; i < 8; ++i)
        font.AddGlyph(TGlyphType::gtEmpty);
    font.Glyph(3).SetName("A");
    font.AddCharacter('A', 3);
    font.Glyph(4).SetName("a.sc");
    font.AutoNameGlyphs();
    EXPECT_EQ(font.Glyph(0).Name(), ".notdef");
    EXPECT_EQ(font.Glyph(1).Name(), ".null") << "no outline and no advance";
    EXPECT_EQ(font.Glyph(3).Name(), "A");
    EXPECT_EQ(font.Glyph(4).Name(), "a.sc");
    EXPECT_EQ(font.Glyph(7).Name(), "glyph7");
}

TEST(FontGlyphNaming, BasicAndUniqueNames) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    for (int i = 0; i < 6; ++i)
        font.AddGlyph(TGlyphType::gtEmpty);
    font.Glyph(2).Layers().DefaultMaster()->Metrics().InitAW(500);
    font.AddCharacter(0x0D, 5);
    EXPECT_EQ(font.GenerateGlyphNameBasic(2), "nonmarkingreturn");
    EXPECT_EQ(font.GenerateGlyphNameBasic(5), "nonmarkingreturn");
    EXPECT_EQ(font.GenerateGlyphNameBasic(4), "");

    font.Glyph(0).SetName("a");
    EXPECT_EQ(font.ForceUniqueGlyphName(font.Glyph(1), "a"), "a.001");
    font.Glyph(1).SetName("a.001");
    EXPECT_EQ(font.ForceUniqueGlyphName(font.Glyph(2), "a"), "a.002");
    font.Glyph(3).SetName("a.007");
    EXPECT_EQ(font.ForceUniqueGlyphName(font.Glyph(2), "a.007"), "a.008");
    EXPECT_EQ(font.ForceUniqueGlyphName(font.Glyph(5), ""), "Glyph.005");

    TFontContainer plain;
    for (int i = 0; i < 6; ++i)
        plain.AddGlyph(TGlyphType::gtEmpty).SetName(i < 3 ? "x" : "");
    plain.ForceBasicUniqueGlyphNames();
    EXPECT_EQ(plain.Glyph(0).Name(), "x");
    EXPECT_NE(plain.Glyph(1).Name(), "x");
    EXPECT_EQ(plain.Glyph(3).Name(), "glyph3");
    EXPECT_EQ(plain.Glyph(5).Name(), "glyph5");
}

namespace {

struct TUnicodeData {
    TUnicodeData() {
        if (!UnicodeNames) InitializeUnicodeDatabase();
    }
};

} // namespace

TEST(GlyphSortOrder, RecommendedKeysGroupScriptCategoryBaseAndSuffix) {
    TUnicodeData data;
    TFontContainer font;
    font.FontMasters().AddDefault();
    AddNamedGlyph(font, ".notdef");
    TGlyphContainer& a = AddNamedGlyph(font, "A", {0x41});
    TGlyphContainer& agrave = AddNamedGlyph(font, "Agrave", {0xC0});
    AddNamedGlyph(font, "a", {0x61});
    TGlyphContainer& sc = AddNamedGlyph(font, "a.sc");
    TGlyphContainer& one = AddNamedGlyph(font, "one", {0x31});
    TGlyphContainer& half = AddNamedGlyph(font, "onehalf", {0xBD});
    TGlyphContainer& lone = AddNamedGlyph(font, "blob");
    auto key = [&](TGlyphContainer& g) { return foundation::Utf16ToUtf8(font.RecommendedOrderKey(g)); };
    EXPECT_EQ(key(a), "20-latn-10--0-A");
    EXPECT_EQ(key(agrave).rfind("20-latn-10--0-A-", 0), 0u) << key(agrave);
    EXPECT_EQ(key(sc), "20-latn-10-sc-1-A");
    EXPECT_EQ(key(one), "30--0-1-num-10-000031");
    EXPECT_EQ(key(half), "35--0-1-num-30-0007D0");
    EXPECT_EQ(key(lone), "90-" + std::string("000007"));
    EXPECT_EQ(key(font.Glyph(0)), "10-1");

    font.SortGlyphs(gsbRecommended);
    std::vector<std::string> order;
    for (TGlyphContainer* g : font)
        order.push_back(g->Name());
    EXPECT_EQ(order,
              (std::vector<std::string>{".notdef", "A", "Agrave", "a.sc", "a", "one", "onehalf", "blob"}));
}

TEST(GlyphSortOrder, SpecialGlyphsLeadEveryOrderButTheRecommendedOne) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    AddNamedGlyph(font, "b", {0x62});
    AddNamedGlyph(font, "space", {0x20});
    AddNamedGlyph(font, "");
    AddNamedGlyph(font, "B", {0x42});
    AddNamedGlyph(font, "nonmarkingreturn");
    AddNamedGlyph(font, ".notdef");
    AddNamedGlyph(font, "a2", {0x41});
    struct TCase {
        TGlyphSortBy By;
        std::vector<std::string> Names;
    };
    for (const TCase& c :
         {TCase{gsbName, {".notdef", "nonmarkingreturn", "space", "B", "a2", "b", ""}},
          TCase{gsbCodepoint, {".notdef", "nonmarkingreturn", "space", "a2", "B", "b", ""}}}) {
        font.SortGlyphs(c.By);
        std::vector<std::string> names;
        for (TGlyphContainer* g : font)
            names.push_back(g->Name());
        EXPECT_EQ(names, c.Names) << int(c.By);
    }
}

namespace {

std::string BE16(int32_t aValue) {
    return {char(aValue >> 8 & 0xFF), char(aValue & 0xFF)};
}

// Gives the glyph's default layer a one-contour box read from a glyf record.
void SetBox(TGlyphContainer& aGlyph, int x0, int y0, int x1, int y1, double aAdvance) {
    std::string record = BE16(1) + BE16(x0) + BE16(y0) + BE16(x1) + BE16(y1) + BE16(3) + BE16(0);
    record += std::string(4, '\x01');
    for (int dx : {x0, 0, x1 - x0, 0})
        record += BE16(dx);
    for (int dy : {y0, y1 - y0, 0, y0 - y1})
        record += BE16(dy);
    TMemoryStream stream(record);
    TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
    layer->CreateOutlineSimple().LoadFromStream(stream, 0, int64_t(record.size()));
    layer->Metrics().InitMetrics(x0, aAdvance, x1 - x0);
}

} // namespace

TEST(FontWideMetrics, MeasuresOverGlyphs) {
    TFontContainer font;
    font.GlobalMetrics().fUnitsPerEm = 1000;
    font.FontMasters().AddDefault();
    TFontMaster& master = *font.FontMasters().DefaultMaster();
    AddNamedGlyph(font, ".notdef");
    SetBox(AddNamedGlyph(font, "H", {'H'}), 50, 0, 550, 700, 500);
    SetBox(AddNamedGlyph(font, "O", {0x4F}), 40, -12, 560, 712, 601);
    AddNamedGlyph(font, "space", {' '});
    EXPECT_EQ(font.CalcCapHeightAverage(master), 706);
    EXPECT_EQ(font.SuggestedAdditionalMetricsCapHeight(master), 700);
    EXPECT_EQ(font.SuggestedAdditionalMetricsxHeight(master), 500) << "no x: half an em";
    EXPECT_EQ(font.CalcxHeightAverage(master), 700) << "no lower-case letter: 0.7 em";

    const TCalculatedProperties p = font.CalcCalculatedProperties(master);
    EXPECT_EQ(p.AvgCharWidth, 550) << "1101 div 2; the glyphs without advance do not count";
    EXPECT_EQ(p.MaxPoints, 4);
    EXPECT_EQ(p.MaxPointsIndex, 1) << "a tie keeps the lower index";
    EXPECT_EQ(p.TotalPoints, 8);
    EXPECT_EQ(p.AdvanceWidthMaxIndex, 2);
    EXPECT_EQ(p.BreakChar, 0x20);
    EXPECT_EQ(p.BoundingBoxInfo.yMinIndex, 2);
    EXPECT_EQ(p.BoundingBoxInfo.xMinIndex, 2);
    EXPECT_DOUBLE_EQ(p.BoundingBoxInfo.BoundingBox.Bottom, 712);
    EXPECT_DOUBLE_EQ(font.CalculateMetricsBoundingBox(master).Right, 560);

    TFontContainer greek;
    greek.FontMasters().AddDefault();
    SetBox(AddNamedGlyph(greek, "alpha", {0x3B1}), 0, 0, 10, 10, 20);
    const TDoubleRect none = greek.CalculateMetricsBoundingBox(*greek.FontMasters().DefaultMaster());
    EXPECT_EQ(none.Right - none.Left, 0) << "no Latin character";
    EXPECT_EQ(greek.CalculateMetricsBoundingBoxAll(*greek.FontMasters().DefaultMaster()).Right, 10);
}

TEST(FontNaming, TemplatesFillTheirPlaceholdersInAnyCase) {
    TFontContainer font;
    font.ForceDefaultInstance();
    font.GlobalMetrics().fFontName.SetDefaultName("Sans");
    TVarInstance& inst = font.GetDefaultVarInstance();
    inst.fStyleName.SetDefaultName("Bold");
    const time_t now = time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    TSingleName name{1033, "(c) <YEAR> <family> <Style>, <Unknown>"};
    EXPECT_EQ(font.GetSingleNameOutput(inst, name, 0),
              "(c) " + std::to_string(today.tm_year + 1900) + " Sans Bold, <Unknown>");
}

TEST(FontGlyphNaming, CodepointNamePairsSkipWhatTheUniNameSays) {
    TFontContainer font;
    AddNamedGlyph(font, "eacute", {0xE9});
    AddNamedGlyph(font, "uni00e9", {0x1E9});
    AddNamedGlyph(font, "uni00E9", {0x2E9});
    AddNamedGlyph(font, "uni01e9x", {0x1E9 + 0x10000});
    AddNamedGlyph(font, "tab", {0x09});
    AddNamedGlyph(font, "private", {0xE000});
    // The same glyph name for the code point it spells is left out.
    AddNamedGlyph(font, "uni00e8", {0xE8});
    const std::string path = ::testing::TempDir() + "/pairs.txt";
    font.StoreCodepointGlyphNamePairs(path);
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "00e9;eacute\n01e9;uni00e9\n02e9;uni00E9\n101e9;uni01e9x\n");
}

TEST(FontGlyphNaming, GlyphsFromDefinitions) {
    TFontContainer font;
    font.GlobalMetrics().fUnitsPerEm = 1000;
    font.FontMasters().AddDefault();
    AddNamedGlyph(font, ".notdef");
    AddNamedGlyph(font, "A", {0x41});
    AddNamedGlyph(font, "ring", {0x2DA});
    font.DoAddGlyphByDefinition("Aring=A+ring", 3, true);
    TGlyphContainer& aring = font.Glyph(3);
    EXPECT_EQ(aring.Name(), "Aring");
    ASSERT_TRUE(aring.Layers().DefaultMaster()->OutlineIsComposite());
    EXPECT_EQ(aring.Layers().DefaultMaster()->GetOutlineComposite()->Members().Count(), 2);

    // No component exists: an empty glyph, mapped by its uni name.
    font.DoAddGlyphByDefinition("uni0042=nothing+missing", 4, true);
    TGlyphContainer& b = font.Glyph(4);
    EXPECT_TRUE(b.Layers().DefaultMaster()->OutlineIsEmpty());
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x42), 4);
    if (b.OTTypeUsed() == gotBase) {
        EXPECT_EQ(b.Layers().DefaultMaster()->Metrics().GetIntValueAW(), 800);
    }

    // Rebuilding keeps the glyph and replaces its members.
    font.DoAddGlyphByDefinition("Aring=ring", 3, false);
    EXPECT_EQ(font.Glyph(3).Layers().DefaultMaster()->GetOutlineComposite()->Members().Count(), 1);
}

// The font-wide pass empties every layer's validation results, of every glyph and master; the next
// read runs the checks again.
TEST(FontWidePasses, InvalidatingValidationIssuesReachesEveryLayer) {
    TFontContainer font;
    font.FontMasters().AddDefault();
    TFontMaster* bold = &font.FontMasters().AddMaster();
    std::vector<TOutlineIssues*> issues;
    for (int g = 0; g < 2; ++g) {
        TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
        for (TGlyphLayerMaster* layer :
             {glyph.Layers().DefaultMaster(), &glyph.Layers().ForceMaster(bold, false)}) {
            layer->CreateOutlineSimple();
            issues.push_back(&layer->Issues());
            issues.back()->DuplicateContours();
            ASSERT_TRUE(issues.back()->Calculated());
        }
    }
    font.InvalidateValidationIssues();
    for (TOutlineIssues* layerIssues : issues) {
        EXPECT_FALSE(layerIssues->Calculated());
        layerIssues->DuplicateContours();
        EXPECT_EQ(layerIssues->Calculations(), 2);
    }
}
