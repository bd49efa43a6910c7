// "All fonts" in the service at CORVANE_BENCH_FONTS fonts (default 100,000; a catalogue made by
// scripts/make-catalogue and kept under .bench-cat/): the view's dynamic set with the tags and the
// first group looked up row by row, as the statement was, beside the joined statement the view
// generator runs now and beside the sqlite3 shell running that same statement; then the whole
// reply of three grids as the generator writes it.
#include "bench/support/benchcatalogue.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"
#include "service/generators/viewgeneratorjob.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count && *count ? std::atoi(count) : 100000;
}

// A view table of every font, as the generator's table for "All fonts" holds it.
const char* const kTable = "allfonts";

// The statement before the lookups were joined, word for word.
std::string LookupDynamicSQL(const std::string& aTable) {
    return "SELECT T1.font_id, T2.collection_id, T2.available, T2.installed, T2.loaded, T3.foundry_id, "
           "IFNULL(T5.name, '--') AS foundry, IFNULL(T4.rating, 0) AS rating, "
           "CASE WHEN G.id IS NULL THEN 'N' ELSE 'Y' END AS grouped, "
           "IFNULL((SELECT group_concat(tag_id, ',') FROM tags_fonts WHERE font_id = T1.font_id), '') AS "
           "tags, "
           "IFNULL(T4.comment, '') AS comment FROM " +
           aTable +
           " AS T1 JOIN fonts AS T2 ON T2.id = T1.font_id JOIN fonts_data AS T3 ON T3.font_id = T1.font_id "
           "LEFT JOIN fonts_userdata AS T4 ON T4.font_id = T1.font_id LEFT JOIN foundries AS T5 ON T5.id = "
           "T3.foundry_id LEFT JOIN groups_fonts AS G ON G.id = (SELECT id FROM groups_fonts WHERE font_id = "
           "T1.font_id LIMIT 1)";
}

class TCatalogue {
public:
    TCatalogue() {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        fRoot = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        service::EnsureSQLiteLoaded();
        service::config::Initialize();
        service::FinalizeDatabaseManagers();
        std::string error;
        if (!service::RunDatabaseStartupChecks(error)) throw std::runtime_error(error);
        bench::FillBenchCatalogue(Fonts(), "views");
        // A tenth of the fonts in a group, as a catalogue in use has some.
        Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 2, 3, 'Bench', 0)");
        Exec("INSERT INTO groups_fonts (group_id, font_id) SELECT 10, id FROM fonts WHERE id % 10 = 0");
        Exec(std::string("CREATE TABLE ") + kTable + " AS SELECT id AS font_id FROM fonts");
        fScript = fRoot + "/dynamic.sql";
        std::ofstream(fScript) << service::DynamicSQL(kTable) << ";\n";
    }
    ~TCatalogue() {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    const std::string& Script() const { return fScript; }

private:
    static void Exec(const std::string& aSQL) {
        auto conn = service::TMainDBMgr::NewConnection("Bench");
        if (!conn->Query(std::string_view(aSQL))) throw std::runtime_error(conn->GetLastError());
        conn->Disconnect();
    }
    std::string fRoot, fScript;
};

TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

std::unique_ptr<service::TSQLite3Connection> Connection() {
    return service::TMainDBMgr::NewConnection("Bench");
}

void Grid(benchmark::State& aState, service::TSQLite3Connection& aConn, const std::string& aSQL,
          int64_t& aBytes) {
    std::string grid;
    int rows = 0;
    bool blob = false;
    if (!aConn.QueryGrid(aSQL, grid, rows, blob)) aState.SkipWithError(aConn.GetLastError().c_str());
    aBytes += int64_t(grid.size());
    benchmark::DoNotOptimize(grid.data());
}

// 0: the tags and the first group looked up per row; 1: joined once.
void BM_AllFontsDynamicSet(benchmark::State& aState) {
    Catalogue();
    auto conn = Connection();
    const std::string sql = aState.range(0) == 0 ? LookupDynamicSQL(kTable) : service::DynamicSQL(kTable);
    int64_t bytes = 0;
    for (auto _ : aState) {
        bytes = 0;
        Grid(aState, *conn, sql, bytes);
    }
    aState.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AllFontsDynamicSet)
    ->ArgName("joined")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the joined statement in the sqlite3 shell, its process start and output included.
void BM_AllFontsDynamicSetThroughShell(benchmark::State& aState) {
    Catalogue();
    const std::string command =
        "sqlite3 '" + service::TMainDBMgr::Path() + "' < '" + Catalogue().Script() + "' > /dev/null";
    for (auto _ : aState)
        if (std::system(command.c_str()) != 0) aState.SkipWithError("sqlite3 shell failed");
}
BENCHMARK(BM_AllFontsDynamicSetThroughShell)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reply's three grids: with the dynamic set as it was (0) and as it is (1).
void BM_AllFontsReply(benchmark::State& aState) {
    Catalogue();
    auto conn = Connection();
    const std::string sets[] = {service::StaticSQL(kTable),
                                aState.range(0) == 0 ? LookupDynamicSQL(kTable) : service::DynamicSQL(kTable),
                                service::TagSQL(kTable)};
    int64_t bytes = 0;
    for (auto _ : aState) {
        bytes = 0;
        for (const std::string& sql : sets)
            Grid(aState, *conn, sql, bytes);
    }
    aState.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AllFontsReply)->ArgName("joined")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each grid of the reply alone: 0 the static set, 1 the dynamic set, 2 the tag counts.
void BM_AllFontsGrid(benchmark::State& aState) {
    Catalogue();
    auto conn = Connection();
    const std::string sets[] = {service::StaticSQL(kTable), service::DynamicSQL(kTable),
                                service::TagSQL(kTable)};
    int64_t bytes = 0;
    for (auto _ : aState) {
        bytes = 0;
        Grid(aState, *conn, sets[aState.range(0)], bytes);
    }
    aState.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_AllFontsGrid)->ArgName("set")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
