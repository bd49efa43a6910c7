// Settings reads through the client library against a running corvane, beside the same GSET
// requests through a bare protocol client (a router and one node). A library read is a load of
// the store from the service (one GSET round trip) followed by a typed read of a small value.
// The headline, printed last: the library's read against the bare client polled as its host
// polls (like for like), medians of the runs (CORVANE_BENCH_REPETITIONS, interleaved).
#include "clientlib/export.h"
#include "clientlib/glyphraneapi.h"

#include "bench/support/headline.h"
#include "bench/support/readyhost.h"
#include "bench/support/realservice.h"
#include "foundation/testing/waituntil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace benchsupport;
using namespace clientlib;
using namespace std::chrono_literals;

namespace {

using THost = benchsupport::TReadyHost;

// A host of the library: connected and ready, with the settings interface; disconnected and the
// library finalised at the end.
struct TLibraryHost {
    THost Host;
    IVQKDXClient* Client = nullptr;
    IInterface* Intf = nullptr;
    IGlyphraneSettings* Settings = nullptr;

    bool Connect() {
        TVQKDXAppInfo info{};
        info.Size = kAppInfoSize;
        std::copy(u"LXCL", u"LXCL" + 4, info.Id);
        info.Version = {11, 0, 0, 0};
        if (GetClientInterface(&info, &Host, &Client) != 0 || Client->Connect() != 0 ||
            !foundation::testing::WaitUntil([&] { return Host.Ready.load() || Host.Gone.load(); },
                                            std::chrono::seconds(30)) ||
            !Host.Ready)
            return false;
        Client->GetInterface(kSettingsGuid, &Intf);
        Settings = static_cast<IGlyphraneSettings*>(Intf);
        return Settings != nullptr;
    }
    ~TLibraryHost() {
        if (!Client) return;
        std::atomic<bool> stopped{false};
        Client->Disconnect([](uintptr_t aFlag) { reinterpret_cast<std::atomic<bool>*>(aFlag)->store(true); },
                           reinterpret_cast<uintptr_t>(&stopped));
        foundation::testing::WaitUntil([&] { return stopped.load(); }, std::chrono::seconds(30));
        if (Intf) Intf->_Release();
        Client->_Release();
        FinalizeLibrary();
    }
};

void BM_LibrarySettingsRead(benchmark::State& aState) {
    if (!Service().Running) return aState.SkipWithError("corvane did not start");
    TLibraryHost library;
    if (!library.Connect()) return aState.SkipWithError("no connection");
    IGlyphraneSettings* settings = library.Settings;
    int64_t sum = 0;
    const uint64_t clientBefore = ContextSwitches(), serviceBefore = ContextSwitches(Service().Pid);
    const double clientCpuBefore = ProcessCpuUs(), serviceCpuBefore = ProcessCpuUs(Service().Pid);
    for (auto _ : aState) {
        // A local mark that the next load from the service replaces: the round trip is done when
        // it has gone.
        settings->WriteInteger(u"bench", u"mark", 1);
        settings->LoadSettings();
        int32_t mark = 0;
        while (settings->ReadIntegerEx(u"bench", u"mark", mark))
            std::this_thread::yield();
        sum += settings->ReadInteger(u"bench", u"value", 0);
    }
    benchmark::DoNotOptimize(sum);
    aState.counters["client_switches"] =
        double(ContextSwitches() - clientBefore) / double(aState.iterations());
    aState.counters["service_switches"] =
        double(ContextSwitches(Service().Pid) - serviceBefore) / double(aState.iterations());
    aState.counters["client_cpu_us"] = (ProcessCpuUs() - clientCpuBefore) / double(aState.iterations());
    aState.counters["service_cpu_us"] =
        (ProcessCpuUs(Service().Pid) - serviceCpuBefore) / double(aState.iterations());
}

// One look of a host that polls its loaded settings for an entry, as the read above looks while
// it waits: what each look costs the host, and how long it holds the store that the next load
// must take.
void BM_LibrarySettingsLook(benchmark::State& aState) {
    if (!Service().Running) return aState.SkipWithError("corvane did not start");
    TLibraryHost library;
    if (!library.Connect()) return aState.SkipWithError("no connection");
    IGlyphraneSettings* settings = library.Settings;
    settings->LoadSettings();
    if (!foundation::testing::WaitUntil([&] { return settings->SettingsLoaded(); }, std::chrono::seconds(30)))
        return aState.SkipWithError("the settings did not arrive");
    settings->WriteInteger(u"bench", u"mark", 1);
    int32_t mark = 0;
    for (auto _ : aState) {
        benchmark::DoNotOptimize(settings->ReadIntegerEx(u"bench", u"mark", mark));
        benchmark::DoNotOptimize(mark);
    }
}

// The bare client's caller reads its answer off the connection itself.
void BM_BareClientSettingsRead(benchmark::State& aState) {
    BareSettingsRoundTrips(aState);
}

// Like for like with the library's read: the library tells nothing when the settings arrive, so
// its host looks at the store until they have; here the caller looks at the answer count the same
// way.
void BM_BareClientSettingsReadPolled(benchmark::State& aState) {
    BareSettingsRoundTrips(aState, 0, awPolled);
}

} // namespace

// Each repetition is a new client of the library in this process, after the last one finalised it.
BENCHMARK(BM_LibrarySettingsRead)
    ->Iterations(10000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_LibrarySettingsLook)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareClientSettingsRead)
    ->Iterations(10000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareClientSettingsReadPolled)
    ->Iterations(10000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

namespace {

// Prints the headline after the runs: the library's read against the bare client that waits for
// its answer the same way (polled), as medians of the repetitions that ran; the bare client that
// sleeps until its answer is handed over is shown beside it.
class THeadlineReporter : public benchsupport::TMedianReporter {
public:
    void Headline() {
        const double library = Median("BM_LibrarySettingsRead");
        for (const char* bare : {"BM_BareClientSettingsReadPolled", "BM_BareClientSettingsRead"}) {
            const double time = Median(bare);
            if (time > 0 && library > 0)
                std::printf("BM_LibrarySettingsRead: %.1f us against %s's %.1f us = %.2fx\n", library, bare,
                            time, library / time);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWithHeadline<THeadlineReporter>(argc, argv);
}
