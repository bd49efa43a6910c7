/*
 * Turns numbers into display text and typed text back into numbers. One process-wide display mode
 * steers both directions: the formatters take prefix and base from it, and the parser uses it to
 * decide how to read digits without a prefix. Changing the mode therefore alters what the same
 * text means from then on.
 */
#include "fontengine/base/numberformats.h"

#include "fontengine/base/fontdatatypes.h"
#include "foundation/strings.h"

#include <atomic>
#include <cstdio>

namespace fontengine {

namespace {
std::atomic<uint8_t> gDisplayMode{1};

// aDigits is a minimum width: 0x41 with 4 gives "0041", while 0x1F600 keeps all five digits.
std::string Hex(int64_t aCode, int aDigits) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%0*llX", aDigits, static_cast<unsigned long long>(aCode));
    return buffer;
}

std::string Formatted(int64_t aCode, int aDigits) {
    if (!IsHexDisplay()) return std::to_string(aCode);
    return HexPrefix() + Hex(aCode, aDigits);
}

bool ParseDigits(const std::string& aText, int aBase, int64_t& aValue) {
    // Ten digits stay below 2^40 even in base 16, so the sum below cannot overflow before the
    // final range check.
    if (aText.empty() || aText.size() > 10) return false;
    aValue = 0;
    for (char c : aText) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= aBase) return false;
        aValue = aValue * aBase + digit;
    }
    return aValue <= INT32_MAX;
}
} // namespace

uint8_t DisplayMode() {
    return gDisplayMode;
}
void SetDisplayMode(uint8_t aMode) {
    gDisplayMode = aMode;
}
bool IsHexDisplay() {
    return gDisplayMode != 0;
}
std::string HexPrefix() {
    return gDisplayMode == 1 ? "$" : gDisplayMode == 2 ? "0x" : "";
}

std::string FormatValue(int64_t aCode) {
    return Formatted(aCode, aCode >= 256 ? 4 : 2);
}

std::string FormatValueRange(int64_t aFirst, int64_t aLast) {
    // The larger end sets the width for both, so 0x20 to 0x1FF shows as "$0020-$01FF" in mode 1.
    const int digits = aLast >= 256 ? 4 : 2;
    return Formatted(aFirst, digits) + (aLast == aFirst + 1 ? ", " : "-") + Formatted(aLast, digits);
}

std::string FormatInteger(int64_t aValue) {
    return std::to_string(aValue);
}

std::string FormatFloatValue(double aValue, bool aFine) {
    return FormatFloat(aValue, aFine ? 5 : 2);
}

int32_t ParseValue(const std::string& aText) {
    std::string text = foundation::Trim(aText);
    // Mode 3 shows bare hexadecimal, so bare input is read the same way: "41" gives 65.
    if (gDisplayMode == 3 && !text.starts_with("$") && !text.starts_with("0x")) text = "$" + text;
    int64_t value = 0;
    bool negative = !text.empty() && text[0] == '-';
    bool ok;
    if (text.starts_with("$"))
        ok = ParseDigits(text.substr(1), 16, value);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        ok = ParseDigits(text.substr(2), 16, value);
    else
        ok = ParseDigits(negative ? text.substr(1) : text, 10, value);
    if (!ok) return -1;
    return int32_t(negative ? -value : value);
}

} // namespace fontengine
