// A session's first "Quick Search" against its second, as the desktop program asks them: the real
// corvane started afresh on a catalogue of CORVANE_BENCH_FONTS generated fonts (default 1,000,
// about a Linux machine's own; scripts/make-catalogue), a client of the library that opens on
// "All Fonts" as the program does, then two searches by family name, each timed from the request
// to its answer. Every iteration is a new service on a fresh copy of the catalogue, so the first
// search is always the first that service answers. With CORVANE_DESKTOP_FONTS=1 the service also
// follows the machine's own fonts, catalogued before the copy is made.
#include "clientlib/export.h"
#include "clientlib/glyphraneapi.h"

#include "bench/support/readyhost.h"
#include "bench/support/realservice.h"
#include "foundation/testing/waituntil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count && *count ? std::atoi(count) : 1000;
}

std::string FindFile(const std::string& aRoot, const std::string& aName) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(aRoot, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == aName) return it->path().string();
    return {};
}

// A folder removed when the benchmark ends.
struct TTempRoot {
    std::string Path;
    ~TTempRoot() {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
};

// A root whose catalogue the service made and the generator filled; empty on failure.
const std::string& MadeRoot() {
    static const TTempRoot root{[] {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        std::string made = mkdtemp(pattern);
        bool ok = false;
        {
            benchsupport::TService first(made);
            std::string database;
            ok = first.Running && foundation::testing::WaitUntil(
                                      [&] { return !(database = FindFile(made, "fonts.db3")).empty(); }, 60s);
            // With the desktop's fonts followed (CORVANE_DESKTOP_FONTS), the session starts on a
            // catalogue that already holds them, as a user's does: the first service catalogues
            // them until its count has held for 5 s.
            const char* desktop = std::getenv("CORVANE_DESKTOP_FONTS");
            if (ok && desktop && std::string(desktop) == "1") {
                const std::string count = "python3 -c \"import sqlite3,sys; print(sqlite3.connect('file:' + "
                                          "sys.argv[1] + '?mode=ro', uri=True).execute('SELECT count(*) FROM "
                                          "fonts').fetchone()[0])\" '" +
                                          database + "' > '" + made + "/count' 2>/dev/null";
                std::string last;
                auto steady = std::chrono::steady_clock::now();
                for (const auto start = steady; std::chrono::steady_clock::now() - steady < 5s &&
                                                std::chrono::steady_clock::now() - start < 600s;) {
                    std::this_thread::sleep_for(500ms);
                    std::string now;
                    if (std::system(count.c_str()) == 0) std::ifstream(made + "/count") >> now;
                    if (now != last || now.empty() || now == "0") steady = std::chrono::steady_clock::now();
                    last = now;
                }
            }
            if (ok) {
                std::string error;
                platform::ControlServiceProcess("VQkdx", false, error);
                ok = foundation::testing::WaitUntil(
                    [] { return platform::QueryServiceState("VQkdx") == platform::svsStopped; }, 30s);
            }
            if (ok)
                ok = std::system((std::string("python3 '") + CORVANE_SOURCE_DIR +
                                  "/scripts/make-catalogue' '" + database + "' " + std::to_string(Fonts()) +
                                  " > /dev/null")
                                     .c_str()) == 0;
        }
        if (!ok) {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
            made.clear();
        }
        return made;
    }()};
    return root.Path;
}

using THost = benchsupport::TReadyHost;

// One answer waited for: the compile's callback counts.
struct TAnswers {
    std::mutex Lock;
    std::condition_variable Done;
    int Count = 0;
    uint32_t LastRows = 0;
    static void Ready(void* aUser, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t aSize,
                      uint32_t, uint32_t) {
        auto* self = static_cast<TAnswers*>(aUser);
        std::lock_guard<std::mutex> guard(self->Lock);
        ++self->Count;
        self->LastRows = aSize;
        self->Done.notify_all();
    }
    bool WaitFor(int aCount) {
        std::unique_lock<std::mutex> lock(Lock);
        return Done.wait_for(lock, 2min, [&] { return Count >= aCount; });
    }
};

// The client of one fresh service: connected, "All Fonts" answered.
struct TSession {
    std::string Root;
    std::unique_ptr<benchsupport::TService> Service;
    THost Host;
    clientlib::IVQKDXClient* Client = nullptr;
    clientlib::IGlyphraneViewGenerator* Views = nullptr;
    TAnswers Answers;
    int Asked = 0;

    bool Open() {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        Root = mkdtemp(pattern);
        std::error_code ec;
        std::filesystem::copy(MadeRoot(), Root, std::filesystem::copy_options::recursive, ec);
        if (ec) return false;
        Service = std::make_unique<benchsupport::TService>(Root);
        if (!Service->Running) return false;
        clientlib::TVQKDXAppInfo info{};
        info.Size = clientlib::kAppInfoSize;
        std::copy(u"LXCL", u"LXCL" + 4, info.Id);
        info.Version = {11, 0, 0, 0};
        if (::GetClientInterface(&info, &Host, &Client) != 0 || Client->Connect() != 0 ||
            !foundation::testing::WaitUntil([&] { return Host.Ready.load() || Host.Gone.load(); }, 30s) ||
            !Host.Ready)
            return false;
        clientlib::IInterface* intf = nullptr;
        if (!Client->GetInterface(clientlib::kViewGeneratorGuid, &intf) || !intf) return false;
        Views = static_cast<clientlib::IGlyphraneViewGenerator*>(intf);
        return Compile(u"All Fonts", u"[fields]\r\n");
    }
    bool Compile(const char16_t* aName, const char16_t* aSource) {
        if (Views->CompileView(&TAnswers::Ready, &Answers, aName, aSource) < 0) return false;
        return Answers.WaitFor(++Asked) && Answers.LastRows > 0;
    }
    ~TSession() {
        if (Client) {
            std::atomic<bool> stopped{false};
            Client->Disconnect(
                [](uintptr_t aFlag) { reinterpret_cast<std::atomic<bool>*>(aFlag)->store(true); },
                reinterpret_cast<uintptr_t>(&stopped));
            foundation::testing::WaitUntil([&] { return stopped.load(); }, 30s);
            if (Views) Views->_Release();
            Client->_Release();
            ::FinalizeLibrary();
        }
        Service.reset();
        std::error_code ignored;
        if (!Root.empty()) std::filesystem::remove_all(Root, ignored);
    }
};

// As the search box asks: the family category, the typed text.
const char16_t* const kFirstSearch = u"[fields]\r\nfamilyop=like\r\nfamily=Family 1";
const char16_t* const kSecondSearch = u"[fields]\r\nfamilyop=like\r\nfamily=Family 2";

// 0: the session's first search is timed; 1: its second, at once after the first; 2: its first,
// asked once the service has been left alone for 20 s (what it does after its start is done).
void BM_QuickSearch(benchmark::State& aState) {
    if (MadeRoot().empty()) return aState.SkipWithError("no catalogue");
    for (auto _ : aState) {
        auto session = std::make_unique<TSession>();
        if (!session->Open()) return aState.SkipWithError("no session");
        if (aState.range(0) == 1 && !session->Compile(u"Quick Search", kFirstSearch))
            return aState.SkipWithError("no answer to the first search");
        if (aState.range(0) == 2) std::this_thread::sleep_for(20s);
        const auto start = std::chrono::steady_clock::now();
        if (!session->Compile(u"Quick Search", aState.range(0) == 0 ? kFirstSearch : kSecondSearch))
            return aState.SkipWithError("no answer");
        aState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_QuickSearch)
    ->ArgName("case")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
