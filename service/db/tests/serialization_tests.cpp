#include "foundation/serialization.h"
#include "service/db/loader.h"
#include "service/db/serialization.h"
#include "service/db/sqlite3.h"
#include "service/db/virtualset.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureSQLiteLoaded());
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
    foundation::TBinarySerializer huge;
    huge.Write(int32_t(1000000));
    huge.Write(uint32_t(4000000000u));
    foundation::TBinarySerializer rows;
    rows.Write(int32_t(1));
    rows.Write(uint32_t(4000000000u));
    rows.WriteString("a");
    foundation::TBinarySerializer letter;
    letter.Write(int32_t(1));
    letter.Write(uint32_t(1));
    letter.WriteString("a");
    letter.Write(uint64_t(7)); // 'C' is no field type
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
