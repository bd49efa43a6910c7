// A view's font grid arrives from the pipe: any bytes must give rows or a refusal, and the font
// list's packed rows must hold what the result-set reader reads from the same bytes, value for
// value (type, size and bytes), with the same verdict and the same rows kept before a fault, read in
// one go or in stretches side by side; built from that result set instead, they must hold the same;
// written out, they give the service's grid.
#include "app/fontlist/fontdata.h"

#include "foundation/serialization.h"
#include "service/db/serialization.h"
#include "service/db/virtualset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool SameValue(const app::TCell& aCell, const service::TDBField& aField) {
    if (aCell.DataType() != aField.DataType() || aCell.Size() != aField.Size()) return false;
    return aCell.Size() == 0 ||
           std::memcmp(aCell.GetBlobData(), aField.GetBlobData(), size_t(aCell.Size())) == 0;
}

bool SameSet(const app::TFontDataSet& aPacked, service::TDBResultSet& aSet) {
    if (aPacked.ColumnCount() != aSet.ColumnCount() || aPacked.RowCount() != aSet.RowCount()) return false;
    for (int c = 0; c < aSet.ColumnCount(); ++c)
        if (aPacked.GetColumnName(c) != aSet.GetColumnName(c)) return false;
    aSet.Rewind();
    service::TDBRow* row;
    for (uint32_t r = 0; aSet.FetchRow(row); ++r) {
        if (row->FieldCount() != aPacked.ColumnCount()) return false;
        for (int c = 0; c < row->FieldCount(); ++c) {
            if (!SameValue(aPacked.Cell(r, c), *row->GetFieldByIndex(c))) return false;
            // The integers read without a cell are the integer fields' values, and only theirs.
            int32_t value = 0;
            const bool integer = aPacked.IntegerAt(r, c, value);
            if (integer != (row->GetFieldByIndex(c)->DataType() == service::ddtInteger)) return false;
            if (integer && value != row->GetFieldByIndex(c)->GetAsInteger()) return false;
        }
        // Outside the row: no value.
        int32_t outside = 0;
        if (!aPacked.Cell(r, aPacked.ColumnCount()).GetIsNull() ||
            aPacked.IntegerAt(r, aPacked.ColumnCount(), outside))
            return false;
    }
    aSet.Rewind();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        app::TFontDataSet packed;
        service::TVirtualResultSet set;
        const bool packedRead = packed.DeSerialize(aData, aSize);
        const bool setRead = set.DeSerialize(aData, aSize);
        if (packedRead != setRead || !SameSet(packed, set)) std::abort();
        // Read in stretches side by side, as a large grid is: the same.
        app::TFontDataSet stretched;
        if (stretched.DeSerializeInStretches(aData, aSize, 3) != setRead || !SameSet(stretched, set))
            std::abort();
        // The rows after the head as a later part of a view's reply, appended to a set that holds
        // the same columns and no rows: the same rows and verdict, wherever the row count leaves
        // the grid its room.
        if (packed.ColumnCount() > 0) {
            foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
            const int32_t columns = reader.ReadInteger();
            const uint32_t rows = reader.ReadCardinal();
            const int64_t room = reader.Remaining() - int64_t(columns) * 6;
            if (columns > 0 && columns == packed.ColumnCount() && int64_t(rows) * columns * 2 <= room) {
                std::vector<std::string> names;
                for (int32_t i = 0; i < columns; ++i)
                    names.push_back(reader.ReadString());
                foundation::TBinarySerializer head;
                head.Write(columns);
                head.Write(uint32_t(0));
                for (const std::string& name : names)
                    head.WriteString(name);
                const std::string empty = head.AsRawByteString();
                const size_t at = size_t(reader.Position());
                app::TFontDataSet appended;
                if (!appended.DeSerialize(empty.data(), empty.size())) std::abort();
                for (const size_t stretches : {size_t(1), size_t(2)}) {
                    app::TFontDataSet part;
                    part.DeSerialize(empty.data(), empty.size());
                    if (part.AppendRows(aData + at, aSize - at, rows, stretches) != setRead ||
                        !SameSet(part, set))
                        std::abort();
                }
            }
        }
        if (!packedRead) return 0;
        auto copied = app::TFontDataSet::FromResultSet(set);
        if (!SameSet(*copied, set)) std::abort();
        // Written out, the packed rows give the grid the service writes from the same values, and
        // that grid reads back to itself.
        const std::string grid = packed.Serialize();
        if (grid != service::TStringDBResultSet::Serialize(set) || grid != copied->Serialize()) std::abort();
        app::TFontDataSet again;
        if (!again.DeSerialize(grid.data(), grid.size()) || again.Serialize() != grid) std::abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
