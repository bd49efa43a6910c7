/*
 * Drives the group manager over a real pipe connection: a test sends GMGR requests through the
 * client, reads the LRDY grid that answers them and compares the whole tree as short text lines.
 * Changes also reach the client as CNOT broadcasts, so the fixture registers for those before a
 * test begins. The groups live in the host's database, which the tests query directly for ids and
 * for columns they do not read from the grid. After a test the teardown checks the nested-set
 * numbering of whatever tree is left.
 */
#include "service/library/tests/grouptreecheck.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/groupmanagernode.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include "foundation/cardinallist.h"
#include "service/db/serialization.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace service;
using namespace service::testing;
using foundation::TCardinalList;

namespace {

using Lines = std::vector<std::string>;

class GroupManagerNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TGroupManager>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXGroupManagerNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
        fClient.Send("CNOT", "REGN");
        // REGN is not answered, so the node's own list is polled, up to 1000 times with 5 ms
        // between. A change made before the registration is handled would be broadcast without
        // reaching this client.
        auto* node = dynamic_cast<TPipeChangeNotifierNode*>(fHost.Node(MakeTag("CNOT")));
        for (int i = 0; i < 1000 && node->RegisteredSockets().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs after passing and failing tests alike, so a request that answers correctly but leaves
    // broken left and right bounds behind still fails its test.
    void TearDown() override { EXPECT_EQ(grouptest::NestedSetFaults(fHost), Lines{}); }

    // Copies the value in the machine's byte order. On a little-endian machine 10 becomes 0A 00 00
    // 00, which is why the tests below can change a small count by writing a single byte.
    static std::string U32(uint32_t aValue) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &aValue, 4);
        return bytes;
    }
    // The group id has two meanings: for GADD it is the parent of the new group (0 is the root),
    // for GMOD it is the group to change.
    static std::string Item(uint32_t aGroupId, const std::string& aName, const std::string& aComment = "",
                            int32_t aIcon = 0) {
        TGroupItem item;
        item.GroupID = aGroupId;
        item.Name = aName;
        item.Comment = aComment;
        item.IconIndex = aIcon;
        return item.Serialize();
    }
    // A request whose length field says aLength while aBody follows (GDEL and GMOV ignore it).
    static std::string Record(uint32_t aRequestId, uint32_t aLength, const std::string& aBody,
                              bool aSpare = true) {
        // The spare zero byte must be left out when a test wants a body that is too short. With
        // it, a three-byte GDEL body would have four bytes to read as an id, and a GMOV without
        // its operation would have a zero in that place.
        return U32(aRequestId) + U32(aLength) + aBody + std::string(aSpare ? 1 : 0, '\0');
    }
    void Send(const char (&aTag)[5], uint32_t aRequestId, const std::string& aBody) {
        fClient.Send("GMGR", aTag, TTestClient::RequestRecord(aRequestId, aBody));
    }
    // The groups of the LRDY that answers aRequestId, root left out: "name[l,r]" or, with
    // aCounts, "name count/rcount".
    Lines Reply(uint32_t aRequestId, bool aCounts = false) {
        TDBResultSet rows;
        // A failed wait becomes the only line of the result, so the comparison in the test fails
        // and prints the reason.
        if (std::string error = fClient.WaitForGrid("GMGR", "LRDY", aRequestId, rows); !error.empty())
            return {error};
        EXPECT_EQ(rows.ColumnCount(), 11);
        Lines groups;
        TDBRow* row;
        auto field = [&](int aIndex) { return row->GetFieldByIndex(aIndex)->GetAsWideString(); };
        while (rows.FetchRow(row)) {
            // The root is the row with id 0, the same id GADD takes as parent for a top-level
            // group.
            if (field(0) == "0") continue;
            groups.push_back(aCounts ? field(3) + " " + field(6) + "/" + field(7)
                                     : field(3) + "[" + field(1) + "," + field(2) + "]");
        }
        return groups;
    }
    // The group must exist and its name be unique in the test, since the text found is converted
    // with stoul, which throws when it holds no number.
    uint32_t IdOf(const std::string& aName) {
        return uint32_t(std::stoul(fHost.Scalar("SELECT id FROM groups WHERE name = '" + aName + "'")));
    }
    // Builds the groups through GADD, each under the group named before it with '/' ("A/A1").
    void AddGroups(std::initializer_list<const char*> aPaths) {
        // Parents must come earlier in the list, and only one level works because everything
        // before the last slash is looked up as a name. "A/A1" has its slash at 1, so the parent
        // is the id of "A" and the new name starts at 2, "A1".
        for (std::string path : aPaths) {
            const size_t slash = path.rfind('/');
            const uint32_t parent = slash == std::string::npos ? 0 : IdOf(path.substr(0, slash));
            Send("GADD", 1, Item(parent, path.substr(slash == std::string::npos ? 0 : slash + 1)));
            ASSERT_NE(Reply(1), Lines{"<no reply>"});
        }
        // Takes out the broadcasts the additions caused, until none arrives for 100 ms. Otherwise
        // a test would mistake them for the effect of its own request, or count them at its end.
        while (fClient.WaitFor("CNOT", "GCHG", 100)) {
        }
    }
    static std::string Ids(std::initializer_list<uint32_t> aIds) { return TCardinalList(aIds).Serialize(); }

    // Declared before the client, so the client is destroyed first, while the host still exists.
    TTestServiceHost fHost;
    TTestClient fClient;
};

} // namespace

TEST_F(GroupManagerNodeTest, GaddUnderTheRootOrALeafAnswersWithTheNewListAndBroadcasts) {
    Send("GADD", 41, Item(0, "A", "first", 3));
    EXPECT_EQ(Reply(41), Lines{"A[1,2]"});
    auto change = fClient.WaitFor("CNOT", "GCHG");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->Payload, U32(0) + U32(0));
    // The three columns are joined without separators: comment "first", icon 3, parent 0.
    EXPECT_EQ(fHost.Scalar("SELECT comment || icon || parent_id FROM groups WHERE name = 'A'"), "first30");

    Send("GADD", 42, Item(0, "B"));
    EXPECT_EQ(Reply(42), (Lines{"A[1,2]", "B[3,4]"}));
    // A was [1,2], so its r is 2: the child gets [2,3], A grows to [1,4], and B, lying to the
    // right, shifts by two from [3,4] to [5,6].
    Send("GADD", 43, Item(IdOf("A"), "A1"));
    EXPECT_EQ(Reply(43), (Lines{"A[1,4]", "A1[2,3]", "B[5,6]"})); // child [r, r+1], parent [l, r+2]
}

TEST_F(GroupManagerNodeTest, GmodGdelAndGmovChangeTheTreeAndAnswer) {
    AddGroups({"A", "B", "C"});
    Send("GMOD", 2, Item(IdOf("B"), "Bee", "note", 4));
    EXPECT_EQ(Reply(2), (Lines{"A[1,2]", "Bee[3,4]", "C[5,6]"}));
    EXPECT_EQ(fHost.Scalar("SELECT comment || icon FROM groups WHERE name = 'Bee'"), "note4");

    // The move's operation is the single byte after the two ids; the length field is not read.
    fClient.Send("GMGR", "GMOV",
                 Record(3, 0, U32(IdOf("C")) + U32(IdOf("A")) + std::string(1, char(gmoAbove))));
    // C leaves [5,6] for the place before A and takes [1,2]; A and Bee each shift right by two.
    EXPECT_EQ(Reply(3), (Lines{"C[1,2]", "A[3,4]", "Bee[5,6]"}));
    fClient.Send("GMGR", "GMOV",
                 Record(4, 0, U32(IdOf("C")) + U32(IdOf("Bee")) + std::string(1, char(gmoChild))));
    // Taking C out returns A to [1,2]; Bee then starts at 3 and widens to [3,6] to enclose C at
    // [4,5].
    EXPECT_EQ(Reply(4), (Lines{"A[1,2]", "Bee[3,6]", "C[4,5]"}));

    // C is a child of Bee at this point, so the answer holding A alone shows that deleting a group
    // takes its subtree along.
    fClient.Send("GMGR", "GDEL", Record(5, 0, U32(IdOf("Bee"))));
    EXPECT_EQ(Reply(5), Lines{"A[1,2]"});
    fClient.Send("GMGR", "GDEL", Record(6, 4, U32(9999))); // unknown: nothing changes, still answered
    EXPECT_EQ(Reply(6), Lines{"A[1,2]"});
}

TEST_F(GroupManagerNodeTest, FontCommandsTakeTheirIdsOffTheEndOfTheList) {
    AddGroups({"A", "A/A1", "B"});
    const uint32_t a = IdOf("A"), a1 = IdOf("A1"), b = IdOf("B");
    // The group is the last value and the fonts come first. DLFG has its flag just before the
    // group; MVTG ends with flag, source and destination. In the answers the first count is the
    // group's own fonts, the second includes its subgroups.
    Send("ADTG", 1, Ids({10, 11, a}));
    EXPECT_EQ(Reply(1, true), (Lines{"A 2/2", "A1 0/0", "B 0/0"}));
    EXPECT_TRUE(fClient.WaitFor("CNOT", "UCHG"));
    Send("ADTG", 2, Ids({10, 11, a1}));
    Reply(2);

    // The flag's low byte decides: 256 is not recursive, 1 is.
    Send("DLFG", 3, Ids({10, 256, a}));
    // Only A loses font 10. It keeps 11 itself, and with the two of A1 the second count is 3, so
    // font 11, held by both groups, counts twice.
    EXPECT_EQ(Reply(3, true), (Lines{"A 1/3", "A1 2/2", "B 0/0"}));
    Send("DLFG", 4, Ids({11, 1, a}));
    // The recursive delete takes 11 from A and from A1. A has none of its own left, and its second
    // count of 1 is font 10 in A1.
    EXPECT_EQ(Reply(4, true), (Lines{"A 0/1", "A1 1/1", "B 0/0"}));

    // Equal source and destination change nothing and are still answered.
    Send("MVTG", 5, Ids({10, 1, a1, a1}));
    EXPECT_EQ(Reply(5, true), (Lines{"A 0/1", "A1 1/1", "B 0/0"}));
    Send("MVTG", 6, Ids({10, 0, a1, b}));
    EXPECT_EQ(Reply(6, true), (Lines{"A 0/0", "A1 0/0", "B 1/1"}));
    Send("LIST", 7, "");
    EXPECT_EQ(Reply(7), (Lines{"A[1,4]", "A1[2,3]", "B[5,6]"}));
}

TEST_F(GroupManagerNodeTest, MalformedOrRefusedRequestsGetNoAnswerAndChangeNothing) {
    AddGroups({"A", "A/A1", "B"});
    const uint32_t a = IdOf("A"), a1 = IdOf("A1");
    // Written straight to the database, so no broadcast results, and the final list can show
    // whether a refused request touched the fonts of A.
    fHost.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (" + std::to_string(a) + ", 10)");
    const std::string ids = Ids({10, a});
    std::string shortCount = Ids({10, 11, a}); // announces 2 values, 3 follow
    shortCount[4] = 2;
    std::string longCount = ids; // announces more values than the bytes hold
    longCount[4] = 9;
    struct TCase {
        const char* Name;
        const char Tag[5];
        std::string Payload;
    };
    // A payload fails at one of three stages: the record's own fields, the serialised item or list
    // inside it, or the operation itself, as with a move into the group's own subtree. The outcome
    // for the client is the same silence.
    const TCase cases[] = {
        {"no room for id and length", "LIST", std::string("\x01\x00\x00", 3)},
        {"length past the payload", "ADTG", Record(1, uint32_t(ids.size() + 5), ids)},
        {"GDEL without its id", "GDEL", Record(1, 4, std::string(3, '\0'), false)},
        {"GMOV without its operation", "GMOV", Record(1, 9, U32(a1) + U32(a), false)},
        {"unreadable group item", "GADD", TTestClient::RequestRecord(1, Item(0, "X").substr(0, 10))},
        {"item of the wrong types", "GMOD", TTestClient::RequestRecord(1, Ids({1, 2}))},
        {"empty id list", "ADTG", TTestClient::RequestRecord(1, Ids({}))},
        {"DLFG without its group id", "DLFG", TTestClient::RequestRecord(1, Ids({1}))},
        {"MVTG without its destination", "MVTG", TTestClient::RequestRecord(1, Ids({0, a}))},
        {"count below the values sent", "DLFG", TTestClient::RequestRecord(1, shortCount)},
        {"count above the values sent", "ADTG", TTestClient::RequestRecord(1, longCount)},
        {"cut id list", "ADTG", TTestClient::RequestRecord(1, ids.substr(0, ids.size() - 2))},
        {"move into its own subtree", "GMOV", Record(1, 9, U32(a) + U32(a1) + std::string(1, '\0'))},
        {"unknown move operation", "GMOV", Record(1, 9, U32(a1) + U32(a) + std::string(1, '\x07'))},
        {"add under a missing parent", "GADD", TTestClient::RequestRecord(1, Item(777, "X"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fClient.Send("GMGR", c.Tag, c.Payload);
        EXPECT_FALSE(fClient.WaitFor("GMGR", "LRDY", 200));
    }
    // The valid request after the bad ones shows that the connection still works, and its counts
    // that A kept its one font and no group was added or moved.
    Send("LIST", 9, "");
    EXPECT_EQ(Reply(9, true), (Lines{"A 1/1", "A1 0/0", "B 0/0"}));
    EXPECT_FALSE(fClient.WaitFor("GMGR", "LRDY", 300)); // exactly one answer
    EXPECT_EQ(fClient.Count("CNOT", "GCHG") + fClient.Count("CNOT", "UCHG"), 0u);
}
