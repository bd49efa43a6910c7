/*
 * Converts the basic sfnt value types: fixed-point numbers, dates, tags and the search fields of
 * table headers. The functions share no state.
 */
#include "service/fontfiles/sfnttypes.h"

#include "foundation/exceptions.h"
#include "platform/sfnt.h"

#include <cmath>

namespace service {

Fixed Fixed::ToFixed(double aValue) {
    double whole = std::trunc(aValue);
    // The fraction is unsigned, so the whole part must round down: -1.25 becomes -2 plus 0.75,
    // stored as 49152.
    if (aValue < 0 && whole != aValue) whole -= 1;
    int16_t w = int16_t(int32_t(whole));
    uint16_t f = uint16_t(int32_t((aValue - whole) * 65536.0));
    return Make(w, f);
}

uint32_t LONGDATETIME::AsUnixTime() const {
    // Dates up to the Unix epoch, or too late for 32 bits, give 0.
    if (Value > UnixOffset && Value - UnixOffset < 0xFFFFFFFFull) return uint32_t(Value - UnixOffset);
    return 0;
}

LONGDATETIME LONGDATETIME::AsLongDateTime(double) {
    throw foundation::Exception("Not implemented");
}

bool IsValidTag(uint32_t aTag) {
    for (int i = 0; i < 4; ++i) {
        uint8_t b = uint8_t(aTag >> (8 * i));
        if (b < 0x20 || b > 0x7E) return false;
    }
    return true;
}

std::string SfntTagToString(uint32_t aTag) {
    return platform::SfntTagText(aTag);
}

std::string FeatureTagToString(uint32_t aFeatureTag) {
    std::string s(4, ' ');
    // The first character sits in the lowest byte.
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(aFeatureTag >> (8 * i)));
    return s;
}

TBinarySearchFields CalcBinarySearchFields(uint32_t aCount, uint32_t aUnitSize) {
    TBinarySearchFields r;
    if (aCount == 0) return r;
    // Finds the largest power of two within the count: 10 units of 16 bytes give 8, hence 128, 3
    // and 32.
    uint32_t p = 1, k = 0;
    while (p * 2 <= aCount) {
        p *= 2;
        ++k;
    }
    r.SearchRange = uint16_t(aUnitSize * p);
    r.EntrySelector = uint16_t(k);
    r.RangeShift = uint16_t(aUnitSize * (aCount - p));
    return r;
}

} // namespace service
