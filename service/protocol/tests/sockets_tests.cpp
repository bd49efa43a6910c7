#include "testsupport.h"

#include "foundation/testing/waituntil.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// Records what the socket reports; reads go on while aKeepReading says so.
class TRecorder : public TVQKDXSocketEventHandler {
public:
    explicit TRecorder(bool aKeepReading = true) : fKeepReading(aKeepReading) {}
    bool ISocketReadComplete(TVQKDXCommandSocket*, TVQKDXCommand* aCommand, bool& aHandled) override {
        std::lock_guard g(Lock);
        Reads.push_back(aCommand->CommandTagAsString());
        SourceCIDs.push_back(aCommand->SourceCID());
        Readers.push_back(std::this_thread::get_id());
        aHandled = true;
        ReadSignal.Set();
        return fKeepReading;
    }
    bool ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return true; }
    void ISocketDisconnected(TVQKDXCommandSocket*) override { Disconnected.Set(); }
    void ISocketPrimaryHandler(TVQKDXCommandSocket*) override { ++PrimaryCount; }
    void ISocketTimeOut(TVQKDXCommandSocket*, bool& aHandled, bool&) override {
        aHandled = true;
        TimedOut.Set();
    }
    std::mutex Lock;
    std::vector<std::string> Reads;
    std::vector<uint32_t> SourceCIDs;
    std::vector<std::thread::id> Readers;
    TSignal ReadSignal, Disconnected, TimedOut;
    std::atomic<int> PrimaryCount{0};

private:
    bool fKeepReading;
};

TCommandRef Tagged(const char (&aTag)[5], TVQKDXPacketPriority aPriority = ppNormal) {
    TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
    cmd->SetCommandSig(MakeTag(aTag));
    cmd->SetPriority(aPriority);
    return cmd;
}

std::vector<std::string> ReadTags(platform::TPipeConnection& aPeer, size_t aCount) {
    std::vector<std::string> tags;
    for (size_t i = 0; i < aCount; ++i) {
        TCommandRef cmd = ReadPacket(aPeer);
        tags.push_back(cmd ? cmd->CommandTagAsString() : "<none>");
    }
    return tags;
}

// The socket's behaviour holds whether its thread waits for the peer by polling or asleep in the
// receive (blocking reads, as on the service's side).
class CommandSocketModes : public ::testing::TestWithParam<bool> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Waits, CommandSocketModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& aInfo) {
                             return aInfo.param ? std::string("BlockingReads") : std::string("Polled");
                         });

// A caller waiting for a packet reads it on its own thread, out of the thread's poll or blocked
// receive; once no caller has waited for a while the socket's thread reads again, and a packet
// that comes then is not left unread.
TEST_P(CommandSocketModes, ACallerWaitingReadsThePacketItselfAndTheThreadReadsAgainAfterIt) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    auto count = [&] {
        std::lock_guard g(handler.Lock);
        return handler.Reads.size();
    };
    // The thread is asleep waiting for the peer before the caller comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread peer([&] {
        while (!pair.Socket->HasCallers())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WritePacket(pair.Peer, Tagged("ASKD").get());
    });
    EXPECT_TRUE(pair.Socket->ReadUntil([&] { return count() == 1; }, 5000));
    peer.join();
    // Nothing comes: the wait ends at its time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.Socket->ReadUntil([&] { return count() == 2; }, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * TVQKDXCommandSocket::kResumeMs));
    WritePacket(pair.Peer, Tagged("LATE").get());
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return count() == 2; }, std::chrono::seconds(5)));
    std::lock_guard g(handler.Lock);
    EXPECT_EQ(handler.Reads, (std::vector<std::string>{"ASKD", "LATE"}));
    EXPECT_EQ(handler.Readers[0], std::this_thread::get_id());
    EXPECT_NE(handler.Readers[1], std::this_thread::get_id());
}

// The peer going while a caller reads ends the socket as if its thread had read: the caller's wait
// ends, the handlers hear of it once, and nothing is read after.
TEST_P(CommandSocketModes, ThePeerGoingWhileACallerReadsEndsTheWaitAndTheSocket) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    std::thread peer([&] {
        while (!pair.Socket->HasCallers())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pair.Peer.Close();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.Socket->ReadUntil([] { return false; }, -1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    peer.join();
    EXPECT_TRUE(handler.Disconnected.Wait());
    EXPECT_EQ(pair.Socket->Status(), cssDisconnected);
    std::lock_guard g(handler.Lock);
    EXPECT_TRUE(handler.Reads.empty());
}

TEST_P(CommandSocketModes, HighPriorityPacketsOvertakeTheQueue) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    for (auto* tag : {"AAAA", "BBBB", "CCCC"}) {
        char t[5];
        std::memcpy(t, tag, 5);
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateEmpty());
        cmd->SetCommandSig(MakeTag(t));
        pair.Socket->SendCommand(cmd.get());
    }
    pair.Socket->SendCommand(Tagged("HHHH", ppHigh).get());
    pair.Socket->SendCommand(Tagged("H1H1", ppUltraHigh).get());
    pair.Socket->SendCommand(Tagged("H2H2", ppEmergency).get());
    pair.Socket->Start();
    EXPECT_EQ(ReadTags(pair.Peer, 6),
              (std::vector<std::string>{"H2H2", "H1H1", "HHHH", "AAAA", "BBBB", "CCCC"}));
    pair.Socket->RemoveHandler(&handler);
}

TEST_P(CommandSocketModes, DrainsItsQueueThenCloses) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    TCommandRef last = Tagged("LAST");
    pair.Socket->SendCommand(last.get());
    pair.Socket->DisconnectAfterQueueIsEmpty();
    // Refused once disconnecting: not queued, the caller's count unchanged.
    TCommandRef late = Tagged("LATE");
    EXPECT_FALSE(pair.Socket->SendCommand(late.get()));
    EXPECT_EQ(late->RefCount(), 1);
    pair.Socket->Start();
    TCommandRef got = ReadPacket(pair.Peer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->CommandTagAsString(), "LAST");
    EXPECT_TRUE(PeerSeesClose(pair.Peer));
    EXPECT_TRUE(handler.Disconnected.Wait());
    EXPECT_EQ(pair.Socket->Status(), cssDisconnected);
    pair.Socket->RemoveHandler(&handler);
}

TEST_P(CommandSocketModes, ReceivedPacketsCarryTheSocketIdAndFalseStopsReading) {
    TRecorder handler(false);
    TSocketPair pair(7, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    TCommandRef one = Tagged("ONE_");
    one->SetSourceCID(99);
    WritePacket(pair.Peer, one.get());
    WritePacket(pair.Peer, Tagged("TWO_").get());
    ASSERT_TRUE(handler.ReadSignal.Wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard g(handler.Lock);
        EXPECT_EQ(handler.Reads, std::vector<std::string>{"ONE_"});
        EXPECT_EQ(handler.SourceCIDs, std::vector<uint32_t>{7});
    }
    // Not under the handler's lock: the socket takes its own lock before calling the handler.
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

TEST_P(CommandSocketModes, LargePacketsArriveWholeWithTheirOwnSize) {
    struct TSizes : TVQKDXSocketEventHandler {
        std::mutex Lock;
        std::vector<std::pair<uint32_t, uint32_t>> Seen; // total size, sum of the payload
        TSignal Done;
        bool ISocketReadComplete(TVQKDXCommandSocket*, TVQKDXCommand* aCommand, bool& aHandled) override {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < aCommand->DataSize(); ++i)
                sum = sum * 31 + aCommand->Data()[i];
            std::lock_guard g(Lock);
            Seen.emplace_back(aCommand->TotalSize(), sum);
            if (Seen.size() == 3) Done.Set();
            aHandled = true;
            return true;
        }
    } handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    const uint32_t totals[] = {0x200000, 0x200001, 64u << 20};
    std::vector<uint32_t> sums;
    for (uint32_t total : totals) {
        TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::Create(total - 68));
        uint32_t sum = 0;
        for (uint32_t i = 0; i < cmd->DataSize(); ++i) {
            cmd->Data()[i] = uint8_t(i * 13 + total);
            sum = sum * 31 + cmd->Data()[i];
        }
        sums.push_back(sum);
        WritePacket(pair.Peer, cmd.get());
    }
    ASSERT_TRUE(handler.Done.Wait(20000));
    {
        std::lock_guard g(handler.Lock);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(handler.Seen[i].first, totals[i]);
            EXPECT_EQ(handler.Seen[i].second, sums[i]);
        }
    }
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

// Packets that reach the socket together are read ahead at once and each handed on without waiting
// for more bytes; the replies the reading thread writes itself and the packets another thread sends
// meanwhile each keep their order.
TEST_P(CommandSocketModes, PacketsReadTogetherAreAllAnsweredAndRepliesKeepTheirOrder) {
    constexpr uint32_t kAsks = 40, kOthers = 40;
    struct TAnswerer : TVQKDXSocketEventHandler {
        std::atomic<uint32_t> Answered{0};
        bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand,
                                 bool& aHandled) override {
            TCommandRef reply = TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(aCommand->Data(), 4));
            reply->SetCommandSig(MakeTag("RPLY"));
            // Counted before the reply goes: the test may read the last reply, and the count, before
            // this thread returns from the send.
            ++Answered;
            aSocket->SendCommand(reply.get());
            aHandled = true;
            return true;
        }
        bool ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return true; }
    } handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    // Every ask in one send: the socket sees them readable once.
    std::string burst;
    for (uint32_t i = 0; i < kAsks; ++i) {
        TCommandRef ask = TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(&i, 4));
        ask->SetCommandSig(MakeTag("ASK_"));
        const uint32_t n = ask->TotalSize();
        const char len[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        burst.append(len, 4).append(reinterpret_cast<const char*>(ask->Header()), n);
    }
    std::thread other([&] {
        for (uint32_t i = 0; i < kOthers; ++i) {
            TCommandRef cmd = TCommandRef::Adopt(TVQKDXCommand::CreateCopyBuffer(&i, 4));
            cmd->SetCommandSig(MakeTag("OTHR"));
            pair.Socket->SendCommand(cmd.get());
        }
    });
    ASSERT_EQ(::send(pair.Peer.Fd(), burst.data(), burst.size(), MSG_NOSIGNAL), ssize_t(burst.size()));
    uint32_t replies = 0, others = 0;
    for (uint32_t i = 0; i < kAsks + kOthers; ++i) {
        TCommandRef got = ReadPacket(pair.Peer);
        ASSERT_TRUE(got) << "after " << replies << " replies and " << others << " others";
        uint32_t number;
        std::memcpy(&number, got->Data(), 4);
        if (got->CommandTagAsString() == "RPLY")
            EXPECT_EQ(number, replies++);
        else
            EXPECT_EQ(number, others++);
    }
    other.join();
    EXPECT_EQ(replies, kAsks);
    EXPECT_EQ(handler.Answered.load(), kAsks);
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

TEST_P(CommandSocketModes, MalformedPacketsAreDroppedAndEndTheConnection) {
    struct TCase {
        std::vector<uint8_t> Message;
    };
    std::vector<uint8_t> lying(68 + 4, 0);
    lying[56] = 200;                        // DataSize 200 with 4 bytes behind the header
    std::vector<uint8_t> longer(68 + 4, 0); // DataSize 0 with 4 stray bytes
    for (const auto& message : {std::vector<uint8_t>(10, 0xAB), lying, longer}) {
        TRecorder handler;
        TSocketPair pair(1, GetParam());
        pair.Socket->AddHandler(&handler);
        pair.Socket->Start();
        ASSERT_TRUE(pair.Peer.WriteMessage(message.data(), message.size()));
        EXPECT_TRUE(handler.Disconnected.Wait());
        EXPECT_TRUE(handler.Reads.empty());
        pair.Socket->RemoveHandler(&handler);
    }
}

TEST_P(CommandSocketModes, OverLongMessageEndsTheConnectionWithoutAllocatingIt) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->SetMaxMessage(kHandshakeMaxMessage);
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    const uint8_t frame[] = {0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4}; // announces 1 GiB
    ASSERT_EQ(::send(pair.Peer.Fd(), frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    EXPECT_TRUE(handler.Disconnected.Wait());
    EXPECT_TRUE(handler.Reads.empty());
    pair.Socket->RemoveHandler(&handler);
}

TEST_P(CommandSocketModes, ReportsATimeOutWithoutTraffic) {
    TRecorder handler;
    TSocketPair pair(1, GetParam());
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    pair.Socket->SetTimeOut(50);
    EXPECT_TRUE(handler.TimedOut.Wait(5000));
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

TEST(CommandSocket, PrimaryHandlerRolePassesOn) {
    TRecorder first, second;
    TSocketPair pair;
    pair.Socket->AddHandler(&first);
    pair.Socket->AddHandler(&second);
    EXPECT_EQ(first.PrimaryCount.load(), 1);
    EXPECT_EQ(second.PrimaryCount.load(), 0);
    pair.Socket->RemoveHandler(&first);
    EXPECT_EQ(second.PrimaryCount.load(), 1);
    EXPECT_THROW(TSocketPair().Socket->Start(), EVQKDXCommandSocketException);
    pair.Socket->RemoveHandler(&second);
}

TEST_P(CommandSocketModes, PeerClosingEndsTheSocketAndTellsHandlersLastToFirst) {
    std::vector<int> order;
    std::mutex lock;
    struct TOrdered : TVQKDXSocketEventHandler {
        TOrdered(int aId, std::vector<int>& aOrder, std::mutex& aLock)
            : Id(aId), Order(aOrder), Lock(aLock) {}
        void ISocketDisconnected(TVQKDXCommandSocket*) override {
            std::lock_guard g(Lock);
            Order.push_back(Id);
        }
        int Id;
        std::vector<int>& Order;
        std::mutex& Lock;
    } a(1, order, lock), b(2, order, lock);
    {
        TSocketPair pair(1, GetParam());
        pair.Socket->AddHandler(&a);
        pair.Socket->AddHandler(&b);
        pair.Socket->Start();
        pair.Peer.Close();
        for (int i = 0; i < 500 && !pair.Socket->Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(pair.Socket->Finished());
        // Freeing the socket tells the handlers; the base handler removes itself.
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// The peer sends the start of a packet and goes: nothing is handed on and the socket ends.
TEST_P(CommandSocketModes, PartOfAPacketThenThePeerGoingEndsTheSocketWithoutARead) {
    for (size_t part : {size_t(2), size_t(4), size_t(40)}) {
        TRecorder handler;
        TSocketPair pair(1, GetParam());
        pair.Socket->AddHandler(&handler);
        pair.Socket->Start();
        TCommandRef cmd = Tagged("PART");
        const uint32_t n = cmd->TotalSize();
        std::string frame{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        frame.append(reinterpret_cast<const char*>(cmd->Header()), n);
        ASSERT_EQ(::send(pair.Peer.Fd(), frame.data(), part, MSG_NOSIGNAL), ssize_t(part));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pair.Peer.Close();
        EXPECT_TRUE(handler.Disconnected.Wait()) << part;
        EXPECT_TRUE(handler.Reads.empty()) << part;
        pair.Socket->RemoveHandler(&handler);
    }
}

namespace {

// Until the socket's thread is asleep in its receive (armed, and a moment on).
void UntilAsleep(TSocketPair& aPair) {
    for (int i = 0; i < 5000 && !aPair.Pipe->Connection().ReaderBlocked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(aPair.Pipe->Connection().ReaderBlocked());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

double MsSince(std::chrono::steady_clock::time_point aStart) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - aStart).count();
}

// Well inside the time after which a blocked read ends by itself: what happens sooner was woken.
constexpr double kPromptMs = platform::TPipeConnection::kBlockedReadMs / 2.0;

// Records where and in which order writes are reported.
struct TWriteRecorder : TRecorder {
    bool ISocketWriteComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand* aCommand, bool&) override {
        std::lock_guard g(Lock);
        Written.push_back(aCommand->CommandTagAsString());
        OnSocketThread = OnSocketThread && aSocket->OnSocketThread();
        WriteSignal.Set();
        return true;
    }
    std::vector<std::string> Written;
    bool OnSocketThread = true;
    TSignal WriteSignal;
};

} // namespace

// Ending a socket whose thread is asleep in its receive takes no time-out: the reads are shut down.
TEST(CommandSocketBlockedRead, DisconnectWhileAsleepInTheReceiveIsPrompt) {
    TRecorder handler;
    TSocketPair pair(1, true);
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    // The router's own time-out: long enough for the thread to sleep in the receive.
    pair.Socket->SetTimeOut(30000);
    UntilAsleep(pair);
    const auto start = std::chrono::steady_clock::now();
    pair.Socket->Disconnect();
    EXPECT_LT(MsSince(start), kPromptMs);
    EXPECT_TRUE(handler.Disconnected.Wait(0));
    EXPECT_TRUE(PeerSeesClose(pair.Peer));
    pair.Socket->RemoveHandler(&handler);
}

// While the thread sleeps in its receive, packets sent from another thread go out at once: a small
// one whole from the sender, a large one (more than the socket holds) finished by the woken
// thread. Their writes are reported on the socket's thread, in order, and the thread still reads.
TEST(CommandSocketBlockedRead, PacketsFromOtherThreadsGoOutWhileItSleeps) {
    TWriteRecorder handler;
    TSocketPair pair(1, true);
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    UntilAsleep(pair);
    pair.Socket->SendCommand(Tagged("SMAL").get());
    TCommandRef got = ReadPacket(pair.Peer, 5000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->CommandTagAsString(), "SMAL");

    UntilAsleep(pair);
    TCommandRef big = TCommandRef::Adopt(TVQKDXCommand::Create(16u << 20));
    for (uint32_t i = 0; i < big->DataSize(); ++i)
        big->Data()[i] = uint8_t(i * 7);
    big->SetCommandSig(MakeTag("BIG_"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pair.Socket->SendCommand(big.get()));
    got = ReadPacket(pair.Peer, 10000);
    ASSERT_TRUE(got);
    EXPECT_LT(MsSince(start), kPromptMs);
    EXPECT_EQ(got->CommandTagAsString(), "BIG_");
    ASSERT_EQ(got->DataSize(), big->DataSize());
    EXPECT_EQ(std::memcmp(got->Data(), big->Data(), big->DataSize()), 0);

    // The next read reports what was written first.
    WritePacket(pair.Peer, Tagged("READ").get());
    ASSERT_TRUE(handler.ReadSignal.Wait());
    {
        std::lock_guard g(handler.Lock);
        EXPECT_EQ(handler.Written, (std::vector<std::string>{"SMAL", "BIG_"}));
        EXPECT_TRUE(handler.OnSocketThread);
        EXPECT_EQ(handler.Reads, std::vector<std::string>{"READ"});
    }
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

// A client that stops reading: packets sent to it from another thread do not hold the sender up,
// another client's socket goes on answering, and ending the stuck one is prompt.
TEST(CommandSocketBlockedRead, AClientThatStopsReadingHoldsUpNeitherSendersNorOthersNorTheEnd) {
    TRecorder stuckHandler;
    TSocketPair stuck(1, true);
    stuck.Socket->AddHandler(&stuckHandler);
    stuck.Socket->Start();
    struct TEcho : TVQKDXSocketEventHandler {
        bool ISocketReadComplete(TVQKDXCommandSocket* aSocket, TVQKDXCommand*, bool& aHandled) override {
            aSocket->SendCommand(Tagged("ECHO").get());
            aHandled = true;
            return true;
        }
        bool ISocketWriteComplete(TVQKDXCommandSocket*, TVQKDXCommand*, bool&) override { return true; }
    } echo;
    TSocketPair other(2, true);
    other.Socket->AddHandler(&echo);
    other.Socket->Start();
    UntilAsleep(stuck);

    TCommandRef big = TCommandRef::Adopt(TVQKDXCommand::Create(32u << 20));
    big->SetCommandSig(MakeTag("BIG_"));
    // Several, from two threads: the first fills the socket, the rest queue behind it.
    std::thread sender([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(stuck.Socket->SendCommand(big.get()));
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stuck.Socket->SendCommand(Tagged("SMAL").get()));
    sender.join();
    for (int i = 0; i < 20; ++i) {
        WritePacket(other.Peer, Tagged("ASK_").get());
        TCommandRef got = ReadPacket(other.Peer, 5000);
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->CommandTagAsString(), "ECHO");
    }
    const auto start = std::chrono::steady_clock::now();
    stuck.Socket->Disconnect();
    EXPECT_LT(MsSince(start), kPromptMs);
    EXPECT_TRUE(stuckHandler.Disconnected.Wait(0));
    other.Socket->Disconnect();
    stuck.Socket->RemoveHandler(&stuckHandler);
    other.Socket->RemoveHandler(&echo);
}

// A new time-out set from another thread reaches a thread asleep in its receive.
TEST(CommandSocketBlockedRead, AShorterTimeOutSetWhileItSleepsIsKept) {
    TRecorder handler;
    TSocketPair pair(1, true);
    pair.Socket->AddHandler(&handler);
    pair.Socket->Start();
    UntilAsleep(pair);
    const auto start = std::chrono::steady_clock::now();
    pair.Socket->SetTimeOut(20);
    ASSERT_TRUE(handler.TimedOut.Wait(5000));
    EXPECT_LT(MsSince(start), kPromptMs);
    pair.Socket->Disconnect();
    pair.Socket->RemoveHandler(&handler);
}

TEST(CommandSocketServer, NumbersConnectionsFromOneAndRecordsCredentials) {
    TTempRoot root;
    std::mutex lock;
    std::vector<TVQKDXCommandSocketPtr> sockets;
    TSignal two;
    auto serverPtr = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("ids");
    TVQKDXCommandSocketServer& server = *serverPtr;
    server.SetOnConnect([&](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
        std::lock_guard g(lock);
        sockets.push_back(std::move(aSocket));
        if (sockets.size() == 2) two.Set();
    });
    server.Start();
    TNamedPipeClientSocket c1, c2;
    for (int i = 0; i < 200 && !c1.Connect("ids"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(c1.Connected());
    ASSERT_TRUE(c2.Connect("ids"));
    // A connection is taken once its peer speaks.
    ASSERT_TRUE(c1.Connection().WriteMessage("1", 1, 1000));
    ASSERT_TRUE(c2.Connection().WriteMessage("2", 1, 1000));
    ASSERT_TRUE(two.Wait());
    std::lock_guard g(lock);
    EXPECT_EQ(sockets[0]->SocketID(), 1u);
    EXPECT_EQ(sockets[1]->SocketID(), 2u);
    EXPECT_EQ(sockets[0]->PeerCredentials().Pid, getpid());
    server.Terminate();
    EXPECT_TRUE(server.WaitFor(5000));
    EXPECT_EQ(server.Count(), 2);
    c1.Connection().Close();
    c2.Connection().Close();
}

TEST(CommandSocketServer, SecondServerOfALiveNameFailsAndTerminateIsPrompt) {
    TTempRoot root;
    auto firstPtr = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("live");
    auto secondPtr = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("live");
    TVQKDXCommandSocketServer &first = *firstPtr, &second = *secondPtr;
    first.SetOnConnect([](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr) {});
    first.Start();
    TNamedPipeClientSocket probe;
    for (int i = 0; i < 200 && !probe.Connect("live"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(probe.Connected());
    probe.Connection().Close();
    second.Start();
    EXPECT_TRUE(second.WaitFor(5000));
    EXPECT_EQ(second.LastError().rfind(
                  "TVQKDXCommandSocketServer.Execute: Failed to connect new named pipe client: ", 0),
              0u)
        << second.LastError();

    auto before = std::chrono::steady_clock::now();
    first.Terminate();
    EXPECT_TRUE(first.WaitFor(1000));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(NamedPipe, NamesAreValidated) {
    TTempRoot root;
    for (const char* bad : {"", "a\\b", "a/b", ".."}) {
        try {
            foundation::TThreadEx::Create<TVQKDXCommandSocketServer>(bad);
            FAIL() << bad;
        } catch (const ENamedPipeSocketException& e) {
            EXPECT_EQ(e.Message(),
                      std::string("TNamedPipeServer.SetName: \"") + bad + "\" is not a valid pipe name");
        }
        TNamedPipeClientSocket client;
        EXPECT_THROW(client.Connect(bad), ENamedPipeSocketException);
    }
    TNamedPipeClientSocket client;
    EXPECT_FALSE(client.Connect("nobody-listens"));
    EXPECT_THROW(client.ReadNP(kReadBufferSize), ENamedPipeNotConnected);
}

TEST(NamedPipe, ClientRefusesAServerOfAnotherAccount) {
    TTempRoot root;
    EXPECT_TRUE(IsTrustedUid(1000, 1000));
    EXPECT_TRUE(IsTrustedUid(0, 1000));
    EXPECT_FALSE(IsTrustedUid(1001, 1000));
    platform::TPipeListener listener;
    ASSERT_EQ(listener.Listen("other"), 0);
    SetPeerCheckForTests([](const platform::TPeerCredentials&) { return false; });
    TNamedPipeClientSocket client;
    EXPECT_FALSE(client.Connect("other"));
    EXPECT_FALSE(client.Connected());
    SetPeerCheckForTests(nullptr);
    EXPECT_TRUE(client.Connect("other"));
    client.Connection().Close();
}

TEST(ClientTypes, IdentityIdsMapToClientTypes) {
    struct TCase {
        uint64_t Id;
        TVQKDXClientType Type;
    };
    const TCase cases[] = {
        {MakeIdentId("LXCL"), sctLettrix},
        {MakeIdentId("KDXP"), sctPellmor},
        {MakeIdentId("IDPL"), sctPlugin},
        {MakeIdentId("AIPL"), sctPlugin},
        {MakeIdentId("PSPL"), sctPlugin},
        {MakeIdentId("KDXL"), sctUnknown},
        {0, sctUnknown},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ClientTypeFromIdentId(c.Id), c.Type) << std::hex << c.Id;
}

// A client the server cannot take (no thread or descriptor left) costs that client only, and a flood
// of connections that never speak is capped: the listener stays and a client that speaks gets in.
TEST(CommandSocketServer, ListenerOutlivesAClientItCannotTakeAndAFloodOfSilentOnes) {
    TTempRoot root;
    TVQKDXCommandSocketHandshake::SetTimeLimit(300);
    std::mutex lock;
    std::vector<TVQKDXCommandSocketPtr> sockets;
    std::atomic<int> offered{0};
    bool full = false;
    auto serverPtr = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("flood");
    TVQKDXCommandSocketServer& server = *serverPtr;
    server.SetOnCanAdmit([&] {
        std::lock_guard g(lock);
        return !full;
    });
    server.SetOnConnect([&](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
        if (++offered == 1)
            throw ENamedPipeSocketException("Create: Failed to create event: Too many open files");
        std::lock_guard g(lock);
        sockets.push_back(std::move(aSocket));
    });
    server.Start();
    auto speak = [](TNamedPipeClientSocket& aClient) {
        for (int i = 0; i < 200 && !aClient.Connected() && !aClient.Connect("flood"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return aClient.Connected() && aClient.Connection().WriteMessage("hi", 2, 1000);
    };
    auto taken = [&](size_t aCount, int aTimeoutMs = 5000) {
        for (int i = 0; i < aTimeoutMs / 10; ++i) {
            {
                std::lock_guard g(lock);
                if (sockets.size() >= aCount) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    TNamedPipeClientSocket failed;
    ASSERT_TRUE(speak(failed));
    std::string reply;
    EXPECT_FALSE(failed.Connection().ReadMessage(reply, 5000)); // closed, not left hanging
    TNamedPipeClientSocket first;
    ASSERT_TRUE(speak(first));
    ASSERT_TRUE(taken(1));

    // With no room, even connections that speak wait; beyond the cap they are refused.
    {
        std::lock_guard g(lock);
        full = true;
    }
    std::vector<std::unique_ptr<TNamedPipeClientSocket>> flood;
    for (size_t i = 0; i < TNamedPipeServer::kMaxWaiting + 40; ++i) {
        flood.push_back(std::make_unique<TNamedPipeClientSocket>());
        flood.back()->Connect("flood");
    }
    for (int i = 0; i < 500 && server.Refused() < 41; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(server.Refused(), 41);
    {
        std::lock_guard g(lock);
        full = false;
    }
    // The silent ones go at the time limit; one that speaks is taken.
    TNamedPipeClientSocket late;
    bool admitted = false;
    for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
        late.Connection().Close();
        if (speak(late)) admitted = taken(2, 1000);
    }
    EXPECT_TRUE(admitted);
    EXPECT_FALSE(server.Finished());
    EXPECT_EQ(server.LastError(), "");
    server.Terminate();
    EXPECT_TRUE(server.WaitFor(5000));
    TVQKDXCommandSocketHandshake::SetTimeLimit(10000);
    for (auto& client : flood)
        client->Connection().Close();
    first.Connection().Close();
    late.Connection().Close();
}

// A client's connections all have the id 0: one that has ended and still waits for its sweep does
// not stand for the live one after it.
TEST(CommandSocketList, AnEndedSocketDoesNotStandForALiveOneOfTheSameId) {
    TRecorder endedHandler, liveHandler;
    TSocketPair ended(0), live(0);
    ended.Socket->AddHandler(&endedHandler);
    live.Socket->AddHandler(&liveHandler);
    ended.Socket->Start();
    live.Socket->Start();
    ended.Peer.Close();
    ASSERT_TRUE(endedHandler.Disconnected.Wait());
    TVQKDXCommandSocketList list;
    list.Add(ended.Socket.get());
    list.Add(live.Socket.get());
    EXPECT_EQ(list.SocketById(0), live.Socket.get());
    list.Remove(live.Socket.get());
    // Alone, the ended one is still found (to be swept).
    EXPECT_EQ(list.SocketById(0), ended.Socket.get());
}
