// Decoding every CFF glyph of a Noto Sans CJK face with the engine's charstring interpreter, beside
// fontTools drawing the same glyphs with its Type 2 extractor in the same run. Reading the table
// is left out of both; both report glyphs per second.
#include "fontengine/charmap/tablecff.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace fontengine;

namespace {

const char* const cFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The CFF table of the collection's first face.
std::string CFFTable() {
    // A file that cannot be opened leaves the string empty; the size check below then returns an
    // empty table, which the benchmark reports as a skip.
    std::ifstream in(cFont, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string font = data.str();
    // Reads aSize bytes with the most significant first, as font files store numbers: the bytes 01
    // 02 give 1 * 256 + 2 = 258.
    auto be = [&](size_t aAt, int aSize) {
        uint32_t v = 0;
        for (int i = 0; i < aSize; ++i)
            v = v << 8 | uint8_t(font.at(aAt + size_t(i)));
        return v;
    };
    if (font.size() < 16) return {};
    size_t dir = font.compare(0, 4, "ttcf") == 0 ? be(12, 4) : 0;
    for (uint32_t i = 0; i < be(dir + 4, 2); ++i) {
        // Records of 16 bytes follow a 12-byte header, so with dir 0 record 2 starts at 44, its
        // offset field at 52 and its length at 56. Offsets count from the start of the file, in a
        // collection too, so dir is not added to them.
        size_t rec = dir + 12 + 16 * i;
        if (font.compare(rec, 4, "CFF ") == 0) return font.substr(be(rec + 8, 4), be(rec + 12, 4));
    }
    return {};
}

void BM_EngineDecodesCFFGlyphs(benchmark::State& state) {
    std::string table = CFFTable();
    if (table.empty()) {
        state.SkipWithError("Noto Sans CJK is not installed");
        return;
    }
    TTableCFF cff;
    foundation::TMemoryStream stream(table);
    cff.LoadFromStream(stream);
    // Adds up over all iterations, hence the division by their number below.
    size_t points = 0;
    for (auto _ : state)
        for (size_t g = 0; g < cff.GetGlyphCount(); ++g) {
            // A new layer for each glyph, so that the count below takes in only this glyph's
            // contours.
            TBaseGlyphLayer layer;
            cff.GetGlyphOutlines(g, nullptr, TGlyphLayerPen(layer));
            if (TOutlineSimple* simple = layer.GetOutlineSimple())
                for (int c = 0; c < simple->ContourCount(); ++c)
                    points += size_t(simple->Contour(c).Count());
        }
    state.counters["glyphs"] = double(cff.GetGlyphCount());
    state.counters["points"] = double(points) / double(state.iterations());
    state.counters["glyphs_per_second"] = benchmark::Counter(
        double(cff.GetGlyphCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FontToolsDrawsCFFGlyphs(benchmark::State& state) {
    if (access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("Python is not installed");
        return;
    }
    std::string command =
        std::string("/usr/bin/python3 ") + CORVANE_BENCH_DIR "/fonttools_t2_draw.py " + cFont + " 0";
    double glyphs = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        // Both numbers must arrive, the glyph count and then the seconds; a script that prints
        // anything else ends the run as failed.
        if (!pipe || fscanf(pipe, "%lf %lf", &glyphs, &seconds) != 2) {
            if (pipe) pclose(pipe);
            state.SkipWithError("fontTools failed");
            return;
        }
        pclose(pipe);
        // The script's own figure becomes the iteration's time, which leaves out starting Python.
        // It counts only because the registration below asks for UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.counters["glyphs"] = glyphs;
    state.counters["glyphs_per_second"] =
        benchmark::Counter(glyphs * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_EngineDecodesCFFGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontToolsDrawsCFFGlyphs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
