// The font operator inside a running service: a session client over the pipe, the vault's
// copies, the registry layer and the change broadcast.
#include "service/db/dbrespathsql.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/operatornode.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/tests/operpackets.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/changenotification.h"
#include "service/payloads/remotefontop.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "foundation/serialization.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace service;
using namespace service::testing;
using namespace operpackets;

namespace {

std::vector<std::string> FontValues() {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    std::vector<std::string> out;
    if (!reg.OpenKey(std::string("\\") + kFontsRegKey, false)) return out;
    std::vector<std::string> names;
    reg.GetValueNames(names);
    for (const auto& n : names)
        out.push_back(n + "=" + reg.ReadString(n).value_or("?"));
    return out;
}

int32_t U32(const std::string& aBytes, size_t aOffset) {
    int32_t v;
    std::memcpy(&v, aBytes.data() + aOffset, 4);
    return v;
}

class FontOperatorServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TFontOperator>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TPipeFontOperator>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        fA = AddFont(1, "Alpha");
        fB = AddFont(2, "Beta");
    }
    int AddFont(int aCollection, const std::string& aName) {
        std::string bytes = "font file of " + aName;
        int32_t vault =
            fHost.Module<TResourceManager>().AddResource(bytes.data(), nullptr, uint32_t(bytes.size()), 0);
        fHost.Exec("INSERT INTO fonts(collection_id, vault_id) VALUES(" + std::to_string(aCollection) + ", " +
                   std::to_string(vault) + ")");
        int id = std::stoi(fHost.Scalar("SELECT last_insert_rowid()"));
        fHost.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1) VALUES(" +
                   std::to_string(id) + ", 1, '" + aName + "', 'sig')");
        return id;
    }
    // Registers a session client that answers every load step.
    void StartSession(TTestClient& aClient) {
        ASSERT_TRUE(aClient.Connect(fHost.PipeName()));
        aClient.Send("OPER", "SLOD");
        ASSERT_TRUE(aClient.WaitFor("OPER", "SLOD"));
        fSessionThread = std::thread([this, &aClient] {
            while (!fStop) {
                if (auto step = aClient.WaitFor("OPER", "QLOD", 100))
                    aClient.Send("OPER", "QLOD", Answer(step->Payload));
            }
        });
    }
    void TearDown() override {
        fStop = true;
        if (fSessionThread.joinable()) fSessionThread.join();
    }

    TTestServiceHost fHost;
    int fA = 0, fB = 0;
    // The session client outlives the test body: its thread is stopped only in TearDown.
    TTestClient fSession;
    std::atomic<bool> fStop{false};
    std::thread fSessionThread;
};

TEST_F(FontOperatorServiceTest, PerfInstallsThroughTheSessionClientAndBroadcasts) {
    StartSession(fSession);
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("CNOT", "REGN");
    // REGN has no reply: the node now lists the connection.
    auto& notifier = dynamic_cast<TPipeChangeNotifierNode&>(*fHost.Node(MakeTag("CNOT")));
    for (int i = 0; i < 1000 && notifier.RegisteredSockets().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(notifier.RegisteredSockets().empty());
    client.Send("OPER", "PERF", PerfIds(41, foInstall, {fA, fB}));
    auto perd = client.WaitFor("OPER", "PERD", 20000);
    ASSERT_TRUE(perd);
    EXPECT_EQ(U32(perd->Payload, 0), 41);
    EXPECT_EQ(U32(perd->Payload, 4), int32_t(ifsSucceeded));
    auto values = FontValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].substr(0, values[0].find('=')), "Alpha (TrueType)");
    EXPECT_EQ(values[0].find('/'), std::string::npos); // a bare file name in the Fonts folder
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_installed"), "2");
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_loaded"), "2");
    bool installedLoaded = false;
    while (auto change = client.WaitFor("CNOT", "UCHG", 2000)) {
        TChangeNotificationList list;
        list.DeSerialize(change->Payload);
        for (size_t i = 0; i < list.Count(); ++i)
            if (list[i].Field() == nfInstalledLoaded && list[i].FontId() == fA) installedLoaded = true;
        if (installedLoaded) break;
    }
    EXPECT_TRUE(installedLoaded);
}

TEST_F(FontOperatorServiceTest, PerfWithoutASessionClientEndsWithNoClientAvailable) {
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("OPER", "PERF", PerfIds(42, foInstall, {fA, fB}));
    auto perd = client.WaitFor("OPER", "PERD", 20000);
    ASSERT_TRUE(perd);
    EXPECT_EQ(U32(perd->Payload, 4), int32_t(ifsNoClientAvailable));
    EXPECT_TRUE(FontValues().empty());
}

TEST_F(FontOperatorServiceTest, TwoPerfsSentBackToBackFinishInOrder) {
    StartSession(fSession);
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("OPER", "PERF", PerfIds(1, foInstall, {fA}));
    client.Send("OPER", "PERF", PerfIds(2, foInstall, {fB}));
    auto first = client.WaitFor("OPER", "PERD", 20000);
    auto second = client.WaitFor("OPER", "PERD", 20000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(U32(first->Payload, 0), 1);
    EXPECT_EQ(U32(second->Payload, 0), 2);
    EXPECT_EQ(U32(second->Payload, 4), int32_t(ifsSucceeded));
}

TEST_F(FontOperatorServiceTest, PerfMoveWritesTheStoredCopyThroughTheSessionAndRecordsIt) {
    TDBResPathSQL tree(fHost.DB());
    int64_t parent = 0;
    bool created = false;
    const std::string source = fHost.Root() + "/source/", target = fHost.Root() + "/target/";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(target);
    const std::string sourceId = std::to_string(tree.MakeFullPath(source, parent, created));
    const std::string targetId = std::to_string(tree.MakeFullPath(target, parent, created));
    std::ofstream(source + "alpha.ttf") << "on disk";
    fHost.Exec(
        "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, file_extension, "
        "file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(1, 's', 0, 0, 'alpha', "
        "'.ttf', 'ALPHA.TTF', " +
        sourceId + ", 7, 5, 5)");
    fHost.Exec("INSERT INTO groups(id, tree_l, tree_r, name, resource_paths_id) VALUES(1, 1, 2, 's', " +
               sourceId + "), (2, 3, 4, 't', " + targetId + ")");
    fHost.Exec("INSERT INTO groups_fonts(group_id, font_id) VALUES(1, " + std::to_string(fA) + ")");

    // The session writes the bytes it is handed where it is told.
    TTestClient& session = fSession;
    ASSERT_TRUE(session.Connect(fHost.PipeName()));
    session.Send("OPER", "SLOD");
    ASSERT_TRUE(session.WaitFor("OPER", "SLOD"));
    fSessionThread = std::thread([this, &session] {
        while (!fStop) {
            auto step = session.WaitFor("OPER", "QSAV", 100);
            if (!step) continue;
            uint32_t length;
            std::memcpy(&length, step->Payload.data() + 4, 4);
            TRemoteFontOpList list;
            EXPECT_TRUE(list.DeSerialize(step->Payload.data() + 8, length));
            for (auto& item : list) {
                std::ofstream(item->fPath1, std::ios::binary) << item->fBlob1;
                // The answer carries no bytes back, so it does not claim the stream part.
                item->fStatus = ifsProcessing;
                item->fOpFlags = TFontOperationFlags(item->fOpFlags & ~fifSaveResource);
            }
            std::string body = list.Serialize();
            uint32_t size = uint32_t(body.size());
            std::string answer = step->Payload.substr(0, 4);
            answer.append(reinterpret_cast<const char*>(&size), 4);
            session.Send("OPER", "QSAV", answer + body + '\0');
        }
    });
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("OPER", "PERF", PerfIds(51, foMoveFonts, {fA, 1, 2}, itGroupsAndFonts));
    auto perd = client.WaitFor("OPER", "PERD", 20000);
    ASSERT_TRUE(perd);
    EXPECT_EQ(U32(perd->Payload, 4), int32_t(ifsSucceeded));
    EXPECT_FALSE(std::filesystem::exists(source + "alpha.ttf"));
    std::ifstream moved(target + "alpha.ttf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "font file of Alpha");
    EXPECT_EQ(fHost.Scalar("SELECT group_concat(file_path_id || ':' || file_full_name) FROM resources WHERE "
                           "collection_id = 1 AND available = 'Y'"),
              targetId + ":ALPHA.TTF");
    EXPECT_EQ(fHost.Scalar("SELECT group_concat(group_id) FROM groups_fonts"), "2");
}

} // namespace
