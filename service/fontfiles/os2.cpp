/*
 * Reads the OS/2 table field by field from a zero-padded copy and tells whether the font is a
 * symbol font. The version picks both the expected size and the fields that are read; a wrong size
 * is reported, but the fields are still taken.
 */
#include "service/fontfiles/os2.h"

#include <algorithm>

namespace service {

bool TSFNTOS2Table::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    fKnownVersion = true;
    fValid = true;
    const uint32_t read = uint32_t(std::min<size_t>(100, aStream.Size()));
    // Fields past the bytes read stay 0: a copy padded with zeros is read instead.
    uint8_t buf[100] = {};
    aStream.Read(buf, read);
    // With two bytes or fewer there is no field after the version, so the weight gets the regular
    // value 400 and the rest stays 0.
    if (read <= 2) {
        fIntegrity->Warning("OS/2 table invalid; table size: %d", {Size()});
        fTableData.usWeightClass = 400;
        return result;
    }
    // The reader spans the whole buffer, not just the bytes read, so a short table yields zeros
    // instead of failed reads.
    foundation::TByteReader r(buf, sizeof buf);
    TOS2Table& d = fTableData;
    r.ReadU16(d.version);
    uint32_t expected = d.version == 0 ? 78 : d.version == 1 ? 86 : d.version <= 4 ? 96 : 100;
    // Both comparisons are needed because read stops at 100: a version 5 table of 120 bytes has
    // read equal to expected, and Size() alone shows the difference.
    if (read != expected || expected != Size()) {
        fValid = false;
        fIntegrity->Warning("OS/2 version (%d) size mismatch; expected %d read %d table size: %d",
                            {d.version, expected, read, Size()});
    }
    r.ReadS16(d.xAvgCharWidth);
    r.ReadU16(d.usWeightClass);
    r.ReadU16(d.usWidthClass);
    r.ReadU16(d.fsType);
    r.ReadS16(d.ySubscriptXSize);
    r.ReadS16(d.ySubscriptYSize);
    r.ReadS16(d.ySubscriptXOffset);
    r.ReadS16(d.ySubscriptYOffset);
    r.ReadS16(d.ySuperscriptXSize);
    r.ReadS16(d.ySuperscriptYSize);
    r.ReadS16(d.ySuperscriptXOffset);
    r.ReadS16(d.ySuperscriptYOffset);
    r.ReadS16(d.yStrikeoutSize);
    r.ReadS16(d.yStrikeoutPosition);
    r.ReadS16(d.sFamilyClass);
    r.Read(&d.panose, 10);
    for (uint32_t& u : d.ulUnicodeRange)
        r.ReadU32(u);
    r.Read(d.achVendID, 4);
    r.ReadU16(d.fsSelection);
    r.ReadU16(d.usFirstCharIndex);
    r.ReadU16(d.usLastCharIndex);
    r.ReadS16(d.sTypoAscender);
    r.ReadS16(d.sTypoDescender);
    r.ReadS16(d.sTypoLineGap);
    r.ReadU16(d.usWinAscent);
    r.ReadU16(d.usWinDescent);
    if (d.version >= 1) {
        r.ReadU32(d.ulCodePageRange1);
        r.ReadU32(d.ulCodePageRange2);
    }
    if (d.version >= 2) {
        r.ReadS16(d.sxHeight);
        r.ReadS16(d.sCapHeight);
        r.ReadU16(d.usDefaultChar);
        r.ReadU16(d.usBreakChar);
        r.ReadU16(d.usMaxContext);
    }
    // Skipped after a size mismatch, where zeros from the padding could look like bad metrics.
    if (fValid) {
        if (d.usWinAscent == 0 && d.usWinDescent == 0)
            fIntegrity->Error("OS/2 (%d) usWinAscent and usWinDescent both 0!", {d.version});
        if (WinAscent() <= WinDescent())
            fIntegrity->Warning("OS/2 (%d) usWinAscent (%d) is not more than usWinDescent (%d)",
                                {d.version, WinAscent(), WinDescent()});
    }
    return result;
}

// From version 1 on a code page bit decides. Version 0 has no such field, so the class in the high
// byte of sFamilyClass is used: 0x0C00 gives 12. The unsigned cast keeps the shift from copying a
// sign bit.
bool TSFNTOS2Table::IsSymbol() const {
    if (fTableData.version >= 1) return (fTableData.ulCodePageRange1 >> cprSymbolCharacterSet) & 1;
    return (uint16_t(fTableData.sFamilyClass) >> 8) == 12;
}

} // namespace service
