// The kerning table (kern): the pairs of its first format-0 subtable, written back as one
// format-0 subtable.
#pragma once

#include "fontengine/base/tablebase.h"
#include "fontengine/outlines/selectedglyphlist.h"

#include <vector>

namespace fontengine {

// The kerning pairs a table owns, by value.
class TKerningPairListNew : public std::vector<TKerningPairEx> {
public:
    using std::vector<TKerningPairEx>::vector;
};

class TTableKern : public TFontTable {
public:
    explicit TTableKern(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableKern);
    void LoadFromStream(TStream& aStream) override;
    // Sorts the pairs first; at most 10920 pairs fit the subtable's 16-bit length.
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return fKerningPairListNew.empty(); }

    // Ignored once 65535 pairs are held.
    void AddKerningPairNew(uint32_t aGlyphLeft, uint32_t aGlyphRight, int32_t aKernValue);
    const TKerningPairEx& Get(int aIndex) const;
    int Count() const { return int(fKerningPairListNew.size()); }
    void Clear() { fKerningPairListNew.clear(); }
    void Remove(int aIndex);
    int KerningPairIndex(uint16_t aLeft, uint16_t aRight) const;
    void SortPairs() const;
    void RemoveDuplicates();
    bool PairsAreSorted() const { return fPairsAreSorted; }
    // The pairs that touch one of the selected glyphs, last pair first: a count, then left, right
    // and value per pair.
    void SaveKerningPairsToStream(TStream& aStream, const TSelectedGlyphList& aSelectedGlyphs) const;
    void LoadKerningPairsFromStream(TStream& aStream);

    uint16_t Version = 0;

private:
    void ReadFormat0(TStream& aStream);

    mutable TKerningPairListNew fKerningPairListNew;
    mutable bool fPairsAreSorted = false;
};

constexpr int cMaxKerningPairs = 65535;
constexpr int cMaxWritableKerningPairs = 10920;

} // namespace fontengine
