/*
 * Checks the byte form of a query result, the grid, from writing to reading. One way to a grid
 * runs a query into a result set and serialises it, the other has the connection write it straight
 * from the statement; both must give the same bytes. Reading goes through a TSQLite3ResultSet and
 * a TVirtualResultSet, which must agree on good and bad input. Later tests split one statement
 * into two grids and add a text column supplied by a callback, with DirectGrid giving the bytes to
 * expect. A read that cannot be finished must return false and leave no partial grid.
 */
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "service/db/loader.h"
#include "service/db/serialization.h"
#include "service/db/sqlite3.h"
#include "service/db/virtualset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace service;

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureSQLiteLoaded());
        // The name ":memory:" gives each test an empty database of its own that ends with the
        // connection.
        ASSERT_TRUE(fConn.Connect(":memory:"));
        fRes = fConn.NewResultSet();
    }
    void TearDown() override {
        fRes.reset();
        fConn.Disconnect();
    }
    std::string Grid(const char* aSQL) {
        EXPECT_TRUE(fConn.Query(aSQL, fRes.get())) << fConn.GetLastError();
        return TStringDBResultSet::Serialize(*fRes);
    }
    TSQLite3Connection fConn{"Grid"};
    std::unique_ptr<TDBResultSet> fRes;
};

// Checks one row of integer, 64-bit integer, string, NULL and float.
void ExpectRow(TDBResultSet& aSet) {
    ASSERT_EQ(aSet.ColumnCount(), 5);
    EXPECT_EQ(aSet.GetColumnName(2), "s");
    TDBRow* row;
    ASSERT_TRUE(aSet.FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(0)->DataType(), ddtInteger);
    EXPECT_EQ(row->GetFieldByIndex(0)->GetAsInteger(), INT32_MIN);
    EXPECT_EQ(row->GetFieldByIndex(1)->DataType(), ddtInt64);
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsInt64(), INT64_C(1) << 40);
    EXPECT_EQ(row->GetFieldByIndex(2)->GetAsWideString(), "Grüße");
    EXPECT_TRUE(row->GetFieldByIndex(3)->GetIsNull());
    EXPECT_EQ(row->GetFieldByIndex(4)->DataType(), ddtFloat);
    EXPECT_EQ(row->GetFieldByIndex(4)->GetAsDouble(), 65536.5);
    EXPECT_FALSE(aSet.FetchRow(row));
}

const char* kRowQuery =
    "SELECT -2147483648 AS i, 1099511627776 AS big, 'Grüße' AS s, NULL AS n, 65536.5 AS version";

} // namespace

TEST_F(GridTest, RowRoundTripsThroughBothReaders) {
    std::string grid = Grid(kRowQuery);
    TSQLite3ResultSet copy;
    ASSERT_TRUE(TStringDBResultSet::DeSerialize(copy, grid.data(), grid.size()));
    ExpectRow(copy);

    TVirtualResultSet virt;
    {
        std::string buffer = grid; // the reader keeps its own copy of the bytes
        ASSERT_TRUE(virt.DeSerialize(buffer.data(), buffer.size()));
    }
    ExpectRow(virt);
}

TEST_F(GridTest, EmptyResultKeepsItsColumns) {
    // WHERE 0 drops the row but not the column names, which the grid must still carry.
    std::string grid = Grid("SELECT 1 AS a, 2 AS b WHERE 0");
    TSQLite3ResultSet copy;
    ASSERT_TRUE(TStringDBResultSet::DeSerialize(copy, grid.data(), grid.size()));
    EXPECT_EQ(copy.ColumnCount(), 2);
    EXPECT_EQ(copy.RowCount(), 0);
    TVirtualResultSet virt;
    ASSERT_TRUE(virt.DeSerialize(grid.data(), grid.size()));
    EXPECT_EQ(virt.GetColumnName(1), "b");
    EXPECT_EQ(virt.RowCount(), 0);
}

TEST_F(GridTest, BlobsAreRefusedByTheWriter) {
    EXPECT_TRUE(fConn.Query("SELECT x'00'", fRes.get()));
    EXPECT_THROW(TStringDBResultSet::Serialize(*fRes), EDBException);
}

TEST_F(GridTest, HostileOrDamagedGridsAreRefused) {
    std::string grid = Grid(kRowQuery);
    // Claims a million columns and four billion rows with no data behind them; a reader that
    // believed the counts would try to reserve room for them.
    foundation::TBinarySerializer huge;
    huge.Write(int32_t(1000000));
    huge.Write(uint32_t(4000000000u));
    // One named column, but a row count of 4000000000, which does not fit a signed 32-bit number
    // either.
    foundation::TBinarySerializer rows;
    rows.Write(int32_t(1));
    rows.Write(uint32_t(4000000000u));
    rows.WriteString("a");
    foundation::TBinarySerializer letter;
    letter.Write(int32_t(1));
    letter.Write(uint32_t(1));
    letter.WriteString("a");
    letter.Write(uint64_t(7)); // 'C' is no field type
    // The first case is a good grid short of its last three bytes, the final one has no bytes at
    // all.
    std::string cases[] = {grid.substr(0, grid.size() - 3), huge.AsRawByteString(), rows.AsRawByteString(),
                           letter.AsRawByteString(), std::string()};
    for (const std::string& bad : cases) {
        TSQLite3ResultSet copy;
        EXPECT_FALSE(TStringDBResultSet::DeSerialize(copy, bad.data(), bad.size()));
        TVirtualResultSet virt;
        EXPECT_FALSE(virt.DeSerialize(bad.data(), bad.size()));
    }
}

TEST_F(GridTest, StringListTakesOneColumn) {
    std::string grid = Grid("SELECT 'a' AS name UNION ALL SELECT 'b'");
    std::vector<std::string> list;
    ASSERT_TRUE(DeserializeStringList(grid.data(), grid.size(), list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    std::string two = Grid("SELECT 'a', 'b'");
    try {
        DeserializeStringList(two.data(), two.size(), list);
        ADD_FAILURE();
    } catch (const foundation::Exception& e) {
        EXPECT_EQ(e.Message(), "TStringList can have only 1 column");
    }
}

namespace {

// Both ways to a grid: through a result set and the serialiser, and straight from the statement.
struct TTwoGrids {
    std::string FromSet, Direct;
    int Rows = -1;
};

TTwoGrids BothGrids(TSQLite3Connection& aConn, const std::string& aSQL) {
    TTwoGrids grids;
    std::unique_ptr<TDBResultSet> set = aConn.NewResultSet();
    EXPECT_TRUE(aConn.Query(std::string_view(aSQL), set.get())) << aConn.GetLastError();
    grids.FromSet = TStringDBResultSet::Serialize(*set);
    // Starts as true to show that QueryGrid clears it when no blob is met.
    bool blob = true;
    EXPECT_TRUE(aConn.QueryGrid(aSQL, grids.Direct, grids.Rows, blob)) << aConn.GetLastError();
    EXPECT_FALSE(blob);
    EXPECT_EQ(grids.Rows, set->RowCount());
    return grids;
}

} // namespace

TEST_F(GridTest, DirectGridHasTheSerialisersBytesForEveryKindOfValue) {
    ASSERT_TRUE(fConn.Query("CREATE TABLE t (a INTEGER, b TEXT, c REAL, d)"));
    std::unique_ptr<TDBQuery> insert(fConn.NewPreparedQuery("INSERT INTO t VALUES (?, ?, ?, ?)"));
    ASSERT_TRUE(insert);
    // A high surrogate followed by y and a low one at the end: neither forms a pair, and both ways
    // must treat such broken UTF-16 alike.
    const std::u16string lone = std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00);
    // The length is given because the constructor would otherwise stop at the zero character and
    // keep just "a".
    const std::u16string nul(u"a\0b", 3);
    const std::u16string pair = u"\U0001F600 \U00010000";
    const std::u16string texts[] = {
        u"", u"Grüße", u"名前", lone, nul, pair, std::u16string(1, char16_t(0xDBFF))};
    // Holds the values on both sides of the 32-bit limits, where a field changes between integer
    // and 64-bit integer.
    const int64_t integers[] = {
        0, -1, INT32_MIN, INT32_MAX, int64_t(INT32_MAX) + 1, int64_t(INT32_MIN) - 1, INT64_MIN, INT64_MAX};
    const double floats[] = {0.0, -0.0, 1.5, 1e300, -65536.25, 5e-324};
    // The lists have 8, 7 and 6 entries, so their combinations shift from row to row; as 8 and 7
    // share no factor, 64 rows cover all 56 pairs of integer and text. Row 9 gets integers[1] =
    // -1, texts[2], floats[3] = 1e300 and, as 9 % 5 is 4, the plain integer 9.
    for (int i = 0; i < 64; ++i) {
        insert->BindInt64(integers[i % 8]);
        insert->BindText(texts[i % 7]);
        insert->BindDouble(floats[i % 6]);
        // The untyped column holds a different kind in each row, NULL among them.
        switch (i % 5) {
        case 0:
            insert->BindNull();
            break;
        case 1:
            insert->BindInt64(integers[(i + 3) % 8]);
            break;
        case 2:
            insert->BindDouble(floats[(i + 1) % 6]);
            break;
        case 3:
            insert->BindText(texts[(i + 2) % 7]);
            break;
        default:
            insert->BindInteger(i);
            break;
        }
        // Binds carry no index: the four calls fill the parameters in order, and after Execute the
        // next row starts at the first again.
        ASSERT_TRUE(insert->Execute(nullptr)) << fConn.GetLastError();
    }
    ASSERT_TRUE(fConn.Query("INSERT INTO t VALUES (NULL, NULL, NULL, NULL)"));
    // The first query adds a column name outside ASCII, the second has no rows. The third makes
    // 3000 rows of changing type and length: x = 4 gives NULL, 5 gives text, 6 gives an emoji with
    // a control character and 7 the number, while printf pads x with zeros to as many as 299
    // characters.
    const std::string queries[] = {
        "SELECT a, b, c, d, a AS \"naïve 名\" FROM t",
        "SELECT * FROM t WHERE 0",
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
        "SELECT x, x * 3000000000, x / 7.0, CASE x % 4 WHEN 0 THEN NULL WHEN 1 THEN 'т' || x "
        "WHEN 2 THEN char(128512, x) ELSE x END, printf('%0*d', x % 300, x) FROM n",
        "SELECT 1 WHERE 0",
    };
    for (const std::string& sql : queries) {
        SCOPED_TRACE(sql);
        TTwoGrids grids = BothGrids(fConn, sql);
        EXPECT_EQ(grids.Direct, grids.FromSet);
    }
}

TEST_F(GridTest, DirectGridOfBlankTextOrABlobOrAFailureMatchesTheSetWay) {
    TTwoGrids blank = BothGrids(fConn, "  -- nothing");
    EXPECT_EQ(blank.Direct, blank.FromSet);

    // A blob cannot travel: the serialiser refuses it, the direct grid says so.
    std::unique_ptr<TDBResultSet> set = fConn.NewResultSet();
    ASSERT_TRUE(fConn.Query("SELECT 1, x'00ff'", set.get()));
    EXPECT_THROW(TStringDBResultSet::Serialize(*set), EDBException);
    std::string grid = "old";
    int rows = -1;
    bool blob = false;
    EXPECT_FALSE(fConn.QueryGrid("SELECT 1, x'00ff'", grid, rows, blob));
    EXPECT_TRUE(blob);

    // Set to true first: an ordinary error must not be taken for a blob.
    blob = true;
    EXPECT_FALSE(fConn.QueryGrid("SELECT * FROM missing", grid, rows, blob));
    EXPECT_FALSE(blob);
    EXPECT_FALSE(fConn.GetLastError().empty());
    // A step that fails half way (a cast error in a later row) leaves no grid behind.
    EXPECT_FALSE(
        fConn.QueryGrid("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
                        "SELECT CASE WHEN x < 4 THEN x ELSE abs(-9223372036854775807 - 1) END FROM n",
                        grid, rows, blob));
    // Rows 1 to 3 come through before x = 4 asks for abs of the smallest 64-bit integer, which
    // SQLite rejects as an overflow. The grid must then be empty, not three rows long.
    EXPECT_TRUE(grid.empty());
}

TEST_F(GridTest, IntegerRowsAndTheirGridMatchTheStatementsOwnGrid) {
    const std::string sql =
        "SELECT column1 AS tag_id, column2 AS num FROM (VALUES (-2147483648, 2147483647), "
        "(2147483648, -2147483649), (0, 5000000000))";
    std::vector<int64_t> values;
    bool integers = false;
    ASSERT_TRUE(fConn.QueryIntegerRows(sql, values, integers)) << fConn.GetLastError();
    ASSERT_TRUE(integers);
    // Values come row by row, so the first two belong to the first row.
    EXPECT_EQ(values, (std::vector<int64_t>{-2147483648LL, 2147483647LL, 2147483648LL, -2147483649LL, 0,
                                            5000000000LL}));
    std::string grid;
    int rows = -1;
    bool blob = false;
    ASSERT_TRUE(fConn.QueryGrid(sql, grid, rows, blob));
    EXPECT_TRUE(IntegerGrid({"tag_id", "num"}, values) == grid);
    ASSERT_TRUE(fConn.QueryGrid(sql + " WHERE 0", grid, rows, blob));
    EXPECT_TRUE(IntegerGrid({"tag_id", "num"}, {}) == grid);
    // Anything but an integer is not read as one.
    for (const char* other : {"SELECT 1, 'x'", "SELECT 1, NULL", "SELECT 2.5", "SELECT x'00'"}) {
        SCOPED_TRACE(other);
        ASSERT_TRUE(fConn.QueryIntegerRows(other, values, integers));
        EXPECT_FALSE(integers);
        EXPECT_TRUE(values.empty());
    }
}

namespace {

std::string DirectGrid(TSQLite3Connection& aConn, const std::string& aSQL) {
    std::string grid;
    int rows = -1;
    bool blob = false;
    EXPECT_TRUE(aConn.QueryGrid(aSQL, grid, rows, blob)) << aConn.GetLastError();
    return grid;
}

// 600 rows of every kind of value, keyed by x; lone surrogates among the texts.
const char* const kKinds = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 600) ";
// ORDER BY fixes the row order, without which two statements could not be compared byte for byte.
std::string Kinds(const std::string& aColumns) {
    return kKinds + ("SELECT " + aColumns + " FROM n ORDER BY x");
}
// Three columns, hence the split at 3 in the tests. char(55296) is a lone high surrogate, as the
// digits of x follow it.
const char* const kLeft = "x, x * 3000000000 AS big, 'a' || char(55296) || x AS lone";
// x = 3 gives NULL, x = 4 gives 0.5 and x = 5 gives text, so the type changes with the row.
const char* const kRight =
    "x + 1000 AS key, CASE x % 3 WHEN 0 THEN NULL WHEN 1 THEN x / 8.0 ELSE 'т' || x END "
    "AS mixed, printf('%0*d', x % 40, x) AS padded";
// kRight with the text the added column below writes for key aKey placed before padded.
std::string RightWithAdded(const std::string& aKey) {
    // Must follow the same rule as the lookup in the test: 1005 is divisible by 5 and gives an
    // empty text, 1006 gives k1006, and 1007 gets a lone low surrogate behind it.
    return "x + 1000 AS key, CASE x % 3 WHEN 0 THEN NULL WHEN 1 THEN x / 8.0 ELSE 'т' || x END AS mixed, "
           "CASE "
           "WHEN (" +
           aKey + ") % 5 = 0 THEN '' WHEN (" + aKey + ") = 1007 THEN 'k1007' || char(56320) ELSE 'k' || (" +
           aKey + ") END AS added, printf('%0*d', x % 40, x) AS padded";
}

} // namespace

TEST_F(GridTest, TwoGridsOfOneStatementHaveTheBytesOfEachHalfReadApart) {
    std::string left = "old", right = "old";
    int rows = -1;
    bool blob = true;
    ASSERT_TRUE(fConn.QueryGrids(Kinds(std::string(kLeft) + ", " + kRight), 3, left, right, rows, blob))
        << fConn.GetLastError();
    EXPECT_FALSE(blob);
    EXPECT_EQ(rows, 600);
    EXPECT_TRUE(left == DirectGrid(fConn, Kinds(kLeft)));
    EXPECT_TRUE(right == DirectGrid(fConn, Kinds(kRight)));

    // An added column in the second grid, looked up by its first column once every row is read,
    // is written as the statement would write the same text.
    bool ready = false;
    int early = 0;
    // The 2 is the place between mixed and padded in the second grid. The lookup gets that grid's
    // first column, x + 1000, as its key.
    TGridTextColumn added{2, "added",
                          [&](int64_t aKey, std::u16string& aText) {
                              early += ready ? 0 : 1;
                              aText = aKey % 5 ? u"k" + foundation::Utf8ToUtf16(std::to_string(aKey)) : u"";
                              if (aKey == 1007) aText += char16_t(0xDC00);
                              return true;
                          },
                          [&] { return ready = true; }};
    ASSERT_TRUE(
        fConn.QueryGrids(Kinds(std::string(kLeft) + ", " + kRight), 3, left, right, rows, blob, &added));
    EXPECT_EQ(early, 0);
    EXPECT_FALSE(added.Refused);
    EXPECT_TRUE(left == DirectGrid(fConn, Kinds(kLeft)));
    EXPECT_TRUE(right == DirectGrid(fConn, Kinds(RightWithAdded("x + 1000"))));
    // The one-grid read places it the same way, counted from and keyed by the first column.
    std::string one;
    // Three columns of kLeft plus two of kRight come before it. The key is now x, which ends at
    // 600, so the case for 1007 does not arise.
    added.At = 5;
    ready = false;
    ASSERT_TRUE(fConn.QueryGrid(Kinds(std::string(kLeft) + ", " + kRight), one, rows, blob, &added));
    EXPECT_EQ(early, 0);
    EXPECT_TRUE(one == DirectGrid(fConn, Kinds(std::string(kLeft) + ", " + RightWithAdded("x"))));

    // Sized ahead from the first rows for fewer, as many or far more rows than come, into grids an
    // earlier read left larger, with the texts settled before the read (written with their rows)
    // or not: the same bytes.
    added.At = 2;
    const std::string wantLeft = DirectGrid(fConn, Kinds(kLeft)),
                      wantRight = DirectGrid(fConn, Kinds(RightWithAdded("x + 1000")));
    for (int64_t ahead : {int64_t(0), int64_t(100), int64_t(600), int64_t(100000)})
        for (bool settled : {false, true}) {
            SCOPED_TRACE(std::to_string(ahead) + (settled ? " settled" : ""));
            // left begins three times too long and right too short, both filled with x, so
            // leftover bytes or a wrong final size would show.
            left.assign(3 * wantLeft.size(), 'x');
            right.assign(5, 'x');
            added.Settled = [settled] { return settled; };
            ready = false;
            early = 0;
            ASSERT_TRUE(fConn.QueryGrids(Kinds(std::string(kLeft) + ", " + kRight), 3, left, right, rows, blob,
                                         &added, nullptr, ahead));
            EXPECT_EQ(rows, 600);
            EXPECT_EQ(early, 0);
            EXPECT_TRUE(left == wantLeft);
            EXPECT_TRUE(right == wantRight);
        }
    // Settled texts whose source then fails leave both grids empty before a row is read.
    added.Settled = [] { return true; };
    added.Ready = [] { return false; };
    // Both grids still hold the bytes of the last read, so finding them empty proves that they
    // were cleared.
    EXPECT_FALSE(fConn.QueryGrids(Kinds(std::string(kLeft) + ", " + kRight), 3, left, right, rows, blob, &added,
                                  nullptr, 600));
    EXPECT_TRUE(added.Refused);
    EXPECT_TRUE(left.empty() && right.empty());
}

TEST_F(GridTest, TwoGridsOfOneStatementAreNotWrittenWhenTheReadCannotBeComplete) {
    const std::string sql = Kinds(std::string(kLeft) + ", " + kRight);
    auto text = [](int64_t, std::u16string& aText) {
        aText = u"t";
        return true;
    };
    // The three flags are, in order, whether the read is stopped, and the Refused and Blob results
    // to expect.
    struct TCase {
        const char* Name;
        std::string SQL;
        int Split;
        std::function<bool()> Ready;
        bool Stop, Refused, Blob;
    };
    // sql has six columns, so a split at 0 or 6 leaves one side without a column. The bad key sits
    // in row 599 of 600 and the blob in row 300, so both appear after many good rows.
    const TCase cases[] = {
        {"nothing left of the split", sql, 0, {}, false, false, false},
        {"nothing right of the split", sql, 6, {}, false, false, false},
        {"a key that is not a number",
         Kinds("x, CASE WHEN x = 599 THEN 'k' ELSE x END, x"),
         1,
         {},
         false,
         true,
         false},
        {"the texts' source failed", sql, 3, [] { return false; }, false, true, false},
        {"stopped", sql, 3, {}, true, false, false},
        {"a blob", Kinds("x, x, CASE WHEN x = 300 THEN x'00' ELSE x END"), 1, {}, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string left = "old", right = "old";
        int rows = -1;
        // The opposite of the expected result, so a call that leaves blob alone fails.
        bool blob = !c.Blob;
        TGridTextColumn added{1, "added", text, c.Ready};
        const std::atomic<bool> stop{c.Stop};
        EXPECT_FALSE(fConn.QueryGrids(c.SQL, c.Split, left, right, rows, blob, &added, &stop));
        EXPECT_EQ(added.Refused, c.Refused);
        EXPECT_EQ(blob, c.Blob);
        // Cleared or untouched are both accepted; a half-written grid is not.
        EXPECT_TRUE(left.empty() || left == "old");
        EXPECT_TRUE(right.empty() || right == "old");
        EXPECT_NE(rows, 600);
    }
}
