// Text helpers shared by every program: UTF-8/UTF-16 conversion, the printf-style formatter
// with typed arguments, and small string operations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace foundation {

// One typed argument of a format call. Integers of any width become 64-bit; wide text is
// converted to UTF-8 at the call.
class TVarRec {
public:
    enum class Kind { Integer, Unsigned, Char, String, Boolean, Float, Pointer };

    TVarRec(int v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(long v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(long long v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(unsigned v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(unsigned long v) : fKind(Kind::Unsigned), fValue(int64_t(v)) {}
    TVarRec(unsigned long long v) : fKind(Kind::Unsigned), fValue(int64_t(v)) {}
    TVarRec(short v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(unsigned short v) : fKind(Kind::Integer), fValue(int64_t(v)) {}
    TVarRec(char v) : fKind(Kind::Char), fValue(std::string(1, v)) {}
    TVarRec(char16_t v);
    TVarRec(bool v) : fKind(Kind::Boolean), fValue(int64_t(v)) {}
    TVarRec(double v) : fKind(Kind::Float), fValue(v) {}
    TVarRec(float v) : fKind(Kind::Float), fValue(double(v)) {}
    TVarRec(const char* v) : fKind(Kind::String), fValue(std::string(v ? v : "")) {}
    TVarRec(std::string v) : fKind(Kind::String), fValue(std::move(v)) {}
    TVarRec(std::string_view v) : fKind(Kind::String), fValue(std::string(v)) {}
    TVarRec(const std::u16string& v);
    TVarRec(const void* v) : fKind(Kind::Pointer), fValue(int64_t(reinterpret_cast<uintptr_t>(v))) {}

    Kind GetKind() const { return fKind; }
    bool IsIntegral() const { return fKind == Kind::Integer || fKind == Kind::Unsigned; }
    int64_t AsInt64() const { return std::get<int64_t>(fValue); }
    double AsFloat() const { return std::get<double>(fValue); }
    const std::string& AsString() const { return std::get<std::string>(fValue); }

private:
    Kind fKind;
    std::variant<int64_t, double, std::string> fValue;
};

using TVarRecs = std::vector<TVarRec>;

// The system's formatter: "%" [index ":"] ["-"] [width] ["." precision] type, with the types
// d u e f g n m p s x (case-insensitive) and "*" for a width or precision taken from the
// arguments. A format that does not fit its arguments raises EConvertError.
std::string Format(std::string_view aFormat, const TVarRecs& aArgs);
// Never raises: a failure yields a text that names the format and the error.
std::string SafeFormat(std::string_view aFormat, const TVarRecs& aArgs);

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; it never raises.
std::u16string Utf8ToUtf16(std::string_view aText);
std::string Utf16ToUtf8(std::u16string_view aText);
// Characters counted as UTF-16 code units, as lengths are counted on the pipe and in files.
size_t Utf16Length(std::string_view aText);
// The first aCount UTF-16 code units of the text (a surrogate pair is not split).
std::string Utf16Left(std::string_view aText, size_t aCount);

// UTF-16LE bytes <-> UTF-8 (files and payloads that store little-endian wide text).
std::string Utf16LEBytesToUtf8(const void* aData, size_t aByteCount);
std::string Utf8ToUtf16LEBytes(std::string_view aText);

// ASCII case mapping, as identifiers, keys and tags compare.
std::string UpperCase(std::string_view aText);
std::string LowerCase(std::string_view aText);
bool SameText(std::string_view a, std::string_view b);
// Case mapping of the whole Unicode text (simple mappings of the Latin, Greek and Cyrillic ranges
// and everything towupper knows).
std::string AnsiUpperCase(std::string_view aText);
std::string AnsiLowerCase(std::string_view aText);

std::string Trim(std::string_view aText);

// Capitalises the first character when it lies between "a" and "z".
void CapitaliseFirst(std::string& aText);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string Replace(std::string_view aText, std::string_view aOld, std::string_view aNew, unsigned aFlags);

} // namespace foundation
