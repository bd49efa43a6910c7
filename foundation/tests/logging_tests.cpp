/*
 * Checks the logging path from a record's byte layout, through the pipe client and the client
 * thread's queue, up to the process-wide collector. A fake viewer plays the receiving end of the
 * pipe: it stores what arrives and answers, and the tests then look at the stored records.
 * Shutting the collector down can't be undone within a process, so those tests start a child
 * process and judge it by its exit code.
 */
#include "foundation/logging.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/pipesclient.h"
#include "foundation/pipestypes.h"
#include "platform/pipe.h"
#include "reporttestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace foundation;

namespace {

// A log viewer for the tests: accepts each transaction, keeps the record and answers "ok".
class TFakeViewer {
public:
    explicit TFakeViewer(const std::string& aPipe = kLogPipeName) {
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor has returned.
        EXPECT_EQ(fListener.Listen(aPipe), 0);
        fThread = std::thread([this] { Run(); });
    }
    ~TFakeViewer() {
        // The flag is set before the wake-up, so the loop sees it as soon as its wait ends. The
        // join must come before the members are destroyed, since Run uses them.
        fStop = true;
        fWakeup.Signal();
        fThread.join();
    }
    std::vector<TNamedPipeObject> Received() {
        std::lock_guard<std::mutex> guard(fLock);
        // Hands out a copy made under the lock, so callers can walk through it while more records
        // arrive.
        return fReceived;
    }
    // Waits (bounded) until a message with this text arrived.
    bool WaitFor(const std::string& aText) {
        // At most 500 rounds of 10 ms, so a missing message fails after roughly five seconds
        // instead of hanging.
        for (int i = 0; i < 500; ++i) {
            for (const TNamedPipeObject& m : Received())
                if (m.LogMessage == aText) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Matches a part of the text, for lines whose full content a test can't know beforehand.
    bool WaitForPart(const std::string& aPart) {
        for (int i = 0; i < 500; ++i) {
            for (const TNamedPipeObject& m : Received())
                if (m.LogMessage.find(aPart) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void Run() {
        while (!fStop) {
            // Returns on a connection, on the wake-up or after 1000 ms, so the stop flag is looked
            // at regularly.
            platform::TPipeWaitResult ready = platform::PipeWait(fListener.Fd(), true, false, fWakeup, 1000);
            if (!ready.Readable) continue;
            platform::TPeerCredentials peer;
            int fd = fListener.Accept(peer);
            if (fd < 0) continue;
            platform::TPipeConnection connection(fd);
            std::string bytes;
            TNamedPipeObject message;
            // A record that is incomplete or doesn't decode is neither stored nor answered.
            if (!connection.ReadMessage(bytes, 1000) || !DecodeLogRecord(bytes.data(), bytes.size(), message))
                continue;
            {
                // The record is stored before the reply goes out, so a client that has its answer
                // can count on finding the record in Received. The lock is released before the
                // slower write.
                std::lock_guard<std::mutex> guard(fLock);
                fReceived.push_back(message);
            }
            TNamedPipeObject reply;
            // The explicit length of 10 keeps the zero and the seven characters after it; built
            // from the plain literal, the string would end at "ok".
            reply.LogMessage = std::string("ok\0ignored", 10);
            std::string answer = EncodeLogRecord(reply);
            connection.WriteMessage(answer.data(), answer.size(), 1000);
        }
    }

    platform::TPipeListener fListener;
    platform::TPipeWakeup fWakeup;
    std::atomic<bool> fStop{false};
    std::mutex fLock;
    std::vector<TNamedPipeObject> fReceived;
    std::thread fThread;
};

// Run in a child with CORVANE_LOG_CHILD set (after every unit has registered): runs the program's
// start-up and shut-down, then talks to the collector once more. Exit code 0 when refused.
[[noreturn]] void RunLogChild() {
    TLogCollector::RegLogTag("Child");
    TUnitInitializer::Initialize();
    TUnitInitializer::Finalize();
    try {
        TLogCollector::RegLogTag("After");
    } catch (const Exception& e) {
        // Code 0 means the refusal had the expected text, 2 that another message came, and 3 below
        // that nothing was raised. _Exit leaves without running static destructors.
        std::_Exit(e.Message() == "You are too late, as I'm already gone..." ? 0 : 2);
    }
    std::_Exit(3);
}

// A static of the program information, made the first time the information is read.
struct TWatchedStatic {
    std::atomic<bool> Alive{true};
    ~TWatchedStatic() { Alive = false; }
};
TWatchedStatic& WatchedStatic() {
    // Built on the first call and not at program start. Statics are destroyed in the reverse order
    // of their construction, so this late one goes early during exit().
    static TWatchedStatic watched;
    return watched;
}

// Run in a child with CORVANE_LOG_EXIT_CHILD set: creates the client and leaves through exit()
// without finalising the units, as a test program does, once the client thread has read the
// program information. Exit code 5 when the client read that information after its static was
// destroyed.
[[noreturn]] void RunLogExitChild() {
    // Written by the client thread and polled by this one, hence atomic; being static, it can be
    // used in the lambda without a capture.
    static std::atomic<bool> titleRead{false};
    TLogProgramInfo info;
    info.Title = [] {
        WatchedStatic();
        titleRead = true;
        return std::string("Exit child");
    };
    info.ThreadLines = [] {
        // Reached with the static gone only if the client still asks for thread lines after exit()
        // has begun destroying statics; code 5 reports that.
        if (!WatchedStatic().Alive) std::_Exit(5);
        return std::vector<std::string>();
    };
    SetLogProgramInfo(info);
    TLogCollector::RegLogTag("Child");
    // Waits up to about ten seconds. Leaving before the title was read would mean the static was
    // never built and the test proved nothing, so that case gives code 3.
    for (int i = 0; i < 1000 && !titleRead; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::exit(titleRead ? 0 : 3);
}

// Reads four bytes with the lowest first: 04 03 02 01 gives 0x01020304. The cast to uint8_t keeps
// a byte such as 0xA0 from being sign-extended into the higher bits.
uint32_t U32(const std::string& aBytes, size_t aOffset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(aBytes[aOffset + i])) << (8 * i);
    return v;
}

} // namespace

TEST(LogRecord, EncodesTheFixedLayout) {
    TNamedPipeObject m;
    m.ConnectID = 0x01020304;
    m.ThreadID = 7;
    m.Time = -2;
    m.MessageType = mtAlert;
    m.Tag = 8877;
    m.LogMessage = "hé";
    std::string bytes = EncodeLogRecord(m);
    // The fields are total size, connection, thread, time (8 bytes), type (2 bytes), tag and text
    // length, 30 bytes in all, then two bytes per character. Here 30 + 2 * 2 = 34, or 0x22. The
    // length counts characters, so "hé" gives 2 although it takes three bytes in UTF-8.
    EXPECT_EQ(bytes, std::string("\x22\0\0\0\x04\x03\x02\x01\x07\0\0\0\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x06\0"
                                 "\xAD\x22\0\0\x02\0\0\0h\0\xE9\0",
                                 34));
    TNamedPipeObject back;
    ASSERT_TRUE(DecodeLogRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.LogMessage, "hé");
    EXPECT_EQ(back.Time, -2);
    EXPECT_EQ(back.Tag, 8877u);
    EXPECT_EQ(back.MessageType, mtAlert);
}

TEST(LogRecord, LongTextIsCutAndZeroEndsIt) {
    TNamedPipeObject m;
    m.LogMessage = std::string(10000, 'x');
    std::string bytes = EncodeLogRecord(m);
    // The text is cut to 8096 characters: 30 + 2 * 8096 = 16222. Below, the text ends at its zero
    // after 6 characters, giving 30 + 12 = 42.
    EXPECT_EQ(bytes.size(), 16222u);
    EXPECT_EQ(U32(bytes, 0), 16222u);
    EXPECT_EQ(U32(bytes, 26), 8096u);
    m.LogMessage = std::string("before\0after", 12);
    bytes = EncodeLogRecord(m);
    EXPECT_EQ(U32(bytes, 26), 6u);
    EXPECT_EQ(bytes.size(), 42u);
}

TEST(LogRecord, RefusesRecordsThatDisagreeWithTheirBytes) {
    TNamedPipeObject m;
    m.LogMessage = "abc";
    std::string good = EncodeLogRecord(m); // 36 bytes
    auto withU32 = [&](size_t aOffset, uint32_t aValue) {
        std::string b = good;
        for (size_t i = 0; i < 4; ++i)
            b[aOffset + i] = char((aValue >> (8 * i)) & 0xFF);
        return b;
    };
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    // The first case is one byte short of the 30-byte header, and 8097 is one above the longest
    // text. The huge length guards the size calculation: in 32-bit arithmetic 30 + 2 * 0xFFFFFFFF
    // wraps round to 28, which would seem to fit the buffer.
    for (const Case& c :
         {Case{"shorter than the header", good.substr(0, 29)}, Case{"text cut off", good.substr(0, 35)},
          Case{"size disagrees with length", withU32(0, 38)}, Case{"length too large", withU32(26, 8097)},
          Case{"huge length", withU32(26, 0xFFFFFFFF)}}) {
        TNamedPipeObject out;
        EXPECT_FALSE(DecodeLogRecord(c.Bytes.data(), c.Bytes.size(), out)) << c.Name;
    }
    // Extra bytes after the record do not matter.
    TNamedPipeObject out;
    std::string longer = good + "zz";
    EXPECT_TRUE(DecodeLogRecord(longer.data(), longer.size(), out));
}

TEST(PipeClient, WithoutViewerReturnsEmptyAndCutsTheMessage) {
    reporttest::TTempRoot root;
    TPipeClient client("", kLogPipeName);
    EXPECT_EQ(client.PipeName(), "\\\\.\\pipe\\VQ_LogServer_1");
    // Short waits keep the test quick, as nobody is listening on the pipe.
    client.SetWaits(50, 50);
    TNamedPipeObject m;
    m.LogMessage = std::string(9000, 'y');
    EXPECT_EQ(client.SendMessage(m), "");
    // SendMessage shortens the caller's own message, and does so even when it can't be delivered.
    EXPECT_EQ(m.LogMessage.size(), 8096u);
}

TEST(PipeClient, OneTransactionReturnsTheViewersReply) {
    reporttest::TTempRoot root;
    TFakeViewer viewer;
    TPipeClient client("", kLogPipeName);
    TNamedPipeObject m;
    m.Tag = 1001;
    m.LogMessage = "hello viewer";
    EXPECT_EQ(client.SendMessage(m), "ok"); // the reply ends at its zero character
    ASSERT_EQ(viewer.Received().size(), 1u);
    EXPECT_EQ(viewer.Received()[0].LogMessage, "hello viewer");
    EXPECT_EQ(viewer.Received()[0].Tag, 1001u);
}

TEST(LogClient, RegistersNamesCaseInsensitivelyFromOneThousand) {
    auto client = TThreadEx::Create<TLogClient>(false);
    EXPECT_EQ(client->LogRegTag("Modules"), 1000);
    EXPECT_EQ(client->LogRegTag("MODULES"), 1000);
    EXPECT_EQ(client->LogRegTag("FontCache"), 1001);
    EXPECT_EQ(client->QueuedCount(), 0u); // without log output nothing is queued
}

TEST(LogClient, WithOutputSendsTagsStartLinesMessagesAndAFinalFlush) {
    reporttest::TTempRoot root;
    TFakeViewer viewer;
    {
        auto client = TThreadEx::Create<TLogClient>(true);
        client->LogString("first", 1000);
        client->LogAlert("fatal %d", {5}, ltFatal);
        // Waiting inside the block makes sure the message was delivered by the running client and
        // not by the flush on destruction.
        ASSERT_TRUE(viewer.WaitFor("fatal 5"));
    } // destroying the client flushes what is still queued
    ASSERT_TRUE(viewer.WaitFor("TLogClient Gotta go now..."));
    // The thread overview follows the farewell and may still be on its way.
    ASSERT_TRUE(viewer.WaitForPart(" : MainVCL - "));
    std::vector<TNamedPipeObject> got = viewer.Received();
    EXPECT_EQ(got[0].LogMessage, "TLogClient Created");
    EXPECT_EQ(got[0].Tag, uint32_t(ltThread));
    EXPECT_NE(got[0].ConnectID, 0u);
    // The client thread's own lines keep their order; the caller's interleave with them.
    std::vector<std::string> commands;
    // Only the tag announcements are compared by index; the caller's lines may fall anywhere
    // between them.
    for (const TNamedPipeObject& m : got)
        if (m.MessageType == mtCommand) commands.push_back(m.LogMessage);
    ASSERT_EQ(commands.size(), 16u);
    EXPECT_EQ(commands[0], "Tag=0:Info");
    EXPECT_EQ(commands[1], "Tag=600:Console");
    EXPECT_EQ(commands[15], "Tag=1234:UIObjects");
    // Gives a position, so that the order of two lines can be compared. A missing line gives
    // end(), which is greater than every real position.
    auto text = [&](const std::string& t) {
        return std::find_if(got.begin(), got.end(), [&](auto& m) { return m.LogMessage == t; });
    };
    auto started =
        std::find_if(got.begin(), got.end(), [](auto& m) { return m.LogMessage.rfind("Started ", 0) == 0; });
    ASSERT_NE(started, got.end());
    EXPECT_GT(started, text("Tag=1234:UIObjects"));
    auto fatal = text("fatal 5");
    EXPECT_EQ(fatal->MessageType, mtAlert);
    EXPECT_EQ(fatal->Tag, uint32_t(ltFatal));
    EXPECT_LT(text("first"), fatal);
    // The farewell comes last, followed by the thread overview, all under the Thread tag.
    auto farewell = text("TLogClient Gotta go now...");
    ASSERT_NE(farewell, got.end());
    ASSERT_NE(farewell + 1, got.end());
    for (auto it = farewell; it != got.end(); ++it)
        EXPECT_EQ(it->Tag, uint32_t(ltThread));
    EXPECT_NE((farewell + 1)->LogMessage.find(" : MainVCL - "), std::string::npos);
}

TEST(LogClient, SwitchingOffDiscardsTheQueue) {
    reporttest::TTempRoot root; // no viewer: sending waits, so messages pile up
    auto client = TThreadEx::Create<TLogClient>(true);
    client->PipeClient().SetWaits(200, 50);
    for (int i = 0; i < 50; ++i)
        client->LogString("queued", 0);
    // Switching off empties the queue at once, without waiting for the entries to be sent, and
    // later lines are dropped instead of queued.
    client->SetActive(false);
    EXPECT_EQ(client->QueuedCount(), 0u);
    EXPECT_FALSE(client->Active());
    client->LogString("not filed", 0);
    EXPECT_EQ(client->QueuedCount(), 0u);
}

TEST(LogCollector, FatalStoresAnErrorReportWithoutLogOutput) {
    reporttest::TTempRoot root;
    TExceptionHandler::ResetForTesting();
    TLogCollector::LogFatal("the end is near");
    std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(
        reporttest::HasLine(reporttest::ReadReportLines(root.ErrorsFolder() + files[0]), "the end is near"));
    // The numbers are compared with each other and not with a constant, since the collector is
    // shared and other names may have been registered before.
    EXPECT_EQ(TLogCollector::RegLogTag("Collector.Test"), TLogCollector::RegLogTag("collector.test"));
    TExceptionHandler::ResetForTesting();
}

TEST(LogCollector, ForwardsTheBaseObjectsHelpersOnceInstalled) {
    // The installed sink is shared by the whole process, so the earlier one is kept and put back
    // at the end.
    ILogSink* previous = GetLogSink();
    TLogCollector::InstallLogSink();
    TObjectEx object;
    int tag = object.RegLogTag("Forwarded.Name");
    // A tag of 1000 or more shows that the call reached the log client, which numbers new names
    // from there.
    EXPECT_GE(tag, 1000);
    EXPECT_EQ(object.RegLogTag("FORWARDED.NAME"), tag);
    SetLogSink(previous);
}

TEST(LogCollector, ShutDownFreesTheClientAndRefusesLaterUse) {
    // Runs in a child because finalising the units would leave the later tests here without
    // logging.
    EXPECT_EQ(reporttest::ChildExitCode("CORVANE_LOG_CHILD", "LogChild.Body"), 0);
}

// The child's side of the test above; skipped in an ordinary run.
TEST(LogChild, Body) {
    if (!std::getenv("CORVANE_LOG_CHILD")) GTEST_SKIP() << "runs only as the child of another test";
    RunLogChild();
}

TEST(LogCollector, AtExitStopsTheClientBeforeTheStaticsItReads) {
    // Code 0 requires that the title was read and that no thread lines were requested after the
    // watched static had gone.
    EXPECT_EQ(reporttest::ChildExitCode("CORVANE_LOG_EXIT_CHILD", "LogExitChild.Body"), 0);
}

// Its child; skipped in an ordinary run.
TEST(LogExitChild, Body) {
    if (!std::getenv("CORVANE_LOG_EXIT_CHILD")) GTEST_SKIP() << "runs only as the child of another test";
    RunLogExitChild();
}
