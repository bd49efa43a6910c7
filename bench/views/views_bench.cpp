// Compiling and running a smart view over a catalogue of 20,000 fonts through the database layer,
// beside the same statement run by the sqlite3 shell.
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"
#include "service/generators/viewcompiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

constexpr int kFonts = 20000;
// The weight bounds 300 and 800 sit inside the 100 to 900 that the fonts below get, and Tag1 and
// Tag2 are among the twenty tags inserted, so the view has data on both sides of its conditions.
const char* kDefinition = "[ident]\ndispname=Bench\n[fields]\nfamily=7\nfamilyop=like\nweight=300\n"
                          "weightop=between\nweightr=800\ntags=Tag1,-Tag2\ninstalled=0\n";

class TCatalogue {
public:
    TCatalogue() {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        fRoot = mkdtemp(pattern);
        // Set ahead of the service calls, so that whatever reads the variable in them finds the
        // temporary directory.
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        service::EnsureSQLiteLoaded();
        service::config::Initialize();
        service::FinalizeDatabaseManagers();
        std::string error;
        if (!service::TMainDBMgr::CreateDatabase(error)) throw std::runtime_error(error);
        auto conn = service::TMainDBMgr::NewConnection("Bench");
        // Order matters: the last three statements select from fonts, which the third one fills.
        // Font 7 gets family 8, weight 800 and tags 8 and 2. The final WHERE drops a second tag
        // equal to the first: for font 23 both 23 / 7 and 23 % 20 give 3, so it keeps tag 4 alone.
        const char* fill[] = {
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "INSERT INTO families (name, upname, signature) SELECT 'Family ' || i, 'FAMILY ' || i, i FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
            "INSERT INTO tags (name) SELECT 'Tag' || i FROM n",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO fonts (collection_id, installed) SELECT i, CASE WHEN i % 3 = 0 THEN 'Y' ELSE 'N' "
            "END FROM n",
            "INSERT INTO fonts_data (font_id, fonttype_id, fullfontname, family_id, style, weight) "
            "SELECT id, 1, 'Font ' || id, 1 + id % 500, 'Regular', 100 * (1 + id % 9) FROM fonts",
            "INSERT INTO tags_fonts (tag_id, font_id) SELECT 1 + id % 20, id FROM fonts",
            "INSERT INTO tags_fonts (tag_id, font_id) SELECT 1 + (id / 7) % 20, id FROM fonts WHERE (id / 7) "
            "% 20 != "
            "id % 20",
        };
        // One transaction around the whole fill spares SQLite a commit per statement.
        conn->TransactionBegin();
        for (const char* sql : fill)
            if (!conn->Query(std::string_view(sql))) throw std::runtime_error(conn->GetLastError());
        conn->TransactionCommit();
        conn->Disconnect();
        service::TViewCompiler compiler;
        // A definition that does not compile stops the run here, which is why the timed loop can
        // ignore Compile's result.
        if (!compiler.Compile(kDefinition, fSQL)) throw std::runtime_error("view does not compile");
        fScript = fRoot + "/view.sql";
        // The stream is a temporary, closed and flushed at the end of this statement, so the
        // script is complete before a shell reads it.
        std::ofstream(fScript) << fSQL << ";\n";
    }
    ~TCatalogue() { std::filesystem::remove_all(fRoot); }
    const std::string& SQL() const { return fSQL; }
    const std::string& Script() const { return fScript; }

private:
    std::string fRoot, fSQL, fScript;
};

// Built by whichever benchmark calls first and shared by the other; the static's destructor
// removes the directory at exit.
TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

void BM_CompileAndRunView(benchmark::State& state) {
    // Called before the loop to keep building the catalogue out of the measured time.
    Catalogue();
    auto conn = service::TMainDBMgr::NewConnection("Bench");
    int64_t rows = 0;
    // Compiling is part of the measured work, and a fresh result set per pass keeps rows from
    // adding up; the counter shows the last pass's count.
    for (auto _ : state) {
        service::TViewCompiler compiler;
        std::string sql;
        compiler.Compile(kDefinition, sql);
        std::unique_ptr<service::TDBResultSet> result = conn->NewResultSet();
        if (!conn->Query(std::string_view(sql), result.get())) state.SkipWithError("query failed");
        rows = result->RowCount();
    }
    state.counters["rows"] = double(rows);
    conn->Disconnect();
}
BENCHMARK(BM_CompileAndRunView)->Unit(benchmark::kMillisecond);

// The shell's time includes starting the process and opening the database.
void BM_SameSQLThroughShell(benchmark::State& state) {
    Catalogue();
    // Output goes to /dev/null, so no terminal or file writing is measured.
    const std::string command =
        "sqlite3 '" + service::TMainDBMgr::Path() + "' < '" + Catalogue().Script() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 shell failed");
}
BENCHMARK(BM_SameSQLThroughShell)->Unit(benchmark::kMillisecond);

} // namespace
