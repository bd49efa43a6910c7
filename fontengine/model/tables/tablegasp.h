// The grid-fitting and scan-conversion table (gasp): ranges kept in ascending size order.
#pragma once

#include "fontengine/base/tablebase.h"

#include <vector>

namespace fontengine {

class TVariationMetrics;

class TTableGasp : public TFontTable {
public:
    explicit TTableGasp(const TTag& aTableTag) : TFontTable(aTableTag) { CheckTag("gasp"); }
    FOUNDATION_CLASS(TTableGasp);
    void LoadFromStream(TStream& aStream) override;
    // Version 0 becomes 1 first when a range uses the symmetric flags.
    void SaveToStream(TStream& aStream) const override;

    // After the last range of a smaller or equal size.
    void Add(const TGaspRange& aValue);
    void AddRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior);
    const TGaspRange& Get(int aIndex) const;
    int Count() const { return int(FList.size()); }
    uint16_t Version() const { return FVersion; }
    void SetVersion(uint16_t aVersion) { FVersion = aVersion; }
    void Delete(int aIndex);
    void Clear() { FList.clear(); }
    void SetSingleGrayRange();
    void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;
    void MetricsExport(const TVariationMetrics& aVariationMetrics);

private:
    std::vector<TGaspRange> FList;
    mutable uint16_t FVersion = 0;
};

} // namespace fontengine
