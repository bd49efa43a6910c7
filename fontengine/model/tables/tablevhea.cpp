/*
 * Reads and writes the 36 bytes of the vertical header field by field, and exchanges its metrics
 * with the variation code. VariationMetricsImport copies out the six values that can vary, and
 * MetricsExport puts them back together with the extremes calculated from the glyphs. Loading and
 * saving must keep the same field order, since no field is labelled in the data.
 */
#include "fontengine/model/tables/tablevhea.h"

#include "fontengine/variations/varbasedatatypes.h"

namespace fontengine {

TTableVhea::TTableVhea(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("vhea");
}

// Reads from the current position and without a version check; the reserved fields are kept so
// that saving returns them as they were read.
void TTableVhea::LoadFromStream(TStream& aStream) {
    FTableVersionNumber = ReadFixed(aStream);
    VertTypoAscender = ReadInt16BE(aStream);
    VertTypoDescender = ReadInt16BE(aStream);
    VertTypoLineGap = ReadInt16BE(aStream);
    advanceHeightMax = ReadUInt16BE(aStream);
    minTopSideBearing = ReadInt16BE(aStream);
    minBottomSideBearing = ReadInt16BE(aStream);
    yMaxExtent = ReadInt16BE(aStream);
    CaretSlopeRise = ReadInt16BE(aStream);
    CaretSlopeRun = ReadInt16BE(aStream);
    CaretOffset = ReadInt16BE(aStream);
    FReserved1 = ReadInt16BE(aStream);
    FReserved2 = ReadInt16BE(aStream);
    FReserved3 = ReadInt16BE(aStream);
    FReserved4 = ReadInt16BE(aStream);
    FMetricDataFormat = ReadInt16BE(aStream);
    NumOfLongVerMetrics = ReadUInt16BE(aStream);
}

void TTableVhea::SaveToStream(TStream& aStream) const {
    WriteFixed(aStream, FTableVersionNumber);
    // The signed fields are written in runs, broken where an unsigned one stands between them. The
    // order inside the braces is the order in the file, so it cannot be rearranged.
    for (int16_t v : {VertTypoAscender, VertTypoDescender, VertTypoLineGap})
        WriteInt16BE(aStream, v);
    WriteUInt16BE(aStream, advanceHeightMax);
    for (int16_t v : {minTopSideBearing, minBottomSideBearing, yMaxExtent, CaretSlopeRise, CaretSlopeRun,
                      CaretOffset, FReserved1, FReserved2, FReserved3, FReserved4, FMetricDataFormat})
        WriteInt16BE(aStream, v);
    WriteUInt16BE(aStream, NumOfLongVerMetrics);
}

void TTableVhea::VariationMetricsImport(TVariationMetrics& aMetrics) const {
    aMetrics.f_vasc = VertTypoAscender;
    aMetrics.f_vdsc = VertTypoDescender;
    aMetrics.f_vlgp = VertTypoLineGap;
    aMetrics.f_vcrs = CaretSlopeRise;
    aMetrics.f_vcrn = CaretSlopeRun;
    aMetrics.f_vcof = CaretOffset;
}

// Leaves the version, the reserved fields, the data format and NumOfLongVerMetrics as they are;
// the last must match the vertical metrics by the time the table is saved.
void TTableVhea::MetricsExport(const TVariationMetrics& aVariationMetrics,
                               const TCalculatedProperties& aCalculatedProperties) {
    // These six are narrowed by a plain cast, so they have to fit 16 signed bits already.
    VertTypoAscender = int16_t(aVariationMetrics.f_vasc);
    VertTypoDescender = int16_t(aVariationMetrics.f_vdsc);
    VertTypoLineGap = int16_t(aVariationMetrics.f_vlgp);
    CaretSlopeRise = int16_t(aVariationMetrics.f_vcrs);
    CaretSlopeRun = int16_t(aVariationMetrics.f_vcrn);
    CaretOffset = int16_t(aVariationMetrics.f_vcof);
    // The calculated extremes pass through a clamp before the cast. The advance uses the unsigned
    // one because its field is unsigned; the bearings and the extent can be negative.
    advanceHeightMax = uint16_t(ClampToUInt16(aCalculatedProperties.AdvanceHeightMax));
    minTopSideBearing = int16_t(ClampToInt16(aCalculatedProperties.MinTopSideBearing));
    minBottomSideBearing = int16_t(ClampToInt16(aCalculatedProperties.MinBottomSideBearing));
    yMaxExtent = int16_t(ClampToInt16(aCalculatedProperties.MaxYExtent));
}

} // namespace fontengine
