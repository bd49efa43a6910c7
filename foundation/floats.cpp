/*
 * Converts between doubles and text. Both parsing functions share ParseDot, which yields no value
 * on bad text, and differ in whether they then return the default or raise. Writing goes through a
 * rounded scientific form, whose digits and exponent are rearranged into fixed or exponent
 * notation.
 */
#include "foundation/floats.h"

#include "foundation/exceptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace foundation {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Locale-independent parse: optional blanks around, optional sign, decimal digits with "." and an
// optional exponent. No thousands separators, no infinities or NaNs.
std::optional<double> ParseDot(std::string_view aText) {
    while (!aText.empty() && IsBlank(aText.front()))
        aText.remove_prefix(1);
    while (!aText.empty() && IsBlank(aText.back()))
        aText.remove_suffix(1);
    bool negative = false;
    if (!aText.empty() && (aText.front() == '+' || aText.front() == '-')) {
        negative = aText.front() == '-';
        aText.remove_prefix(1);
    }
    // The sign is already gone because from_chars takes no leading "+". This test then stops what
    // from_chars would accept: "inf", "nan" and the second minus of "--1".
    if (aText.empty() || !(std::isdigit(uint8_t(aText.front())) || aText.front() == '.')) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(aText.data(), aText.data() + aText.size(), value, std::chars_format::general);
    // The whole text must be used, so "1.5x" fails, as does "1e999", which is out of range.
    if (ec != std::errc() || end != aText.data() + aText.size()) return std::nullopt;
    return negative ? -value : value;
}

} // namespace

double StrToFloatDefDot(std::string_view aText, double aDefault) {
    auto value = ParseDot(aText);
    return value ? *value : aDefault;
}

double StrToFloatDot(std::string_view aText) {
    auto value = ParseDot(aText);
    if (!value) throw EConvertError(Format("'%s' is not a valid floating point value", {std::string(aText)}));
    return *value;
}

std::string FloatToStrDot(double aValue) {
    if (std::isnan(aValue)) return "NAN";
    if (std::isinf(aValue)) return aValue > 0 ? "INF" : "-INF";
    // Negative zero also compares equal to 0, so it loses its sign here.
    if (aValue == 0) return "0";
    // 15 significant digits: d.dddddddddddddde±x
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", aValue);
    std::string text(buf);
    size_t ePos = text.find('e');
    // Read after rounding, so a carry is included: 999999999999999.9 has become
    // 1.00000000000000e+15 and is written as "1E15".
    int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string sign = text[0] == '-' ? "-" : "";
    std::string digits;
    for (size_t i = sign.size(); i < ePos; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Fixed notation while the integer digits fit the precision and the value is at least 0.00001.
    if (exponent < 15 && exponent >= -5) {
        // By case: 0.00015 has digits "15" and exponent -4, giving "0." + "000" + "15"; 1500 has
        // exponent 3, giving "15" + "00"; 1234.5 is cut after four digits, giving "1234" + "." +
        // "5".
        std::string out;
        if (exponent < 0) {
            out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else if (size_t(exponent) + 1 >= digits.size()) {
            out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
        } else {
            out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
        }
        return sign + out;
    }
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "E" + std::to_string(exponent);
}

} // namespace foundation
