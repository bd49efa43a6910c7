// The client object and the start-up machine against the real corvane in a process of its own:
// the program reaches the point where its main window opens, with its modules loaded.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "foundation/mainthread.h"
#include "platform/service.h"
#include "platform/sync.h"
#include "service/nodes/testing/testclient.h"
#include "service/protocol/protocolconstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace app;
using namespace std::chrono_literals;

namespace {

bool WaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs) {
    for (int waited = 0; waited < aTimeoutMs; waited += 10) {
        if (aCondition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return aCondition();
}

class RealService : public ::testing::Test {
protected:
    void SetUp() override {
        char root[] = "/tmp/corvane-lettrix-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        fRoot = root;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        std::string error;
        ASSERT_TRUE(
            platform::InstallService({"VQkdx", "Corvane", CORVANE_PROGRAM, platform::sstDemand}, error))
            << error;
        ASSERT_TRUE(platform::StartServiceProcess("VQkdx", error)) << error;
        ASSERT_TRUE(
            WaitUntil([] { return platform::QueryServiceState("VQkdx") == platform::svsRunning; }, 60000));
        ASSERT_TRUE(WaitUntil(
            [] { return service::testing::TTestClient().Connect(service::kServicePipeName, 2000); }, 60000));
    }
    void TearDown() override {
        std::string error;
        platform::ControlServiceProcess("VQkdx", false, error);
        EXPECT_TRUE(
            WaitUntil([] { return platform::QueryServiceState("VQkdx") == platform::svsStopped; }, 60000));
        std::error_code ignored;
        std::filesystem::remove_all(fRoot, ignored);
    }
    std::string fRoot;
};

TEST_F(RealService, TheStarterConnectsLoadsTheSettingsAndOpensTheMainWindow) {
    if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    RegisterLettrixVersionInfo();
    std::vector<std::pair<std::string, TStarterStatus>> reports;
    {
        TLettrixClient client;
        TLettrixStarter starter(client, nullptr);
        starter.OnStatus = [&](const std::string& aMsg, TStarterStatus aStatus) {
            reports.push_back({aMsg, aStatus});
        };
        starter.Start();
        // The timer's work as the program's event loop would do it, serving synchronised calls.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && reports.back().second != ssInvalidStep &&
               reports.back().second != ssFail && reports.back().second != ssOops) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<uint32_t>(starter.Interval(), 50)));
            foundation::TMainThread::CheckSynchronize();
            starter.Timer();
        }
        ASSERT_EQ(reports.back().second, ssInvalidStep) << reports.back().first;
        EXPECT_EQ(client.Status(), csReadyToRock);
        EXPECT_TRUE(client.Settings().SettingsLoaded());
        client.Settings().WriteInteger("lettrix", "runs", 1);
        EXPECT_EQ(client.Settings().ReadInteger("lettrix", "runs", 0), 1);
        client.Disconnect();
        EXPECT_EQ(client.Status(), csDisconnected);
    }
    bool found = false;
    for (const auto& r : reports)
        found = found || (r.first == "Starting Lettrix..." && r.second == ssOk);
    EXPECT_TRUE(found);
    SetLogSink(nullptr);
}

} // namespace
