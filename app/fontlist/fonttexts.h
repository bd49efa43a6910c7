// The small text and colour helpers of the client layer that the font tree shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// "H" "Both", "L" "kern", "Y" "OTLF", "N" "None", anything else "-".
std::string KerningToText(std::string_view aCode);
// 1 "Serif" ... 5 "Symbolic", -1 "-", anything else "Undefined".
std::string ClassificationToText(int32_t aValue);
// Moves the three low bytes by aAmount: down (not below 0) when aAmount is below the average
// channel value, else up (not above 255); the top byte stays.
uint32_t DarkenOrLightenColor(uint32_t aColor, int aAmount);

} // namespace app
