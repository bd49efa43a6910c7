// The character names of the Unicode character database (UnicodeData.txt): per code point its
// name, category, combining class, bidi class, decomposition and simple case mappings, plus the
// full canonical decompositions and the canonical and Arabic mark orders shaping needs.
#pragma once

#include "foundation/mapping.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

using foundation::TBidiClass;
using foundation::TDecompositionType;
using foundation::TGeneralCategory;
using foundation::TUnicodeMapping;

// One character's full canonical decomposition.
class TUnicodeNames;

class TCanonical {
public:
    int32_t fUnicodeValue = 0;
    std::vector<int32_t> fMappings;
    void Reorder(const TUnicodeNames* aNames = nullptr);
};

// Ordered by the number of mappings, most first.
class TCanonicals {
public:
    const TCanonical* ByCodePoint(int32_t aCodePoint) const;
    // The first canonical whose whole mapping list equals the start of aCodePoints.
    const TCanonical* Find(const std::vector<int32_t>& aCodePoints) const;
    void SortByCount();
    void Add(std::unique_ptr<TCanonical> aCanonical) { fItems.push_back(std::move(aCanonical)); }
    size_t Count() const { return fItems.size(); }
    const TCanonical& Get(size_t aIndex) const { return *fItems.at(aIndex); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TCanonical>> fItems;
};

class TUnicodeNames {
public:
    void LoadFromStream(std::string_view aBytes);
    // Raises when the file cannot be opened.
    void LoadFromFile(const std::string& aFileName);

    const TUnicodeMapping* GetUnicodeCodePointInfo(int32_t aCodePoint) const;
    std::string GetUnicode(int32_t aCodePoint) const;
    std::string GetCharacterDescription(int32_t aCodePoint, bool aSymbol) const;
    std::string GetCharacterGeneralCategory(int32_t aCodePoint, bool aSymbol) const;
    int32_t SearchPartOfName(const std::string& aText, int32_t aPrevious, bool aMatchCase, bool aWholeNames,
                             bool aBackward) const;
    int32_t CombiningClass(int32_t aCodePoint) const;
    // The code point's general category (false: no entry), from a compact copy of the categories,
    // so that a walk over a font's glyphs reads no whole entry per glyph.
    bool GeneralCategoryOf(int32_t aCodePoint, TGeneralCategory& aCategory) const;

    size_t Count() const { return fItems.size(); }
    const TUnicodeMapping& Get(size_t aIndex) const { return *fItems.at(aIndex); }
    const TCanonicals& Canonicals() const { return fCanonicals; }

private:
    void ParseLines(std::string_view aBytes);
    void BuildCanonicals();
    void AppendCanonicalDecomposition(int32_t aCodePoint, std::vector<int32_t>& aList, int aDepth) const;
    void BuildIndex();

    std::vector<std::unique_ptr<TUnicodeMapping>> fItems;
    // Lookups of the code points up to U+10FFFF go through pages of 256: per page the index of
    // its first item (-1: none) and where its slots begin; a slot holds 1 + the item's place
    // after the page's first, or 0 when the code point has no item. Built once with the items.
    static constexpr int32_t kIndexPages = 0x1100;
    std::vector<int32_t> fPageFirst;
    std::vector<int32_t> fPageSlots;
    std::vector<uint16_t> fSlots;
    // Each item's general category, in item order.
    std::vector<uint8_t> fCategories;
    TCanonicals fCanonicals;
};

// The description of a general category, as the character grid shows it.
const char* GeneralCategoryDescription(TGeneralCategory aCategory);

// Reorder code points in place (see the Unicode canonical ordering and the Arabic mark
// transform); a code point without a mapping counts as combining class 0.
// The classes come from aNames, the global database when none is given.
void CanonicalReorder(std::vector<int32_t>& aCodePoints, const TUnicodeNames* aNames = nullptr);
void ArabicReorderMarks(std::vector<int32_t>& aCodePoints, const TUnicodeNames* aNames = nullptr);

} // namespace fontengine
