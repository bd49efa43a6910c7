// The index-to-location table: its glyph count follows head's format. Its bytes are not kept:
// nothing reads them.
#pragma once

#include "service/fontfiles/tables.h"

#include <vector>

namespace service {

enum TIndexToLocFormat { ilfUndefined = 0, ilfShort = 1, ilfLong = 2, ilfInvalid = 3 };

class TSFNTLocaTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = MakeSfntTag("loca");
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
    bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) override;
    void SetIndexToLocFormat(int16_t aIndexToLocFormat);

    uint16_t GlyphCount() const { return fGlyphCount; }
    TIndexToLocFormat IndexToLocFormat() const { return fIndexToLocFormat; }

private:
    uint16_t fGlyphCount = 0;
    TIndexToLocFormat fIndexToLocFormat = ilfUndefined;
};

} // namespace service
