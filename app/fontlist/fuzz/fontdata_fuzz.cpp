// A view's font grid arrives from the pipe: any bytes must give rows or a refusal, and the font
// list's packed rows must hold what the result-set reader reads from the same bytes, value for
// value (type, size and bytes), with the same verdict and the same rows kept before a fault, read in
// one go or in stretches side by side; built from that result set instead, they must hold the same;
// written out, they give the service's grid.
#include "app/fontlist/fontdata.h"

#include "service/db/serialization.h"
#include "service/db/virtualset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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
