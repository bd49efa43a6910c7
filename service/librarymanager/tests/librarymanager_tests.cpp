// The caller side of the library entries and the LIBM node, with the worker thread stopped where
// a pass in between would blur what the caller side did.
#include "foundation/testing/waituntil.h"
#include "libraryfixture.h"

#include <cstring>

using namespace service;
using namespace service::testing;
using namespace librarytest;

namespace {

// Puts the manager's calls next to rows read back by plain SQL. Rows are either made through the
// manager or written straight into the table, so a test can start from a state such as a lost
// provider without having to bring it about.
class LibraryManagerTest : public LibraryServiceTest {
protected:
    void SetUp() override {
        LibraryServiceTest::SetUp();
        // Has no trailing slash. The manager stores a folder with one, so tests compare against
        // fFolder + "/" and rows written by AddRow must bring their own.
        fFolder = fHost.Root() + "/fonts-a";
        std::filesystem::create_directories(fFolder);
    }
    // Writes the row past the manager: no path check, no provider lookup and no refresh request.
    // The flags go in unmasked, so bits such as 0x0400, which the service sets itself, can be
    // preset.
    void AddRow(int aId, const std::string& aPath, const std::string& aProvider, int aFlags,
                const std::string& aForceRefresh = "N") {
        fHost.Exec(
            "INSERT INTO library (id, path, recursive, flags, provider, forcerefresh, interval) VALUES (" +
            std::to_string(aId) + ", '" + aPath + "', '-', " + std::to_string(aFlags) + ", '" + aProvider +
            "', '" + aForceRefresh + "', 0)");
    }
    int Flags(int aId) {
        return Int("SELECT CAST(flags AS integer) FROM library WHERE id = " + std::to_string(aId));
    }
    std::string Force(int aId) {
        return Scalar("SELECT forcerefresh FROM library WHERE id = " + std::to_string(aId));
    }
    // The entries of a LIST reply, or an empty set when the reply does not read.
    std::unique_ptr<TDBResultSet> ListOf(const TReceivedPacket& aPacket, uint32_t& aRequestId) {
        auto list = std::make_unique<TDBResultSet>();
        std::string grid;
        if (TTestClient::ReadRecord(aPacket.Payload, aRequestId, grid)) {
            EXPECT_TRUE(TStringDBResultSet::DeSerialize(*list, grid.data(), grid.size()));
        }
        // Holds for an empty list as well: the reply is its grid plus nine bytes, with nothing
        // after it.
        EXPECT_EQ(aPacket.Payload.size(), grid.size() + 9);
        return list;
    }

    std::string fFolder;
};

} // namespace

TEST_F(LibraryManagerTest, AddStoresTheFolderWithItsProviderAndARefreshRequest) {
    // The new row asks for a refresh at once, and a running worker could take up the request and
    // change flags and forcerefresh before the query reads them.
    StopWorker();
    // Bit 0x10000 must not reach the table: 0x10003 is stored as 3. The provider F is found from
    // the path and is not passed in.
    Library().AddEntry(foundation::Utf8ToUtf16(fFolder), 0x10003, 15);
    EXPECT_EQ(
        Scalar(
            "SELECT path || '|' || recursive || '|' || CAST(flags AS integer) || '|' || provider || '|' || "
            "forcerefresh || '|' || interval FROM library"),
        fFolder + "/|-|3|F|Y|15");
}

TEST_F(LibraryManagerTest, PathsThatAreNotPlainFoldersAreRefusedAndNothingIsStored) {
    StopWorker();
    // Covers an empty path, relative paths, dot components inside local and network paths, a host
    // without a share, and an empty component after the host.
    const std::vector<std::string> refused = {
        "",       "fonts-a",           "./fonts-a", fFolder + "/../fonts-a", fFolder + "/./x",
        "//host", "//host/share/../x", "//host//x"};
    for (const std::string& path : refused) {
        EXPECT_THROW(Library().AddEntry(foundation::Utf8ToUtf16(path), 0, 0), foundation::Exception) << path;
        EXPECT_THROW(Library().ModEntry(1, foundation::Utf8ToUtf16(path), 0, 0), foundation::Exception)
            << path;
    }
    EXPECT_EQ(Int("SELECT COUNT(1) FROM library"), 0);
}

TEST_F(LibraryManagerTest, PathThatNoProviderServesIsRefusedAndNothingIsStored) {
    StopWorker();
    // Precondition of the test: the network path below is well formed, so the refusal has to come
    // from the provider lookup and not from the path check. The message must name the path.
    ASSERT_EQ(fHost.Module<TFontLocator>().GetProvider('N'), nullptr);
    try {
        Library().AddEntry(u"//host/share/fonts", 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const foundation::Exception& e) {
        EXPECT_NE(e.Message().find("Could not find a suitable fontlocator for \"//host/share/fonts\""),
                  std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(Int("SELECT COUNT(1) FROM library"), 0);
}

// An unchanged entry keeps its linked group and asks for no refresh. A recreated one keeps its id
// but loses the group and is requested again. The new flags and interval are stored in both cases.
TEST_F(LibraryManagerTest, ModifyRecreatesTheEntryOnlyWhenPathOrLowFlagsChange) {
    StopWorker();
    struct Case {
        const char* What;
        std::string Path;
        int Flags;
        bool Recreated;
    };
    std::string upper = fFolder;
    // Turns fonts-a into fonts-A. Paths that differ only in case count as the same folder, so this
    // must not drop the linked group.
    upper[upper.size() - 1] = 'A';
    std::filesystem::create_directories(fHost.Root() + "/other");
    // The row starts with 0x0403. Against it, 0x0103 differs only in 0x0100 and 0x0400, which do
    // not count, so the entry stays. 0x0083 differs in 0x0080, a low flag, so the entry is
    // recreated.
    const std::vector<Case> cases = {
        {"same path and flags", fFolder, 0x0003, false},
        {"path in other case", upper, 0x0003, false},
        {"only the group conversion bit", fFolder, 0x0103, false},
        {"automatic installation switched on", fFolder, 0x0083, true},
        {"other folder", fHost.Root() + "/other", 0x0003, true},
    };
    for (const Case& c : cases) {
        // Each case starts afresh, because a recreated entry has removed group 9 and changed the
        // bounds. The root gets 0-3 again, so that it encloses the group's 1-2.
        fHost.Exec("DELETE FROM library");
        fHost.Exec("DELETE FROM groups WHERE id <> 0");
        fHost.Exec("UPDATE groups SET tree_r = 3 WHERE id = 0");
        fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name) VALUES (9, 1, 2, 'linked')");
        AddRow(7, fFolder + "/", "F", 0x0003 | 0x0400);
        fHost.Exec("UPDATE library SET group_id = 9 WHERE id = 7");
        Library().ModEntry(7, foundation::Utf8ToUtf16(c.Path), uint32_t(c.Flags), 30);
        EXPECT_EQ(Int("SELECT COUNT(1) FROM library WHERE id = 7"), 1) << c.What;
        // The flags must match exactly, so the 0x0400 bit the row started with is gone even when
        // the entry was not recreated.
        EXPECT_EQ(Flags(7), c.Flags) << c.What;
        EXPECT_EQ(Force(7), c.Recreated ? "Y" : "N") << c.What;
        EXPECT_EQ(Int("SELECT interval FROM library WHERE id = 7"), 30) << c.What;
        EXPECT_EQ(Int("SELECT COUNT(1) FROM groups WHERE id = 9"), c.Recreated ? 0 : 1) << c.What;
        if (c.Recreated) {
            EXPECT_EQ(Scalar("SELECT path FROM library WHERE id = 7"), c.Path + "/") << c.What;
        }
    }
}

TEST_F(LibraryManagerTest, RemoveTakesTheLinkedGroupTreeAndClosesTheBounds) {
    StopWorker();
    // root(0,9) > A(1,6) > A1(2,3), A2(4,5); B(7,8)
    fHost.Exec("UPDATE groups SET tree_r = 9 WHERE id = 0");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name, parent_id) VALUES (10, 1, 6, 'A', 0), "
               "(11, 2, 3, 'A1', 10), (12, 4, 5, 'A2', 10), (13, 7, 8, 'B', 0)");
    AddRow(3, fFolder + "/", "F", 1);
    fHost.Exec("UPDATE library SET group_id = 10 WHERE id = 3");
    // Group A spans 1-6, six bounds with its two children. Once they are gone, everything to the
    // right moves down by six: B goes from 7-8 to 1-2 and the root's right bound from 9 to 3.
    Library().RemoveEntry(3);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM library"), 0);
    EXPECT_EQ(Scalar("SELECT group_concat(id || ':' || tree_l || '-' || tree_r, ',') FROM "
                     "(SELECT * FROM groups ORDER BY id)"),
              "0:0-3,13:1-2");
    // One notice for the whole removal, not one for each of the three groups.
    EXPECT_EQ(fGroupChanges.load(), 1);
}

TEST_F(LibraryManagerTest, RemoveThatFailsHalfWayLeavesTheGroupTreeWhole) {
    StopWorker();
    fHost.Exec("UPDATE groups SET tree_r = 3 WHERE id = 0");
    fHost.Exec("INSERT INTO groups (id, tree_l, tree_r, name) VALUES (10, 1, 2, 'A')");
    AddRow(3, fFolder + "/", "F", 1);
    fHost.Exec("UPDATE library SET group_id = 10 WHERE id = 3");
    // Makes the delete of the library row fail inside the database. Group 10 and the root's right
    // bound must then be as before, so the group changes and the row's delete have to stand or
    // fall together.
    fHost.Exec("CREATE TRIGGER refuse BEFORE DELETE ON library BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(Library().RemoveEntry(3), foundation::Exception);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM groups WHERE id = 10"), 1);
    EXPECT_EQ(Int("SELECT tree_r FROM groups WHERE id = 0"), 3);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM library"), 1);
}

TEST_F(LibraryManagerTest, NetworkProviderLostMarksNetworkEntriesAndBroadcastsEachTime) {
    StopWorker();
    AddRow(1, "//host/share/a/", "N", 0x0001);
    AddRow(2, fFolder + "/", "F", 0x0001);
    // The broadcasts are counted from here, so earlier ones do not matter.
    const int before = fLibraryManagerChanges.load();
    // Losing the folder provider neither marks row 2 nor broadcasts.
    Library().ProviderLost(u'F');
    EXPECT_EQ(fLibraryManagerChanges.load(), before);
    Library().ProviderLost(u'N');
    // The second loss finds row 1 already marked with 0x0400 and still broadcasts, which makes two
    // in all.
    Library().ProviderLost(u'N');
    EXPECT_EQ(fLibraryManagerChanges.load(), before + 2);
    EXPECT_EQ(Flags(1), 0x0401);
    EXPECT_EQ(Flags(2), 0x0001);

    // 0x0601 is 0x0001 with a pending request (0x0200) and the lost mark (0x0400). The provider's
    // return clears both and sets forcerefresh, so the scan is asked for anew. It sends no
    // broadcast.
    fHost.Exec("UPDATE library SET flags = 0x0601 WHERE id = 1");
    Library().ProviderAvail(u'N');
    EXPECT_EQ(Flags(1), 0x0001);
    EXPECT_EQ(Force(1), "Y");
    EXPECT_EQ(Force(2), "N");
    EXPECT_EQ(fLibraryManagerChanges.load(), before + 2);
}

TEST_F(LibraryManagerTest, NoNetworkEntriesMeansNoBroadcast) {
    StopWorker();
    AddRow(2, fFolder + "/", "F", 0x0001);
    const int before = fLibraryManagerChanges.load();
    // Row 2 belongs to provider F, so neither call finds a network entry. The broadcast depends on
    // such a row and not on the call alone.
    Library().ProviderLost(u'N');
    Library().ProviderAvail(u'N');
    EXPECT_EQ(fLibraryManagerChanges.load(), before);
    EXPECT_EQ(Force(2), "N");
}

TEST_F(LibraryManagerTest, RefreshAndConversionRequestsMarkTheRows) {
    StopWorker();
    AddRow(1, fFolder + "/", "F", 0x0001);
    AddRow(2, fFolder + "/x/", "F", 0x0001);
    Library().RefreshLibraryEntry(2);
    EXPECT_EQ(Force(1) + Force(2), "NY");
    // No row has the id -1, and this call does not take it for the whole library;
    // RefreshFullLibrary does that.
    Library().RefreshLibraryEntry(-1);
    EXPECT_EQ(Force(1) + Force(2), "NY");
    Library().RefreshFullLibrary();
    EXPECT_EQ(Force(1) + Force(2), "YY");
    // C replaces the pending Y in the same column, and 0x0100 is added to the flags: 0x0001
    // becomes 0x0101.
    Library().ConvertEntryToGroups(1);
    EXPECT_EQ(Force(1), "C");
    EXPECT_EQ(Flags(1), 0x0101);
}

TEST_F(LibraryManagerTest, NodeAnswersEachRequestWithTheList) {
    StopWorker();
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));

    // The id 99 in the grid is ignored for an ADD. The real id is read from the reply and used by
    // the requests that follow.
    client.Send("LIBM", "ADD ", TTestClient::RequestRecord(41, EntryGrid(99, fFolder, 0x0003, 5)));
    auto added = client.WaitFor("LIBM", "LIST");
    ASSERT_TRUE(added);
    uint32_t requestId = 0;
    auto list = ListOf(*added, requestId);
    EXPECT_EQ(requestId, 41u);
    ASSERT_EQ(list->RowCount(), 1);
    TDBRow* row;
    ASSERT_TRUE(list->FetchRow(row));
    const int id = row->GetFieldByIndex(list->GetColumnIndex("id"))->GetAsInteger();
    EXPECT_NE(id, 99);
    EXPECT_EQ(row->GetFieldByIndex(list->GetColumnIndex("path"))->GetAsWideString(), fFolder + "/");
    // A pending refresh shows as the requested bit.
    EXPECT_EQ(row->GetFieldByIndex(list->GetColumnIndex("flags"))->GetAsInteger(), 0x0203);
    EXPECT_EQ(list->ColumnCount(), 10);

    client.Send("LIBM", "MOD ", TTestClient::RequestRecord(42, EntryGrid(id, fFolder, 0x0007, 5)));
    // The reply comes after the change, so the row can be read directly afterwards. Taking it here
    // also keeps it from being mistaken for the answer to the next request.
    ASSERT_TRUE(client.WaitFor("LIBM", "LIST"));
    EXPECT_EQ(Flags(id), 0x0007);

    // Unlike RefreshLibraryEntry, the REFR message takes -1 as the whole library.
    client.Send("LIBM", "REFR", TTestClient::RequestRecord(43, U32(uint32_t(-1))));
    auto refreshed = client.WaitFor("LIBM", "LIST");
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(Force(id), "Y");

    // TOGR carries a bare entry id and no request id to match an answer with, so the test polls
    // the row instead of waiting for a list.
    client.Send("LIBM", "TOGR", U32(uint32_t(id)));
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return Force(id) == "C"; }, std::chrono::milliseconds(5000)));

    client.Send("LIBM", "DEL ", TTestClient::RequestRecord(44, U32(uint32_t(id))));
    auto removed = client.WaitFor("LIBM", "LIST");
    ASSERT_TRUE(removed);
    EXPECT_EQ(ListOf(*removed, requestId)->RowCount(), 0);
    EXPECT_EQ(requestId, 44u);

    client.Send("LIBM", "LIST", U32(45));
    auto listed = client.WaitFor("LIBM", "LIST");
    ASSERT_TRUE(listed);
    EXPECT_EQ(ListOf(*listed, requestId)->RowCount(), 0);
    EXPECT_EQ(requestId, 45u);
}

TEST_F(LibraryManagerTest, MalformedRequestsGetNoAnswerAndChangeNothing) {
    StopWorker();
    AddRow(1, fFolder + "/", "F", 0x0001);
    TTestClient client;
    ASSERT_TRUE(client.Connect(fHost.PipeName()));
    const std::string grid = EntryGrid(0, fFolder, 3, 0);
    std::string lyingLength = TTestClient::RequestRecord(1, grid);
    const uint32_t huge = 0x7FFFFFFF;
    // The length field follows the four-byte request id. With 0x7FFFFFFF in it, adding the eight
    // header bytes would overflow a signed 32-bit sum, so the length has to be checked against the
    // bytes left in the packet.
    std::memcpy(lyingLength.data() + 4, &huge, 4);
    struct Case {
        const char* What;
        char Tag[5];
        std::string Payload;
    };
    // Several payloads begin with the id of the existing row 1. If the node read only the first
    // four bytes of the eight-byte DEL or TOGR, that row would be deleted or marked for
    // conversion, and the checks at the end would show it.
    const std::vector<Case> cases = {
        {"ADD without a record", "ADD ", std::string(7, '\0')},
        {"ADD whose length passes the packet", "ADD ", lyingLength},
        {"ADD with a cut grid", "ADD ", TTestClient::RequestRecord(1, grid.substr(0, grid.size() / 2))},
        {"ADD with a grid of no row", "ADD ", TTestClient::RequestRecord(1, grid.substr(0, 0))},
        {"MOD with garbage", "MOD ", TTestClient::RequestRecord(1, std::string(40, '\xff'))},
        {"DEL of eight bytes", "DEL ", TTestClient::RequestRecord(1, U32(1) + U32(1))},
        {"DEL cut short", "DEL ", U32(1) + U32(4) + "\x01"},
        {"REFR of two bytes", "REFR", TTestClient::RequestRecord(1, "\x01\x00")},
        {"TOGR of eight bytes", "TOGR", U32(1) + U32(0)},
        {"LIST of three bytes", "LIST", std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        char tag[5];
        std::memcpy(tag, c.Tag, 5);
        client.Send("LIBM", tag, c.Payload);
    }
    // The node keeps one client's packets in order: the answer to this one comes after the others.
    client.Send("LIBM", "LIST", U32(77));
    auto last = client.WaitFor("LIBM", "LIST");
    ASSERT_TRUE(last);
    uint32_t requestId = 0;
    ListOf(*last, requestId);
    EXPECT_EQ(requestId, 77u);
    // WaitFor has taken one list and it carried id 77. With none left over, no malformed request
    // was answered.
    EXPECT_EQ(client.Count("LIBM", "LIST"), 0u);
    EXPECT_EQ(Int("SELECT COUNT(1) FROM library"), 1);
    EXPECT_EQ(Flags(1), 0x0001);
    EXPECT_EQ(Force(1), "N");
}

TEST(LibraryEntryGrid, ReadsTheFourColumnsByPosition) {
    TDBResultSet set;
    // The column names are deliberately meaningless: the reader must go by order, which is id,
    // path, flags, interval.
    set.AddColumn("a", 1);
    set.AddColumn("b", 3);
    set.AddColumn("c", 1);
    set.AddColumn("d", 1);
    auto row = std::make_unique<TDBRow>(&set);
    const int32_t id = 5, flags = 0x83, interval = 12;
    const std::string path = "/fonts/\xc3\xa9t\xc3\xa9";
    row->AddField(std::make_unique<TDBField>(&id, ddtInteger, 4));
    const std::u16string path16 = foundation::Utf8ToUtf16(path);
    // The size is in bytes, without a terminator. The path has ten UTF-16 units, so 20 is passed,
    // while its UTF-8 form takes 12 bytes because each accented letter needs two.
    row->AddField(std::make_unique<TDBField>(path16.data(), ddtString, int32_t(path16.size() * 2)));
    row->AddField(std::make_unique<TDBField>(&flags, ddtInteger, 4));
    row->AddField(std::make_unique<TDBField>(&interval, ddtInteger, 4));
    set.AppendRow(std::move(row));
    const std::string grid = TStringDBResultSet::Serialize(set);
    TLibraryEntryRequest entry;
    ASSERT_TRUE(ReadLibraryEntryGrid(reinterpret_cast<const uint8_t*>(grid.data()), grid.size(), entry));
    EXPECT_EQ(entry.Id, 5);
    EXPECT_EQ(foundation::Utf16ToUtf8(entry.Path), path);
    EXPECT_EQ(entry.Flags, 0x83u);
    EXPECT_EQ(entry.Interval, 12);
}
