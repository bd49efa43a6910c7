// The maximum profile table (maxp).
#pragma once

#include "fontengine/base/tablebase.h"

namespace fontengine {

class TGlobalMetrics;
struct TCalculatedProperties;

class TTableMaxp : public TFontTable {
public:
    explicit TTableMaxp(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableMaxp);
    // Any version reads as 1.0 afterwards; an unknown one leaves the counts as they were.
    void LoadFromStream(TStream& aStream) override;
    // Six bytes for version 0.5, 32 for 1.0; any other version raises.
    void SaveToStream(TStream& aStream) const override;
    void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
    void ExportData(const TGlobalMetrics& aGlobalMetrics, const TCalculatedProperties& aCalculatedProperties,
                    uint16_t aGlyphCount, bool aAsCFF, bool aIncludeHinting);
    using TFontTable::Assign;
    void Assign(const TTableMaxp& aTable);

    TFixedRec fVersion{0, 1};
    uint16_t fNumGlyphs = 0;
    uint16_t maxPoints = 0, maxContours = 0, maxCompositePoints = 0, maxCompositeContours = 0, maxZones = 0,
             maxTwilightPoints = 0, maxStorage = 0, maxFunctionDefs = 0, maxInstructionDefs = 0,
             maxStackElements = 0, maxSizeOfInstructions = 0, maxComponentElements = 0, maxComponentDepth = 0;

private:
    uint16_t* Counts(int aIndex);
};

} // namespace fontengine
