// Duration and up-time texts, and date-time texts in the system's picture format.
#pragma once

#include "foundation/unix.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// Replaces, everywhere and in this order, the tokens %SS %ss %S %s %MM %mm %M %m %HH %hh %H %h
// %DD %dd %D %d %YY %yy %Y %y with totals (upper case) or remainders (lower case) of the seconds;
// doubled tokens are at least two digits. Days and years are both taken modulo 365.
std::string FormatDuration(std::string_view aFormat, uint64_t aSeconds);
// The duration text of the system's up time in whole seconds.
std::string FormatUptime(std::string_view aFormat);

// Picture text of a date-time: yyyy, yy, mm (month; minutes right after an hour token), dd, hh,
// nn, ss, zzz; every other character is copied.
std::string FormatDateTime(std::string_view aFormat, TDateTime aDateTime);

} // namespace foundation
