#include "foundation/strings.h"

#include "foundation/exceptions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace foundation {

TVarRec::TVarRec(char16_t v) : fKind(Kind::Char), fValue(Utf16ToUtf8(std::u16string_view(&v, 1))) {}
TVarRec::TVarRec(const std::u16string& v) : fKind(Kind::String), fValue(Utf16ToUtf8(v)) {}

// ---------------------------------------------------------------------------------------------
// UTF conversion

namespace {

// Decodes one code point from UTF-8 at aPos; malformed sequences yield U+FFFD and advance one byte.
char32_t DecodeUtf8(std::string_view s, size_t& aPos) {
    unsigned char c = static_cast<unsigned char>(s[aPos]);
    if (c < 0x80) {
        ++aPos;
        return c;
    }
    int len = (c >= 0xF0 && c <= 0xF4) ? 4 : (c >= 0xE0) && c < 0xF0 ? 3 : (c >= 0xC2 && c < 0xE0) ? 2 : 0;
    if (len == 0 || aPos + len > s.size()) {
        ++aPos;
        return 0xFFFD;
    }
    char32_t cp = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        unsigned char cc = static_cast<unsigned char>(s[aPos + i]);
        if ((cc & 0xC0) != 0x80) {
            ++aPos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++aPos;
        return 0xFFFD;
    }
    aPos += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view aText) {
    // Statements, names and keys are nearly always ASCII, whose UTF-16 form is its bytes widened.
    unsigned char any = 0;
    for (char c : aText)
        any |= static_cast<unsigned char>(c);
    if (any < 0x80) return std::u16string(aText.begin(), aText.end());
    std::u16string out;
    out.reserve(aText.size());
    size_t pos = 0;
    while (pos < aText.size()) {
        char32_t cp = DecodeUtf8(aText, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view aText) {
    // Names and keys are nearly always ASCII, whose UTF-8 form is its units narrowed.
    char16_t any = 0;
    for (char16_t c : aText)
        any |= c;
    if (any < 0x80) return std::string(aText.begin(), aText.end());
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        char32_t c = aText[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
            aText[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

size_t Utf16Length(std::string_view aText) {
    size_t n = 0, pos = 0;
    while (pos < aText.size()) n += DecodeUtf8(aText, pos) >= 0x10000 ? 2 : 1;
    return n;
}

std::string Utf16Left(std::string_view aText, size_t aCount) {
    size_t n = 0, pos = 0;
    while (pos < aText.size()) {
        size_t before = pos;
        size_t units = DecodeUtf8(aText, pos) >= 0x10000 ? 2 : 1;
        if (n + units > aCount) return std::string(aText.substr(0, before));
        n += units;
    }
    return std::string(aText);
}

std::string Utf16LEBytesToUtf8(const void* aData, size_t aByteCount) {
    const unsigned char* p = static_cast<const unsigned char*>(aData);
    std::u16string w(aByteCount / 2, u'\0');
    for (size_t i = 0; i < w.size(); ++i) w[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    return Utf16ToUtf8(w);
}

std::string Utf8ToUtf16LEBytes(std::string_view aText) {
    std::u16string w = Utf8ToUtf16(aText);
    std::string out(w.size() * 2, '\0');
    for (size_t i = 0; i < w.size(); ++i) {
        out[2 * i] = char(w[i] & 0xFF);
        out[2 * i + 1] = char(w[i] >> 8);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Case and small helpers

std::string UpperCase(std::string_view aText) {
    std::string s(aText);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string LowerCase(std::string_view aText) {
    std::string s(aText);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

namespace {
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }();
    return loc;
}

std::string MapCase(std::string_view aText, bool aUpper) {
    std::string out;
    out.reserve(aText.size());
    size_t pos = 0;
    while (pos < aText.size()) {
        char32_t cp = DecodeUtf8(aText, pos);
        wint_t m = aUpper ? towupper_l(wint_t(cp), Utf8Locale()) : towlower_l(wint_t(cp), Utf8Locale());
        AppendUtf8(out, char32_t(m));
    }
    return out;
}
} // namespace

std::string AnsiUpperCase(std::string_view aText) { return MapCase(aText, true); }
std::string AnsiLowerCase(std::string_view aText) { return MapCase(aText, false); }

std::string Trim(std::string_view aText) {
    size_t b = 0, e = aText.size();
    while (b < e && static_cast<unsigned char>(aText[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ') --e;
    return std::string(aText.substr(b, e - b));
}

void CapitaliseFirst(std::string& aText) {
    if (!aText.empty() && aText[0] >= 'a' && aText[0] <= 'z') aText[0] = char(aText[0] - 32);
}

std::string Replace(std::string_view aText, std::string_view aOld, std::string_view aNew, unsigned aFlags) {
    if (aOld.empty()) return std::string(aText);
    std::string hay = (aFlags & rfIgnoreCase) ? AnsiUpperCase(aText) : std::string(aText);
    std::string needle = (aFlags & rfIgnoreCase) ? AnsiUpperCase(aOld) : std::string(aOld);
    // Upper-casing can change byte lengths outside ASCII; fall back to the plain search then.
    if (hay.size() != aText.size() || needle.size() != aOld.size()) {
        hay = (aFlags & rfIgnoreCase) ? UpperCase(aText) : std::string(aText);
        needle = (aFlags & rfIgnoreCase) ? UpperCase(aOld) : std::string(aOld);
    }
    std::string out;
    size_t from = 0;
    while (true) {
        size_t at = hay.find(needle, from);
        if (at == std::string::npos) break;
        out.append(aText.substr(from, at - from));
        out.append(aNew);
        from = at + needle.size();
        if (!(aFlags & rfReplaceAll)) break;
    }
    out.append(aText.substr(from));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Formatter

namespace {

[[noreturn]] void InvalidFormat(std::string_view aSpec) {
    throw EConvertError("Format '" + std::string(aSpec) + "' invalid or incompatible with argument");
}

// Rounds a decimal digit string (no sign, may contain one '.') half away from zero so that it
// keeps aKeep digits after the point.
std::string RoundDecimal(const std::string& aDigits, int aKeep) {
    size_t dot = aDigits.find('.');
    std::string intPart = dot == std::string::npos ? aDigits : aDigits.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : aDigits.substr(dot + 1);
    bool roundUp = int(frac.size()) > aKeep && frac[aKeep] >= '5';
    frac.resize(aKeep, '0');
    std::string all = intPart + frac;
    if (roundUp) {
        int i = int(all.size()) - 1;
        while (i >= 0 && all[i] == '9') all[i--] = '0';
        if (i < 0)
            all.insert(all.begin(), '1');
        else
            ++all[i];
    }
    std::string ip = all.substr(0, all.size() - aKeep);
    std::string fp = all.substr(all.size() - aKeep);
    return aKeep > 0 ? ip + "." + fp : ip;
}

std::string FixedText(double v, int prec) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[512];
    int extra = std::min(prec + 30, 340);
    std::snprintf(buf, sizeof buf, "%.*f", extra, std::fabs(v));
    std::string r = RoundDecimal(buf, prec);
    bool zero = r.find_first_not_of("0.") == std::string::npos;
    return (std::signbit(v) && !zero) ? "-" + r : r;
}

// Scientific text with aDigits significant digits and an exponent of at least aExpDigits digits.
std::string ScientificText(double v, int aDigits, int aExpDigits, bool aTrimZeros) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (aDigits < 1) aDigits = 1;
    double a = std::fabs(v);
    int exp = 0;
    std::string mant;
    if (a != 0) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.*e", 40, a);
        std::string s(buf);
        size_t e = s.find('e');
        exp = std::atoi(s.c_str() + e + 1);
        mant = RoundDecimal(s.substr(0, e), aDigits - 1);
        if (mant.size() > 1 && mant[0] == '1' && mant[1] == '0' && mant.find('.') == 2) {
            // 9.99 rounded to 10.0: move the point
            mant = RoundDecimal("1." + mant.substr(3), aDigits - 1);
            ++exp;
        } else if (mant == "10") {
            mant = "1";
            ++exp;
        }
    } else {
        mant = aDigits > 1 ? "0." + std::string(aDigits - 1, '0') : "0";
    }
    if (aTrimZeros && mant.find('.') != std::string::npos) {
        while (mant.back() == '0') mant.pop_back();
        if (mant.back() == '.') mant.pop_back();
    }
    std::string es = std::to_string(std::abs(exp));
    if (int(es.size()) < aExpDigits) es.insert(0, aExpDigits - es.size(), '0');
    std::string r = mant + "E" + (exp < 0 ? "-" : "+") + es;
    if (aTrimZeros && exp >= 0) r = mant + "E" + es;
    return (std::signbit(v) && a != 0 ? "-" : "") + r;
}

std::string GeneralText(double v, int prec) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (prec <= 0 || prec > 15) prec = 15;
    if (v == 0) return "0";
    double a = std::fabs(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", prec - 1, a);
    int exp = std::atoi(std::strchr(buf, 'e') + 1);
    if (exp >= prec || exp < -5) return ScientificText(v, prec, 0, true);
    std::string r = FixedText(a, std::max(0, prec - 1 - exp));
    if (r.find('.') != std::string::npos) {
        while (r.back() == '0') r.pop_back();
        if (r.back() == '.') r.pop_back();
    }
    return (v < 0 ? "-" : "") + r;
}

std::string WithThousands(const std::string& aFixed) {
    bool neg = !aFixed.empty() && aFixed[0] == '-';
    std::string s = neg ? aFixed.substr(1) : aFixed;
    size_t dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string rest = dot == std::string::npos ? std::string() : s.substr(dot);
    std::string out;
    for (size_t i = 0; i < ip.size(); ++i) {
        if (i > 0 && (ip.size() - i) % 3 == 0) out += ',';
        out += ip[i];
    }
    return (neg ? "-" : "") + out + rest;
}

} // namespace

std::string Format(std::string_view aFormat, const TVarRecs& aArgs) {
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    const size_t n = aFormat.size();
    auto nextArg = [&](std::string_view specifier) -> const TVarRec& {
        if (argIndex >= aArgs.size()) throw EConvertError("No argument for format '" + std::string(specifier) + "'");
        return aArgs[argIndex++];
    };
    while (i < n) {
        size_t pct = aFormat.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(aFormat.substr(i));
            break;
        }
        out.append(aFormat.substr(i, pct - i));
        size_t p = pct + 1;
        if (p < n && aFormat[p] == '%') {
            out += '%';
            i = p + 1;
            continue;
        }
        // Find the end of the specifier for the error texts.
        size_t end = p;
        while (end < n && (std::isdigit(static_cast<unsigned char>(aFormat[end])) || aFormat[end] == ':' ||
                           aFormat[end] == '-' || aFormat[end] == '.' || aFormat[end] == '*'))
            ++end;
        std::string_view specifier = aFormat.substr(pct, std::min(end + 1, n) - pct);
        auto readNumber = [&](int& aValue) -> bool {
            if (p < n && aFormat[p] == '*') {
                const TVarRec& a = nextArg(specifier);
                if (!a.IsIntegral()) InvalidFormat(specifier);
                aValue = int(a.AsInt64());
                ++p;
                return true;
            }
            if (p < n && std::isdigit(static_cast<unsigned char>(aFormat[p]))) {
                long long v = 0;
                while (p < n && std::isdigit(static_cast<unsigned char>(aFormat[p]))) {
                    v = std::min(v * 10 + (aFormat[p] - '0'), 100000LL);
                    ++p;
                }
                aValue = int(v);
                return true;
            }
            return false;
        };
        int number = 0;
        size_t save = p;
        size_t savedArg = argIndex;
        if (readNumber(number) && p < n && aFormat[p] == ':') {
            argIndex = size_t(std::max(number, 0));
            ++p;
        } else {
            p = save;
            argIndex = savedArg;
        }
        bool left = false;
        if (p < n && aFormat[p] == '-') {
            left = true;
            ++p;
        }
        int width = 0;
        readNumber(width);
        int prec = -1;
        if (p < n && aFormat[p] == '.') {
            ++p;
            prec = 0;
            readNumber(prec);
        }
        if (p >= n) InvalidFormat(specifier);
        char type = char(std::tolower(static_cast<unsigned char>(aFormat[p])));
        i = p + 1;
        const TVarRec& arg = nextArg(specifier);
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            if (!arg.IsIntegral()) InvalidFormat(specifier);
            int64_t v = arg.AsInt64();
            std::string digits;
            bool neg = false;
            if (type == 'u' || arg.GetKind() == TVarRec::Kind::Unsigned) {
                uint64_t u = (type == 'u' && v < 0 && v >= INT32_MIN) ? uint64_t(uint32_t(v)) : uint64_t(v);
                digits = std::to_string(u);
            } else {
                neg = v < 0;
                digits = neg ? std::to_string(uint64_t(0) - uint64_t(v)) : std::to_string(v);
            }
            if (prec > int(digits.size())) digits.insert(0, prec - digits.size(), '0');
            text = (neg ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (!arg.IsIntegral()) InvalidFormat(specifier);
            int64_t v = arg.AsInt64();
            uint64_t u = (v < 0 && v >= INT32_MIN && arg.GetKind() == TVarRec::Kind::Integer) ? uint32_t(v)
                                                                                             : uint64_t(v);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(u));
            text = buf;
            if (prec > int(text.size())) text.insert(0, prec - text.size(), '0');
            break;
        }
        case 'p': {
            if (arg.GetKind() != TVarRec::Kind::Pointer && !arg.IsIntegral()) InvalidFormat(specifier);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(arg.AsInt64()));
            text = buf;
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            if (arg.GetKind() != TVarRec::Kind::Float) InvalidFormat(specifier);
            double v = arg.AsFloat();
            if (type == 'e')
                text = ScientificText(v, prec < 0 ? 15 : std::min(prec, 18), 3, false);
            else if (type == 'f')
                text = FixedText(v, prec < 0 ? 2 : std::min(prec, 18));
            else if (type == 'g')
                text = GeneralText(v, prec);
            else if (type == 'n')
                text = WithThousands(FixedText(v, prec < 0 ? 2 : std::min(prec, 18)));
            else {
                std::string t = WithThousands(FixedText(std::fabs(v), prec < 0 ? 2 : std::min(prec, 18)));
                text = v < 0 ? "-$" + t : "$" + t;
            }
            break;
        }
        case 's': {
            if (arg.GetKind() != TVarRec::Kind::String && arg.GetKind() != TVarRec::Kind::Char)
                InvalidFormat(specifier);
            text = prec >= 0 ? Utf16Left(arg.AsString(), size_t(prec)) : arg.AsString();
            break;
        }
        default:
            InvalidFormat(specifier);
        }
        size_t len = Utf16Length(text);
        if (int(len) < width) {
            std::string pad(size_t(width) - len, ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

std::string SafeFormat(std::string_view aFormat, const TVarRecs& aArgs) {
    try {
        return Format(aFormat, aArgs);
    } catch (const EConvertError& e) {
        return "Format raised an EConvertError exception for " + std::string(aFormat) + " Message: " + e.Message();
    } catch (const std::exception& e) {
        return "Format raised an Exception for " + std::string(aFormat) + " Message: " + e.what();
    }
}

} // namespace foundation
