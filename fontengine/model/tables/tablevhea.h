// The vertical header table (vhea).
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TVariationMetrics;
struct TCalculatedProperties;

class TTableVhea : public TFontTable {
public:
    explicit TTableVhea(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableVhea);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    // Const, so it can only read this table and fill aMetrics. MetricsExport goes the other way:
    // its sources are const and the table is what changes.
    void VariationMetricsImport(TVariationMetrics& aMetrics) const;
    void MetricsExport(const TVariationMetrics& aVariationMetrics,
                       const TCalculatedProperties& aCalculatedProperties);

    TFixedRec FTableVersionNumber = TFixedRec::FromValue(0x00011000);
    int16_t VertTypoAscender = 1854, VertTypoDescender = -434, VertTypoLineGap = 67;
    uint16_t advanceHeightMax = 0;
    int16_t minTopSideBearing = 0, minBottomSideBearing = 0, yMaxExtent = 0;
    int16_t CaretSlopeRise = 1, CaretSlopeRun = 0, CaretOffset = 0;
    int16_t FReserved1 = 0, FReserved2 = 0, FReserved3 = 0, FReserved4 = 0, FMetricDataFormat = 0;
    // How many vmtx records carry their own advance. The vmtx stream does not hold this number, so
    // it has to reach TTableVmtx before that table loads.
    uint16_t NumOfLongVerMetrics = 0;
};

} // namespace fontengine
