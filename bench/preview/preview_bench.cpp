// The sample panel's OpenType preview, step by step, beside the desktop's own text stack on the same
// font file: loading (FreeType's face load with every glyph's outline), shaping and layout
// (HarfBuzz's hb_shape) and drawing a paragraph into a QImage (QPainter::drawText). 2,000 characters
// at 21 px/em (drawing also at 32), warm caches, without the panel's one-second stop. Drawing is
// opaque black ink on an opaque white background, and every drawing case checks that its image
// holds ink: a fill the raster engine drops would time nothing. "Render" is the panel's whole
// preview as it makes it on every change: a new image, its run filled anew, shaping, layout and
// drawing. The
// "ManyKerns" cases shape the same Latin line with a font whose kerning holds ten times the pairs
// (manykerns.py): the cost must not follow the size of the kerning. "CharacterGrid" builds the characters
// panel's grid data for one screenful of rows from the font's Unicode cmap subtable. "VariantList" shapes the
// variant forms of a CJK face: one row a substitution feature of the face, each a short sample line shaped
// with the default features and that one, for the rows a panel shows, beside hb_shape of the same rows.
// "Load/PanelFreeOnly" times only the freeing of a loaded font, the part of a panel load that
// follows the font's last use. "Load/PanelDecoded" is a panel load that then reads every glyph's
// outline once, like for like with FreeType's.
// Instructions of one load, like for like: the installed Google Benchmark (1.7) takes no "Nx"
// iteration count, so a tiny minimum time runs a single iteration, and callgrind counts only inside
// the case:
//   valgrind --tool=callgrind --toggle-collect='*BM_PanelLoad*' preview_bench
//     --benchmark_filter=Load/Panel/Inter --benchmark_min_time=0.000001
// (BM_FreeTypeLoad and Load/FreeType/Inter beside it; both totals include reading the file once).
#include "fontengine/charmap/fontcharactermappings.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/importer/testing/readonlyimport.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/outlines/qtcanvas/glyphpathcache.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/variations/fontmasters.h"
#include "foundation/stream.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace fontengine;

namespace {

constexpr int kPixelsPerEm = 21;
constexpr int kCharacters = 2000;
constexpr int kWidth = 800;
constexpr int kHeight = 2400;

std::string ReadFile(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + aPath);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A font file the bench makes with a fontTools script, made once per build folder.
std::string MadeFont(const std::string& aScript, const std::string& aArguments, const std::string& aName) {
    const std::string out = std::string(CORVANE_BINARY_DIR) + "/" + aName;
    if (!std::ifstream(out)) {
        const std::string command = "/usr/bin/python3 " + std::string(CORVANE_BENCH_DIR) + "/" + aScript +
                                    " " + aArguments + " " + out;
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
    return out;
}

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

std::string FontPath(const std::string& aFont) {
    if (aFont == "DejaVuSans") return kDejaVu;
    if (aFont == "Inter") return kInter;
    if (aFont == "NotoSansCJK")
        return MadeFont("extract_face.py", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc 0",
                        "NotoSansCJK-Regular.otf");
    if (aFont == "DejaVuSansManyKerns") return MadeFont("manykerns.py", kDejaVu, "DejaVuSans-manykerns.ttf");
    if (aFont == "DejaVuSansAccented") return kDejaVu;
    throw std::runtime_error("unknown font " + aFont);
}

std::u16string Repeat(const std::u16string& aText, int aLength) {
    std::u16string text;
    while (int(text.size()) < aLength)
        text += aText;
    text.resize(size_t(aLength));
    return text;
}

std::u16string Text(const std::string& aFont) {
    if (aFont == "NotoSansCJK")
        return Repeat(u"字体管理系统的样本面板显示所选字体的文字。排版引擎对每个字形进行定位，"
                      u"并在窗口中绘制段落，文字、数字与标点都应当清晰。日本語の文章も表示します。",
                      kCharacters);
    // Accented letters, most of them composite glyphs in DejaVu Sans.
    if (aFont == "DejaVuSansAccented")
        return Repeat(u"Déjà vu : l'été à Noël, où naïve Zoë mangeait crème brûlée. Ærøskøbing, Čeština, "
                      u"Ångström, Łódź, São Tomé, Việt Nam, İstanbul. ",
                      kCharacters);
    return Repeat(u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE; \"Quoted\" "
                  u"figures 1234567890 fit (office) efficient Yellow Tower. ",
                  kCharacters);
}

// What the panel keeps of a loaded font.
struct TPanelFont {
    std::unique_ptr<TFontContainer> Font;
    TOpenTypeFeatureTagRecList Tags;
};

TPanelFont& LoadedFont(const std::string& aFont) {
    static std::map<std::string, TPanelFont> fonts;
    auto found = fonts.find(aFont);
    if (found != fonts.end()) return found->second;
    TPanelFont& loaded = fonts[aFont];
    loaded.Font = fontengine::testing::ImportReadOnly(ReadFile(FontPath(aFont)));
    loaded.Tags.AddDefaultFeatures();
    return loaded;
}

double Scale(TFontContainer& aFont, int aPixelsPerEm = kPixelsPerEm) {
    return double(aPixelsPerEm) / aFont.GlobalMetrics().fUnitsPerEm;
}

TRect LayoutRect() {
    return TRect{5, 0, kWidth - 5, kHeight - 4};
}

// The panel's shaping and line layout (its RenderPreview without the time budget).
void PanelShape(TPanelFont& aFont, TGlyphRun& aRun, const std::u16string& aText,
                int aPixelsPerEm = kPixelsPerEm) {
    TFontContainer& font = *aFont.Font;
    TShapeRequest request;
    request.Text = aText;
    request.Layer = font.LayerInstance().Layer();
    request.FeatureSet = font.FeatureSet();
    request.Features = &aFont.Tags;
    request.AlternateIndex = -1;
    request.LayoutMode = true;
    request.Layout = TShapeLayout{LayoutRect(), Scale(font, aPixelsPerEm), TPoint{5, 4}};
    ShapeText(aRun, request);
}

// Opaque ARGB, as the panel's colours are.
constexpr TAlphaColor kInk = 0xFF000000;
constexpr TAlphaColor kPaper = 0xFFFFFFFF;

int PanelDraw(TPanelFont& aFont, TGlyphRun& aRun, QImage& aImage, int aPixelsPerEm = kPixelsPerEm) {
    TOutlineDrawOptions options;
    aFont.Font->InitOutlineDrawOptions(options, 96, TGlyphDrawMode::gdmColorIfAvailable,
                                       TGlyphOutlineMode::gomFMX_Winding, true, false);
    options.FillColor = kInk;
    options.DrawLine = false;
    options.FillBackground = true;
    options.BackgroundColor = kPaper;
    // The run fills the background itself, as in the panel.
    return DrawGlyphRun(aImage, aRun, nullptr, LayoutRect(), Scale(*aFont.Font, aPixelsPerEm), options,
                        TGlyphRunColors{});
}

// Pixels of the image darker than half ink; a drawing case that made almost none failed.
int64_t InkedPixels(const QImage& aImage) {
    int64_t inked = 0;
    for (int y = 0; y < aImage.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
        for (int x = 0; x < aImage.width(); ++x)
            inked += qGray(row[x]) < 128;
    }
    return inked;
}

void RequireInk(benchmark::State& aState, const QImage& aImage) {
    // A paragraph of 2,000 characters inks far more than this at either size.
    constexpr int64_t cLeast = 20000;
    const int64_t inked = InkedPixels(aImage);
    aState.counters["inked_px"] = double(inked);
    if (inked < cLeast) aState.SkipWithError("the image holds no ink: nothing was drawn");
}

void Label(benchmark::State& aState, const std::string& aFont) {
    aState.SetLabel(aFont);
    aState.SetItemsProcessed(int64_t(aState.iterations()) * kCharacters);
}

// ---- Loading ----

void BM_PanelLoad(benchmark::State& aState, const std::string& aFont) {
    const std::string bytes = ReadFile(FontPath(aFont));
    for (auto _ : aState)
        benchmark::DoNotOptimize(fontengine::testing::ImportReadOnly(bytes));
    aState.SetLabel(aFont);
}

// A panel load and then every glyph's outline read once, as FreeType's load below decodes every
// outline: the like-for-like figure beside it, now that the panel decodes on first use.
void BM_PanelLoadDecoded(benchmark::State& aState, const std::string& aFont) {
    const std::string bytes = ReadFile(FontPath(aFont));
    for (auto _ : aState) {
        std::unique_ptr<TFontContainer> font = fontengine::testing::ImportReadOnly(bytes);
        int points = 0;
        for (int g = 0; g < font->Count(); ++g)
            if (TGlyphLayerMaster* layer = font->Glyph(g).Layers().DefaultMaster())
                if (const TOutlineSimple* simple = layer->GetOutlineSimple())
                    points += std::as_const(*simple).Contours().Count();
        benchmark::DoNotOptimize(points);
    }
    aState.SetLabel(aFont);
}

// The share of a panel load that freeing the font takes: only the destruction is timed.
void BM_PanelFree(benchmark::State& aState, const std::string& aFont) {
    const std::string bytes = ReadFile(FontPath(aFont));
    for (auto _ : aState) {
        aState.PauseTiming();
        std::unique_ptr<TFontContainer> font = fontengine::testing::ImportReadOnly(bytes);
        aState.ResumeTiming();
        font.reset();
    }
    aState.SetLabel(aFont);
}

void BM_FreeTypeLoad(benchmark::State& aState, const std::string& aFont) {
    const std::string bytes = ReadFile(FontPath(aFont));
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : aState) {
        FT_Face face;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                               0, &face))
            throw std::runtime_error("FreeType refused " + aFont);
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph)
            FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    aState.SetLabel(aFont);
}

// ---- Shaping and layout ----

void BM_PanelShape(benchmark::State& aState, const std::string& aFont) {
    TPanelFont& font = LoadedFont(aFont);
    const std::u16string text = Text(aFont);
    TGlyphRun run(font.Font.get());
    PanelShape(font, run, text);
    for (auto _ : aState)
        PanelShape(font, run, text);
    Label(aState, aFont);
}

void BM_HarfBuzzShape(benchmark::State& aState, const std::string& aFont) {
    const std::string bytes = ReadFile(FontPath(aFont));
    hb_blob_t* blob =
        hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::u16string text = Text(aFont);
    for (auto _ : aState) {
        hb_buffer_reset(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    Label(aState, aFont);
}

// ---- Drawing ----

void BM_PanelDraw(benchmark::State& aState, const std::string& aFont, int aPixelsPerEm) {
    TPanelFont& font = LoadedFont(aFont);
    const std::u16string text = Text(aFont);
    TGlyphRun run(font.Font.get());
    PanelShape(font, run, text, aPixelsPerEm);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    PanelDraw(font, run, image, aPixelsPerEm);
    for (auto _ : aState)
        PanelDraw(font, run, image, aPixelsPerEm);
    RequireInk(aState, image);
    Label(aState, aFont);
}

// A draw of a run whose glyphs all stand at new fractions of a pixel, as after an edit that moves
// the text: no coverage mask is kept for them, the paths are.
void BM_PanelDrawNewPositions(benchmark::State& aState, const std::string& aFont, int aPixelsPerEm) {
    TPanelFont& font = LoadedFont(aFont);
    const std::u16string text = Text(aFont);
    TGlyphRun run(font.Font.get());
    PanelShape(font, run, text, aPixelsPerEm);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    PanelDraw(font, run, image, aPixelsPerEm);
    const std::shared_ptr<TGlyphPathCache> cache = TGlyphPathCache::Of(*font.Font);
    for (auto _ : aState) {
        aState.PauseTiming();
        cache->ClearMasks();
        aState.ResumeTiming();
        PanelDraw(font, run, image, aPixelsPerEm);
    }
    RequireInk(aState, image);
    Label(aState, aFont);
}

// The panel's whole preview as it makes it on every change: a new image, its kept run emptied and
// filled again, shaping, layout and drawing over the background the run fills (the panel fills
// the image itself only where no run drew).
QImage PanelRender(TPanelFont& aFont, TGlyphRun& aRun, const std::u16string& aText, int aPixelsPerEm) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    PanelShape(aFont, aRun, aText, aPixelsPerEm);
    if (PanelDraw(aFont, aRun, image, aPixelsPerEm) == 0) image.fill(QColor::fromRgba(kPaper));
    aRun.ClearAndInit(false);
    return image;
}

void BM_PanelRender(benchmark::State& aState, const std::string& aFont, int aPixelsPerEm) {
    TPanelFont& font = LoadedFont(aFont);
    const std::u16string text = Text(aFont);
    TGlyphRun run(font.Font.get());
    QImage image = PanelRender(font, run, text, aPixelsPerEm);
    for (auto _ : aState) {
        image = PanelRender(font, run, text, aPixelsPerEm);
        benchmark::DoNotOptimize(image.constBits());
    }
    RequireInk(aState, image);
    Label(aState, aFont);
}

// Qt's own text of the same paragraph at the same size, into a new image each time as the panel's.
void BM_QtDrawText(benchmark::State& aState, const std::string& aFont, int aPixelsPerEm) {
    const int id =
        QFontDatabase::addApplicationFontFromData(QByteArray::fromStdString(ReadFile(FontPath(aFont))));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) throw std::runtime_error("Qt refused " + aFont);
    QFont qfont(families.first());
    qfont.setPixelSize(aPixelsPerEm);
    const QString text = QString::fromStdU16String(Text(aFont));
    auto draw = [&] {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgba(kPaper));
        QPainter painter(&image);
        painter.setFont(qfont);
        painter.setPen(QColor::fromRgba(kInk));
        painter.drawText(QRect(LayoutRect().Left, 4, kWidth - 10, kHeight - 8), Qt::TextWordWrap, text);
        painter.end();
        return image;
    };
    QImage image = draw();
    for (auto _ : aState) {
        image = draw();
        benchmark::DoNotOptimize(image.constBits());
    }
    RequireInk(aState, image);
    QFontDatabase::removeApplicationFont(id);
    Label(aState, aFont);
}

// ---- The characters panel's grid ----

uint32_t BigEndian(const std::string& aBytes, size_t aAt, int aSize) {
    if (aAt + size_t(aSize) > aBytes.size()) throw std::runtime_error("cmap beyond the file");
    uint32_t value = 0;
    for (int i = 0; i < aSize; ++i)
        value = value << 8 | uint8_t(aBytes[aAt + size_t(i)]);
    return value;
}

// The font's Windows Unicode cmap subtable (full repertoire first), as the catalogue keeps it.
std::string UnicodeSubtable(const std::string& aFont, uint16_t& aEncoding) {
    const uint32_t tables = BigEndian(aFont, 4, 2);
    for (uint32_t t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * size_t(t);
        if (aFont.compare(record, 4, "cmap") != 0) continue;
        const size_t cmap = BigEndian(aFont, record + 8, 4);
        const uint32_t encodings = BigEndian(aFont, cmap + 2, 2);
        for (const uint16_t wanted : {uint16_t(10), uint16_t(1)})
            for (uint32_t e = 0; e < encodings; ++e) {
                const size_t at = cmap + 4 + 8 * size_t(e);
                if (BigEndian(aFont, at, 2) != 3 || BigEndian(aFont, at + 2, 2) != wanted) continue;
                const size_t sub = cmap + BigEndian(aFont, at + 4, 4);
                const uint32_t format = BigEndian(aFont, sub, 2);
                const size_t length =
                    format >= 8 ? BigEndian(aFont, sub + 4, 4) : BigEndian(aFont, sub + 2, 2);
                aEncoding = wanted;
                return aFont.substr(sub, length);
            }
    }
    throw std::runtime_error("no Unicode cmap");
}

constexpr int kGridColumns = 16, kGridRows = 40;

// The grid data of the panel's visible rows (a screenful scrolled into the middle of the font),
// after the panel's rebuild from the subtable.
void BM_CharacterGrid(benchmark::State& aState, const std::string& aFont) {
    uint16_t encoding = 0;
    const std::string subtable = UnicodeSubtable(ReadFile(FontPath(aFont)), encoding);
    for (auto _ : aState) {
        TFontCharacterMappings mappings;
        mappings.Rebuild(1, aFont, 3, encoding, subtable, 65535, 0);
        const int64_t rows = int64_t(CharacterGridSize(mappings, kGridColumns) & 0xFFFFFFFF);
        int64_t glyphs = 0;
        for (int64_t row = rows / 2; row < rows / 2 + kGridRows; ++row)
            for (int column = 0; column < kGridColumns; ++column)
                glyphs += CharacterGridCellMapping(mappings, kGridColumns, column, row).GlyphIndex;
        benchmark::DoNotOptimize(glyphs);
    }
    aState.SetLabel(aFont);
}

// ---- The variant list ----

constexpr int kVariantRows = 20;
const std::u16string kVariantLine = u"字体管理系统的样本面板显示所选字体的文字。排版引擎";

// The face's substitution features in tag order, one row each: its variant forms.
std::vector<TOpenTypeFeatureTagRec> VariantFeatures(TFontContainer& aFont) {
    std::vector<TOpenTypeFeatureTagRec> tags;
    if (TOpenTypeFeatureSet* set = aFont.FeatureSet())
        for (int i = 0; i < set->Features().Count(); ++i) {
            const TOpenTypeFeature* feature = set->Features()[i];
            if (!feature->Lookups().ContainsLookupType(ltGSUB)) continue;
            if (std::find(tags.begin(), tags.end(), feature->Tag) == tags.end()) tags.push_back(feature->Tag);
        }
    std::sort(tags.begin(), tags.end(), [](auto a, auto b) { return CompareTags(a, b) < 0; });
    if (tags.size() > size_t(kVariantRows)) tags.resize(size_t(kVariantRows));
    return tags;
}

void BM_VariantList(benchmark::State& aState, const std::string& aFont) {
    TPanelFont& font = LoadedFont(aFont);
    const std::vector<TOpenTypeFeatureTagRec> rows = VariantFeatures(*font.Font);
    if (rows.empty()) throw std::runtime_error("no substitution features in " + aFont);
    std::vector<TPanelFont> fonts(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        fonts[r].Font.reset(font.Font.get());
        fonts[r].Tags.AddDefaultFeatures();
        fonts[r].Tags.AddFeature(rows[r]);
    }
    TGlyphRun run(font.Font.get());
    for (auto _ : aState)
        for (auto& row : fonts) {
            PanelShape(row, run, kVariantLine);
            benchmark::DoNotOptimize(run.GlyphCount());
        }
    // The rows share the loaded font.
    for (auto& row : fonts)
        (void)row.Font.release();
    aState.SetLabel(aFont + ", " + std::to_string(rows.size()) + " rows");
}

void BM_HarfBuzzVariantList(benchmark::State& aState, const std::string& aFont) {
    const std::vector<TOpenTypeFeatureTagRec> rows = VariantFeatures(*LoadedFont(aFont).Font);
    const std::string bytes = ReadFile(FontPath(aFont));
    hb_blob_t* blob =
        hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : aState)
        for (const TOpenTypeFeatureTagRec& tag : rows) {
            const std::string text = FeatureTagToTrimmedString(tag);
            hb_feature_t feature;
            hb_feature_from_string(text.c_str(), int(text.size()), &feature);
            hb_buffer_reset(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(kVariantLine.data()),
                                int(kVariantLine.size()), 0, int(kVariantLine.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, &feature, 1);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
        }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    aState.SetLabel(aFont + ", " + std::to_string(rows.size()) + " rows");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As at the program's start: the character data that segmentation and normalisation read.
    InitializeUnicodeDatabase();
    PrepareLayoutImport();
    const char* fonts[] = {"DejaVuSans", "NotoSansCJK", "Inter"};
    for (const char* font : fonts) {
        const std::string name(font);
        benchmark::RegisterBenchmark(("Load/Panel/" + name).c_str(), BM_PanelLoad, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/FreeType/" + name).c_str(), BM_FreeTypeLoad, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/PanelDecoded/" + name).c_str(), BM_PanelLoadDecoded, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/PanelFreeOnly/" + name).c_str(), BM_PanelFree, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Shape/Panel/" + name).c_str(), BM_PanelShape, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Shape/HarfBuzz/" + name).c_str(), BM_HarfBuzzShape, name)
            ->Unit(benchmark::kMillisecond);
        for (const int pixels : {21, 32}) {
            const std::string sized = name + "/" + std::to_string(pixels) + "px";
            benchmark::RegisterBenchmark(("Draw/Panel/" + sized).c_str(), BM_PanelDraw, name, pixels)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Draw/PanelNewPositions/" + sized).c_str(),
                                         BM_PanelDrawNewPositions, name, pixels)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Render/Panel/" + sized).c_str(), BM_PanelRender, name, pixels)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Render/QtDrawText/" + sized).c_str(), BM_QtDrawText, name, pixels)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Drawing text whose letters are mostly composite glyphs.
    benchmark::RegisterBenchmark("Draw/Panel/DejaVuSansAccented/21px", BM_PanelDraw,
                                 std::string("DejaVuSansAccented"), kPixelsPerEm)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Render/Panel/DejaVuSansAccented/21px", BM_PanelRender,
                                 std::string("DejaVuSansAccented"), kPixelsPerEm)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Render/QtDrawText/DejaVuSansAccented/21px", BM_QtDrawText,
                                 std::string("DejaVuSansAccented"), kPixelsPerEm)
        ->Unit(benchmark::kMillisecond);
    for (const char* font : {"DejaVuSans", "DejaVuSansManyKerns"}) {
        const std::string name(font);
        benchmark::RegisterBenchmark(("Kerning/Panel/" + name).c_str(), BM_PanelShape, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Kerning/HarfBuzz/" + name).c_str(), BM_HarfBuzzShape, name)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* font : {"DejaVuSans", "NotoSansCJK"}) {
        const std::string name(font);
        benchmark::RegisterBenchmark(("CharacterGrid/Panel/" + name).c_str(), BM_CharacterGrid, name)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("VariantList/Panel/NotoSansCJK", BM_VariantList, std::string("NotoSansCJK"))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("VariantList/HarfBuzz/NotoSansCJK", BM_HarfBuzzVariantList,
                                 std::string("NotoSansCJK"))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
