// The variation tables of a generated variable font (tests/make_fixtures.py) become axes,
// instances, style attributes, masters with their metrics and the glyphs' master layers.
#include "importertestutil.h"

#include "fontengine/importer/varimporter.h"
#include "fontengine/outlines/outlinesimple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace fontengine;
using namespace importertest;

namespace {

const std::string cVarFont = FONTENGINE_IMPORTER_DIR "/tests/data/var.ttf";

// The offset of a table's bytes in the font.
size_t TableOffset(const std::string& aFont, const std::string& aTag) {
    for (size_t i = 0; i < TableRecordCount(aFont); ++i)
        if (aFont.compare(12 + 16 * i, 4, aTag) == 0) {
            const auto* p = reinterpret_cast<const uint8_t*>(aFont.data() + 12 + 16 * i + 8);
            return size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        }
    return 0;
}

TFontMaster* MasterNamed(TFontContainer& aFont, const std::string& aName) {
    TFontMaster* master = nullptr;
    return aFont.FontMasters().FindByName(aName, master) ? master : nullptr;
}

} // namespace

TEST(VariationImport, AxesInstancesMastersAndMetricsOfAVariableFont) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cVarFont));
    font.BeginUpdate();
    importer.ImportFromStream(stream, false);
    font.EndUpdate();

    TVariationAxes& axes = font.VariationAxes();
    ASSERT_EQ(axes.Count(), 2);
    EXPECT_EQ(axes.Get(0).AxisTag, "wght");
    EXPECT_FALSE(axes.Get(0).axisHidden);
    EXPECT_TRUE(axes.Get(0).Selected());
    EXPECT_EQ(axes.Get(1).AxisTag, "wdth");
    EXPECT_TRUE(axes.Get(1).axisHidden);
    EXPECT_DOUBLE_EQ(axes.Get(0).maxValue, 700);

    // Both fvar instances, the first standing for the default location.
    ASSERT_EQ(font.VarInstances().Count(), 2);
    TVarInstance& bold = font.VarInstances().Get(1);
    EXPECT_EQ(bold.fStyleName.DefaultName(), "Bold");
    EXPECT_GT(bold.PostScriptNameID, 0) << "instanceSize is axisCount * 4 + 6";
    EXPECT_EQ(bold.fNamePostScript.DefaultName(), "VarFixture-Bold");
    EXPECT_EQ(bold.fWeightClass, 700);

    // STAT's values; a master at an instance takes its name, one between takes its location.
    EXPECT_EQ(font.StyleAttributes().StatAxisValues.Count(), 1);
    ASSERT_EQ(font.FontMasters().Count(), 3);
    TFontMaster* boldMaster = MasterNamed(font, "Bold");
    ASSERT_NE(boldMaster, nullptr);
    TFontMaster* between = MasterNamed(font, "wght=612.35");
    ASSERT_NE(between, nullptr) << font.FontMasters().Get(2).GetName();
    EXPECT_EQ(between->GetLayerType(), TLayerType::ltPrimaryMaster) << "it lies on an axis";

    // MVAR moves the x-height of the bold master only.
    TFontMaster* regular = font.FontMasters().DefaultMaster();
    EXPECT_EQ(boldMaster->Metrics().f_xhgt, regular->Metrics().f_xhgt + 30);
    EXPECT_EQ(between->Metrics().f_xhgt, regular->Metrics().f_xhgt + 21);

    // A's gvar deltas give its layers of both masters; x has none.
    TGlyphContainer* a = nullptr;
    ASSERT_TRUE(font.GlyphByCodepoint('A', a));
    EXPECT_NE(a->Layers().FindByMaster(boldMaster), nullptr);
    EXPECT_NE(a->Layers().FindByMaster(between), nullptr);
    TGlyphContainer* x = nullptr;
    ASSERT_TRUE(font.GlyphByCodepoint('x', x));
    EXPECT_EQ(x->Layers().FindByMaster(boldMaster), nullptr);
}

TEST(VariationImport, MalformedVariationTablesEndTheImport) {
    const std::string font = ReadFile(cVarFont);
    struct TCase {
        const char* Tag;
        size_t At;
        uint32_t Value;
        const char* Message;
    };
    for (const TCase& c : {TCase{"gvar", 4, 1, "Unexpected value for AxisCount in gvar"},
                           TCase{"gvar", 12, 9, "Unexpected value for GlyphCount in gvar"},
                           TCase{"fvar", 0, 2, "Unknown fvar table version (2.0)"},
                           TCase{"MVAR", 0, 3, "Unknown MVAR table version (3.0)"}}) {
        std::string damaged = font;
        const size_t at = TableOffset(damaged, c.Tag);
        ASSERT_GT(at, 0u) << c.Tag;
        PutU16(damaged, at + c.At, c.Value);
        EXPECT_EQ(ImportError(damaged), c.Message) << c.Tag;
    }
    // A STAT of another major version is passed over.
    std::string stat = font;
    PutU16(stat, TableOffset(stat, "STAT"), 2);
    TFontContainer container;
    TOpenTypeImporter importer(container);
    TMemoryStream stream(stat);
    importer.ImportFromStream(stream, false);
    EXPECT_EQ(container.StyleAttributes().StatAxisValues.Count(), 0);
}

TEST(VariationImport, InstancesWithoutRoomForAPostScriptNameHaveNone) {
    // An fvar of one axis and one instance, its records 4 + 4 bytes.
    const std::string fvar = U16(1) + U16(0) + U16(16) + U16(2) + U16(1) + U16(20) + U16(1) + U16(8) +
                             "wght" + U32(100 << 16) + U32(400 << 16) + U32(900 << 16) + U16(0) + U16(256) +
                             U16(257) + U16(0) + U32(700 << 16);
    TFontContainer font;
    TVarImporter importer(font);
    TMemoryStream stream(fvar);
    importer.LoadFromStreamFvar(stream);
    ASSERT_EQ(font.VarInstances().Count(), 1);
    EXPECT_EQ(font.VarInstances().Get(0).PostScriptNameID, -1);
    EXPECT_EQ(font.VarInstances().Get(0).SubfamilyNameID, 257);
    EXPECT_FLOAT_EQ(font.VarInstances().Get(0).fCoordinates[0], 700);
}

TEST(VariationImport, RecordsThatShareTheirBytesCannotMultiplyThem) {
    // 65535 axes and instances of size 0: every record would read the same few bytes.
    const std::string fvar = U16(1) + U16(0) + U16(16) + U16(2) + U16(0xFFFF) + U16(0) + U16(0xFFFF) +
                             U16(0) + std::string(20, '\0');
    TFontContainer font;
    TVarImporter importer(font);
    TMemoryStream stream(fvar);
    EXPECT_THROW(importer.LoadFromStreamFvar(stream), FontException);

    // 20000 format-4 axis values at one offset, each naming the one axis 4000 times: without a
    // bound, 80 million axis entries out of 64 KB.
    std::string stat =
        U16(1) + U16(0) + U16(8) + U16(1) + U32(18) + U16(20000) + U32(26) + "wght" + U16(256) + U16(0);
    stat += std::string(2 * 20000, '\0');
    for (int i = 0; i < 20000; ++i)
        PutU16(stat, 26 + 2 * size_t(i), 2 * 20000);
    stat += U16(4) + U16(4000) + U16(0) + U16(300);
    for (int i = 0; i < 4000; ++i)
        stat += U16(0) + U32(400 << 16);
    TFontContainer statFont;
    statFont.VariationAxes().AddVariationAxis().AxisTag = "wght";
    TVarImporter statImporter(statFont);
    TMemoryStream statStream(stat);
    EXPECT_THROW(statImporter.LoadFromStreamSTAT(statStream), FontException);
}

TEST(VariationImport, GlyphsCannotAllReadTheSameVariationData) {
    std::string font = ReadFile(cVarFont);
    const size_t gvar = TableOffset(font, "gvar");
    auto u16 = [&](size_t aAt) { return uint16_t(uint8_t(font[aAt]) << 8 | uint8_t(font[aAt + 1])); };
    ASSERT_EQ(u16(gvar + 14) & 1, 0) << "short offsets";
    // Glyph A (1) has the data; every other glyph's offsets are bent back onto it.
    const uint16_t a = u16(gvar + 20 + 2), b = u16(gvar + 20 + 4);
    ASSERT_LT(a, b);
    for (int i = 0; i <= 5; ++i)
        PutU16(font, gvar + 20 + 2 * size_t(i), i % 2 ? b : a);
    EXPECT_EQ(ImportError(font), "The gvar glyph data of several glyphs overlap");
}

TEST(VariationImport, HvarDiagnosticsDescribeEveryMasterAndChangeNothing) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cVarFont));
    font.BeginUpdate();
    importer.ImportFromStream(stream, false);
    font.EndUpdate();
    ASSERT_EQ(font.FontMasters().Count(), 3);
    // The variation tests' HVAR on the same two axes, whose three-entry mapping serves all five
    // glyphs (the later ones read its last entry).
    TMemoryStream hvar(ReadFile(FONTENGINE_IMPORTER_DIR "/../variations/fuzz/corpus/hvar-table-mapped.bin"));
    TVarImporter diagnostics(font);
    const std::vector<std::string> lines = diagnostics.LoadFromStreamHVAR(hvar);
    ASSERT_EQ(lines.size(), 5u * 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string expected = "Advance width delta for master " +
                                     font.FontMasters().Get(int(i % 3)).GetName() + " (" +
                                     font.Items(int(i / 3))->Name() + ") is ";
        EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << i;
    }
    // The default master does not vary.
    EXPECT_EQ(lines[0].substr(lines[0].rfind(' ')), " 0");
    EXPECT_EQ(font.FontMasters().Count(), 3);
}

// Regions one F2Dot14 step apart share their masters, which are told apart more loosely, but
// not their scalars: at the peak of the region both glyphs share, each glyph's layer is moved by
// its own first region's, read-only or not.
TEST(VariationImport, GlyphsOfNearRegionsShareMastersButNotScalars) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = readOnly;
        TMemoryStream stream(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/var-near-regions.ttf"));
        font.BeginUpdate();
        importer.ImportFromStream(stream, false);
        font.EndUpdate();
        // The default (x's start too) and the masters at 0.25, 0.5 and 1.
        ASSERT_EQ(font.FontMasters().Count(), 4);
        TFontMaster* quarter = nullptr;
        for (int m = 0; m < font.FontMasters().Count(); ++m)
            if (font.FontMasters().Get(m).GetTuple()[0] == 0.25) quarter = &font.FontMasters().Get(m);
        ASSERT_NE(quarter, nullptr);
        const double step = 1.0 / 16384;
        for (const auto& [glyphIndex, scalar] :
             {std::pair{1, 0.5}, std::pair{2, (0.25 - step) / (0.5 - step)}}) {
            SCOPED_TRACE(glyphIndex);
            TGlyphLayers& layers = font.Glyph(glyphIndex).Layers();
            const TGlyphLayerMaster* base = layers.DefaultMaster();
            const TGlyphLayerMaster* moved = layers.FindByMaster(quarter);
            ASSERT_NE(base, nullptr);
            ASSERT_NE(moved, nullptr);
            const TOutlineContours& from = std::as_const(*base->GetOutlineSimple()).Contours();
            const TOutlineContours& to = std::as_const(*moved->GetOutlineSimple()).Contours();
            ASSERT_EQ(to.Count(), from.Count());
            EXPECT_DOUBLE_EQ(to.Get(0).Get(0).Coordinate.X, from.Get(0).Get(0).Coordinate.X + 100 * scalar);
            EXPECT_DOUBLE_EQ(to.Get(0).Get(0).Coordinate.Y, from.Get(0).Get(0).Coordinate.Y + 100);
        }
    }
}
