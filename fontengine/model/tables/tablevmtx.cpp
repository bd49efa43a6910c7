#include "fontengine/model/tables/tablevmtx.h"

namespace fontengine {

TTableVmtx::TTableVmtx(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("vmtx");
}

void TTableVmtx::LoadFromStream(TStream& aStream) {
    VmtxMetricsList.clear();
    if (fNumOfLongVerMetrics == 0 && fNumGlyphs > 0)
        RaiseFontException("vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!");
    if (fNumGlyphs == 0) return;
    int longCount = std::min<int>(fNumOfLongVerMetrics, fNumGlyphs);
    CheckLength(aStream, 4 * longCount + 2 * (fNumGlyphs - longCount));
    VmtxMetricsList.resize(fNumGlyphs);
    uint16_t advance = 0;
    for (int i = 0; i < fNumGlyphs; ++i) {
        if (i < fNumOfLongVerMetrics) advance = ReadUInt16BE(aStream);
        VmtxMetricsList[size_t(i)] = {advance, ReadInt16BE(aStream)};
    }
}

void TTableVmtx::SaveToStream(TStream& aStream) const {
    const uint16_t count = LongMetricCount(VmtxMetricsList, &TVmtxMetrics::advanceHeight);
    fNumOfLongVerMetrics = count;
    for (size_t i = 0; i < VmtxMetricsList.size(); ++i) {
        if (i < count) WriteUInt16BE(aStream, VmtxMetricsList[i].advanceHeight);
        WriteInt16BE(aStream, VmtxMetricsList[i].topSideBearing);
    }
}

TVmtxMetrics& TTableVmtx::Entry(int aIndex, const char* aOperation) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseFontException(aOperation);
    return const_cast<TVmtxMetrics&>(VmtxMetricsList[size_t(aIndex)]);
}

uint16_t TTableVmtx::GetVerticalMetricsHeight(int aIndex) const {
    return Entry(aIndex, "GetVerticalMetricsHeight").advanceHeight;
}

int16_t TTableVmtx::GetVerticalMetricsTopSide(int aIndex) const {
    return Entry(aIndex, "GetVerticalMetricsTopSide").topSideBearing;
}

void TTableVmtx::SetVerticalMetricsHeight(int aIndex, int32_t aValue) {
    Entry(aIndex, "SetVerticalMetricsHeight").advanceHeight = uint16_t(aValue < 0 ? 0 : aValue);
}

void TTableVmtx::SetVerticalMetricsTopSide(int aIndex, int32_t aValue) {
    Entry(aIndex, "SetVerticalMetricsTopSide").topSideBearing = int16_t(aValue);
}

} // namespace fontengine
