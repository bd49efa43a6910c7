// The index-to-location table (loca): the offset of every glyph's record in glyf, plus the end.
#pragma once

#include "fontengine/base/tablebase.h"

#include <vector>

namespace fontengine {

struct TIndexToLocation {
    uint32_t Offset = 0;
};

class TTableLoca : public TFontTable {
public:
    explicit TTableLoca(const TTag& aTableTag) : TFontTable(aTableTag) { CheckTag("loca"); }
    FOUNDATION_CLASS(TTableLoca);
    // Needs indexToLocFormat (head) and NumGlyphs first.
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;
    // The short form when every offset is even and below 0x20000, else the long one.
    void UpdateIndexToLocFormat();
    void AddOffset(uint32_t aOffset) { IndexToLocationList.push_back({aOffset}); }
    const TIndexToLocation& Get(int aIndex) const;
    int Count() const { return int(IndexToLocationList.size()); }
    void Clear() { IndexToLocationList.clear(); }

    std::vector<TIndexToLocation> IndexToLocationList;
    int16_t indexToLocFormat = 0;
    uint16_t NumGlyphs = 0;
};

} // namespace fontengine
