// The maximum profile table: version and glyph count.
#pragma once

#include "service/fontfiles/tables.h"

namespace service {

class TSFNTMaxpTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("maxp");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;

    Fixed Version() const { return fVersion; }
    uint16_t GlyphCount() const { return fNumGlyphs; }

private:
    // Raw 16.16 value: 0x00010000 for version 1.0, 0x00005000 for 0.5.
    Fixed fVersion;
    // Stays 0 when the table is under 6 bytes, for which LoadFromStream returns false.
    uint16_t fNumGlyphs = 0;
};

} // namespace service
