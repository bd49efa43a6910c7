/*
 * Exercises work items and queues without running a font job. Rows come from literal SELECT
 * statements sent through a real test connection, so the item readers get the same row and field
 * objects as with catalogue queries. The queue tests set item fields by hand and compare the
 * results with exact bytes, or read them back with the matching reader. The last test covers only
 * the file name derived from an item's font type.
 */
#include "service/fontops/workqueue.h"
#include "service/payloads/remotefontop.h"

#include "service/db/tests/dbfixture.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using service::testing::TDatabaseRoot;

// Rows of the eleven-column font information form, from literal SQL.
class RowSource {
public:
    // The database root is started before the connection is requested, and the result set comes
    // from that connection. The destructor therefore lets go of the result set first and
    // disconnects after it.
    RowSource() : fRoot(), fConn(nullptr) {
        fRoot.Start();
        fConn = TMainDBMgr::NewConnection("WorkQueueTest");
        fRes = fConn->NewResultSet();
    }
    ~RowSource() {
        fRes.reset();
        fConn->Disconnect();
    }
    // Returns null when the statement gives no row. Each Select or SelectAll refills the one fRes,
    // so finish with a row before running the next statement on the same source.
    TDBRow* Select(const std::string& aSQL) {
        EXPECT_TRUE(fConn->Query(std::string_view(aSQL), fRes.get())) << fConn->GetLastError();
        TDBRow* row = nullptr;
        fRes->FetchRow(row);
        return row;
    }
    // Gathers pointers while fetching goes on, so callers rely on earlier rows staying valid until
    // the last one has been fetched.
    std::vector<TDBRow*> SelectAll(const std::string& aSQL) {
        std::vector<TDBRow*> rows;
        EXPECT_TRUE(fConn->Query(std::string_view(aSQL), fRes.get())) << fConn->GetLastError();
        TDBRow* row;
        while (fRes->FetchRow(row))
            rows.push_back(row);
        return rows;
    }

private:
    TDatabaseRoot fRoot;
    std::unique_ptr<TSQLite3Connection> fConn;
    std::unique_ptr<TDBResultSet> fRes;
};

// aResource and aPath go into the SQL as they are, so a text needs its own quotes and NULL can be
// passed, while aName is quoted here and must not contain an apostrophe. The version is the real
// 2.0, to take the conversion path for reals, and the trailing NULL in column 10 means not loaded.
std::string Row(int aId, const char* aName, const char* aResource = "7", const char* aPath = "'/f/a.ttf'") {
    return "SELECT " + std::to_string(aId) + ", 3, 4, 4, '" + aName + "', 2.0, " + aResource + ", 'Y', " +
           aPath + ", NULL, NULL";
}

TEST(WorkQueueItem, CollectionRowsGiveSubItemsAndTheJoinedRegistryName) {
    RowSource source;
    auto rows = source.SelectAll(Row(1, "A") + " UNION ALL " + Row(2, "B") + " UNION ALL " + Row(3, "C"));
    ASSERT_EQ(rows.size(), 3u);
    // Font 2 is the middle row, so one sub-item is gathered before the item's own row and one
    // after it.
    TFontOperatorWorkQueueItem item(2, foInstall);
    std::vector<bool> own;
    for (TDBRow* row : rows)
        own.push_back(item.GetDataFromRowTTC(row));
    EXPECT_EQ(own, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(item.fSubItems.size(), 2u);
    EXPECT_EQ(item.fSubItems[0]->fFontId, 1);
    EXPECT_EQ(item.fSubItems[1]->fName, "C");
    // The name grows row by row: "A", then "A & B", then "A & B & C". It has to survive the second
    // row, where reading the item's own data sets the registry name to "B" for a moment.
    EXPECT_EQ(item.fNewRegistryName, "A & B & C");
    EXPECT_EQ(item.fFontName, "B");
    EXPECT_EQ(item.fVersion, 2);
    EXPECT_EQ(item.fAbsolutePath, "/f/a.ttf");

    TFontOperatorWorkQueueItem single(5, foInstall);
    EXPECT_TRUE(single.GetDataFromRowTTC(source.Select(Row(5, "Solo"))));
    EXPECT_TRUE(single.fSubItems.empty());
    EXPECT_EQ(single.fNewRegistryName, "Solo");
}

TEST(WorkQueueItem, InstallRowChecksTheFontAndReadsANullResource) {
    RowSource source;
    TFontOperatorWorkQueueItem item(4, foInstall);
    // The row still carries the path '/f/a.ttf'; it is ignored because the resource id is null,
    // which is why the path below is expected to be empty.
    item.GetDataFromInstallRow(source.Select(Row(4, "Nul", "NULL")));
    EXPECT_EQ(item.fResourceId, -1);
    EXPECT_EQ(item.fAbsolutePath, "");
    EXPECT_EQ(item.fOldRegistryName, "Nul");
    EXPECT_FALSE(item.fKDXLoaded);
    TFontOperatorWorkQueueItem other(9, foInstall);
    // The item is for font 9 and the row for font 4, so the reader must refuse it.
    EXPECT_THROW(other.GetDataFromInstallRow(source.Select(Row(4, "Nul"))), EFontOperatorWorkQueueException);
}

TEST(WorkQueue, CountsAndSearchesSkipChildren) {
    TFontOperatorWorkQueue queue;
    auto* parent = queue.Add(new TFontOperatorWorkQueueItem(1, foInstall));
    parent->fSubItems.push_back(std::make_unique<TFontOperatorWorkQueueSubItem>(2, "B", 0));
    parent->fSubItems.push_back(std::make_unique<TFontOperatorWorkQueueSubItem>(3, "C", 0));
    // Font 2 is now both a sub-item of the parent and an item of its own. The absolute count is 1
    // + 2 = 3 and not 4, because an item with a parent adds nothing.
    queue.Add(new TFontOperatorWorkQueueItem(2, foInstall))->fParent = parent;
    EXPECT_EQ(queue.GetAbsoluteCount(), 3);
    // Starts as a non-null pointer to show that a failed search, here from index 5 in a queue of
    // two, resets it to null.
    TFontOperatorWorkQueueItem* found = parent;
    EXPECT_FALSE(queue.FindItemByFontId(2, 5, found));
    EXPECT_EQ(found, nullptr);
    // Unlike the count, the search does consider items with a parent: the match is the second
    // item, the child.
    EXPECT_TRUE(queue.FindItemByFontId(2, 0, found));
    EXPECT_EQ(found, queue[1]);
    EXPECT_TRUE(queue.Contains(1));
    EXPECT_FALSE(queue.Contains(7));
    EXPECT_EQ(TFontOperatorWorkQueue().GetAbsoluteCount(), 0);
}

TEST(WorkQueue, SerializeWritesTheStreamPartOnlyForSaveItems) {
    TFontOperatorWorkQueue queue;
    auto* plain = queue.Add(new TFontOperatorWorkQueueItem(7, foLoad));
    plain->fToPerformFlags = fifLoad;
    plain->fOldRegistryPath = "a";
    auto* save = queue.Add(new TFontOperatorWorkQueueItem(8, foCopyFonts));
    save->fToPerformFlags = fifSaveResource;
    char blob[3] = {'x', 'y', 'z'};
    save->fResourceData.Path1 = "f.ttf";
    save->fResourceData.Blob1 = blob;
    save->fResourceData.Size1 = 3;
    std::string bytes = queue.Serialize();
    // Each value is a type letter, its little-endian bytes and a "|". A "U" string has its length
    // in bytes and two bytes per character, so "f.ttf" is announced as 10 (0x0a). The lengths
    // passed to std::string are needed because the literals contain zero bytes, which would
    // otherwise end them early.
    std::string expected =
        std::string("i\x02\0\0\0|", 6) + std::string("i\x07\0\0\0|", 6) + std::string("i\0\0\0\0|", 6) +
        std::string("i\x20\0\0\0|", 6) + std::string("U\x02\0\0\0a\0|", 8) + std::string("U\0\0\0\0|", 6) +
        std::string("i\x08\0\0\0|", 6) + std::string("i\0\0\0\0|", 6) + std::string("i\0\x40\0\0|", 6) +
        std::string("U\0\0\0\0|", 6) + std::string("U\0\0\0\0|", 6) + std::string("S\x01|", 3) +
        std::string("U\x0a\0\0\0f\0.\0t\0t\0f\0|", 16) + std::string("c\x03\0\0\0|", 6) +
        std::string("x\x03\0\0\0xyz|", 9);
    EXPECT_EQ(bytes, expected);

    TRemoteFontOpList list;
    ASSERT_TRUE(list.DeSerialize(bytes));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->fOpFlags, fifLoad);
    EXPECT_EQ(list[0]->fOldPath, "a");
    EXPECT_EQ(list[1]->fBlob1, "xyz");
    // The saved item was written with a file count of 1, so nothing for a second file was in the
    // stream and its path stays empty.
    EXPECT_EQ(list[1]->fPath2, "");
    // The list's own form never carries the stream part, so an item flagged to save stops the read.
    TRemoteFontOpList again;
    EXPECT_FALSE(again.DeSerialize(list.Serialize()));
    EXPECT_EQ(again.size(), 1u);
}

TEST(WorkQueue, FeedbackGridHasFourNamedColumns) {
    // The queue must not own its items here: the item lives on the stack, and an owning queue
    // would delete it on destruction.
    TFontOperatorWorkQueue queue(false);
    TFontOperatorWorkQueueItem item(3, foUninstall);
    item.fStatus = ifsSysProtected;
    item.fFontName = "Arial";
    queue.Add(&item);
    foundation::TBinaryDeSerializer in(queue.SerializeForFeedback());
    // The grid starts with the column count and the row count, then come the column names and the
    // cells row by row. The read calls must follow that order and the written types exactly.
    EXPECT_EQ(in.ReadShortInt(), 4);
    EXPECT_EQ(in.ReadInteger(), 1);
    for (const char* name : {"font_id", "status", "font_name", "operation"})
        EXPECT_EQ(in.ReadString(), name);
    EXPECT_EQ(in.ReadInteger(), 3);
    EXPECT_EQ(in.ReadCardinal(), uint32_t(ifsSysProtected));
    EXPECT_EQ(in.ReadString(), "Arial");
    EXPECT_EQ(in.ReadCardinal(), uint32_t(foUninstall));
    EXPECT_EQ(in.Remaining(), 0);
}

} // namespace

#include "service/fontops/jobpaths.h"

// A copy of a font is named after it with the extension of its outlines: OpenType with TrueType
// outlines is a ".ttf", not an ".otf".
TEST(PreferredFileName, TheExtensionFollowsTheOutlines) {
    // The first value is the font type. Types 1 and 2 share ".ttf", and 4 and 6 share ".ttc", so
    // the type can't be recovered from the name.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Font Name.ttf"}, {2, "Font Name.ttf"}, {3, "Font Name.otf"}, {4, "Font Name.ttc"},
        {5, "Font Name.pfm"}, {6, "Font Name.ttc"}, {7, "Font Name.otc"}};
    for (const auto& [type, name] : cases) {
        service::TFontOperatorWorkQueueItem item(1, service::foInstall);
        item.fFontName = "Font Name";
        item.fTypeKDX = type;
        EXPECT_EQ(service::PreferredFileName(&item), name) << type;
    }
}
