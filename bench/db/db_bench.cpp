// Inserting and committing font rows through the database layer, beside the same inserts written
// directly against SQLite's C interface.
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>

namespace {

constexpr int kRows = 10000;
const char* kInsertFont = "INSERT INTO fonts (collection_id, resource_id, vault_id) VALUES (?, ?, ?)";
const char* kInsertData = "INSERT INTO fonts_data (file_index, fonttype_id, fullfontname, weight, version, "
                          "signature3) VALUES (?, ?, ?, ?, ?, ?)";

// A fresh catalogue in its own machine root for the whole run.
class TCatalogue {
public:
    TCatalogue() {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        fRoot = mkdtemp(pattern);
        // Set before the first service call, so that whatever reads the root from here on finds
        // the new folder.
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        service::EnsureSQLiteLoaded();
        service::config::Initialize();
        service::FinalizeDatabaseManagers();
        std::string error;
        if (!service::TMainDBMgr::CreateDatabase(error)) throw std::runtime_error(error);
    }
    ~TCatalogue() { std::filesystem::remove_all(fRoot); }
    std::string Path() const { return service::TMainDBMgr::Path(); }

private:
    std::string fRoot;
};

// Built at the first call and removed at exit, so both benchmarks insert into the same database
// file.
TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

void BM_InsertThroughLayer(benchmark::State& state) {
    auto conn = service::TMainDBMgr::NewConnection("Bench");
    service::TDBQuery* font = conn->NewQuery();
    service::TDBQuery* data = conn->NewQuery();
    font->Prepare(kInsertFont);
    data->Prepare(kInsertData);
    int collection = 0;
    for (auto _ : state) {
        // One transaction spans all 10,000 passes, so the cost of a commit is spread over them and
        // not paid per row.
        conn->TransactionBegin();
        for (int i = 0; i < kRows; ++i) {
            ++collection;
            // The bind calls name no position: they follow the order of the question marks in
            // kInsertFont, and those for data the order in kInsertData. A change to either
            // statement has to be made here and in the plain SQLite loop.
            font->BindInteger(collection);
            font->BindNull();
            font->BindInteger(0);
            font->Execute(nullptr);
            data->BindInteger(0);
            data->BindInteger(2);
            data->BindText(std::string_view("Bench Sans Bold"));
            data->BindInteger(700);
            data->BindDouble(65536.0);
            data->BindInteger(collection);
            data->Execute(nullptr);
        }
        conn->TransactionCommit();
    }
    // The library multiplies by the iterations and divides by the time: 10,000 passes in 50 ms
    // give 200,000 per second. A pass counts once though it inserts two rows, one into each table.
    state.counters["rows_per_second"] =
        benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
    // The queries belong to this function and go before their connection is closed.
    delete font;
    delete data;
    conn->Disconnect();
}

void BM_InsertPlainSQLite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(Catalogue().Path().c_str(), &db);
    sqlite3_busy_timeout(db, 4000);
    // These hold for this connection only and are set before the first BEGIN, since SQLite ignores
    // a change of foreign_keys inside a transaction. The journal mode bears directly on what each
    // commit costs.
    sqlite3_exec(db,
                 "PRAGMA foreign_keys=on; PRAGMA recursive_triggers=off; PRAGMA temp_store=2; PRAGMA "
                 "journal_mode=truncate",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *font = nullptr, *data = nullptr;
    sqlite3_prepare_v2(db, kInsertFont, -1, &font, nullptr);
    sqlite3_prepare_v2(db, kInsertData, -1, &data, nullptr);
    // Starts far above the other benchmark's numbers, which count from 1, and still leaves room
    // for over 100,000 iterations before an int overflows.
    int collection = 1000000000;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            ++collection;
            sqlite3_bind_int(font, 1, collection);
            sqlite3_bind_null(font, 2);
            sqlite3_bind_int(font, 3, 0);
            sqlite3_step(font);
            // A stepped statement must be reset before it takes new bindings; without this the
            // binds of the next pass would be refused.
            sqlite3_reset(font);
            sqlite3_bind_int(data, 1, 0);
            sqlite3_bind_int(data, 2, 2);
            sqlite3_bind_text(data, 3, "Bench Sans Bold", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(data, 4, 700);
            sqlite3_bind_double(data, 5, 65536.0);
            sqlite3_bind_int(data, 6, collection);
            sqlite3_step(data);
            sqlite3_reset(data);
        }
        sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
    // Statements go first: sqlite3_close refuses to close a connection that still has some open.
    sqlite3_finalize(font);
    sqlite3_finalize(data);
    sqlite3_close(db);
}

// Runs before the timed code, so creating the database is not measured. BM_InsertThroughLayer
// relies on it, as it never calls Catalogue() itself.
void Setup(const benchmark::State&) {
    Catalogue();
}

} // namespace

BENCHMARK(BM_InsertThroughLayer)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertPlainSQLite)->Setup(Setup)->Unit(benchmark::kMillisecond);
