// Compact lists of glyph names: names separated by spaces or commas and ranges such as a-z,
// A.sc-Z.sc, zero-nine, 01-12 or uni0041-uni005A that stand for every name in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontengine {

enum TLoopType : uint8_t { ltNone, ltChar, ltDigit, ltNumber, ltHex };

// One range taken apart: the generated part of value v sits between Before and After.
struct TLoopInfo {
    TLoopType vLoopType = ltNone;
    int vLength = 0;
    int64_t vFirst = -1;
    int64_t vLast = -1;
    std::string vBefore;
    std::string vAfter; // a suffix, with its leading "."

    void Init() { *this = TLoopInfo(); }
    // The name for value v; empty for a value that has no name (a lone surrogate).
    std::string Name(int64_t aValue) const;
};

// The most names an expansion gives.
constexpr int cMaxExpandedGlyphNames = 10000;

// Expands the text into one name per line, the first of equal names kept. Without aRanges every
// line is one name. False when the text holds a range whose ends do not form one: aResult then
// holds the names gathered before it. More than cMaxExpandedGlyphNames are cut off silently.
bool ExpandGlyphNameRanges(const std::vector<std::string>& aStrings, std::vector<std::string>& aResult,
                           bool aRanges);
// The names as compact text: runs of three or more as ranges, names quoted where needed.
std::string CompressGlyphNameRanges(const std::vector<std::string>& aNames);
// ltNone when the two names do not form a range.
TLoopInfo AnalyseGlyphNameRange(const std::string& aFirst, const std::string& aLast);

} // namespace fontengine
