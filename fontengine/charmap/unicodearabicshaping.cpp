/*
 * Turns the semicolon-separated joining-type table into a list sorted by code point and answers
 * lookups by binary search. LoadFromFile only fetches the bytes; LoadFromStream replaces the
 * previous list and sorts it as its last step, the order on which GetArabicShapingEntry depends.
 */
#include "fontengine/charmap/unicodearabicshaping.h"

#include "fontengine/charmap/textlines.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

namespace {

TOpenTypeJoiningTypes JoiningTypeOf(const std::string& aField) {
    if (aField == "R") return OTJTRightJoining;
    if (aField == "L") return OTJTLeftJoining;
    if (aField == "D") return OTJTDualJoining;
    if (aField == "C") return OTJTJoinCausing;
    if (aField == "U") return OTJTNonJoining;
    if (aField == "T") return OTJTTransparent;
    return OTJTUndefined;
}

} // namespace

void TUnicodeArabicShapingEntries::LoadFromStream(std::string_view aBytes) {
    fItems.clear();
    for (std::string line : TextLines(aBytes)) {
        if (line.find(';') == std::string::npos) continue;
        std::string code = ExtractField(line, ";");
        if (code.empty() || code[0] == '#') continue;
        int64_t value = HexValue(code, -1);
        // Also drops text that is not a number, which HexValue reports as -1; the upper bound
        // keeps the cast to uint32_t lossless.
        if (value < 0 || value > 0xFFFFFFFF) continue;
        // Cut only to advance: "0628; BEH; D; BEH" then yields " D", trimmed to "D".
        ExtractField(line, ";");
        std::string type = foundation::Trim(ExtractField(line, ";"));
        fItems.push_back({uint32_t(value), JoiningTypeOf(type)});
    }
    // Stable, so of two lines for one code point the earlier stays in front, where lower_bound
    // finds it.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a.CodePoint < b.CodePoint; });
}

void TUnicodeArabicShapingEntries::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, false));
}

TOpenTypeJoiningTypes TUnicodeArabicShapingEntries::GetArabicShapingEntry(uint32_t aCodePoint) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), aCodePoint,
                               [](const auto& e, uint32_t v) { return e.CodePoint < v; });
    return it != fItems.end() && it->CodePoint == aCodePoint ? it->JoiningType : OTJTUndefined;
}

} // namespace fontengine
