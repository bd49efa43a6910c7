// The style attributes table: design axes and the names of axis values.
#pragma once

#include "service/fontfiles/tables.h"

#include <memory>
#include <vector>

namespace service {

struct TAxisRecord {
    uint32_t axisTag = 0;
    uint16_t axisNameID = 0, axisOrdering = 0;
};
using TAxisRecords = std::vector<TAxisRecord>;

class TAxisValueTable {
public:
    uint16_t Format = 0, AxisIndex = 0, Flags = 0, ValueNameID = 0;
    // Raw 16.16 values. The range is filled only for format 2 and LinkedValue only for format 3;
    // otherwise they stay zero.
    Fixed Value, RangeMinValue, RangeMaxValue, LinkedValue;
};

class TAxisValueTables : public std::vector<std::unique_ptr<TAxisValueTable>> {
public:
    // The returned pointer stays valid while the list grows, because each entry is its own heap
    // object; the list owns it.
    TAxisValueTable* AddAxisValueTable() {
        push_back(std::make_unique<TAxisValueTable>());
        return back().get();
    }
};

class TSFNTStatTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("STAT");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    bool Valid = true;
    // The count stated in the header. fAxisValueTables can hold fewer entries, since only formats
    // 1 to 3 add one.
    int32_t fAxisValueCount = 0;
    TAxisRecords fAxisRecords;
    TAxisValueTables fAxisValueTables;
};

} // namespace service
