// Indexing every font file under /usr/share/fonts into an empty machine root (catalogue and vault)
// and into one whose catalogue already holds 100,000 fonts (scripts/make-catalogue), with the vault
// on the root's disk and in memory, a forced re-index of the same folder unchanged (with 0 and
// 100,000 other fonts catalogued), beside fc-scan over the files the service catalogues of them
// (the OpenType fonts and collections and the Type 1 programs: it passes over the bitmap and
// metrics files) and a plain copy of those (cat into one file).
#include "platform/registry.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/fontreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/payloads/settings.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "bench/support/machinefonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace service;

namespace {

const char* const kFontsFolder = "/usr/share/fonts/";

const std::vector<std::string>& FontFiles() {
    return bench::MachineFontFiles();
}
const std::vector<std::string>& SfntFiles() {
    return bench::MachineSfntFiles();
}
const std::vector<std::string>& CataloguedFiles() {
    return bench::MachineCataloguedFiles();
}

class TMemorySettings : public TCustomSettings {
public:
    void SaveChanges() override {}
};

// One empty machine root with the whole road running on it.
class TRoad {
public:
    // aVaultInMemory: the vault's folder is on a memory file system (the service's own VaultPath
    // setting), so that writing the files' copies, the same in every case, leaves the disk to the
    // catalogue.
    // aWideIndex: the catalogue finds content through the index of both signatures that earlier
    // builds made, in place of the checksum's own.
    // aGeneratedVaultIds: the first vault id of the generated fonts (0: the script's own, from 1).
    explicit TRoad(int aCatalogued = 0, bool aVaultInMemory = false, bool aWideIndex = false,
                   int aGeneratedVaultIds = 0) {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        fRootPath = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fRootPath.c_str(), 1);
        if (aVaultInMemory) {
            char vault[] = "/dev/shm/corvane-bench-vault-XXXXXX";
            if (mkdtemp(vault)) {
                fVaultPath = vault;
                platform::TRegistry reg(platform::TRegHive::LocalMachine);
                if (!reg.OpenKey("\\Software\\Orvendal\\Corvane\\", true) ||
                    !reg.WriteString("VaultPath", fVaultPath + "/"))
                    fError = "the vault's folder could not be set";
            } else {
                fError = "no memory file system for the vault";
            }
        }
        EnsureSQLiteLoaded();
        config::Initialize();
        FinalizeDatabaseManagers();
        std::string error;
        if (fError.empty() && !RunDatabaseStartupChecks(error)) fError = error;
        // A new catalogue asks for a re-index of everything, which the service's first start
        // answers; this road starts no re-indexer until it asks for one itself.
        if (fError.empty()) {
            auto conn = TMainDBMgr::NewConnection("bench");
            if (!conn->Query(std::string_view("UPDATE system SET value = 0 WHERE name = 'reindex'")))
                fError = "the catalogue's request to re-index could not be answered";
            conn->Disconnect();
        }
        if (aCatalogued > 0 && fError.empty() && !Fill(aCatalogued, aGeneratedVaultIds))
            fError = "the generated catalogue could not be made (scripts/make-catalogue)";
        if (aWideIndex && fError.empty()) {
            auto conn = TMainDBMgr::NewConnection("bench");
            if (!conn->Query(std::string_view("DROP INDEX 'index:fonts_data.signature2'")) ||
                !conn->Query(std::string_view("CREATE INDEX 'index:fonts_data.signature1-signature2' ON "
                                              "fonts_data(signature1, signature2)")))
                fError = "the wider index could not be made";
            conn->Disconnect();
        }
        // The catalogue just written goes to disk before the timed run, or its write-back
        // competes with the vault's writes there; the disk below may still be busy with it after
        // sync returns, which slowed the vault's writes of the large catalogue's runs alone.
        ::sync();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        fInstance = foundation::TThreadEx::Create<TCorvaneInstance>();
        fCycles = std::make_unique<TCycleManager>(*fInstance);
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TResourceVaultHost host;
        host.SetFatalError = [](const std::string&, int) {};
        host.AvailableSpace = [](const std::string&, uint64_t& aAvailable) {
            aAvailable = uint64_t(1) << 40;
            return true;
        };
        fVault = std::make_unique<TResourceVault>(*fInstance, host);
        fVault->SetSettings(&fSettings);
        fVault->Load();
        fVault->Integrity().SetWaitTime(3600000);
        fVault->Start();
        fManager = std::make_unique<TResourceManager>(*fInstance, fSync.get(), config::CacheFolder());
        fManager->Load(fVault.get());
        fIndexer = std::make_unique<TFontIndexer>(*fInstance, fSync.get());
        fGrabber = std::make_unique<TResourceGrabber>(*fInstance);
        fPreIndexer = std::make_unique<TFontPreIndexer>(*fInstance, fSync.get());
        fLocator = std::make_unique<TFontLocator>(*fInstance, fSync.get());
        fIndexer->Load(*fCycles, fManager.get(), nullptr);
        fGrabber->Load(*fCycles, fIndexer.get());
        fPreIndexer->Load(*fCycles, fGrabber.get());
        fLocator->Load(*fCycles,
                       [this](TFontIndexDataList aList) { fPreIndexer->AddFontIndexData(std::move(aList)); });
        fIndexer->Start();
        fGrabber->Start();
        fPreIndexer->Start();
        fLocator->Start();
    }
    ~TRoad() {
        if (fReIndexer) fReIndexer->Unload();
        fReIndexer.reset();
        fLocator->Stop();
        fPreIndexer->Stop();
        fGrabber->Stop();
        fIndexer->Stop();
        fLocator->Unload();
        fPreIndexer->Unload();
        fGrabber->Unload();
        fIndexer->Unload();
        fLocator.reset();
        fPreIndexer.reset();
        fGrabber.reset();
        fIndexer.reset();
        fManager->Stop();
        fManager->Unload();
        fManager.reset();
        fVault->Stop();
        fVault->Unload();
        fVault.reset();
        fSync.reset();
        FinalizeDatabaseManagers();
        config::Finalize();
        std::error_code ec;
        std::filesystem::remove_all(fRootPath, ec);
        if (!fVaultPath.empty()) std::filesystem::remove_all(fVaultPath, ec);
    }

    bool Busy() const {
        return fLocator->Busy() || fPreIndexer->Busy() || fGrabber->Busy() || fIndexer->Busy();
    }

    void IndexAndWait() {
        fLocator->IndexDirectory(kFontsFolder, false, true, false, false, 0);
        int quiet = 0;
        while (quiet < 10) {
            quiet = Busy() ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // As a start after the catalogue asked for the folder to be indexed again: its fonts are
    // looked at, and those whose files changed read again from the vault.
    void ReIndexAndWait() {
        auto conn = TMainDBMgr::NewConnection("bench");
        if (!conn->Query(std::string_view("INSERT OR REPLACE INTO system (name, value) VALUES "
                                          "('reindex_folder', (SELECT id FROM resource_paths WHERE path = '" +
                                          std::string(kFontsFolder) + "'))")))
            fError = "the re-index could not be asked for";
        conn->Disconnect();
        fReIndexer = std::make_unique<TFontReIndexer>(*fInstance, fSync.get());
        fReIndexer->Load(fVault.get(), &fSettings, [this](std::unique_ptr<TFontIndexData> aData) {
            fGrabber->AddFontReIndexData(std::move(aData));
        });
        fReIndexer->Start();
        // The marked collections are queued on the re-indexer's own thread.
        while (!fReIndexer->Resumed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WaitQuiet();
    }

    void WaitQuiet() {
        int quiet = 0;
        while (quiet < 10) {
            quiet = Busy() ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    size_t Skipped() const { return fReIndexer ? fReIndexer->SkippedCount() : 0; }

    int Count(const char* aSQL) {
        auto conn = TMainDBMgr::NewConnection("bench");
        auto res = conn->NewResultSet();
        int n = 0;
        TDBRow* row;
        if (conn->Query(std::string_view(aSQL), res.get()) && res->FetchRow(row))
            n = row->GetFieldByIndex(0)->GetAsInteger();
        res.reset();
        conn->Disconnect();
        return n;
    }

    std::string fError;

private:
    // The script runs once per size; later roads get a copy of what it wrote, which is the same
    // catalogue, in a fraction of the time.
    static bool Fill(int aCatalogued, int aFirstVaultId) {
        static std::map<std::pair<int, int>, std::string> filled;
        static struct TRemove {
            ~TRemove() {
                for (const auto& [count, path] : filled)
                    unlink(path.c_str());
            }
        } remove;
        const std::string target = TMainDBMgr::Path();
        std::error_code ec;
        auto found = filled.find({aCatalogued, aFirstVaultId});
        if (found != filled.end())
            return std::filesystem::copy_file(found->second, target,
                                              std::filesystem::copy_options::overwrite_existing, ec);
        const std::string fill =
            std::string("python3 '") + CORVANE_SOURCE_DIR + "/scripts/make-catalogue' " +
            (aFirstVaultId > 0 ? "--first-vault-id=" + std::to_string(aFirstVaultId) + " " : std::string()) +
            "'" + target + "' " + std::to_string(aCatalogued);
        if (std::system(fill.c_str()) != 0) return false;
        char pattern[] = "/tmp/corvane-bench-catalogue-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) return true;
        close(fd);
        if (std::filesystem::copy_file(target, pattern, std::filesystem::copy_options::overwrite_existing,
                                       ec))
            filled[{aCatalogued, aFirstVaultId}] = pattern;
        else
            unlink(pattern);
        return true;
    }

    std::string fRootPath;
    std::string fVaultPath;
    foundation::TThreadExPtr<TCorvaneInstance> fInstance;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    TMemorySettings fSettings;
    std::unique_ptr<TCycleManager> fCycles;
    std::unique_ptr<TResourceVault> fVault;
    std::unique_ptr<TResourceManager> fManager;
    std::unique_ptr<TFontIndexer> fIndexer;
    std::unique_ptr<TResourceGrabber> fGrabber;
    std::unique_ptr<TFontPreIndexer> fPreIndexer;
    std::unique_ptr<TFontLocator> fLocator;
    std::unique_ptr<TFontReIndexer> fReIndexer;
};

// Bytes this process has had written to the disk so far (the page cache's write-back included).
double WrittenMiB() {
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line))
        if (line.rfind("write_bytes:", 0) == 0) return std::stod(line.substr(12)) / (1024.0 * 1024.0);
    return 0;
}

double ResidentMiB(const std::string& aKey = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(aKey, 0) == 0) return std::stod(line.substr(aKey.size())) / 1024.0;
    return 0;
}

// Starts a new peak (VmHWM) from the present resident size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Arguments: how many fonts the catalogue holds before the run; 1 for the vault in memory; 1 for
// the wider lookup index of earlier builds.
void BM_IndexFontsFolder(benchmark::State& state) {
    const auto& files = FontFiles();
    int fonts = 0, errors = 0;
    double rss = 0, written = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto road = std::make_unique<TRoad>(int(state.range(0)), state.range(1) != 0, state.range(2) != 0);
        if (!road->fError.empty()) {
            state.SkipWithError(road->fError.c_str());
            return;
        }
        const double writtenBefore = WrittenMiB();
        ResetPeak();
        const double before = ResidentMiB();
        state.ResumeTiming();
        road->IndexAndWait();
        state.PauseTiming();
        // What cataloguing the files added at its highest, beside what the road held before.
        peak = std::max(peak, ResidentMiB("VmHWM:") - before);
        written = WrittenMiB() - writtenBefore;
        // What the process holds once the road has gone idle.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rss = ResidentMiB();
        fonts = road->Count("SELECT COUNT(*) FROM fonts");
        errors = road->Count("SELECT COUNT(*) FROM resources_error");
        road.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files.size());
    state.counters["sfnt_files"] = double(SfntFiles().size());
    state.counters["fonts"] = double(fonts);
    state.counters["damaged"] = double(errors);
    state.counters["idle_rss_mib"] = rss;
    state.counters["peak_added_mib"] = peak;
    state.counters["written_mib"] = written;
    state.counters["files_per_second"] =
        benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs a program over the files with its standard output sent to aOutput; the child is always reaped.
bool Run(const std::string& aProgram, std::vector<std::string> aArgs, const std::string& aOutput) {
    std::vector<std::string> args{aProgram};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    args.insert(args.end(), CataloguedFiles().begin(), CataloguedFiles().end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, aOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status);
}

void BM_Peer(benchmark::State& state, const char* aProgram, std::vector<std::string> aArgs) {
    if (access(aProgram, X_OK) != 0) {
        state.SkipWithError("the program is not installed");
        return;
    }
    char pattern[] = "/tmp/corvane-bench-out-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    for (auto _ : state)
        if (!Run(aProgram, aArgs, pattern)) state.SkipWithError("the program failed");
    unlink(pattern);
    state.counters["files"] = double(CataloguedFiles().size());
    state.counters["files_per_second"] = benchmark::Counter(
        double(CataloguedFiles().size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Their vault ids lie far beyond the folder's copies (which the vault numbers from 1), so that no
// generated font stands for a real one.
constexpr int kGeneratedVaultIds = 1000000000;

// A forced re-index of the unchanged folder. Argument: generated fonts catalogued beside the
// folder's, which it must not cost anything (within the noise, the same time with 0 and 100,000).
void BM_ReIndexFontsFolder(benchmark::State& state) {
    const auto& files = FontFiles();
    int fonts = 0;
    size_t skipped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto road = std::make_unique<TRoad>(int(state.range(0)), false, false, kGeneratedVaultIds);
        if (!road->fError.empty()) {
            state.SkipWithError(road->fError.c_str());
            return;
        }
        road->IndexAndWait();
        state.ResumeTiming();
        road->ReIndexAndWait();
        state.PauseTiming();
        if (!road->fError.empty()) {
            state.SkipWithError(road->fError.c_str());
            return;
        }
        fonts = road->Count("SELECT COUNT(*) FROM fonts WHERE available = 'Y'");
        skipped = road->Skipped();
        road.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files.size());
    state.counters["sfnt_files"] = double(SfntFiles().size());
    state.counters["fonts"] = double(fonts);
    // Collections found unchanged on disk and left as they were, not read again from the vault.
    state.counters["unchanged_collections"] = double(skipped);
    state.counters["files_per_second"] =
        benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Every case runs five times, in turns with the others, so that a change in the machine's load
// falls on the cases alike and their medians can be set beside each other.
constexpr int kTurns = 5;
// Indexing runs are noisier (the machine's disk): each turn is one run, so that the median is that
// of single runs, not of means that one slow run drags along.
constexpr int kIndexTurns = 9;

BENCHMARK(BM_IndexFontsFolder)
    ->ArgNames({"catalogued", "vault_in_memory", "wide_index"})
    ->ArgsProduct({{0, 100000}, {0, 1}, {0}})
    ->Args({100000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kIndexTurns)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_ReIndexFontsFolder)
    ->ArgName("generated")
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(kTurns)
    ->DisplayAggregatesOnly();
BENCHMARK_CAPTURE(BM_Peer, FcScan, "/usr/bin/fc-scan", std::vector<std::string>{"--format=%{file}\n"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kTurns)
    ->DisplayAggregatesOnly();
BENCHMARK_CAPTURE(BM_Peer, PlainCopyCat, "/bin/cat", std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kTurns)
    ->DisplayAggregatesOnly();

int main(int argc, char** argv) {
    // In turns unless the command line says otherwise.
    const char* const kInterleave = "--benchmark_enable_random_interleaving";
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = std::string(kInterleave) + "=true";
    if (std::none_of(args.begin() + 1, args.end(), [&](const char* aArg) {
            return std::strncmp(aArg, kInterleave, std::strlen(kInterleave)) == 0;
        }))
        args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
