/*
 * Folds octal digits into a number from left to right, so "17" gives 1 * 8 + 7 = 15.
 */
#include "service/fontfiles/octutils.h"

namespace service {

uint32_t OctToInt(std::string_view aText) {
    uint32_t v = 0;
    for (char c : aText) {
        if (c < '0' || c > '7') throw EOctalConversion("Invalid string for conversion to octal");
        v = v * 8 + uint32_t(c - '0');
    }
    return v;
}

} // namespace service
