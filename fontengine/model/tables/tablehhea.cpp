/*
 * Carries the line spacing, caret slope and horizontal extremes of the font between the stream and
 * the variation model. Import passes on only the values that can vary independently, the line
 * spacing and the caret. Export takes those back and fills the extremes from properties calculated
 * for the instance. The long-metric count kept here is what a reader needs to find its way through
 * hmtx.
 */
#include "fontengine/model/tables/tablehhea.h"

#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/varbasedatatypes.h"

namespace fontengine {

TTableHhea::TTableHhea(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("hhea");
}

void TTableHhea::LoadFromStream(TStream& aStream) {
    fVersion = ReadFixed(aStream);
    Ascender = ReadInt16BE(aStream);
    Descender = ReadInt16BE(aStream);
    LineGap = ReadInt16BE(aStream);
    // Read unsigned, as is the metric count below: a width of 40000 would otherwise turn into
    // -25536.
    AdvanceWidthMax = ReadUInt16BE(aStream);
    MinLeftSideBearing = ReadInt16BE(aStream);
    MinRightSideBearing = ReadInt16BE(aStream);
    xMaxExtent = ReadInt16BE(aStream);
    CaretSlopeRise = ReadInt16BE(aStream);
    CaretSlopeRun = ReadInt16BE(aStream);
    CaretOffset = ReadInt16BE(aStream);
    FReserved1 = ReadInt16BE(aStream);
    FReserved2 = ReadInt16BE(aStream);
    FReserved3 = ReadInt16BE(aStream);
    FReserved4 = ReadInt16BE(aStream);
    FMetricDataFormat = ReadInt16BE(aStream);
    NumberOfHMetrics = ReadUInt16BE(aStream);
}

void TTableHhea::SaveToStream(TStream& aStream) const {
    WriteFixed(aStream, fVersion);
    // The signed fields are written in two groups because the unsigned width sits between them,
    // and a braced list cannot mix the two types. The order must stay that of LoadFromStream, 36
    // bytes in all.
    for (int16_t v : {Ascender, Descender, LineGap})
        WriteInt16BE(aStream, v);
    WriteUInt16BE(aStream, AdvanceWidthMax);
    for (int16_t v : {MinLeftSideBearing, MinRightSideBearing, xMaxExtent, CaretSlopeRise, CaretSlopeRun,
                      CaretOffset, FReserved1, FReserved2, FReserved3, FReserved4, FMetricDataFormat})
        WriteInt16BE(aStream, v);
    WriteUInt16BE(aStream, NumberOfHMetrics);
}

void TTableHhea::VariationMetricsImport(TVariationMetrics& aMetrics,
                                        TMetricsExtended& aMetricsExtended) const {
    // Line spacing goes to the extended metrics, the caret values to the variation metrics; export
    // reads them from the same two places.
    aMetricsExtended.fAscender = Ascender;
    aMetricsExtended.fDescender = Descender;
    aMetricsExtended.fLineGap = LineGap;
    aMetrics.f_hcrs = CaretSlopeRise;
    aMetrics.f_hcrn = CaretSlopeRun;
    aMetrics.f_hcof = CaretOffset;
}

void TTableHhea::MetricsExport(const TGlobalMetrics&, const TVariationMetrics& aVariationMetrics,
                               const TMetricsExtended& aMetricsExtended,
                               const TCalculatedProperties& aCalculatedProperties,
                               uint16_t aNumberOfHMetrics) {
    fVersion = {0, 1};
    Ascender = int16_t(aMetricsExtended.fAscender);
    Descender = int16_t(aMetricsExtended.fDescender);
    LineGap = int16_t(aMetricsExtended.fLineGap);
    // Calculated extremes can exceed 16 bits, so they are clamped instead of wrapping: a width of
    // 70000 is stored as 65535.
    AdvanceWidthMax = uint16_t(ClampToUInt16(aCalculatedProperties.AdvanceWidthMax));
    MinLeftSideBearing = int16_t(ClampToInt16(aCalculatedProperties.MinLeftSideBearing));
    MinRightSideBearing = int16_t(ClampToInt16(aCalculatedProperties.MinRightSideBearing));
    xMaxExtent = int16_t(ClampToInt16(aCalculatedProperties.MaxXExtent));
    CaretSlopeRise = int16_t(aVariationMetrics.f_hcrs);
    CaretSlopeRun = int16_t(aVariationMetrics.f_hcrn);
    CaretOffset = int16_t(aVariationMetrics.f_hcof);
    FReserved1 = FReserved2 = FReserved3 = FReserved4 = FMetricDataFormat = 0;
    // Has to equal the number of long metrics stored in hmtx, or readers split that table at the
    // wrong place.
    NumberOfHMetrics = aNumberOfHMetrics;
}

} // namespace fontengine
