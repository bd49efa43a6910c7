// The service's whole reply to "All Fonts" at CORVANE_BENCH_FONTS fonts (default 100,000; the
// catalogue of scripts/make-catalogue kept under .bench-cat/): the desktop program's compile
// request through the view generator, from asking to the reply's bytes as the node sends them.
// Read afresh (a font's rating changed before each request, so nothing kept can answer), the
// same after a quick search left other fonts in the view's table, and answered from the kept reply
// of an unchanged catalogue; beside the sqlite3 shell running the reply's three statements over the
// same view table. CORVANE_BENCH_REPLY keeps the reply's bytes for comparing builds.
#include "bench/support/benchcatalogue.h"
#include "service/db/dbmgr.h"
#include "service/generators/viewgenerator.h"
#include "service/generators/viewgeneratorjob.h"
#include "service/nodes/testing/servicehost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count && *count ? std::atoi(count) : 100000;
}

// As the desktop program asks for "All Fonts" and for a quick search.
const char* const kAllFonts = "[fields]\r\n";
const char* const kSearch = "[fields]\r\nfamily=Family 7\r\nfamilyop=like\r\n";

class TService {
public:
    TService() {
        fHost.AddModule<service::TViewGenerator>();
        std::string error;
        if (!fHost.CreateDatabases(&error)) throw std::runtime_error(error);
        bench::FillBenchCatalogue(Fonts(), "views");
        fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Bench', 0)");
        fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) SELECT 10, id FROM fonts WHERE id % 10 = 0");
        if (!fHost.Start(&error)) throw std::runtime_error(error);
    }

    // One request answered; the reply's size in bytes, or 0 when no answer came. With aBytes, the
    // reply's grids are kept there, after the parts when the reply is sent in parts (aInParts).
    size_t Ask(const char* aSource = kAllFonts, std::string* aBytes = nullptr, bool aInParts = false) {
        bool done = false;
        size_t bytes = 0;
        auto* request = new service::TViewGeneratorRequest([&](service::TViewGeneratorRequest* aRequest) {
            // What the node does with the answer: the three grids copied into one reply.
            service::TViewGrid* grids[3] = {&aRequest->StaticGrid(), &aRequest->DynamicGrid(),
                                            &aRequest->TagGrid()};
            size_t size = 16;
            for (service::TViewGrid* grid : grids)
                size += grid->Size();
            std::string reply(size, '\0');
            auto* out = reinterpret_cast<uint8_t*>(reply.data()) + 16;
            for (service::TViewGrid* grid : grids) {
                out = grid->CopyTo(out);
                *grid = {};
            }
            if (aBytes) aBytes->append(reply, 16, std::string::npos);
            benchmark::DoNotOptimize(reply.data());
            std::lock_guard<std::mutex> guard(fLock);
            bytes = aRequest->Result() ? size : 0;
            done = true;
            fDone.notify_all();
        });
        request->SetWantGrids(true);
        // As the node sends parts: each made by its reader, then sent in order.
        if (aInParts)
            request->SetPartMaker([aBytes](const service::TViewGrid& aStatic, const service::TViewGrid& aDynamic) {
                auto part = std::make_shared<std::string>(aStatic.Joined() + aDynamic.Joined());
                return service::TViewPartSend([aBytes, part](bool aFirst) {
                    if (aFirst) aBytes->clear();
                    *aBytes += *part;
                });
            });
        fHost.Module<service::TViewGenerator>().GetCompileView(request, aSource);
        request->_Release();
        std::unique_lock<std::mutex> lock(fLock);
        fDone.wait_for(lock, std::chrono::minutes(5), [&] { return done; });
        return bytes;
    }
    // A change to the catalogue, as a user rating a font makes (a write of the same values would
    // write nothing).
    void Touch() {
        fHost.Exec("UPDATE fonts_userdata SET rating = 1 - rating WHERE font_id = (SELECT MIN(font_id) FROM "
                   "fonts_userdata)");
    }
    std::string ViewTable() {
        auto conn = service::TViewDBMgr::NewConnection("Bench");
        std::unique_ptr<service::TDBResultSet> rows = conn->NewResultSet();
        conn->Query(std::string_view("SELECT tablename FROM views WHERE type = 'U' ORDER BY id DESC LIMIT 1"),
                    rows.get());
        service::TDBRow* row = nullptr;
        std::string table = rows->FetchRow(row) ? row->GetFieldByIndex(0)->GetAsWideString() : "";
        rows.reset();
        conn->Disconnect();
        return table;
    }
    const std::string& Root() const { return fHost.Root(); }

private:
    service::testing::TTestServiceHost fHost;
    std::mutex fLock;
    std::condition_variable fDone;
};

TService& Service() {
    static TService service;
    return service;
}

// With CORVANE_BENCH_REPLY naming a file, the bytes of the reply to "All Fonts", whole and then
// sent in parts, are written to it and to that name with ".parts", to be compared between builds.
void DumpReplies() {
    const char* path = std::getenv("CORVANE_BENCH_REPLY");
    if (!path || !*path) return;
    TService& service = Service();
    std::string whole, parts;
    if (service.Ask(kAllFonts, &whole) == 0) throw std::runtime_error("no answer to the whole reply");
    // Rated and rated back: the same fonts, but nothing kept answers.
    service.Touch();
    service.Touch();
    service::TViewGeneratorJob::SetStreamFromRows(1);
    const bool answered = service.Ask(kAllFonts, &parts, true) != 0;
    service::TViewGeneratorJob::SetStreamFromRows(0);
    if (!answered) throw std::runtime_error("no answer to the reply in parts");
    std::ofstream(path, std::ios::binary) << whole;
    std::ofstream(std::string(path) + ".parts", std::ios::binary) << parts;
}

// A request for "All Fonts", timed; aBefore (unless null) is asked first, untimed, and aTouch
// changes a rating, so nothing kept can answer.
void TimeAllFonts(benchmark::State& aState, const char* aBefore, bool aTouch) {
    TService& service = Service();
    size_t bytes = service.Ask();
    for (auto _ : aState) {
        aState.PauseTiming();
        if (aBefore && service.Ask(aBefore) == 0) return aState.SkipWithError("no answer to the view before");
        if (aTouch) service.Touch();
        aState.ResumeTiming();
        bytes = service.Ask();
        if (bytes == 0) return aState.SkipWithError("no answer");
    }
    aState.counters["bytes"] = double(bytes);
}

// 0: read afresh; 1: answered from the kept reply.
void BM_AllFontsServiceReply(benchmark::State& aState) {
    TimeAllFonts(aState, nullptr, aState.range(0) == 0);
}
BENCHMARK(BM_AllFontsServiceReply)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Read afresh after a quick search: the view's table holds the search's fonts and is built again.
void BM_AllFontsServiceReplyAfterASearch(benchmark::State& aState) {
    TimeAllFonts(aState, kSearch, true);
}
BENCHMARK(BM_AllFontsServiceReplyAfterASearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the shell running the reply's three statements over the view table the service built,
// its process start and output included.
void BM_AllFontsReplyThroughShell(benchmark::State& aState) {
    TService& service = Service();
    if (service.Ask() == 0) return aState.SkipWithError("no answer");
    const std::string table = service.ViewTable();
    const std::string script = service.Root() + "/reply.sql";
    std::ofstream(script) << service::StaticSQL(table) << ";\n"
                          << service::DynamicSQL(table) << ";\n"
                          << service::TagSQL(table) << ";\n";
    const std::string command = "sqlite3 -cmd \"ATTACH '" + service::TMainDBMgr::Path() + "' AS fonts\" '" +
                                service::TViewDBMgr::Path() + "' < '" + script + "' > /dev/null";
    for (auto _ : aState)
        if (std::system(command.c_str()) != 0) return aState.SkipWithError("sqlite3 shell failed");
}
BENCHMARK(BM_AllFontsReplyThroughShell)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    DumpReplies();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
