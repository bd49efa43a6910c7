// The colour layer table (COLR), version 0: base glyphs and the glyphs painted over them.
#pragma once

#include "fontengine/base/tablebase.h"

#include <vector>

namespace fontengine {

struct TColrBaseGlyph {
    int32_t GlyphIndex = 0;
    int32_t FirstLayerIndex = 0;
    int32_t NumLayers = 0;
};

struct TColrGlyphLayer {
    int32_t GlyphIndex = 0;
    int32_t PaletteIndex = 0;
};

class TTableCOLR : public TFontTable {
public:
    explicit TTableCOLR(const TTag& aTableTag);
    FOUNDATION_CLASS(TTableCOLR);
    // Version 1 loads as an empty table; other versions but 0 raise FontException.
    void LoadFromStream(TStream& aStream) override;
    // Only version 0 is written.
    void SaveToStream(TStream& aStream) const override;
    bool IsEmpty() const override { return BaseGlyphs.empty(); }
    void Clear();
    uint16_t Version() const { return FVersion; }

    std::vector<TColrBaseGlyph> BaseGlyphs;
    std::vector<TColrGlyphLayer> GlyphLayers;

private:
    uint16_t FVersion = 0;
};

} // namespace fontengine
