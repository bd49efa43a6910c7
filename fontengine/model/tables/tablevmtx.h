// The vertical metrics table (vmtx): one advance height and top side bearing per glyph.
#pragma once

#include "fontengine/model/tables/tablehmtx.h"

namespace fontengine {

struct TVmtxMetrics {
    uint16_t advanceHeight = 0;
    int16_t topSideBearing = 0;
};

class TTableVmtx : public TFontTable {
public:
    explicit TTableVmtx(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableVmtx);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;

    // Call before LoadFromStream, which sizes the list by this count; at the initial 0 a load
    // leaves the list empty.
    void InitializeNumGlyphs(uint16_t aValue) { fNumGlyphs = aValue; }
    uint16_t NumOfLongVerMetrics() const { return fNumOfLongVerMetrics; }
    void SetNumOfLongVerMetrics(uint16_t aValue) { fNumOfLongVerMetrics = aValue; }
    uint16_t GetVerticalMetricsHeight(int aIndex) const;
    int16_t GetVerticalMetricsTopSide(int aIndex) const;
    void SetVerticalMetricsHeight(int aIndex, int32_t aValue);
    void SetVerticalMetricsTopSide(int aIndex, int32_t aValue);
    // Takes the bearing first, while TVmtxMetrics stores the advance first. Both are 16-bit
    // integers, so swapped arguments would still compile.
    void AddVerticalMetrics(int16_t aTopSideBearing, uint16_t aAdvanceHeight) {
        VmtxMetricsList.push_back({aAdvanceHeight, aTopSideBearing});
    }
    void Clear() { VmtxMetricsList.clear(); }
    int Count() const { return int(VmtxMetricsList.size()); }
    // Adding, clearing or changing heights leaves the count as it was; call this afterwards if the
    // count is needed before the next save.
    void UpdateNumberOfVMetrics() {
        fNumOfLongVerMetrics = LongMetricCount(VmtxMetricsList, &TVmtxMetrics::advanceHeight);
    }

    std::vector<TVmtxMetrics> VmtxMetricsList;

private:
    TVmtxMetrics& Entry(int aIndex, const char* aOperation) const;

    // Mutable because the const SaveToStream stores the count it has just written by.
    mutable uint16_t fNumOfLongVerMetrics = 0;
    uint16_t fNumGlyphs = 0;
};

} // namespace fontengine
