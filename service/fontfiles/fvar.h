// The font variations table: design axes and named instances.
#pragma once

#include "service/fontfiles/tables.h"

#include <vector>

namespace service {

// One design axis; the three values are in the axis's own units, such as 400 for a regular weight.
struct TVariationAxisRecord {
    uint32_t axisTag = 0;
    Fixed minValue, defaultValue, maxValue;
    uint16_t flags = 0, axisNameID = 0;
};
using TVariationAxisRecords = std::vector<TVariationAxisRecord>;
using TCoordinates = std::vector<Fixed>;

struct TInstanceRecord {
    uint16_t subfamilyNameID = 0, flags = 0;
    // One value per axis, in the order of VariationAxisRecords.
    TCoordinates coordinates;
    uint16_t postScriptNameID = 0;
};

class TSFNTFvarTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("fvar");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    // Cleared when a wght axis goes below 1 or above 1000; the load goes on and its return value
    // does not show it.
    bool Valid = true;
    std::vector<TInstanceRecord> vInstanceRecords;
    int32_t fInstanceRecordCount = 0;
    TVariationAxisRecords VariationAxisRecords;
    int32_t fVariationAxisRecordCount = 0;
};

} // namespace service
