/*
 * Converts between lists of code points and text, in both directions. Parsing cuts one value after
 * another off the front of a working copy and decides by the character that follows whether it was
 * a single value or the start of a range. Writing goes the other way and joins consecutive
 * neighbours into ranges. The remaining methods sort, thin out and compare the list in place.
 */
#include "fontengine/charmap/characterunit.h"

#include "fontengine/base/numberformats.h"
#include "foundation/strings.h"

#include <algorithm>
#include <set>

namespace fontengine {

namespace {

// Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is signed
// and would count as blanks.
bool IsBlank(char c) {
    return uint8_t(c) <= ' ';
}

void SkipBlanks(std::string& aText) {
    size_t n = 0;
    while (n < aText.size() && IsBlank(aText[n]))
        ++n;
    aText.erase(0, n);
}

// One value at the start of aText, taken off it; -1 when there is none.
int32_t ParseCodePoint(std::string& aText) {
    SkipBlanks(aText);
    size_t n = 0;
    while (n < aText.size()) {
        char c = aText[n];
        // Collects everything that could belong to a number; an x is accepted only as the second
        // character after a 0, as in 0x41.
        bool hex = c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        bool x = (c == 'x' || c == 'X') && n == 1 && aText[0] == '0';
        if (!hex && !x) break;
        ++n;
    }
    std::string run = aText.substr(0, n);
    aText.erase(0, n);
    int32_t value = run.empty() ? -1 : ParseValue(run);
    return value > 0x10FFFF ? -1 : value;
}

// The first character of UTF-8 text.
std::string FirstCharacter(const std::string& aText) {
    return foundation::Utf16ToUtf8(foundation::Utf8ToUtf16(foundation::Utf16Left(aText, 1)));
}

[[noreturn]] void Fail(const char* aFormat, const foundation::TVarRecs& aArgs) {
    throw ECharacterSelectionException(foundation::Format(aFormat, aArgs));
}

} // namespace

void TCharacterSelection::AssignCharactersEx(const std::string& aText) {
    clear();
    std::string text = foundation::Trim(aText);
    while (!text.empty()) {
        // Copied before ParseCodePoint shortens the text, so an error message can still show the
        // value where the trouble began.
        std::string context = foundation::Utf16Left(text, 16);
        int32_t v = ParseCodePoint(text);
        if (v < 0) {
            if (text.empty()) Fail("Unexpected content [%s].", {context});
            Fail("Unexpected character [%s] near [%s].", {FirstCharacter(text), context});
        }
        if (text.empty()) {
            Add(v);
            return;
        }
        char next = text[0];
        // A blank alone separates values, so "65 66" gives two. After it a new value is expected,
        // and a comma or hyphen there raises an error.
        if (IsBlank(next)) {
            Add(v);
            SkipBlanks(text);
        } else if (next == ',') {
            Add(v);
            text.erase(0, 1);
            SkipBlanks(text);
            if (text.empty()) Fail("Unexpected end of content [%s].", {context});
        } else if (next == '-') {
            text.erase(0, 1);
            int32_t e = ParseCodePoint(text);
            // v is at least 0 here and a missing or invalid end gives -1, so this one test catches
            // that case as well as a reversed range such as 67-65.
            if (e < v) Fail("Invalid end of range [%s].", {context});
            for (int32_t c = v; c <= e; ++c)
                Add(c);
            SkipBlanks(text);
            if (!text.empty() && text[0] == ',') {
                text.erase(0, 1);
                SkipBlanks(text);
                if (text.empty()) Fail("Unexpected end of content [%s].", {context});
            }
        } else {
            Fail("Unexpected character [%s] near [%s].", {FirstCharacter(text), context});
        }
    }
}

void TCharacterSelection::AssignStringEx(const std::string& aText, bool) {
    clear();
    std::u16string units = foundation::Utf8ToUtf16(aText);
    for (size_t i = 0; i < units.size(); ++i) {
        int32_t c = units[i];
        // Joins a surrogate pair into one code point and steps over its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without a partner is added as it
        // stands.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c > 0x20) Add(c);
    }
}

std::string TCharacterSelection::ToStringEx() const {
    std::string out;
    for (size_t i = 0; i < size();) {
        size_t j = i;
        // Compared in 64 bits, so that adding 1 to the largest 32-bit value cannot overflow.
        while (j + 1 < size() && int64_t((*this)[j + 1]) == int64_t((*this)[j]) + 1)
            ++j;
        if (!out.empty()) out += ", ";
        out += j > i ? FormatValueRange((*this)[i], (*this)[j]) : FormatValue((*this)[i]);
        i = j + 1;
    }
    return out;
}

void TCharacterSelection::SortByValue() {
    std::sort(begin(), end());
}

int TCharacterSelection::RemoveDuplicates() {
    if (size() < 2) return 0;
    std::set<int32_t> seen;
    size_t before = size();
    // Works on an unsorted list, since the set remembers the values met so far. It is captured by
    // reference because remove_if may copy the predicate.
    erase(std::remove_if(begin(), end(), [&](int32_t v) { return !seen.insert(v).second; }), end());
    return int(before - size());
}

int TCharacterSelection::SortAndRemoveDuplicates() {
    SortByValue();
    size_t before = size();
    // unique removes only equal neighbours, so the sort has to come first.
    erase(std::unique(begin(), end()), end());
    return int(before - size());
}

// Both lists stay sorted afterwards, aOther included. Duplicates are kept and take part in the
// comparison.
bool TCharacterSelection::MatchesEx(TCharacterSelection& aOther) {
    SortByValue();
    aOther.SortByValue();
    return Matches(aOther);
}

std::string UCS4CharToString(int32_t aCodePoint, bool aSymbol) {
    if (aSymbol)
        return aCodePoint >= 0xF020 && aCodePoint <= 0xF07E ? std::string(1, char(aCodePoint - 0xF000))
                                                            : std::string();
    if (aCodePoint < 0) return " ";
    if (aCodePoint < 0x10000) return foundation::Utf16ToUtf8(std::u16string(1, char16_t(aCodePoint)));
    // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper part 0x3D
    // and lower ten bits 0x200 give D83D and DE00.
    int32_t v = aCodePoint - 0x10000;
    return foundation::Utf16ToUtf8(
        std::u16string{char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))});
}

} // namespace fontengine
