// The desktop program's own reading of a font, end to end over outside bytes: the import as the
// sample panel's loader runs it, every script record of the font shaped (each language system,
// every known feature) and drawn into an image offscreen as the sample panel draws, the glyphs of
// the font's characters looked up and drawn as the characters panel and the zoom draw cells, the
// figures the information panel shows, and the light reader that renames the font for private
// loading. A font the engine refuses is an expected answer; a crash, a leak or a hang is a fault.
#include "app/preview/lightfont.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapetext.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>

using namespace fontengine;

namespace {

void EnsureApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "endtoend_fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(argc, argv);
}

// The characters of the font, in its own order, as the sample text.
std::u16string SampleText(TFontContainer& aFont) {
    std::u16string text;
    for (int i = 0; i < aFont.Characters().Count() && text.size() < 96; ++i) {
        const int64_t code = aFont.Characters().Items(i).Codepoint();
        if (code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) continue;
        if (code < 0x10000) {
            text += char16_t(code);
        } else {
            text += char16_t(0xD800 + ((code - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return text.empty() ? u"Hamburgefonstiv" : text;
}

void ShapeAndDraw(TFontContainer& aFont, const std::u16string& aText, TOpenTypeFeatureScript* aScript,
                  TOpenTypeFeatureLanguage* aLanguage) {
    const int unitsPerEm = aFont.GlobalMetrics().fUnitsPerEm;
    if (unitsPerEm <= 0) return;
    TOutlineDrawOptions options;
    aFont.InitOutlineDrawOptions(options, 96, TGlyphDrawMode::gdmColorIfAvailable, TGlyphOutlineMode::gomFMX_Winding,
                                 true, false);
    options.FillBackground = true;
    const double scale = 24.0 / unitsPerEm;
    const TRect rect{4, 4, 252, 124};
    TOpenTypeFeatureTagRecList tags;
    tags.AddAllKnownFeatures();
    TShapeRequest request;
    request.Text = aText;
    request.FeatureSet = aFont.FeatureSet();
    request.Features = &tags;
    request.Script = aScript;
    request.Language = aLanguage;
    // The sample panel's shaping budget.
    request.Budget = 1000;
    request.Layout = TShapeLayout{rect, scale, TPoint{4, 4}};
    request.Layout->DrawMode = options.GlyphDrawMode;
    // Out of time or a lookup that failed: the panel shows the background only.
    TGlyphRun run(&aFont);
    ShapeText(run, request);
    QImage image(256, 128, QImage::Format_ARGB32_Premultiplied);
    DrawGlyphRun(image, run, nullptr, rect, scale, options, TGlyphRunColors{});
}

// The cells of the characters panel and the zoom: each character's glyph, drawn at a cell's size.
void DrawCells(TFontContainer& aFont) {
    const int unitsPerEm = aFont.GlobalMetrics().fUnitsPerEm;
    if (unitsPerEm <= 0) return;
    TOutlineDrawOptions options;
    aFont.InitOutlineDrawOptions(options, 96, TGlyphDrawMode::gdmColorIfAvailable, TGlyphOutlineMode::gomFMX_Winding,
                                 true, false);
    QImage cell(32, 32, QImage::Format_ARGB32_Premultiplied);
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {4, 26};
    transform.Scale = 24.0 / unitsPerEm;
    for (int i = 0; i < aFont.Characters().Count() && i < 256; ++i) {
        TGlyphContainer* glyph = nullptr;
        if (!aFont.GlyphByCodepoint(aFont.Characters().Items(i).Codepoint(), glyph) || !glyph) continue;
        (void)glyph->Name();
        if (const TBaseGlyphLayer* layer = glyph->Layers().DefaultMaster())
            DrawLayerVCL(cell, *layer, glyph, options, transform);
    }
}

void ReadLight(const std::string& aBytes) {
    foundation::TMemoryStream stream(aBytes);
    try {
        app::TSimpleTrueTypeFont font;
        font.LoadFromStream(stream);
        if (font.CanChangeFontName()) font.SetFontName("TMP1R1");
        foundation::TMemoryStream out;
        font.SaveToStream(out);
    } catch (const foundation::Exception&) {
    }
}

} // namespace

// Qt's start and the report the first refused font stores (which digests the program) are
// one-off costs, paid here rather than by the first input of each job.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureApplication();
    PrepareLayoutImport();
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream empty;
    try {
        importer.ImportFromStream(empty, false);
    } catch (const foundation::Exception&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    EnsureApplication();
    PrepareLayoutImport();
    const std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    ReadLight(bytes);
    TFontContainer font;
    font.BeginUpdate();
    try {
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = true;
        importer.FixGlyphNames = fgnNever;
        TMemoryStream stream(bytes);
        importer.ImportFromStream(stream, false);
    } catch (const foundation::Exception&) {
        font.EndUpdate();
        return 0;
    }
    font.EndUpdate();
    // What the information panel shows of the engine's model.
    (void)font.Count(), (void)font.GlobalMetrics().fUnitsPerEm, (void)font.FontMasters().Count();
    const std::u16string text = SampleText(font);
    ShapeAndDraw(font, text, nullptr, nullptr);
    if (TOpenTypeFeatureSet* set = font.FeatureSet())
        for (int s = 0; s < set->Scripts().Count() && s < 8; ++s) {
            TOpenTypeFeatureScript* script = set->Scripts()[s];
            if (script->DefaultLanguage()) ShapeAndDraw(font, text, script, script->DefaultLanguage());
            for (int l = 0; l < script->Languages().Count() && l < 4; ++l)
                ShapeAndDraw(font, text, script, script->Languages()[l]);
        }
    DrawCells(font);
    return 0;
}
