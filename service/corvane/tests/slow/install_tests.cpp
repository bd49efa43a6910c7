// The service killed (SIGKILL) while it installs fifty fonts, at several points of the copies into
// the installed-fonts folder: after the next start, the catalogue's installed fonts, the registry's
// font values and the folder's files must agree, and the vault must still hold every font.
#include "service/fontops/tests/operpackets.h"
#include "service/nodes/testing/testclient.h"
#include "slowfixture.h"

#include "foundation/testing/waituntil.h"
#include "platform/registry.h"

#include <atomic>
#include <sys/wait.h>

using namespace slowtest;
using namespace operpackets;

namespace {

const char* const kFontsKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The font files of the installed-fonts folder (not the hidden names a copy is written under).
std::vector<std::string> InstalledFiles(const std::string& aFolder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(aFolder, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The files the machine's font values name, as names in the installed-fonts folder.
std::vector<std::string> RegisteredFiles() {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    std::vector<std::string> files;
    if (!reg.OpenKeyReadOnly(kFontsKey)) return files;
    std::vector<std::string> names;
    reg.GetValueNames(names);
    for (const std::string& name : names) {
        std::string value = reg.ReadString(name).value_or("");
        files.push_back(value.substr(value.find_last_of('/') + 1));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The program has ended, its exit left for Wait to read.
bool Ended(int aPid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(aPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == aPid;
}

// A session that answers every load step, as the proxy does.
class TSession {
public:
    bool Start() {
        if (!fClient.Connect(service::kServicePipeName)) return false;
        fClient.Send("OPER", "SLOD");
        if (!fClient.WaitFor("OPER", "SLOD", 10000)) return false;
        fThread = std::thread([this] {
            while (!fStop)
                if (auto step = fClient.WaitFor("OPER", "QLOD", 100))
                    fClient.Send("OPER", "QLOD", Answer(step->Payload));
        });
        return true;
    }
    ~TSession() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
    }

private:
    service::testing::TTestClient fClient;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

} // namespace

class InstallKillTest : public SlowProgramTest {
protected:
    std::string FontsFolder() const { return fRoot + "/fonts"; }

    // The collections the catalogue takes as installed.
    int InstalledCollections() {
        return TDatabase(Catalogue())
            .Int("SELECT COUNT(DISTINCT F.collection_id) FROM active_installed A JOIN fonts F ON F.id = "
                 "A.font_id");
    }
    // Every font's vault copy is still there.
    int StoredCopies() {
        TDatabase catalogue(Catalogue());
        catalogue.Exec("ATTACH '" + Base() + "/vault/vault.vlt' AS v");
        return catalogue.Int("SELECT COUNT(DISTINCT F.vault_id) FROM fonts F JOIN v.entries E ON E.id = "
                             "F.vault_id JOIN v.files X ON X.id = E.startindex WHERE X.available <> '2'");
    }
    // Catalogue, registry and folder tell the same story.
    std::string Disagreement() {
        const std::vector<std::string> files = InstalledFiles(FontsFolder());
        const std::vector<std::string> registered = RegisteredFiles();
        const int installed = InstalledCollections();
        if (files != registered)
            return std::to_string(files.size()) + " files in the folder, " +
                   std::to_string(registered.size()) + " named by the registry";
        if (int(files.size()) != installed)
            return std::to_string(files.size()) + " files in the folder, " + std::to_string(installed) +
                   " collections installed in the catalogue";
        return "";
    }
    void SendInstall(service::testing::TTestClient& aClient, int32_t aRequest) {
        std::vector<int32_t> ids;
        TDatabase catalogue(Catalogue());
        const std::string list =
            catalogue.Scalar("SELECT group_concat(id) FROM (SELECT id FROM fonts ORDER BY id)");
        for (size_t at = 0; at < list.size();) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            ids.push_back(std::stoi(list.substr(at, comma - at)));
            at = comma + 1;
        }
        aClient.Send("OPER", "PERF", PerfIds(aRequest, service::foInstall, ids));
    }
};

TEST_F(InstallKillTest, AnInstallKilledPartWayEndsWithCatalogueRegistryAndFolderAgreeingAfterTheNextStart) {
    const std::string library = fRoot + "/library";
    const int fonts = MakeLibrary(library, 50);
    if (fonts < 50) GTEST_SKIP() << "needs Debian's font packages (scripts/install-deps)";
    {
        TProgram corvane(fRoot, {});
        ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
        AddLibraryFolder(library);
        ASSERT_TRUE(WaitForEveryFontStored(fonts, 120s)) << LibraryState();
        corvane.Signal(SIGTERM);
        ASSERT_EQ(corvane.Wait(), 0) << corvane.Err();
    }
    const int copies = StoredCopies();
    ASSERT_EQ(copies, fonts);

    int kills = 0, rounds = 0;
    std::string outcomes;
    for (int point : {1, 2, 29, 31, 33}) {
        ++rounds;
        const size_t before = InstalledFiles(FontsFolder()).size();
        {
            // Killed just after the point-th copy reached the folder, or not at all when the install
            // ends first.
            setenv("LD_PRELOAD", KILLSHIM_LIBRARY, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("CORVANE_KILL_RENAME_INTO", (FontsFolder() + "/").c_str(), 1);
            setenv("CORVANE_KILL_AT", std::to_string(point).c_str(), 1);
            TProgram corvane(fRoot, {});
            for (const char* name :
                 {"LD_PRELOAD", "ASAN_OPTIONS", "CORVANE_KILL_RENAME_INTO", "CORVANE_KILL_AT"})
                unsetenv(name);
            ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
            TSession session;
            ASSERT_TRUE(session.Start());
            service::testing::TTestClient client;
            ASSERT_TRUE(client.Connect(service::kServicePipeName));
            SendInstall(client, 100 + rounds);
            ASSERT_TRUE(foundation::testing::WaitUntil(
                [&] { return Ended(corvane.Pid()) || client.Count("OPER", "PERD") > 0; }, 60s))
                << "the install neither ended nor was killed";
            if (Ended(corvane.Pid())) {
                EXPECT_EQ(corvane.Wait(), 128 + SIGKILL) << corvane.Err();
                ++kills;
            }
        }
        const size_t left = InstalledFiles(FontsFolder()).size();
        TProgram corvane(fRoot, {});
        ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
        // The installed fonts monitor takes the catalogue's flags from the registry after the start.
        std::string disagreement;
        EXPECT_TRUE(
            foundation::testing::WaitUntil([&] { return (disagreement = Disagreement()).empty(); }, 30s))
            << "after a kill at " << point << " copies: " << disagreement;
        EXPECT_EQ(StoredCopies(), copies);
        outcomes += "kill after " + std::to_string(left - before) + " copies: " + std::to_string(left) +
                    " files left, " + std::to_string(InstalledFiles(FontsFolder()).size()) +
                    " after the start, " + std::to_string(InstalledCollections()) + " installed\n";
        corvane.Signal(SIGTERM);
        EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
    }
    std::cout << rounds << " installs, " << kills << " killed\n" << outcomes;
    // Rounds that finish unkilled test nothing of what this test is for.
    EXPECT_EQ(kills, rounds);

    // The same install once more, to its end: every font installed once, in one file each.
    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
    TSession session;
    ASSERT_TRUE(session.Start());
    // A copy the install would write is there already, named by no value, as a copy left by a kill
    // after the start's reconcile would be: the install takes it instead of writing a second one.
    const std::string left =
        TDatabase(Catalogue())
            .Scalar("SELECT D.fullfontname || '|' || R.file_name || R.file_extension FROM "
                    "fonts F JOIN fonts_data D ON D.font_id = F.id JOIN resources R ON "
                    "R.collection_id = F.collection_id ORDER BY F.id LIMIT 1");
    ASSERT_NE(left.find('|'), std::string::npos);
    std::filesystem::copy_file(library + "/" + left.substr(left.find('|') + 1),
                               FontsFolder() + "/" + left.substr(0, left.find('|')) + ".ttf");
    service::testing::TTestClient client;
    ASSERT_TRUE(client.Connect(service::kServicePipeName));
    SendInstall(client, 200);
    ASSERT_TRUE(client.WaitFor("OPER", "PERD", 60000));
    std::string disagreement;
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return (disagreement = Disagreement()).empty(); }, 30s))
        << disagreement;
    EXPECT_EQ(InstalledCollections(), fonts);
    EXPECT_EQ(InstalledFiles(FontsFolder()).size(), size_t(fonts));
    EXPECT_EQ(StoredCopies(), copies);
    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}
