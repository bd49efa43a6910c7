// The catalogue at 100,000 fonts (made by scripts/make-catalogue through the real tables): the
// collection lookup of every indexed file and the view of all fonts, each without and with the
// lookup indexes; the start-up checks as they are beside a start that vacuums every time; the view
// statements beside the sqlite3 shell running them.
#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"
#include "service/db/serialization.h"
#include "service/generators/viewgeneratorjob.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count ? std::atoi(count) : 100000;
}

// The indexer's statement, word for word.
const char* const kSelectCollection =
    "SELECT T2.collection_id, \"N\" AS ignored FROM fonts_data T1 JOIN fonts T2 ON T1.font_id = T2.id "
    "WHERE T1.signature2 = :signature2 AND T1.signature1 = :signature1 AND +T1.file_index = 0 "
    "UNION SELECT collection_id, \"Y\" AS ignored FROM fonts_ignored "
    "WHERE signature2 = :signature2 AND signature1 = :signature1";

// The view of all fonts as a view table holds it, in the views database.
const char* const kAllFonts = "allfonts";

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
        const std::string fill = std::string("python3 '") + CORVANE_SOURCE_DIR +
                                 "/scripts/make-catalogue' '" + service::TMainDBMgr::Path() + "' " +
                                 std::to_string(Fonts());
        if (std::system(fill.c_str()) != 0) throw std::runtime_error("scripts/make-catalogue failed");
        auto views = service::TViewDBMgr::NewConnection("Bench");
        const bool made = views->Query(std::string_view(std::string("CREATE TABLE ") + kAllFonts +
                                                        " AS SELECT id AS font_id FROM fonts"));
        views->Disconnect();
        if (!made) throw std::runtime_error("the view table could not be made");
        fScript = fRoot + "/allfonts.sql";
        std::ofstream(fScript) << "ATTACH '" << service::TMainDBMgr::Path() << "' AS fonts;\n"
                               << service::StaticSQL(kAllFonts) << ";\n"
                               << service::DynamicSQL(kAllFonts) << ";\n"
                               << service::TagSQL(kAllFonts) << ";\n";
    }
    ~TCatalogue() {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    const std::string& Script() const { return fScript; }

    // Without them the catalogue is as the service found it before it made them at start.
    static void SetIndexes(bool aPresent) {
        auto conn = service::TMainDBMgr::NewConnection("Bench");
        if (aPresent)
            service::TMainDBMgr::EnsureIndexes(*conn);
        else
            for (const char* sql : {"DROP INDEX IF EXISTS 'index:fonts_data.signature2'",
                                    "DROP INDEX IF EXISTS 'index:tags_fonts.font_id'"})
                conn->Query(std::string_view(sql));
        conn->Disconnect();
    }

private:
    std::string fRoot, fScript;
};

TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

struct TSignatures {
    std::string First;
    int64_t Second;
};

std::vector<TSignatures> SomeSignatures() {
    auto conn = service::TMainDBMgr::NewConnection("Bench");
    auto res = conn->NewResultSet();
    std::vector<TSignatures> out;
    service::TDBRow* row;
    if (conn->Query(
            std::string_view("SELECT signature1, signature2 FROM fonts_data ORDER BY random() LIMIT 200"),
            res.get()))
        while (res->FetchRow(row))
            out.push_back({row->GetFieldByIndex(service::ColumnOf(*res, "signature1"))->GetAsWideString(),
                           row->GetFieldByIndex(service::ColumnOf(*res, "signature2"))->GetAsInt64()});
    res.reset();
    conn->Disconnect();
    return out;
}

void BM_CollectionLookup(benchmark::State& state) {
    Catalogue();
    TCatalogue::SetIndexes(state.range(0) != 0);
    const std::vector<TSignatures> signatures = SomeSignatures();
    auto conn = service::TMainDBMgr::NewConnection("Bench");
    auto query = std::unique_ptr<service::TDBQuery>(conn->NewQuery());
    if (signatures.empty() || !query->Prepare(kSelectCollection)) state.SkipWithError("no lookup");
    auto res = conn->NewResultSet();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const TSignatures& s = signatures[i++ % signatures.size()];
        query->BindInt64(1, s.Second);
        query->BindText(2, std::string_view(s.First));
        if (!query->Execute(res.get())) state.SkipWithError("lookup failed");
        service::TDBRow* row;
        while (res->FetchRow(row))
            ++found;
    }
    state.counters["found"] = double(found) / double(state.iterations());
    res.reset();
    query.reset();
    conn->Disconnect();
}
BENCHMARK(BM_CollectionLookup)->ArgName("indexes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reads every field of the three sets, as the view reply does.
void BM_OpenAllFonts(benchmark::State& state) {
    Catalogue();
    TCatalogue::SetIndexes(state.range(0) != 0);
    auto conn = service::TViewDBMgr::NewConnection("Bench");
    int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const std::string& sql :
             {service::StaticSQL(kAllFonts), service::DynamicSQL(kAllFonts), service::TagSQL(kAllFonts)}) {
            auto res = conn->NewResultSet();
            if (!conn->Query(std::string_view(sql), res.get())) state.SkipWithError("view query failed");
            service::TDBRow* row;
            while (res->FetchRow(row)) {
                ++rows;
                for (int f = 0; f < row->FieldCount(); ++f)
                    benchmark::DoNotOptimize(row->GetFieldByIndex(f)->GetAsWideString());
            }
        }
    }
    state.counters["rows"] = double(rows);
    conn->Disconnect();
}
// Without the tag index the view takes minutes at this size; the tags of one font show the cost per row.
BENCHMARK(BM_OpenAllFonts)->ArgName("indexes")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three grids of the view reply: 0 through a result set and the serialiser, 1 written straight
// from the statements.
void BM_AllFontsReply(benchmark::State& state) {
    Catalogue();
    TCatalogue::SetIndexes(true);
    auto conn = service::TViewDBMgr::NewConnection("Bench");
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& sql :
             {service::StaticSQL(kAllFonts), service::DynamicSQL(kAllFonts), service::TagSQL(kAllFonts)}) {
            std::string grid;
            if (state.range(0) == 0) {
                auto res = conn->NewResultSet();
                if (!conn->Query(std::string_view(sql), res.get())) state.SkipWithError("view query failed");
                grid = service::TStringDBResultSet::Serialize(*res);
            } else {
                int rows = 0;
                bool blob = false;
                if (!conn->QueryGrid(sql, grid, rows, blob)) state.SkipWithError("view query failed");
            }
            bytes += int64_t(grid.size());
            benchmark::DoNotOptimize(grid.data());
        }
    }
    state.counters["bytes"] = double(bytes);
    conn->Disconnect();
}
BENCHMARK(BM_AllFontsReply)->ArgName("direct")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view's tags column for one font, the subquery each of its rows runs.
void BM_TagsOfOneFont(benchmark::State& state) {
    Catalogue();
    TCatalogue::SetIndexes(state.range(0) != 0);
    auto conn = service::TMainDBMgr::NewConnection("Bench");
    auto query = std::unique_ptr<service::TDBQuery>(conn->NewQuery());
    if (!query->Prepare("SELECT IFNULL((SELECT group_concat(tag_id, ',') FROM tags_fonts WHERE font_id = "
                        ":font_id), '')"))
        state.SkipWithError("no statement");
    auto res = conn->NewResultSet();
    std::mt19937 random(20);
    std::uniform_int_distribution<int> ids(1, std::max(1, Fonts()));
    for (auto _ : state) {
        query->BindInteger(1, ids(random));
        if (!query->Execute(res.get())) state.SkipWithError("query failed");
        service::TDBRow* row;
        while (res->FetchRow(row))
            benchmark::DoNotOptimize(row->GetFieldByIndex(0)->GetAsWideString());
    }
    res.reset();
    query.reset();
    conn->Disconnect();
}
BENCHMARK(BM_TagsOfOneFont)->ArgName("indexes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The shell's time includes starting the process and opening the database.
void BM_AllFontsThroughShell(benchmark::State& state) {
    Catalogue();
    TCatalogue::SetIndexes(true);
    const std::string command =
        "sqlite3 '" + service::TViewDBMgr::Path() + "' < '" + Catalogue().Script() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 shell failed");
}
BENCHMARK(BM_AllFontsThroughShell)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1: the start as it was, with a VACUUM of both databases every time.
void BM_StartupChecks(benchmark::State& state) {
    Catalogue();
    for (auto _ : state) {
        std::string error;
        if (!service::RunDatabaseStartupChecks(error)) state.SkipWithError(error.c_str());
        if (state.range(0) != 0) {
            service::TMainDBMgr::Vacuum();
            service::TViewDBMgr::Vacuum();
        }
    }
}
BENCHMARK(BM_StartupChecks)
    ->ArgName("vacuum_every_start")
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
