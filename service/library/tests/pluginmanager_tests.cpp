#include "service/library/pluginmanager.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/signing.h"
#include "service/db/config.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/nodes/testing/servicehost.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace service;
using namespace service::testing;

namespace {

const std::string kData = std::string(CORVANE_TEST_DATA) + "/plugins/";
constexpr uint64_t kVersion101 = uint64_t(1) | uint64_t(1) << 32; // 1.0.1.0

std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& aPath, const std::string& aBytes) {
    std::filesystem::create_directories(std::filesystem::path(aPath).parent_path());
    std::ofstream(aPath, std::ios::binary) << aBytes;
}
std::string Digest(const std::string& aBytes, const EVP_MD* aMd) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(aBytes.data(), aBytes.size(), out, &length, aMd, nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}
std::string Quoted(const std::string& aText) {
    return "'" + aText + "'";
}

struct TBroadcastCounter {
    std::atomic<int> fCount{0};
    void Changed() { ++fCount; }
};

// A service with the plug-in manager over one plug-in row whose host application is installed:
// a host program registered as a class server, an installer signed by the expected publisher in
// its download folder, and a stand-in for running programs that records what it was asked to run.
class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetSigningTrustFile(kData + "root.pem");
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TPluginManager>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;

        // A quote and a blank in the host's folder must reach the installer as part of one argument.
        fHostFolder = fHost.Root() + "/apps/Host \"Q\" /X/";
        // Named for this test program alone: the check for a running host looks at every process.
        fHostName = "Host" + std::to_string(getpid()) + ".exe";
        WriteFile(fHostFolder + fHostName, ReadFile(kData + "host.exe"));
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\CLSID\\{HOST}\\LocalServer32", true));
        ASSERT_TRUE(machine.WriteString("", fHostFolder + fHostName));

        fInstaller = ReadFile(kData + "installer.exe");
        WriteFile(config::PluginsFolder() + "host_1_0_1/setup.exe", fInstaller);
        fStub = fHost.Root() + "/stub.sh";
        WriteStub("exit 0");
        TPluginManager::SetProgramStarter(
            [this](const std::string& aProgram, const std::vector<std::string>& aArgs, int& aPid) {
                std::vector<std::string> args{aProgram};
                args.insert(args.end(), aArgs.begin(), aArgs.end());
                const int rc = platform::StartProcess(fStub, args, aPid);
                fStarted = aPid;
                return rc;
            });
        AddRow(100, "host_1_0_1/", "setup.exe", Digest(fInstaller, EVP_md5()), kVersion101, Metadata("17"));
    }
    void TearDown() override {
        if (fHost.Running()) {
            fHost.Module<TChangeNotifier>().RemovePluginManagerChangeNotifier(
                TPluginManagerChangedEvent::Of<&TBroadcastCounter::Changed>(&fBroadcasts));
        }
        fHost.Stop();
        TPluginManager::SetProgramStarter({});
        TPluginManager::SetRunTimeLimit(0);
        platform::SetSigningTrustFile("");
    }
    bool Start() {
        std::string error;
        if (!fHost.Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        fHost.Module<TChangeNotifier>().AddPluginManagerChangeNotifier(
            TPluginManagerChangedEvent::Of<&TBroadcastCounter::Changed>(&fBroadcasts));
        return true;
    }
    TPluginManager& Manager() { return fHost.Module<TPluginManager>(); }

    std::string Metadata(const std::string& aMajor) {
        return "[meta1]\ntype=registry\nkey=HKEY_CLASSES_ROOT\\CLSID\\{HOST}\\LocalServer32\n"
               "action=readdefaultvalue\n[meta2]\ntype=module\nfile=%meta1.value%\naction=readversion\n"
               "[meta3]\ntype=eval\noperand=equals\nvalue1=" +
               aMajor +
               "\nvalue2=%meta2.major%\n[metainfo]\ntype=info\napp_install_path=%meta1.value%\n"
               "plg_install_path=%meta1.value.^extractfilepath%Plug-Ins/\nplg_install_name=corvane.plg\n";
    }
    void AddRow(int aId, const std::string& aPath, const std::string& aName, const std::string& aDigest,
                uint64_t aVersion, const std::string& aMeta) {
        fHost.Exec(
            "INSERT INTO plugins (id, name, description, shortname, author, icon, version_installed, "
            "version_internet, version_downloaded, downloadpath, downloadname, installed, installpath, "
            "installer_crc, uninstallpath, kdxclientid, kdxclientguid, appmetadata, appavailable, "
            "appinstallpath, statuscode, statusdate) VALUES (" +
            std::to_string(aId) + ", 'Test', 'Test plug-in', 'T', 'Test', 'plugin', 0, 0, " +
            std::to_string(int64_t(aVersion)) + ", " + Quoted(aPath) + ", " + Quoted(aName) + ", 'N', '', " +
            Quoted(aDigest) + ", '', 'IDPL', '{0}', " + Quoted(aMeta) + ", 'N', '', 0, 0)");
    }
    std::string Field(const std::string& aColumn, int aId = 100) {
        return fHost.Scalar("SELECT " + aColumn + " FROM plugins WHERE id = " + std::to_string(aId));
    }
    void WriteStub(const std::string& aEnd) {
        WriteFile(fStub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fHost.Root() + "/args'\n" + aEnd + "\n");
        chmod(fStub.c_str(), 0700);
    }
    // The arguments of the last program run, one a line, or "" when nothing ran.
    std::string RunArgs() {
        const std::string args = ReadFile(fHost.Root() + "/args");
        std::filesystem::remove(fHost.Root() + "/args");
        return args;
    }

    TTestServiceHost fHost;
    TBroadcastCounter fBroadcasts;
    std::string fHostFolder, fHostName, fInstaller, fStub;
    std::atomic<int> fStarted{0};
};

} // namespace

TEST_F(PluginManagerTest, InstallRunsTheVerifiedInstallerWithItsSwitchesAndRecordsThePlugin) {
    ASSERT_TRUE(Start());
    RunArgs(); // nothing ran at start
    fBroadcasts.fCount = 0;
    EXPECT_EQ(Manager().InstallPlugin(100), 0);
    const std::string plugins = fHostFolder + "Plug-Ins/";
    EXPECT_EQ(RunArgs(), config::PluginsFolder() +
                             "host_1_0_1/setup.exe\n/SP-\n/VERYSILENT\n/NORESTART\n"
                             "/SUPPRESSMSGBOXES\n/NOICONS\n/DIR=" +
                             plugins + "\n");
    EXPECT_EQ(Field("installed"), "Y");
    EXPECT_EQ(Field("installpath"), plugins + "corvane.plg");
    EXPECT_EQ(Field("uninstallpath"), "host_1_0_1/unins000.exe");
    EXPECT_EQ(Field("version_installed"), std::to_string(kVersion101));
    EXPECT_EQ(Field("statuscode"), "0");
    EXPECT_EQ(Field("appavailable"), "Y");
    EXPECT_EQ(Field("appinstallpath"), fHostFolder + fHostName);
    EXPECT_NE(Field("statusdate"), "0");
    // Installing, host data, installed, done: each change is announced.
    EXPECT_EQ(fBroadcasts.fCount.load(), 4);
}

TEST_F(PluginManagerTest, InstallChecksRefuseBeforeAnythingRuns) {
    ASSERT_TRUE(Start());
    std::string altered = fInstaller;
    altered[0x200] = char(0x90); // a byte of the signed code
    WriteFile(config::PluginsFolder() + "altered/setup.exe", altered);
    WriteFile(config::PluginsFolder() + "unsigned/setup.exe", ReadFile(kData + "installer-unsigned.exe"));
    const std::string noVersion = ReadFile(kData + "noversion.exe");
    WriteFile(config::PluginsFolder() + "noversion/setup.exe", noVersion);
    const std::string md5 = Digest(fInstaller, EVP_md5()), sha = Digest(fInstaller, EVP_sha256());
    struct Case {
        const char* what;
        std::string set; // an assignment for the row
        std::string publisher;
        int32_t result;
        int status;
    } cases[] = {
        {"digest in upper case", "installer_crc = " + Quoted(foundation::UpperCase(md5)), "", 0, 0},
        {"SHA-256 digest", "installer_crc = " + Quoted(sha), "", 0, 0},
        {"wrong MD5", "installer_crc = " + Quoted(std::string(32, '0')), "", -1, 3},
        {"wrong SHA-256", "installer_crc = " + Quoted(std::string(64, 'a')), "", -1, 3},
        {"digest of another form", "installer_crc = " + Quoted(md5.substr(0, 31)), "", -1, 3},
        {"unsigned",
         "downloadpath = 'unsigned/', installer_crc = " +
             Quoted(Digest(ReadFile(kData + "installer-unsigned.exe"), EVP_md5())),
         "", -1, 3},
        {"altered after signing",
         "downloadpath = 'altered/', installer_crc = " + Quoted(Digest(altered, EVP_md5())), "", -1, 3},
        {"signed by another publisher", "", "Someone Else", -1, 3},
        {"build number differs", "version_downloaded = " + std::to_string(kVersion101 | uint64_t(5) << 48),
         "", -1, 3},
        {"no version block",
         "downloadpath = 'noversion/', installer_crc = " + Quoted(Digest(noVersion, EVP_md5())), "", -1, 3},
        {"not downloaded", "downloadpath = '', downloadname = ''", "", -1, 1},
        {"installer missing", "downloadname = 'absent.exe'", "", -1, 2},
        {"host not installed", "appmetadata = " + Quoted(Metadata("16")), "", -1, 6},
        {"host not found by a broken text", "appmetadata = '[meta1]'", "", -1, 6},
    };
    TServiceSettings& settings = fHost.Module<TServiceSettings>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fHost.Exec("DELETE FROM plugins WHERE id = 100");
        AddRow(100, "host_1_0_1/", "setup.exe", md5, kVersion101, Metadata("17"));
        if (!c.set.empty()) fHost.Exec("UPDATE plugins SET " + c.set + " WHERE id = 100");
        settings.Settings().WriteString(TPluginManager::kPublisherSection, TPluginManager::kPublisherKey,
                                        c.publisher.empty() ? TPluginManager::kDefaultPublisher
                                                            : c.publisher);
        EXPECT_EQ(Manager().InstallPlugin(100), c.result);
        EXPECT_EQ(Field("statuscode"), std::to_string(c.status));
        EXPECT_EQ(Field("installed"), c.result == 0 ? "Y" : "N");
        EXPECT_EQ(RunArgs().empty(), c.result != 0);
    }
}

TEST_F(PluginManagerTest, InstallerOutcomesAndAHangingInstallerEndWithStatus4) {
    ASSERT_TRUE(Start());
    WriteStub("exit 3");
    EXPECT_EQ(Manager().InstallPlugin(100), 3);
    EXPECT_EQ(Field("statuscode"), "4");
    EXPECT_EQ(Field("installed"), "N");

    TPluginManager::SetRunTimeLimit(300);
    WriteStub("exec sleep 60");
    EXPECT_EQ(Manager().InstallPlugin(100), TPluginManager::kStillActive);
    EXPECT_EQ(Field("statuscode"), "4");
    EXPECT_FALSE(platform::ProcessExists(fStarted)); // ended and reaped

    TPluginManager::SetProgramStarter(
        [](const std::string&, const std::vector<std::string>&, int&) { return 2; });
    EXPECT_EQ(Manager().InstallPlugin(100), -1);
    EXPECT_EQ(Field("statuscode"), "4");
}

TEST_F(PluginManagerTest, UnknownPluginStopsAfterTheFirstAnnouncedStatus) {
    ASSERT_TRUE(Start());
    fBroadcasts.fCount = 0;
    EXPECT_EQ(Manager().InstallPlugin(999), -1);
    EXPECT_EQ(Manager().UnInstallPlugin(999), -1);
    EXPECT_EQ(fBroadcasts.fCount.load(), 2);
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM plugins WHERE id = 999"), "0");
}

TEST_F(PluginManagerTest, UninstallRunsOnlyAVerifiedUninstaller) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(Manager().InstallPlugin(100), 0);
    RunArgs();
    const std::string uninstaller = config::PluginsFolder() + "host_1_0_1/unins000.exe";

    // Missing: an update stops there and installs nothing.
    EXPECT_EQ(Manager().UpdatePlugin(100), -1);
    EXPECT_EQ(Field("statuscode"), "8");
    EXPECT_EQ(RunArgs(), "");

    WriteFile(uninstaller, ReadFile(kData + "installer-unsigned.exe"));
    EXPECT_EQ(Manager().UnInstallPlugin(100), -1);
    EXPECT_EQ(Field("statuscode"), "5");
    EXPECT_EQ(Field("installed"), "Y");
    EXPECT_EQ(RunArgs(), "");

    WriteFile(uninstaller, fInstaller);
    EXPECT_EQ(Manager().UnInstallPlugin(100), 0);
    EXPECT_EQ(RunArgs(), uninstaller + "\n/SP-\n/VERYSILENT\n/NORESTART\n/SUPPRESSMSGBOXES\n");
    EXPECT_EQ(Field("installed"), "N");
    EXPECT_EQ(Field("installpath"), "");
    EXPECT_EQ(Field("uninstallpath"), "");
    EXPECT_EQ(Field("version_installed"), "0");
    EXPECT_EQ(Field("statuscode"), "0");
}

TEST_F(PluginManagerTest, RunningHostBlocksInstallAndUninstall) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(Manager().InstallPlugin(100), 0);
    WriteFile(config::PluginsFolder() + "host_1_0_1/unins000.exe", fInstaller);
    RunArgs();
    // A program whose file is named as the host's program.
    const std::string running = fHost.Root() + "/bin/" + fHostName;
    std::filesystem::create_directories(fHost.Root() + "/bin");
    std::filesystem::copy_file("/bin/sleep", running);
    int pid = 0;
    ASSERT_EQ(platform::StartProcess(running, {"60"}, pid), 0);
    EXPECT_EQ(Manager().UnInstallPlugin(100), -1);
    EXPECT_EQ(Field("statuscode"), "7");
    EXPECT_EQ(Manager().InstallPlugin(100), -1);
    EXPECT_EQ(Field("statuscode"), "7");
    EXPECT_EQ(RunArgs(), "");
    platform::TerminateProcess(pid, true);
    int code = 0;
    platform::WaitForProcess(pid, -1, code);
}

TEST_F(PluginManagerTest, StartResetsInterruptedOperationsAndFollowsThePluginFiles) {
    // 100: interrupted install. 101: recorded installed, its file gone, a verified uninstaller.
    // 102: installed by hand into the host's plug-in folder. 103: seeded text that finds no host.
    fHost.Exec("UPDATE plugins SET statuscode = 9 WHERE id = 100");
    AddRow(101, "gone_1_0_1/", "setup.exe", "", kVersion101, Metadata("17"));
    fHost.Exec("UPDATE plugins SET installed = 'Y', installpath = '/absent/gone.plg', statuscode = 10, "
               "uninstallpath = 'gone_1_0_1/unins000.exe' WHERE id = 101");
    WriteFile(config::PluginsFolder() + "gone_1_0_1/unins000.exe", fInstaller);
    std::string handMeta = Metadata("17");
    handMeta.replace(handMeta.find("corvane.plg"), 11, "hand.plg");
    AddRow(102, "hand_1_0_1/", "setup.exe", "", kVersion101, handMeta);
    WriteFile(fHostFolder + "Plug-Ins/hand.plg", ReadFile(kData + "plugin.dll")); // version 1.0.2.5
    AddRow(103, "p/", "setup.exe", "", kVersion101, "[meta1]#13#10type=registry#13#10[metainfo]");

    ASSERT_TRUE(Start());
    EXPECT_EQ(Field("statuscode", 100), "0");
    EXPECT_EQ(Field("installed", 100), "N");
    EXPECT_EQ(Field("appavailable", 100), "Y");

    EXPECT_EQ(Field("installed", 101), "N");
    EXPECT_EQ(Field("installpath", 101), "");
    EXPECT_EQ(Field("statuscode", 101), "0");
    EXPECT_EQ(RunArgs(), config::PluginsFolder() + "gone_1_0_1/unins000.exe\n/SP-\n/VERYSILENT\n/NORESTART\n"
                                                   "/SUPPRESSMSGBOXES\n");

    EXPECT_EQ(Field("installed", 102), "Y");
    EXPECT_EQ(Field("installpath", 102), fHostFolder + "Plug-Ins/hand.plg");
    EXPECT_EQ(Field("version_installed", 102), std::to_string(uint64_t(1) | uint64_t(2) << 32));
    EXPECT_EQ(Field("uninstallpath", 102), "hand_1_0_2/unins000.exe");

    EXPECT_EQ(Field("appavailable", 103), "N");
    EXPECT_EQ(Field("appinstallpath", 103), "");
}

TEST_F(PluginManagerTest, OperationsCutShortByAStopReadZeroAfterARestart) {
    AddRow(101, "other_1_0_1/", "setup.exe", "", kVersion101, Metadata("17"));
    ASSERT_TRUE(Start());
    fHost.Exec("UPDATE plugins SET statuscode = 9 WHERE id = 100");
    fHost.Exec("UPDATE plugins SET statuscode = 10 WHERE id = 101");
    fHost.Exec("UPDATE plugins SET statuscode = 4 WHERE id = 1");
    fHost.Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Field("statuscode", 100), "0");
    EXPECT_EQ(Field("statuscode", 101), "0");
    EXPECT_EQ(Field("statuscode", 1), "4"); // an outcome stays
}

TEST_F(PluginManagerTest, UnverifiedUninstallerIsNotRunAtStart) {
    AddRow(101, "gone_1_0_1/", "setup.exe", "", kVersion101, Metadata("17"));
    fHost.Exec("UPDATE plugins SET installed = 'Y', installpath = '/absent/gone.plg', "
               "uninstallpath = 'gone_1_0_1/unins000.exe' WHERE id = 101");
    WriteFile(config::PluginsFolder() + "gone_1_0_1/unins000.exe",
              ReadFile(kData + "installer-unsigned.exe"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(RunArgs(), "");
    EXPECT_EQ(Field("installed", 101), "N");
    EXPECT_EQ(Field("statuscode", 101), "0");
}

TEST(PluginManagerNoHost, SeededRowsFindNoHostAndOfferNothing) {
    TTestServiceHost host;
    host.AddModule<TServiceSettings>();
    host.AddModule<TChangeNotifier>();
    host.AddModule<TPluginManager>();
    std::string error;
    ASSERT_TRUE(host.Start(&error)) << error;
    ASSERT_NE(host.Scalar("SELECT COUNT(*) FROM plugins"), "0");
    EXPECT_EQ(host.Scalar("SELECT COUNT(*) FROM plugins WHERE appavailable <> 'N' OR installed <> 'N'"), "0");
    std::unique_ptr<TDBResultSet> rows = host.Module<TPluginManager>().ListEntries();
    EXPECT_EQ(rows->ColumnCount(), 24);
    EXPECT_EQ(rows->GetColumnName(17), "appmetadata");
    // Nothing is downloaded: an install stops before any check.
    EXPECT_EQ(host.Module<TPluginManager>().InstallPlugin(1), -1);
    EXPECT_EQ(host.Scalar("SELECT statuscode FROM plugins WHERE id = 1"), "2");
}

TEST(PluginManagerVersions, VersionTextHasTheThreeLowerParts) {
    EXPECT_EQ(TPluginManager::VersionText(kVersion101), "1_0_1");
    EXPECT_EQ(TPluginManager::VersionText(uint64_t(7) | uint64_t(3) << 16 | uint64_t(65535) << 32 |
                                          uint64_t(9) << 48),
              "7_3_65535");
}

namespace {

mode_t FolderMode(std::string aFolder) {
    while (aFolder.size() > 1 && aFolder.back() == '/')
        aFolder.pop_back();
    struct stat info {};
    EXPECT_EQ(stat(aFolder.c_str(), &info), 0) << aFolder;
    EXPECT_EQ(info.st_uid, geteuid());
    return info.st_mode & 07777;
}

TEST_F(PluginManagerTest, StartLeavesThePluginsFolderWritableOnlyByTheServicesAccount) {
    const std::string folder = config::PluginsFolder();
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(FolderMode(folder), mode_t(0755));

    // A folder that is gone is made again.
    fHost.Stop();
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(Start());
    EXPECT_EQ(FolderMode(folder) & 0022, mode_t(0));
}

} // namespace
