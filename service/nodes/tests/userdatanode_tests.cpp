/*
 * Drives the user data node from outside: a test client sends tagged packets over a pipe to a
 * running test host, and the results are read back in three ways. Requests that carry an id are
 * answered by an LRDY grid with that id, changes to fonts arrive as UCHG broadcasts from the
 * notifier node, and stored state is checked by SQL on the host. Because packets are handled
 * asynchronously, a test waits for a reply or broadcast before it queries the database. The final
 * test needs no host and checks the exchange file permission rule directly.
 */
#include "service/db/config.h"
#include "service/db/serialization.h"
#include "service/library/changenotifier.h"
#include "service/nodes/changenotifier.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/nodes/userdatanode.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace service;
using namespace service::testing;
using foundation::TCardinalList;

namespace {

// gtest builds a fresh fixture for each test, so request ids can be reused from one test to the
// next.
class UserdataNodeTest : public ::testing::Test {
protected:
    // The order matters: the databases must exist before rows are inserted, the fonts are in place
    // before the service starts, and the client can connect only once the host has a pipe.
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TUserdataManager>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TVQKDXUserdataManagerNode>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        // Starts from an empty tag table, which later checks rely on when they expect exactly one
        // tag or select an id without a condition.
        fHost.Exec("DELETE FROM tags");
        for (int i = 0; i < 3; ++i) {
            fHost.Exec("INSERT INTO fonts (collection_id) VALUES (1)");
            const std::string id = fHost.Scalar("SELECT MAX(id) FROM fonts");
            // The font's id is also used in its name and as its signature2, so the three fonts
            // differ from one another.
            fHost.Exec(
                "INSERT INTO fonts_data (font_id, fonttype_id, fullfontname, signature2, original_size, "
                "modified) VALUES (" +
                id + ", 1, 'Font " + id + "', " + id + ", 100, 1700000000)");
            fFonts.push_back(uint32_t(std::stoul(id)));
        }
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
        fClient.Send("CNOT", "REGN");
        auto* node = dynamic_cast<TPipeChangeNotifierNode*>(fHost.Node(MakeTag("CNOT")));
        // Registration is handled on the service's side some time after Send returns. Going on
        // without this wait, at most 1000 times 5 ms, could lose the first broadcast a test
        // expects.
        for (int i = 0; i < 1000 && node->RegisteredSockets().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // group_concat over no rows gives NULL, which IFNULL turns into an empty string for an
    // untagged font. The inner query sorts by name, so the expected text does not depend on the
    // order of insertion.
    std::string TagsOf(uint32_t aFontId) {
        return fHost.Scalar(
            "SELECT IFNULL(group_concat(name, ','), '') FROM (SELECT t.name FROM tags_fonts AS tf "
            "JOIN tags AS t ON t.id = tf.tag_id WHERE tf.font_id = " +
            std::to_string(aFontId) + " ORDER BY t.name)");
    }
    static std::string TagData(const TCardinalList& aFonts, const std::string& aTags) {
        TFontTagData data;
        data.FontIds = aFonts;
        data.Tags = aTags;
        return data.Serialize();
    }
    static std::string Text(const std::string& aValue) {
        foundation::TBinarySerializer writer;
        writer.WriteString(aValue);
        return writer.AsRawByteString();
    }
    // The next UCHG: its notifications.
    std::optional<TChangeNotificationList> NextChange(int aTimeoutMs = 5000) {
        auto packet = fClient.WaitFor("CNOT", "UCHG", aTimeoutMs);
        if (!packet) return std::nullopt;
        TChangeNotificationList list;
        list.DeSerialize(packet->Payload);
        return list;
    }
    // The names of the LRDY that answers aRequestId, in the grid's order.
    std::vector<std::string> Reply(uint32_t aRequestId) {
        TDBResultSet rows;
        // An error comes back as the only element of the list, so the caller's comparison fails
        // and prints the error text.
        if (std::string error = fClient.WaitForGrid("UDMG", "LRDY", aRequestId, rows); !error.empty())
            return {error};
        EXPECT_EQ(rows.ColumnCount(), 3);
        std::vector<std::string> names;
        TDBRow* row;
        while (rows.FetchRow(row))
            names.push_back(row->GetFieldByIndex(1)->GetAsWideString());
        return names;
    }

    // Members are destroyed in reverse order, so the client goes before the host it is connected
    // to.
    TTestServiceHost fHost;
    TTestClient fClient;
    std::vector<uint32_t> fFonts;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(UserdataNodeTest, SetTagsLeavesExactlyTheGivenTagsOnEachFontAndIsBroadcast) {
    fClient.Send("UDMG", "TFAD", TagData({fFonts[0]}, "Old,Sans"));
    fClient.Send("UDMG", "TFAD", TagData({fFonts[1]}, "Other"));
    // Both additions are awaited, so the next broadcast can only belong to TFST.
    ASSERT_TRUE(NextChange());
    ASSERT_TRUE(NextChange());
    // The blank after the comma is dropped and SANS resolves to the existing tag Sans. Old and
    // Other leave their fonts, since TFST replaces where TFAD adds.
    fClient.Send("UDMG", "TFST", TagData({fFonts[0], fFonts[1]}, "Serif, SANS"));
    auto change = NextChange();
    ASSERT_TRUE(change);
    ASSERT_EQ(change->Count(), 2u);
    EXPECT_EQ((*change)[0].Field(), nfTags);
    EXPECT_EQ(TagsOf(fFonts[0]), "Sans,Serif");
    EXPECT_EQ(TagsOf(fFonts[1]), "Sans,Serif");
    EXPECT_EQ(TagsOf(fFonts[2]), "");

    TFontTagDataById byId;
    byId.FontIds = {fFonts[1]};
    // Old is on no font by now, but its row in tags remains and still supplies an id.
    byId.TagIds = {uint32_t(std::stoul(fHost.Scalar("SELECT id FROM tags WHERE name = 'Old'")))};
    fClient.Send("UDMG", "TIST", byId.Serialize());
    ASSERT_TRUE(NextChange());
    EXPECT_EQ(TagsOf(fFonts[1]), "Old");
}

TEST_F(UserdataNodeTest, TagListRequestsAnswerWithTheirRequestId) {
    fClient.Send("UDMG", "TAGL", TTestClient::RequestRecord(3));
    EXPECT_EQ(Reply(3), Names{}); // no tag is in use yet

    // A new tag is returned although no font carries it, and TMCH announces it.
    fClient.Send("UDMG", "TAGN", TTestClient::RequestRecord(4, Text("Display")));
    EXPECT_EQ(Reply(4), Names{"Display"});
    EXPECT_TRUE(fClient.WaitFor("CNOT", "TMCH"));
    fClient.Send("UDMG", "TAGN", TTestClient::RequestRecord(5, Text("dISPLAY"))); // exists in another case
    EXPECT_EQ(Reply(5), Names{"Display"});
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM tags"), "1");

    const uint32_t display = uint32_t(std::stoul(fHost.Scalar("SELECT id FROM tags")));
    fClient.Send("UDMG", "TAGM", TTestClient::RequestRecord(6, TCardinalList{display}.Serialize()));
    EXPECT_EQ(Reply(6), Names{"Display"}); // a single id merges nothing

    // The tag id comes first, then the new name.
    foundation::TBinarySerializer rename;
    rename.Write(display);
    rename.WriteString("Poster");
    fClient.Send("UDMG", "TAGR", TTestClient::RequestRecord(7, rename.AsRawByteString()));
    EXPECT_EQ(Reply(7), Names{"Poster"});

    fClient.Send("UDMG", "CLUN", TTestClient::RequestRecord(8));
    EXPECT_EQ(Reply(8), Names{});
    fClient.Send("UDMG", "FTGL", TTestClient::RequestRecord(9));
    EXPECT_EQ(Reply(9), Names{});
}

TEST_F(UserdataNodeTest, RatingsNotesAndARatingListWithoutFonts) {
    // The record is eight bytes: the font id at offset 0 and the rating at offset 4.
    std::string rate(8, '\0');
    const uint32_t font = fFonts[2];
    const int32_t rating = 8;
    std::memcpy(rate.data(), &font, 4);
    std::memcpy(rate.data() + 4, &rating, 4);
    fClient.Send("UDMG", "RFNT", rate);
    ASSERT_TRUE(NextChange());
    EXPECT_EQ(fHost.Scalar("SELECT rating FROM fonts_userdata WHERE font_id = " + std::to_string(font)), "8");

    // The last number is the rating and those before it are font ids: two fonts are rated 4 here,
    // hence two notifications.
    fClient.Send("UDMG", "RFTS", TCardinalList{fFonts[0], fFonts[1], 4}.Serialize());
    auto rated = NextChange();
    ASSERT_TRUE(rated);
    EXPECT_EQ(rated->Count(), 2u);
    EXPECT_EQ((*rated)[1].Rating(), 4);

    // One number means a rating for zero fonts, which is still broadcast, as an empty list.
    fClient.Send("UDMG", "RFTS", TCardinalList{5}.Serialize()); // only the rating
    auto empty = NextChange();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 0u);

    TFontNoteData note;
    note.FontIds = {fFonts[0]};
    note.Note = "kept";
    fClient.Send("UDMG", "NOTE", note.Serialize());
    ASSERT_TRUE(NextChange());
    EXPECT_EQ(fHost.Scalar("SELECT comment FROM fonts_userdata WHERE font_id = " + std::to_string(fFonts[0])),
              "kept");
}

TEST_F(UserdataNodeTest, ExportAndImportThroughTheNode) {
    const std::string dir = ::testing::TempDir() + "udnode_" + std::to_string(getpid());
    // The directory has to exist beforehand, as an export does not create one; the missing
    // directory below checks this.
    std::filesystem::create_directories(dir);
    fClient.Send("UDMG", "TFAD", TagData({fFonts[0]}, "Sans"));
    ASSERT_TRUE(NextChange());
    TFontExportData file;
    file.Filename = dir + "/export.xml";
    fClient.Send("UDMG", "XEAD", file.Serialize());
    fClient.Send("UDMG", "TAGL", TTestClient::RequestRecord(1)); // forced order: the export is done then
    // Only the arrival of the reply matters here, not its names.
    Reply(1);
    ASSERT_TRUE(std::filesystem::exists(file.Filename));

    // Removes the links but keeps the tag row, so the tag can be back on the font only through the
    // import.
    fHost.Exec("DELETE FROM tags_fonts");
    fClient.Send("UDMG", "MIAD", file.Serialize());
    auto change = NextChange();
    ASSERT_TRUE(change);
    EXPECT_EQ(TagsOf(fFonts[0]), "Sans");

    // Files the service must not write: no answer, no change.
    for (const std::string& path :
         {config::MainDatabasePath(), dir + "/missing/x.xml", std::string("rel.xml")}) {
        file.Filename = path;
        fClient.Send("UDMG", "XEAD", file.Serialize());
    }
    // A correct reply after the three refused exports shows that the main database was not
    // overwritten.
    fClient.Send("UDMG", "TAGL", TTestClient::RequestRecord(2));
    EXPECT_EQ(Reply(2), Names{"Sans"}); // the catalogue still reads
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    EXPECT_EQ(fClient.Count("UDMG", "LRDY"), 0u);
    std::filesystem::remove_all(dir);
}

TEST_F(UserdataNodeTest, MalformedPayloadsAreRefusedAndChangeNothing) {
    fClient.Send("UDMG", "TFAD", TagData({fFonts[0]}, "Keep"));
    ASSERT_TRUE(NextChange());
    const std::string tagData = TagData({fFonts[0]}, "Other");
    // Announces 0x10000000 font ids, about 268 million or 1 GiB at four bytes each, but supplies
    // one.
    foundation::TBinarySerializer huge;
    huge.Write(int32_t(0x10000000));
    huge.Write(fFonts[0]);
    huge.WriteString("x");
    const std::string ids = TCardinalList{1, 2}.Serialize();
    std::string overlong = TTestClient::RequestRecord(1, ids);
    // Byte 4 belongs to the length that follows the four-byte request id; the list is short enough
    // for its size plus two to fit in one byte.
    overlong[4] = char(ids.size() + 2); // announces more bytes than follow
    struct Case {
        char tag[5];
        std::string payload;
    } cases[] = {
        {"TFST", tagData.substr(0, tagData.size() - 3)}, // the tag text is cut
        {"TFST", huge.AsRawByteString()},                // a count the bytes cannot hold
        {"TIST", TagData({fFonts[0]}, "")},              // the wrong payload kind
        {"NOTE", ""},
        {"RFNT", std::string(7, '\0')},
        {"RFTS", TCardinalList{}.Serialize()},
        {"RFTS", ids.substr(0, ids.size() - 2)},
        {"TAGM", TTestClient::RequestRecord(2, TCardinalList{}.Serialize())},
        {"TAGD", TTestClient::RequestRecord(3, ids.substr(0, ids.size() - 2))},
        {"TAGD", overlong},
        {"TAGN", TTestClient::RequestRecord(4, Text("Name").substr(0, 6))},
        {"TAGR", TTestClient::RequestRecord(5, Text("Name"))}, // no tag id in front
        {"TAGL", std::string("\x03\x00", 2)},
        {"XEAD", "\x01"},
    };
    for (const Case& c : cases)
        fClient.Send("UDMG", c.tag, c.payload);
    // A valid request goes last: its reply shows that the node still serves after the refused
    // ones, and that Keep is still the only tag on a font.
    fClient.Send("UDMG", "FTGL", TTestClient::RequestRecord(99));
    EXPECT_EQ(Reply(99), Names{"Keep"});
    // Waits 300 ms for a late answer to a refused request before the broadcasts are counted.
    EXPECT_FALSE(fClient.WaitFor("UDMG", "LRDY", 300));
    EXPECT_EQ(fClient.Count("CNOT", "UCHG"), 0u);
    EXPECT_EQ(TagsOf(fFonts[0]), "Keep");
    // Counts only rows with a rating or a comment, so an empty user data row would not fail the
    // test.
    EXPECT_EQ(fHost.Scalar("SELECT COUNT(*) FROM fonts_userdata WHERE rating <> 0 OR comment <> ''"), "0");
}

TEST(UserdataNodeRights, OnlyTheServicesUserOrRootNameExchangeFiles) {
    auto peer = [](uid_t aUid, bool aValid = true) {
        platform::TPeerCredentials p;
        p.Uid = aUid;
        p.Valid = aValid;
        return p;
    };
    // With 1000 as the service's user, 1000 and root (0) pass and 1001 does not. The last case has
    // the right uid but invalid credentials, so a matching uid alone is not enough.
    struct Case {
        platform::TPeerCredentials peer;
        bool allowed;
    } cases[] = {{peer(1000), true}, {peer(0), true}, {peer(1001), false}, {peer(1000, false), false}};
    for (const Case& c : cases)
        EXPECT_EQ(TVQKDXUserdataManagerNode::MayUseExchangeFile(c.peer, 1000), c.allowed) << c.peer.Uid;
}
