/*
 * Tests the plug-in manager's pipe node with an installation that the test can hold open. The
 * fixture prepares a host program, a registry entry, an installer and a plug-in row that fit
 * together, and replaces the starting of programs with a shell script that waits for a file. A
 * test sends INST, watches the status in the database and through LIST, then creates the file to
 * let the script end. Two further tests call the node directly, for refused packets and for the
 * rule on who may run installers.
 */
#include "service/nodes/pluginmanagernode.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/signing.h"
#include "service/db/config.h"
#include "service/db/serialization.h"
#include "service/db/virtualset.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace service;
using namespace service::testing;

namespace {

// The plug-in fixtures live beside the plug-in manager's own tests.
const std::string kData =
    std::filesystem::path(CORVANE_TEST_DATA).parent_path().parent_path().parent_path().string() +
    "/library/tests/data/plugins/";

// A file that cannot be opened gives an empty string and no error, so a caller that needs the
// contents has to check for that.
std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Creates the missing folders first. The stream is a temporary that closes at the end of its
// statement, so the bytes are written out when the function returns.
void WriteFile(const std::string& aPath, const std::string& aBytes) {
    std::filesystem::create_directories(std::filesystem::path(aPath).parent_path());
    std::ofstream(aPath, std::ios::binary) << aBytes;
}
// Gives lowercase hex, the high half of a byte first: 0xA7 becomes "a7", and the 16 bytes of an
// MD5 become 32 digits.
std::string Md5(const std::string& aBytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(aBytes.data(), aBytes.size(), out, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[out[i] >> 4];
        hex += kHex[out[i] & 15];
    }
    return hex;
}
std::string U32(uint32_t aValue) {
    return std::string(reinterpret_cast<const char*>(&aValue), 4);
}
// Twelve bytes: request id, the length 4, and the plug-in id that this length covers.
std::string PluginRequest(uint32_t aRequestId, uint32_t aPluginId) {
    return U32(aRequestId) + U32(4) + U32(aPluginId);
}

// A service with the plug-in manager and the change notifier on the pipe, one plug-in row whose
// host is installed and whose signed installer is downloaded, and a stand-in installer that
// waits until the test lets it finish.
class PluginManagerNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetSigningTrustFile(kData + "root.pem");
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TPluginManager>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXPluginManagerNode>();
        std::string error;
        // The databases are created ahead of Start, so that the plug-in row, the files and the
        // program starter are in place when the service begins to run.
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;

        // The process id in the name gives test programs running at the same time different host
        // paths.
        const std::string hostExe = fHost.Root() + "/apps/Host/Host" + std::to_string(getpid()) + ".exe";
        WriteFile(hostExe, ReadFile(kData + "host.exe"));
        platform::TRegistry machine(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("\\Software\\Host", true));
        // The empty name stands for the key's default value, which is what the readdefaultvalue
        // action in the metadata below reads to find the host.
        ASSERT_TRUE(machine.WriteString("", hostExe));
        const std::string installer = ReadFile(kData + "installer.exe");
        ASSERT_FALSE(installer.empty());
        // Folder and file name must agree with downloadpath and downloadname in the row below, and
        // the bytes with its installer_crc.
        WriteFile(config::PluginsFolder() + "p_1_0_1/setup.exe", installer);
        // Section h reads the host's path from the registry; the metainfo section then refers to
        // it as %h.value%, once whole and once reduced to its folder for the place of the plug-in.
        const std::string meta =
            "[h]\ntype=registry\nkey=HKEY_LOCAL_MACHINE\\Software\\Host\n"
            "action=readdefaultvalue\n[metainfo]\ntype=info\napp_install_path=%h.value%\n"
            "plg_install_path=%h.value.^extractfilepath%\nplg_install_name=p.plg\n";
        fHost.Exec(
            "INSERT INTO plugins (id, name, description, shortname, author, icon, version_installed, "
            "version_internet, version_downloaded, downloadpath, downloadname, installed, installpath, "
            "installer_crc, uninstallpath, kdxclientid, kdxclientguid, appmetadata, appavailable, "
            "appinstallpath, statuscode, statusdate) VALUES (100, 'Test', 'Test', 'T', 'Test', 'plugin', 0, "
            "0, 4294967297, 'p_1_0_1/', 'setup.exe', 'N', '', '" +
            Md5(installer) + "', '', 'IDPL', '{0}', '" + meta + "', 'N', '', 0, 0)");

        fStub = fHost.Root() + "/stub.sh";
        fGo = fHost.Root() + "/go";
        // The script writes its arguments to a file, one on a line, then looks for the go file
        // every 20 ms and exits with 0 once it exists. Until then the installation counts as
        // running.
        WriteFile(fStub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fHost.Root() + "/args'\nwhile [ ! -e '" +
                             fGo + "' ]; do sleep 0.02; done\nexit 0\n");
        chmod(fStub.c_str(), 0700);
        // The script runs in place of the requested program, whose path is kept at the head of the
        // arguments. The function captures the fixture, so it must not stay set after the fixture
        // is gone.
        TPluginManager::SetProgramStarter(
            [this](const std::string& aProgram, const std::vector<std::string>& aArgs, int& aPid) {
                std::vector<std::string> args{aProgram};
                args.insert(args.end(), aArgs.begin(), aArgs.end());
                return platform::StartProcess(fStub, args, aPid);
            });
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    void TearDown() override {
        // The go file comes first, so that a script still waiting can end before the host is
        // stopped. The starter is cleared only after the stop, when the service no longer needs
        // it; the trust file is reset so that later tests do not inherit it.
        WriteFile(fGo, "");
        fClient.Disconnect();
        fHost.Stop();
        TPluginManager::SetProgramStarter({});
        platform::SetSigningTrustFile("");
    }
    // The status of plug-in 100 in a LIST reply, which must echo aRequestId.
    std::string ListedStatus(uint32_t aRequestId) {
        fClient.Send("PMGR", "LIST", U32(aRequestId) + U32(0));
        TVirtualResultSet rows;
        if (std::string error = fClient.WaitForGrid("PMGR", "LIST", aRequestId, rows); !error.empty())
            return error;
        EXPECT_EQ(rows.ColumnCount(), 24);
        TDBRow* row = nullptr;
        // The columns are found by name, so the test does not depend on their order in the
        // 24-column grid.
        const int cId = rows.GetColumnIndex("id"), cStatus = rows.GetColumnIndex("statuscode");
        while (rows.FetchRow(row))
            if (row->GetFieldByIndex(cId)->GetAsInteger() == 100)
                return std::to_string(row->GetFieldByIndex(cStatus)->GetAsInteger());
        return "no row";
    }
    // Asks the database and not the node, so waiting for a status sends no extra LIST requests.
    // Gives up after about five seconds.
    bool WaitForStatus(const std::string& aStatus) {
        for (int i = 0; i < 1000; ++i) {
            if (fHost.Scalar("SELECT statuscode FROM plugins WHERE id = 100") == aStatus) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
    std::string fStub, fGo;
};

} // namespace

TEST_F(PluginManagerNodeTest, InstallIsAnnouncedNotAnsweredAndListShowsItWhileItRuns) {
    fClient.Send("CNOT", "REGN");
    auto* notifier = dynamic_cast<TPipeChangeNotifierNode*>(fHost.Node(MakeTag("CNOT")));
    ASSERT_NE(notifier, nullptr);
    for (int i = 0; i < 1000 && notifier->RegisteredSockets().empty(); ++i) // REGN has no reply
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ListedStatus(7), "0");
    fClient.Send("PMGR", "INST", PluginRequest(8, 100));
    // The script cannot finish before the go file exists, so status 9 stays for as long as the
    // test needs it.
    ASSERT_TRUE(WaitForStatus("9")) << fHost.Scalar("SELECT statuscode FROM plugins WHERE id = 100");
    EXPECT_EQ(ListedStatus(9), "9"); // another worker answers while the installer runs
    WriteFile(fGo, "");
    // Status 0 was also the value before the request. It means a finished installation only
    // because 9 has been seen in between.
    ASSERT_TRUE(WaitForStatus("0"));
    EXPECT_TRUE(fClient.WaitFor("CNOT", "PMCH"));
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM plugins WHERE id = 100"), "Y");
    EXPECT_EQ(ListedStatus(10), "0");
    EXPECT_EQ(fClient.Count("PMGR", "INST"), 0u);
    // The script ends an argument with a line break, so including it in the search rules out a
    // longer option that merely starts the same way.
    EXPECT_TRUE(ReadFile(fHost.Root() + "/args").find("/VERYSILENT\n") != std::string::npos);
}

TEST_F(PluginManagerNodeTest, ShortRequestsAreRefusedWithTheirMessages) {
    TVQKDXCommandNode* node = fHost.Node(MakeTag("PMGR"));
    ASSERT_NE(node, nullptr);
    struct Case {
        uint32_t tag;
        uint32_t size;
        const char* message;
    } cases[] = {
        {MakeTag("LIST"), 3,
         "TVQKDXPluginManagerNode.HandleList: Invalid packet size, expecting atleast 4 bytes"},
        {MakeTag("INST"), 11,
         "TVQKDXPluginManagerNode.HandleInstall: Invalid packet size, expecting atleast 4 bytes"},
        {MakeTag("UNST"), 8,
         "TVQKDXPluginManagerNode.HandleUninstall: Invalid packet size, expecting atleast 4 bytes"},
        {MakeTag("UPDT"), 0,
         "TVQKDXPluginManagerNode.HandleUpdate: Invalid packet size, expecting atleast 4 bytes"},
    };
    for (const Case& c : cases) {
        // The reference takes over the newly created packet and releases it at the end of the
        // round, also when the node throws.
        TManagedRef<TVQKDXCommand> packet = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(c.size));
        // A packet of size 0 has no data to clear.
        if (c.size) std::memset(packet->Data(), 0, c.size);
        packet->SetCommandSig(c.tag);
        try {
            // Called directly on the test's own thread, because the refusal is an exception that
            // can only be caught and compared here; a pipe client would not see it.
            node->RecvCommand(packet.get());
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const foundation::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(fHost.Scalar("SELECT statuscode FROM plugins WHERE id = 100"), "0");
}

TEST(PluginManagerNodeRights, OnlyTheServicesUserOrRootRunInstallers) {
    auto peer = [](uid_t aUid, bool aValid = true) {
        platform::TPeerCredentials p;
        p.Uid = aUid;
        p.Valid = aValid;
        return p;
    };
    struct Case {
        platform::TPeerCredentials peer;
        // The last case has user id 0 but invalid credentials and is refused: the id counts only
        // when the credentials are valid. The service's own user is 1000 here, so 1001 is a
        // stranger.
        bool allowed;
    } cases[] = {{peer(1000), true}, {peer(0), true}, {peer(1001), false}, {peer(0, false), false}};
    for (const Case& c : cases)
        EXPECT_EQ(TVQKDXPluginManagerNode::MayRunInstallers(c.peer, 1000), c.allowed) << c.peer.Uid;
}
