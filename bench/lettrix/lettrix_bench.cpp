// The desktop program's font list on a catalogue of 100,000 fonts (CORVANE_BENCH_FONTS), end to end:
// the real corvane in a process of its own on a catalogue filled by scripts/make-catalogue, the
// program's client modules started as at start-up, and the font list panel shown off-screen. Each
// step is timed from the user's action to the list drawn: showing "All Fonts", moving the selection
// (with what the tag and note panels ask of the list for it), a page of scrolling, a quick search
// and switching back. The floor is bench/fontlist: reading and building the same rows without the
// service and the panel. LETTRIX_BENCH_CATALOGUES names a folder where the filled catalogue is kept
// for later runs.
#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/taglist.h"
#include "app/client/testing/realservice.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/tests/qtapp.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "service/nodes/testing/serviceprocess.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace app;

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count && *count ? std::atoi(count) : 100000;
}

const char* const kAllFonts = "[fields]\r\n";
// The quick search's view: family names like the text typed.
const char* const kSearch = "[fields]\r\nfamily=Family 7\r\nfamilyop=like\r\n";

// A process's line aKey of /proc/<pid>/status in MB (its resident memory, VmRSS, or its peak of
// it, VmHWM); 0 when it cannot be read.
double StatusMb(const std::string& aProcess, const std::string& aKey) {
    std::ifstream status("/proc/" + aProcess + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(aKey + ":", 0) == 0) return std::stod(line.substr(aKey.size() + 1)) / 1024.0;
    return 0;
}

double RssMb() {
    return StatusMb("self", "VmRSS");
}

// Serves the main thread (replies, timers, paints) until aDone holds.
bool Serve(const std::function<bool()>& aDone, int aTimeoutMs = 600000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        foundation::TMainThread::CheckSynchronize();
        // A reply handed over here is drawn by the caller: the toolkit's paint of it as well would
        // count its drawing twice.
        if (aDone()) break;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!aDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class TDesktop {
public:
    TDesktop() {
        // As the program sets its allocator up at start.
        platform::LimitRetainedMemory();
        app::testing::EnsureApplication();
        foundation::TMainThread::SetId(platform::CurrentThreadId());
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        RegisterLettrixVersionInfo();
        std::string error;
        // Another build of the service beside this one (CORVANE_BENCH_PROGRAM), for old against new.
        const char* program = std::getenv("CORVANE_BENCH_PROGRAM");
        if (!fService.Start(program && *program ? program : CORVANE_PROGRAM, error)) {
            Error = "the service did not start: " + error;
            return;
        }
        if (!Fill()) return;
        // As a machine holding that catalogue starts: the service reads it afresh.
        if (!fService.Restart(error)) {
            Error = "the service did not start again: " + error;
            return;
        }
        StartProgram();
    }
    // The service's catalogue filled with Fonts() generated fonts by scripts/make-catalogue. With
    // LETTRIX_BENCH_CATALOGUES naming a folder, the filled catalogue is kept there and copied in
    // by the engine's backup on later runs: a catalogue of a million fonts takes minutes to make.
    bool Fill() {
        const std::string live = fService.Root() + "/programdata/Orvendal Corvane/data/fonts.db3";
        auto run = [this](const std::string& aCommand, const char* aError) {
            if (std::system(aCommand.c_str()) == 0) return true;
            Error = aError;
            return false;
        };
        auto fill = [&](const std::string& aPath) {
            return run(std::string("/usr/bin/python3 '") + CORVANE_SOURCE_DIR + "/scripts/make-catalogue' '" +
                           aPath + "' " + std::to_string(Fonts()),
                       "scripts/make-catalogue failed");
        };
        const char* folder = std::getenv("LETTRIX_BENCH_CATALOGUES");
        if (!folder || !*folder) return fill(live);
        const std::string kept = std::string(folder) + "/fonts-" + std::to_string(Fonts()) + ".db3";
        if (!std::filesystem::exists(kept)) {
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
            const std::string making = kept + ".making";
            std::filesystem::remove(making, ignored);
            if (!run("sqlite3 -cmd '.timeout 30000' '" + live + "' \".backup '" + making + "'\"",
                     "the empty catalogue could not be copied") ||
                !fill(making))
                return false;
            std::filesystem::rename(making, kept, ignored);
            if (ignored) {
                Error = "the made catalogue could not be kept";
                return false;
            }
        }
        // The catalogue and the vault are a pair by their signatures: the copy takes this vault's.
        std::string vault;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fService.Root(), ignored))
            if (entry.path().filename() == "vault.vlt") vault = entry.path();
        if (vault.empty()) {
            Error = "the service made no vault";
            return false;
        }
        return run("sqlite3 -cmd '.timeout 30000' '" + live + "' \".restore '" + kept + "'\"",
                   "the kept catalogue could not be copied in") &&
               run("sqlite3 -cmd '.timeout 30000' '" + live + "' \"ATTACH '" + vault +
                       "' AS vault; UPDATE system SET value = (SELECT value FROM vault.system AS V WHERE "
                       "V.name = system.name) WHERE name IN ('signature', 'sigid')\"",
                   "the kept catalogue could not be paired with the vault");
    }
    ~TDesktop() {
        StopProgram();
        SetLogSink(nullptr);
    }

    // As after a login: the service started afresh on the catalogue, then the program.
    bool RestartAll() {
        StopProgram();
        std::string error;
        if (!fService.Restart(error)) {
            Error = "the service did not start again: " + error;
            return false;
        }
        return StartProgram();
    }

    // The program's client modules started and the font list panel shown, no view asked for yet.
    bool StartProgram() {
        fClient = std::make_unique<TLettrixClient>();
        if (!app::testing::StartUp(*fClient)) {
            Error = "the program did not start";
            return false;
        }
        fViews = std::make_unique<TViewGeneratorSource>(fClient->ViewGenerator());
        TFontViewContext context;
        context.Views = fViews.get();
        context.Settings = &fClient->Settings();
        context.ChangeNotifier = &fClient->ChangeNotifier();
        context.SelectedFont = &fClient->SelectedFontHandler();
        UseClientFontCache(context, fClient->FontCache());
        Frame = std::make_unique<TFontViewFrame>(std::move(context));
        Frame->OnCaption = [this](const std::string& aCaption) { fCaption = aCaption; };
        Frame->resize(1000, 700);
        Frame->show();
        Serve([] { return true; });
        return true;
    }

    void StopProgram() {
        Frame.reset();
        fViews.reset();
        if (fClient) fClient->Disconnect();
        fClient.reset();
        fCaption.clear();
    }

    // Asks for a view as the main window's quick search and view commands do; true once the panel
    // shows its reply.
    bool Show(const std::string& aName, const std::string& aDefinition) {
        Frame->Controller().SetCompileView(aName, aDefinition, "", false);
        const bool shown = Serve([&] { return fCaption.find("(loading...)") == std::string::npos; });
        // What the user sees: the rows on screen drawn.
        Frame->TreeWidget().viewport()->repaint();
        return shown;
    }

    // The service's peak resident memory since it last started.
    double ServicePeakMb() const { return StatusMb(std::to_string(fService.Pid()), "VmHWM"); }

    std::string Error;
    std::unique_ptr<TFontViewFrame> Frame;

private:
    service::testing::TServiceProcess fService;
    std::unique_ptr<TLettrixClient> fClient;
    std::unique_ptr<TViewGeneratorSource> fViews;
    std::string fCaption;
};

std::unique_ptr<TDesktop> gDesktop;

TDesktop& Desktop() {
    if (!gDesktop) gDesktop = std::make_unique<TDesktop>();
    return *gDesktop;
}

bool Ready(benchmark::State& aState) {
    if (Desktop().Error.empty()) return true;
    aState.SkipWithError(Desktop().Error.c_str());
    return false;
}

// From the request for aTo, with aFrom shown, to aTo drawn.
void TimeViewSwitch(benchmark::State& aState, const std::string& aFrom, const char* aFromDefinition,
                    const std::string& aTo, const char* aToDefinition) {
    if (!Ready(aState)) return;
    TDesktop& desktop = Desktop();
    int paints = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        if (!desktop.Show(aFrom, aFromDefinition))
            return aState.SkipWithError((aFrom + " was not shown").c_str());
        desktop.Frame->TreeWidget().ResetCellPaints();
        aState.ResumeTiming();
        if (!desktop.Show(aTo, aToDefinition)) return aState.SkipWithError((aTo + " was not shown").c_str());
        paints += desktop.Frame->TreeWidget().CellPaints();
    }
    aState.counters["fonts"] = desktop.Frame->FontCount();
    // Cells drawn per switch: one screen's worth when the list is drawn once.
    aState.counters["cell_paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
    aState.counters["rss_mb"] = RssMb();
    aState.counters["service_peak_mb"] = desktop.ServicePeakMb();
}

// The first click on a view after start: "All Fonts" asked for by a program just started on a
// service just started, as after a login, once the program's own opening view ("All Fonts" too)
// is shown; the program's resident memory with the list shown. "opening_ms" is that opening
// view, from the program started to the list drawn.
void BM_FirstViewAfterStart(benchmark::State& aState) {
    if (!Ready(aState)) return;
    TDesktop& desktop = Desktop();
    double opening = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        if (!desktop.RestartAll()) return aState.SkipWithError(desktop.Error.c_str());
        const auto started = std::chrono::steady_clock::now();
        if (!desktop.Show("All Fonts", kAllFonts))
            return aState.SkipWithError("the opening view was not shown");
        opening +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        aState.ResumeTiming();
        if (!desktop.Show("All Fonts", kAllFonts)) return aState.SkipWithError("All Fonts was not shown");
    }
    aState.counters["fonts"] = desktop.Frame->FontCount();
    aState.counters["opening_ms"] = opening / double(aState.iterations());
    aState.counters["rss_mb"] = RssMb();
    // From the start of the service and of this process: both peaks of the whole run so far.
    aState.counters["service_peak_mb"] = desktop.ServicePeakMb();
    aState.counters["program_peak_mb"] = StatusMb("self", "VmHWM");
}
BENCHMARK(BM_FirstViewAfterStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "All Fonts" after a quick search: the service's view, its transfer, reading it and building the
// tree; the program's resident memory with the list shown.
void BM_ShowAllFonts(benchmark::State& aState) {
    TimeViewSwitch(aState, "Search", kSearch, "All Fonts", kAllFonts);
}
BENCHMARK(BM_ShowAllFonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The quick search's result replacing "All Fonts".
void BM_QuickSearch(benchmark::State& aState) {
    TimeViewSwitch(aState, "All Fonts", kAllFonts, "Search", kSearch);
}
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A font's rating changed in the catalogue by another program, as with the sqlite3 shell: the
// service learns of it only from the catalogue's change counter. False when it could not be done.
bool ChangeARating() {
    const char* root = std::getenv("CORVANE_ROOT");
    const std::string change =
        std::string("sqlite3 -cmd '.timeout 30000' '") + (root ? root : "") +
        "/programdata/Orvendal Corvane/data/fonts.db3' 'UPDATE fonts_userdata SET "
        "rating = 1 - rating WHERE font_id = (SELECT MIN(font_id) FROM fonts_userdata)'";
    return std::system(change.c_str()) == 0;
}

// "All Fonts" shown after aFrom with a font's rating changed before each request (outside the
// time): no reply the service keeps can answer, it reads the view afresh.
void TimeAllFontsAfterAChange(benchmark::State& aState, const std::string& aFrom,
                              const char* aFromDefinition) {
    if (!Ready(aState)) return;
    TDesktop& desktop = Desktop();
    for (auto _ : aState) {
        aState.PauseTiming();
        if (!desktop.Show(aFrom, aFromDefinition))
            return aState.SkipWithError((aFrom + " was not shown").c_str());
        if (!ChangeARating()) return aState.SkipWithError("the catalogue could not be changed");
        aState.ResumeTiming();
        if (!desktop.Show("All Fonts", kAllFonts)) return aState.SkipWithError("All Fonts was not shown");
    }
    aState.counters["fonts"] = desktop.Frame->FontCount();
}

// After a quick search: the view's table holds the search's fonts and is built again.
void BM_ShowAllFontsAfterAChange(benchmark::State& aState) {
    TimeAllFontsAfterAChange(aState, "Search", kSearch);
}
BENCHMARK(BM_ShowAllFontsAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Asked for again while shown, as after the rating change: the same fonts, so the view's table
// still holds them.
void BM_ShowAllFontsAgainAfterAChange(benchmark::State& aState) {
    TimeAllFontsAfterAChange(aState, "All Fonts", kAllFonts);
}
BENCHMARK(BM_ShowAllFontsAgainAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One press of the Down key in "All Fonts": the selection moves, the panel reports it, and the tag
// and note panels ask for the selection's tags, note and count as they do for each selected font.
void BM_SelectNextFont(benchmark::State& aState) {
    if (!Ready(aState)) return;
    TDesktop& desktop = Desktop();
    if (!desktop.Show("All Fonts", kAllFonts)) return aState.SkipWithError("All Fonts was not shown");
    TFontTreeWidget& widget = desktop.Frame->TreeWidget();
    widget.setFocus();
    TTagList tags;
    int32_t selected = 0, valid = 0;
    bool family = false;
    for (auto _ : aState) {
        QTest::keyClick(&widget, Qt::Key_Down);
        desktop.Frame->Treeview().GetSelectedFontCount(selected, valid, family);
        desktop.Frame->GetTagStatus(tags);
        benchmark::DoNotOptimize(desktop.Frame->GetNoteStatus());
        desktop.Frame->Treeview().GetSelectedFontCount(selected, valid, family);
        widget.viewport()->repaint();
    }
    aState.counters["selected"] = selected;
}
BENCHMARK(BM_SelectNextFont)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page down in "All Fonts", the new rows drawn.
void BM_ScrollPage(benchmark::State& aState) {
    if (!Ready(aState)) return;
    TDesktop& desktop = Desktop();
    if (!desktop.Show("All Fonts", kAllFonts)) return aState.SkipWithError("All Fonts was not shown");
    TFontTreeWidget& widget = desktop.Frame->TreeWidget();
    QScrollBar* bar = widget.verticalScrollBar();
    for (auto _ : aState) {
        if (bar->value() >= bar->maximum()) bar->setValue(0);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        widget.viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The program's windows go while the toolkit that made them still stands: torn down among the
    // statics at exit, they crashed after the last benchmark.
    gDesktop.reset();
    benchmark::Shutdown();
    return 0;
}
