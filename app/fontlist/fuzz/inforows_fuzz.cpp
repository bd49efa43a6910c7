// Info rows and the font data grid arrive from the pipe: any bytes must give rows or an error.
#include "app/fontlist/dbresultset.h"
#include "app/fontlist/nodedata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        app::TFontInfoSet set;
        set.DeSerialize(aData, uint32_t(aSize));
    } catch (const foundation::Exception&) {
    }
    try {
        app::TDBResultSet grid;
        grid.DeSerialize(aData, aSize);
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 0; c < grid.Row(r).FieldCount(); ++c)
                grid.Row(r).GetFieldByIndex(c)->GetAsWideString();
    } catch (const foundation::Exception&) {
    }
    return 0;
}
