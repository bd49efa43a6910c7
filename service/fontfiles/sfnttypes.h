// Value types of sfnt data, shared by the table readers and the font information.
#pragma once

#include <cstdint>
#include <string>

namespace service {

// 16.16 signed number.
struct Fixed {
    int32_t Value = 0;

    int16_t Whole() const { return int16_t(uint32_t(Value) >> 16); }
    uint16_t Fraction() const { return uint16_t(uint32_t(Value) & 0xFFFF); }
    uint16_t Major() const { return uint16_t(uint32_t(Value) >> 16); }
    uint16_t Minor() const { return uint16_t(uint32_t(Value) & 0xFFFF); }
    float AsFloat() const { return float(Whole()) + float(Fraction()) / 65536.0f; }
    double AsDouble() const { return double(Whole()) + double(Fraction()) / 65536.0; }
    bool IsMin() const { return Whole() == -32768 && Fraction() == 0; }
    bool IsMax() const { return Whole() == 32767 && Fraction() == 65535; }
    static Fixed Make(int16_t aWhole, uint16_t aFraction) {
        return Fixed{int32_t((uint32_t(uint16_t(aWhole)) << 16) | aFraction)};
    }
    // Whole part rounded towards minus infinity for negative non-whole values.
    static Fixed ToFixed(double aValue);
};

// Seconds since 1904-01-01 00:00.
struct LONGDATETIME {
    uint64_t Value = 0;
    static constexpr uint64_t UnixOffset = 2082844800ull;

    // Days since 1899-12-30 with the time of day as fraction; uses all 64 bits, so dates
    // after 2040 do not wrap.
    double AsDateTime() const { return double(Value) / 86400.0 + 1462.0; }
    uint32_t AsUnixTime() const;
    [[noreturn]] static LONGDATETIME AsLongDateTime(double aDateTime);
};

enum TPlatformID : uint16_t { piUnicode = 0, piMacintosh = 1, piISO = 2, piWindows = 3, piCustom = 4 };

// Four characters read big-endian: 'head' is 0x68656164.
constexpr uint32_t MakeSfntTag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}
// A layout feature tag as the feature lists hold it: first character in the lowest byte.
constexpr uint32_t MakeFeatureTag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
           (uint32_t(uint8_t(t[3])) << 24);
}

// Each of the four bytes lies in 0x20..0x7E.
bool IsValidTag(uint32_t aTag);
// The four characters of a numeric tag in natural order.
std::string SfntTagToString(uint32_t aTag);
std::string FeatureTagToString(uint32_t aFeatureTag);

struct TBinarySearchFields {
    uint16_t SearchRange = 0, EntrySelector = 0, RangeShift = 0;
};
TBinarySearchFields CalcBinarySearchFields(uint32_t aCount, uint32_t aUnitSize);

} // namespace service
