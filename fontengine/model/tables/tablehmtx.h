// The horizontal metrics table (hmtx): one advance and side bearing per glyph.
#pragma once

#include "fontengine/base/tablebase.h"

#include <vector>

namespace fontengine {

struct THmtxMetrics {
    uint16_t advanceWidth = 0;
    int16_t leftSideBearing = 0;
};

// Counts the long metrics a list needs: the trailing run of equal advances is stored once, and a
// list of two or more entries keeps at least two.
template <class M, class A> uint16_t LongMetricCount(const std::vector<M>& aList, A aAdvance) {
    size_t count = aList.size();
    if (count < 2) return uint16_t(count);
    size_t at = count - 1;
    while (at > 1 && aList[at - 1].*aAdvance == aList[count - 1].*aAdvance)
        --at;
    return uint16_t(at + 1);
}

class TTableHmtx : public TFontTable {
public:
    explicit TTableHmtx(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableHmtx);
    // Needs the glyph count (maxp) and the long-metric count (hhea) first.
    void LoadFromStream(TStream& aStream) override;
    // Stores the long-metric count that UpdateNumberOfHMetrics gives.
    void SaveToStream(TStream& aStream) const override;

    void InitializeNumGlyphs(uint16_t aValue) { fNumGlyphs = aValue; }
    uint16_t NumGlyphs() const { return fNumGlyphs; }
    uint16_t numberOfHMetrics() const { return FnumberOfHMetrics; }
    void SetNumberOfHMetrics(uint16_t aValue) { FnumberOfHMetrics = aValue; }
    bool AllowRepeatLastWidth() const { return fAllowRepeatLastWidth; }

    uint16_t GetHorizontalMetricsWidth(int aIndex) const;
    int16_t GetHorizontalMetricsLeftSide(int aIndex) const;
    void SetHorizontalMetricsWidth(int aIndex, int32_t aValue);
    void SetHorizontalMetricsLeftSide(int aIndex, int32_t aValue);
    void Add(const THmtxMetrics& aMetrics) { HmtxMetricsList.push_back(aMetrics); }
    void AddHorizontalMetrics(int16_t aLeftSideBearing, uint16_t aAdvanceWidth) {
        HmtxMetricsList.push_back({aAdvanceWidth, aLeftSideBearing});
    }
    void Insert(int aGlyphIndex);
    void Delete(int aGlyphIndex);
    void Swap(int aIndex1, int aIndex2);
    void Clear() { HmtxMetricsList.clear(); }
    int Count() const { return int(HmtxMetricsList.size()); }
    void UpdateNumberOfHMetrics() {
        FnumberOfHMetrics = LongMetricCount(HmtxMetricsList, &THmtxMetrics::advanceWidth);
    }
    int32_t CalculatedAvgCharWidthVersion012() const;
    int32_t CalculatedAvgCharWidthVersion3() const;

    std::vector<THmtxMetrics> HmtxMetricsList;

private:
    const THmtxMetrics& Entry(int aIndex, const char* aOperation) const;

    mutable uint16_t FnumberOfHMetrics = 0;
    uint16_t fNumGlyphs = 0;
    bool fAllowRepeatLastWidth = true;
};

} // namespace fontengine
