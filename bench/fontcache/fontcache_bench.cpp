// Loading up to 500 catalogue fonts into the desktop program's font cache: the request to the real
// service (in a process of its own), the transfer of the font data, the private load under a
// unique name and the first draw with each font, in fonts per second. The fonts are the TrueType
// and OpenType files of Debian's font packages (CORVANE_BENCH_FONTS, default /usr/share/fonts).
#include "app/client/fontcache.h"
#include "app/client/log.h"
#include "app/client/testing/realservice.h"
#include "platform/sync.h"
#include "service/nodes/testing/serviceprocess.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace app;
using namespace app::testing;

namespace {

constexpr size_t kFonts = 500;

class TBenchSetup {
public:
    TBenchSetup() {
        EnsureGuiApplication();
        foundation::TMainThread::SetId(platform::CurrentThreadId());
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        RegisterLettrixVersionInfo();
        std::string error;
        if (!fService.Start(CORVANE_PROGRAM, error)) {
            Error = "the service did not start: " + error;
            return;
        }
        fClient = std::make_unique<TLettrixClient>();
        if (!StartUp(*fClient)) {
            Error = "the program did not start";
            return;
        }
        std::vector<std::string> fonts;
        const char* folder = std::getenv("CORVANE_BENCH_FONTS");
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(folder && *folder ? folder : "/usr/share/fonts")) {
            const std::string ext = entry.path().extension().string();
            if (fonts.size() < kFonts && (ext == ".ttf" || ext == ".otf"))
                fonts.push_back(entry.path().string());
        }
        // Files that hold the same font are one entry of the catalogue: what it holds is measured.
        Fonts = CatalogueFonts(*fClient, fService.Root() + "/library", fonts, 600000, 60000);
        if (Fonts.size() < 100) Error = "only " + std::to_string(Fonts.size()) + " fonts were catalogued";
        fClient->FontCache().Pool().SetMaxSize(int32_t(kFonts));
    }
    ~TBenchSetup() {
        if (fClient) fClient->Disconnect();
        fClient.reset();
        SetLogSink(nullptr);
    }
    TLettrixFontCache& Cache() { return fClient->FontCache(); }

    std::string Error;
    TBasicFontList Fonts;

private:
    service::testing::TServiceProcess fService;
    std::unique_ptr<TLettrixClient> fClient;
};

void BM_LoadCatalogueFontsIntoTheCache(benchmark::State& aState) {
    static TBenchSetup setup;
    if (!setup.Error.empty()) {
        aState.SkipWithError(setup.Error.c_str());
        return;
    }
    TLettrixFontCache& cache = setup.Cache();
    QImage canvas(300, 40, QImage::Format_RGB32);
    int64_t failed = 0;
    for (auto _ : aState) {
        for (const auto& font : setup.Fonts)
            cache.Cache(uint32_t(font->CollectionId()), font->FullFontName(),
                        service::TFontType(font->FontType()));
        std::vector<TFontCacheQueryInfo> answers(setup.Fonts.size());
        ServeUntil(
            [&] {
                for (size_t i = 0; i < setup.Fonts.size(); ++i) {
                    answers[i] = cache.QueryCache(uint32_t(setup.Fonts[i]->CollectionId()));
                    if (answers[i].Status == cqrNotCachedPending) return false;
                }
                return true;
            },
            600000);
        QPainter painter(&canvas);
        for (size_t i = 0; i < setup.Fonts.size(); ++i) {
            if (answers[i].Status != cqrCached) {
                ++failed;
                continue;
            }
            painter.setFont(QFont(QString::fromStdString(answers[i].FullNameLoad), 16));
            painter.drawText(canvas.rect(), Qt::AlignVCenter,
                             QString::fromStdString(setup.Fonts[i]->FullFontName()));
        }
        painter.end();
        aState.PauseTiming();
        cache.Flush();
        aState.ResumeTiming();
    }
    aState.SetItemsProcessed(int64_t(aState.iterations()) * int64_t(setup.Fonts.size()));
    aState.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadCatalogueFontsIntoTheCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
