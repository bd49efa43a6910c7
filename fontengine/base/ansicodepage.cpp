/*
 * Converts between Unicode and one-byte text in which 0x80 to 0x9F go through a 32-entry table and
 * the other bytes stand for the code point of the same value. The string functions work character
 * by character through the two single-value functions, so both directions share that one table.
 */
#include "fontengine/base/ansicodepage.h"

#include "foundation/strings.h"

#include <array>

namespace fontengine {

namespace {

constexpr std::array<char16_t, 32> c80to9F = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough for the table's values: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& aOut, char32_t aCode) {
    if (aCode < 0x80) {
        aOut += char(aCode);
    } else if (aCode < 0x800) {
        aOut += char(0xC0 | aCode >> 6);
        aOut += char(0x80 | (aCode & 0x3F));
    } else {
        aOut += char(0xE0 | aCode >> 12);
        aOut += char(0x80 | (aCode >> 6 & 0x3F));
        aOut += char(0x80 | (aCode & 0x3F));
    }
}

} // namespace

char32_t AnsiByteToUnicode(uint8_t aByte) {
    return aByte >= 0x80 && aByte <= 0x9F ? c80to9F[aByte - 0x80] : aByte;
}

int32_t UnicodeToAnsiByte(char32_t aCode) {
    // 0x80 to 0x9F are left to the table search: 0x81 is found at index 1 and returned, while 0x80
    // is not in the table and gives -1.
    if (aCode < 0x80 || (aCode >= 0xA0 && aCode <= 0xFF)) return int32_t(aCode);
    for (size_t i = 0; i < c80to9F.size(); ++i)
        if (c80to9F[i] == aCode) return int32_t(0x80 + i);
    return -1;
}

std::string AnsiToUtf8(std::string_view aBytes) {
    std::string out;
    out.reserve(aBytes.size());
    for (char c : aBytes)
        AppendUtf8(out, AnsiByteToUnicode(uint8_t(c)));
    return out;
}

std::string Utf8ToAnsi(std::string_view aText) {
    std::u16string wide = foundation::Utf8ToUtf16(aText);
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        // A surrogate pair is one character the code page lacks.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            ++i;
        // For a pair, c is still its high half, which the table lacks, so the two units give one
        // "?".
        int32_t b = UnicodeToAnsiByte(c);
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

} // namespace fontengine
