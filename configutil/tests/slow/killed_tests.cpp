// The utility's backup and restore killed (SIGKILL) at one step after another of their work: every
// write, rename, removal and flush of the run is a point where the process dies once. After each
// kill the live files must be as they were, or, once a restore has committed, be the backup's
// whole; a backup cut short must be refused.
#include "../testsupport.h"
#include "configutil/copyxxx.h"
#include "configutil/fileops.h"
#include "foundation/restoreswap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace configutil;
using namespace cutest;

namespace {

// The files of the kinds a backup holds, by name, with their bytes.
using TFileSet = std::map<std::string, std::string>;

// A set as compared: each file's size and checksum, so that a failure prints a line per file.
std::map<std::string, std::string> Digest(const TFileSet& aSet) {
    std::map<std::string, std::string> digest;
    for (const auto& [path, bytes] : aSet)
        digest[path] = std::to_string(bytes.size()) + " bytes, checksum " +
                       std::to_string(ChecksumOf(bytes.data(), bytes.size()));
    return digest;
}

struct TRun {
    bool Killed = false;
    int ExitCode = -1;
};

// Runs the copy tool, killed at call aKillAt (0: never); aCount receives the calls of a whole run.
TRun RunTool(const std::vector<std::string>& aArgs, long aKillAt, long* aCount = nullptr,
             const std::string& aCountFile = "") {
    std::vector<std::string> args{COPYTOOL_PROGRAM};
    args.insert(args.end(), aArgs.begin(), aArgs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + KILLSHIM_LIBRARY);
    // A sanitised build keeps its runtime first; the shim only wraps calls.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    env.push_back("CORVANE_KILL_AT=" + std::to_string(aKillAt));
    if (aCount) env.push_back("CORVANE_CALL_COUNT=" + aCountFile);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    TRun run;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (aCount) {
        std::ifstream in(aCountFile);
        in >> *aCount;
    }
    return run;
}

// Every kill point of a run of aCalls calls when they are few, else an even spread over the run
// with the last steps (the manifest, the swap and the clean-up) taken one by one.
std::vector<long> KillPoints(long aCalls) {
    std::vector<long> points;
    for (long k = 1; k <= aCalls; ++k)
        if (aCalls <= 80 || k % (aCalls / 40) == 0 || k > aCalls - 40) points.push_back(k);
    return points;
}

std::string Pattern(size_t aSize, unsigned aSeed) {
    std::string bytes(aSize, '\0');
    uint32_t x = aSeed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

class KilledCopyTest : public TRootTest {
protected:
    void SetUp() override {
        TRootTest::SetUp();
        fData = Folder("service/data");
        fVault = Folder("service/vault");
        fCountFile = fRoot + "/calls";
    }

    // A set as the service leaves it: two databases, the vault index, a sparse store with some data
    // and a second store.
    static TFileSet MakeSet(unsigned aSeed, bool aSecondStore) {
        TFileSet set;
        set["data/fonts.db3"] = Pattern(300000, aSeed);
        set["data/views.db3"] = Pattern(70000, aSeed + 1);
        set["vault/vault.vlt"] = Pattern(40000, aSeed + 2);
        std::string store(8 << 20, '\0');
        for (size_t at : {size_t(0), size_t(5 << 20)})
            store.replace(at, 1 << 20, Pattern(1 << 20, aSeed + 3 + unsigned(at)));
        set["vault/vault000.vlt"] = store;
        if (aSecondStore) set["vault/vault001.vlt"] = Pattern(1 << 20, aSeed + 9);
        return set;
    }
    void Put(const TFileSet& aSet) {
        for (const std::string& folder : {fData, fVault}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        for (const auto& [path, bytes] : aSet) {
            const std::string file =
                (path.rfind("data/", 0) == 0 ? fData : fVault) + path.substr(path.find('/') + 1);
            if (path == "vault/vault000.vlt") {
                // Written as the vault writes its store: only its data, the rest a hole.
                std::ofstream(file, std::ios::binary).close();
                fs::resize_file(file, bytes.size());
                std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
                for (size_t at : {size_t(0), size_t(5 << 20)}) {
                    out.seekp(std::streamoff(at));
                    out.write(bytes.data() + at, 1 << 20);
                }
            } else {
                std::ofstream(file, std::ios::binary) << bytes;
            }
        }
    }
    // Everything in the two folders: the files of a set, and anything a run left beside them.
    TFileSet Live() {
        TFileSet set;
        for (const auto& [prefix, folder] :
             {std::pair<std::string, std::string>{"data/", fData}, {"vault/", fVault}})
            for (const auto& entry : fs::directory_iterator(folder))
                set[prefix + entry.path().filename().string() + (entry.is_directory() ? "/" : "")] =
                    entry.is_directory() ? "" : Read(entry.path().string());
        return set;
    }
    std::string fData, fVault, fCountFile;
};

} // namespace

TEST_F(KilledCopyTest, ABackupKilledAtAnyStepIsRefusedAndTheLiveFilesStayAsTheyWere) {
    const TFileSet live = MakeSet(1, true);
    Put(live);
    long calls = 0;
    const std::string whole = Folder("whole");
    ASSERT_EQ(RunTool({"backup", fData, fVault, whole}, 0, &calls, fCountFile).ExitCode, 0);
    ASSERT_TRUE(IsValidBackup(whole + "kdxbackup20261229"));
    ASSERT_GT(calls, 10);
    int kills = 0, refused = 0, completed = 0;
    for (long k : KillPoints(calls)) {
        const std::string parent = Folder("backups" + std::to_string(k));
        const TRun run = RunTool({"backup", fData, fVault, parent}, k);
        ASSERT_TRUE(run.Killed || run.ExitCode == 0) << "kill at " << k;
        kills += run.Killed;
        EXPECT_EQ(Digest(Live()), Digest(live)) << "kill at " << k;
        const std::string folder = parent + "kdxbackup20261229/";
        std::string reason;
        if (IsValidBackup(folder, &reason)) {
            // Only a backup whose manifest is in place passes, and then it holds every file whole.
            ++completed;
            for (const auto& [path, bytes] : live)
                EXPECT_TRUE(Read(folder + path) == bytes) << "kill at " << k << ": " << path;
            continue;
        }
        ++refused;
        EXPECT_TRUE(run.Killed) << "kill at " << k;
        TRunRecord record;
        std::string error;
        EXPECT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record), &error), TCopyResult::crFailed)
            << "kill at " << k;
        EXPECT_FALSE(error.empty()) << "kill at " << k;
        EXPECT_EQ(Digest(Live()), Digest(live)) << "kill at " << k << " then a restore";
    }
    std::cout << "backup: " << calls << " steps, " << kills << " kills, " << refused
              << " cut-short backups refused, " << completed << " complete\n";
    EXPECT_GT(refused, 20);
}

TEST_F(KilledCopyTest, ARestoreKilledAtAnyStepLeavesTheOldSetOrTheNewOneWholeAfterTheNextStart) {
    const TFileSet backupSet = MakeSet(20, false);
    Put(backupSet);
    const std::string parent = Folder("backups");
    ASSERT_EQ(RunTool({"backup", fData, fVault, parent}, 0).ExitCode, 0);
    const std::string backup = parent + "kdxbackup20261229/";
    TFileSet old = MakeSet(40, true);
    old["data/extra.db3"] = "made after the backup";
    Put(old);
    long calls = 0;
    ASSERT_EQ(RunTool({"restore", fData, fVault, backup}, 0, &calls, fCountFile).ExitCode, 0);
    ASSERT_EQ(Digest(Live()), Digest(backupSet));
    int kills = 0, oldSets = 0, newSets = 0, startKills = 0;
    for (long k : KillPoints(calls)) {
        Put(old);
        const TRun run = RunTool({"restore", fData, fVault, backup}, k);
        ASSERT_TRUE(run.Killed || run.ExitCode == 0) << "kill at " << k;
        kills += run.Killed;
        const bool committed = fs::exists(fData + foundation::kRestoreJournalName);
        if (committed) {
            // The next start may itself be killed: the one after that still finishes the swap.
            startKills += RunTool({"start", fData, fVault}, 2).Killed;
        }
        ASSERT_EQ(RunTool({"start", fData, fVault}, 0).ExitCode, 0) << "kill at " << k;
        const TFileSet after = Live();
        if (after == old) {
            ++oldSets;
            EXPECT_FALSE(committed) << "kill at " << k << ": a committed restore went back";
        } else {
            ++newSets;
            EXPECT_EQ(Digest(after), Digest(backupSet)) << "kill at " << k;
        }
    }
    std::cout << "restore: " << calls << " steps, " << kills << " kills (" << startKills
              << " more in the next start), " << oldSets << " ended with the old set, " << newSets
              << " with the backup's\n";
    EXPECT_GT(oldSets, 0);
    EXPECT_GT(newSets, 1);
}

namespace {

// The service program on the test's machine root, its output in aOut; the pid.
pid_t StartService(const std::string& aOut) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, aOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (aOut + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = CORVANE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool WaitForText(const std::string& aFile, const std::string& aText) {
    for (int i = 0; i < 6000; ++i) {
        std::ifstream in(aFile);
        if (std::string(std::istreambuf_iterator<char>(in), {}).find(aText) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int StopService(pid_t aPid) {
    kill(aPid, SIGTERM);
    int status = 0;
    waitpid(aPid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs aSQL on the database; its first column of the first row, "" without one.
std::string Sql(const std::string& aDatabase, const std::string& aSQL) {
    sqlite3* db = nullptr;
    std::string value = "<cannot open>";
    if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        value.clear();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, aSQL.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        } else {
            value = std::string("<") + sqlite3_errmsg(db) + ">";
        }
    }
    sqlite3_close(db);
    return value;
}

} // namespace

// The utility killed in the middle of its swap, and the service, not the utility, starts next: it
// must finish the swap before it opens a database, and run on the backup's files.
TEST_F(KilledCopyTest, TheServiceFinishesARestoreWhoseSwapAKillCutShort) {
    const std::string base = fRoot + "/programdata/Orvendal Corvane/";
    fData = base + "data/";
    fVault = base + "vault/";
    const pid_t first = StartService(fRoot + "/run1.out");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForText(fRoot + "/run1.out", "----- RUNNING -----")) << Read(fRoot + "/run1.out.err");
    ASSERT_EQ(StopService(first), 0);
    const std::string parent = Folder("backups");
    ASSERT_EQ(RunTool({"backup", fData, fVault, parent}, 0).ExitCode, 0);
    const std::string backup = parent + "kdxbackup20261229/";
    // Made after the backup: the restore takes it away with the files that hold it.
    for (const std::string& database : {fData + "fonts.db3", fVault + "vault.vlt"})
        ASSERT_EQ(Sql(database, "CREATE TABLE after_the_backup(x)"), "");
    const std::string live = Folder("live");
    fs::copy(base, live, fs::copy_options::recursive);
    long calls = 0;
    ASSERT_EQ(RunTool({"restore", fData, fVault, backup}, 0, &calls, fCountFile).ExitCode, 0);

    // The last kill point at which the vault index is still waiting in the staging folder.
    bool cut = false;
    for (long k = calls; k > 0 && !cut; --k) {
        fs::remove_all(base);
        fs::copy(live, base, fs::copy_options::recursive);
        // A run's count of calls may differ by one from another's: a run that was not killed is no
        // candidate.
        if (!RunTool({"restore", fData, fVault, backup}, k).Killed) continue;
        cut = fs::exists(fData + foundation::kRestoreJournalName) &&
              fs::exists(fVault + foundation::kRestoreStagingFolder + "vault.vlt");
    }
    ASSERT_TRUE(cut) << "no kill left the swap half done";
    ASSERT_EQ(Sql(fVault + "vault.vlt", "SELECT COUNT(*) FROM sqlite_master WHERE name = 'after_the_backup'"),
              "1");

    const pid_t second = StartService(fRoot + "/run2.out");
    ASSERT_GT(second, 0);
    ASSERT_TRUE(WaitForText(fRoot + "/run2.out", "----- RUNNING -----")) << Read(fRoot + "/run2.out.err");
    EXPECT_EQ(StopService(second), 0);
    EXPECT_FALSE(fs::exists(fData + foundation::kRestoreJournalName));
    EXPECT_FALSE(fs::exists(fVault + foundation::kRestoreStagingFolder));
    EXPECT_FALSE(fs::exists(fData + foundation::kRestoreStagingFolder));
    for (const std::string& database : {fData + "fonts.db3", fVault + "vault.vlt"})
        EXPECT_EQ(Sql(database, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'after_the_backup'"), "0")
            << database;
}
