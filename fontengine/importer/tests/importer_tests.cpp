// Whole imports of real and generated fonts, compared with fontTools where it reads the same.
#include "importertestutil.h"

#include "fontengine/model/tables/tablehead.h"

#include <gtest/gtest.h>

#include <map>

using namespace fontengine;
using namespace importertest;

namespace {

const char* const cDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const cFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";

class ImportedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

struct TFontToolsView {
    int Glyphs = -1;
    std::map<int64_t, int> Cmap;
    std::vector<int> Widths;
    std::string Tables;
};

TFontToolsView FontToolsView(const std::string& aPath) {
    TFontToolsView view;
    std::istringstream lines(
        RunCommand(PYTHON3 " " FONTENGINE_IMPORTER_DIR "/tests/importer_fonttools.py '" + aPath + "'"));
    std::string kind;
    while (lines >> kind) {
        if (kind == "glyphs") {
            lines >> view.Glyphs;
        } else if (kind == "cmap") {
            int64_t code;
            int glyph;
            lines >> code >> glyph;
            view.Cmap[code] = glyph;
        } else if (kind == "aw") {
            int glyph, width;
            lines >> glyph >> width;
            view.Widths.push_back(width);
        } else if (kind == "tables") {
            std::getline(lines, view.Tables);
        }
    }
    return view;
}

} // namespace

TEST_F(ImportedFont, DejaVuSansMatchesFontTools) {
    const TFontToolsView expected = FontToolsView(cDejaVuSans);
    ASSERT_GT(expected.Glyphs, 0) << "fontTools gave nothing";

    TFontContainer font;
    TOpenTypeImporter importer(font);
    importer.IsReadOnly = true;
    importer.FixGlyphNames = fgnNever;
    std::vector<int> progress;
    importer.OnProgress = [&](TOpenTypeImporter&, const std::string& aActivity, int aPercentage) {
        EXPECT_EQ(aActivity, "Loading Font...");
        progress.push_back(aPercentage);
    };
    TMemoryStream stream(ReadFile(cDejaVuSans));
    font.BeginUpdate();
    importer.ImportFromStream(stream, false);
    font.EndUpdate();

    EXPECT_EQ(font.Count(), expected.Glyphs);
    std::map<int64_t, int> cmap;
    for (int i = 0; i < font.Characters().Count(); ++i) {
        TCharacterContainer& entry = font.Characters().Items(i);
        cmap[entry.Codepoint()] = entry.Glyph()->GlyphIndex();
    }
    EXPECT_EQ(cmap, expected.Cmap);
    ASSERT_EQ(int(expected.Widths.size()), font.Count());
    int wrong = 0;
    for (int i = 0; i < font.Count(); ++i)
        wrong += font.Glyph(i).Layers().DefaultMaster()->Metrics().GetIntValueAW() != expected.Widths[size_t(i)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(font.Glyph(3).Name(), "space") << "names come from post";

    // Family and style sit in ids 16 and 17; the equal id 1 and 2 lists are emptied.
    TVarInstance& instance = font.GetDefaultVarInstance();
    EXPECT_EQ(font.GlobalMetrics().fFontName.DefaultName(), "DejaVu Sans");
    EXPECT_EQ(instance.fStyleName.DefaultName(), "Book");
    EXPECT_EQ(instance.fNameFontFamily.Count(), 0);
    EXPECT_EQ(instance.fNameFontSubfamily.Count(), 0);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->GetName(), "Book");

    // 1, then the directory's share up to 20, then 20 + i × 0.8 for every glyph.
    const int tables = int(TableRecordCount(ReadFile(cDejaVuSans)));
    std::vector<int> want = {1};
    for (int n = 1; n <= tables; ++n)
        want.push_back(int(std::nearbyint(double(n) / tables * 20)));
    for (int i = 0; i < font.Count(); ++i)
        want.push_back(int(std::nearbyint(20 + double(i) / font.Count() * 80)));
    EXPECT_EQ(progress, want);
    EXPECT_FALSE(importer.FontWasCFF());
    EXPECT_EQ(importer.Version().Value(), 0x00010000);
}

TEST_F(ImportedFont, RawTablesMoveIntoTheFontInDescendingTagOrder) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cDejaVuSans));
    importer.ImportFromStream(stream, false);
    // cvt, fpgm and prep are hinting tables; MATH is kept unknown; FFTM leaves no trace.
    ASSERT_EQ(font.HintingTables().Count(), 3);
    EXPECT_EQ(font.HintingTables().Get(0)->TableTag(), "prep");
    EXPECT_EQ(font.HintingTables().Get(2)->TableTag(), "cvt ");
    ASSERT_EQ(font.UnknownTables().Count(), 1);
    EXPECT_EQ(font.UnknownTables().Get(0)->TableTag(), "MATH");
    EXPECT_EQ(importer.FontTables().TableByName("FFTM"), nullptr);
    EXPECT_GT(font.GaspRanges().Count(), 0);

    TFontContainer without;
    TOpenTypeImporter strict(without);
    strict.OptionAllowUnknownTables = false;
    stream.SetPosition(0);
    strict.ImportFromStream(stream, false);
    EXPECT_EQ(without.UnknownTables().Count(), 0);
}

TEST_F(ImportedFont, CFFFlavouredFontReadsItsOutlinesFromCFF) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cFreeSerif));
    importer.ImportFromStream(stream, false);
    EXPECT_TRUE(importer.FontWasCFF());
    EXPECT_EQ(importer.Version().Value(), 0x4F54544F);
    TGlyphContainer* glyph = nullptr;
    ASSERT_TRUE(font.GlyphByCodepoint('A', glyph));
    EXPECT_TRUE(glyph->Layers().DefaultMaster()->OutlineIsSimple());
}

TEST_F(ImportedFont, FlavoursTheModelDoesNotReadAreRefusedWithTheirMessage) {
    const std::string ttc = ReadFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").substr(0, 65536);
    ASSERT_FALSE(ttc.empty());
    // 'ttcf': 0x7474 and 0x6366.
    EXPECT_EQ(ImportError(ttc), "The font contains an unknown sfnt version (version number 29812.25446).");
    EXPECT_EQ(ImportError(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/cff2.otf")),
              "The font contains an unsupported CFF2 table. Do visit our website to see if a more recent "
              "version supports it.");
    // A known version and a head, but neither glyf with loca nor CFF.
    const std::string noOutlines = BuildSfnt({{"head", HeadTable()}, {"hhea", HheaTable(1)}, {"maxp", MaxpTable(1)}},
                                             0x74727565);
    EXPECT_EQ(ImportError(noOutlines), "The font contains an unknown sfnt version (version number 29810.30053).");
}

TEST_F(ImportedFont, StructuralFaultsEndTheImport) {
    std::string dejavu = ReadFile(cDejaVuSans);
    // The head record renamed.
    for (size_t at = 12; at < 12 + 16 * 21; at += 16)
        if (dejavu.compare(at, 4, "head") == 0) dejavu.replace(at, 4, "hexd");
    EXPECT_EQ(ImportError(dejavu), "The font is not valid, as the head table is missing.");
    EXPECT_EQ(ImportError(""), "Stream is empty!");
    EXPECT_EQ(ImportError(BuildSfnt({{"head", HeadTable()}, {"hhea", HheaTable(1)}, {"maxp", MaxpTable(1)},
                                     {"glyf", std::string(4, '\0')}, {"loca", U16(0) + U16(0)}})),
              "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!");
}

TEST_F(ImportedFont, AnUnknownTrueTypeVersionImportsAsOnePointZero) {
    std::string font = ReadFile(FONTENGINE_IMPORTER_DIR "/fuzz/corpus/static.ttf");
    PutU32(font, 0, 0x00020000);
    TFontContainer container;
    TOpenTypeImporter importer(container);
    TMemoryStream stream(font);
    TWarningCapture capture;
    importer.ImportFromStream(stream, false);
    EXPECT_EQ(importer.Version().Value(), 0x00010000);
    EXPECT_NE(std::find(capture.Warnings().begin(), capture.Warnings().end(),
                        "Unknown font format (version number 2.0)."),
              capture.Warnings().end());
}

TEST_F(ImportedFont, GlyphsAreNamedAutomaticallyUnlessToldOtherwise) {
    const std::string bytes = ReadFile(FONTENGINE_IMPORTER_DIR "/fuzz/corpus/static.ttf");
    for (TFixGlyphNames mode : {fgnNever, fgnAlways}) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.FixGlyphNames = mode;
        TMemoryStream stream(bytes);
        importer.ImportFromStream(stream, false);
        // post names the glyphs; the automatic names take them back where no code point names one.
        EXPECT_EQ(font.Glyph(0).Name(), ".notdef");
        EXPECT_EQ(font.Glyph(3).Name(), "Aacute");
        EXPECT_TRUE(font.Glyph(3).Layers().DefaultMaster()->OutlineIsComposite());
        EXPECT_EQ(font.Glyph(1).Layers().DefaultMaster()->Metrics().GetIntValueAW(), 600);
    }
}
