/*
 * Turns the bytes of a data file into UTF-8 lines and takes fields and numbers from them.
 * TextLines decodes the whole text before splitting it; ExtractField then shortens a line field by
 * field, and the two number readers convert a field. They answer the caller's default for bad text
 * instead of throwing, and no state is kept between calls.
 */
#include "fontengine/charmap/textlines.h"

#include "foundation/stream.h"
#include "foundation/strings.h"
#include "platform/codepage.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace fontengine {

namespace {

// A byte order mark decides the encoding; without one, text with a byte of 0x80 or more is taken
// as the system code page. When that conversion fails the result is empty.
std::string Decode(std::string_view aBytes) {
    auto starts = [&](std::string_view aMark) { return aBytes.substr(0, aMark.size()) == aMark; };
    if (starts("\xEF\xBB\xBF")) return std::string(aBytes.substr(3));
    if (starts("\xFF\xFE")) return foundation::Utf16LEBytesToUtf8(aBytes.data() + 2, aBytes.size() - 2);
    if (starts("\xFE\xFF")) {
        std::u16string units;
        // Joins bytes high first, so 00 41 gives U+0041; an odd last byte is dropped.
        for (size_t i = 2; i + 1 < aBytes.size(); i += 2)
            units.push_back(char16_t(uint8_t(aBytes[i]) << 8 | uint8_t(aBytes[i + 1])));
        return foundation::Utf16ToUtf8(units);
    }
    // Plain ASCII needs no conversion; the data files are nearly always that.
    bool ascii = true;
    for (char c : aBytes)
        if (uint8_t(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return std::string(aBytes);
    auto text = platform::CodePageToUtf8(aBytes, platform::kSystemCodePage);
    return text ? *text : std::string();
}

} // namespace

// Without aRaise, a file that cannot be opened and an empty one give the same result.
std::string ReadDataFile(const std::string& aFileName, bool aRaise) {
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) {
        if (aRaise) throw foundation::EFOpenError("Cannot open file \"" + aFileName + "\"");
        return {};
    }
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

std::vector<std::string> TextLines(std::string_view aBytes) {
    std::string text = Decode(aBytes);
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, but a line end at the very end adds none: "a\r\n\r\nb\n" gives "a", ""
    // and "b".
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Cuts the field and its separator off the line: "0041;A;Lu" returns "0041" and leaves "A;Lu".
// Without a separator the whole line is the field and aLine becomes empty.
std::string ExtractField(std::string& aLine, std::string_view aSeparator) {
    size_t at = aLine.find(aSeparator);
    std::string field;
    if (at == std::string::npos) {
        field.swap(aLine);
        return field;
    }
    field = aLine.substr(0, at);
    aLine.erase(0, at + aSeparator.size());
    return field;
}

int64_t HexValue(std::string_view aText, int64_t aDefault) {
    // Fifteen hexadecimal digits are 60 bits, so the value always fits.
    if (aText.empty() || aText.size() > 15) return aDefault;
    int64_t value = 0;
    auto [p, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), value, 16);
    // The whole text must be used, so "41x" gives the default; from_chars accepts a minus sign,
    // hence the test for negative values.
    if (ec != std::errc() || p != aText.data() + aText.size() || value < 0) return aDefault;
    return value;
}

// Unlike HexValue it allows negative numbers, and a number too large for 64 bits gives the default
// through ec.
int64_t DecimalValue(std::string_view aText, int64_t aDefault) {
    if (aText.empty()) return aDefault;
    int64_t value = 0;
    auto [p, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), value, 10);
    if (ec != std::errc() || p != aText.data() + aText.size()) return aDefault;
    return value;
}

} // namespace fontengine
