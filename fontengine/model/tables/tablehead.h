// The font header table (head).
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TGlobalMetrics;
class TVarInstance;
struct TCalculatedProperties;

class TTableHead : public TFontTable {
public:
    explicit TTableHead(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableHead);
    void LoadFromStream(TStream& aStream) override;
    // Forces the fixed fields (version 1.0, magic, direction hint 2, glyph data format 0) first.
    void SaveToStream(TStream& aStream) const override;
    // Leaves out the bounding box and MacStyle, which export derives per instance.
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVarInstance& aVarInstance,
                       const TCalculatedProperties& aCalculatedProperties);

    TFixedRec fVersion;
    TFixedRec fFontRevision;
    // Load and save pass it through; it is not computed here.
    uint32_t fCheckSumAdjustment = 0;
    uint32_t fMagicNumber = 0;
    uint16_t fFlags = 0;
    int16_t fGlyphDataFormat = 0;
    int16_t fFontDirectionHint = 0;
    uint16_t fUnitsPerEm = 0;
    // In font units; export rounds and clamps the calculated box into these.
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int64_t Created = 0, Modified = 0;
    uint16_t MacStyle = 0;
    uint16_t LowestRecPPEM = 0;
    // Tells readers whether loca holds short (0) or long (1) offsets, so it must match the loca
    // table written. Export does not change it.
    int16_t IndexToLocFormat = 0;
};

constexpr uint32_t cHeadMagicNumber = 0x5F0F3CF5;

} // namespace fontengine
