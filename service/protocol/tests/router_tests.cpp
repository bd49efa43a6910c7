#include "testsupport.h"

#include "foundation/testing/waituntil.h"
#include "platform/pipe.h"
#include "service/protocol/router.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <vector>

using namespace testsupport;

namespace {

class TTestNode : public TVQKDXCommandNode {
public:
    using TVQKDXCommandNode::TVQKDXCommandNode;
    // Off the router while this part still stands: a socket thread may be calling it until then.
    ~TTestNode() override { Detach(); }
    std::function<void(TVQKDXCommandNode*, TVQKDXCommand*)> OnRecv;
    std::function<void(TVQKDXSocketEventType)> OnSocket;
    // Which packets the node answers at once on the thread that read them.
    std::function<bool(TVQKDXCommand*)> OnTry;
    void RecvCommand(TVQKDXCommand* aCommand) override {
        if (OnRecv) OnRecv(this, aCommand);
    }
    bool TryRecvInline(TVQKDXCommand* aCommand) override {
        if (!OnTry || !OnTry(aCommand)) return false;
        RecvCommand(aCommand);
        return true;
    }
    void SocketChanged(TVQKDXCommandSocket*, TVQKDXSocketEventType aType) override {
        if (OnSocket) OnSocket(aType);
    }
};

bool OnASocketThread() {
    return dynamic_cast<TVQKDXCommandSocket*>(foundation::TThreadEx::Current()) != nullptr;
}

bool IsFast(TVQKDXCommand* aCmd) {
    return aCmd->CommandSig() == MakeTag("FAST");
}

// A service router behind a pipe server, and a client router connected to it.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTestIdentity(1, "KDXP");
        Service = foundation::TThreadEx::Create<TVQKDXCommandRouter>(true, 4u, 0);
        Service->SetOnCanAcceptSocket([this](TVQKDXCommandSocket*, uint32_t& aCode, std::string& aMsg,
                                             TVQKDXErrorCode& aErrCode, bool& aCanAccept) {
            aCode = AcceptStatus;
            aMsg = "state message";
            aErrCode = ecUnknown;
            aCanAccept = AcceptStatus == scReady;
        });
        Server = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("router");
        Server->SetOnConnect([this](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
            Service->AddSocket(std::move(aSocket));
        });
        Server->Start();
        Client = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 4u, 0);
        Client->SetOnRouterStatus([this](TVQKDXStatusCode aStatus, TVQKDXErrorCode, const std::string& aMsg) {
            std::lock_guard g(Lock);
            Statuses.push_back(aStatus);
            LastMessage = aMsg;
            StatusSignal.Set();
        });
        Client->RegisterSocketEvent(this, [this](TVQKDXCommandSocket*, TVQKDXSocketEventType aType) {
            if (aType == setRemove) Removed.Set();
        });
    }
    void TearDown() override {
        Client->UnRegisterSocketEvent(this);
        Client.reset();
        Server.reset();
        Service.reset();
    }
    // Connects the client; true once the service's status arrived.
    bool Connect(int aWaitMs = 5000) {
        auto pipe = std::make_unique<TNamedPipeClientSocket>();
        for (int i = 0; i < 200 && !pipe->Connect("router"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!pipe->Connected()) return false;
        Client->AddSocket(foundation::TThreadEx::Create<TVQKDXCommandSocket>(0u, std::move(pipe)));
        return StatusSignal.Wait(aWaitMs);
    }
    TCommandRef Packet(const char (&aDest)[5], uint32_t aPid, uint32_t aSize = 4) {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::Create(aSize));
        cmd->SetCommandSig(MakeTag("TEST"));
        cmd->SetDestNID(MakeTag(aDest));
        cmd->SetSourcePID(aPid);
        return cmd;
    }

    // Holds a node's handler of a packet (or of its client leaving) until after the node was told
    // to leave the router; the leaving must wait for it.
    void ExpectLeavingWaitsForTheCall(bool aSocketEvent) {
        TTestNode node("Busy", MakeTag("BUSY"), false, Service.get());
        TSignal entered;
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        std::atomic<int> calls{0};
        auto hold = [&] {
            ++calls;
            entered.Set();
            open.wait();
        };
        node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) { hold(); };
        node.OnSocket = [&](TVQKDXSocketEventType aType) {
            if (aSocketEvent && aType == setRemove) hold();
        };
        ASSERT_TRUE(Connect());
        if (aSocketEvent)
            Service->DisconnectAllSockets(scStopping, "", ecUnknown);
        else
            Client->SendCommand(Packet("BUSY", 1).get());
        ASSERT_TRUE(entered.Wait());
        auto left = std::async(std::launch::async, [&] { node.Detach(); });
        EXPECT_EQ(left.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        gate.set_value();
        ASSERT_EQ(left.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(node.Router(), nullptr);
        EXPECT_EQ(Service->NodeBySig(MakeTag("BUSY")), nullptr);
        EXPECT_EQ(calls.load(), 1);
    }

    void ExpectAnswersAtOnceWhereTheNodeCan(bool aForceOrder) {
        TTestNode echo("Echo", MakeTag("ECHO"), aForceOrder, Service.get());
        std::mutex lock;
        std::vector<std::pair<uint32_t, bool>> handled; // packet id, on the socket thread
        echo.OnTry = IsFast;
        echo.OnRecv = [&](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
            {
                std::lock_guard g(lock);
                handled.emplace_back(aCmd->SourcePID(), OnASocketThread());
            }
            TCommandRef reply = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
            aNode->Reply(MakeTag("ANSW"), aCmd, reply.get());
        };
        TTestNode asker("Asker", MakeTag("ASKR"), false, Client.get());
        std::atomic<int> answers{0};
        TSignal answered;
        asker.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) {
            if (++answers == 3) answered.Set();
        };
        ASSERT_TRUE(Connect());
        // Each waits for its answer, so that nothing of the node is pending when the next comes.
        for (uint32_t tag : {MakeTag("FAST"), MakeTag("SLOW"), MakeTag("FAST")}) {
            const int before = answers.load();
            TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
            cmd->SetDestNID(MakeTag("ECHO"));
            asker.SendEx(tag, cmd.get());
            for (int i = 0; i < 1000 && answers.load() == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The answer goes before the worker that sent it has let the node go.
            for (int i = 0; i < 1000 && Service->Busy(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(answered.Wait());
        std::lock_guard g(lock);
        EXPECT_EQ(handled, (std::vector<std::pair<uint32_t, bool>>{{1, true}, {2, false}, {3, true}}));
    }
    // While an earlier packet of the node is under way a later one is left to the workers, as
    // before: a forced-order node then runs it after the earlier one, any other node beside it.
    void ExpectAnEarlierPacketIsNotOvertaken(bool aForceOrder) {
        TTestNode node("Mixed", MakeTag("MIXD"), aForceOrder, Service.get());
        std::mutex lock;
        std::vector<std::pair<uint32_t, bool>> handled; // packet id, on the socket thread
        TSignal two;
        node.OnTry = IsFast;
        node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
            if (!IsFast(aCmd)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard g(lock);
            handled.emplace_back(aCmd->SourcePID(), OnASocketThread());
            if (handled.size() == 2) two.Set();
        };
        ASSERT_TRUE(Connect());
        TCommandRef slow = Packet("MIXD", 1), fast = Packet("MIXD", 2);
        fast->SetCommandSig(MakeTag("FAST"));
        Client->SendCommand(slow.get());
        Client->SendCommand(fast.get());
        ASSERT_TRUE(two.Wait());
        std::lock_guard g(lock);
        if (aForceOrder)
            EXPECT_EQ(handled, (std::vector<std::pair<uint32_t, bool>>{{1, false}, {2, false}}));
        else
            EXPECT_EQ(handled, (std::vector<std::pair<uint32_t, bool>>{{2, false}, {1, false}}));
    }

    TTempRoot Root;
    uint32_t AcceptStatus = scReady;
    foundation::TThreadExPtr<TVQKDXCommandRouter> Service, Client;
    foundation::TThreadExPtr<TVQKDXCommandSocketServer> Server;
    std::mutex Lock;
    std::vector<TVQKDXStatusCode> Statuses;
    std::string LastMessage;
    TSignal StatusSignal, Removed;
};

} // namespace

// A node answering at once: on the socket's thread where it can, on a worker otherwise.
TEST_F(RouterTest, PacketsAForcedOrderNodeCanAnswerAtOnceRunOnTheSocketThread) {
    ExpectAnswersAtOnceWhereTheNodeCan(true);
}

TEST_F(RouterTest, PacketsAnyOrderNodeCanAnswerAtOnceRunOnTheSocketThread) {
    ExpectAnswersAtOnceWhereTheNodeCan(false);
}

TEST_F(RouterTest, APacketAnsweredAtOnceNeverOvertakesAnEarlierOneOfAForcedOrderNode) {
    ExpectAnEarlierPacketIsNotOvertaken(true);
}

TEST_F(RouterTest, APacketAnsweredAtOnceNeverOvertakesAnEarlierOneOfAnAnyOrderNode) {
    ExpectAnEarlierPacketIsNotOvertaken(false);
}

TEST_F(RouterTest, ForcedOrderNodeKeepsNumberOrderForPacketsItCouldAnswerAtOnce) {
    TTestNode node("Ordered", MakeTag("ORDR"), true, Service.get());
    std::mutex lock;
    std::vector<uint32_t> handled;
    TSignal three;
    node.OnTry = [](TVQKDXCommand*) { return true; };
    node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
        std::lock_guard g(lock);
        handled.push_back(aCmd->SourcePID());
        if (handled.size() == 3) three.Set();
    };
    ASSERT_TRUE(Connect());
    for (uint32_t pid : {2u, 1u, 1u, 3u, 5u}) // 1 again is stale, 4 never comes: 5 waits
        Client->SendCommand(Packet("ORDR", pid).get());
    ASSERT_TRUE(three.Wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard g(lock);
    EXPECT_EQ(handled, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(RouterTest, ForcedOrderNodeHandlesEachClientsPacketsInNumberOrder) {
    TTestNode node("Ordered", MakeTag("ORDR"), true, Service.get());
    std::mutex lock;
    std::vector<uint32_t> handled;
    TSignal two;
    node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
        std::lock_guard g(lock);
        handled.push_back(aCmd->SourcePID());
        if (handled.size() == 2) two.Set();
    };
    ASSERT_TRUE(Connect());
    Client->SendCommand(Packet("ORDR", 2).get());
    Client->SendCommand(Packet("ORDR", 1).get());
    Client->SendCommand(Packet("ORDR", 4).get()); // 3 never comes: 4 waits
    ASSERT_TRUE(two.Wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard g(lock);
    EXPECT_EQ(handled, (std::vector<uint32_t>{1, 2}));
}

TEST_F(RouterTest, ForcedOrderNodeDropsReusedIdsAndKeepsAnswering) {
    TTestNode node("Ordered", MakeTag("ORDR"), true, Service.get());
    std::mutex lock;
    std::vector<uint32_t> handled;
    TSignal last;
    node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
        std::lock_guard g(lock);
        handled.push_back(aCmd->SourcePID());
        if (aCmd->SourcePID() == 3) last.Set();
    };
    ASSERT_TRUE(Connect());
    for (uint32_t pid : {0u, 1u, 1u, 0u, 2u, 3u})
        Client->SendCommand(Packet("ORDR", pid).get());
    ASSERT_TRUE(last.Wait());
    std::lock_guard g(lock);
    EXPECT_EQ(handled, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Service->ActiveSocketCount(), 1u);
}

TEST_F(RouterTest, ClientHoldingTooManyBytesOutOfOrderIsDisconnected) {
    TTestNode first("First", MakeTag("ORDA"), true, Service.get());
    TTestNode second("Second", MakeTag("ORDB"), true, Service.get());
    std::atomic<int> handled{0};
    first.OnRecv = second.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) { ++handled; };
    ASSERT_TRUE(Connect());
    // 16 MiB packets behind gaps that never close, far fewer than the count cap, and each node's
    // share below the budget: together they are over it.
    const uint32_t size = 16u << 20;
    for (uint32_t pid : {2u, 3u, 4u})
        Client->SendCommand(Packet("ORDA", pid, size).get());
    for (uint32_t pid : {2u, 3u})
        Client->SendCommand(Packet("ORDB", pid, size).get());
    EXPECT_TRUE(Removed.Wait(30000));
    EXPECT_EQ(handled.load(), 0);
}

TEST_F(RouterTest, OtherNodesRunInParallelOnTheWorkers) {
    TTestNode node("Parallel", MakeTag("PARA"), false, Service.get());
    std::atomic<int> running{0}, peak{0};
    TSignal done;
    std::atomic<int> finished{0};
    node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) {
        int now = ++running;
        int old = peak.load();
        while (now > old && !peak.compare_exchange_weak(old, now)) {
        }
        for (int i = 0; i < 200 && peak.load() < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        if (++finished == 4) done.Set();
    };
    ASSERT_TRUE(Connect());
    for (uint32_t i = 1; i <= 4; ++i)
        Client->SendCommand(Packet("PARA", i).get());
    ASSERT_TRUE(done.Wait());
    EXPECT_EQ(peak.load(), 4);
}

TEST_F(RouterTest, RequestAndReplyTravelThroughRoutersAndNodes) {
    TTestNode echo("Echo", MakeTag("ECHO"), true, Service.get());
    platform::TPeerCredentials seen;
    echo.OnRecv = [&](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
        Service->GetPeerCredentials(aCmd->SourceCID(), seen);
        TCommandRef reply =
            TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(aCmd->Data(), aCmd->DataSize()));
        aNode->Reply(MakeTag("ANSW"), aCmd, reply.get());
    };
    TTestNode asker("Asker", MakeTag("ASKR"), false, Client.get());
    TSignal answered;
    TCommandRef answer;
    asker.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
        answer = TCommandRef::Share(aCmd);
        answered.Set();
    };
    ASSERT_TRUE(Connect());
    std::string big(0x200001, 'q');
    big[0x200000] = 'z';
    TCommandRef request =
        TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(big.data(), uint32_t(big.size())));
    request->SetDestNID(MakeTag("ECHO"));
    uint32_t pid = asker.SendEx(MakeTag("ASKS"), request.get());
    EXPECT_EQ(pid, 1u);
    ASSERT_TRUE(answered.Wait());
    EXPECT_EQ(answer->CommandTagAsString(), "ANSW");
    EXPECT_EQ(answer->DestPID(), 1u);
    EXPECT_EQ(answer->SourceNID(), MakeTag("ECHO"));
    ASSERT_EQ(answer->DataSize(), big.size());
    EXPECT_EQ(0, std::memcmp(answer->Data(), big.data(), big.size()));
    EXPECT_EQ(seen.Pid, getpid());
    EXPECT_EQ(Service->GetVQKDXClientType(request.get()), sctUnknown); // no active socket 0 on the service
}

TEST_F(RouterTest, PacketForUnknownNodeIsDroppedAndTheConnectionStays) {
    TTestNode node("Known", MakeTag("KNWN"), false, Service.get());
    TSignal got;
    node.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) { got.Set(); };
    ASSERT_TRUE(Connect());
    Client->SendCommand(Packet("NONE", 1).get());
    Client->SendCommand(Packet("KNWN", 1).get());
    EXPECT_TRUE(got.Wait());
    EXPECT_EQ(Service->ActiveSocketCount(), 1u);
}

TEST_F(RouterTest, PacketForTheReservedNodeIdEndsTheConnection) {
    ASSERT_TRUE(Connect());
    TCommandRef cmd = Packet("NONE", 1);
    cmd->SetDestNID(kReservedNID);
    Client->SendCommand(cmd.get());
    EXPECT_TRUE(Removed.Wait());
}

// A node may be freed as soon as it has left its router: a packet or socket event being handled on
// another thread must have ended by then, and none may start after.
TEST_F(RouterTest, LeavingTheRouterWaitsForAPacketUnderWay) {
    ExpectLeavingWaitsForTheCall(false);
}

TEST_F(RouterTest, LeavingTheRouterWaitsForASocketEventUnderWay) {
    ExpectLeavingWaitsForTheCall(true);
}

TEST_F(RouterTest, ConnectionsThatHangUpAtOnceAreFreedOnlyOnceTheServiceIsDoneWithThem) {
    // Each one's socket thread sees the hang-up at once, while the pipe server's thread is still
    // setting the socket up; the socket must not end, nor be freed, under that thread (the thread
    // sanitizer's and the address sanitizer's builds see it). Fewer than the pipe server keeps
    // waiting, so that none is refused for want of room.
    for (int i = 0; i < 100; ++i) {
        platform::TPipeConnection connection;
        // The server may not be listening yet.
        int error = -1;
        for (int attempt = 0; attempt < 2000 && error != 0; ++attempt) {
            error = platform::PipeConnect("router", connection);
            if (error != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(error, 0) << "connection " << i << ": " << platform::PipeErrorText(error);
    }
    // Served once the service has worked through them: slowly under a sanitizer.
    ASSERT_TRUE(Connect(60000));
    std::lock_guard g(Lock);
    EXPECT_EQ(Statuses, std::vector<TVQKDXStatusCode>{scReady});
}

TEST_F(RouterTest, RefusedClientGetsOneStatusAndIsDisconnected) {
    AcceptStatus = scStarting;
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Removed.Wait());
    std::lock_guard g(Lock);
    EXPECT_EQ(Statuses, std::vector<TVQKDXStatusCode>{scStarting});
    EXPECT_EQ(LastMessage, "state message");
}

TEST_F(RouterTest, AdmittedClientIsToldReadyAndDroppedWithTheStoppingStatus) {
    ASSERT_TRUE(Connect());
    {
        std::lock_guard g(Lock);
        ASSERT_EQ(Statuses, std::vector<TVQKDXStatusCode>{scReady});
    }
    std::string longText(3000, 's');
    Service->DisconnectAllSockets(scStopping, longText, ecDiskFull);
    EXPECT_TRUE(Removed.Wait());
    std::lock_guard g(Lock);
    EXPECT_EQ(Statuses.back(), scStopping);
    EXPECT_EQ(LastMessage, std::string(2048, 's'));
}

TEST_F(RouterTest, FailedHandshakeReachesTheClientAsFatalStatus) {
    SetTestIdentity(10, "LXCL"); // a desktop program too old for the service
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Removed.Wait());
    std::lock_guard g(Lock);
    EXPECT_EQ(Statuses, std::vector<TVQKDXStatusCode>{scFatalError});
    EXPECT_EQ(LastMessage, "Handshake error: Client protocol version is too low. Make sure you are starting "
                           "the correct version.");
}

TEST(Router, NodeIdsAreUniqueAndRepliesAddressTheSender) {
    auto routerPtr = foundation::TThreadEx::Create<TVQKDXCommandRouter>(true, 1u, 0);
    TVQKDXCommandRouter& router = *routerPtr;
    TTestNode node("Views", MakeTag("VGEN"), false, &router);
    try {
        TTestNode twin("Views again", MakeTag("VGEN"), false, &router);
        FAIL() << "duplicate accepted";
    } catch (const EVQKDXRouterException& e) {
        EXPECT_EQ(e.Message(), "A node with this same signature already exists!");
    }
    TCommandRef source = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    source->SetSourceCID(7);
    source->SetSourceNID(MakeTag("VGEN"));
    source->SetSourcePID(12);
    TCommandRef reply = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    uint32_t first = node.Reply(MakeTag("VRDY"), source.get(), reply.get());
    EXPECT_EQ(reply->DestCID(), 7u);
    EXPECT_EQ(reply->DestNID(), MakeTag("VGEN"));
    EXPECT_EQ(reply->DestPID(), 12u);
    EXPECT_EQ(reply->SourcePID(), first);
    EXPECT_EQ(reply->CommandTagAsString(), "VRDY");
    EXPECT_EQ(node.Send(reply.get()), first + 1);
}

TEST(Router, NodeOutlivingItsRouterIsLeftAlone) {
    auto router = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 1u, 0);
    TTestNode node("Late", MakeTag("LATE"), false, router.get());
    router.reset();
    EXPECT_EQ(node.Router(), nullptr);
    TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    EXPECT_EQ(node.Send(cmd.get()), 1u);
}

TEST(Router, ANodeLeavesAStoppedRouterThatStillQueuesAPacketForIt) {
    auto router = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 1u, 0);
    auto node = std::make_unique<TTestNode>("Queued", MakeTag("QUED"), false, router.get());
    std::atomic<bool> delivered{false};
    node->OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) { delivered = true; };
    router->Terminate();
    router->WaitFor();
    // A packet that reached the queue as the router stopped: no worker will ever run it.
    TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    router->AddJob(std::make_unique<TVQKDXCommandRoute>(
        cmd.get(), std::make_unique<TVQKDXNodeCall>(*router, node.get())));
    auto left = std::async(std::launch::async, [&] { node.reset(); });
    if (left.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // The node's thread waits for good; the process cannot end any other way.
        std::fprintf(stderr, "The node never left its stopped router\n");
        std::_Exit(1);
    }
    EXPECT_FALSE(delivered);
}

TEST(NodeClientQueue, HoldsPacketsUntilTheirPredecessorsArrive) {
    TVQKDXNodeClient client(3);
    std::lock_guard g(client.Lock());
    auto queue = [&](uint32_t aPid, uint32_t aSize = 4) {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::Create(aSize));
        cmd->SetSourcePID(aPid);
        return client.QueuePacket(cmd.get());
    };
    ASSERT_EQ(queue(3), TQueueResult::qrQueued);
    ASSERT_EQ(queue(2), TQueueResult::qrQueued);
    EXPECT_EQ(client.GetNextCommand(), nullptr);
    ASSERT_EQ(queue(1), TQueueResult::qrQueued);
    for (uint32_t expected = 1; expected <= 3; ++expected) {
        TVQKDXCommand* next = client.GetNextCommand();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->SourcePID(), expected);
        next->_Release();
    }
    EXPECT_EQ(client.GetNextCommand(), nullptr);
    EXPECT_EQ(client.QueuedBytes(), 0u);
    // A gap that never closes cannot grow the queue without end.
    for (uint32_t pid = 10; pid < 10 + kMaxHeldPackets; ++pid)
        ASSERT_EQ(queue(pid), TQueueResult::qrQueued);
    EXPECT_EQ(queue(5), TQueueResult::qrOverflow);
}

TEST(NodeClientQueue, ReusedIdsAreRefusedWithoutHoldingTheStream) {
    TVQKDXNodeClient client(3);
    std::lock_guard g(client.Lock());
    auto queue = [&](uint32_t aPid) {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
        cmd->SetSourcePID(aPid);
        return client.QueuePacket(cmd.get());
    };
    EXPECT_EQ(queue(0), TQueueResult::qrStale);
    ASSERT_EQ(queue(1), TQueueResult::qrQueued);
    TVQKDXCommand* first = client.GetNextCommand();
    ASSERT_NE(first, nullptr);
    first->_Release();
    ASSERT_EQ(queue(3), TQueueResult::qrQueued);
    // Delivered, far behind (numbering compares across the wrap), and already held.
    for (uint32_t pid : {1u, 0u, 0x80000002u, 3u})
        EXPECT_EQ(queue(pid), TQueueResult::qrStale) << pid;
    ASSERT_EQ(queue(2), TQueueResult::qrQueued);
    for (uint32_t expected : {2u, 3u}) {
        TVQKDXCommand* next = client.GetNextCommand();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->SourcePID(), expected);
        next->_Release();
    }
    EXPECT_EQ(client.QueuedCount(), 0u);
}

TEST(NodeClientQueue, HeldBytesHaveABudgetForTheWholeConnection) {
    const THeldBytes account = std::make_shared<std::atomic<uint64_t>>(0);
    const uint32_t size = 16u << 20;
    auto queue = [&](TVQKDXNodeClient& aClient, uint32_t aPid) {
        std::lock_guard g(aClient.Lock());
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::Create(size));
        cmd->SetSourcePID(aPid);
        return aClient.QueuePacket(cmd.get());
    };
    {
        // Two nodes' queues of one connection; 1 never comes to either.
        TVQKDXNodeClient first(3, account), second(3, account);
        for (uint32_t pid : {2u, 3u, 4u})
            ASSERT_EQ(queue(first, pid), TQueueResult::qrQueued) << pid;
        EXPECT_EQ(queue(second, 2), TQueueResult::qrOverflow);
        EXPECT_LE(account->load(), kMaxHeldBytes);
        TVQKDXNodeClient alone(4);
        EXPECT_EQ(queue(alone, 2), TQueueResult::qrQueued);
    }
    EXPECT_EQ(account->load(), 0u); // what the queues held is given back when they go
}

namespace {

// An echo node on the service (answered on its socket thread) and askers on the client: each
// caller waits for its own answer through the client router's WaitReading.
class CallerReadsTest : public RouterTest {
protected:
    void SetUp() override {
        RouterTest::SetUp();
        Echo = std::make_unique<TTestNode>("Echo", MakeTag("ECHO"), false, Service.get());
        Echo->OnTry = [](TVQKDXCommand*) { return true; };
        Echo->OnRecv = [this](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
            if (OnEcho && OnEcho(aNode, aCmd)) return;
            Answer(aNode, aCmd);
        };
    }
    void TearDown() override {
        Echo.reset();
        RouterTest::TearDown();
    }
    static void Answer(TVQKDXCommandNode* aNode, const TVQKDXCommand* aCmd) {
        TCommandRef reply =
            TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(aCmd->Data(), aCmd->DataSize()));
        aNode->Reply(MakeTag("ANSW"), aCmd, reply.get());
    }
    static void Ask(TVQKDXCommandNode& aAsker, const char (&aTag)[5] = "ASKS") {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::Create(8));
        cmd->SetDestNID(MakeTag("ECHO"));
        aAsker.SendEx(MakeTag(aTag), cmd.get());
    }
    // The service's echo node may hold a request, or do something else with it, instead of the
    // plain answer: true when it did.
    std::function<bool(TVQKDXCommandNode*, TVQKDXCommand*)> OnEcho;
    std::unique_ptr<TTestNode> Echo;
};

// Answers by packet id, with the thread each was taken in on.
struct TAnswers {
    std::mutex Lock;
    std::map<uint32_t, std::thread::id> Readers;
    void Add(TVQKDXCommand* aCmd) {
        std::lock_guard g(Lock);
        Readers[aCmd->DestPID()] = std::this_thread::get_id();
    }
    bool Has(uint32_t aId) {
        std::lock_guard g(Lock);
        return Readers.count(aId) != 0;
    }
    std::thread::id Reader(uint32_t aId) {
        std::lock_guard g(Lock);
        return Readers[aId];
    }
};

} // namespace

// Taken in at once by its node, the answer runs on the caller's thread; left to a worker, it runs
// there and the caller is woken for it.
TEST_F(CallerReadsTest, ACallerWaitingForItsAnswerReadsItOffTheConnectionItself) {
    ASSERT_TRUE(Connect());
    for (bool atOnce : {true, false}) {
        TTestNode asker("Asker", MakeTag("ASKR"), false, Client.get());
        TAnswers answers;
        asker.OnTry = [&](TVQKDXCommand*) { return atOnce; };
        asker.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { answers.Add(aCmd); };
        for (uint32_t id = 1; id <= 5; ++id) {
            // Asked once the caller waits, and a little later: the socket's thread, which may be
            // reading when a caller comes, has stood aside by then.
            std::thread asking([&] {
                while (Client->Waiters() == 0)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                Ask(asker);
            });
            const bool answered = Client->WaitReading([&] { return answers.Has(id); }, 5000);
            asking.join();
            ASSERT_TRUE(answered) << id;
            if (atOnce)
                EXPECT_EQ(answers.Reader(id), std::this_thread::get_id()) << id;
            else
                EXPECT_NE(answers.Reader(id), std::this_thread::get_id()) << id;
        }
    }
}

// Two callers wait at once and the service answers the second first: they take turns at reading
// and both end with their own answer; then many callers at once, none left waiting.
TEST_F(CallerReadsTest, CallersWaitingAtOnceEachGetTheirOwnAnswer) {
    std::mutex lock;
    std::vector<TCommandRef> held;
    std::thread answering;
    OnEcho = [&](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
        if (aCmd->CommandSig() != MakeTag("HOLD")) return false;
        std::lock_guard g(lock);
        held.push_back(TCommandRef::Share(aCmd));
        if (held.size() == 2)
            // Once both wait: one of them reads, the other waits for its turn.
            answering = std::thread([&, aNode] {
                while (Client->Waiters() < 2)
                    std::this_thread::yield();
                Answer(aNode, held[1].get());
                Answer(aNode, held[0].get());
            });
        return true;
    };
    ASSERT_TRUE(Connect());
    TTestNode first("First", MakeTag("FRST"), false, Client.get()),
        second("Second", MakeTag("SCND"), false, Client.get());
    TAnswers answers1, answers2;
    for (TTestNode* node : {&first, &second})
        node->OnTry = [](TVQKDXCommand*) { return true; };
    first.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { answers1.Add(aCmd); };
    second.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { answers2.Add(aCmd); };
    std::thread::id firstThread;
    std::thread one([&] {
        firstThread = std::this_thread::get_id();
        Ask(first, "HOLD");
        EXPECT_TRUE(Client->WaitReading([&] { return answers1.Has(1); }, 10000));
    });
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return Client->Waiters() > 0; }, std::chrono::seconds(5)));
    Ask(second, "HOLD");
    EXPECT_TRUE(Client->WaitReading([&] { return answers2.Has(1); }, 10000));
    one.join();
    answering.join();
    ASSERT_TRUE(answers1.Has(1));
    // Read by the callers themselves, whichever of them was reading, not handed over by the
    // socket's thread.
    for (std::thread::id reader : {answers1.Reader(1), answers2.Reader(1)})
        EXPECT_TRUE(reader == firstThread || reader == std::this_thread::get_id());

    // Many callers, answers taken in at once or on workers.
    constexpr int kCallers = 8, kTrips = 200;
    std::vector<std::unique_ptr<TTestNode>> askers;
    std::vector<std::unique_ptr<TAnswers>> got;
    for (int i = 0; i < kCallers; ++i) {
        const char tag[5] = {'M', 'A', 'N', char('0' + i), 0};
        askers.push_back(std::make_unique<TTestNode>("Many", MakeTag(tag), false, Client.get()));
        got.push_back(std::make_unique<TAnswers>());
        askers.back()->OnTry = [i](TVQKDXCommand*) { return i % 2 == 0; };
        askers.back()->OnRecv = [&got, i](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { got[i]->Add(aCmd); };
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&, i] {
            for (uint32_t id = 1; id <= kTrips; ++id) {
                Ask(*askers[i]);
                if (!Client->WaitReading([&] { return got[i]->Has(id); }, 10000)) ++failed;
            }
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(failed.load(), 0);
}

// A packet for another node that comes while a caller reads reaches that node; one that comes
// after the caller has gone is read by the socket's thread.
TEST_F(CallerReadsTest, APacketForAnotherNodeArrivingWhileACallerReadsReachesItsNode) {
    auto note = [](TVQKDXCommandNode* aNode, const TVQKDXCommand* aCmd) {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
        cmd->SetDestCID(aCmd->SourceCID());
        cmd->SetDestNID(MakeTag("NOTE"));
        aNode->SendEx(MakeTag("NOTE"), cmd.get());
    };
    std::thread later;
    OnEcho = [&](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
        if (aCmd->CommandSig() == MakeTag("PUSH")) {
            TCommandRef source = TCommandRef::Share(aCmd);
            later = std::thread([aNode, source, note] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * TVQKDXCommandSocket::kResumeMs));
                note(aNode, source.get());
            });
            return true;
        }
        // The other node's packet goes first, then the answer.
        note(aNode, aCmd);
        return false;
    };
    ASSERT_TRUE(Connect());
    for (bool atOnce : {true, false}) {
        TTestNode asker("Asker", MakeTag("ASKR"), false, Client.get()),
            notes("Notes", MakeTag("NOTE"), false, Client.get());
        TAnswers answers;
        std::mutex lock;
        std::vector<std::thread::id> noted;
        TSignal second;
        asker.OnTry = [](TVQKDXCommand*) { return true; };
        asker.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { answers.Add(aCmd); };
        notes.OnTry = [&](TVQKDXCommand*) { return atOnce; };
        notes.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand*) {
            std::lock_guard g(lock);
            noted.push_back(std::this_thread::get_id());
            if (noted.size() == 2) second.Set();
        };
        // Asked once the caller waits, as above.
        std::thread asking([&] {
            while (Client->Waiters() == 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Ask(asker);
        });
        const bool answered = Client->WaitReading([&] { return answers.Has(1); }, 5000);
        asking.join();
        ASSERT_TRUE(answered);
        ASSERT_TRUE(foundation::testing::WaitUntil(
            [&] {
                std::lock_guard g(lock);
                return noted.size() == 1;
            },
            std::chrono::seconds(5)));
        // Nobody waits now: the note is the socket thread's to read.
        Ask(asker, "PUSH");
        ASSERT_TRUE(second.Wait());
        later.join();
        std::lock_guard g(lock);
        if (atOnce) {
            EXPECT_EQ(noted[0], std::this_thread::get_id());
        }
        EXPECT_NE(noted[1], std::this_thread::get_id());
    }
}

// The service dropping the connection while a caller reads ends the wait at once; the client
// hears of the lost connection and can connect again, and waits go on on the new connection.
TEST_F(CallerReadsTest, TheConnectionDroppingWhileACallerReadsEndsTheWait) {
    OnEcho = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) {
        if (aCmd->CommandSig() != MakeTag("DROP")) return false;
        Service->KillSocket(aCmd->SourceCID());
        return true;
    };
    ASSERT_TRUE(Connect());
    TTestNode asker("Asker", MakeTag("ASKR"), false, Client.get());
    TAnswers answers;
    asker.OnTry = [](TVQKDXCommand*) { return true; };
    asker.OnRecv = [&](TVQKDXCommandNode*, TVQKDXCommand* aCmd) { answers.Add(aCmd); };
    Ask(asker, "DROP");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Client->WaitReading([&] { return answers.Has(1); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(Removed.Wait());
    // Without a live connection a wait only looks.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(Client->WaitReading([&] { return answers.Has(1); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            std::lock_guard g(Lock);
            return Statuses.size() == 2;
        },
        std::chrono::seconds(5)));
    Ask(asker);
    EXPECT_TRUE(Client->WaitReading([&] { return answers.Has(2); }, 5000));
}
