// The OS/2 and Windows metrics table.
#pragma once

#include "service/fontfiles/tables.h"
#include "service/payloads/fontinformation.h"

#include <string>

namespace service {

// Masks for fsSelection, to be combined with |: bold italic is 0x20 | 0x01 = 0x21.
enum TOS2SelectionBit : uint16_t {
    sbItalic = 1u << 0,
    sbUnderscore = 1u << 1,
    sbNegative = 1u << 2,
    sbOutlined = 1u << 3,
    sbStrikeOut = 1u << 4,
    sbBold = 1u << 5,
    sbRegular = 1u << 6,
    sbUseTypoMetrics = 1u << 7,
    sbWWS = 1u << 8,
    sbOblique = 1u << 9,
};

// A bit number within ulCodePageRange1, not a mask; IsSymbol shifts by it.
constexpr int cprSymbolCharacterSet = 31;

// Members follow the order of the fields in the file. Those of a later version than the table's
// own keep their 0, so a 0 in sxHeight can mean that the table has no such field.
struct TOS2Table {
    uint16_t version = 0;
    int16_t xAvgCharWidth = 0;
    uint16_t usWeightClass = 0, usWidthClass = 0, fsType = 0;
    int16_t ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
    int16_t ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0, ySuperscriptYOffset = 0;
    int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
    TPanose panose;
    uint32_t ulUnicodeRange[4] = {0, 0, 0, 0};
    // Four characters without a closing NUL, which is why VendorID() passes the length.
    uint8_t achVendID[4] = {0, 0, 0, 0};
    uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
    int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
    uint16_t usWinAscent = 0, usWinDescent = 0;
    uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
    int16_t sxHeight = 0, sCapHeight = 0;
    uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
    uint16_t usLowerOpticalPS = 0, usUpperOpticalPS = 0; // left in file byte order
};

class TSFNTOS2Table : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("OS/2");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    const TOS2Table& Data() const { return fTableData; }
    uint16_t Version() const { return fTableData.version; }
    // 400 when the table was too short to hold a weight.
    uint16_t WeightClass() const { return fTableData.usWeightClass; }
    uint16_t WidthClass() const { return fTableData.usWidthClass; }
    uint16_t fsType() const { return fTableData.fsType; }
    int16_t FamilyClass() const { return fTableData.sFamilyClass; }
    const TPanose& Panose() const { return fTableData.panose; }
    // The result is 4 characters long, with padding spaces or NULs kept.
    std::string VendorID() const {
        return std::string(reinterpret_cast<const char*>(fTableData.achVendID), 4);
    }
    uint16_t Selection() const { return fTableData.fsSelection; }
    int16_t TypoAscender() const { return fTableData.sTypoAscender; }
    int16_t TypoDescender() const { return fTableData.sTypoDescender; }
    int16_t TypoLineGap() const { return fTableData.sTypoLineGap; }
    // The file's unsigned value is returned as signed, so 65535 comes out as -1; the same holds
    // for WinDescent().
    int16_t WinAscent() const { return int16_t(fTableData.usWinAscent); }
    int16_t WinDescent() const { return int16_t(fTableData.usWinDescent); }
    // ulCodePageRange1 fills bits 0 to 31 and ulCodePageRange2 bits 32 to 63, so bit 0 of the
    // second field is bit 32 here.
    uint64_t CodePageRange() const {
        return (uint64_t(fTableData.ulCodePageRange2) << 32) | fTableData.ulCodePageRange1;
    }
    int16_t xHeight() const { return fTableData.sxHeight; }
    int16_t CapHeight() const { return fTableData.sCapHeight; }
    // Turns true when LoadFromStream runs, whatever version number the table holds.
    bool KnownVersion() const { return fKnownVersion; }
    // False before loading and when the table's size does not fit its version.
    bool Valid() const { return fValid; }
    bool IsSymbol() const;

private:
    TOS2Table fTableData;
    bool fKnownVersion = false;
    bool fValid = false;
};

} // namespace service
