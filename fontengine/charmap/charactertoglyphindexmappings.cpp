/*
 * Edits a list of code-to-glyph pairs and answers lookups from a sorted copy. Each edit drops
 * fIndexValid, and FirstGlyphOf rebuilds the copy when it finds the flag down, so alternating
 * edits and lookups costs a full sort every time. The list keeps its own order until
 * SortTheMappings is called.
 */
#include "fontengine/charmap/charactertoglyphindexmappings.h"

#include <algorithm>

namespace fontengine {

void TCharacterToGlyphIndexMappings::Add(int32_t aCharacter, uint16_t aGlyphIndex) {
    fItems.push_back({aCharacter, aGlyphIndex});
    fIndexValid = false;
}

// When room runs out it at least doubles, so many short runs in a row do not copy the whole list
// each time.
void TCharacterToGlyphIndexMappings::AddRun(int32_t aFirst, uint32_t aGlyphIndex, size_t aCount,
                                            bool aSameGlyph) {
    // Appended one by one into room made once: a resize would fill the room first, and most
    // runs are short.
    if (fItems.capacity() - fItems.size() < aCount)
        fItems.reserve(std::max(fItems.size() + aCount, 2 * fItems.size()));
    for (size_t k = 0; k < aCount; ++k)
        fItems.push_back(
            {aFirst + int32_t(k), uint16_t(aSameGlyph ? aGlyphIndex : aGlyphIndex + uint32_t(k))});
    fIndexValid = false;
}

void TCharacterToGlyphIndexMappings::Set(size_t aIndex, const TCharacterToGlyphIndexMapping& aMapping) {
    fItems.at(aIndex) = aMapping;
    fIndexValid = false;
}

// aIndex must be below Count(); unlike Set, which throws for a bad index, this does not check.
void TCharacterToGlyphIndexMappings::Delete(size_t aIndex) {
    fItems.erase(fItems.begin() + std::ptrdiff_t(aIndex));
    fIndexValid = false;
}

void TCharacterToGlyphIndexMappings::Clear() {
    fItems.clear();
    fIndex.clear();
    fIndexValid = false;
}

void TCharacterToGlyphIndexMappings::SortTheMappings() {
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a.Character < b.Character; });
    fIndexValid = false;
}

int32_t TCharacterToGlyphIndexMappings::FirstGlyphOf(int32_t aCharacter) const {
    if (!fIndexValid) {
        fIndex = fItems;
        // A stable sort keeps the first mapping of each code in front of its duplicates.
        std::stable_sort(fIndex.begin(), fIndex.end(),
                         [](const auto& a, const auto& b) { return a.Character < b.Character; });
        fIndexValid = true;
    }
    // The search stops at the first of equal codes: with 65 mapped to 3 and later to 9, the answer
    // is 3.
    auto it = std::lower_bound(fIndex.begin(), fIndex.end(), aCharacter,
                               [](const auto& m, int32_t c) { return m.Character < c; });
    return it != fIndex.end() && it->Character == aCharacter ? it->GlyphIndex : -1;
}

} // namespace fontengine
