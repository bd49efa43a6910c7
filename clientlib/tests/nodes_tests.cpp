// The packets the feature nodes send, as a service node receives them, and how the nodes take the
// replies that come back, well-formed or not.
#include "clientlib/tests/support.h"

#include "clientlib/changenotifier.h"
#include "clientlib/groupmanager.h"
#include "clientlib/viewgenerator.h"
#include "foundation/testing/waituntil.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>

using namespace std::string_literals;

using namespace clientlib;
using namespace clienttest;
using service::MakeTag;

namespace {

// Runs the client's feature nodes against a service host whose nodes record what they are sent, so
// that a test sees both the bytes of a request and what a reply does to the request behind it. A
// test fetches a feature by its GUID, may set the answer the recorders give, makes its requests,
// and compares the packets in the shared TRecording or the texts its callbacks collected.
// Callbacks arrive on other threads, so tests poll for the expected count first. Where something
// unwanted could still follow, a short sleep gives it time to show before the comparison.
class NodePackets : public ServiceTest {
protected:
    // A recorder is registered under each tag the features address. They share one TRecording, so
    // packet counts in the tests run across all nodes, not per node.
    void AddServiceParts() override {
        fHost.AddNode<TRecorderNode<MakeTag("VGEN")>>();
        fHost.AddNode<TRecorderNode<MakeTag("SGEN")>>();
        fHost.AddNode<TRecorderNode<MakeTag("GMGR")>>();
        fHost.AddNode<TRecorderNode<MakeTag("UDMG")>>();
        fHost.AddNode<TRecorderNode<MakeTag("PGEN")>>();
        fHost.AddNode<TRecorderNode<MakeTag("PMGR")>>();
        fHost.AddNode<TRecorderNode<MakeTag("LIBM")>>();
        fHost.AddNode<TRecorderNode<MakeTag("CMGR")>>();
        fHost.AddNode<TRecorderNode<MakeTag("CNOT")>>();
        fHost.AddNode<TRecorderNode<MakeTag("IGNF")>>();
        fHost.AddNode<TRecorderNode<MakeTag("REGF")>>();
    }
    // The base set-up comes first, as the client needs a host to connect to. Each test body then
    // starts with a connected client.
    void SetUp() override {
        ServiceTest::SetUp();
        ConnectClient();
    }
    // Waits until aCount packets have arrived in total, then gives the newest. That is the packet
    // of the latest request only if requests are made one at a time, as RequestsAreByteExact does.
    // If the wait fails, the test is marked failed but goes on, and an empty recording gives an
    // empty packet instead of a read past its end.
    TRecording::TPacket Last(size_t aCount) {
        EXPECT_TRUE(TRecording::Get().WaitCount(aCount));
        auto packets = TRecording::Get().Taken();
        return packets.empty() ? TRecording::TPacket{} : packets.back();
    }
};

// The text's UTF-16 units as raw bytes, two to a unit and without a terminator. Callers that
// expect a terminator add two zero bytes themselves.
std::string Name16(const std::u16string& aText) {
    return std::string(reinterpret_cast<const char*>(aText.data()), aText.size() * 2);
}

TEST_F(NodePackets, RequestsAreByteExact) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    auto* summaries = Feature<IGlyphraneSummaryGenerator>(kSummaryGeneratorGuid);
    auto* groups = Feature<IGlyphraneGroupManager>(kGroupManagerGuid);
    auto* userData = Feature<IGlyphraneUserDataManager>(kUserDataManagerGuid);
    auto* previews = Feature<IGlyphranePreviewGenerator>(kPreviewGeneratorGuid);
    auto* plugins = Feature<IGlyphranePluginManager>(kPluginManagerGuid);
    auto* library = Feature<IGlyphraneLibraryManager>(kLibraryManagerGuid);
    auto* cycle = Feature<IGlyphraneCycleManager>(kCycleManagerGuid);

    // The expected group view request has a fixed size whatever the name's length. It starts as
    // zeros, so each byte not set below is also checked to be zero. The group number 7 lies
    // unaligned at bytes 263 to 266, and the true argument is the 1 at byte 267.
    std::string group(295, '\0');
    std::memcpy(group.data(), "\1\0\0\0", 4);
    const std::string name = Name16(u"%group%");
    group.replace(4, name.size(), name);
    group.replace(263, 4, U32(7));
    group[267] = 1;
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t twelve[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1};

    // One request with the tag and the exact payload it must send. Calls that return no number are
    // wrapped to give 0, which skips the number check in the loop below.
    struct TCase {
        std::function<int32_t()> Call;
        std::string Tag;
        std::string Payload;
    };
    // The order of the cases matters, because each node numbers its own requests from 1:
    // CompileView expects 2 as it follows RequestGroupView on the same node, while
    // RequestSummaries expects 1 on another. Calls without a number use none up, so RequestTagList
    // is still 1 after RateFont and NoteFonts. The s suffix keeps zero bytes in the literals:
    // "\0"s is one byte long, where a plain "\0" would add nothing. The 511 of the summaries case
    // travels low byte first, as FF 01.
    const std::vector<TCase> cases = {
        {[&] { return views->RequestGroupView(nullptr, nullptr, 7, true); }, "VGRP", group},
        {[&] { return views->CompileView(nullptr, nullptr, u"named", u""); }, "VCMP",
         U32(2) + U32(0) + "\1\0"s},
        {[&] { return summaries->RequestSummaries(nullptr, 511, nullptr, eight, 8); }, "SREQ",
         U32(1) + "\xFF\x01"s + U32(8) + std::string(reinterpret_cast<const char*>(eight), 8) + "\0"s},
        {[&] { return groups->MoveGroup(nullptr, nullptr, 5, 9, 2); }, "GMOV",
         U32(1) + U32(9) + U32(5) + U32(9) + "\x02\0"s},
        {[&] { return groups->DelGroup(nullptr, nullptr, 12); }, "GDEL", U32(2) + U32(4) + U32(12) + "\0"s},
        {[&] { return groups->AddGroup(nullptr, nullptr, nullptr, 0); }, "GADD", U32(3) + U32(0) + "\0"s},
        {[&] {
             userData->RateFont(1234, 5);
             return 0;
         },
         "RFNT", U32(1234) + U32(5)},
        {[&] {
             userData->NoteFonts(nullptr, 0);
             return 0;
         },
         "NOTE", ""},
        {[&] { return userData->RequestTagList(nullptr, nullptr); }, "TAGL", U32(1) + U32(0) + "\0"s},
        {[&] { return userData->TagDelete(nullptr, nullptr, twelve, 12); }, "TAGD",
         U32(2) + U32(12) + std::string(reinterpret_cast<const char*>(twelve), 12) + "\0"s},
        {[&] { return previews->RequestPreview(nullptr, nullptr, nullptr, 0); }, "PREQ",
         U32(1) + U32(0) + "\0"s},
        {[&] { return plugins->InstallPlugin(7, nullptr, nullptr); }, "INST",
         U32(1) + U32(4) + U32(7) + "\0"s},
        {[&] { return library->RefreshAll(nullptr, nullptr); }, "REFR",
         U32(1) + U32(4) + U32(0xFFFFFFFF) + "\0"s},
        {[&] {
             library->ConvertToGroups(3);
             return 0;
         },
         "TOGR", U32(3)},
        {[&] { return library->RemoveEntry(nullptr, nullptr, 12); }, "DEL ",
         U32(2) + U32(4) + U32(12) + "\0"s},
        {[&] { return cycle->RequestCycleInfo(nullptr, nullptr); }, "CINF", U32(1) + U32(0) + "\0"s},
    };
    size_t count = 0;
    for (const TCase& c : cases) {
        const int32_t id = c.Call();
        // The packet is awaited before the next call is made. Without that, packets of different
        // nodes could be recorded in another order than they were sent, and the newest one might
        // belong to another case.
        const TRecording::TPacket packet = Last(++count);
        EXPECT_EQ(packet.Tag, c.Tag);
        EXPECT_EQ(packet.Payload, c.Payload) << c.Tag;
        // The number handed to the caller must be the one in the packet, since replies are matched
        // to requests by it. Payloads under 4 bytes, such as the empty one of NoteFonts, carry
        // none.
        if (c.Payload.size() >= 4 && id > 0) {
            EXPECT_EQ(packet.Payload.substr(0, 4), U32(uint32_t(id))) << c.Tag;
        }
    }
}

TEST_F(NodePackets, ViewNamesThatDoNotFitAreRefusedNotCut) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    // 129 units is the longest name accepted, and 130 is one too many.
    const std::u16string fits(129, u'n'), tooLong(130, u'n');
    EXPECT_EQ(views->DeleteView(nullptr, nullptr, tooLong.c_str()), kRequestRefused);
    // Both names of a rename travel as one text with a line feed between them, so their lengths
    // add up: 129 + 1 + 1 = 131 units, which is refused although each name would fit by itself.
    EXPECT_EQ(views->RenameView(nullptr, nullptr, fits.c_str(), u"b"), kRequestRefused);
    // The numbers 1 and 2 here also show that the two refused requests used up no number.
    ASSERT_EQ(views->DeleteView(nullptr, nullptr, fits.c_str()), 1);
    ASSERT_EQ(views->RenameView(nullptr, nullptr, u"a", u"b"), 2);
    ASSERT_TRUE(TRecording::Get().WaitCount(2));
    std::this_thread::sleep_for(100ms);
    // The service's node takes packets on several workers: they are told apart by tag.
    std::map<std::string, std::string> packets;
    for (const auto& packet : TRecording::Get().Taken())
        packets[packet.Tag] = packet.Payload;
    ASSERT_EQ(packets.size(), 2u) << "nothing was sent for the refused names";
    // The longest name takes 129 * 2 = 258 bytes, and with its two-byte terminator fills the 260
    // compared here.
    EXPECT_EQ(packets["VDEL"].substr(4, 260), Name16(fits) + "\0\0"s);
    EXPECT_EQ(packets["VREN"].substr(4, 8), Name16(u"a\nb") + "\0\0"s);
}

// What reached the host's callbacks of the view and group nodes.
struct TDelivered {
    std::mutex Lock;
    std::vector<std::string> Calls;
    void Add(std::string aCall) {
        std::lock_guard<std::mutex> g(Lock);
        Calls.push_back(std::move(aCall));
    }
    // Gives a copy, so the test can look through the calls while more are being added.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(Lock);
        return Calls;
    }
};

// Writes a delivery as "id:first|second|third". The blocks are read by their sizes, not up to a
// zero byte, so binary content is kept whole and an empty block shows as nothing: three empty ones
// for request 1 give "1:||".
void ViewReady(void* aUserData, uint32_t aId, const uint8_t* a1, const uint8_t* a2, const uint8_t* a3,
               uint32_t s1, uint32_t s2, uint32_t s3) {
    std::string text = std::to_string(aId) + ":" + std::string(reinterpret_cast<const char*>(a1), s1) + "|" +
                       std::string(reinterpret_cast<const char*>(a2), s2) + "|" +
                       std::string(reinterpret_cast<const char*>(a3), s3);
    static_cast<TDelivered*>(aUserData)->Add(text);
}

TEST_F(NodePackets, ViewRepliesReachTheirRequestOnceAndMalformedOnesAreDropped) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    TDelivered delivered;
    // Answers request 1 with empty blocks twice, request 2 with blocks that pass its payload, and
    // request 3 with three blocks.
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        uint32_t id;
        // Copied out byte by byte, as the payload need not be aligned for a 32-bit read.
        std::memcpy(&id, aRequest->Data(), 4);
        if (id == 1) {
            Answer(aNode, aRequest, "VRDY", U32(1) + U32(0) + U32(0) + U32(0));
            // The first reply has already used up request 1, so this one finds nobody waiting and
            // must not cause a second call.
            Answer(aNode, aRequest, "VRDY", U32(1) + U32(0) + U32(0) + U32(0));
        } else if (id == 2) {
            // The sizes are chosen to wrap: 1 + 0xFFFFFFFF + 2 is 2 in 32 bits, which would seem
            // to fit the 3 bytes that follow. The client has to notice that the second block alone
            // passes the payload.
            Answer(aNode, aRequest, "VRDY", U32(2) + U32(1) + U32(0xFFFFFFFF) + U32(2) + "abc");
        } else {
            Answer(aNode, aRequest, "VRDY", U32(id) + U32(1) + U32(2) + U32(3) + "abbccc");
        }
    });
    EXPECT_EQ(views->RequestActiveView(ViewReady, &delivered), 1);
    EXPECT_EQ(views->RequestResErrorView(ViewReady, &delivered), 2);
    EXPECT_EQ(views->RequestViewList(ViewReady, &delivered, 4), 3);
    // Two deliveries are all that is expected from three requests, as the malformed reply to
    // request 2 makes no call.
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 2; },
                                               std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(200ms);
    const std::vector<std::string> got = delivered.Get();
    std::multiset<std::string> calls(got.begin(), got.end());
    EXPECT_EQ(calls, (std::multiset<std::string>{"1:||", "3:a|bb|ccc"}));
    auto* node = static_cast<TGlyphraneViewGeneratorNode*>(views);
    // Nothing is left waiting: a malformed reply ends its request without a callback, so it does
    // not stay in the table for as long as the node lives.
    EXPECT_EQ(node->PendingCount(), 0u) << "the malformed reply failed its request";
}

// A grid as the service writes one, for the client's joining of parts: a head whose row count
// lies at its 8th byte, then the rows.
std::string PartGrid(uint32_t aRows, const std::string& aRows16) {
    return "H" + U32(3) + "|R" + U32(aRows) + aRows16;
}

// Lays out one part: the request number and three block sizes (16 bytes), the blocks, then a
// 20-byte trailer of mark, flags, rows, run and place. The blocks come where they do in a whole
// reply, and the trailer tells the two apart. ViewPart(1, "S2", "D2", "", 0, 3, 2, 1) is 16 + 4 +
// 20 = 40 bytes: place 1 of run 2, holding 3 rows. The run comes before the place in the
// arguments, and both are plain numbers, so a swap would compile.
std::string ViewPart(uint32_t aId, const std::string& aStatic, const std::string& aDynamic,
                     const std::string& aTags, uint32_t aFlags, uint32_t aRows, uint32_t aRun,
                     uint32_t aIndex) {
    return U32(aId) + U32(uint32_t(aStatic.size())) + U32(uint32_t(aDynamic.size())) +
           U32(uint32_t(aTags.size())) + aStatic + aDynamic + aTags + U32(service::kViewPartMark) +
           U32(aFlags) + U32(aRows) + U32(aRun) + U32(aIndex);
}

// A named view is asked for in parts; its parts, in whatever order they are handled, are joined
// into one delivery with the row count of them all. A run with a higher number starts the reply
// over; an abandoned reply is let go undelivered; a whole reply stands for the parts before it, and
// a part after its reply was answered is dropped.
TEST_F(NodePackets, AViewReplyInPartsIsDeliveredOnceJoined) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    TDelivered delivered;
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        // The client's acknowledgements are recorded too, and they also begin with a request
        // number. Without this check they would be taken for new view requests and answered again.
        if (aRequest->CommandSig() != service::MakeTag("VNAM")) return;
        uint32_t id;
        std::memcpy(&id, aRequest->Data(), 4);
        using service::vpfAbandoned, service::vpfLast;
        if (id == 1) {
            Answer(aNode, aRequest, "VRDY",
                   ViewPart(1, PartGrid(1, "s1"), PartGrid(1, "d1"), "", 0, 1, 1, 0));
            // Run 2 begins with its place 1 while place 0 of run 1 is already there, so s1 and d1
            // must go. The s2 part that follows belongs to the older run and must not be mixed in.
            // The last part even comes before place 0 of its run, so the reply is complete only
            // when S1 and D1 arrive, with 2 + 3 = 5 rows.
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "S2", "D2", "", 0, 3, 2, 1));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "s2", "d2", "", 0, 2, 1, 1));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "", "", "T", vpfLast, 0, 2, 2));
            Answer(aNode, aRequest, "VRDY",
                   ViewPart(1, PartGrid(2, "S1"), PartGrid(2, "D1"), "", 0, 2, 2, 0));
        } else if (id == 2) {
            // Abandoned before a single part has come. The pause lets the client handle this
            // first, as packets sent together may be handled in any order. The parts after it
            // would make a complete reply, yet must not be delivered.
            Answer(aNode, aRequest, "VRDY", ViewPart(2, "", "", "", vpfAbandoned, 0, 1, 0));
            std::this_thread::sleep_for(100ms);
            Answer(aNode, aRequest, "VRDY", ViewPart(2, PartGrid(1, "a"), PartGrid(1, "b"), "", 0, 1, 1, 0));
            Answer(aNode, aRequest, "VRDY", ViewPart(2, "", "", "t", vpfLast, 0, 1, 1));
        } else if (id == 3) {
            Answer(aNode, aRequest, "VRDY", ViewPart(3, PartGrid(1, "a"), PartGrid(1, "b"), "", 0, 1, 1, 0));
            std::this_thread::sleep_for(100ms);
            // This reply has no trailer, so it is a whole one: it is delivered as w, x and y, and
            // the part received before it is discarded. The pauses around it fix the order in
            // which the client handles the three packets.
            Answer(aNode, aRequest, "VRDY", U32(3) + U32(1) + U32(1) + U32(1) + "wxy");
            std::this_thread::sleep_for(100ms);
            Answer(aNode, aRequest, "VRDY", ViewPart(3, "", "", "t", vpfLast, 0, 1, 1));
        }
    });
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"All Fonts"), 1);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"Other"), 2);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"Third"), 3);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 2; },
                                               std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(300ms);
    const std::vector<std::string> got = delivered.Get();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              (std::multiset<std::string>{"1:" + PartGrid(5, "S1S2") + "|" + PartGrid(5, "D1D2") + "|T",
                                          "3:w|x|y"}));
    auto* node = static_cast<TGlyphraneViewGeneratorNode*>(views);
    EXPECT_EQ(node->PendingCount(), 1u) << "the abandoned view still waits";
    // Every part but a last or abandoning one is acknowledged with its request, run and place.
    std::multiset<std::string> named, acks;
    // For each view request, its number and flag byte are kept, to show that the client itself
    // asked for parts. For each acknowledgement, the whole payload is kept.
    for (const TRecording::TPacket& packet : TRecording::Get().Taken()) {
        if (packet.Tag == "VNAM")
            named.insert(packet.Payload.substr(0, 4) + packet.Payload[service::TViewRequest::kFlagsAt]);
        if (packet.Tag == "VACK") acks.insert(packet.Payload);
    }
    const char inParts = char(service::TViewRequest::kInPartsFlag);
    EXPECT_EQ(named, (std::multiset<std::string>{U32(1) + inParts, U32(2) + inParts, U32(3) + inParts}));
    // Six parts are acknowledged. Among them are place 1 of the outdated run 1 and the part that
    // came after request 2 was abandoned: a part is acknowledged even when its content is thrown
    // away. The whole reply to request 3 gets no acknowledgement.
    EXPECT_EQ(acks, (std::multiset<std::string>{U32(1) + U32(1) + U32(0), U32(1) + U32(2) + U32(1),
                                                U32(1) + U32(1) + U32(1), U32(1) + U32(2) + U32(0),
                                                U32(2) + U32(1) + U32(0), U32(3) + U32(1) + U32(0)}));
}

// Large parts, most of them before their turn: each grid is whole and in the parts' order, however
// far it grew as they came, and a part sent twice counts once.
TEST_F(NodePackets, LargeViewPartsOutOfOrderJoinInTheirOrder) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    // Static rows use small letters and dynamic rows capitals, so rows that end up in the wrong
    // grid show as well.
    TDelivered delivered;
    // Part i's rows: 300,000 bytes of one letter each, so a misplaced or lost part shows.
    auto rows = [](char aLetter) { return std::string(300000, aLetter); };
    TRecording::Get().SetAnswer([&](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        if (aRequest->CommandSig() != service::MakeTag("VNAM")) return;
        using service::vpfLast;
        auto part = [&](uint32_t aIndex) {
            const std::string s = rows(char('a' + aIndex)), d = rows(char('A' + aIndex));
            Answer(aNode, aRequest, "VRDY",
                   aIndex == 0 ? ViewPart(1, PartGrid(2, s), PartGrid(2, d), "", 0, 2, 1, 0)
                               : ViewPart(1, s, d, "", 0, 2, 1, aIndex));
        };
        // Parts 3, 1 and 4 come before part 0, whose head they need, and part 1 comes a second
        // time before its turn. Counted twice, it would make 14 rows instead of 6 * 2 = 12. The
        // last part has place 6 and adds only the tags.
        for (uint32_t index : {3u, 1u, 4u, 1u, 0u, 2u, 5u})
            part(index);
        Answer(aNode, aRequest, "VRDY", ViewPart(1, "", "", "tags", vpfLast, 0, 1, 6));
    });
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"All Fonts"), 1);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 1; },
                                               std::chrono::milliseconds(20000)));
    std::string staticRows, dynamicRows;
    for (char i = 0; i < 6; ++i) {
        staticRows += rows(char('a' + i));
        dynamicRows += rows(char('A' + i));
    }
    const std::vector<std::string> got = delivered.Get();
    ASSERT_EQ(got.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print strings of several megabytes.
    EXPECT_TRUE(got[0] == "1:" + PartGrid(12, staticRows) + "|" + PartGrid(12, dynamicRows) + "|tags");
}

// What a host's part reader was handed, per request.
struct TPartsHanded {
    std::mutex Lock;
    std::map<uint32_t, std::vector<std::string>> Events;
    // Turns each event into a short text under its request number. The meaning of aFrom depends on
    // the event: for rows it is the part's place in the reply, for a whole it is the request whose
    // parts make up the answer. The text is built before the lock is taken, which is then held
    // just for the insertion.
    static void Read(void* aSelf, uint32_t aId, TViewPartEvent aEvent, uint32_t aFrom, const uint8_t* aStatic,
                     uint32_t aStaticSize, const uint8_t* aDynamic, uint32_t aDynamicSize, uint32_t aRows) {
        auto& self = *static_cast<TPartsHanded*>(aSelf);
        std::string event = aEvent == vpeDrop ? "drop"
                            : aEvent == vpeWhole
                                ? "whole of " + std::to_string(aFrom)
                                : "part " + std::to_string(aFrom) + ":" +
                                      std::string(reinterpret_cast<const char*>(aStatic), aStaticSize) + "|" +
                                      std::string(reinterpret_cast<const char*>(aDynamic), aDynamicSize) +
                                      " rows " + std::to_string(aRows);
        std::lock_guard<std::mutex> guard(self.Lock);
        self.Events[aId].push_back(std::move(event));
    }
    // The events since the last drop (what the reader holds).
    std::vector<std::string> Held(uint32_t aId) {
        std::lock_guard<std::mutex> guard(Lock);
        const std::vector<std::string>& all = Events[aId];
        // Searching backwards finds the latest drop, and base() of that position is the element
        // after it. With no drop the search ends at rend(), whose base is begin(), so all events
        // are returned. A request that has had no events gives an empty list.
        auto last = std::find(all.rbegin(), all.rend(), "drop");
        return std::vector<std::string>(last.base(), all.end());
    }
};

// With a part reader, the parts of a reply go to it in their order as they come, however they are
// handled, and the reply is delivered without its grids once read whole; a run started over, an
// abandoned reply and a whole reply void what the reader holds of it, and an older equal request is
// answered by the newer one's parts.
TEST_F(NodePackets, APartReaderIsHandedEachPartInItsOrderAndTheReplyWithoutGrids) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    TPartsHanded handed;
    // The reader is set before the first request, so that no part is joined the other way.
    ASSERT_TRUE(views->SetPartReader(&TPartsHanded::Read, &handed));
    TDelivered delivered;
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        if (aRequest->CommandSig() != service::MakeTag("VNAM")) return;
        uint32_t id;
        std::memcpy(&id, aRequest->Data(), 4);
        using service::vpfAbandoned, service::vpfLast;
        if (id == 1) {
            Answer(aNode, aRequest, "VRDY",
                   ViewPart(1, PartGrid(1, "s1"), PartGrid(1, "d1"), "", 0, 1, 1, 0));
            // Places 2 and 1 of run 2 come before its place 0, place 1 comes twice, and an
            // outdated part of run 1 lies between them. The reader must still get 0, 1 and 2 of
            // run 2, once each.
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "S3", "D3", "", 0, 1, 2, 2));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "S2", "D2", "", 0, 3, 2, 1));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "s2", "d2", "", 0, 2, 1, 1));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "", "", "T", vpfLast, 0, 2, 3));
            Answer(aNode, aRequest, "VRDY", ViewPart(1, "S2", "D2", "", 0, 3, 2, 1));
            Answer(aNode, aRequest, "VRDY",
                   ViewPart(1, PartGrid(2, "S1"), PartGrid(2, "D1"), "", 0, 2, 2, 0));
        } else if (id == 2) {
            // Unlike in the test without a reader, the part is handed over before the reply is
            // abandoned, so the reader already holds rows that have to be taken back with a drop.
            Answer(aNode, aRequest, "VRDY", ViewPart(2, PartGrid(1, "a"), PartGrid(1, "b"), "", 0, 1, 1, 0));
            std::this_thread::sleep_for(100ms);
            Answer(aNode, aRequest, "VRDY", ViewPart(2, "", "", "", vpfAbandoned, 0, 1, 1));
        } else if (id == 3) {
            Answer(aNode, aRequest, "VRDY", ViewPart(3, PartGrid(1, "a"), PartGrid(1, "b"), "", 0, 1, 1, 0));
            std::this_thread::sleep_for(100ms);
            Answer(aNode, aRequest, "VRDY", U32(3) + U32(1) + U32(1) + U32(1) + "wxy");
            std::this_thread::sleep_for(100ms);
            Answer(aNode, aRequest, "VRDY", ViewPart(3, "", "", "t", vpfLast, 0, 1, 1));
        } else if (id == 5) {
            // Request 4 has no branch here and so gets no reply of its own. It asks for the same
            // view as request 5, whose parts answer both.
            Answer(aNode, aRequest, "VRDY", ViewPart(5, PartGrid(1, "e"), PartGrid(1, "f"), "", 0, 1, 1, 0));
            Answer(aNode, aRequest, "VRDY", ViewPart(5, "", "", "u", vpfLast, 0, 1, 1));
        }
    });
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"All Fonts"), 1);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"Other"), 2);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"Third"), 3);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"%untagged%"), 4);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"%untagged%"), 5);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 4; },
                                               std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(300ms);
    const std::vector<std::string> got = delivered.Get();
    // Deliveries built from parts have empty grid blocks and just the tags, as the reader already
    // has the rows. The whole reply to request 3 never went through the reader, so it brings all
    // its blocks.
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              (std::multiset<std::string>{"1:||T", "3:w|x|y", "4:||u", "5:||u"}));
    // Held is used rather than all events, because place 0 of run 1 may or may not have been read
    // before run 2 took over, depending on which the client handled first. What counts is what
    // follows the last drop.
    EXPECT_EQ(handed.Held(1),
              (std::vector<std::string>{"part 0:" + PartGrid(2, "S1") + "|" + PartGrid(2, "D1") + " rows 2",
                                        "part 1:S2|D2 rows 3", "part 2:S3|D3 rows 1", "whole of 1"}));
    EXPECT_EQ(handed.Held(2), std::vector<std::string>{}) << "the abandoned reply is let go";
    EXPECT_EQ(handed.Events[2].back(), "drop");
    // The part that comes after the whole reply adds no event, so the drop stays the last one.
    EXPECT_EQ(handed.Events[3],
              (std::vector<std::string>{"part 0:" + PartGrid(1, "a") + "|" + PartGrid(1, "b") + " rows 1",
                                        "drop"}));
    // Request 4 is handed no rows of its own: "whole of 5" tells the reader to use the parts it
    // already read for request 5.
    EXPECT_EQ(handed.Events[4], std::vector<std::string>{"whole of 5"});
    EXPECT_EQ(handed.Events[5],
              (std::vector<std::string>{"part 0:" + PartGrid(1, "e") + "|" + PartGrid(1, "f") + " rows 1",
                                        "whole of 5"}));
    auto* node = static_cast<TGlyphraneViewGeneratorNode*>(views);
    EXPECT_EQ(node->PendingCount(), 1u) << "the abandoned view still waits";
    // Both the reader's data and the delivered texts live on this stack, so the reader is taken
    // away before they go.
    EXPECT_TRUE(views->SetPartReader(nullptr, nullptr));
}

// The first four parts that wait for the reader's turn are acknowledged as they come, the others
// and the part being read only once the reader has read them: the service, which sends a part only
// while few wait for theirs, goes on reading while the reader works, and a slow reader holds it up
// rather than the waiting parts piling up in the client.
TEST_F(NodePackets, PartsPastTheFirstWaitingOnesAreAcknowledgedOnceThePartReaderHasReadThem) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    // Holds each part of rows until Go is set and then records it through TPartsHanded. Drop and
    // whole events pass without waiting. Go is atomic, as the test sets it while a client thread
    // is polling it.
    struct TSlowReader {
        TPartsHanded Handed;
        std::atomic<bool> Go{false};
        static void Read(void* aSelf, uint32_t aId, TViewPartEvent aEvent, uint32_t aFrom, const uint8_t* aStatic,
                         uint32_t aStaticSize, const uint8_t* aDynamic, uint32_t aDynamicSize, uint32_t aRows) {
            auto& self = *static_cast<TSlowReader*>(aSelf);
            while (aEvent == vpeRows && !self.Go.load())
                std::this_thread::sleep_for(5ms);
            TPartsHanded::Read(&self.Handed, aId, aEvent, aFrom, aStatic, aStaticSize, aDynamic, aDynamicSize,
                               aRows);
        }
    } reader;
    constexpr uint32_t kParts = 7;
    ASSERT_TRUE(views->SetPartReader(&TSlowReader::Read, &reader));
    TDelivered delivered;
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        if (aRequest->CommandSig() != service::MakeTag("VNAM")) return;
        Answer(aNode, aRequest, "VRDY", ViewPart(1, PartGrid(1, "s0"), PartGrid(1, "d0"), "", 0, 1, 1, 0));
        for (uint32_t part = 1; part < kParts; ++part)
            Answer(aNode, aRequest, "VRDY",
                   ViewPart(1, "s" + std::to_string(part), "d" + std::to_string(part), "", 0, part + 1, 1, part));
        // The tags are at place 7, after the parts 0 to 6, so the reply ends once all of those are
        // read.
        Answer(aNode, aRequest, "VRDY", ViewPart(1, "", "", "T", service::vpfLast, 0, 1, kParts));
    });
    // Collected in a multiset, so that a part acknowledged twice would show as an extra entry.
    auto acks = [] {
        std::multiset<std::string> sent;
        for (const TRecording::TPacket& packet : TRecording::Get().Taken())
            if (packet.Tag == "VACK") sent.insert(packet.Payload);
        return sent;
    };
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"All Fonts"), 1);
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(TRecording::Get().Lock);
            return TRecording::Get().Packets.size() >= 1;
        },
        std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(300ms);
    // The reader is held inside part 0, which is therefore not acknowledged yet. Parts 1 to 6
    // wait, and four of these six are acknowledged at once. Only the number is checked here; which
    // parts are acknowledged is compared at the end.
    EXPECT_EQ(acks().size(), 4u) << "only the first four waiting parts, none read yet";
    // This has to come before the wait below, as the reply is delivered only after the reader has
    // had all its parts.
    reader.Go = true;
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 1; },
                                               std::chrono::milliseconds(20000)));
    EXPECT_EQ(delivered.Get(), std::vector<std::string>{"1:||T"});
    std::vector<std::string> held{"part 0:" + PartGrid(1, "s0") + "|" + PartGrid(1, "d0") + " rows 1"};
    for (uint32_t part = 1; part < kParts; ++part)
        held.push_back("part " + std::to_string(part) + ":s" + std::to_string(part) + "|d" + std::to_string(part) +
                       " rows " + std::to_string(part + 1));
    held.push_back("whole of 1");
    EXPECT_EQ(reader.Handed.Held(1), held);
    // Parts 0 to 6 of run 1 make seven acknowledgements. The last part, with the tags, gets none.
    std::multiset<std::string> expected;
    for (uint32_t part = 0; part < kParts; ++part)
        expected.insert(U32(1) + U32(1) + U32(part));
    // The acknowledgements travel to the service on their own.
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return acks().size() >= kParts; },
                                               std::chrono::milliseconds(20000)));
    // The wait above ends at the seventh acknowledgement, so the pause is what lets a surplus one
    // be noticed.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(acks(), expected) << "each part acknowledged once";
    EXPECT_TRUE(views->SetPartReader(nullptr, nullptr));
}

TEST_F(NodePackets, TheAnswerToTheNewestOfEqualViewRequestsAnswersTheOlderOnesAsWell) {
    auto* views = Feature<IGlyphraneViewGenerator>(kViewGeneratorGuid);
    TDelivered delivered;
    // As the service does with a client's run of equal requests: only the newest is answered.
    // Deletions are never overtaken there; this one simply goes unanswered here.
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        uint32_t id;
        std::memcpy(&id, aRequest->Data(), 4);
        // Sizes 1, 2 and 0 split "abb" into "a", "bb" and an empty block. Requests 1 and 3 name
        // the same view, so both are given these blocks, each under its own number.
        if (id == 3) Answer(aNode, aRequest, "VRDY", U32(3) + U32(1) + U32(2) + U32(0) + "abb");
        if (id == 5) Answer(aNode, aRequest, "VRDY", U32(5) + U32(1) + U32(0) + U32(0) + "u");
    });
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"%untagged%"), 1);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"%unrated%"), 2);
    EXPECT_EQ(views->RequestNamedView(ViewReady, &delivered, u"%untagged%"), 3);
    EXPECT_EQ(views->DeleteView(ViewReady, &delivered, u"mine"), 4);
    EXPECT_EQ(views->DeleteView(ViewReady, &delivered, u"mine"), 5);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() >= 3; },
                                               std::chrono::milliseconds(20000)));
    std::this_thread::sleep_for(200ms);
    const std::vector<std::string> got = delivered.Get();
    // Request 2 names another view and is left alone by the answer to 3. Request 4 stays waiting
    // although 5 deletes the same name: equal deletions are not answered for one another, since
    // each is an action and not a question.
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              (std::multiset<std::string>{"1:a|bb|", "3:a|bb|", "5:u||"}));
    auto* node = static_cast<TGlyphraneViewGeneratorNode*>(views);
    EXPECT_EQ(node->PendingCount(), 2u) << "another view and the first deletion still wait";
}

void ListReady(void* aUserData, uint32_t aId, const uint8_t* aData, uint32_t aSize) {
    static_cast<TDelivered*>(aUserData)->Add(std::to_string(aId) + ":" +
                                             std::string(reinterpret_cast<const char*>(aData), aSize));
}

TEST_F(NodePackets, ListRepliesAnyOrderAndIdsUniqueAcrossThreads) {
    auto* groups = Feature<IGlyphraneGroupManager>(kGroupManagerGuid);
    TDelivered delivered;
    TRecording::Get().SetAnswer([](service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest) {
        uint32_t id;
        std::memcpy(&id, aRequest->Data(), 4);
        // Declares 50 bytes with none following. The multiples of 7 up to 100 (7, 14, ... 98) are
        // 14 requests, whose replies must be dropped.
        if (id % 7 == 0) return Answer(aNode, aRequest, "LRDY", U32(id) + U32(50)); // size beyond the payload
        // Three bytes follow a size of 2, so the callback must be given "ok" without the zero byte
        // after it.
        Answer(aNode, aRequest, "LRDY", U32(id) + U32(2) + "ok\0"s);
    });
    std::vector<std::thread> threads;
    std::mutex idsLock;
    std::set<int32_t> ids;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                const int32_t id = groups->RequestList(ListReady, &delivered);
                // Locked after the request is made, not around it, so the four threads really do
                // take numbers at the same time.
                std::lock_guard<std::mutex> g(idsLock);
                ids.insert(id);
            }
        });
    for (auto& t : threads)
        t.join();
    // A hundred distinct numbers with 1 as the lowest and 100 as the highest mean that none was
    // skipped or handed out twice.
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 100);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return delivered.Get().size() == 100 - 14; },
                                               std::chrono::milliseconds(20000)));
    // Replies may arrive in any order, so just the text after the number is compared.
    for (const std::string& call : delivered.Get())
        EXPECT_EQ(call.substr(call.find(':')), ":ok");
    auto* node = static_cast<TGlyphraneGroupManagerNode*>(groups);
    // The 14 requests with malformed replies must be gone as well, though they made no call.
    EXPECT_TRUE(foundation::testing::WaitUntil([&] { return node->PendingCount() == 0; },
                                               std::chrono::milliseconds(20000)));
}

TEST_F(NodePackets, ReleasingANodeFreesItsOutstandingRequestsWithoutCallbacks) {
    auto* groups = Feature<IGlyphraneGroupManager>(kGroupManagerGuid);
    TDelivered delivered;
    EXPECT_EQ(groups->RequestList(ListReady, &delivered), 1);
    // Makes sure the request has left the client. With no answer set, it is still waiting when the
    // node is released.
    ASSERT_TRUE(TRecording::Get().WaitCount(1));
    // Both the client's hold on its nodes and the references the fixture keeps have to go before a
    // node can be freed. After this, the old groups pointer must not be used. The list is emptied
    // as well, so no released pointer stays in it.
    static_cast<TGlyphraneVQKDXClient*>(fClient)->ClearInterfaces();
    for (IInterface* intf : fFeatures)
        intf->_Release();
    fFeatures.clear();
    // A new node: numbering starts again and nothing of the old one is called.
    groups = Feature<IGlyphraneGroupManager>(kGroupManagerGuid);
    EXPECT_EQ(groups->RequestList(ListReady, &delivered), 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(delivered.Get().empty());
}

// Hears user-data notices; the first one it hears waits until the test lets it go, as a host that
// hands each notice to its busy main thread does.
struct THeldHost {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Heard;
    bool Release = false;

    static void Proc(void* aSelf, const uint8_t* aData, uint32_t aSize) {
        auto& self = *static_cast<THeldHost*>(aSelf);
        std::unique_lock<std::mutex> lock(self.Lock);
        self.Heard.emplace_back(reinterpret_cast<const char*>(aData), aSize);
        self.Changed.notify_all();
        // Waiting gives up the lock, so the test can read Heard and other threads can count
        // themselves in while this call is held. Once Release is set, later notices pass straight
        // through.
        self.Changed.wait(lock, [&] { return self.Release; });
    }
};

TEST_F(NodePackets, UserDataNoticesReachTheHostInTheOrderTheServiceSentThem) {
    auto* notifier = Feature<IGlyphraneChangeNotifier>(kChangeNotifierGuid);
    THeldHost host;
    // The callback is passed as an untyped pointer, so the compiler does not check that its
    // signature is the one the node calls.
    notifier->SetUserDataChangedNotifier(&host, reinterpret_cast<void*>(&THeldHost::Proc));
    auto* node = static_cast<TGlyphraneChangeNotifierNode*>(notifier);
    // Gives the packet straight to the node and not through the service, so that the test decides
    // its number and the thread it arrives on. The number set as the source PID is what the node
    // orders notices by.
    auto notice = [&](uint32_t aPacketId, const std::string& aPayload) {
        auto packet = service::TManagedRef<service::TVQKDXCommand>::Adopt(
            service::TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
        packet->SetCommandSig(MakeTag("UCHG"));
        packet->SetSourcePID(aPacketId);
        node->RecvCommand(packet.get());
    };
    // Packet 5 is being handed over while 7 and then 6 reach the node on other workers: those
    // return at once, and the host hears 6 before 7.
    std::atomic<int> returned{0};
    // The number and the text are captured by value, as the thread goes on after this call has
    // returned. The count is raised under the host's lock before the notification, so a waiting
    // test cannot miss the change.
    auto async = [&](uint32_t aPacketId, const char* aPayload) {
        return std::thread([&, aPacketId, aPayload] {
            notice(aPacketId, aPayload);
            std::lock_guard<std::mutex> lock(host.Lock);
            ++returned;
            host.Changed.notify_all();
        });
    };
    // Ends at either count or after 10 seconds. The second condition is usually the wrong outcome,
    // another notice heard too early, so that a failing run does not sit out the whole time.
    auto waitFor = [&](int aReturned, size_t aHeard) {
        std::unique_lock<std::mutex> lock(host.Lock);
        host.Changed.wait_for(lock, 10s,
                              [&] { return returned == aReturned || host.Heard.size() == aHeard; });
    };
    // A count of -1 is never reached, so this waits until "five" has been heard and is being held
    // in the callback.
    std::thread first = async(5, "five");
    waitFor(-1, 1);
    std::thread seventh = async(7, "seven");
    waitFor(1, 2);
    std::thread sixth = async(6, "six");
    waitFor(2, 3);
    // The two are the threads of 7 and 6. The first thread is still held inside the host's
    // callback.
    EXPECT_EQ(returned, 2) << "a notice waited for the host while another was handed over";
    {
        std::lock_guard<std::mutex> lock(host.Lock);
        host.Release = true;
        host.Changed.notify_all();
    }
    for (std::thread* t : {&first, &seventh, &sixth})
        t->join();
    // Read without the lock, as all three threads have been joined. It also shows that 6 and 7
    // were handed over by the time the last of these threads ended, with no further packet needed.
    EXPECT_EQ(host.Heard, (std::vector<std::string>{"five", "six", "seven"}));
    // A later notice finds nobody handing over and is heard at once, with its exact bytes.
    notice(8, std::string("\0\1", 2));
    EXPECT_EQ(host.Heard.back(), std::string("\0\1", 2));
    // The host is a local object, so the node must let go of it before the test returns.
    notifier->SetUserDataChangedNotifier(nullptr, nullptr);
}

} // namespace
