// Writing GSUB, and GPOS with GDEF, from the model of a large font, beside fontTools compiling the
// same tables (decompiled once, then compiled; its figure is the seconds per compile it prints).
// The fonts: Noto Nastaliq Urdu, whose contextual lookups are among the largest Debian ships, and
// a CFF font of 65,535 glyphs with empty layout tables, made by the peer's script.
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/shaping/lookupclasses.h"
#include "foundation/testing/childoutput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

using namespace fontengine;

namespace {

const std::string cNastaliq = "/usr/share/fonts/truetype/noto/NotoNastaliqUrdu-Regular.ttf";
const std::string cScript = CORVANE_BENCH_DIR "/fonttools_compile_tables.py";

const std::string& LargeCff() {
    static const std::string path = [] {
        const std::string out = (std::filesystem::temp_directory_path() / "layout-save-large.otf").string();
        int exitCode = 0;
        testutil::Run({"/usr/bin/python3", cScript, "--make-large-cff", out}, exitCode);
        return exitCode == 0 ? out : std::string();
    }();
    return path;
}

struct TLoadedFont {
    explicit TLoadedFont(const std::string& aPath) {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        std::ifstream in(aPath, std::ios::binary);
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        TOpenTypeImporter importer(Font);
        Font.BeginUpdate();
        importer.ImportFromStream(stream, false);
        Font.EndUpdate();
    }
    // A font container makes its layout model only once the layout kinds are known.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } Ready;
    TFontContainer Font;
};

TLoadedFont* Loaded(const std::string& aPath) {
    static std::map<std::string, std::unique_ptr<TLoadedFont>> fonts;
    auto& font = fonts[aPath];
    if (!font && !aPath.empty() && std::filesystem::exists(aPath))
        font = std::make_unique<TLoadedFont>(aPath);
    return font.get();
}

// The program writes each table from a set that holds that table's lookups only.
std::unique_ptr<TOpenTypeFeatureSet> TableSet(TLoadedFont& aFont, bool aGpos) {
    auto set = std::make_unique<TOpenTypeFeatureSet>(&aFont.Font);
    // A font whose layout tables are empty has no set of its own: its tables are written from an
    // empty one.
    if (!aFont.Font.FeatureSet()) return set;
    set->AssignInk14(*aFont.Font.FeatureSet());
    for (int i = set->Lookups().Count() - 1; i >= 0; --i)
        if (set->Lookups()[i]->IsGPOS() != aGpos) set->DeleteLookup(set->Lookups()[i]);
    return set;
}

void EngineWrites(benchmark::State& state, const std::string& aPath, bool aGpos) {
    TLoadedFont* font = Loaded(aPath);
    if (!font) {
        state.SkipWithError("the benchmark font is missing");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto set = TableSet(*font, aGpos);
        state.ResumeTiming();
        foundation::TMemoryStream table, gdef;
        SaveToFontStream(*set, table);
        if (aGpos) SaveToFontGDEFStream(*set, gdef);
        bytes = int64_t(table.GetSize() + gdef.GetSize());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}

void FontToolsCompiles(benchmark::State& state, const std::string& aPath, const char* aTags) {
    if (aPath.empty() || !std::filesystem::exists(aPath) || access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("the benchmark font or Python is missing");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        int exitCode = 0;
        const std::string out = testutil::Run({"/usr/bin/python3", cScript, aPath, aTags, "3"}, exitCode);
        if (exitCode != 0) state.SkipWithError("fontTools failed");
        seconds = std::atof(out.c_str());
        state.SetIterationTime(seconds);
    }
}

void BM_EngineWritesNastaliqGsub(benchmark::State& state) {
    EngineWrites(state, cNastaliq, false);
}
void BM_FontToolsCompilesNastaliqGsub(benchmark::State& state) {
    FontToolsCompiles(state, cNastaliq, "GSUB");
}
void BM_EngineWritesNastaliqGposGdef(benchmark::State& state) {
    EngineWrites(state, cNastaliq, true);
}
void BM_FontToolsCompilesNastaliqGposGdef(benchmark::State& state) {
    FontToolsCompiles(state, cNastaliq, "GPOS+GDEF");
}
void BM_EngineWritesLargeCffGposGdef(benchmark::State& state) {
    EngineWrites(state, LargeCff(), true);
}
void BM_FontToolsCompilesLargeCffGposGdef(benchmark::State& state) {
    FontToolsCompiles(state, LargeCff(), "GPOS+GDEF");
}

} // namespace

BENCHMARK(BM_EngineWritesNastaliqGsub)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FontToolsCompilesNastaliqGsub)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EngineWritesNastaliqGposGdef)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FontToolsCompilesNastaliqGposGdef)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_EngineWritesLargeCffGposGdef)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FontToolsCompilesLargeCffGposGdef)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK_MAIN();
