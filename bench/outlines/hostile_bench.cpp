// The outline checks of a layer on hostile glyphs (a 65,535-point contour; a 16,384-point zigzag
// that crosses itself at nearly every pair of segments; 4,096 small contours, every fourth a copy
// of another from another start and the other way round) and over every glyph of DejaVu Sans. Each
// iteration drops the cache and computes all sixteen lists once. The duplicate-contour check runs
// alone beside the pairwise walk it replaced.
#include "fontengine/geometry/contourcrossings.h"
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "foundation/stream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

using namespace fontengine;

namespace {

// A wavy ring: every segment is short, neighbours meet, nothing crosses.
void AddRing(TOutlineSimple& aOutline, int aPoints) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < aPoints; ++i) {
        const double a = 2 * M_PI * i / aPoints, r = 20000 + (i % 7) * 3;
        contour->AddNewPoint(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a))),
                             i % 3 != 1);
    }
    aOutline.AddContour(std::move(contour));
}

void AddZigzag(TOutlineSimple& aOutline, int aPoints) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int i = 0; i < aPoints; ++i)
        contour->AddNewPoint((i * 7919) % 2000, (i % 2) * 1000 + (i % 3), i % 4 != 1);
    aOutline.AddContour(std::move(contour));
}

// Small diamonds on a grid, none touching; every fourth repeats an earlier one backwards from
// another start.
void AddManyContours(TOutlineSimple& aOutline, int aContours) {
    for (int k = 0; k < aContours; ++k) {
        const int source = k % 4 == 3 ? k / 2 : k;
        const int x = (source % 64) * 40, y = (source / 64) * 40;
        const int points[4][2] = {{x, y + 10}, {x + 10, y + 20}, {x + 20, y + 10}, {x + 10, y}};
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        for (int i = 0; i < 4; ++i) {
            const int p = source == k ? i : (5 - i) % 4;
            contour->AddNewPoint(points[p][0], points[p][1], true);
        }
        aOutline.AddContour(std::move(contour));
    }
}

void RunChecks(benchmark::State& aState, TGlyphLayerMaster& aLayer) {
    for (auto _ : aState) {
        aLayer.Issues().Invalidate();
        benchmark::DoNotOptimize(aLayer.Issues().SelfIntersectingContours().Count());
    }
}

void BM_ChecksRing65535(benchmark::State& aState) {
    TGlyphLayerMaster layer(nullptr);
    AddRing(layer.CreateOutlineSimple(), 65535);
    RunChecks(aState, layer);
}

void BM_ChecksZigzag16384(benchmark::State& aState) {
    TGlyphLayerMaster layer(nullptr);
    AddZigzag(layer.CreateOutlineSimple(), 16384);
    RunChecks(aState, layer);
}

void BM_ChecksManyContours4096(benchmark::State& aState) {
    TGlyphLayerMaster layer(nullptr);
    AddManyContours(layer.CreateOutlineSimple(), 4096);
    RunChecks(aState, layer);
}

void BM_DuplicateContours4096(benchmark::State& aState) {
    TOutlineSimple outline;
    AddManyContours(outline, 4096);
    for (auto _ : aState) {
        TContourSelection found;
        std::as_const(outline).Contours().CheckDuplicateContours(found);
        benchmark::DoNotOptimize(found.Count());
    }
}

void BM_DuplicateContours4096Pairwise(benchmark::State& aState) {
    TOutlineSimple outline;
    AddManyContours(outline, 4096);
    for (auto _ : aState) {
        TContourSelection found;
        PairwiseDuplicateContours(std::as_const(outline).Contours(), found);
        benchmark::DoNotOptimize(found.Count());
    }
}

void BM_ChecksDejaVuSans(benchmark::State& aState) {
    static std::unique_ptr<TFontContainer> font = [] {
        auto result = std::make_unique<TFontContainer>();
        PrepareLayoutImport();
        TOpenTypeImporter importer(*result);
        importer.IsReadOnly = true;
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        if (!file) std::abort();
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        result->BeginUpdate();
        importer.ImportFromStream(stream, false);
        result->EndUpdate();
        return result;
    }();
    for (auto _ : aState)
        for (int i = 0; i < font->Count(); ++i) {
            TGlyphLayerMaster* layer = font->Glyph(i).Layers().DefaultMaster();
            if (!layer) continue;
            layer->Issues().Invalidate();
            benchmark::DoNotOptimize(layer->Issues().SelfIntersectingContours().Count());
        }
}

} // namespace

BENCHMARK(BM_ChecksRing65535)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChecksZigzag16384)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChecksManyContours4096)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DuplicateContours4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateContours4096Pairwise)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChecksDejaVuSans)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
