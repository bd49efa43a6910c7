#include "app/fontlist/columns.h"
#include "app/fontlist/fontdata.h"
#include "app/fontlist/tests/fixtureview.h"

#include "foundation/serialization.h"
#include "service/db/virtualset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// A grid of every kind over many rows, large enough to be read in stretches side by side: texts
// of every short length and longer ones, repeated and not, as neighbouring rows have them.
std::string LargeGrid(uint32_t aRows) {
    foundation::TBinarySerializer w;
    w.Write(int32_t(9));
    w.Write(aRows);
    for (const char* name : {"int", "int64", "bool", "short", "family", "full", "null", "float", "sample"})
        w.WriteString(name);
    for (uint32_t i = 0; i < aRows; ++i) {
        w.Write(int32_t(i) - 5);
        w.Write((int64_t(i) << 33) + 7);
        w.Write(i % 3 == 0);
        w.WriteString(std::string(i % 4, 'x'));
        w.WriteString("Family " + std::to_string(i / 5));
        w.WriteString("Font " + std::to_string(i) + " Généré " + std::string(i % 17, 'w'));
        w.WriteNull();
        w.Write(double(i) / 7);
        w.WriteString(i % 2 ? "The quick brown fox" : "Zwölf Boxkämpfer");
    }
    return w.AsRawByteString();
}

// Every value of the packed rows is the result-set reader's, and so is the count of rows kept.
::testing::AssertionResult SameAsTheResultSetReader(const std::string& aGrid) {
    TFontDataSet packed;
    service::TVirtualResultSet set;
    const bool packedRead = packed.DeSerialize(aGrid.data(), aGrid.size());
    const bool setRead = set.DeSerialize(aGrid.data(), aGrid.size());
    if (packedRead != setRead)
        return ::testing::AssertionFailure() << "read " << packedRead << ", the result set " << setRead;
    if (packed.RowCount() != set.RowCount())
        return ::testing::AssertionFailure()
               << packed.RowCount() << " rows, the result set " << set.RowCount();
    service::TDBRow* row;
    for (uint32_t r = 0; set.FetchRow(row); ++r)
        for (int c = 0; c < row->FieldCount(); ++c) {
            const TCell cell = packed.Cell(r, c);
            const service::TDBField& field = *row->GetFieldByIndex(c);
            if (cell.DataType() != field.DataType() || cell.Size() != field.Size() ||
                (cell.Size() > 0 &&
                 std::memcmp(cell.GetBlobData(), field.GetBlobData(), size_t(cell.Size())) != 0))
                return ::testing::AssertionFailure() << "row " << r << " column " << c << " differs";
        }
    return ::testing::AssertionSuccess() << packed.RowCount() << " rows";
}

std::vector<std::string> GridPartsOf(const std::string& aGrid, size_t aHead,
                                     const std::vector<uint32_t>& aRows) {
    return app::testing::GridParts(aGrid, aHead, 9, aRows);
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

// The sort keys read every value as a number straight from the packed column: a float rounds
// half away from zero, anything out of range or not a number is 0, an Int64 pins to its side's end.
TEST(FontData, NumbersReadFromThePackedColumnsAreTheCellsNumbers) {
    struct TCase {
        std::function<void(foundation::TBinarySerializer&)> Write;
        int32_t Number;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TCase> cases = {
        {[](auto& w) { w.Write(int32_t(-7)); }, -7},
        {[](auto& w) { w.Write(true); }, 1},
        {[](auto& w) { w.Write(1.5); }, 2},
        {[](auto& w) { w.Write(-2.5); }, -3},
        {[](auto& w) { w.Write(1700000000.4); }, 1700000000},
        {[](auto& w) { w.Write(2147483647.0); }, 0},
        {[](auto& w) { w.Write(-1e10); }, 0},
        {[&](auto& w) { w.Write(nan); }, 0},
        {[](auto& w) { w.Write(int64_t(1) << 40); }, std::numeric_limits<int32_t>::max()},
        {[](auto& w) { w.Write(-(int64_t(1) << 40)); }, std::numeric_limits<int32_t>::min()},
        {[](auto& w) { w.WriteString("12"); }, 0},
        {[](auto& w) { w.WriteString("a longer text"); }, 0},
        {[](auto& w) { w.WriteNull(); }, 0},
    };
    foundation::TBinarySerializer w;
    w.Write(int32_t(1));
    w.Write(uint32_t(cases.size()));
    w.WriteString("value");
    for (const TCase& c : cases)
        c.Write(w);
    const std::string grid = w.AsRawByteString();
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(grid.data(), grid.size()));
    ASSERT_EQ(packed.RowCount(), int(cases.size()));
    for (uint32_t r = 0; r < cases.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(packed.NumberAt(r, 0), cases[r].Number);
        EXPECT_EQ(ColumnInt(packed.Row(r), 0), cases[r].Number);
    }
    EXPECT_EQ(packed.NumberAt(0, 1), 0);
    EXPECT_EQ(packed.NumberAt(0, -1), 0);
    EXPECT_EQ(packed.NumberAt(uint32_t(cases.size()), 0), 0);
}

// Repeated names are kept once, and a large view's rows take a fraction of the grid.
TEST(FontData, RowsTakeLessThanTheGridAndShareRepeatedTexts) {
    foundation::TBinarySerializer w;
    constexpr uint32_t kRows = 2000;
    w.Write(int32_t(4));
    w.Write(kRows);
    for (const char* name : {"font_id", "fullfontname", "family", "style"})
        w.WriteString(name);
    const char* const styles[] = {"Regular", "Bold", "Italic", "Bold Italic", "Light"};
    for (uint32_t i = 0; i < kRows; ++i) {
        w.Write(int32_t(i));
        w.WriteString("Generated Font " + std::to_string(i));
        w.WriteString("Generated Family " + std::to_string(i / 4));
        w.WriteString(styles[i < 1000 ? i % 4 : i % 5]);
    }
    const std::string grid = w.AsRawByteString();
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(grid.data(), grid.size()));
    EXPECT_EQ(packed.Cell(1, 2).GetBlobData(), packed.Cell(2, 2).GetBlobData()) << "one family, one copy";
    EXPECT_NE(packed.Cell(3, 2).GetBlobData(), packed.Cell(4, 2).GetBlobData());
    EXPECT_EQ(packed.Cell(4, 2).GetAsWideString(), "Generated Family 1");
    // Styles taken from a few: each of the last four texts of a column is stored once.
    EXPECT_EQ(packed.Cell(0, 3).GetBlobData(), packed.Cell(996, 3).GetBlobData()) << "Regular, one copy";
    EXPECT_EQ(packed.Cell(3, 3).GetBlobData(), packed.Cell(999, 3).GetBlobData());
    EXPECT_EQ(packed.Cell(1997, 3).GetAsWideString(), "Italic");
    EXPECT_NE(packed.Cell(1000, 3).GetBlobData(), packed.Cell(1005, 3).GetBlobData())
        << "five styles in turn: each one's text is gone from the last four when it comes again";
    EXPECT_EQ(packed.Cell(1005, 3).GetAsWideString(), "Regular");
    EXPECT_LT(packed.Footprint(), grid.size());
}

// A column whose values share one kind keeps it once, not a byte per value, and a row is no object
// of its own; a column that turns
// to another kind in a later part, or in the middle of a part, keeps each row's own, in the set and
// in its copy.
TEST(FontData, AColumnOfOneKindKeepsItOnceAndAMixedOneEachRows) {
    constexpr uint32_t kRows = 3000;
    auto grid = [](uint32_t aRows, uint32_t aOtherFrom) {
        foundation::TBinarySerializer w;
        w.Write(int32_t(3));
        w.Write(aRows);
        for (const char* name : {"id", "flag", "turns"})
            w.WriteString(name);
        for (uint32_t i = 0; i < aRows; ++i) {
            w.Write(int32_t(i));
            w.Write(i % 2 == 0);
            if (i < aOtherFrom)
                w.Write(int32_t(i * 3));
            else if (i % 2)
                w.WriteNull();
            else
                w.WriteString("text " + std::to_string(i));
        }
        return w.AsRawByteString();
    };
    const std::string uniform = grid(kRows, kRows);
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(uniform.data(), uniform.size()));
    EXPECT_LE(packed.Footprint(), size_t(kRows) * 3 * 4 + 64) << "no byte per value for its kind, no object per row";
    const std::string turning = grid(kRows, 2500);
    const size_t head = grid(0, 0).size();
    const std::vector<uint32_t> rows = {1000, 1000, 1000};
    const std::vector<std::string> parts = app::testing::GridParts(turning, head, 3, rows);
    TFontDataSet joined, read;
    ASSERT_TRUE(joined.DeSerialize(turning.data(), turning.size()));
    ASSERT_TRUE(read.DeSerialize(parts[0].data(), parts[0].size()));
    for (size_t k = 1; k < parts.size(); ++k)
        ASSERT_TRUE(read.AppendRows(parts[k].data(), parts[k].size(), rows[k], 2));
    const std::unique_ptr<TFontDataSet> copy = read.Copy();
    for (const TFontDataSet* set : {&joined, &read, copy.get()}) {
        ASSERT_EQ(set->RowCount(), int(kRows));
        EXPECT_EQ(set->Cell(2499, 2).DataType(), service::ddtInteger);
        EXPECT_EQ(set->Cell(2499, 2).GetAsInteger(), 7497);
        EXPECT_EQ(set->Cell(2500, 2).GetAsWideString(), "text 2500");
        EXPECT_TRUE(set->Cell(2501, 2).GetIsNull());
        EXPECT_EQ(set->Cell(2999, 1).GetAsBool(), false);
        EXPECT_EQ(set->NumberAt(1000, 2), 3000);
        EXPECT_EQ(set->Serialize(), turning);
    }
    EXPECT_TRUE(read.SameValues(joined));
    EXPECT_TRUE(copy->SameValues(joined));
    // Another kind in the column, at the same rows, is another set.
    const std::string other = grid(kRows, 2501);
    TFontDataSet differs;
    ASSERT_TRUE(differs.DeSerialize(other.data(), other.size()));
    EXPECT_FALSE(differs.SameValues(joined));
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

// A large grid is read in stretches side by side, each started where a walk of the grid finds its
// first row: whole, cut short or damaged in any stretch (the walk meeting the fault, or a stretch
// that runs already), it gives the result-set reader's values and rows.
TEST(FontData, ALargeGridReadInStretchesIsTheResultSetReadersWhereverItIsCutOrDamaged) {
    const std::string grid = LargeGrid(12000);
    ASSERT_GE(grid.size(), size_t(1) << 20) << "large enough to be read in stretches";
    EXPECT_TRUE(SameAsTheResultSetReader(grid));
    TFontDataSet packed;
    ASSERT_TRUE(packed.DeSerialize(grid.data(), grid.size()));
    EXPECT_EQ(packed.Cell(11999, 5).GetAsWideString(), "Font 11999 Généré " + std::string(11999 % 17, 'w'));
    EXPECT_EQ(packed.Cell(11998, 4).GetBlobData(), packed.Cell(11997, 4).GetBlobData())
        << "one family, one copy";
    for (const double at : {0.001, 0.2, 0.26, 0.5, 0.51, 0.74, 0.76, 0.999}) {
        SCOPED_TRACE(at);
        const size_t place = size_t(double(grid.size()) * at);
        EXPECT_TRUE(SameAsTheResultSetReader(grid.substr(0, place)));
        for (const char damage : {'\xff', 'U', '0', '|'}) {
            std::string damaged = grid;
            damaged[place] = damage;
            EXPECT_TRUE(SameAsTheResultSetReader(damaged)) << "byte " << int(damage);
        }
    }
    // A set read again holds the new grid's rows only.
    const std::string small = LargeGrid(3);
    ASSERT_TRUE(packed.DeSerialize(small.data(), small.size()));
    EXPECT_EQ(packed.RowCount(), 3);
    EXPECT_EQ(packed.Cell(2, 4).GetAsWideString(), "Family 0");
}

// A large view comes in parts: its rows read part by part are the joined grid's, however many
// stretches each part is read in, and a part cut short or damaged stops the rows where a read of
// the joined grid stops.
TEST(FontData, AGridReadPartByPartIsTheJoinedGridsWhereverAPartIsCutOrDamaged) {
    const std::string grid = LargeGrid(3000);
    const size_t head = LargeGrid(0).size();
    const std::vector<uint32_t> rows = {1, 700, 1299, 1000};
    const std::vector<std::string> parts = GridPartsOf(grid, head, rows);
    auto readParts = [&](const std::vector<std::string>& aParts, size_t aStretches, TFontDataSet& aInto) {
        bool whole = aInto.DeSerialize(aParts[0].data(), aParts[0].size());
        for (size_t k = 1; whole && k < aParts.size(); ++k)
            whole = aInto.AppendRows(aParts[k].data(), aParts[k].size(), rows[k], aStretches);
        return whole;
    };
    TFontDataSet joined;
    ASSERT_TRUE(joined.DeSerialize(grid.data(), grid.size()));
    for (const size_t stretches : {size_t(1), size_t(3), size_t(0)}) {
        SCOPED_TRACE(stretches);
        TFontDataSet packed;
        ASSERT_TRUE(readParts(parts, stretches, packed));
        EXPECT_EQ(packed.RowCount(), 3000);
        EXPECT_TRUE(packed.SameValues(joined));
        EXPECT_EQ(packed.Serialize(), joined.Serialize());
    }
    // Damaged or cut in the third part, here and there: the rows before the fault, as the joined
    // grid's reader keeps them.
    for (const double at : {0.0, 0.3, 0.77, 0.999}) {
        for (const char damage : {'\xff', 'U', '|', '\0'}) {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(int(damage)));
            std::vector<std::string> damaged = parts;
            const size_t place = size_t(double(damaged[2].size() - 1) * at);
            damaged[2][place] = damage;
            std::string whole = damaged[0];
            whole.replace(0, head, grid.substr(0, head));
            for (size_t k = 1; k < damaged.size(); ++k)
                whole += damaged[k];
            TFontDataSet expected, packed;
            const bool expectedWhole = expected.DeSerialize(whole.data(), whole.size());
            EXPECT_EQ(readParts(damaged, 3, packed), expectedWhole);
            EXPECT_EQ(packed.RowCount(), expected.RowCount());
            EXPECT_TRUE(packed.SameValues(expected));
        }
        std::vector<std::string> cut = parts;
        cut[2].resize(size_t(double(cut[2].size()) * at));
        TFontDataSet packed;
        EXPECT_FALSE(readParts(cut, 1, packed));
        EXPECT_LT(packed.RowCount(), 2000);
        EXPECT_GE(packed.RowCount(), 701 + int(1299 * at) - 1);
    }
}

// The stretches of a large grid are placed side by side: each thread finds its first row from its
// share of the bytes, and every place is the walk's, over rows whose texts hold letters and
// separators as values do; a grid damaged in a stretch, or too few rows, gives no places (the
// stretch runner then walks the grid).
TEST(FontData, StretchesPlacedSideBySideStartAtTheWalksRows) {
    constexpr uint32_t kRows = 3000;
    foundation::TBinarySerializer w;
    std::vector<size_t> rowAt{0};
    for (uint32_t r = 0; r < kRows; ++r) {
        w.Write(int32_t(r));
        w.WriteString(std::string(r % 7, 'i') + "|W|0|i");
        if (r % 5 == 0)
            w.WriteNull();
        else
            w.Write(int32_t(r * 31));
        w.WriteString(r % 3 ? "i" : "");
        rowAt.push_back(w.AsRawByteString().size());
    }
    const std::string grid = w.AsRawByteString();
    const auto* bytes = reinterpret_cast<const uint8_t*>(grid.data());
    for (const size_t count : {2, 3, 4, 7}) {
        SCOPED_TRACE(count);
        const auto placed = PlaceGridStretches(bytes, grid.size(), 0, kRows, 4, count, 64);
        ASSERT_EQ(placed.size(), count);
        uint32_t next = 0;
        for (const TGridStretch& s : placed) {
            EXPECT_EQ(s.FirstRow, next);
            EXPECT_EQ(s.Pos, rowAt[s.FirstRow]);
            EXPECT_GT(s.Rows, 0u);
            next += s.Rows;
        }
        EXPECT_EQ(next, kRows);
    }
    std::string damaged = grid;
    damaged[rowAt[2000]] = '\xff';
    EXPECT_TRUE(PlaceGridStretches(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), 0, kRows,
                                   4, 4, 64)
                    .empty());
    EXPECT_TRUE(PlaceGridStretches(bytes, grid.size(), 0, kRows, 4, 4, kRows / 3).empty());
    // A header that claims fewer rows than the bytes hold: the places stay within them.
    EXPECT_TRUE(PlaceGridStretches(bytes, grid.size(), 0, kRows / 2, 4, 4, 64).empty());
}

// The stretch runner both grid readers share: every row read once, in order, each stretch started
// at its first row; a walk stopped at a value the read takes leaves the rest to one stretch from
// where the read ended, one stopped where the read stops leaves it unread, and a read that ends
// elsewhere than the walk gives no stretches (the caller reads in one go).
TEST(FontData, TheStretchRunnerCoversEveryRowOnceWhereverTheWalkStops) {
    constexpr uint32_t kRows = 60;
    foundation::TBinarySerializer w;
    std::vector<size_t> rowAt{0};
    for (uint32_t r = 0; r < kRows; ++r) {
        w.Write(int32_t(r));
        w.WriteString(std::string(r % 5, 'a'));
        rowAt.push_back(w.AsRawByteString().size());
    }
    const std::string grid = w.AsRawByteString();
    struct TCase {
        size_t Count;
        int DamagedRow; // a byte the walk refuses in this row's first value, or -1
        bool ReadStops; // the read stops at the damage too
        int WrongEnd;   // a stretch whose read reports an end off by one, or -1
    };
    for (const TCase c : {TCase{1, -1, false, -1},
                          {3, -1, false, -1},
                          {7, -1, false, -1},
                          {kRows + 5, -1, false, -1},
                          {4, 5, false, -1},
                          {4, 35, false, -1},
                          {4, 59, false, -1},
                          {4, 35, true, -1},
                          {4, -1, false, 1},
                          {4, 35, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.Count << " stretches, damage " << c.DamagedRow << ", stops "
                                          << c.ReadStops << ", wrong end " << c.WrongEnd);
        std::string bytes = grid;
        if (c.DamagedRow >= 0) bytes[rowAt[size_t(c.DamagedRow)]] = '\xff';
        std::vector<int> readRows(kRows, 0);
        std::mutex lock;
        const auto placed = ReadGridInStretches(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, kRows, 2, c.Count,
            [&](size_t k, const TGridStretch& s) -> size_t {
                EXPECT_LE(k, c.Count);
                EXPECT_EQ(s.Pos, rowAt[s.FirstRow]) << "stretch " << k;
                const uint32_t end = s.FirstRow + s.Rows;
                const bool stops = c.ReadStops && c.DamagedRow >= int(s.FirstRow) && c.DamagedRow < int(end);
                const uint32_t last = stops ? uint32_t(c.DamagedRow) : end;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    for (uint32_t r = s.FirstRow; r < last; ++r)
                        ++readRows[r];
                }
                if (stops) return kStretchStoppedShort;
                return rowAt[end] + (int(k) == c.WrongEnd ? 1 : 0);
            });
        if (c.WrongEnd >= 0) {
            EXPECT_TRUE(placed.empty());
            continue;
        }
        ASSERT_FALSE(placed.empty());
        uint32_t next = 0;
        for (const TGridStretch& s : placed) {
            EXPECT_EQ(s.FirstRow, next);
            next += s.Rows;
        }
        const uint32_t reached = c.ReadStops ? uint32_t(c.DamagedRow) : kRows;
        for (uint32_t r = 0; r < kRows; ++r)
            EXPECT_EQ(readRows[r], r < reached ? 1 : 0) << "row " << r;
        if (!c.ReadStops) {
            EXPECT_EQ(next, kRows);
        }
    }
}
