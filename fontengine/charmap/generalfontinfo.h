// The summary record of one font that the font information reads from its naming and OS/2
// tables.
#pragma once

#include <cstdint>

namespace fontengine {

struct TGeneralFontInfoItem {
    uint16_t Weight = 0;
    uint16_t FontSelection = 0;
    bool IsRegular = false;
    uint8_t Italic = 0;
    bool IsSymbol = false;
};

} // namespace fontengine
