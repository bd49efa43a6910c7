// Numbers as decimal or hexadecimal text.
#pragma once

#include <cstdint>
#include <string>

namespace foundation {

// "%d" without the flag; with it "0x%.2x" below 256 and "0x%.4x" from 256 (upper-case digits).
std::string FormatHexOrDecimal(int64_t aValue, bool aHex);

} // namespace foundation
