/*
 * Holds the font-wide header values and moves them between the stream, the global metrics and a
 * generated instance. A new table starts with usable defaults, and loading replaces them with
 * whatever the stream has. GlobalMetricsImport hands the shared settings to the variation model;
 * MetricsExport brings them back and adds the style bits and bounding box of one instance. Saving
 * writes constants for the fields whose value is fixed.
 */
#include "fontengine/model/tables/tablehead.h"

#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/vardatatypes.h"

#include <ctime>

namespace fontengine {

namespace {
// The whole part is the second member, so this is 1.0.
constexpr TFixedRec cVersion1{0, 1};

// Rounds before clamping, so the cast gets a value that fits: 40000.2 becomes 40000, then 32767.
int16_t ClampedSide(double aValue) {
    return int16_t(ClampToInt16(RoundHalfUp(aValue)));
}
} // namespace

TTableHead::TTableHead(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("head");
    fVersion = cVersion1;
    fFontRevision = cVersion1;
    fMagicNumber = cHeadMagicNumber;
    fFontDirectionHint = 2;
    fFlags = 3;
    fUnitsPerEm = 2048;
    LowestRecPPEM = 9;
    // Seconds since 1904 of the current moment; the clock is UTC already.
    Created = Modified = int64_t(std::time(nullptr)) + 2082844800;
}

// Each read advances the stream, so the order of these lines is the layout of the 54-byte table.
// Version and magic number are stored without being checked.
void TTableHead::LoadFromStream(TStream& aStream) {
    fVersion = ReadFixed(aStream);
    fFontRevision = ReadFixed(aStream);
    fCheckSumAdjustment = ReadUInt32BE(aStream);
    fMagicNumber = ReadUInt32BE(aStream);
    fFlags = ReadUInt16BE(aStream);
    fUnitsPerEm = ReadUInt16BE(aStream);
    Created = ReadLongDateTime(aStream);
    Modified = ReadLongDateTime(aStream);
    xMin = ReadInt16BE(aStream);
    yMin = ReadInt16BE(aStream);
    xMax = ReadInt16BE(aStream);
    yMax = ReadInt16BE(aStream);
    MacStyle = ReadUInt16BE(aStream);
    LowestRecPPEM = ReadUInt16BE(aStream);
    fFontDirectionHint = ReadInt16BE(aStream);
    IndexToLocFormat = ReadInt16BE(aStream);
    fGlyphDataFormat = ReadInt16BE(aStream);
}

void TTableHead::SaveToStream(TStream& aStream) const {
    // The constants go to the stream only; fVersion, fMagicNumber and the other fixed members keep
    // what was loaded.
    WriteFixed(aStream, cVersion1);
    WriteFixed(aStream, fFontRevision);
    WriteUInt32BE(aStream, fCheckSumAdjustment);
    WriteUInt32BE(aStream, cHeadMagicNumber);
    WriteUInt16BE(aStream, fFlags);
    WriteUInt16BE(aStream, fUnitsPerEm);
    WriteLongDateTime(aStream, Created);
    WriteLongDateTime(aStream, Modified);
    for (int16_t v : {xMin, yMin, xMax, yMax})
        WriteInt16BE(aStream, v);
    WriteUInt16BE(aStream, MacStyle);
    WriteUInt16BE(aStream, LowestRecPPEM);
    WriteInt16BE(aStream, 2);
    WriteInt16BE(aStream, IndexToLocFormat);
    WriteInt16BE(aStream, 0);
}

void TTableHead::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.fFontRevision = fFontRevision;
    aGlobalMetrics.fUnitsPerEm = fUnitsPerEm;
    aGlobalMetrics.fCreated = Created;
    aGlobalMetrics.fModified = Modified;
    aGlobalMetrics.fLowestRecPPEM = LowestRecPPEM;
    aGlobalMetrics.fFlags = fFlags;
}

void TTableHead::MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVarInstance& aVarInstance,
                               const TCalculatedProperties& aCalculatedProperties) {
    fFontRevision = aGlobalMetrics.fFontRevision;
    fUnitsPerEm = uint16_t(aGlobalMetrics.fUnitsPerEm);
    Created = aGlobalMetrics.fCreated;
    Modified = aGlobalMetrics.fModified;
    LowestRecPPEM = uint16_t(aGlobalMetrics.fLowestRecPPEM);
    fFlags = uint16_t(aGlobalMetrics.fFlags);
    uint32_t selection = uint32_t(aVarInstance.fSelection);
    // Moves bits from the OS/2 selection order to the Macintosh order: 5 to 0 (bold), 0 to 1
    // (italic), 1 to 2 (underline), 3 to 3 (outline). A selection of 0x21 gives 3, bold and
    // italic. The other style bits become 0.
    MacStyle = uint16_t(IsBitSet(selection, 5) | IsBitSet(selection, 0) << 1 | IsBitSet(selection, 1) << 2 |
                        IsBitSet(selection, 3) << 3);
    const TDoubleRect& box = aCalculatedProperties.BoundingBoxInfo.BoundingBox;
    xMin = ClampedSide(box.Left);
    // Font coordinates grow upwards, so Top holds the lowest y.
    yMin = ClampedSide(box.Top);
    xMax = ClampedSide(box.Right);
    yMax = ClampedSide(box.Bottom);
}

} // namespace fontengine
