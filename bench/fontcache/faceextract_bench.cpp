// Picking one face out of a font file as the font cache does before it loads it: a member of a
// collection (the shared tables copied out), a named instance of a variable font (its outlines
// made static) and a plain font (renamed only).
#include "app/preview/facedata.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace {

std::string Bytes(const char* aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Extract(benchmark::State& aState, const char* aPath, const char* aName) {
    const std::string data = Bytes(aPath);
    if (data.empty()) {
        aState.SkipWithError("font package missing");
        return;
    }
    app::TExtractedFace face;
    for (auto _ : aState) {
        if (app::ExtractFace(data, aName, "TMP1R1", face) != app::TFaceExtractResult::ferOk) {
            aState.SkipWithError("no such face");
            return;
        }
        benchmark::DoNotOptimize(face.Data.data());
    }
    aState.SetBytesProcessed(int64_t(aState.iterations()) * int64_t(data.size()));
}

} // namespace

BENCHMARK_CAPTURE(Extract, CollectionMember, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                  "Noto Sans CJK TC")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Extract, NamedInstance, "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf",
                  "Inter Bold")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Extract, DefaultInstance, "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf",
                  "Inter Regular")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Extract, PlainFont, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
