/*
 * Reads the 54-byte font header field by field and corrects the table's checksum. The reads follow
 * the file's layout, so their order must not change; a wrong magic number is only a warning and
 * the fields stay as read.
 */
#include "service/fontfiles/head.h"

namespace service {

bool TSFNTHeadTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    // A shorter table leaves fTableData untouched and gives no magic-number warning.
    if (!aStream.CanRead(54)) return result;
    THeadTable& d = fTableData;
    uint32_t v;
    aStream.ReadU32(v);
    d.version.Value = int32_t(v);
    aStream.ReadU32(v);
    d.fontRevision.Value = int32_t(v);
    aStream.ReadU32(d.checkSumAdjustment);
    aStream.ReadU32(d.magicNumber);
    aStream.ReadU16(d.flags);
    aStream.ReadU16(d.unitsPerEm);
    aStream.ReadU64(d.created.Value);
    aStream.ReadU64(d.modified.Value);
    aStream.ReadS16(d.xMin);
    aStream.ReadS16(d.yMin);
    aStream.ReadS16(d.xMax);
    aStream.ReadS16(d.yMax);
    aStream.ReadU16(d.macStyle);
    aStream.ReadU16(d.lowestRecPPEM);
    aStream.ReadS16(d.fontDirectionHint);
    aStream.ReadS16(d.indexToLocFormat);
    aStream.ReadS16(d.glyphDataFormat);
    if (d.magicNumber != HeadMagic)
        fIntegrity->Warning("Magic number of head table is invalid %x expected but %x found.",
                            {HeadMagic, d.magicNumber});
    return result;
}

// The stored sum of a head table treats checkSumAdjustment, at offset 8, as zero, so its value is
// taken back out of the base class's sum.
void TSFNTHeadTable::CalculateChecksum(const foundation::TByteReader& aWindow) {
    TSFNTTable::CalculateChecksum(aWindow);
    if (aWindow.Size() >= 12) {
        foundation::TByteReader r = aWindow.Window(8, 4);
        uint32_t adjustment = 0;
        r.ReadU32(adjustment);
        fChecksum -= adjustment;
    }
}

} // namespace service
