#include "hostfixture.h"
#include "testclient.h"

#include "service/host/pipeserver.h"

#include <future>

using namespace hosttest;

namespace {

// Holds the load phase until the test lets it go.
std::shared_future<void> gLoadGate;

class TGatedModule : public TCorvaneModule {
public:
    using TCorvaneModule::TCorvaneModule;
    static const char* StaticClassName() { return "TGatedModule"; }
    const char* ClassName() const override { return StaticClassName(); }
    void Load() override {
        if (gLoadGate.valid()) gLoadGate.wait();
    }
};

class TEchoNode : public TPipeServerNode {
public:
    TEchoNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
        : TPipeServerNode(aManager, aService, GetNodeInfo()) {
        gJournal.Add("N.Create");
    }
    ~TEchoNode() override { gJournal.Add("N.Free"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"Echo", MakeTag("ECHO"), false}; }
    void RecvCommand(TVQKDXCommand* aCommand) override {
        TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(0));
        Reply(MakeTag("ECHR"), aCommand, reply.get());
    }
};

class PipeServerTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        PipeServerNodeClassList().Clear();
        TAbstractCorvaneConnector::Register<TPipeServerConnector>();
    }
    void TearDown() override {
        PipeServerNodeClassList().Clear();
        gLoadGate = {};
        HostTest::TearDown();
    }
    // The connector set the service's identity; this process's clients speak the library's.
    static bool WaitForConnector(TCorvaneInstance& aInstance) {
        auto count = [&aInstance] {
            foundation::TLockGuard guard(aInstance.Connectors());
            return aInstance.Connectors().Count();
        };
        for (int i = 0; i < 1000 && count() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SetClientIdentity();
        return count() > 0;
    }
};

} // namespace

TEST(PipeServerStatus, ServiceStatesMapToClientStatuses) {
    struct Case {
        int state;
        TVQKDXStatusCode status;
    } cases[] = {{0, scStarting},  {5, scStarting},  {11, scStarting}, {12, scReady},
                 {13, scStopping}, {15, scStopping}, {24, scStopping}, {25, scFatalError}};
    for (const Case& c : cases)
        EXPECT_EQ(StatusOfState(TCorvaneStatus(c.state), scReady), c.status) << c.state;
    EXPECT_EQ(StatusOfState(TCorvaneStatus(26), scReady), scReady);
}

TEST_F(PipeServerTest, ClientWhileStartingIsToldSoAndDroppedThenReadyAdmitsAndStopDrops) {
    std::promise<void> gate;
    gLoadGate = gate.get_future().share();
    TAbstractCorvaneModule::Register<TGatedModule>();
    TPipeServerNode::Register<TEchoNode>();
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForConnector(instance));
    ASSERT_TRUE(WaitForStatus(instance, cvsLoadingSVCObjects));

    TTestClient early;
    ASSERT_TRUE(early.Connect());
    ASSERT_TRUE(early.WaitStatuses(1));
    ASSERT_TRUE(early.WaitRemoved());
    EXPECT_EQ(early.Statuses().front().Status, scStarting);
    EXPECT_EQ(early.Statuses().size(), 1u);

    gate.set_value();
    ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
    EXPECT_EQ(gJournal.Of("N.Create").size(), 1u);
    TTestClient ready;
    ASSERT_TRUE(ready.Connect());
    ASSERT_TRUE(ready.WaitStatuses(1));
    EXPECT_EQ(ready.Statuses().front().Status, scReady);
    EXPECT_FALSE(ready.Removed());

    instance.StopService();
    ASSERT_TRUE(ready.WaitStatuses(2));
    EXPECT_EQ(ready.Statuses()[1].Status, scStopping);
    EXPECT_TRUE(ready.WaitRemoved());
    EXPECT_EQ(gJournal.Of("N.Free").size(), 1u);
}

TEST_F(PipeServerTest, FatalErrorReachesConnectedClientsWithItsCodeAndText) {
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForConnector(instance));
    ASSERT_TRUE(WaitForStatus(instance, cvsStarted));
    TTestClient client;
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.WaitStatuses(1));
    ASSERT_EQ(client.Statuses().front().Status, scReady) << client.Statuses().front().Message;

    instance.SetFatalError("Disk (/) has not enough free disk space.", ecDiskFull);
    ASSERT_TRUE(client.WaitStatuses(2));
    TStatusSeen fatal = client.Statuses()[1];
    EXPECT_EQ(fatal.Status, scFatalError);
    EXPECT_EQ(fatal.ErrCode, ecDiskFull);
    EXPECT_EQ(fatal.Message, "Disk (/) has not enough free disk space.");
    EXPECT_TRUE(client.WaitRemoved());

    // A client that comes later is told the same and dropped.
    TTestClient late;
    ASSERT_TRUE(late.Connect());
    ASSERT_TRUE(late.WaitStatuses(1));
    EXPECT_EQ(late.Statuses().front().Status, scFatalError);
    EXPECT_EQ(late.Statuses().front().Message, "Disk (/) has not enough free disk space.");
    EXPECT_TRUE(late.WaitRemoved());
    instance.StopService();
}

TEST_F(PipeServerTest, DuplicateNodeIdFailsTheStartUp) {
    TPipeServerNode::Register<TEchoNode>();
    TPipeServerNode::Register<TEchoNode>();
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
    EXPECT_NE(instance.LastError().find("A node with this same signature already exists!"), std::string::npos)
        << instance.LastError();
    instance.StopService();
    EXPECT_EQ(gJournal.Of("N.Create").size(), 1u);
    EXPECT_EQ(gJournal.Of("N.Free").size(), 1u);
}

TEST_F(PipeServerTest, ModuleFailingToStartLeavesTheServiceFatalForEveryClient) {
    TAbstractCorvaneModule::Register<TFakeModule<'A'>>();
    gFailAt = {"A.Start"};
    TCorvaneInstance instance;
    instance.StartService();
    ASSERT_TRUE(WaitForConnector(instance));
    ASSERT_TRUE(WaitForStatus(instance, cvsFatalError));
    TTestClient client;
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.WaitStatuses(1));
    EXPECT_EQ(client.Statuses().front().Status, scFatalError);
    EXPECT_EQ(client.Statuses().front().ErrCode, ecUnknown);
    EXPECT_EQ(client.Statuses().front().Message, "failed A.Start");
    EXPECT_TRUE(client.WaitRemoved());
    instance.StopService();
    EXPECT_EQ(gJournal.Of("A.Free").size(), 1u);
}
