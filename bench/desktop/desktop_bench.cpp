// A first start on a machine whose fontconfig folders hold the fonts of Debian's font packages: the
// service's first full catalogue of them (every face catalogued and installed), beside `fc-cache -f`
// over the same folders. Both read the folders fontconfig is configured with in CORVANE_BENCH_FONTS
// (default /usr/share/fonts), each with caches of its own.
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/testing/servicehost.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace service;

namespace {

std::string FontsFolder() {
    // A variable that is set but empty counts as unset.
    const char* folder = std::getenv("CORVANE_BENCH_FONTS");
    return folder && *folder ? folder : "/usr/share/fonts";
}

// A home, runtime and fontconfig configuration of the run's own, over the fonts folder.
class TBenchDesktop {
public:
    // Changes the environment of the whole process, which child processes such as fc-cache
    // inherit. It therefore has to be constructed before the service host or the command that is
    // to use these folders.
    TBenchDesktop() {
        char pattern[] = "/tmp/corvane-desktop-bench-XXXXXX";
        fTop = mkdtemp(pattern);
        for (const char* folder : {"home", "config", "runtime", "cache"})
            std::filesystem::create_directories(fTop + "/" + folder);
        setenv("HOME", (fTop + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fTop + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (fTop + "/runtime").c_str(), 1);
        // With this unset, programs that follow the XDG rules fall back to .local/share under
        // HOME, which is already the run's own.
        unsetenv("XDG_DATA_HOME");
        unsetenv("FONTCONFIG_PATH");
        setenv("CORVANE_DESKTOP_FONTS", "1", 1);
        setenv("FONTCONFIG_FILE", (fTop + "/fonts.conf").c_str(), 1);
        // The configuration names one font folder and one cache folder and includes nothing else,
        // so the system's own font settings and existing caches stay out of the run.
        std::ofstream(fTop + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            << "<fontconfig>\n  <dir>" << FontsFolder() << "</dir>\n  <cachedir>" << fTop
            << "/cache</cachedir>\n</fontconfig>\n";
    }
    ~TBenchDesktop() {
        std::error_code ignored;
        std::filesystem::remove_all(fTop, ignored);
    }
    std::string Top() const { return fTop; }

private:
    std::string fTop;
};

void BM_FirstFullCatalogue(benchmark::State& state) {
    size_t fonts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBenchDesktop desktop;
        // Created after the desktop, so that it sees the new environment; the setup up to
        // ResumeTiming is not measured.
        auto host = std::make_unique<testing::TTestServiceHost>();
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        host->AddModule<TServiceSettings>();
        host->AddModule<TCycleManager>();
        host->AddModule<TChangeNotifier>();
        host->AddModule<TResourceVault>();
        host->AddModule<TResourceManager>();
        host->AddModule<TFontIndexer>();
        host->AddModule<TResourceGrabber>();
        host->AddModule<TFontPreIndexer>();
        host->AddModule<TFontLocator>();
        host->AddModule<TFontStatusMonitor>();
        state.ResumeTiming();
        std::string error;
        if (!host->Start(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Complete when every entry the keys name is resolved and every font of those files installed.
        const std::string pending = "SELECT count(*) FROM registry_fixer_data WHERE valid IN ('N', 'W') AND "
                                    "name <> '[TTF_NONE] Marlett (TrueType)'";
        // Guards the first moments: while the table is still empty the other two counts are 0 as
        // well, and the loop would end before any work was done. SQLite gives the comparison as 1
        // or 0, hence the test against "1".
        const std::string entries = "SELECT count(*) > 1 FROM registry_fixer_data";
        const std::string missing = "SELECT count(*) FROM fonts WHERE installed <> 'Y' AND collection_id IN "
                                    "(SELECT collection_id FROM registry_fixer_data WHERE valid = 'Y')";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(30);
        // All three must hold in the same pass. With 3,000 entries of which 12 are still W,
        // entries gives "1" but pending gives "12", so the wait goes on.
        while (host->Scalar(entries) != "1" || host->Scalar(pending) != "0" || host->Scalar(missing) != "0") {
            // The steady clock keeps the limit unaffected by changes to the system time. Returning
            // here destroys the host before the desktop, the reverse of their construction.
            if (std::chrono::steady_clock::now() > limit) {
                state.SkipWithError(("unresolved after 30 minutes: " + host->Scalar(pending)).c_str());
                return;
            }
            // The sleep is part of the measured time: the end may be noticed some 20 ms late,
            // little against a run reported in seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Neither the final count nor shutting down the host is measured. The host is reset here,
        // while the folders it works in still exist.
        state.PauseTiming();
        fonts = std::stoul(host->Scalar("SELECT count(*) FROM fonts WHERE installed = 'Y'"));
        host.reset();
        state.ResumeTiming();
    }
    state.counters["installed_fonts"] = double(fonts);
}

void BM_FcCacheForce(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TBenchDesktop desktop;
        state.ResumeTiming();
        // The new cache folder starts empty, so every font has to be scanned. A missing fc-cache
        // also gives a nonzero result, from the shell, and ends the run as failed.
        if (std::system("fc-cache -f >/dev/null 2>&1") != 0) {
            state.SkipWithError("fc-cache failed");
            break;
        }
    }
}

// Real time, because the work is done while this thread sleeps between polls, or in a child
// process, where its own CPU time would show next to nothing. One iteration is one complete first
// start.
BENCHMARK(BM_FirstFullCatalogue)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FcCacheForce)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
