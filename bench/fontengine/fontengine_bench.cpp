// Reading the simple tables (head, hhea, maxp, hmtx, OS/2, post, loca, gasp, kern, vhea, vmtx,
// meta) of every TrueType and CFF font under /usr/share/fonts with the engine's model, beside
// fontTools reading the same tables of the same files in the same run. Both include reading the
// files; both report files per second.
#include "fontengine/model/tests/sfntfile.h"

#include <benchmark/benchmark.h>

#include <set>
#include <sys/stat.h>

using namespace fontengine;

namespace {

const std::set<std::string> cTags = {"head", "hhea", "maxp", "hmtx", "OS/2", "post",
                                     "loca", "gasp", "kern", "vhea", "vmtx", "meta"};

const std::vector<std::string>& Files() {
    static const std::vector<std::string> files = testutil::FontFiles("/usr/share/fonts");
    return files;
}

// The directory records of a file, read from its first bytes; like fontTools, only the bytes of
// the tables that are read come from the file.
std::vector<testutil::TTableRecord> Records(int aFile, std::string& aBytes) {
    char header[12];
    if (pread(aFile, header, sizeof header, 0) != 12) return {};
    const size_t count = size_t(uint8_t(header[4]) << 8 | uint8_t(header[5]));
    aBytes.assign(12 + 16 * count, '\0');
    aBytes.resize(size_t(std::max<ssize_t>(0, pread(aFile, aBytes.data(), aBytes.size(), 0))));
    struct stat info {};
    if (fstat(aFile, &info) != 0) return {};
    auto records = testutil::TableRecords(aBytes, uint64_t(info.st_size));
    std::erase_if(records, [](const auto& r) { return !cTags.count(r.Tag); });
    return records;
}

// The importer's order: head, hhea, maxp and vhea first, then the tables that need their counts.
size_t ReadSimpleTables(const std::string& aPath) {
    const int file = open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    std::string directory;
    auto records = Records(file, directory);
    TFontTables tables;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& record : records) {
            bool first =
                record.Tag == "head" || record.Tag == "hhea" || record.Tag == "maxp" || record.Tag == "vhea";
            if (first != (pass == 0) || tables.TableByName(record.Tag)) continue;
            auto table = CreateFontTableOfTag(record.Tag);
            auto* maxp = tables.Table<TTableMaxp>("maxp");
            if (auto* hmtx = dynamic_cast<TTableHmtx*>(table.get())) {
                if (maxp) hmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
                if (auto* hhea = tables.Table<TTableHhea>("hhea"))
                    hmtx->SetNumberOfHMetrics(hhea->NumberOfHMetrics);
            } else if (auto* loca = dynamic_cast<TTableLoca*>(table.get())) {
                if (auto* head = tables.Table<TTableHead>("head"))
                    loca->indexToLocFormat = head->IndexToLocFormat;
                if (maxp) loca->NumGlyphs = maxp->fNumGlyphs;
            }
            TMemoryStream stream;
            stream.SetSize(record.Length);
            stream.SetSize(std::max<ssize_t>(0, pread(file, stream.Memory(), record.Length, record.Offset)));
            try {
                table->LoadFromStream(stream);
            } catch (const FontException&) {
            }
            tables.Add(std::move(table));
        }
    close(file);
    return size_t(tables.Count());
}

void BM_ModelReadsSimpleTables(benchmark::State& state) {
    size_t tables = 0;
    for (auto _ : state)
        for (const std::string& f : Files())
            tables += ReadSimpleTables(f);
    state.counters["files"] = double(Files().size());
    state.counters["tables"] = double(tables) / double(state.iterations());
    state.counters["files_per_second"] =
        benchmark::Counter(double(Files().size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FontToolsReadsSimpleTables(benchmark::State& state) {
    if (access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("Python is not installed");
        return;
    }
    std::vector<std::string> args{"/usr/bin/python3", CORVANE_BENCH_DIR "/fonttools_read_tables.py"};
    args.insert(args.end(), Files().begin(), Files().end());
    std::string out;
    for (auto _ : state) {
        int exitCode = 0;
        out = testutil::Run(args, exitCode);
        if (exitCode != 0) state.SkipWithError("fontTools failed");
    }
    state.counters["files"] = double(Files().size());
    state.counters["tables"] = std::atof(out.c_str());
    state.counters["files_per_second"] =
        benchmark::Counter(double(Files().size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ModelReadsSimpleTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontToolsReadsSimpleTables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
