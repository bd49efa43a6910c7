#include "foundation/time.h"

#include "foundation/strings.h"
#include "platform/system.h"

#include <cctype>

namespace foundation {

namespace {
std::string Digits(uint64_t aValue, int aMinimum) {
    std::string s = std::to_string(aValue);
    if (int(s.size()) < aMinimum) s.insert(0, size_t(aMinimum) - s.size(), '0');
    return s;
}
} // namespace

std::string FormatDuration(std::string_view aFormat, uint64_t aSeconds) {
    const uint64_t minutes = aSeconds / 60, hours = minutes / 60, days = hours / 24, years = days / 365;
    struct Token {
        const char* Text;
        uint64_t Value;
        int Width;
    };
    const Token tokens[] = {
        {"%SS", aSeconds, 2}, {"%ss", aSeconds % 60, 2}, {"%S", aSeconds, 0}, {"%s", aSeconds % 60, 0},
        {"%MM", minutes, 2},  {"%mm", minutes % 60, 2},  {"%M", minutes, 0},  {"%m", minutes % 60, 0},
        {"%HH", hours, 2},    {"%hh", hours % 24, 2},    {"%H", hours, 0},    {"%h", hours % 24, 0},
        {"%DD", days, 2},     {"%dd", days % 365, 2},    {"%D", days, 0},     {"%d", days % 365, 0},
        {"%YY", years, 2},    {"%yy", years % 365, 2},   {"%Y", years, 0},    {"%y", years % 365, 0},
    };
    std::string text(aFormat);
    for (const Token& t : tokens)
        text = Replace(text, t.Text, Digits(t.Value, t.Width), rfReplaceAll);
    return text;
}

std::string FormatUptime(std::string_view aFormat) {
    return FormatDuration(aFormat, platform::TickCount64() / 1000);
}

std::string FormatDateTime(std::string_view aFormat, TDateTime aDateTime) {
    const TSystemTime t = DateTimeToSystemTime(aDateTime);
    std::string out;
    bool afterHour = false;
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < aFormat.size() && std::tolower(static_cast<unsigned char>(aFormat[i + n])) == c)
            ++n;
        return n;
    };
    while (i < aFormat.size()) {
        const char c = char(std::tolower(static_cast<unsigned char>(aFormat[i])));
        size_t n =
            (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's' || c == 'z') ? run(c) : 0;
        if (n == 0) {
            out += aFormat[i++];
            continue;
        }
        i += n;
        switch (c) {
        case 'y':
            out += n <= 2 ? Digits(t.Year % 100, 2) : Digits(t.Year, 4);
            break;
        case 'm':
            out += Digits(afterHour ? t.Minute : t.Month, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'd':
            out += Digits(t.Day, n >= 2 ? 2 : 1);
            break;
        case 'h':
            out += Digits(t.Hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case 'n':
            out += Digits(t.Minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += Digits(t.Second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            out += Digits(t.Milliseconds, n >= 3 ? 3 : 1);
            break;
        }
    }
    return out;
}

} // namespace foundation
