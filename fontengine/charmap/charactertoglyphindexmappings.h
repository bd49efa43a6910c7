// The character-to-glyph mappings of one cmap subtable: an unordered list in which a code may
// appear more than once; lookups take the first mapping of a code in list order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fontengine {

struct TCharacterToGlyphIndexMapping {
    int32_t Character = 0;
    uint16_t GlyphIndex = 0;
    bool operator==(const TCharacterToGlyphIndexMapping&) const = default;
};

class TCharacterToGlyphIndexMappings {
public:
    void Add(int32_t aCharacter, uint16_t aGlyphIndex);
    // Appends aCount mappings of the codes from aFirst on: to aGlyphIndex each when aSameGlyph,
    // else to the glyphs from aGlyphIndex on (wrapping at 65,536 as 16-bit glyph indexes do).
    void AddRun(int32_t aFirst, uint32_t aGlyphIndex, size_t aCount, bool aSameGlyph);
    // Room for aCount more mappings, so that runs added one after another do not move the list.
    void Reserve(size_t aCount) { fItems.reserve(fItems.size() + aCount); }
    const TCharacterToGlyphIndexMapping& Get(size_t aIndex) const { return fItems.at(aIndex); }
    void Set(size_t aIndex, const TCharacterToGlyphIndexMapping& aMapping);
    void Delete(size_t aIndex);
    void Clear();
    size_t Count() const { return fItems.size(); }
    // By code, ascending; equal codes keep their list order.
    void SortTheMappings();
    // The glyph of the first mapping of the code, -1 when none.
    int32_t FirstGlyphOf(int32_t aCharacter) const;
    const std::vector<TCharacterToGlyphIndexMapping>& Items() const { return fItems; }
    // Removes the mappings for which aPredicate holds, keeping the order of the rest.
    template <class P> size_t RemoveIf(P aPredicate) {
        size_t before = fItems.size();
        std::erase_if(fItems, aPredicate);
        fIndexValid = false;
        return before - fItems.size();
    }
    // Changes every mapping through aChange (code and glyph may change).
    template <class F> void ForEach(F aChange) {
        for (auto& m : fItems)
            aChange(m);
        fIndexValid = false;
    }

private:
    std::vector<TCharacterToGlyphIndexMapping> fItems;
    // Code → first glyph, built on the first lookup after a change; lookups stay the list's
    // first-match answer without a linear search per code.
    mutable std::vector<TCharacterToGlyphIndexMapping> fIndex;
    mutable bool fIndexValid = false;
};

} // namespace fontengine
