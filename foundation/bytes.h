// Byte sizes as text with unit prefixes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// The three unit systems: 0 decimal (k, M, G, T, P, E by 1000), 1 binary (Ki, Mi, ... by 1024),
// 2 binary with short prefixes (K, M, G, T, P, E by 1024).
enum TByteUnitSystem : int { busDecimal = 0, busBinary = 1, busBinaryShort = 2 };

struct TByteUnit {
    const char* Prefix;
    uint64_t Factor;
};
// Entry 0 is the plain byte (empty prefix, factor 1), entries 1 to 6 the prefixes.
const TByteUnit& ByteUnit(int aSystem, int aEntry);

// "%.*f GB" from 1 GiB, "%.*f MB" from 1 MiB, "%.*f KB" from 1024, else "%d bytes" ("%d byte" for 1);
// always without decimals.
std::string FormatByteSize(uint64_t aValue);
// The value in the largest unit of the system not above it, with aDigits decimals, a blank and the
// prefix ("16.00 Gi"); below the first unit the value and a blank ("0 "). Callers append "B".
std::string SizeWithUnitPrefix(uint64_t aValue, int aSystem, int aDigits);
// The same choice of unit; aFormat receives the precision (0 below the first unit), the number and
// the prefix, as "%.*f %sB" does.
std::string FormatWithUnitPrefix(std::string_view aFormat, uint64_t aValue, int aDigits, int aSystem);

} // namespace foundation
