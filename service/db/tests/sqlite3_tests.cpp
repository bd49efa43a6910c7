/*
 * Covers the SQLite connection, its queries, result sets, fields and the library loader against
 * the real engine. The SQLiteTest fixture opens a file database in its own temporary folder with
 * one table t, and tests check their writes by counting or reading rows back. A failing statement
 * comes back as false with a text in GetLastError, while misuse such as a commit without a begin
 * raises an exception. A query made by NewQuery stays on the connection's list and is freed by
 * Disconnect unless the caller deletes it first.
 */
#include "service/db/loader.h"
#include "service/db/sqlite3.h"
#include "service/db/tests/testroot.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace service;

namespace {

class SQLiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureSQLiteLoaded());
        fConn = std::make_unique<TSQLite3Connection>("Test");
        ASSERT_TRUE(fConn->Connect(fRoot / "t.db3"));
        ASSERT_TRUE(fConn->Query("CREATE TABLE t(a, b)"));
        fRes = fConn->NewResultSet();
    }
    void TearDown() override {
        fRes.reset();
        // A test may have disconnected already, as the one about unprepared use does.
        if (fConn->Connected()) fConn->Disconnect();
    }
    int Count() {
        EXPECT_TRUE(fConn->Query("SELECT COUNT(*) FROM t", fRes.get()));
        TDBRow* row;
        EXPECT_TRUE(fRes->FetchRow(row));
        return row->GetFieldByIndex(0)->GetAsInteger();
    }

    // Declared first and so destroyed last: the folder outlives the connection to the database
    // file in it.
    service::testing::TTempRoot fRoot;
    std::unique_ptr<TSQLite3Connection> fConn;
    std::unique_ptr<TDBResultSet> fRes;
};

} // namespace

TEST_F(SQLiteTest, IntegersKeepTheWholeThirtyTwoBitRangeAsInteger) {
    // The four integer cases sit on either side of the 32-bit limits: -2147483648 is still an
    // integer, -2147483649 already needs 64 bits.
    struct Case {
        const char* sql;
        TDBDataType type;
    } cases[] = {
        {"SELECT 2147483647", ddtInteger}, {"SELECT -2147483648", ddtInteger},
        {"SELECT 2147483648", ddtInt64},   {"SELECT -2147483649", ddtInt64},
        {"SELECT 1.5", ddtFloat},          {"SELECT 'Y'", ddtString},
        {"SELECT x'00ff'", ddtBlob},       {"SELECT NULL", ddtNull},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fConn->Query(c.sql, fRes.get())) << c.sql;
        TDBRow* row;
        ASSERT_TRUE(fRes->FetchRow(row));
        EXPECT_EQ(row->GetFieldByIndex(0)->DataType(), c.type) << c.sql;
    }
    ASSERT_TRUE(fConn->Query("SELECT -2147483648", fRes.get()));
    TDBRow* row;
    fRes->FetchRow(row);
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInteger(), INT32_MIN);
    // The same 32 bits read without a sign: -2147483648 becomes 2147483648.
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsCardinal(), 0x80000000u);
}

TEST_F(SQLiteTest, IntegersReadTheFirstColumnOfEveryRowAndFailOnEngineErrors) {
    ASSERT_TRUE(fConn->Query("INSERT INTO t VALUES (5, 'x'), (NULL, 1), (5000000000, 2), (-3, 3)"));
    std::vector<int64_t> values{99};
    ASSERT_TRUE(fConn->QueryIntegers("SELECT a, b FROM t ORDER BY rowid", values)) << fConn->GetLastError();
    // Column b is ignored, and NULL arrives as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(values, (std::vector<int64_t>{5, 0, 5000000000, -3}));
    EXPECT_TRUE(fConn->QueryIntegers("SELECT a FROM t WHERE a > 1e12", values));
    EXPECT_TRUE(values.empty());
    values = {1};
    EXPECT_FALSE(fConn->QueryIntegers("SELECT a FROM missing", values));
    EXPECT_TRUE(values.empty());
    // A row the engine fails on midway leaves nothing half read.
    values = {1};
    EXPECT_FALSE(
        fConn->QueryIntegers("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
                             "SELECT CASE WHEN x < 3 THEN x ELSE json('bad') END FROM n",
                             values));
    // x = 1 and 2 succeed before json('bad') fails on the third row; the two values already read
    // are dropped too.
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(fConn->GetLastError().empty());
}

TEST_F(SQLiteTest, QueryRunsOnlyTheFirstStatementAndBlankTextTouchesNothing) {
    EXPECT_TRUE(fConn->Query("   "));
    EXPECT_TRUE(fConn->Query("INSERT INTO t VALUES(1, 1); INSERT INTO t VALUES(2, 2)"));
    // The second insert, after the semicolon, is left out although the call returned true, so one
    // row is counted.
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(fConn->Query("SELECT * FROM missing"));
    // Result 1 is SQLite's general error code; the message names the call that failed as well as
    // the engine's own text.
    EXPECT_NE(fConn->GetLastError().find("sqlite3_prepare16_v2 failed: Result: 1"), std::string::npos);
    EXPECT_NE(fConn->GetLastError().find("no such table"), std::string::npos);
}

TEST_F(SQLiteTest, PreparedInsertRunsAgainWithNewBinds) {
    TDBQuery* q = fConn->NewQuery();
    ASSERT_TRUE(q->Prepare("INSERT INTO t VALUES(?, ?)"));
    ASSERT_TRUE(q->BindInteger(7));
    ASSERT_TRUE(q->BindText(std::string_view("seven")));
    ASSERT_TRUE(q->Execute(nullptr));
    // No Reset is needed between runs: after Execute the next bind goes to the first parameter
    // again.
    ASSERT_TRUE(q->BindInt64(INT64_C(1) << 40));
    ASSERT_TRUE(q->BindText(std::u16string_view(u"grüße")));
    ASSERT_TRUE(q->Execute(nullptr));
    EXPECT_EQ(Count(), 2);
    ASSERT_TRUE(fConn->Query("SELECT a, b FROM t ORDER BY a", fRes.get()));
    TDBRow* row;
    fRes->FetchRow(row);
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "seven");
    fRes->FetchRow(row);
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInt64(), INT64_C(1) << 40);
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "grüße");
    // Column names are found without regard to case.
    EXPECT_EQ(fRes->GetColumnIndex("B"), 1);
    delete q; // a query freed before Disconnect leaves the connection's list
}

TEST_F(SQLiteTest, BindByFormatLetters) {
    TDBQuery* q = fConn->NewQuery();
    ASSERT_TRUE(q->Prepare("INSERT INTO t VALUES(?, ?)"));
    // The letter 0 binds NULL and uses up no argument, so the single 5 goes to d and lands in
    // column b.
    ASSERT_TRUE(q->Bind("0d", {5}));
    ASSERT_TRUE(q->Execute(nullptr));
    ASSERT_TRUE(q->Bind("fd", {1.5, 7}));
    ASSERT_TRUE(q->Execute(nullptr));
    ASSERT_TRUE(fConn->Query("SELECT a, b FROM t ORDER BY rowid", fRes.get()));
    TDBRow* row;
    fRes->FetchRow(row);
    EXPECT_TRUE(row->GetFieldByIndex(0)->GetIsNull());
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsInteger(), 5);
    fRes->FetchRow(row);
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsDouble(), 1.5);
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsInteger(), 7);

    // Argument types are matched strictly: 3 is an integer and is refused for f, where 1.5 was
    // accepted. The index in the messages counts from 0.
    struct Case {
        const char* format;
        foundation::TVarRecs args;
        const char* message;
    } errors[] = {
        {"dd", {5}, "Number of arguments differs from parameters"},
        {"x", {5}, "Unknown format type \"x\" at index \"0\""},
        {"d", {"text"}, "Invalid argument type for \"d\" at index \"0\""},
        {"f", {3}, "Invalid argument type for \"f\" at index \"0\""},
    };
    for (const auto& e : errors) {
        q->Reset();
        try {
            q->Bind(e.format, e.args);
            ADD_FAILURE() << e.format;
        } catch (const ESQLite3Exception& ex) {
            EXPECT_EQ(ex.Message(), e.message);
        }
    }
}

TEST_F(SQLiteTest, MultiQueryRunsEveryStatementAndStopsAtAFailure) {
    // A blank line parts the statements, and a line of spaces does the same in the next call.
    EXPECT_TRUE(fConn->MultiQuery("INSERT INTO t VALUES(1, 1)\n\nINSERT INTO t VALUES(2, 2)\n"));
    EXPECT_EQ(Count(), 2);
    EXPECT_TRUE(fConn->MultiQuery("INSERT INTO t VALUES(3, 3)\n  \nINSERT INTO t VALUES(4, 4)"));
    EXPECT_EQ(Count(), 4);
    EXPECT_TRUE(fConn->MultiQuery(
        std::vector<std::string>{"INSERT INTO t VALUES(5, 5)", "", "INSERT INTO t VALUES(6, 6)"}));
    // The empty entry is passed over without an error.
    EXPECT_EQ(Count(), 6);
    EXPECT_FALSE(fConn->MultiQuery("INSERT INTO t VALUES(7, 7)\n\nBROKEN\n\nINSERT INTO t VALUES(8, 8)"));
    // 6 rows plus number 7: what ran before the failure stays, and what follows it is not run.
    EXPECT_EQ(Count(), 7);
    EXPECT_FALSE(fConn->MultiQuery("INSERT INTO t VALUES(9, 9)\n\nBROKEN"));
}

TEST_F(SQLiteTest, TransactionsRefuseMisuseAndRollBack) {
    try {
        fConn->TransactionCommit();
        ADD_FAILURE();
    } catch (const ESQLite3Exception& e) {
        EXPECT_EQ(e.Message(), "TransactionCommit: Transaction not started!");
    }
    fConn->TransactionBegin();
    try {
        fConn->TransactionBegin();
        ADD_FAILURE();
    } catch (const ESQLite3Exception& e) {
        EXPECT_EQ(e.Message(), "TransactionBegin: Cannot start a transaction within a transaction!");
    }
    ASSERT_TRUE(fConn->Query("INSERT INTO t VALUES(1, 1)"));
    // An open transaction blocks Disconnect and stays open, as the rollback after it still works.
    EXPECT_THROW(fConn->Disconnect(), ESQLite3Exception);
    fConn->TransactionRollback();
    EXPECT_EQ(Count(), 0);
    fConn->TransactionBegin();
    ASSERT_TRUE(fConn->Query("INSERT INTO t VALUES(1, 1)"));
    fConn->TransactionCommit();
    EXPECT_FALSE(fConn->InTransaction());
    EXPECT_EQ(Count(), 1);
}

// A commit or rollback that fails, as on a full disk, still ends the transaction on this connection:
// otherwise every later begin on it would be refused for the rest of the run.
TEST_F(SQLiteTest, FailedCommitOrRollbackLeavesTheTransaction) {
    ASSERT_TRUE(fConn->Query("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(fConn->Query("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
    // The deferred key lets the insert of a child without a parent pass, so the failure comes from
    // the commit.
    ASSERT_TRUE(
        fConn->Query("CREATE TABLE child (id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    struct Case {
        const char* name;
        std::function<void()> fail;
    } cases[] = {
        // The engine ended the transaction behind the connection's back.
        {"commit after the engine rolled back",
         [&] {
             ASSERT_TRUE(fConn->Query("ROLLBACK"));
             EXPECT_THROW(fConn->TransactionCommit(), ESQLite3Exception);
         }},
        {"rollback after the engine rolled back",
         [&] {
             ASSERT_TRUE(fConn->Query("ROLLBACK"));
             EXPECT_THROW(fConn->TransactionRollback(), ESQLite3Exception);
         }},
        // The engine refuses the commit and stays inside: the connection rolls back for itself.
        {"commit refused by the engine",
         [&] {
             ASSERT_TRUE(fConn->Query("INSERT INTO child VALUES (42)"));
             EXPECT_THROW(fConn->TransactionCommit(), ESQLite3Exception);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fConn->TransactionBegin();
        ASSERT_TRUE(fConn->Query("INSERT INTO t VALUES(1, 1)"));
        c.fail();
        // In all three cases the row (1, 1) is gone and a new transaction can begin at once.
        EXPECT_FALSE(fConn->InTransaction());
        EXPECT_EQ(Count(), 0);
        fConn->TransactionBegin();
        ASSERT_TRUE(fConn->Query("INSERT INTO t VALUES(2, 2)"));
        fConn->TransactionCommit();
        EXPECT_EQ(Count(), 1);
        // Leaves t empty for the next case, whose first count must be 0.
        ASSERT_TRUE(fConn->Query("DELETE FROM t"));
    }
}

TEST_F(SQLiteTest, ConnectTwiceAndUnpreparedUseAreRefused) {
    EXPECT_THROW(fConn->Connect(fRoot / "other.db3"), ESQLite3Exception);
    TDBQuery* q = fConn->NewQuery();
    EXPECT_THROW(q->BindInteger(1), ESQLite3Exception);
    EXPECT_THROW(q->Execute(nullptr), ESQLite3Exception);
    // Disconnect frees the queries still registered with the connection.
    ASSERT_TRUE(fConn->Disconnect());
    // From here on q points to a freed query and must not be used.
    EXPECT_THROW(fConn->LastInsertID(), ESQLite3Exception);
}

TEST_F(SQLiteTest, FreeingAConnectedConnectionDisconnectsIt) {
    auto conn = std::make_unique<TSQLite3Connection>("Dangling");
    ASSERT_TRUE(conn->Connect(fRoot / "t.db3"));
    conn->NewQuery()->Prepare("SELECT 1");
    // An explicit Disconnect would throw in this state; the destructor has to end the transaction
    // itself.
    conn->TransactionBegin();
    conn.reset(); // rolls back, finalises, closes
}

TEST(ResultSet, CursorMovesAndStopsAtTheEnds) {
    ASSERT_TRUE(EnsureSQLiteLoaded());
    TSQLite3Connection conn("Cursor");
    ASSERT_TRUE(conn.Connect(":memory:"));
    auto res = conn.NewResultSet();
    ASSERT_TRUE(conn.Query("SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", res.get()));
    TDBRow* row;
    ASSERT_TRUE(res->FetchRow(row));
    ASSERT_TRUE(res->JumpRows(-1)); // from the second row back to the first
    ASSERT_TRUE(res->FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInteger(), 1);
    // Refused jumps report false; a jump by 0 is refused too, although it would stay on a valid
    // row.
    EXPECT_FALSE(res->JumpRows(5));
    EXPECT_FALSE(res->JumpRows(0));
    // Ids count from 0, so 2 is the last row. The cursor moves along, which is why the next fetch
    // finds nothing.
    ASSERT_TRUE(res->FetchRowById(2, row));
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInteger(), 3);
    EXPECT_FALSE(res->FetchRow(row));
    EXPECT_EQ(row, nullptr);
    EXPECT_FALSE(res->JumpRows(-1)); // no current row
    res->Rewind();
    ASSERT_TRUE(res->FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInteger(), 1);
    EXPECT_FALSE(res->SelectRow(3));
    EXPECT_THROW(row->GetFieldByIndex(1), EDBRowFieldOutOfBounds);
    EXPECT_THROW(res->GetColumnName(1), EDBResultSetException);
    EXPECT_THROW(res->GetColumnTypeName("nope"), EDBResultSetException);
    res.reset();
    conn.Disconnect();
}

TEST(Field, ConversionsAcceptTheirTypesAndRefuseOthers) {
    int32_t i = 5;
    int64_t big = INT64_C(1) << 40;
    char16_t y = u'Y', t = u'T';
    char16_t two[] = {u'Y', u'N'};
    uint8_t b = 1;
    // The size argument counts bytes: 2 for one char16_t, 4 for the pair in two.
    EXPECT_TRUE(TDBField(&y, ddtString, 2).GetAsBool());
    EXPECT_TRUE(TDBField(&b, ddtBoolean, 1).GetAsBool());
    EXPECT_EQ(TDBField(&b, ddtBoolean, 1).GetAsWideString(), "True");
    EXPECT_EQ(TDBField(&i, ddtInteger, 4).GetAsInt64(), 5);
    EXPECT_EQ(TDBField(&big, ddtInt64, 8).GetAsWideString(), "1099511627776");

    // Integers widen to 64 bits but are not narrowed. The last three cases fail in the constructor
    // already, which checks the size against the type: 4 bytes for an integer, an even number for
    // a string, 0 for NULL.
    struct Case {
        std::function<void()> call;
        const char* message;
    } errors[] = {
        {[&] { TDBField(&t, ddtString, 2).GetAsBool(); }, "GetBool: Invalid field value for BOOLEAN"},
        {[&] { TDBField(two, ddtString, 4).GetAsBool(); }, "GetBool: Invalid field size for BOOLEAN"},
        {[&] { TDBField(&big, ddtInt64, 8).GetAsInteger(); },
         "GetInteger: Cannot convert INT64 field to INTEGER"},
        {[&] { TDBField(nullptr, ddtNull, 0).GetAsWideString(); },
         "GetWideString: Cannot convert NULL field to WIDESTRING"},
        {[&] { TDBField(&i, ddtInteger, 3); }, "Create: Invalid field size for INTEGER"},
        {[&] { TDBField(two, ddtString, 3); }, "Create: Invalid field size for STRING"},
        {[&] { TDBField(&i, ddtNull, 4); }, "Create: Invalid field size for NULL"},
    };
    for (const auto& e : errors) {
        try {
            e.call();
            ADD_FAILURE() << e.message;
        } catch (const EDBFieldException& ex) {
            EXPECT_EQ(ex.Message(), e.message);
        }
    }
}

namespace {
// Each loader type passes itself to the template and keeps its own static Fn, which LoadMethods
// fills by entry point name.
struct TFake : TModuleLoader<TFake> {
    static inline int (*Fn)(int) = nullptr;
    static void LoadMethods() { LoadMethod(Fn, "sqlite3_sleep"); }
};
// Names an entry point the library does not have, so its load fails although the file itself can
// be opened.
struct TMissing : TModuleLoader<TMissing> {
    static inline void (*Fn)() = nullptr;
    static void LoadMethods() { LoadMethod(Fn, "no_such_entry_point"); }
};
} // namespace

TEST(Loader, StubsRaiseUntilLoadedAndSecondLoadIsRefused) {
    // Fn starts as null; Initialize puts a stub there that throws, so this must run before the
    // first call.
    TFake::Initialize();
    try {
        TFake::Fn(1);
        ADD_FAILURE();
    } catch (const EModuleLoaderException& e) {
        EXPECT_EQ(e.Message(), ": Module not loaded, call .LoadModule first");
    }
    EXPECT_FALSE(TFake::LoadLibrary("/nonexistent/libnothing.so"));
    ASSERT_TRUE(TFake::LoadLibrary(SQLiteLibraryPath()));
    EXPECT_THROW(TFake::LoadLibrary(SQLiteLibraryPath()), EModuleLoaderException);
    // Unloading puts a throwing stub back, so a late call raises an exception instead of jumping
    // into code that is gone.
    TFake::UnLoadLibrary();
    EXPECT_THROW(TFake::Fn(1), EModuleLoaderException);
    // One entry point not found makes the whole load fail, and nothing counts as loaded.
    EXPECT_FALSE(TMissing::LoadLibrary(SQLiteLibraryPath()));
    EXPECT_FALSE(TMissing::Loaded());
}

TEST(Loader, ReportsTheLoadedFileAndItsVersion) {
    ASSERT_TRUE(EnsureSQLiteLoaded());
    std::string file = LoadedSQLiteFile();
    EXPECT_NE(file.find("libsqlite3.so"), std::string::npos) << file;
    // The version is the part after ".so." in the file name; without one the result is empty.
    EXPECT_EQ(SQLiteFileVersion("/usr/lib/libsqlite3.so.0.8.6"), "0.8.6");
    EXPECT_EQ(SQLiteFileVersion("/opt/sqlite3.so"), "");
}

TEST_F(SQLiteTest, ChangeStampMovesWithEveryCommitOfAnyConnectionAndOnlyThen) {
    TSQLite3Connection other("Other");
    ASSERT_TRUE(other.Connect(fRoot / "t.db3"));
    uint64_t first = 0, again = 0;
    ASSERT_TRUE(fConn->ChangeStamp("main", first));
    // Reading, and a transaction that writes nothing, leave it.
    EXPECT_EQ(Count(), 0);
    other.TransactionBegin();
    other.TransactionCommit();
    ASSERT_TRUE(fConn->ChangeStamp("main", again));
    EXPECT_EQ(again, first);
    // A commit of the connection itself, and one of another, each move it on.
    std::set<uint64_t> seen{first};
    // other writes twice in a row, so that two commits by the same connection are told apart as
    // well.
    for (TSQLite3Connection* writer : {fConn.get(), &other, &other}) {
        ASSERT_TRUE(writer->Query("INSERT INTO t VALUES (1, 2)"));
        uint64_t stamp = 0;
        ASSERT_TRUE(fConn->ChangeStamp("main", stamp));
        // insert gives second as false for a stamp seen before, so this demands a new value each
        // time.
        EXPECT_TRUE(seen.insert(stamp).second);
        ASSERT_TRUE(other.ChangeStamp("main", again));
        EXPECT_EQ(again, stamp);
    }
    // Also through an attached database, as the view connections see the catalogue.
    ASSERT_TRUE(other.Query("ATTACH '" + (fRoot / "t.db3") + "' AS cat"));
    ASSERT_TRUE(other.ChangeStamp("cat", again));
    // The name cat leads to the same file, so its stamp is one already known.
    EXPECT_TRUE(seen.count(again));
    // An unknown database name makes the call return false.
    EXPECT_FALSE(other.ChangeStamp("nowhere", again));
    ASSERT_TRUE(other.Query("DETACH cat"));
    ASSERT_TRUE(other.Disconnect());
    // A write-ahead log does not move the counter: the file then tells nothing.
    ASSERT_TRUE(fConn->Query("PRAGMA journal_mode=wal"));
    // False is a normal answer here, so a caller must be able to work without a stamp.
    EXPECT_FALSE(fConn->ChangeStamp("main", again));
}
