// The one form of every number the font model shows: code points in hexadecimal with a "$",
// other values in decimal with a point, whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>

namespace fontengine {

// 0 decimal, 1 "$" hexadecimal, 2 "0x" hexadecimal, 3 hexadecimal without a prefix.
uint8_t DisplayMode();
void SetDisplayMode(uint8_t aMode);
bool IsHexDisplay();
std::string HexPrefix();
std::string FormatValue(int64_t aCode);
std::string FormatValueRange(int64_t aFirst, int64_t aLast);
std::string FormatInteger(int64_t aValue);
// "0.#####" when aFine, else "0.##".
std::string FormatFloatValue(double aValue, bool aFine);
// A decimal or a "$" / "0x" hexadecimal number; -1 when the text is none.
int32_t ParseValue(const std::string& aText);

} // namespace fontengine
