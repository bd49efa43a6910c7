/*
 * Plain lookups from catalogue codes to display texts, with a fallback for unknown values, and a
 * colour shift that the font tree uses to stripe its rows.
 */
#include "app/fontlist/fonttexts.h"

#include <algorithm>

namespace app {

std::string KerningToText(std::string_view aCode) {
    if (aCode == "H") return "Both";
    if (aCode == "L") return "kern";
    if (aCode == "Y") return "OTLF";
    if (aCode == "N") return "None";
    return "-";
}

std::string ClassificationToText(int32_t aValue) {
    switch (aValue) {
    case 1: return "Serif";
    case 2: return "Sans";
    case 3: return "Decorative";
    case 4: return "Script";
    case 5: return "Symbolic";
    case -1: return "-";
    default: return "Undefined";
    }
}

uint32_t DarkenOrLightenColor(uint32_t aColor, int aAmount) {
    const int r = int(aColor & 0xFF), g = int((aColor >> 8) & 0xFF), b = int((aColor >> 16) & 0xFF);
    const int average = (r + g + b) / 3;
    // With 15, white (average 255) gives 240 per channel and black (average 0) gives 15; an amount
    // equal to the average lightens.
    const int step = aAmount < average ? -aAmount : aAmount;
    auto move = [&](int aChannel) { return uint32_t(std::clamp(aChannel + step, 0, 255)); };
    return (aColor & 0xFF000000u) | move(r) | (move(g) << 8) | (move(b) << 16);
}

} // namespace app
