/*
 * Tests the change notifier and the cycle manager's status report over the pipe. Connections
 * register with REGN, the tests broadcast through the module inside the same process, and the
 * packets are then read back at the client and decoded. Since REGN has no reply, a test must wait
 * until the node lists the connection before it broadcasts. The last test holds the router's
 * workers to show that registration and status report do not need them.
 */
#include "service/library/statistics.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/cyclemanager.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include "foundation/strings.h"
#include "foundation/testing/jobgate.h"
#include "foundation/threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

class NotifierNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TCycleManager>();
        // The status report has a [statistics] section, which the report test looks for.
        fHost.AddModule<TStatisticsModule>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TPipeCycleManager>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
    }
    TPipeChangeNotifierNode& Node() {
        return *dynamic_cast<TPipeChangeNotifierNode*>(fHost.Node(MakeTag("CNOT")));
    }
    // REGN has no reply: wait until the node lists that many connections.
    bool WaitRegistered(size_t aCount) {
        // Polls for about five seconds at most. The count must match exactly, so the same wait
        // serves for a disconnect, with 0.
        for (int i = 0; i < 1000; ++i) {
            if (Node().RegisteredSockets().size() == aCount) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TTestServiceHost fHost;
};

// Copies the bytes because the offset in a payload need not be aligned for a uint32_t. Nothing
// checks the range: the caller must know that four bytes follow aOffset.
uint32_t U32(const std::string& aBytes, size_t aOffset) {
    uint32_t v;
    std::memcpy(&v, aBytes.data() + aOffset, 4);
    return v;
}

} // namespace

TEST_F(NotifierNodeTest, OnlyTheRegisteredConnectionHearsAUserDataChange) {
    TTestClient registered, silent;
    ASSERT_TRUE(registered.Connect(fHost.PipeName()));
    ASSERT_TRUE(silent.Connect(fHost.PipeName()));
    // Listens for the same packets but sends no REGN, so the missing registration is the one
    // difference between the two clients.
    silent.Listen("CNOT");
    registered.Send("CNOT", "REGN");
    ASSERT_TRUE(WaitRegistered(1));

    TChangeNotificationList changes;
    changes.Add(17).SetInstalledLoaded(true, false);
    changes.Add(18).SetTags("4, 7");
    fHost.Module<TChangeNotifier>().BroadcastUserDataChange(changes);

    auto packet = registered.WaitFor("CNOT", "UCHG");
    ASSERT_TRUE(packet);
    // Decoding the payload into a fresh list checks both directions of the serialisation,
    // including a flag that was set to false.
    TChangeNotificationList back;
    back.DeSerialize(packet->Payload);
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(back[0].FontId(), 17);
    EXPECT_TRUE(back[0].Installed());
    EXPECT_FALSE(back[0].Loaded());
    EXPECT_EQ(back[1].Tags(), "4, 7");
    EXPECT_FALSE(silent.WaitFor("CNOT", "UCHG", 300));
}

TEST_F(NotifierNodeTest, EachKindOfChangeArrivesWithItsTagAndPayload) {
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("CNOT", "REGN");
    ASSERT_TRUE(WaitRegistered(1));
    TChangeNotifier& notifier = fHost.Module<TChangeNotifier>();
    // The broadcasts go out in one order and are awaited in another: LCHG is taken before GCHG
    // although it was sent later. The waits therefore depend on the tag and not on the order of
    // arrival.
    notifier.BroadcastActiveChange();
    notifier.BroadcastGroupChange(0, 0);
    notifier.BroadcastLibraryChange();
    notifier.BroadcastLibraryManagerChange();
    notifier.BroadcastPluginmanagerChange();
    notifier.BroadcastRegistryIssuesChange(12, 3);
    notifier.BroadcastTagManagerChanged();
    // An empty list is sent too; its payload must decode to no entries.
    notifier.BroadcastUserDataChange(TChangeNotificationList());
    for (const char* tag : {"ACHG", "LCHG", "LMCH", "PMCH", "TMCH"}) {
        char t[5];
        // Five bytes, so that the terminating zero is copied along with the four letters.
        std::memcpy(t, tag, 5);
        auto p = client.WaitFor("CNOT", t);
        ASSERT_TRUE(p) << tag;
        EXPECT_TRUE(p->Payload.empty()) << tag;
    }
    auto group = client.WaitFor("CNOT", "GCHG");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Payload, std::string(8, '\0'));
    auto issues = client.WaitFor("CNOT", "FCHG");
    ASSERT_TRUE(issues);
    // Must stop the test on a wrong size, because the two reads below go up to byte 8.
    ASSERT_EQ(issues->Payload.size(), 8u);
    EXPECT_EQ(U32(issues->Payload, 0), 12u);
    EXPECT_EQ(U32(issues->Payload, 4), 3u);
    auto empty = client.WaitFor("CNOT", "UCHG");
    ASSERT_TRUE(empty);
    TChangeNotificationList back;
    back.DeSerialize(empty->Payload);
    EXPECT_EQ(back.Count(), 0u);
}

TEST_F(NotifierNodeTest, RegisteringTwiceListsOnceAndADisconnectRemovesTheConnection) {
    {
        // The client lives in this inner block only: leaving it closes the connection, which the
        // node has to notice for the wait for 0 after the block.
        TTestClient client;
        ASSERT_TRUE(client.Connect(fHost.PipeName()));
        client.Send("CNOT", "REGN");
        client.Send("CNOT", "REGN");
        ASSERT_TRUE(WaitRegistered(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the second REGN has been handled
        EXPECT_EQ(Node().RegisteredSockets().size(), 1u);
        fHost.Module<TChangeNotifier>().BroadcastLibraryChange();
        ASSERT_TRUE(client.WaitFor("CNOT", "LCHG"));
        // One broadcast must give one packet. A connection listed twice would receive a second one
        // here.
        EXPECT_FALSE(client.WaitFor("CNOT", "LCHG", 300));
    }
    EXPECT_TRUE(WaitRegistered(0));
    fHost.Module<TChangeNotifier>().BroadcastLibraryChange(); // nobody left: nothing is sent
}

TEST_F(NotifierNodeTest, StatusReportIsAnsweredWithItsRequestIdAndUtf16Text) {
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    client.Send("CMGR", "CINF", std::string("\x01\x02", 2)); // too short for a request id
    // The four bytes of this id all differ, so an answer that mixed up or dropped one of them
    // would not match.
    client.Send("CMGR", "CINF", TTestClient::RequestRecord(0xA1B2C3D4));
    auto reply = client.WaitFor("CMGR", "IRDY");
    ASSERT_TRUE(reply);
    // The smallest answer is nine bytes: request id, text length and one closing zero byte, with
    // no text between.
    ASSERT_GE(reply->Payload.size(), 9u);
    EXPECT_EQ(U32(reply->Payload, 0), 0xA1B2C3D4u);
    // The length counts bytes, not characters, and leaves out the closing zero. For a text of 10
    // UTF-16 units it is 20, and the payload has 29 bytes.
    const uint32_t length = U32(reply->Payload, 4);
    EXPECT_EQ(length % 2, 0u);
    EXPECT_EQ(length, reply->Payload.size() - 9);
    EXPECT_EQ(reply->Payload.back(), '\0');
    const std::string text = foundation::Utf16LEBytesToUtf8(reply->Payload.data() + 8, length);
    // Searching backwards from position 0 can only match at the very start, so this requires the
    // report to begin with the cycle section.
    EXPECT_EQ(text.rfind("[cycle]\r\ncycleactive=0\r\ncycleid=0\r\n", 0), 0u) << text;
    const size_t statistics = text.find("[statistics]\r\nfontcount=");
    const size_t fixer = text.find("[registryfixer]\r\nissuecount=0\r\nlastissueid=0\r\n");
    EXPECT_NE(statistics, std::string::npos) << text;
    EXPECT_NE(fixer, std::string::npos) << text;
    EXPECT_LT(statistics, fixer);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_FALSE(client.WaitFor("CMGR", "IRDY", 300)); // the short request got no answer
}

namespace {

// Holds a router worker until released.
class TBlockingJob : public foundation::TPoolJob {
public:
    explicit TBlockingJob(std::shared_ptr<foundation::testing::TJobGate> aGate) : fGate(std::move(aGate)) {}
    void Execute(uint32_t) override { fGate->Pass(); }

private:
    std::shared_ptr<foundation::testing::TJobGate> fGate;
};

} // namespace

// A registration and a status report wait for nothing: they are answered on the thread that read
// them, also while every router worker is held by something long.
TEST_F(NotifierNodeTest, RegistrationAndStatusReportAreAnsweredWhileEveryWorkerIsBusy) {
    TVQKDXCommandRouter* router = Node().Router();
    ASSERT_NE(router, nullptr);
    auto gate = std::make_shared<foundation::testing::TJobGate>();
    // One job for each worker of the pool, so that no worker is left to take a request.
    const int workers = int(router->PoolSize());
    for (int i = 0; i < workers; ++i)
        router->AddJob(std::make_unique<TBlockingJob>(gate));
    // Opened on every way out: a held worker would make the teardown wait for ever.
    foundation::testing::TJobGate::TOpener opener(gate);
    // Being queued is not enough: until the jobs have started, a free worker could still handle
    // the requests and the test would prove nothing.
    ASSERT_TRUE(gate->WaitStarted(workers, std::chrono::seconds(10)))
        << gate->Started() << " of " << workers << " held jobs started";
    TTestClient client;
    const bool connected = client.Connect(fHost.PipeName());
    if (connected) {
        client.Send("CNOT", "REGN");
        client.Send("CMGR", "CINF", TTestClient::RequestRecord(7));
    }
    // The results are only collected while the gate is closed and checked after it is opened. Both
    // must be complete before the opening, since afterwards a freed worker could have produced
    // them.
    const bool registered = connected && WaitRegistered(1);
    auto reply = connected ? client.WaitFor("CMGR", "IRDY", 5000) : std::nullopt;
    gate->Open();
    ASSERT_TRUE(connected);
    EXPECT_TRUE(registered);
    ASSERT_TRUE(reply);
    EXPECT_EQ(U32(reply->Payload, 0), 7u);
}
