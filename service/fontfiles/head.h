// The font header table.
#pragma once

#include "service/fontfiles/tables.h"

namespace service {

// Members are declared in the order the loader reads them; a table under 54 bytes leaves them at
// their initial values.
struct THeadTable {
    Fixed version, fontRevision;
    uint32_t checkSumAdjustment = 0, magicNumber = 0;
    uint16_t flags = 0, unitsPerEm = 0;
    // Seconds since the start of 1904, as the OpenType format counts them.
    LONGDATETIME created, modified;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t macStyle = 0, lowestRecPPEM = 0;
    int16_t fontDirectionHint = 0, indexToLocFormat = 0, glyphDataFormat = 0;
};

class TSFNTHeadTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("head");
    // Expected in every head table; a mismatch gives a warning, and MagicNumber still returns the
    // value found.
    static constexpr uint32_t HeadMagic = 0x5F0F3CF5;
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;
    void CalculateChecksum(const foundation::TByteReader& aWindow) override;

    // Refers into this object, so the reference must not outlive the table.
    const THeadTable& Data() const { return fTableData; }
    uint32_t MagicNumber() const { return fTableData.magicNumber; }
    Fixed Version() const { return fTableData.version; }
    Fixed Revision() const { return fTableData.fontRevision; }
    uint16_t UnitsPerEM() const { return fTableData.unitsPerEm; }
    LONGDATETIME Created() const { return fTableData.created; }
    LONGDATETIME Modified() const { return fTableData.modified; }
    uint16_t MacStyle() const { return fTableData.macStyle; }
    // 0 for 2-byte loca offsets, 1 for 4-byte ones, as TSFNTLocaTable::SetIndexToLocFormat takes
    // it.
    int16_t IndexToLocFormat() const { return fTableData.indexToLocFormat; }

private:
    THeadTable fTableData;
};

} // namespace service
