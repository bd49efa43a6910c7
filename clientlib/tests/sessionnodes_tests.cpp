// The session nodes' packets as service nodes receive them, and their answers to what the service
// sends: operations put together in sessions, queues of session work, the loaded-fonts reports and
// the UNC locator's jobs.
#include "clientlib/tests/support.h"

#include "clientlib/fontoperator.h"
#include "clientlib/fontstatusmonitor.h"
#include "clientlib/librarymanager.h"
#include "clientlib/sessionpaths.h"
#include "foundation/cardinallist.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "platform/fonts.h"
#include "platform/shares.h"
#include "platform/system.h"
#include "service/db/serialization.h"
#include "service/librarymanager/unclocatornode.h"
#include "service/payloads/networklocator.h"
#include "service/payloads/remotefontop.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace clientlib;
using namespace clienttest;
using service::MakeTag;
namespace fs = std::filesystem;

namespace {

// Puts recorder nodes in the place of the service's nodes. A test drives the client through its
// public interfaces, reads what reached the service with Packets, and lets the service speak
// through Push or TRecording's answer function.
class SessionNodes : public ServiceTest {
protected:
    void AddServiceParts() override {
        fHost.AddNode<TRecorderNode<MakeTag("OPER")>>();
        fHost.AddNode<TRecorderNode<MakeTag("FSMN")>>();
        fHost.AddNode<TRecorderNode<MakeTag("UNCL")>>();
    }
    // The base class has to set up the host, with the recorder nodes in it, before the client can
    // connect to it.
    void SetUp() override {
        ServiceTest::SetUp();
        ConnectClient();
    }
    // The check interval and the broadcaster are process-wide and have to be put back for the next
    // test. The broadcasters set below also refer to local variables of their test, so they must
    // not stay installed after it.
    void TearDown() override {
        TGlyphraneLoadedMonitor::SetCheckInterval(20000);
        platform::SetFontChangeBroadcaster(nullptr);
        ServiceTest::TearDown();
    }
    // The packets of one tag received so far, waiting until there are at least aCount.
    std::vector<std::string> Packets(const std::string& aTag, size_t aCount = 1, int aTimeoutMs = 10000) {
        // The record covers the whole test, so counts add up: to wait for a second packet a caller
        // asks for 2, not 1. Each try clears `found` and scans afresh, or packets would be listed
        // several times. When the time runs out, whatever was found is returned, so callers check
        // the size. An aCount of 0 takes what is there without waiting.
        std::vector<std::string> found;
        foundation::testing::WaitUntil(
            [&] {
                found.clear();
                for (const auto& p : TRecording::Get().Taken())
                    if (p.Tag == aTag) found.push_back(p.Payload);
                return found.size() >= aCount;
            },
            std::chrono::milliseconds(aTimeoutMs));
        return found;
    }
    // Reads a 32-bit number at a byte offset. A packet that is too short gives 0 and is not read
    // past its end, so a check for 0 does not prove that the field is present.
    static uint32_t At(const std::string& aBytes, size_t aOffset) {
        uint32_t v = 0;
        if (aBytes.size() >= aOffset + 4) std::memcpy(&v, aBytes.data() + aOffset, 4);
        return v;
    }
    // What the service sends on its own: one packet, in answer to the next packet the client sends.
    void Push(const char (&aTag)[5], std::string aPayload) {
        // The answer function can run for several requests, perhaps on different threads. The
        // shared flag and exchange let exactly one of them send the packet. A later Push replaces
        // the function, so a packet that no request has drawn by then is lost.
        auto once = std::make_shared<std::atomic<bool>>(false);
        TRecording::Get().SetAnswer([tag = std::string(aTag), aPayload, once](
                                        service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
            if (once->exchange(true)) return;
            // Answer wants an array of exactly five chars. The tag is kept as a string inside the
            // function, which outlives this call, and is copied back into such an array with its
            // closing zero.
            char t[5] = {};
            std::memcpy(t, tag.data(), 4);
            Answer(aNode, aRequest, reinterpret_cast<const char(&)[5]>(t), aPayload);
        });
    }
};

// Builds the expected PERF payload: request, session and operation number, one byte for the kind
// of items, the length of the items, the items and a closing zero. That is 4 + 4 + 4 + 1 + 4 + 1 =
// 18 bytes around the items.
std::string Perf(int32_t aRequest, int32_t aSession, uint32_t aOperation, uint8_t aKind,
                 const std::string& aItems) {
    std::string p = U32(uint32_t(aRequest)) + U32(uint32_t(aSession)) + U32(aOperation);
    p.push_back(char(aKind));
    return p + U32(uint32_t(aItems.size())) + aItems + '\0';
}

TEST_F(SessionNodes, OperationsSendTheKindOfTheirItems) {
    auto* oper = Feature<IGlyphraneFontOperator>(kFontOperatorGuid);
    // The node sends this packet on its own when the interface is first used, before any
    // operation.
    ASSERT_EQ(Packets("SLOD").size(), 1u);
    IGlyphraneFontOperatorRequest* session = nullptr;
    ASSERT_TRUE(oper->NewRequest(&session));
    session->BeginOperation(2);
    // The add methods return the item's position in the operation, counted from 0, or -1 when the
    // item is refused.
    EXPECT_EQ(session->AddFontId(12), 0);
    EXPECT_EQ(session->AddFontId(15), 1);
    session->AddFontName(u"Other");        // names after ids are refused
    EXPECT_EQ(session->AddGroupId(3), -1); // ids of another kind are refused, not mislabelled
    // EndOperation returns the request number, which is also the first field of the packet. The
    // refused name and group leave no trace: the list holds just 12 and 15.
    EXPECT_EQ(session->EndOperation(nullptr, nullptr), 1);
    EXPECT_EQ(Packets("PERF")[0], Perf(1, 1, 2, 0, foundation::TCardinalList{12, 15}.Serialize()));

    // Without a new BeginOperation the session starts collecting again under the operation number
    // it had, so the packet below still says 2. The first item decides the kind, and this time it
    // is the id that is refused.
    session->AddFontName(u"Name-Bold");
    EXPECT_EQ(session->AddFontId(4), -1);
    EXPECT_EQ(session->EndOperation(nullptr, nullptr), 2);
    // Names travel in another form than ids: a leading byte, a count, and two strings for each
    // name, of which the first is empty here. The kind byte of the packet changes from 0 to 1 with
    // it.
    foundation::TBinarySerializer names;
    names.Write(int8_t(1));
    names.Write(int32_t(1));
    names.WriteString("");
    names.WriteString("Name-Bold");
    EXPECT_EQ(Packets("PERF", 2)[1], Perf(2, 1, 2, 1, names.AsRawByteString()));

    // Fonts, then their source and target group.
    session->BeginOperation(13);
    // Font ids may be followed by two group ids, and the positions run on through them: 0, 1, 2. A
    // third group is refused. All three numbers go out as one list, and kind 8 tells the service
    // that the last two are groups.
    EXPECT_EQ(session->AddFontId(7), 0);
    EXPECT_EQ(session->AddGroupFontId(1), 1);
    EXPECT_EQ(session->AddGroupFontId(2), 2);
    EXPECT_EQ(session->AddGroupFontId(3), -1);
    EXPECT_EQ(session->EndOperation(nullptr, nullptr), 3);
    EXPECT_EQ(Packets("PERF", 3)[2], Perf(3, 1, 13, 8, foundation::TCardinalList{7, 1, 2}.Serialize()));

    // Nothing has been added since the last operation, so there is nothing to send and the call
    // returns -1.
    EXPECT_EQ(session->EndOperation(nullptr, nullptr), -1);
    session->AddCollectionId(9);
    // Aborting throws away the collection id added just before, so the next EndOperation finds the
    // session empty again.
    session->AbortOperation();
    EXPECT_EQ(session->EndOperation(nullptr, nullptr), -1);
    // The session is reference counted and held by a plain pointer, so the test has to release it
    // itself.
    session->_Release();
}

// Collects what the operator's routines report. The fields are atomic because the routines may run
// on a thread of the client while the test polls them.
struct TCompletion {
    std::atomic<uint32_t> Id{0}, Result{0};
    std::atomic<int> Feedback{0};
    // The id last: a test that sees it reads the result that came with it.
    static void Ready(void* aSelf, uint32_t aId, uint32_t aResult) {
        static_cast<TCompletion*>(aSelf)->Result = aResult;
        static_cast<TCompletion*>(aSelf)->Id = aId;
    }
    // Adds up sizes and does not count calls, so the sum tells which feedback packets have
    // arrived.
    static void Feed(void* aSelf, const uint8_t*, uint32_t aSize) {
        static_cast<TCompletion*>(aSelf)->Feedback += int(aSize);
    }
};

TEST_F(SessionNodes, CompletionFeedbackAndQueuesAreAnswered) {
    auto* oper = Feature<IGlyphraneFontOperator>(kFontOperatorGuid);
    // Push answers the next packet the client sends. Waiting for this first one keeps it from
    // drawing an answer meant for the operation below.
    Packets("SLOD");
    TCompletion done;
    IGlyphraneFontOperatorRequest* session = nullptr;
    ASSERT_TRUE(oper->NewRequest(&session));
    session->AddFontId(1);
    // The service's feedback before any routine is set is dropped; then the completion. The
    // client's nodes take packets on any worker, so the first feedback (3 bytes) may still be on
    // its way when the routine is set: then it counts too, but it is never kept back for later.
    Push("FEED", "row");
    // This sends the PERF packet that draws the feedback pushed above.
    ASSERT_EQ(session->EndOperation(TCompletion::Ready, &done), 1);
    Packets("PERF");
    oper->SetOnFeedback(TCompletion::Feed, &done);
    session->AddFontId(1);
    Push("FEED", "rows");
    ASSERT_EQ(session->EndOperation(TCompletion::Ready, &done), 2);
    // Three bytes would be the first feedback alone, so the wait goes on until the second one's
    // four are in. The sum is then 4, or 3 + 4 = 7 if the first one came late.
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return done.Feedback.load() >= 4; },
                                               std::chrono::milliseconds(20000)))
        << done.Feedback.load();
    EXPECT_TRUE(done.Feedback.load() == 4 || done.Feedback.load() == 7) << done.Feedback.load();
    // The completion names request 2 but is sent in answer to request 3, which has no routine. The
    // client must therefore find the routine by the id in the packet and not by what it sent last.
    Push("PERD", U32(2) + U32(1));
    session->AddFontId(1);
    session->EndOperation(nullptr, nullptr);
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return done.Id.load() == 2; },
                                               std::chrono::milliseconds(20000)));
    EXPECT_EQ(done.Result.load(), 1u);
    session->_Release();

    // A queue of session work comes back under its own tag, every item with what was done.
    service::TRemoteFontOpList queue;
    queue.push_back(
        std::make_unique<service::TRemoteFontOpItem>(31, 0, service::fifUnload, "/nowhere/a.ttf", ""));
    queue.push_back(std::make_unique<service::TRemoteFontOpItem>(32, 0, service::fifAddToRegistry, "", ""));
    const std::string list = queue.Serialize();
    for (const char* tag : {"QUNL", "QDEL"}) {
        // Packets adds up over the whole test, so the expected number is counted from here.
        const size_t before = Packets(tag, 0).size();
        // Only PERF is answered with a queue. The client's own reply under QUNL or QDEL passes
        // through this function too, and answering that as well would send queue after queue.
        TRecording::Get().SetAnswer(
            [tag, list](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
                if (aRequest->CommandTagAsString() == "PERF")
                    Answer(aNode, aRequest, *reinterpret_cast<const char(*)[5]>(tag),
                           U32(77) + U32(uint32_t(list.size())) + list);
            });
        session = nullptr;
        oper->NewRequest(&session);
        session->AddFontId(1);
        session->EndOperation(nullptr, nullptr);
        session->_Release();
        auto answers = Packets(tag, before + 1);
        ASSERT_EQ(answers.size(), before + 1) << tag;
        const std::string& a = answers.back();
        EXPECT_EQ(At(a, 0), 77u);
        // The reply has the frame of the request: the id at 0, the length of the list at 4, the
        // list from 8 on and one closing byte, which together make 9 bytes more than the list.
        service::TRemoteFontOpList back;
        ASSERT_TRUE(back.DeSerialize(a.data() + 8, At(a, 4)));
        ASSERT_EQ(back.size(), 2u);
        // An unload is reported as done even for a file that was not loaded. Under QDEL the same
        // item asks for no delete, so its flags come back empty, and the second item's
        // fifAddToRegistry is carried out under neither tag.
        EXPECT_EQ(back[0]->fOpFlags, std::string(tag) == "QUNL" ? service::fifUnload : 0);
        EXPECT_EQ(back[1]->fOpFlags, 0);
        EXPECT_EQ(a.size(), 9 + At(a, 4));
    }
}

TEST_F(SessionNodes, PacketsTooShortStillEndWhatTheyName) {
    auto* oper = Feature<IGlyphraneFontOperator>(kFontOperatorGuid);
    Packets("SLOD");
    // A completion without its result: the operation is over, its routine is not called.
    TCompletion done;
    IGlyphraneFontOperatorRequest* session = nullptr;
    ASSERT_TRUE(oper->NewRequest(&session));
    session->AddFontId(1);
    // Four bytes name request 1, but the result that should follow them is missing.
    Push("PERD", U32(1));
    ASSERT_EQ(session->EndOperation(TCompletion::Ready, &done), 1);
    // The number of open requests is read from the node class itself. It is the only sign to wait
    // for here, since the routine is not expected to run.
    auto* node = static_cast<TGlyphraneFontOperatorNode*>(oper);
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return node->PendingCount() == 0; },
                                               std::chrono::milliseconds(20000)));
    // Still the starting value, so Ready was not called.
    EXPECT_EQ(done.Id.load(), 0u);
    // A queue of its id alone is answered with nothing done, so the service's step ends now.
    session->AddFontId(1);
    Push("QDEL", U32(78));
    session->EndOperation(nullptr, nullptr);
    session->_Release();
    auto answers = Packets("QDEL");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(At(answers[0], 0), 78u);
    service::TRemoteFontOpList back;
    // The reply still contains a proper list with a count of zero; it is not an empty payload.
    EXPECT_TRUE(back.DeSerialize(answers[0].data() + 8, At(answers[0], 4)));
    EXPECT_TRUE(back.empty());
}

// Gives the first column of each row in an LFLS packet, whose first four bytes are the update id.
// The packet must have at least those four bytes, or the length passed to the reader would wrap
// around. The first name is "UserSID", the row that stands for the user and not for a font.
std::vector<std::string> ListedFonts(const std::string& aLfls) {
    service::TDBResultSet rows;
    std::vector<std::string> names;
    // The list's grid, read as the service's status monitor node reads it.
    foundation::TBinaryDeSerializer reader(aLfls.data() + 4, int64_t(aLfls.size() - 4));
    const int32_t columns = reader.ReadInteger();
    const uint32_t count = reader.ReadCardinal();
    // The column names stand ahead of the rows and have to be read past, as the stream can only be
    // followed in order.
    for (int32_t c = 0; c < columns; ++c)
        reader.ReadString();
    // Each row is read in full to reach the next: three strings, three booleans, one integer and
    // two cardinals, the nine columns of the list. A column added or moved in the list has to be
    // matched here.
    for (uint32_t r = 0; r < count; ++r) {
        names.push_back(reader.ReadString());
        for (int i = 0; i < 2; ++i)
            reader.ReadString();
        for (int i = 0; i < 3; ++i)
            reader.ReadBoolean();
        reader.ReadInteger();
        reader.ReadCardinal();
        reader.ReadCardinal();
    }
    return names;
}

TEST_F(SessionNodes, ActiveReporterSendsTheSessionsFonts) {
    // Far below the 20000 that TearDown puts back, so that the monitor's own check for changes
    // comes round well within the wait at the end.
    TGlyphraneLoadedMonitor::SetCheckInterval(100);
    std::atomic<int> broadcasts{0};
    auto* monitor = Feature<IGlyphraneFontStatusMonitor>(kFontStatusMonitorGuid);
    // The host hears the broadcast and forwards it, as a host's window would.
    platform::SetFontChangeBroadcaster([&] {
        ++broadcasts;
        monitor->WMFontChangeReceived();
        return true;
    });
    monitor->WMFontChangeReceived();
    Push("SCHG", "");
    // Declaring support makes the client send a packet, and that draws the SCHG pushed just above.
    monitor->SupportWMFontChange();
    auto lists = Packets("LFLS");
    ASSERT_EQ(lists.size(), 1u);
    // The id is 0 for a list sent without a numbered request; compare the 7 in the next test.
    EXPECT_EQ(At(lists[0], 0), 0u);
    EXPECT_EQ(ListedFonts(lists[0])[0], "UserSID");

    TRecording::Get().SetAnswer(nullptr);
    // The file goes into a folder beside the fonts folder, so it is a font added to the session
    // and not an installed one.
    const std::string font =
        platform::ShellFolderPath(platform::TShellFolder::Fonts) + "../session/dejavu.ttf";
    fs::create_directories(fs::path(font).parent_path());
    fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/dejavu-subset.ttf", font);
    // Without a successful add there would be nothing for the monitor to find, and the wait below
    // would just run out.
    ASSERT_GT(platform::AddFontResourceEx(font, 0), 0);
    // No broadcast: the monitor's own check finds the change.
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            // The monitor may send several lists, so each one received so far is searched and not
            // just the latest.
            for (const std::string& list : Packets("LFLS", 0)) {
                auto names = ListedFonts(list);
                if (std::find(names.begin(), names.end(), "DejaVu Sans") != names.end()) return true;
            }
            return false;
        },
        std::chrono::milliseconds(20000)));
    // The added font belongs to the whole process and would turn up in the lists of later tests.
    platform::RemoveFontResourceEx(font, 0);
}

TEST_F(SessionNodes, BroadcastRequestsOfFourBytesOnly) {
    std::atomic<int> broadcasts{0};
    auto* monitor = Feature<IGlyphraneFontStatusMonitor>(kFontStatusMonitorGuid);
    // Counts the broadcasts and hands each straight back to the monitor as the change message a
    // host would have received.
    platform::SetFontChangeBroadcaster([&] {
        ++broadcasts;
        monitor->WMFontChangeReceived();
        return true;
    });
    Push("SCHG", "");
    monitor->SupportWMFontChange();
    // The first list must be in before the next Push, so that a packet still on its way cannot
    // draw the answer meant for the following call.
    Packets("LFLS");
    // Five bytes: a valid number and one byte too many. The request must be dropped as a whole,
    // not read as a 7 with something behind it.
    Push("BRDC", U32(7) + "x");
    monitor->SupportWMFontChange();
    ASSERT_EQ(Packets("SCHG", 2).size(), 2u); // answered with the five bytes, which are ignored
    Push("BRDC", U32(7));
    monitor->SupportWMFontChange();
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            // The number from the request comes back as the update id of the list, which sets it
            // apart from the earlier one with id 0.
            for (const std::string& list : Packets("LFLS", 0))
                if (At(list, 0) == 7) return true;
            return false;
        },
        std::chrono::milliseconds(20000)));
    // Two requests were sent and one broadcast was made, so the one of five bytes caused none.
    EXPECT_EQ(broadcasts.load(), 1);
}

TEST_F(SessionNodes, UNCLocatorWalksAndReadsWhatTheServiceAsks) {
    const std::string share = fHost.Root() + "/share/";
    fs::create_directories(share + "empty");
    std::ofstream(share + "a.ttf") << "bytes";
    std::ofstream(share + "notes.txt") << "secret";
    ASSERT_TRUE(platform::SetShareMapping("host", "share", share));
    // Builds a GETR payload: the request id 21, the length of the path list, the list with its
    // count of one, and a closing zero.
    auto request = [](const std::string& aPath) {
        foundation::TBinarySerializer paths;
        paths.Write(int32_t(1));
        paths.WriteString(aPath);
        const std::string data = paths.AsRawByteString();
        return U32(21) + U32(uint32_t(data.size())) + data + '\0';
    };
    // The service's jobs: a folder to walk when the locator announces itself, then two files.
    std::atomic<int> asked{0};
    TRecording::Get().SetAnswer([&](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        const std::string tag = aRequest->CommandTagAsString();
        if (tag == "SUNC")
            Answer(aNode, aRequest, "IDXP", service::UNCLocatorPathPayload(4, 0, 1, "//host/share/empty/"));
        // The walk of the empty folder brings two IDXD packets, the folder and the closing one.
        // Only the first draws the file requests, so there are two of them and not four.
        if (tag == "IDXD" && asked++ == 0) {
            Answer(aNode, aRequest, "GETR", request("//host/share/a.ttf"));
            Answer(aNode, aRequest, "GETR", request("//host/share/notes.txt"));
        }
    });
    // Asking for the interface makes the locator announce itself with SUNC, so the answer function
    // has to be in place before this line.
    Feature<IGlyphraneUNCLocator>(kUNCLocatorGuid);
    auto reports = Packets("IDXD", 2);
    ASSERT_EQ(reports.size(), 2u);
    // The service's workers may record them in any order; the packet counter orders them.
    std::sort(reports.begin(), reports.end(),
              [](const std::string& a, const std::string& b) { return At(a, 7) < At(b, 7); });
    std::vector<service::TNetworkLocatorRecord> records;
    bool finished = false;
    service::ReadNetworkLocatorPacket(reports[0], records, finished);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Flags, 5);
    EXPECT_EQ(records[0].Path, "//host/share/empty/");
    EXPECT_TRUE(records[0].Files.empty());
    records.clear();
    service::ReadNetworkLocatorPacket(reports[1], records, finished);
    EXPECT_TRUE(finished);

    auto answers = Packets("GETR", 2);
    ASSERT_EQ(answers.size(), 2u);
    // The two replies carry the same id and can arrive in either order, so just their sizes are
    // collected, and sorted before the comparison.
    std::vector<uint32_t> sizes;
    for (const std::string& a : answers) {
        uint32_t id = 0, length = 0;
        const uint8_t* data = nullptr;
        ASSERT_TRUE(service::ReadUNCLocatorReplyRecord(reinterpret_cast<const uint8_t*>(a.data()),
                                                       uint32_t(a.size()), id, data, length));
        EXPECT_EQ(id, 21u);
        // The nine bytes around the data are the id, the length and one closing byte.
        EXPECT_EQ(a.size(), length + 9u);
        // The refused file gets a reply too, with size 0, so each request is answered. The 5 comes
        // from "bytes", the contents of a.ttf.
        service::TUNCLocatorResourceBlocks blocks;
        service::ReadUNCLocatorResources(data, length, 1, blocks);
        sizes.push_back(blocks.Size[0]);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<uint32_t>{0, 5})); // the text file is not a font: not read
}

// A save the service sends for a folder the session does not know yet, held until a library list
// asked for after it has ended, against a library manager peer that answers that list as each
// case says (or not at all).
class HeldSessionWrites : public SessionNodes {
protected:
    // Replaces the recorders of the base class and does not add to them: these tests need the
    // operator's side and a library manager that answers a LIST request only as the case tells it.
    void AddServiceParts() override {
        fHost.AddNode<TRecorderNode<MakeTag("OPER")>>();
        fHost.AddNode<TRecorderNode<MakeTag("LIBM")>>();
    }
    // The base class comes first because the folders lie below the host's root, and the library
    // folders are cleared after it, so that fOutside starts out unknown to the session.
    void SetUp() override {
        SessionNodes::SetUp();
        TSessionFolders::ClearLibraryFolders();
        fFonts = platform::ShellFolderPath(platform::TShellFolder::Fonts);
        fOutside = fHost.Root() + "/outside/";
        fs::create_directories(fFonts);
        fs::create_directories(fOutside);
    }
    void TearDown() override {
        TSessionFolders::ClearLibraryFolders();
        SessionNodes::TearDown();
    }
    // Two saves: one into the installed fonts folder, which is known, and one outside, which makes
    // the queue wait for the list.
    std::string SaveQueue() const {
        // The list is written field by field in the order the session reads it. The count, 2, must
        // match the paths below, and the size written before each block must match its five bytes.
        foundation::TBinarySerializer out;
        out.Write(int32_t(2));
        for (const std::string& path : {fFonts + "known.ttf", fOutside + "held.ttf"}) {
            out.Write(int32_t(5));
            out.Write(int32_t(0));
            out.Write(int32_t(service::fifSaveResource));
            out.WriteString("/old.ttf");
            out.WriteString("");
            out.Write(int32_t(1)); // one stream: its path, size and bytes
            out.WriteString(path);
            out.Write(int32_t(5));
            out.WriteBlock("bytes", 5);
        }
        const std::string list = out.AsRawByteString();
        return U32(77) + U32(uint32_t(list.size())) + list + '\0';
    }
    // The library list grid the service's node sends, naming one folder.
    std::string Grid(const std::string& aFolder) {
        // The grid is the result of a real query, put into bytes by the service's own serialiser,
        // so the session gets the form it would see from the service. The folder is bound as a
        // parameter and needs no quoting.
        std::unique_ptr<service::TDBQuery> query(
            fHost.DB().NewPreparedQuery("SELECT 1 AS id, ? AS path, 0 AS flags"));
        query->BindText(aFolder);
        std::unique_ptr<service::TDBResultSet> result = fHost.DB().NewResultSet();
        EXPECT_TRUE(query->Execute(result.get()));
        return service::TStringDBResultSet::Serialize(*result);
    }

    std::string fFonts, fOutside;
};

TEST_F(HeldSessionWrites, EveryEndOfTheListRequestAnswersTheHeldSave) {
    // Says what happens after the list has been requested. With tNothing the reply decides the
    // case; in the other two no reply comes, and the event itself has to end the wait.
    enum TThen { tNothing, tLibraryGoes, tConnectionEnds };
    using TList = std::function<void(service::TVQKDXCommandNode&, service::TVQKDXCommand*, uint32_t aId)>;
    // Both grids read without error; the second just names a folder that does not contain the held
    // file.
    const std::string listed = Grid(fOutside), other = Grid(fHost.Root() + "/elsewhere/");
    // Makes an answer function that sends a grid in a complete LIST reply. It keeps its own copy
    // of the grid because it is called long after this lambda has returned.
    auto record = [](const std::string& aGrid) {
        return [aGrid](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest, uint32_t aId) {
            Answer(aNode, aRequest, "LIST", U32(aId) + U32(uint32_t(aGrid.size())) + aGrid + '\0');
        };
    };
    // HeldStatus is the status expected for the second save, the one outside the known folders.
    // When the connection ends it is not compared, since no answer arrives to carry it.
    struct TCase {
        const char* Name;
        TList List;
        TThen Then;
        int32_t HeldStatus;
    } cases[] = {
        {"a list without the folder", record(other), tNothing, service::ifsDeleteAccessDenied},
        {"a grid that does not read", record("\x05junk"), tNothing, service::ifsDeleteAccessDenied},
        {"a reply whose size passes its payload",
         [](auto& aNode, auto* aRequest, uint32_t aId) {
             Answer(aNode, aRequest, "LIST", U32(aId) + U32(50));
         },
         tNothing, service::ifsDeleteAccessDenied},
        {"a reply of its id alone",
         [](auto& aNode, auto* aRequest, uint32_t aId) { Answer(aNode, aRequest, "LIST", U32(aId)); },
         tNothing, service::ifsDeleteAccessDenied},
        {"an answer under another tag",
         [](auto& aNode, auto* aRequest, uint32_t aId) { Answer(aNode, aRequest, "FAIL", U32(aId)); },
         tNothing, service::ifsDeleteAccessDenied},
        {"no answer, then the library manager goes", nullptr, tLibraryGoes, service::ifsDeleteAccessDenied},
        {"a list naming the folder", record(listed), tNothing, 0},
        // Last: the answer goes nowhere, but the queue is done (the known folder's file is written).
        {"no answer, then the connection ends", nullptr, tConnectionEnds, 0},
    };
    auto* oper = Feature<IGlyphraneFontOperator>(kFontOperatorGuid);
    ASSERT_EQ(Packets("LIST").size(), 1u); // the session's first look at the library entries
    const std::string save = SaveQueue();
    // Counts the QSAV answers expected so far, because Packets returns those of the earlier cases
    // as well.
    size_t answers = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without the two files and without known library folders. Otherwise a
        // file or folder left by an earlier case could make a failing one look right.
        fs::remove(fFonts + "known.ttf");
        fs::remove(fOutside + "held.ttf");
        TSessionFolders::ClearLibraryFolders();
        const size_t lists = Packets("LIST", 0).size();
        // Filled in on the service's side and read by the test, so it is atomic, and shared so
        // that it lives as long as the answer function.
        auto socket = std::make_shared<std::atomic<uint32_t>>(0);
        TRecording::Get().SetAnswer(
            [&c, save, socket](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
                const std::string tag = aRequest->CommandTagAsString();
                if (tag == "PERF") {
                    // Remembers which connection the client came in on, so that the last case can
                    // cut exactly that one.
                    socket->store(aRequest->SourceCID());
                    Answer(aNode, aRequest, "QSAV", save);
                } else if (tag == "LIST" && c.List) {
                    // A LIST request begins with its id, which the reply has to repeat for the
                    // client to match the two. In cases without a list function the request is
                    // left unanswered.
                    uint32_t id = 0;
                    std::memcpy(&id, aRequest->Data(), 4);
                    c.List(aNode, aRequest, id);
                }
            });
        IGlyphraneFontOperatorRequest* session = nullptr;
        ASSERT_TRUE(oper->NewRequest(&session));
        session->AddFontId(1);
        // Starts the chain: PERF draws the QSAV queue, the queue contains a save in an unknown
        // folder, and the session asks for the library list before it carries that out.
        session->EndOperation(nullptr, nullptr);
        session->_Release();
        ASSERT_EQ(Packets("LIST", lists + 1).size(), lists + 1) << "the held save asks for a list";
        if (c.Then != tNothing) {
            // The request is sent, but the queue must also be held before its wait is broken off,
            // or the case would not test a held queue at all.
            ASSERT_TRUE(
                foundation::testing::WaitUntil([] { return TGlyphraneFontOperatorNode::HeldCount() == 1; },
                                               std::chrono::milliseconds(20000)));
            if (c.Then == tLibraryGoes) {
                // Ends the wait from the client's side while the connection stays up, so an answer
                // about the held save is still expected below.
                static_cast<TGlyphraneVQKDXClient*>(fClient)->ClearInterfaces();
            } else {
                // Cuts the connection from the service's side. Waiting for the host's callback
                // makes sure that the client has noticed before anything is checked.
                fHost.Node(MakeTag("OPER"))->Router()->KillSocket(socket->load());
                EXPECT_TRUE(fHostCallbacks.WaitFor("Disconnected"));
            }
        }
        // No answer can reach the service any more, so the proof is local: nothing is held, and
        // the file for the known folder is on disk.
        if (c.Then == tConnectionEnds) {
            EXPECT_TRUE(
                foundation::testing::WaitUntil([] { return TGlyphraneFontOperatorNode::HeldCount() == 0; },
                                               std::chrono::milliseconds(20000)));
            EXPECT_TRUE(foundation::testing::WaitUntil([&] { return fs::exists(fFonts + "known.ttf"); },
                                                       std::chrono::milliseconds(20000)));
            // A list asked for now could never end: refused, neither routine called.
            auto* library = static_cast<TGlyphraneLibraryManagerNode*>(
                Feature<IGlyphraneLibraryManager>(kLibraryManagerGuid));
            std::atomic<int> calls{0};
            EXPECT_EQ(
                library->RequestListOrFailure(
                    [](void* aCalls, uint32_t, const uint8_t*, uint32_t) {
                        ++*static_cast<std::atomic<int>*>(aCalls);
                    },
                    [](void* aCalls, uint32_t, const char*) { ++*static_cast<std::atomic<int>*>(aCalls); },
                    &calls),
                kRequestRefused);
            // A refusal is told by the return value alone. Calling the failure routine too would
            // report the same request twice, and the pending count shows that nothing of it is
            // kept.
            EXPECT_EQ(calls.load(), 0);
            EXPECT_EQ(library->PendingCount(), 0u);
            // The checks below need a QSAV answer, which this case cannot have. `answers` is not
            // raised for it either, which works because it is the last case.
            continue;
        }
        auto saved = Packets("QSAV", ++answers);
        ASSERT_EQ(saved.size(), answers);
        const std::string& a = saved.back();
        EXPECT_EQ(At(a, 0), 77u);
        service::TRemoteFontOpList back;
        ASSERT_TRUE(back.DeSerialize(a.data() + 8, At(a, 4)));
        ASSERT_EQ(back.size(), 2u);
        // The save into the known folder succeeds however the list request ended: one refused item
        // does not spoil the rest of its queue.
        EXPECT_EQ(back[0]->fStatus, 0);
        EXPECT_EQ(back[1]->fStatus, c.HeldStatus);
        // The file must exist exactly when its status says so, which catches both a refused save
        // that was written and a reported one that was not.
        EXPECT_EQ(fs::exists(fOutside + "held.ttf"), c.HeldStatus == 0);
        // The count is static, not kept per connection, and has to be back at zero before the next
        // case waits for it to become 1.
        EXPECT_EQ(TGlyphraneFontOperatorNode::HeldCount(), 0u);
    }
    TRecording::Get().SetAnswer(nullptr); // it refers to the cases
}

} // namespace
