// Overlap removal of every glyph of a variable font's bold instance, beside booleanOperations
// (python3-booleanoperations) uniting the same contours. Both read the glyphs that
// make_boolean_cases.py takes from the instance fontTools' instancer makes.
#include "fontengine/geometry/contoursmsi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace fontengine;

namespace {

// Two arguments in one string: the shell that popen starts splits it at the space into the font's
// path and the axis setting.
const std::string cFont = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf wght=700";

// Returns all the script prints. A pipe that can't be opened gives an empty string, which both
// callers end up reporting as a skipped benchmark.
std::string Run(const std::string& aMode) {
    const std::string command = "/usr/bin/python3 " BOOLEAN_SCRIPT " " + aMode + " " + cFont;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

using TGlyph = std::vector<std::unique_ptr<TContour>>;

const std::vector<TGlyph>& Glyphs() {
    static const std::vector<TGlyph> glyphs = [] {
        std::vector<TGlyph> result;
        std::istringstream lines(Run("glyphs"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string word;
            in >> word >> word;
            TGlyph glyph;
            // The first two words of a line are read and dropped; the rest are points "x,y,on",
            // with "/" closing a contour. For example, "a b 0,0,1 9,0,1 / 5,5,0" gives contours of
            // two points and one.
            auto contour = std::make_unique<TContour>(bcQuadraticTTF);
            while (in >> word) {
                if (word == "/") {
                    glyph.push_back(std::move(contour));
                    contour = std::make_unique<TContour>(bcQuadraticTTF);
                    continue;
                }
                double x, y;
                int on;
                // A word that doesn't yield all three numbers adds no point.
                if (sscanf(word.c_str(), "%lf,%lf,%d", &x, &y, &on) == 3)
                    contour->AddNewPointDouble(x, y, on);
            }
            // The last contour needs no closing "/". If the line has one, the contour begun after
            // it is empty and is dropped here.
            if (contour->Count() > 0) glyph.push_back(std::move(contour));
            // A line without points still adds a glyph, so it counts in "glyphs" and goes through
            // the union with no contours.
            result.push_back(std::move(glyph));
        }
        return result;
    }();
    return glyphs;
}

void BM_RemoveOverlapAllGlyphs(benchmark::State& aState) {
    const auto& glyphs = Glyphs();
    if (glyphs.empty()) {
        aState.SkipWithError("no glyphs: make_boolean_cases.py failed");
        return;
    }
    int failed = 0;
    for (auto _ : aState) {
        // Reset on each pass, so "raised" is the count of the last pass, not a sum over the
        // iterations.
        failed = 0;
        for (const TGlyph& glyph : glyphs) {
            // Every pass works on fresh clones, leaving the cached contours for the next one. The
            // cloning falls inside the measured time.
            TOutlineContours source;
            for (const auto& c : glyph)
                source.Add(c->Clone());
            // The argument grows with the contour count: a glyph of 3 contours gives 1300, an
            // empty one 1000.
            TContourMSIManager manager(100 * source.Count() + 1000);
            try {
                // A glyph that raises is counted and the pass goes on to the next, so one failure
                // doesn't end the run.
                manager.OverlapAdd(source, opUnion);
            } catch (const EContoursMSIException&) {
                ++failed;
            }
            benchmark::DoNotOptimize(manager.OutlineContours.Count());
        }
    }
    aState.counters["glyphs"] = double(glyphs.size());
    aState.counters["raised"] = failed;
}
BENCHMARK(BM_RemoveOverlapAllGlyphs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BooleanOperationsUnionAllGlyphs(benchmark::State& aState) {
    for (auto _ : aState) {
        double seconds = 0;
        int count = 0;
        // The script must print the seconds and then the glyph count; empty output fails this test
        // too.
        if (sscanf(Run("time").c_str(), "%lf %d", &seconds, &count) != 2) {
            aState.SkipWithError("booleanOperations peer failed");
            return;
        }
        // Only the seconds the script reports are recorded, not the time to start Python and load
        // the font.
        aState.SetIterationTime(seconds);
        aState.counters["glyphs"] = count;
    }
}
BENCHMARK(BM_BooleanOperationsUnionAllGlyphs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
