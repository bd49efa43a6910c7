/*
 * Loads mirroring pairs into a list sorted by code point, which Exists then searches by bisection.
 * A new load replaces the earlier pairs.
 */
#include "fontengine/charmap/unicodeompl.h"

#include "fontengine/charmap/textlines.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

void TUnicodeOMPL::LoadFromStream(std::string_view aBytes) {
    fItems.clear();
    for (std::string line : TextLines(aBytes)) {
        if (line.find(';') == std::string::npos) continue;
        int64_t code = HexValue(ExtractField(line, ";"), -1);
        int64_t mirror = HexValue(foundation::Trim(ExtractField(line, "#")), -1);
        // The -1 fallback and the upper limit reject a row before either number is narrowed to 32
        // bits.
        if (code < 0 || mirror < 0 || code > 0xFFFFFFFF || mirror > 0xFFFFFFFF) continue;
        fItems.push_back({uint32_t(code), uint32_t(mirror)});
    }
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a.UnicodeValue < b.UnicodeValue; });
}

void TUnicodeOMPL::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, true));
}

bool TUnicodeOMPL::Exists(uint32_t aCodePoint, uint32_t& aMirror) const {
    auto it = std::lower_bound(fItems.begin(), fItems.end(), aCodePoint,
                               [](const TOMPLPair& p, uint32_t v) { return p.UnicodeValue < v; });
    // The search stops at the first pair not below the code point, so among duplicates the
    // earliest row wins, the sort being stable. On a miss aMirror keeps its old value.
    if (it == fItems.end() || it->UnicodeValue != aCodePoint) return false;
    aMirror = it->Mirror;
    return true;
}

} // namespace fontengine
