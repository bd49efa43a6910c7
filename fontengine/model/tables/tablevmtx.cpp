/*
 * Reads and writes vertical metrics as records of advance and top side bearing, followed by bare
 * bearings for glyphs that repeat the last advance. Loading needs the glyph count and the number
 * of long records set beforehand, because the stream holds neither. Saving works out the long
 * count again and stores it, so a header that quotes it must take it after the save.
 */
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
    // With 3 long records and 5 glyphs this is 4 * 3 + 2 * 2 = 16 bytes. The cap on longCount
    // keeps the second term from going negative.
    const int64_t needed = 4 * int64_t(longCount) + 2 * (fNumGlyphs - longCount);
    CheckLength(aStream, needed);
    const TBigEndianBlock block(aStream, needed);
    VmtxMetricsList.resize(fNumGlyphs);
    uint16_t advance = 0;
    size_t at = 0;
    for (int i = 0; i < fNumGlyphs; ++i) {
        // Past the long records advance keeps its last value, which the remaining glyphs share.
        if (i < fNumOfLongVerMetrics) advance = block.UInt16(at), at += 2;
        VmtxMetricsList[size_t(i)] = {advance, block.Int16(at)};
        at += 2;
    }
}

void TTableVmtx::SaveToStream(TStream& aStream) const {
    const uint16_t count = LongMetricCount(VmtxMetricsList, &TVmtxMetrics::advanceHeight);
    fNumOfLongVerMetrics = count;
    TBigEndianWriter out(2 * (VmtxMetricsList.size() + count));
    for (size_t i = 0; i < VmtxMetricsList.size(); ++i) {
        if (i < count) out.UInt16(VmtxMetricsList[i].advanceHeight);
        out.Int16(VmtxMetricsList[i].topSideBearing);
    }
    out.WriteTo(aStream);
}

// The const_cast lets one bounds check serve the getters and the setters.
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
