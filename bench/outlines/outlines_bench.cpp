// The ink box of every glyph of Noto Sans CJK (face 0, 65535 CFF glyphs), computed by the
// outline model, beside FreeType's FT_Outline_Get_BBox over the same glyphs' unscaled outlines.
// Both sides have their outlines in memory before timing starts; each iteration boxes every
// glyph once. The model's pass marks each outline changed and reads its ink box, which also
// recomputes the point, on-curve and upright boxes; the lone pass drops the cached boxes without
// the change notices; the contour pass computes the ink box alone, contour by contour.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/stream.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace fontengine;

namespace {

const char* cCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct TFreeTypeOutlines {
    FT_Library Library = nullptr;
    std::vector<FT_Outline> Outlines;
    TFreeTypeOutlines() {
        FT_Init_FreeType(&Library);
        FT_Face face = nullptr;
        if (FT_New_Face(Library, cCollection, 0, &face) != 0) std::abort();
        for (FT_Long i = 0; i < face->num_glyphs; ++i) {
            if (FT_Load_Glyph(face, FT_UInt(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
                0)
                continue;
            const FT_Outline& source = face->glyph->outline;
            FT_Outline copy;
            FT_Outline_New(Library, FT_UInt(source.n_points), source.n_contours, &copy);
            FT_Outline_Copy(&source, &copy);
            Outlines.push_back(copy);
        }
        FT_Done_Face(face);
    }
    ~TFreeTypeOutlines() {
        for (FT_Outline& outline : Outlines)
            FT_Outline_Done(Library, &outline);
        FT_Done_FreeType(Library);
    }
};

// FreeType's outlines are read first, into a heap the model has not yet used: when they came
// after the model's load they landed in the holes its load left, and FreeType's pass took up to
// twice as long as in a process of its own.
TFreeTypeOutlines& Peer() {
    static TFreeTypeOutlines peer;
    return peer;
}

// The model's font: the collection's first face, written out as a font of its own by the peer
// script (which the engine reads), then imported. OUTLINES_BENCH_FACE names a file to keep that
// face in between runs: written when missing, read as it is otherwise.
TFontContainer& Font() {
    static std::unique_ptr<TFontContainer> font = [] {
        Peer();
        const char* kept = std::getenv("OUTLINES_BENCH_FACE");
        const std::string path =
            kept && *kept ? std::string(kept) : "/tmp/outlines_bench_" + std::to_string(getpid()) + ".otf";
        if (!(kept && *kept && std::ifstream(path).good())) {
            const std::string command =
                std::string(PYTHON3) + " " + PEER_SCRIPT + " " + cCollection + " 0 " + path + " > /dev/null";
            if (std::system(command.c_str()) != 0) std::abort();
        }
        auto result = std::make_unique<TFontContainer>();
        PrepareLayoutImport();
        TOpenTypeImporter importer(*result);
        importer.IsReadOnly = true;
        std::ifstream file(path, std::ios::binary);
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        result->BeginUpdate();
        importer.ImportFromStream(stream, false);
        result->EndUpdate();
        if (!(kept && *kept)) std::remove(path.c_str());
        return result;
    }();
    return *font;
}

// The contours and points the model holds, reported beside the timings.
void CountModel(benchmark::State& aState, TFontContainer& aFont) {
    int64_t contours = 0, points = 0;
    for (TGlyphContainer* glyph : aFont)
        if (const TOutlineSimple* simple = glyph->Layers().DefaultMaster()->GetOutlineSimple())
            for (int c = 0; c < simple->Contours().Count(); ++c) {
                ++contours;
                points += simple->Contours().Get(c).Count();
            }
    aState.counters["contours"] = double(contours);
    aState.counters["points"] = double(points);
}

void BM_ModelInkBoxes(benchmark::State& aState) {
    TFontContainer& font = Font();
    CountModel(aState, font);
    for (auto _ : aState)
        for (TGlyphContainer* glyph : font) {
            TOutlineBase* outline = glyph->MainOutline();
            outline->Changed();
            benchmark::DoNotOptimize(outline->BoundingBoxInk());
        }
    aState.SetItemsProcessed(int64_t(aState.iterations()) * font.Count());
}

// The box alone: the cached boxes are dropped without telling the layer and the glyph, which
// BM_ModelInkBoxes's Changed() does.
void BM_ModelInkBoxesAlone(benchmark::State& aState) {
    TFontContainer& font = Font();
    for (auto _ : aState)
        for (TGlyphContainer* glyph : font) {
            TOutlineBase* outline = glyph->MainOutline();
            if (auto* simple = dynamic_cast<TOutlineSimple*>(outline))
                simple->Contours();
            else
                outline->Changed();
            benchmark::DoNotOptimize(outline->BoundingBoxInk());
        }
    aState.SetItemsProcessed(int64_t(aState.iterations()) * font.Count());
}

void BM_ContourInkBoxes(benchmark::State& aState) {
    TFontContainer& font = Font();
    for (auto _ : aState)
        for (TGlyphContainer* glyph : font)
            if (const TOutlineSimple* simple = glyph->Layers().DefaultMaster()->GetOutlineSimple())
                benchmark::DoNotOptimize(simple->Contours().CalculateContourVisualBoundings());
    aState.SetItemsProcessed(int64_t(aState.iterations()) * font.Count());
}

void BM_FreeTypeOutlineGetBBox(benchmark::State& aState) {
    TFreeTypeOutlines& peer = Peer();
    int64_t contours = 0, points = 0;
    for (const FT_Outline& outline : peer.Outlines) {
        contours += outline.n_contours;
        points += outline.n_points;
    }
    aState.counters["contours"] = double(contours);
    aState.counters["points"] = double(points);
    for (auto _ : aState)
        for (FT_Outline& outline : peer.Outlines) {
            FT_BBox box;
            FT_Outline_Get_BBox(&outline, &box);
            benchmark::DoNotOptimize(box);
        }
    aState.SetItemsProcessed(int64_t(aState.iterations()) * int64_t(peer.Outlines.size()));
}

} // namespace

BENCHMARK(BM_ModelInkBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelInkBoxesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourInkBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeOutlineGetBBox)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
