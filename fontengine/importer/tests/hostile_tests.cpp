// Hostile fonts (built by make_hostile_fixtures.py) ask for work far beyond their size: each is
// refused as a damaged font or read with that work bounded, both as the sample panel's loader
// imports (read-only) and as the full import does. A hang shows as the test's time-out.
#include "importertestutil.h"

#include "fontengine/layout/model/glyphclass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace fontengine;
using namespace importertest;

namespace {

struct TImport {
    TFontContainer Font;
    std::string Error;
    std::vector<std::string> Warnings;
};

void Import(TImport& aResult, const std::string& aBytes, bool aReadOnly) {
    PrepareLayoutImport();
    TWarningCapture capture;
    TOpenTypeImporter importer(aResult.Font);
    importer.IsReadOnly = aReadOnly;
    importer.FixGlyphNames = aReadOnly ? fgnNever : fgnAlways;
    TMemoryStream stream(aBytes);
    try {
        importer.ImportFromStream(stream, false);
    } catch (const foundation::Exception& e) {
        aResult.Error = e.Message();
    }
    aResult.Warnings = capture.Warnings();
}

class HostileFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fFolder = std::filesystem::temp_directory_path() / ("hostile_fonts_" + std::to_string(getpid()));
        RunCommand(PYTHON3 " " FONTENGINE_IMPORTER_DIR "/tests/make_hostile_fixtures.py '" +
                   fFolder.string() + "'");
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }
    static std::string Fixture(const std::string& aName) {
        const std::string bytes = ReadFile((fFolder / aName).string());
        EXPECT_FALSE(bytes.empty()) << aName << " was not built";
        return bytes;
    }
    static inline std::filesystem::path fFolder;
};

} // namespace

TEST_F(HostileFonts, EachIsRefusedOrReadWithinABound) {
    struct TCase {
        const char* Name;
        std::function<void(TImport&)> Check;
    };
    const TCase cases[] = {
        {"gvar-shared.ttf",
         [](TImport& r) { EXPECT_EQ(r.Error, "The gvar glyph data of several glyphs overlap"); }},
        {"composite-cycle.ttf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             EXPECT_EQ(r.Font.Count(), 4);
         }},
        {"composite-chain.ttf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             EXPECT_EQ(r.Font.Count(), 10002);
         }},
        {"cff-subr-recursion.otf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             EXPECT_EQ(r.Font.Count(), 2);
         }},
        {"classdef-65535.ttf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             // One attachment class per class value after the placeholder; ids past the font are
             // glyph 0.
             ASSERT_NE(r.Font.FeatureSet(), nullptr);
             EXPECT_EQ(r.Font.FeatureSet()->AttachClasses().Count(), 65536);
         }},
        {"colr-cycle.ttf", [](TImport& r) { EXPECT_EQ(r.Error, ""); }},
        {"cmap-overlap.ttf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             // Each group maps U+0000 to glyph 1 and every later code past the font's glyphs:
             // one warning a group, never a visit of each code.
             EXPECT_LE(r.Font.Characters().Count(), 0x110000);
             EXPECT_LE(r.Warnings.size(), 2001u);
         }},
        {"svg-shared.ttf",
         [](TImport& r) {
             ASSERT_EQ(r.Error, "");
             // The document is written out once, not once a glyph; the glyphs past 64 MB of
             // copies go without it, with one warning.
             int holding = 0;
             for (int g = 0; g < r.Font.Count(); ++g)
                 holding += r.Font.Glyph(g).ColorSVGDocument.Size() > 0;
             EXPECT_GT(holding, 100);
             EXPECT_LT(holding, r.Font.Count());
             EXPECT_EQ(
                 std::count_if(r.Warnings.begin(), r.Warnings.end(),
                               [](const std::string& w) { return w.find("SVG documents beyond") == 0; }),
                 1);
         }},
    };
    for (const TCase& c : cases)
        for (bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (readOnly ? " read-only" : " full"));
            TImport result;
            Import(result, Fixture(c.Name), readOnly);
            c.Check(result);
        }
}

TEST(ImportStop, AStopRequestEndsTheImportAtTheNextGlyphOrLayoutRecord) {
    PrepareLayoutImport();
    const std::string sans = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(sans.size(), 100000u) << "needs fonts-dejavu-core";
    auto import = [&](std::function<bool()> aStop) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = true;
        importer.StopRequested = std::move(aStop);
        TMemoryStream stream(sans);
        try {
            importer.ImportFromStream(stream, false);
        } catch (const foundation::Exception& e) {
            return e.Message();
        }
        return std::string();
    };
    // Never stopped: asked for every glyph and again while the layout tables are read.
    int asked = 0, glyphs = 0;
    {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = true;
        bool inLayout = false;
        int askedInLayout = 0;
        importer.StopRequested = [&] {
            ++asked;
            inLayout = inLayout || font.FeatureSet()->Lookups().Count() > 0;
            askedInLayout += inLayout;
            return false;
        };
        TMemoryStream stream(sans);
        importer.ImportFromStream(stream, false);
        glyphs = font.Count();
        EXPECT_GT(askedInLayout, 100) << "the layout readers ask too";
    }
    EXPECT_GT(asked, glyphs);
    for (int at : {1, glyphs / 2, asked - 1}) {
        int calls = 0;
        EXPECT_EQ(import([&] { return ++calls >= at; }), TOpenTypeImporter::cImportStopped) << at;
        EXPECT_EQ(calls, at) << "nothing more is asked once stopped";
    }
}
