#include "hostfixture.h"

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/system.h"
#include "service/host/vqkdx.h"

#include <fstream>

using namespace hosttest;

namespace {
std::string EventLog() {
    std::ifstream in(platform::ServiceEventLogPath(kServiceName));
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST_F(HostTest, StopThenShutdownStopsTheInstanceOnce) {
    TCorvaneInstance instance;
    TVQkdx service([&]() -> TCorvaneInstance& { return instance; });
    EXPECT_FALSE(service.PauseAllowed());
    bool started = false;
    service.ServiceStart(started);
    EXPECT_TRUE(started);
    ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
    bool stopped = false;
    service.ServiceStop(stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(service.Instance(), nullptr);
    service.ServiceShutdown();
    stopped = false;
    service.ServiceStop(stopped);
    EXPECT_TRUE(stopped);
    auto lines = EchoLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "out:-- Stopping service"), 1);
}

TEST_F(HostTest, FailedStartIsRecordedAsAFailureAndRaisedAgain) {
    TCorvaneInstance first;
    first.StartService();
    TCorvaneInstance second;
    TVQkdx service([&]() -> TCorvaneInstance& { return second; });
    service.SetFailedStartPause(0);
    bool started = false;
    EXPECT_THROW(service.ServiceStart(started), ECorvaneException);
    EXPECT_FALSE(started);
    EXPECT_NE(EventLog().find(
                  " ERROR The Corvane failed to start. Error: Start: Another service is already running"),
              std::string::npos)
        << EventLog();
    EXPECT_TRUE(first.IsRunning());
    first.StopService();
}

TEST_F(HostTest, InstallHooksWriteDescriptionAndEventSourceAndUninstallRemovesTheSource) {
    std::string error;
    ASSERT_TRUE(platform::InstallService({kServiceName, kServiceDisplayName, "/x/corvane"}, error)) << error;
    TVQkdx service;
    service.ServiceAfterInstall();
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\VQkdx"));
    EXPECT_EQ(reg.ReadString("Description"), std::optional<std::string>(kServiceDescription));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
    EXPECT_EQ(reg.ReadInteger("TypesSupported"), std::optional<int32_t>(7));
    EXPECT_EQ(reg.ReadString("EventMessageFile"),
              std::optional<std::string>(platform::ShellFolderPath(platform::TShellFolder::System) +
                                         "vqglyphrane.dll"));
    EXPECT_NE(EventLog().find(" SUCCESS The Corvane is installed."), std::string::npos);

    service.ServiceAfterUninstall();
    EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
    EXPECT_NE(EventLog().find("The Corvane is uninstalled."), std::string::npos);
}

TEST_F(HostTest, DescriptionIsSkippedWhenTheServiceKeyIsMissing) {
    TVQkdx service;
    service.ServiceAfterInstall();
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\VQkdx"));
    EXPECT_TRUE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\VQkdx"));
}
