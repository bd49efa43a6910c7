#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corvane-pipe-XXXXXX";
        fRoot = mkdtemp(tmpl);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(fRoot); }

    // A listening server and one connected client.
    void ConnectPair(TPipeListener& aListener, TPipeConnection& aClient, TPipeConnection& aServer) {
        ASSERT_EQ(aListener.Listen("pair"), 0);
        ConnectAnother(aListener, aClient, aServer);
    }
    // One more client of a listening server.
    void ConnectAnother(TPipeListener& aListener, TPipeConnection& aClient, TPipeConnection& aServer) {
        ASSERT_EQ(PipeConnect("pair", aClient), 0);
        TPeerCredentials peer;
        int fd = aListener.Accept(peer);
        ASSERT_GE(fd, 0);
        aServer.Adopt(fd);
    }

    std::string fRoot;
};

std::string Pattern(size_t aSize, unsigned aSeed) {
    std::string s(aSize, '\0');
    uint32_t x = aSeed * 2654435761u + 1;
    for (size_t i = 0; i < aSize; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = char(x >> 24);
    }
    return s;
}

} // namespace

TEST_F(PipeTest, MessagesOfAnySizeArriveWholeAndInOrder) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    const std::vector<size_t> sizes = {0, 1, 68, 0x200000, 0x200001, 64u << 20, 3};
    std::thread writer([&] {
        unsigned seed = 0;
        for (size_t size : sizes) {
            std::string msg = Pattern(size, seed++);
            ASSERT_TRUE(client.WriteMessage(msg.data(), msg.size()));
        }
    });
    unsigned seed = 0;
    for (size_t size : sizes) {
        std::string got;
        ASSERT_TRUE(server.ReadMessage(got, 20000)) << size;
        ASSERT_EQ(got.size(), size);
        EXPECT_TRUE(got == Pattern(size, seed++)) << "message of " << size << " bytes differs";
    }
    writer.join();
}

TEST_F(PipeTest, ReceivedBlockIsExactlyTheMessageLength) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    std::string msg = Pattern(0x200001, 7);
    std::thread writer([&] { client.WriteMessage(msg.data(), msg.size()); });
    TPipeConnection::TProgress progress;
    while ((progress = server.ReadSome()) == TPipeConnection::prPending)
        usleep(100);
    writer.join();
    ASSERT_EQ(progress, TPipeConnection::prDone);
    size_t size = 0;
    void* block = server.TakeMessage(size);
    EXPECT_EQ(size, msg.size());
    EXPECT_EQ(0, std::memcmp(block, msg.data(), size));
    std::free(block);
}

TEST_F(PipeTest, OverLongFrameFailsBeforeAllocating) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    server.SetMaxMessage(1000);
    // A frame that announces 4 GiB - 1 bytes but carries a handful.
    const unsigned char frame[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    ASSERT_EQ(::send(client.Fd(), frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    std::string got;
    EXPECT_FALSE(server.ReadMessage(got, 2000));
    EXPECT_EQ(server.LastError(), EMSGSIZE);
}

// A length is trusted as far as the connection's limit and no further: a message of exactly the
// limit (large enough for the block of huge pages) arrives whole, one byte more is refused, and a
// peer that announces the limit and closes halfway fails the read.
TEST_F(PipeTest, LengthsUpToTheLimitAreReadAndAPeerClosingMidMessageFails) {
    const size_t limit = (8u << 20) + 5;
    struct TCase {
        size_t Announced, Sent;
        TPipeConnection::TProgress Expected;
        int Error;
    };
    const TCase cases[] = {
        {limit, limit, TPipeConnection::prDone, 0},
        {limit + 1, 0, TPipeConnection::prError, EMSGSIZE},
        {limit, limit / 2, TPipeConnection::prError, EPIPE},
    };
    TPipeListener listener;
    ASSERT_EQ(listener.Listen("pair"), 0);
    unsigned seed = 0;
    for (const TCase& c : cases) {
        TPipeConnection client, server;
        ConnectAnother(listener, client, server);
        server.SetMaxMessage(limit);
        const std::string body = Pattern(c.Sent, seed++);
        std::thread writer([&] {
            const uint32_t n = uint32_t(c.Announced);
            const char len[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
            std::string frame = std::string(len, 4) + body;
            for (size_t sent = 0; sent < frame.size();) {
                ssize_t r = ::send(client.Fd(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                if (r > 0)
                    sent += size_t(r);
                else if (r < 0 && errno != EAGAIN)
                    break;
                else
                    usleep(100);
            }
            if (c.Sent < c.Announced) client.Close();
        });
        TPipeConnection::TProgress progress;
        while ((progress = server.ReadSome()) == TPipeConnection::prPending)
            usleep(100);
        writer.join();
        EXPECT_EQ(progress, c.Expected) << c.Announced << "/" << c.Sent;
        EXPECT_EQ(server.LastError(), c.Error) << c.Announced << "/" << c.Sent;
        if (progress == TPipeConnection::prDone) {
            size_t size = 0;
            void* block = server.TakeMessage(size);
            ASSERT_EQ(size, body.size());
            EXPECT_EQ(0, std::memcmp(block, body.data(), size)) << "the message differs";
            std::free(block);
        }
    }
}

// However the bytes are cut on their way, the messages come out whole: a message larger than the
// read-ahead and a small one after it, sent in two parts split at every byte, the reader taking
// what has come after each part.
TEST_F(PipeTest, MessagesSplitAtEveryByteArriveWhole) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    const std::vector<std::string> messages = {Pattern(6000, 1), Pattern(3, 2)};
    std::string burst;
    for (const std::string& m : messages) {
        const uint32_t n = uint32_t(m.size());
        const char len[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        burst.append(len, 4).append(m);
    }
    for (size_t cut = 1; cut < burst.size(); ++cut) {
        std::vector<std::string> got;
        auto take = [&] {
            for (TPipeConnection::TProgress p; (p = server.ReadSome()) != TPipeConnection::prPending;) {
                ASSERT_EQ(p, TPipeConnection::prDone) << "cut at " << cut;
                size_t size = 0;
                void* block = server.TakeMessage(size);
                got.emplace_back(static_cast<const char*>(block), size);
                std::free(block);
            }
        };
        ASSERT_EQ(::send(client.Fd(), burst.data(), cut, MSG_NOSIGNAL), ssize_t(cut));
        take();
        ASSERT_EQ(::send(client.Fd(), burst.data() + cut, burst.size() - cut, MSG_NOSIGNAL),
                  ssize_t(burst.size() - cut));
        take();
        ASSERT_EQ(got, messages) << "cut at " << cut;
        ASSERT_FALSE(server.ReadInProgress()) << "cut at " << cut;
    }
}

TEST_F(PipeTest, TruncatedFrameEndsAsErrorAndCleanCloseAsClosed) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    const unsigned char frame[] = {10, 0, 0, 0, 1, 2, 3};
    ASSERT_EQ(::send(client.Fd(), frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    client.Close();
    TPipeConnection::TProgress progress;
    while ((progress = server.ReadSome()) == TPipeConnection::prPending)
        usleep(100);
    EXPECT_EQ(progress, TPipeConnection::prError);

    TPipeConnection client2, server2;
    ConnectAnother(listener, client2, server2);
    client2.Close();
    while ((progress = server2.ReadSome()) == TPipeConnection::prPending)
        usleep(100);
    EXPECT_EQ(progress, TPipeConnection::prClosed);
}

TEST_F(PipeTest, BothEndsRecordTheKernelsCredentials) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    EXPECT_TRUE(server.Peer().Valid);
    EXPECT_EQ(server.Peer().Pid, getpid());
    EXPECT_EQ(server.Peer().Uid, getuid());
    EXPECT_EQ(server.Peer().Gid, getgid());
    EXPECT_TRUE(client.Peer().Valid);
    EXPECT_EQ(client.Peer().Uid, getuid());
}

TEST_F(PipeTest, NameHasOneLiveListenerAndStaleSocketsAreReplaced) {
    TPipeListener first, second;
    ASSERT_EQ(first.Listen("once"), 0);
    EXPECT_EQ(second.Listen("once"), EADDRINUSE);

    // A socket file nobody listens on (its process died) is taken over.
    std::string path = PipePath("stale");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    TPipeListener third;
    EXPECT_EQ(third.Listen("stale"), 0);
}

TEST_F(PipeTest, ConnectWithoutListenerFailsAtOnce) {
    TPipeConnection client;
    EXPECT_EQ(PipeConnect("nobody", client), ENOENT);
    EXPECT_FALSE(client.Connected());
}

TEST_F(PipeTest, PipeNamesAreValidated) {
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "../x"}) {
        EXPECT_FALSE(IsValidPipeName(bad)) << bad;
        EXPECT_TRUE(PipePath(bad).empty()) << bad;
        TPipeListener listener;
        EXPECT_EQ(listener.Listen(bad), EINVAL) << bad;
    }
    EXPECT_TRUE(IsValidPipeName("{40E33C4F-9FC7-4200-A644-EDFA14AF1D74}"));
    EXPECT_EQ(PipePath("p"), fRoot + "/run/p");
}

TEST_F(PipeTest, WaitReportsWakeupDataAndHangUp) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    TPipeWakeup wake;
    auto r = PipeWait(server.Fd(), true, false, wake, 0);
    EXPECT_TRUE(r.TimedOut);
    wake.Signal();
    r = PipeWait(server.Fd(), true, false, wake, 1000);
    EXPECT_TRUE(r.Woken);
    wake.Drain();
    ASSERT_TRUE(client.WriteMessage("x", 1));
    r = PipeWait(server.Fd(), true, false, wake, 1000);
    EXPECT_TRUE(r.Readable);
    EXPECT_FALSE(r.Woken);
    client.Close();
    std::string got;
    ASSERT_TRUE(server.ReadMessage(got, 1000));
    r = PipeWait(server.Fd(), false, false, wake, 1000);
    EXPECT_TRUE(r.HangUp);
}

// Small frames are read ahead in one receive: frames that arrive together (here one send holding
// several, the last one large and cut by the read-ahead) still come out one whole message at a time.
TEST_F(PipeTest, FramesReadAheadTogetherComeOutOneByOne) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    const std::vector<size_t> sizes = {5, 0, 100, 3000, 70000, 1};
    std::string burst;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const uint32_t n = uint32_t(sizes[i]);
        const char len[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
        burst.append(len, 4).append(Pattern(sizes[i], unsigned(i)));
    }
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < burst.size()) {
            ssize_t n = ::send(client.Fd(), burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else
                usleep(100);
        }
    });
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string got;
        ASSERT_TRUE(server.ReadMessage(got, 5000)) << i;
        EXPECT_TRUE(got == Pattern(sizes[i], unsigned(i))) << "message " << i << " differs";
    }
    writer.join();
    EXPECT_FALSE(server.ReadAhead());
    // Two small frames in one send: after the first, the second is already off the socket.
    const unsigned char two[] = {1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'};
    ASSERT_EQ(::send(client.Fd(), two, sizeof two, MSG_NOSIGNAL), ssize_t(sizeof two));
    std::string got;
    ASSERT_TRUE(server.ReadMessage(got, 5000));
    EXPECT_EQ(got, "a");
    EXPECT_TRUE(server.ReadAhead());
    ASSERT_TRUE(server.ReadMessage(got, 0));
    EXPECT_EQ(got, "b");
    EXPECT_FALSE(server.ReadAhead());
}

namespace {

using TClock = std::chrono::steady_clock;

// One blocked read on its own thread: what it returned and how long it slept.
struct TBlockedRead {
    TPipeConnection::TProgress Progress = TPipeConnection::prPending;
    double Ms = 0;
    std::thread Thread;
    std::atomic<bool> Done{false};
    explicit TBlockedRead(TPipeConnection& aConnection)
        : Thread([this, &aConnection] {
              const auto start = TClock::now();
              aConnection.ArmBlockedRead();
              Progress = aConnection.ReadSome(true);
              Ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
              Done = true;
          }) {}
    ~TBlockedRead() {
        if (Thread.joinable()) Thread.join();
    }
    void Join() { Thread.join(); }
};

// Until the reader is asleep in its receive (as far as a test can tell: armed, and some time on).
void LetItSleep(TPipeConnection& aConnection) {
    while (!aConnection.ReaderBlocked())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

// A reader asleep in its receive leaves it for a message, for another thread's interrupt and for
// the reads being shut down, each well before its own time limit would have ended the sleep.
TEST_F(PipeTest, BlockedReadLeavesForDataInterruptAndShutdown) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    ASSERT_TRUE(server.EnableBlockingReads());
    const double promptly = TPipeConnection::kBlockedReadMs / 2.0;

    // Nothing arrives: the time limit ends the sleep, which says nothing came.
    {
        TBlockedRead read(server);
        read.Join();
        EXPECT_EQ(read.Progress, TPipeConnection::prPending);
        EXPECT_GE(read.Ms, TPipeConnection::kBlockedReadMs * 0.9);
        EXPECT_FALSE(server.ReaderBlocked());
    }
    {
        TBlockedRead read(server);
        LetItSleep(server);
        ASSERT_TRUE(client.WriteMessage("hello", 5));
        read.Join();
        EXPECT_EQ(read.Progress, TPipeConnection::prDone);
        size_t size = 0;
        void* block = server.TakeMessage(size);
        EXPECT_EQ(std::string(static_cast<char*>(block), size), "hello");
        std::free(block);
    }
    {
        TBlockedRead read(server);
        LetItSleep(server);
        const auto start = TClock::now();
        server.InterruptBlockedRead();
        // The interrupt returns once the reader is out of its receive, not sooner.
        EXPECT_FALSE(server.ReaderBlocked());
        const std::chrono::duration<double, std::milli> took = TClock::now() - start;
        EXPECT_LT(took.count(), promptly);
        read.Join();
        EXPECT_EQ(read.Progress, TPipeConnection::prPending);
        EXPECT_LT(read.Ms, promptly + 30);
    }
    // Not armed: nothing to wait for.
    server.InterruptBlockedRead();
    // The connection still carries messages both ways after the interrupts.
    ASSERT_TRUE(client.WriteMessage("again", 5));
    std::string got;
    ASSERT_TRUE(server.ReadMessage(got, 5000));
    EXPECT_EQ(got, "again");
    ASSERT_TRUE(server.WriteMessage("back", 4, 5000));
    ASSERT_TRUE(client.ReadMessage(got, 5000));
    EXPECT_EQ(got, "back");
    {
        TBlockedRead read(server);
        LetItSleep(server);
        server.ShutdownReads();
        read.Join();
        EXPECT_EQ(read.Progress, TPipeConnection::prClosed);
        EXPECT_LT(read.Ms, promptly + 30);
    }
    // Shut down for good: the next blocked read returns at once.
    TBlockedRead after(server);
    after.Join();
    EXPECT_EQ(after.Progress, TPipeConnection::prClosed);
    EXPECT_LT(after.Ms, promptly);
}

// The peer sends part of a frame and goes: the reader asleep in the receive sees an error, not a
// message and not a clean close. Writes on a descriptor with blocking reads still never wait.
TEST_F(PipeTest, BlockedReadOfATruncatedFrameFailsAndWritesStayNonBlocking) {
    TPipeListener listener;
    TPipeConnection client, server;
    ConnectPair(listener, client, server);
    ASSERT_TRUE(server.EnableBlockingReads());
    const unsigned char frame[] = {10, 0, 0, 0, 1, 2, 3};
    ASSERT_EQ(::send(client.Fd(), frame, sizeof frame, MSG_NOSIGNAL), ssize_t(sizeof frame));
    // The first part is read at once; the rest never comes.
    TBlockedRead read(server);
    read.Join();
    EXPECT_EQ(read.Progress, TPipeConnection::prPending);
    EXPECT_TRUE(server.ReadInProgress());
    client.Close();
    TBlockedRead last(server);
    last.Join();
    EXPECT_EQ(last.Progress, TPipeConnection::prError);
    EXPECT_EQ(server.LastError(), EPIPE);

    // Nobody reads the other end: a large message fills the socket and the write says so.
    TPipeConnection client2, server2;
    ConnectAnother(listener, client2, server2);
    ASSERT_TRUE(server2.EnableBlockingReads());
    const std::string big(8 << 20, 'x');
    ASSERT_TRUE(server2.BeginWrite(big.data(), big.size()));
    EXPECT_EQ(server2.WriteSome(), TPipeConnection::prPending);
    EXPECT_EQ(server2.WriteSome(), TPipeConnection::prPending);
}

// A process that has its own use for the interrupting signal keeps it: its connections poll.
TEST_F(PipeTest, BlockingReadsLeaveAProcessesOwnSignalAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(PipeBlockedReadSignal(), SIG_IGN);
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::_Exit(2);
            TPipeConnection connection(fds[0]);
            const bool enabled = connection.EnableBlockingReads();
            struct sigaction after {};
            sigaction(PipeBlockedReadSignal(), nullptr, &after);
            std::_Exit(!enabled && !connection.BlockingReads() && after.sa_handler == SIG_IGN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
