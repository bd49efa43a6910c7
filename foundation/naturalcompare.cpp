#include "foundation/naturalcompare.h"

#include "foundation/strings.h"

#include <cwctype>

namespace foundation {

namespace {
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
char16_t Fold(char16_t c) {
    return c < 0xD800 || c > 0xDFFF ? char16_t(std::towlower(wint_t(c))) : c;
}

// The logical comparison: digit runs by value (then by length, so "02" and "2" stay apart only
// in the final ordinal step), everything else by folded code unit.
int Logical(const std::u16string& x, const std::u16string& y) {
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            size_t ie = i, je = j;
            while (ie < x.size() && IsDigit(x[ie]))
                ++ie;
            while (je < y.size() && IsDigit(y[je]))
                ++je;
            size_t is = i, js = j;
            while (is + 1 < ie && x[is] == u'0')
                ++is;
            while (js + 1 < je && y[js] == u'0')
                ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js)
                if (x[is] != y[js]) return x[is] < y[js] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const char16_t a = Fold(x[i]), b = Fold(y[j]);
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size()) return 1;
    if (j < y.size()) return -1;
    return 0;
}
} // namespace

int CompareNatural(const std::string& a, const std::string& b) {
    const std::u16string x = foundation::Utf8ToUtf16(a), y = foundation::Utf8ToUtf16(b);
    if (const int logical = Logical(x, y)) return logical;
    return x == y ? 0 : (x < y ? -1 : 1);
}

} // namespace foundation
