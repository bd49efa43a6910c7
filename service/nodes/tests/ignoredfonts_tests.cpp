/*
 * Tests the list of ignored fonts over the pipe: the fixture puts two rows into the database, and
 * the tests list them or remove them with UNIG and read the remaining descriptions from the LRDY
 * grid. The client registers with the change notifier first, so a test can also tell whether a
 * request caused an LCHG broadcast. Requests carry an id that the answer must repeat, which lets a
 * test send several and know which one was answered.
 */
#include "service/nodes/changenotifier.h"
#include "service/nodes/ignoredfonts.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"

#include "service/db/serialization.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace service;
using namespace service::testing;

namespace {

class IgnoredFontsNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TIgnoredFontsModule>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXIgnoredFontsNode>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        // Added directly to the database, so the rows cause no broadcast that a test would have to
        // take out first. Their descriptions are what the tests compare.
        for (const char* name : {"Alpha Sans", "Beta Serif"})
            fHost.Exec(
                std::string("INSERT INTO fonts_ignored (collection_id, description, fonttype_id, signature1, "
                            "signature2, original_size, inserted) VALUES (1, '") +
                name + "', 2, 'sig', 0, 100, 1700000000)");
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
        fClient.Send("CNOT", "REGN");
        // REGN has no reply. Without this wait a test could make its change before the node knows
        // the connection, and miss the broadcast.
        auto* node = dynamic_cast<TPipeChangeNotifierNode*>(fHost.Node(MakeTag("CNOT")));
        for (int i = 0; i < 1000 && node->RegisteredSockets().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static std::string Ids(std::initializer_list<uint32_t> aIds) {
        return foundation::TCardinalList(aIds).Serialize();
    }
    // The rows of an LRDY that answers aRequestId: each row's description.
    std::vector<std::string> Reply(uint32_t aRequestId) {
        TDBResultSet rows;
        // The error text takes the place of the names, so the comparison in the test prints why no
        // grid came.
        if (std::string error = fClient.WaitForGrid("IGNF", "LRDY", aRequestId, rows); !error.empty())
            return {error};
        EXPECT_EQ(rows.ColumnCount(), 4);
        std::vector<std::string> names;
        TDBRow* row;
        while (rows.FetchRow(row))
            names.push_back(row->GetFieldByIndex(1)->GetAsWideString());
        return names;
    }

    // The host outlives the client, because members are destroyed in reverse order of declaration.
    TTestServiceHost fHost;
    TTestClient fClient;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(IgnoredFontsNodeTest, ListAnswersWithTheRowsAndTheRequestId) {
    fClient.Send("IGNF", "LIST", TTestClient::RequestRecord(77));
    EXPECT_EQ(Reply(77), (Names{"Alpha Sans", "Beta Serif"}));
}

TEST_F(IgnoredFontsNodeTest, UnignoreRemovesRowsAnswersAndBroadcastsEvenForUnknownIds) {
    const std::string firstId = fHost.Scalar("SELECT id FROM fonts_ignored WHERE description = 'Alpha Sans'");
    fClient.Send("IGNF", "UNIG", TTestClient::RequestRecord(5, Ids({uint32_t(std::stoul(firstId))})));
    EXPECT_EQ(Reply(5), Names{"Beta Serif"});
    EXPECT_TRUE(fClient.WaitFor("CNOT", "LCHG"));
    // No row has this id, so the list stays as it was, yet the request is answered and broadcast
    // like a removal that found its row.
    fClient.Send("IGNF", "UNIG", TTestClient::RequestRecord(6, Ids({9999})));
    EXPECT_EQ(Reply(6), Names{"Beta Serif"});
    EXPECT_TRUE(fClient.WaitFor("CNOT", "LCHG"));
}

TEST_F(IgnoredFontsNodeTest, EmptyIdListAnswersWithoutBroadcasting) {
    // Here the list itself is empty, unlike the unknown id above: the answer comes, the broadcast
    // does not.
    fClient.Send("IGNF", "UNIG", TTestClient::RequestRecord(8, Ids({})));
    EXPECT_EQ(Reply(8), (Names{"Alpha Sans", "Beta Serif"}));
    EXPECT_FALSE(fClient.WaitFor("CNOT", "LCHG", 300));
}

TEST_F(IgnoredFontsNodeTest, RequestsWhoseFieldsDoNotFitThePayloadAreRefused) {
    const std::string firstId = fHost.Scalar("SELECT id FROM fonts_ignored WHERE description = 'Alpha Sans'");
    // The first id belongs to a real row. If a damaged request were carried out in part, Alpha
    // Sans would be missing from the list read at the end.
    const std::string ids = Ids({uint32_t(std::stoul(firstId)), 2});
    std::string overlong = TTestClient::RequestRecord(1, ids);
    // The record starts with the four-byte request id, so byte 4 is the low byte of the length.
    overlong[4] = char(ids.size() + 2); // announces more bytes than follow
    fClient.Send("IGNF", "UNIG", overlong);
    fClient.Send("IGNF", "UNIG", TTestClient::RequestRecord(2, ids.substr(0, ids.size() - 3))); // cut list
    fClient.Send("IGNF", "LIST", std::string("\x03\x00", 2));
    // The three requests before this one must stay unanswered, so the reply to id 4 is the only
    // LRDY of the test.
    fClient.Send("IGNF", "LIST", TTestClient::RequestRecord(4));
    EXPECT_EQ(Reply(4), (Names{"Alpha Sans", "Beta Serif"})); // nothing was deleted
    EXPECT_FALSE(fClient.WaitFor("IGNF", "LRDY", 300));
    EXPECT_EQ(fClient.Count("CNOT", "LCHG"), 0u);
}
