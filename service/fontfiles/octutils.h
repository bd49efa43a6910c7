// Octal text to number.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string_view>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EOctalConversion, Exception);

// 0 for an empty text; any character that is no octal digit raises
// "Invalid string for conversion to octal".
uint32_t OctToInt(std::string_view aText);

} // namespace service
