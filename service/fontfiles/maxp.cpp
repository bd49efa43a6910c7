/*
 * Reads the version and glyph count, then holds the table's size against the version: a longer
 * table gives a warning, a shorter one ends the load by exception.
 */
#include "service/fontfiles/maxp.h"

namespace service {

bool TSFNTMaxpTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    TSFNTTable::LoadFromStream(aStream, aFlags);
    if (!aStream.CanRead(6)) return false;
    uint32_t v;
    aStream.ReadU32(v);
    fVersion.Value = int32_t(v);
    aStream.ReadU16(fNumGlyphs);
    uint32_t expected = 0;
    // Version 1.0 takes 32 bytes, version 0.5 just 6.
    if (uint32_t(fVersion.Value) == 0x00010000)
        expected = 32;
    else if (uint32_t(fVersion.Value) == 0x00005000)
        expected = 6;
    else {
        fIntegrity->Warning("Unknown maxp table version %d.%d!", {fVersion.Whole(), fVersion.Fraction()});
        // The glyph count read above is kept.
        return true;
    }
    if (Size() > expected)
        fIntegrity->Warning("maxp table is not %d bytes long %d!", {expected, Size()});
    else if (Size() < expected)
        fIntegrity->Error("maxp table is not %d bytes long %d!", {expected, Size()});
    return true;
}

} // namespace service
