// Reading the GSUB tables of a few system fonts into a feature set with the layout readers, beside
// fontTools decompiling the same tables in the same run. The engine's figure starts from the
// table's bytes; fontTools' includes opening the files and starting Python, so it is an upper
// bound for the peer.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/model/tables/tableotbase.h"
#include "fontengine/shaping/lookupclasses.h"
#include "foundation/testing/childoutput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace fontengine;

namespace {

// Two timings of one job. The engine side imports the installed fonts once, keeps their raw GSUB
// bytes in a static list, and parses those bytes into a new feature set on each pass. The peer
// side runs a Python script on the same paths and takes the lookup count from its output. Both
// report lookups and fonts per second, so equal lookup counts show that the two read the same
// amount.
const std::vector<std::string> cFonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                         "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};

struct TLoadedFont {
    explicit TLoadedFont(const std::string& aPath) : importer(font) {
        importer.ImportFromFile(aPath);
        // A font without a GSUB table leaves the string empty.
        if (auto* gsub = importer.FontTables().Table<TTableOTBase>("GSUB")) Gsub = gsub->Data().AsBytes();
    }
    // Declared before importer, which is constructed from it, so it is built first and destroyed
    // last.
    TFontContainer font;
    TOpenTypeImporter importer;
    std::string Gsub;
};

const std::vector<std::unique_ptr<TLoadedFont>>& Loaded() {
    static const auto fonts = [] {
        // Has to come before the first font is constructed, as the import relies on the layout
        // kinds it sets up.
        PrepareLayoutImport();
        std::vector<std::unique_ptr<TLoadedFont>> out;
        for (const std::string& path : cFonts)
            if (std::filesystem::exists(path)) out.push_back(std::make_unique<TLoadedFont>(path));
        return out;
    }();
    return fonts;
}

void BM_EngineReadsGsub(benchmark::State& state) {
    // Loaded() leaves out fonts that are not installed, so a shorter list means one is missing.
    // This call also does the importing, which keeps it out of the timed loop.
    if (Loaded().size() != cFonts.size()) {
        state.SkipWithError("a benchmark font is not installed");
        return;
    }
    int64_t lookups = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter holds the lookups of one pass over the fonts, not a
        // sum over iterations.
        lookups = 0;
        for (const auto& loaded : Loaded()) {
            TOpenTypeFeatureSet set(&loaded->font);
            TGSUBOpenTypeFeatureSetReader(&set).LoadFromBytes(loaded->Gsub);
            lookups += set.Lookups().Count();
        }
        benchmark::DoNotOptimize(lookups);
    }
    state.counters["lookups"] = double(lookups);
    state.counters["fonts_per_second"] =
        benchmark::Counter(double(cFonts.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FontToolsReadsGsub(benchmark::State& state) {
    if (access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("Python is not installed");
        return;
    }
    std::vector<std::string> args{"/usr/bin/python3", CORVANE_BENCH_DIR "/fonttools_read_gsub.py"};
    args.insert(args.end(), cFonts.begin(), cFonts.end());
    std::string out;
    for (auto _ : state) {
        int exitCode = 0;
        out = testutil::Run(args, exitCode);
        if (exitCode != 0) state.SkipWithError("fontTools failed");
    }
    state.counters["lookups"] = std::atof(out.c_str());
    state.counters["fonts_per_second"] =
        benchmark::Counter(double(cFonts.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_EngineReadsGsub)->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time is not this process's, so the rate needs
// wall time: 3 iterations of 3 fonts are 9 fonts over the elapsed seconds.
BENCHMARK(BM_FontToolsReadsGsub)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
