#include "clientlib/tests/support.h"

#include "clientlib/client.h"
#include "clientlib/services.h"

#include "foundation/synchronisation.h"
#include "foundation/testing/waituntil.h"
#include "platform/pipe.h"
#include "service/host/modules.h"
#include "service/protocol/namedpipes.h"

#include <atomic>

using namespace clientlib;
using namespace clienttest;

namespace {

// ---- Entry points without a service ----
class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override { ResetLibraryForTests(); }
    void TearDown() override {
        if (fClient) fClient->_Release();
        if (LibraryState() == TLibraryState::Initialized) FinalizeLibrary();
        ResetLibraryForTests();
    }
    TRecordingHost fHost;
    IVQKDXClient* fClient = nullptr;
};

TEST_F(EntryPoints, GetClientInterfaceAnswersByRecordAndClient) {
    TVQKDXAppInfo info = AppInfo();
    IVQKDXClient* out = reinterpret_cast<IVQKDXClient*>(1);
    for (uint32_t size : {166u, 168u, 0u}) {
        info.Size = size;
        EXPECT_EQ(GetClientInterface(&info, &fHost, &out), kClientBadArgument) << size;
        EXPECT_EQ(out, nullptr);
    }
    info.Size = kAppInfoSize;
    EXPECT_EQ(GetClientInterface(&info, nullptr, &out), kClientBadArgument) << "no callback interface";
    EXPECT_EQ(GetClientInterface(nullptr, nullptr, &out), kClientBadArgument) << "no record";

    ASSERT_EQ(GetClientInterface(&info, &fHost, &fClient), kClientCreated);
    EXPECT_EQ(fHost.Refs(), 1) << "the client holds the host's interface";
    EXPECT_EQ(GetClientInterface(&info, &fHost, &out), kClientExists);
    EXPECT_EQ(out, nullptr);

    fClient->_Release();
    fClient = nullptr;
    EXPECT_EQ(fHost.Refs(), 0);
    EXPECT_EQ(GetClientInterface(&info, &fHost, &fClient), kClientCreated) << "a new client after release";
}

TEST_F(EntryPoints, ProxyQueriesAndStartProxyLeaveTheLibraryUninitialised) {
    EXPECT_FALSE(IsProxyRunning());
    EXPECT_FALSE(IsProxyConnected());
    EXPECT_EQ(StartProxy(), 0);
    EXPECT_EQ(LibraryState(), TLibraryState::Loaded);

    platform::NamedMutex running;
    bool exists;
    ASSERT_EQ(running.Open(kProxyRunningMutex, 0600, exists, platform::TMutexScope::User), 0);
    EXPECT_TRUE(IsProxyRunning());
    EXPECT_FALSE(IsProxyConnected());
    EXPECT_EQ(LibraryState(), TLibraryState::Loaded);
}

TEST_F(EntryPoints, ServiceQueriesFollowTheControlManager) {
    EXPECT_FALSE(IsServiceInstalled());
    EXPECT_FALSE(IsServiceRunning());
    EXPECT_EQ(LibraryState(), TLibraryState::Initialized);
    InstallServiceRecord(false);
    EXPECT_TRUE(IsServiceInstalled());
    EXPECT_FALSE(IsServiceRunning()) << "installed and stopped";
    platform::ReportServiceStatus("VQkdx", platform::svsRunning);
    EXPECT_TRUE(IsServiceRunning());
    std::string error;
    platform::UninstallService("VQkdx", error);
}

TEST_F(EntryPoints, FinalizingTwiceOrBeforeUseReportsAndAFinalisedLibraryStartsAgainForTheNextClient) {
    FinalizeLibrary();
    EXPECT_EQ(LibraryState(), TLibraryState::Loaded) << "nothing to finalise yet";
    EXPECT_FALSE(IsServiceInstalled());
    FinalizeLibrary();
    EXPECT_EQ(LibraryState(), TLibraryState::Finalized);
    FinalizeLibrary();
    EXPECT_EQ(LibraryState(), TLibraryState::Finalized);
    TVQKDXAppInfo info = AppInfo();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(GetClientInterface(&info, &fHost, &fClient), kClientCreated) << round;
        EXPECT_EQ(LibraryState(), TLibraryState::Initialized);
        IInterface* intf = nullptr;
        EXPECT_TRUE(fClient->GetInterface(kSettingsGuid, &intf)) << "its units are registered again";
        if (intf) intf->_Release();
        fClient->_Release();
        fClient = nullptr;
        FinalizeLibrary();
        EXPECT_EQ(LibraryState(), TLibraryState::Finalized);
    }
}

TEST_F(EntryPoints, InterfacesByGuidExistOncePerClientAndOnlyWhenRegistered) {
    TVQKDXAppInfo info = AppInfo();
    ASSERT_EQ(GetClientInterface(&info, &fHost, &fClient), kClientCreated);
    const TGUID unknown = FeatureGuid("NOSUCHFEATURE");
    IInterface* intf = reinterpret_cast<IInterface*>(0x1234);
    EXPECT_FALSE(fClient->GetInterface(unknown, &intf));
    EXPECT_EQ(intf, reinterpret_cast<IInterface*>(0x1234)) << "left as the caller passed it";
    EXPECT_FALSE(fClient->SupportsInterface(unknown));
    EXPECT_TRUE(fClient->SupportsInterface(kGroupManagerGuid));

    IInterface *first = nullptr, *second = nullptr;
    ASSERT_TRUE(fClient->GetInterface(kGroupManagerGuid, &first));
    ASSERT_TRUE(fClient->GetInterface(kGroupManagerGuid, &second));
    EXPECT_EQ(first, second);
    first->_Release();
    // The host may let go of the client before its features: they outlive the router harmlessly.
    fClient->_Release();
    fClient = nullptr;
    EXPECT_EQ(As<IGlyphraneGroupManager>(second)->RequestList(nullptr, nullptr), 1);
    second->_Release();
}

TEST(FeatureGuid, SpellsTheFeatureNameInTextOrder) {
    EXPECT_EQ(GuidToString(kViewGeneratorGuid), "{56494557-4745-4E45-5241-544F52000000}");
    EXPECT_EQ(GuidToString(kUserDataManagerGuid), "{55534552-4441-5441-4D41-4E4147455200}");
    EXPECT_EQ(GuidToName(kSettingsGuid), "SETTINGS        ");
}

TEST(ServiceController, UnknownServiceIsNotInstalled) {
    TServiceController controller("", "NoSuchService");
    EXPECT_FALSE(controller.IsInstalled());
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(controller.Status(), 0u);
    EXPECT_EQ(controller.StatusMsg(), "Not installed");
    EXPECT_EQ(TServiceController::StatusText(7), "Paused");
    EXPECT_EQ(TServiceController::StatusText(9), "<Unknown>");
    std::string error;
    EXPECT_FALSE(controller.StartService(error));
}

TEST(ServiceController, SeesAnInstallOnlyAfterRefresh) {
    TServiceController controller("", "LateService");
    std::string error;
    ASSERT_TRUE(platform::InstallService({"LateService", "Late", "/bin/true", platform::sstDemand}, error));
    EXPECT_FALSE(controller.IsInstalled());
    controller.Refresh();
    EXPECT_TRUE(controller.IsInstalled());
    EXPECT_TRUE(controller.IsStopped());
    EXPECT_EQ(controller.StatusMsg(), "Stopped");
    platform::UninstallService("LateService", error);
}

TEST(MethodThread, RunsItsMethodAndCallbackOnceEvenWhenRaisingOrNeverRun) {
    for (bool run : {true, false}) {
        std::atomic<int> methods{0}, callbacks{0};
        {
            auto thread = foundation::TThreadEx::Create<TMethodThread>(
                "test",
                [&] {
                    ++methods;
                    throw std::runtime_error("method failed");
                },
                [&](TAbstractMethodThread*) { ++callbacks; });
            if (run) {
                thread->Run();
                thread->Run();
                EXPECT_TRUE(foundation::testing::WaitUntil([&] { return thread->Done(); },
                                                           std::chrono::milliseconds(20000)));
            }
        }
        EXPECT_EQ(methods.load(), 1) << run;
        EXPECT_EQ(callbacks.load(), 1) << run;
    }
}

// ---- Against the running service ----
using ClientConnect = ServiceTest;

TEST_F(ClientConnect, ReadyServiceGivesConnectedThenReadyOnOneThread) {
    ConnectClient();
    const auto events = fHostCallbacks.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].Name, "Connected");
    EXPECT_EQ(events[1].Name, "Ready");
    EXPECT_EQ(events[0].Thread, events[1].Thread);
    EXPECT_NE(events[0].Thread, std::this_thread::get_id());
}

TEST_F(ClientConnect, AfterDisconnectNoCallbackComesAndASecondDisconnectIsAnsweredAtOnce) {
    ConnectClient();
    std::atomic<int> stops{0};
    auto stop = [](uintptr_t aCount) { ++*reinterpret_cast<std::atomic<int>*>(aCount); };
    EXPECT_EQ(fClient->Disconnect(stop, reinterpret_cast<uintptr_t>(&stops)), 0);
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return stops.load() == 1; }, std::chrono::milliseconds(20000)));
    const size_t heard = fHostCallbacks.Events().size();
    fHost.Stop(); // the service closes the pipe
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fHostCallbacks.Events().size(), heard);
    EXPECT_EQ(fClient->Disconnect(stop, reinterpret_cast<uintptr_t>(&stops)), 0);
    EXPECT_EQ(stops.load(), 2) << "the stop had run: the second callback comes at once";
    EXPECT_EQ(fClient->Disconnect(nullptr, 0), 0);
}

TEST_F(ClientConnect, StoppedServiceAndMissingPipeGiveTheirNumbers) {
    TVQKDXAppInfo info = AppInfo();
    ASSERT_EQ(GetClientInterface(&info, &fHostCallbacks, &fClient), 0);
    platform::ReportServiceStatus("VQkdx", platform::svsStopped);
    EXPECT_EQ(fClient->Connect(), kConnectNotRunning);
    platform::ReportServiceStatus("VQkdx", platform::svsRunning);
    fHost.Stop();
    EXPECT_EQ(fClient->Connect(), kConnectPipeNotOpen);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fHostCallbacks.Events().empty());
}

TEST_F(ClientConnect, ServiceOfAnotherAccountIsRefusedBeforeAnythingIsSent) {
    TVQKDXAppInfo info = AppInfo();
    ASSERT_EQ(GetClientInterface(&info, &fHostCallbacks, &fClient), 0);
    service::SetPeerCheckForTests([](const platform::TPeerCredentials&) { return false; });
    const int32_t result = fClient->Connect();
    service::SetPeerCheckForTests(nullptr);
    EXPECT_EQ(result, kConnectPipeNotOpen);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(fHostCallbacks.Events().empty());
}

TEST_F(ClientConnect, HandshakeRefusalReachesTheHostAsAnError) {
    TVQKDXAppInfo info = AppInfo(u"LXCL", 10); // the desktop program's id with a wrong major version
    ASSERT_EQ(GetClientInterface(&info, &fHostCallbacks, &fClient), 0);
    ASSERT_EQ(fClient->Connect(), 0);
    ASSERT_TRUE(fHostCallbacks.WaitFor("Error"));
    EXPECT_NE(fHostCallbacks.Events()[0].Message.find(u"Handshake error: "), std::u16string::npos);
    EXPECT_TRUE(fHostCallbacks.WaitFor("Disconnected"));
}

// A module whose start waits for the test keeps the service starting.
foundation::TEventObject gStartGate("start gate", false, false);

class TSlowModule : public service::TCorvaneModule {
public:
    using TCorvaneModule::TCorvaneModule;
    static const char* StaticClassName() { return "TSlowModule"; }
    void Start() override { gStartGate.WaitFor(20000); }
};

class StartingService : public ServiceTest {
protected:
    void AddServiceParts() override { fHost.AddModule<TSlowModule>(); }
    bool StartService() override { return false; }
};

TEST_F(StartingService, GivesStartingThenDisconnectedAndNeverConnected) {
    gStartGate.Reset();
    // The client works on a thread of its own while this one waits in the service's start.
    std::atomic<bool> heard{false};
    std::thread client([&] {
        const std::string pipe = platform::PipePath(service::kServicePipeName);
        foundation::testing::WaitUntil([&] { return access(pipe.c_str(), F_OK) == 0; },
                                       std::chrono::milliseconds(20000));
        TVQKDXAppInfo info = AppInfo();
        if (GetClientInterface(&info, &fHostCallbacks, &fClient) == 0 &&
            foundation::testing::WaitUntil([&] { return fClient->Connect() == 0; },
                                           std::chrono::milliseconds(20000)))
            heard = fHostCallbacks.WaitFor("Disconnected");
        gStartGate.Signal();
    });
    std::string error;
    EXPECT_TRUE(fHost.Start(&error)) << error;
    client.join();
    EXPECT_TRUE(heard.load());
    EXPECT_EQ(fHostCallbacks.Names(), (std::vector<std::string>{"Starting", "Disconnected"}));
}

} // namespace
