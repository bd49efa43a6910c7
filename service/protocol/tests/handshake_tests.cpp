/*
 * Plays one side of the connection handshake by hand against the real other side, then lets both
 * real halves meet over a named pipe. On success the packets run INIT from the client, IDEN and
 * CHAL from the service, the client's answer to the challenge, and HSOK. Most refusals show up as
 * an HSFL packet followed by the end of the connection. A handshake is attached to its socket and
 * freed by it, so tests use the bare pointer only while the socket exists. Callbacks run on other
 * threads and report through atomics and signals.
 */
#include "testsupport.h"

#include "foundation/crc32.h"

#include <cstring>

using namespace testsupport;

namespace {

// The service half on one end of a socket pair; the test is a hand-driven client on the other.
class ServiceHandshake : public ::testing::Test {
protected:
    // Prepares the service half but leaves the socket stopped, so that a test can still change the
    // connection, such as its peer credentials, before the first packet is read.
    void SetUp() override {
        SetTestIdentity();
        Handshake = new TVQKDXCommandSocketHandshake(Pair.Socket.get());
        Handshake->SetOnFinished([this](TVQKDXCommandSocketHandshake* aHandshake) {
            // The status is stored before the signal is set, so a test that has waited for
            // Finished reads the final value.
            Status = aHandshake->Status();
            Finished.Set();
        });
        Handshake->ArmTimeLimit();
    }
    // The time limit and the peer check are shared by all handshakes, so values set by one test
    // would otherwise carry over into the next.
    void TearDown() override {
        TVQKDXCommandSocketHandshake::SetTimeLimit(10000);
        SetPeerCheckForTests(nullptr);
    }
    void StartSocket() {
        // The message limit is set before the socket starts reading, so that it already holds for
        // the first packet.
        Pair.SetMax();
        Pair.Socket->Start();
    }
    struct TPair : TSocketPair {
        void SetMax() { Socket->SetMaxMessage(kHandshakeMaxMessage); }
    } Pair;
    TVQKDXCommandSocketHandshake* Handshake = nullptr; // freed by the socket
    std::atomic<TVQKDXHandshakeStatus> Status{hssUninitialized};
    TSignal Finished;

    // An identification the service accepts, because it is the one this process would send itself.
    // Refusal tests change a single field of it, which leaves just one reason to fail.
    static TVQKDXClientAppIdentInfo GoodInit() { return TVQKDXCommandSocketHandshake::OwnIdent(); }

    // Expects one HSFL with the code, then the end of the connection.
    void ExpectFailAndClose(uint8_t aCode, const std::string& aText = std::string()) {
        TCommandRef fail = ReadPacket(Pair.Peer);
        ASSERT_TRUE(fail);
        EXPECT_EQ(fail->CommandTagAsString(), "HSFL");
        // Starts at 99 so that a reader that reports success without storing a code does not pass
        // by chance.
        uint8_t code = 99;
        std::string text;
        ASSERT_TRUE(ReadFailPacket(*fail, code, text));
        EXPECT_EQ(code, aCode);
        // An empty aText means that the caller does not care about the wording, not that the text
        // must be empty.
        if (!aText.empty()) {
            EXPECT_EQ(text, aText);
        }
        EXPECT_TRUE(PeerSeesClose(Pair.Peer));
    }
};

} // namespace

TEST_F(ServiceHandshake, CompletesWithTheSessionGUIDFromIden) {
    StartSocket();
    TVQKDXClientAppIdentInfo init = GoodInit();
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);

    TCommandRef iden = ReadPacket(Pair.Peer);
    ASSERT_TRUE(iden);
    EXPECT_EQ(iden->CommandTagAsString(), "IDEN");
    ASSERT_EQ(iden->DataSize(), 366u);
    TVQKDXClientAppIdentInfo service;
    std::memcpy(&service, iden->Data(), sizeof service);
    EXPECT_EQ(service.Magic, 0x4947414Du);
    EXPECT_EQ(service.Version, 0x60000u);

    TCommandRef chal = ReadPacket(Pair.Peer);
    ASSERT_TRUE(chal);
    EXPECT_EQ(chal->CommandTagAsString(), "CHAL");
    ASSERT_EQ(chal->DataSize(), 108u);
    uint8_t body[108];
    std::memcpy(body, chal->Data(), 108);
    // Bytes 0 to 7 travel plain and the next 84 scrambled: 80 bytes of content from 8, then their
    // CRC at 88. They must be unscrambled before anything in that range is compared, as the CRC is
    // taken over the plain content.
    Unscramble(body + 8, 84);
    uint32_t two, crc;
    std::memcpy(&two, body, 4);
    std::memcpy(&crc, body + 88, 4);
    EXPECT_EQ(two, 2u);
    // The session GUIDs stand in a fixed order, 16 bytes each: the service's library at 8, the
    // client's library at 24, the client's application at 40.
    EXPECT_EQ(0, std::memcmp(body + 8, service.LibIdent.SessGUID, 16));
    EXPECT_EQ(0, std::memcmp(body + 24, init.LibIdent.SessGUID, 16));
    EXPECT_EQ(0, std::memcmp(body + 40, init.AppIdent.SessGUID, 16));
    EXPECT_EQ(crc, foundation::TCRC32Hash::HashValue(body + 8, 80));
    for (int i = 92; i < 108; ++i)
        EXPECT_EQ(body[i], 0) << i;

    // The answer must repeat the session GUID that the service sent in IDEN; another GUID ends the
    // connection, as ForgedHandClosesWithoutFailPacket shows.
    TCommandRef hand = TCommandRef::Adopt(CreateHandPacket(1234, service.LibIdent.SessGUID));
    // Every byte of the answer travels scrambled.
    EXPECT_EQ(hand->Data()[0], uint8_t(0xD2 + kHandshakeScrambleAddend));
    WritePacket(Pair.Peer, hand.get());
    TCommandRef ok = ReadPacket(Pair.Peer);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->CommandTagAsString(), "HSOK");
    EXPECT_EQ(ok->TotalSize(), 68u);
    ASSERT_TRUE(Finished.Wait());
    EXPECT_EQ(Status.load(), hssCompleted);
    EXPECT_EQ(Pair.Socket->ClientType(), sctLettrix);
    Pair.Socket->Disconnect();
}

TEST_F(ServiceHandshake, RefusesBadIdentificationsWithTheirFailCodes) {
    struct TCase {
        const char* Name;
        // The number of bytes put on the wire, kept apart from the structure's own size so that a
        // case can send it one byte short.
        uint32_t Size;
        void (*Change)(TVQKDXClientAppIdentInfo&);
        uint8_t Code;
    };
    // Each case breaks one thing in a good identification. The protocol version must be exactly
    // 0x60000, with 0x60001 reported as too high and 0x5FFFF as too low. For the default test
    // identity the major version must be 11, so 10 and 12 fail on either side of it.
    const TCase cases[] = {
        {"365 bytes", 365, [](TVQKDXClientAppIdentInfo&) {}, hsfcFailInvalidSize},
        {"bad magic", 366, [](TVQKDXClientAppIdentInfo& i) { i.Magic = 0x12345678; }, hsfcFailInvalidMagic},
        {"newer protocol", 366, [](TVQKDXClientAppIdentInfo& i) { i.Version = 0x60001; },
         hsfcFailVersionHigh},
        {"older protocol", 366, [](TVQKDXClientAppIdentInfo& i) { i.Version = 0x5FFFF; }, hsfcFailVersionLow},
        {"desktop 10", 366, [](TVQKDXClientAppIdentInfo& i) { i.AppIdent.Version.Major = 10; },
         hsfcFailVersionLow},
        {"desktop 12", 366, [](TVQKDXClientAppIdentInfo& i) { i.AppIdent.Version.Major = 12; },
         hsfcFailVersionHigh},
        {"foreign library", 366, [](TVQKDXClientAppIdentInfo& i) { i.LibIdent.AppGUID[0] ^= 1; },
         hsfcFailInvalidApp},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A refusal ends the connection, so every case needs a socket pair of its own.
        TSocketPair pair;
        auto* handshake = new TVQKDXCommandSocketHandshake(pair.Socket.get());
        pair.Socket->Start();
        TVQKDXClientAppIdentInfo init = GoodInit();
        c.Change(init);
        WritePacket(pair.Peer, kCmdINIT, &init, c.Size);
        // Nothing else comes first: no IDEN, no CHAL.
        TCommandRef fail = ReadPacket(pair.Peer);
        ASSERT_TRUE(fail);
        EXPECT_EQ(fail->CommandTagAsString(), "HSFL");
        // The payload has this size although the cases differ in their code, which is its first
        // byte.
        EXPECT_EQ(fail->DataSize(), 4097u);
        EXPECT_EQ(fail->Data()[0], c.Code);
        EXPECT_TRUE(PeerSeesClose(pair.Peer));
        // The pair is still in scope here, which keeps the socket, and with it the handshake,
        // alive for this read.
        EXPECT_NE(handshake->Status(), hssCompleted);
    }
}

TEST_F(ServiceHandshake, DesktopOfVersion11GoesOnToTheLibraryCheck) {
    StartSocket();
    TVQKDXClientAppIdentInfo init = GoodInit();
    // 11 lies between the refused 10 and 12. Receiving IDEN proves that the identification passed,
    // since a refused client gets HSFL as its first packet.
    init.AppIdent.Version.Major = 11;
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);
    TCommandRef iden = ReadPacket(Pair.Peer);
    ASSERT_TRUE(iden);
    EXPECT_EQ(iden->CommandTagAsString(), "IDEN");
    Pair.Socket->Disconnect();
}

TEST_F(ServiceHandshake, SecondInitIsAProtocolError) {
    StartSocket();
    TVQKDXClientAppIdentInfo init = GoodInit();
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);
    // IDEN and CHAL must be taken off the connection first, or ExpectFailAndClose would read IDEN
    // where it expects HSFL.
    ASSERT_TRUE(ReadPacket(Pair.Peer)); // IDEN
    ASSERT_TRUE(ReadPacket(Pair.Peer)); // CHAL
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);
    ExpectFailAndClose(hsfcProtocolError, "Not expecting client identification");
}

TEST_F(ServiceHandshake, ForgedHandClosesWithoutFailPacket) {
    StartSocket();
    TVQKDXClientAppIdentInfo init = GoodInit();
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);
    ASSERT_TRUE(ReadPacket(Pair.Peer));
    ASSERT_TRUE(ReadPacket(Pair.Peer));
    // The remaining 13 bytes are zero. The packet itself is well formed and comes at the right
    // moment, so only the GUID can be the cause of the refusal.
    uint8_t wrong[16] = {1, 2, 3};
    WritePacket(Pair.Peer, TCommandRef::Adopt(CreateHandPacket(1, wrong)).get());
    EXPECT_TRUE(PeerSeesClose(Pair.Peer));
    // Status changes only in the finished callback, so this holds whether the failure was reported
    // there or the callback has not run.
    EXPECT_NE(Status.load(), hssCompleted);
}

TEST_F(ServiceHandshake, UnknownTagAndEarlyHandFail) {
    StartSocket();
    WritePacket(Pair.Peer, MakeTag("WHAT"), "x", 1);
    ExpectFailAndClose(hsfcUnknownCommand);

    // The first connection ended with its refusal, so the early answer is tried on a second one,
    // where no INIT was sent.
    TSocketPair pair;
    new TVQKDXCommandSocketHandshake(pair.Socket.get());
    pair.Socket->Start();
    uint8_t guid[16] = {};
    WritePacket(pair.Peer, TCommandRef::Adopt(CreateHandPacket(1, guid)).get());
    TCommandRef fail = ReadPacket(pair.Peer);
    ASSERT_TRUE(fail);
    uint8_t code;
    std::string text;
    ASSERT_TRUE(ReadFailPacket(*fail, code, text));
    EXPECT_EQ(code, hsfcProtocolError);
    EXPECT_EQ(text, "Not expecting client handshake");
}

TEST_F(ServiceHandshake, RefusesAPeerOfAnotherAccount) {
    platform::TPeerCredentials stranger;
    stranger.Uid = 4242;
    stranger.Pid = 1;
    stranger.Valid = true;
    SetPeerCheckForTests(
        [](const platform::TPeerCredentials& aPeer) { return aPeer.Valid && IsTrustedUid(aPeer.Uid, 1000); });
    // Replaced before the socket starts, so that the handshake judges the made-up account and not
    // the one running the test, which both ends of the pair really belong to.
    Pair.Socket->OverridePeerCredentials(stranger);
    StartSocket();
    TVQKDXClientAppIdentInfo init = GoodInit();
    WritePacket(Pair.Peer, kCmdINIT, &init, sizeof init);
    // The identification itself is good here, yet the client is told the same code as one with a
    // foreign library.
    ExpectFailAndClose(hsfcFailInvalidApp);
}

TEST_F(ServiceHandshake, SilentClientIsDroppedAtTheTimeLimit) {
    TSocketPair pair;
    // Set before ArmTimeLimit is called. The fixture's own handshake was armed in SetUp, before
    // this change, so the test works with pairs of its own.
    TVQKDXCommandSocketHandshake::SetTimeLimit(100);
    auto* handshake = new TVQKDXCommandSocketHandshake(pair.Socket.get());
    handshake->ArmTimeLimit();
    pair.Socket->Start();
    TCommandRef fail = ReadPacket(pair.Peer);
    ASSERT_TRUE(fail);
    EXPECT_EQ(fail->Data()[0], hsfcFailTimeout);
    EXPECT_TRUE(PeerSeesClose(pair.Peer));

    // A client that starts but never answers the challenge meets the same limit.
    TSocketPair slow;
    (new TVQKDXCommandSocketHandshake(slow.Socket.get()))->ArmTimeLimit();
    slow.Socket->Start();
    TVQKDXClientAppIdentInfo init = GoodInit();
    WritePacket(slow.Peer, kCmdINIT, &init, sizeof init);
    ASSERT_TRUE(ReadPacket(slow.Peer));
    ASSERT_TRUE(ReadPacket(slow.Peer));
    // Follows IDEN and CHAL: an accepted INIT does not disarm the limit, only a finished handshake
    // would.
    fail = ReadPacket(slow.Peer);
    ASSERT_TRUE(fail);
    EXPECT_EQ(fail->Data()[0], hsfcFailTimeout);
}

namespace {

// The client half on one end of a socket pair; the test plays the service.
struct TClientSide {
    TSocketPair Pair{0};
    TVQKDXCommandSocketHandshake* Handshake;
    TSignal Finished;
    // The order counts: the identity must exist before INIT is made from it, the callback must be
    // in place before an answer can arrive, and the socket runs before Start sends INIT. The
    // service half is never started this way; it waits for its client.
    TClientSide() {
        SetTestIdentity();
        Handshake = new TVQKDXCommandSocketHandshake(Pair.Socket.get());
        Handshake->SetOnFinished([this](TVQKDXCommandSocketHandshake*) { Finished.Set(); });
        Pair.Socket->Start();
        Handshake->Start();
    }
};

} // namespace

TEST(ClientHandshake, ReportsTheServicesRefusal) {
    struct TCase {
        uint8_t Code;
        std::string Text, Expected;
    };
    // A text sent by the service is shown as it is. Without one the client picks a message by
    // code, and a code that has none, such as the timeout, gives "Unknown error".
    const TCase cases[] = {
        {hsfcFailInvalidApp, "", "Handshake error: Invalid Client. Not allowed to connect to Corvane."},
        {hsfcFailVersionLow, "",
         "Handshake error: Client protocol version is too low. Make sure you are starting the correct "
         "version."},
        {hsfcUnknownReadMsg, "Go away", "Handshake error: Go away"},
        {hsfcFailTimeout, "", "Handshake error: Unknown error"},
    };
    for (const TCase& c : cases) {
        TClientSide client;
        TCommandRef init = ReadPacket(client.Pair.Peer);
        ASSERT_TRUE(init);
        EXPECT_EQ(init->CommandTagAsString(), "INIT");
        EXPECT_EQ(init->DataSize(), 366u);
        WritePacket(client.Pair.Peer, TCommandRef::Adopt(CreateFailPacket(c.Code, c.Text)).get());
        ASSERT_TRUE(client.Finished.Wait());
        EXPECT_EQ(client.Handshake->FailCode(), c.Code);
        EXPECT_EQ(client.Handshake->FailMessage(), c.Expected);
        EXPECT_NE(client.Handshake->Status(), hssCompleted);
        client.Pair.Socket->Disconnect();
    }
    TClientSide twice;
    // The constructor has already called Start once, and a second call must throw instead of
    // sending another INIT.
    EXPECT_THROW(twice.Handshake->Start(), EVQKDXHandshakeException);
    twice.Pair.Socket->Disconnect();
}

TEST(ClientHandshake, ChallengeBeforeIdentificationIsAProtocolError) {
    TClientSide client;
    ASSERT_TRUE(ReadPacket(client.Pair.Peer)); // INIT
    TVQKDXClientAppIdentInfo own = TVQKDXCommandSocketHandshake::OwnIdent();
    // The challenge is well formed, so it can only be refused because no IDEN came before it. The
    // same identification serves for both sides, as the contents do not matter here.
    WritePacket(client.Pair.Peer, TCommandRef::Adopt(CreateChallengePacket(1, own, own)).get());
    TCommandRef fail = ReadPacket(client.Pair.Peer);
    ASSERT_TRUE(fail);
    uint8_t code;
    std::string text;
    ASSERT_TRUE(ReadFailPacket(*fail, code, text));
    EXPECT_EQ(code, hsfcProtocolError);
    EXPECT_EQ(text, "Not expecting Server challenge");
}

TEST(Handshake, BothHalvesCompleteOverThePipe) {
    TTempRoot root;
    SetTestIdentity(1, "KDXP");
    std::mutex lock;
    std::vector<TVQKDXCommandSocketPtr> accepted;
    TSignal serverDone, clientDone;
    std::atomic<TVQKDXHandshakeStatus> serverStatus{hssUninitialized}, clientStatus{hssUninitialized};
    auto serverPtr = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("both");
    TVQKDXCommandSocketServer& server = *serverPtr;
    server.SetOnConnect([&](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
        // The handshake and its callback are attached before the socket starts, or the client's
        // INIT could be read with nobody there to handle it.
        auto* hs = new TVQKDXCommandSocketHandshake(aSocket.get());
        hs->SetOnFinished([&](TVQKDXCommandSocketHandshake* h) {
            serverStatus = h->Status();
            serverDone.Set();
        });
        hs->ArmTimeLimit();
        aSocket->Start();
        std::lock_guard g(lock);
        // The vector keeps the socket alive after this callback returns; its lock is needed
        // because the callback does not run on the test's thread.
        accepted.push_back(std::move(aSocket));
    });
    server.Start();
    auto pipe = std::make_unique<TNamedPipeClientSocket>();
    // The server's thread may not be listening yet, so connecting is tried up to 200 times, 5 ms
    // apart, about a second in all.
    for (int i = 0; i < 200 && !pipe->Connect("both"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(pipe->Connected());
    auto clientPtr = foundation::TThreadEx::Create<TVQKDXCommandSocket>(0u, std::move(pipe));
    TVQKDXCommandSocket& client = *clientPtr;
    auto* hs = new TVQKDXCommandSocketHandshake(&client);
    hs->SetOnFinished([&](TVQKDXCommandSocketHandshake* h) {
        clientStatus = h->Status();
        clientDone.Set();
    });
    client.Start();
    // Only the client half is started by hand: it speaks first, and the service half answers to
    // its INIT.
    hs->Start();
    ASSERT_TRUE(serverDone.Wait());
    ASSERT_TRUE(clientDone.Wait());
    EXPECT_EQ(serverStatus.load(), hssCompleted);
    EXPECT_EQ(clientStatus.load(), hssCompleted);
    std::lock_guard g(lock);
    EXPECT_EQ(accepted[0]->ClientType(), sctPellmor);
    client.Disconnect();
    server.Terminate();
    // The callbacks refer to local variables of this test, so the server's thread has to end
    // before those go out of scope.
    server.WaitFor();
}
