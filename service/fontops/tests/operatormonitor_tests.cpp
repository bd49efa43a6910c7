// The font operator and the font status monitor in one service: the monitor sleeps through the
// operator's registry writes and agrees with what the operator recorded.
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/operatornode.h"
#include "service/fontops/statusmonitornode.h"
#include "service/fontops/tests/operpackets.h"
#include "service/host/settings.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/remotefontop.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace service;
using namespace service::testing;
using namespace operpackets;

namespace {

TEST(OperatorWithMonitorTest, InstallByTheOperatorStaysInstalledAndAsksTheSessionToBroadcast) {
    TTestServiceHost host;
    host.AddModule<TServiceSettings>();
    host.AddModule<TResourceVault>();
    host.AddModule<TResourceManager>();
    host.AddModule<TCycleManager>();
    host.AddModule<TChangeNotifier>();
    host.AddModule<TFontStatusMonitor>();
    host.AddModule<TFontOperator>();
    host.AddNode<TPipeChangeNotifierNode>();
    host.AddNode<TPipeFontOperator>();
    host.AddNode<TVQKDXFontStatusMonitorNode>();
    std::string error;
    ASSERT_TRUE(host.Start(&error)) << error;
    std::string bytes = "font file of Alpha";
    int32_t vault =
        host.Module<TResourceManager>().AddResource(bytes.data(), nullptr, uint32_t(bytes.size()), 0);
    host.Exec("INSERT INTO fonts(collection_id, vault_id) VALUES(1, " + std::to_string(vault) + ")");
    int font = std::stoi(host.Scalar("SELECT last_insert_rowid()"));
    host.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1) VALUES(" +
              std::to_string(font) + ", 1, 'Alpha', 'sig')");

    TTestClient session;
    ASSERT_TRUE(session.Connect(host.PipeName()));
    session.Send("OPER", "SLOD");
    session.Send("FSMN", "SCHG");
    ASSERT_TRUE(session.WaitFor("OPER", "SLOD"));
    ASSERT_TRUE(session.WaitFor("FSMN", "SCHG"));
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        while (!stop)
            if (auto step = session.WaitFor("OPER", "QLOD", 100))
                session.Send("OPER", "QLOD", Answer(step->Payload));
    });
    TTestClient client;
    ASSERT_TRUE(client.Connect(host.PipeName()));
    uint32_t passes = host.Module<TFontStatusMonitor>().Installed().PassCount();
    client.Send("OPER", "PERF", PerfIds(5, foInstall, {font}));
    auto perd = client.WaitFor("OPER", "PERD", 20000);
    stop = true;
    answering.join();
    ASSERT_TRUE(perd);
    // The job's success reaches the session client as a broadcast request with the job's id.
    auto brdc = session.WaitFor("FSMN", "BRDC", 5000);
    ASSERT_TRUE(brdc);
    // The pool enabled the monitor again when it became idle, which ran a pass over the new value.
    const std::string entry =
        "SELECT valid FROM registry_fixer_data WHERE name = '[TTF_HKLM] Alpha (TrueType)'";
    for (int i = 0; i < 200 && host.Scalar(entry) != "Y"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(host.Scalar(entry), "Y");
    // The pass is counted once it has committed its rows.
    for (int i = 0; i < 200 && host.Module<TFontStatusMonitor>().Installed().PassCount() <= passes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_GT(host.Module<TFontStatusMonitor>().Installed().PassCount(), passes);
    EXPECT_TRUE(host.Module<TFontStatusMonitor>().Installed().Enabled());
    EXPECT_EQ(
        host.Scalar("SELECT count(*) > 0 FROM active_installed WHERE font_id = " + std::to_string(font)),
        "1");
}

} // namespace
