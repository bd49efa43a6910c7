// Flat kerning to classes: DejaVu Sans's kern table converted to class kerning and written as
// GPOS by the engine, beside fontTools' otlLib building and compiling the same lookup from the
// glyph and class pairs the engine found (so fontTools does no search of its own).
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/shaping/kerningconverter.h"
#include "fontengine/shaping/pair.h"

#include "foundation/stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace fontengine;

namespace {

const char* const cFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TLoaded {
    TLoaded() : importer(font) {
        PrepareLayoutImport();
        importer.ImportFromFile(cFont);
        kern = importer.FontTables().Table<TTableKern>("kern");
    }
    TFontContainer font;
    TOpenTypeImporter importer;
    TTableKern* kern = nullptr;
};

TLoaded& Loaded() {
    static TLoaded loaded;
    return loaded;
}

// The kern table's pairs as one lookup under "kern" for the default and Latin scripts; classed
// when asked. Returns the written GPOS.
std::string BuildGPOS(TOpenTypeFeatureSet& aSet, bool aClasses) {
    TKerningConverter().KernToGPOS(aSet, *Loaded().kern);
    TAbstractFeatureSetLookup* lookup = aSet.Lookups()[0];
    TOpenTypeFeature* feature = aSet.AddFeature(TOpenTypeFeatureTagRec("kern"), false);
    feature->Lookups().Add(lookup);
    for (const char* script : {"DFLT", "latn"})
        aSet.AddLanguage(aSet.AddScript(TOpenTypeScriptTag(script)), TOpenTypeFeatureLanguage::DefaultLanguageTag())
            ->Features()
            .Add(feature);
    if (aClasses) lookup->AutoClass();
    foundation::TMemoryStream stream;
    SaveToFontStream(aSet, stream);
    return stream.AsBytes();
}

// The whole road from the kern table to written GPOS, with or without automatic classing.
void BM_EngineWritesKernPairs(benchmark::State& state, bool aClasses) {
    if (!Loaded().kern) {
        state.SkipWithError("DejaVu Sans with its kern table is needed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        TOpenTypeFeatureSet set(&Loaded().font);
        bytes = BuildGPOS(set, aClasses).size();
    }
    state.counters["gpos_bytes"] = double(bytes);
    state.counters["pairs"] = double(Loaded().kern->Count());
}

void BM_FontToolsBuildsTheSameClassPairs(benchmark::State& state) {
    if (!Loaded().kern || access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("DejaVu Sans and Python with fontTools are needed");
        return;
    }
    // The engine's result, as glyph and class pairs in lookup order.
    TOpenTypeFeatureSet set(&Loaded().font);
    BuildGPOS(set, true);
    char pattern[] = "/tmp/kerning-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    {
        std::ofstream out(pattern);
        auto ids = [](const TGlyphClass* aClass) {
            std::string text;
            for (const TGlyphContainer* glyph : aClass->Glyphs())
                text += (text.empty() ? "" : ",") + std::to_string(glyph->GlyphIndex());
            return text;
        };
        for (TAbstractFeatureSetLookupSub* sub : set.Lookups()[0]->SubTables())
            for (const TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(sub)->Items()) {
                const bool glyphs = pair->ClassFirst()->Count() == 1 && pair->ClassSecond()->Count() == 1 &&
                                    pair->ClassFirst()->IsSingleClass() && pair->ClassSecond()->IsSingleClass();
                out << (glyphs ? "G " : "C ") << ids(pair->ClassFirst()) << " " << ids(pair->ClassSecond()) << " "
                    << pair->ValueFirstObsolete().XAdvance() << "\n";
            }
    }
    const std::string command =
        std::string("/usr/bin/python3 ") + CORVANE_BENCH_DIR "/fonttools_pair_classes.py " + cFont + " " + pattern;
    double bytes = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        if (!pipe || fscanf(pipe, "%lf %lf", &bytes, &seconds) != 2) {
            if (pipe) pclose(pipe);
            state.SkipWithError("fontTools failed");
            break;
        }
        pclose(pipe);
        state.SetIterationTime(seconds);
    }
    unlink(pattern);
    state.counters["gpos_bytes"] = bytes;
}

} // namespace

BENCHMARK_CAPTURE(BM_EngineWritesKernPairs, Classes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineWritesKernPairs, Flat, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontToolsBuildsTheSameClassPairs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
