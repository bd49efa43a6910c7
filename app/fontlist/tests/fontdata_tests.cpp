#include "app/fontlist/fontdata.h"
#include "app/fontlist/tests/fixtureview.h"

#include "foundation/serialization.h"
#include "service/db/virtualset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace app;

namespace {

// One row holding each kind of value the grid carries.
std::string EveryKind() {
    foundation::TBinarySerializer w;
    w.Write(int32_t(9));
    w.Write(uint32_t(1));
    for (const char* name : {"int", "int64", "bool", "empty", "one", "two", "long", "null", "float"})
        w.WriteString(name);
    w.Write(int32_t(-7));
    w.Write(int64_t(1) << 40);
    w.Write(true);
    w.WriteString("");
    w.WriteString("Y");
    w.WriteString("--");
    w.WriteString("Généré Bold");
    w.WriteNull();
    w.Write(1.5);
    return w.AsRawByteString();
}

// The outcome of one conversion: its value as text, or the error it raised.
template <class T> std::string Outcome(const std::function<T()>& aRead) {
    try {
        if constexpr (std::is_same_v<T, std::string>)
            return "=" + aRead();
        else
            return "=" + std::to_string(aRead());
    } catch (const foundation::Exception& e) {
        return std::string("!") + e.what();
    }
}

} // namespace

// The tree reads its rows through the packed values as it read result-set fields: every
// conversion of every kind gives the field's value or raises the field's error.
TEST(FontData, EachKindConvertsAsTheResultSetFieldDoes) {
    const std::string grid = EveryKind();
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(grid.data(), grid.size()));
    service::TVirtualResultSet set;
    ASSERT_TRUE(set.DeSerialize(grid.data(), grid.size()));
    service::TDBRow* row;
    ASSERT_TRUE(set.FetchRow(row));
    ASSERT_EQ(packed.ColumnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(set.GetColumnName(c));
        const TCell cell = packed.Row(0).GetFieldByIndex(c);
        const service::TDBField& field = *row->GetFieldByIndex(c);
        EXPECT_EQ(cell.DataType(), field.DataType());
        EXPECT_EQ(cell.Size(), field.Size());
        EXPECT_EQ(cell.GetIsNull(), field.GetIsNull());
        EXPECT_EQ(Outcome<bool>([&] { return cell.GetAsBool(); }),
                  Outcome<bool>([&] { return field.GetAsBool(); }));
        EXPECT_EQ(Outcome<int32_t>([&] { return cell.GetAsInteger(); }),
                  Outcome<int32_t>([&] { return field.GetAsInteger(); }));
        EXPECT_EQ(Outcome<int64_t>([&] { return cell.GetAsInt64(); }),
                  Outcome<int64_t>([&] { return field.GetAsInt64(); }));
        EXPECT_EQ(Outcome<double>([&] { return cell.GetAsDouble(); }),
                  Outcome<double>([&] { return field.GetAsDouble(); }));
        EXPECT_EQ(Outcome<std::string>([&] { return cell.GetAsWideString(); }),
                  Outcome<std::string>([&] { return field.GetAsWideString(); }));
    }
    EXPECT_EQ(packed.Row(0).GetFieldByIndex(6).GetAsWideString(), "Généré Bold");
    // Outside the row, and outside the set: no value, never a fault.
    EXPECT_TRUE(packed.Row(0).GetFieldByIndex(9).GetIsNull());
    EXPECT_TRUE(packed.Row(0).GetFieldByIndex(-1).GetIsNull());
    EXPECT_TRUE(packed.Cell(1, 0).GetIsNull());
    EXPECT_EQ(packed.GetColumnIndex("long"), 6);
    EXPECT_EQ(packed.GetColumnIndex("none"), -1);
}

// Repeated names are kept once, and a large view's rows take a fraction of the grid.
TEST(FontData, RowsTakeLessThanTheGridAndShareRepeatedTexts) {
    foundation::TBinarySerializer w;
    constexpr uint32_t kRows = 2000;
    w.Write(int32_t(3));
    w.Write(kRows);
    for (const char* name : {"font_id", "fullfontname", "family"})
        w.WriteString(name);
    for (uint32_t i = 0; i < kRows; ++i) {
        w.Write(int32_t(i));
        w.WriteString("Generated Font " + std::to_string(i));
        w.WriteString("Generated Family " + std::to_string(i / 4));
    }
    const std::string grid = w.AsRawByteString();
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(grid.data(), grid.size()));
    EXPECT_EQ(packed.Cell(1, 2).GetBlobData(), packed.Cell(2, 2).GetBlobData()) << "one family, one copy";
    EXPECT_NE(packed.Cell(3, 2).GetBlobData(), packed.Cell(4, 2).GetBlobData());
    EXPECT_EQ(packed.Cell(4, 2).GetAsWideString(), "Generated Family 1");
    EXPECT_LT(packed.Footprint(), grid.size());
}

// A large view's two grids are read side by side: the same rows as read one after the other, and
// an info grid that cannot be read raises its error once the font data is read.
TEST(FontData, ALargeViewReadSideBySideGivesTheRowsOfOneReadAndItsErrors) {
    std::vector<app::testing::TFont> fonts;
    for (int i = 1; i <= 6000; ++i)
        fonts.push_back({.Id = i, .Family = i / 3, .FamilyName = "Family " + std::to_string(i / 3)});
    const std::string data = app::testing::FontDataGrid(fonts), info = app::testing::InfoRows(fonts);
    ASSERT_GE(data.size(), size_t(1) << 20) << "large enough to be read side by side";
    TFontDataSet packed;
    TFontInfoSet rows;
    ASSERT_TRUE(ReadFontView(data.data(), data.size(), info.data(), info.size(), packed, rows));
    TFontDataSet alone;
    ASSERT_TRUE(alone.DeSerialize(data.data(), data.size()));
    EXPECT_EQ(packed.Serialize(), alone.Serialize());
    ASSERT_EQ(rows.Count(), 6000);
    EXPECT_EQ(rows.Items(5999).FontId, 6000);
    // The info grid cut short: its error, with the rows before it kept, and the font data whole.
    TFontDataSet again;
    TFontInfoSet cut;
    EXPECT_THROW(ReadFontView(data.data(), data.size(), info.data(), info.size() - 3, again, cut),
                 foundation::Exception);
    EXPECT_EQ(cut.Count(), 5999);
    EXPECT_EQ(again.RowCount(), 6000);
    // A font grid cut short keeps its whole rows and says so.
    TFontDataSet shortData;
    TFontInfoSet allRows;
    EXPECT_FALSE(ReadFontView(data.data(), data.size() - 1, info.data(), info.size(), shortData, allRows));
    EXPECT_EQ(shortData.RowCount(), 5999);
    EXPECT_EQ(allRows.Count(), 6000);
}
