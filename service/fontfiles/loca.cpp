/*
 * Works out the glyph count from the table's size and the offset format given to
 * SetIndexToLocFormat; until that call the count is 0 and the format ilfUndefined.
 */
#include "service/fontfiles/loca.h"

namespace service {

bool TSFNTLocaTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    return TSFNTTable::LoadFromStream(aStream, aFlags);
}

void TSFNTLocaTable::SetIndexToLocFormat(int16_t aIndexToLocFormat) {
    const uint32_t size = Size();
    if (aIndexToLocFormat == 0) {
        fIndexToLocFormat = ilfShort;
        // Offsets are 2 bytes and one more than the glyphs: 10 bytes hold 5 offsets for 4 glyphs.
        fGlyphCount = uint16_t(size / 2 - 1);
        if (size % 2)
            fIntegrity->Warning("IndexToLocFormat %d incompatible with Loca table size %d",
                                {aIndexToLocFormat, size});
    } else if (aIndexToLocFormat == 1) {
        fIndexToLocFormat = ilfLong;
        // With 4-byte offsets the same 4 glyphs take 20 bytes.
        fGlyphCount = uint16_t(size / 4 - 1);
        if (size % 4)
            fIntegrity->Warning("IndexToLocFormat %d incompatible with Loca table size %d",
                                {aIndexToLocFormat, size});
    } else {
        fIndexToLocFormat = ilfInvalid;
        fGlyphCount = 0;
        fIntegrity->Warning("IndexToLocFormat %d invalid", {aIndexToLocFormat});
    }
}

} // namespace service
