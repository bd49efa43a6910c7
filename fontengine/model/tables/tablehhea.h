// The horizontal header table (hhea).
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TGlobalMetrics;
class TVariationMetrics;
class TMetricsExtended;
struct TCalculatedProperties;

class TTableHhea : public TFontTable {
public:
    explicit TTableHhea(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableHhea);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    void VariationMetricsImport(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsExtended) const;
    // The caller supplies the long-metric count, since it depends on the hmtx list and not on the
    // metrics passed here.
    void MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                       const TMetricsExtended& aMetricsExtended,
                       const TCalculatedProperties& aCalculatedProperties, uint16_t aNumberOfHMetrics);

    TFixedRec fVersion{0, 1};
    int16_t Ascender = 1854, Descender = -434, LineGap = 67;
    uint16_t AdvanceWidthMax = 0;
    int16_t MinLeftSideBearing = 0, MinRightSideBearing = 0, xMaxExtent = 0;
    // A rise of 1 with a run of 0 describes an upright caret.
    int16_t CaretSlopeRise = 1, CaretSlopeRun = 0, CaretOffset = 0;
    // Loaded values survive a save; export sets them to zero.
    int16_t FReserved1 = 0, FReserved2 = 0, FReserved3 = 0, FReserved4 = 0, FMetricDataFormat = 0;
    // TTableHmtx needs this number before it can load.
    uint16_t NumberOfHMetrics = 0;
};

} // namespace fontengine
