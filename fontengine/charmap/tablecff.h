// The sfnt CFF table: the font set read from it, its glyph count, names and outlines.
#pragma once

#include "fontengine/base/tablebase.h"
#include "fontengine/charmap/cffoutlines.h"
#include "fontengine/charmap/cfftabletypes.h"

namespace fontengine {

class TTableCFF : public TFontTable {
public:
    explicit TTableCFF(const TTag& aTableTag = "CFF ");
    FOUNDATION_CLASS(TTableCFF);

    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) const override;

    size_t GetGlyphCount() const { return fFirstFont ? fFirstFont->GetGlyphCount() : 0; }
    std::string GetGlyphName(int aIndex) const {
        return fFirstFont ? fFirstFont->fCharSet.GetGlyphName(aIndex) : "";
    }
    // Draws glyph aIndex through aPen; a glyph that cannot be built is left empty and raises.
    void GetGlyphOutlines(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen& aPen) const;
    void GetGlyphOutlines(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen&& aPen) const {
        GetGlyphOutlines(aIndex, aCmap, aPen);
    }

    TCFFFont& CFFFont() { return fCFFFont; }
    TCFFFontEntry* FirstFont() const { return fFirstFont; }
    int fUnitsPerEm = 1000;

private:
    TCFFFont fCFFFont;
    TCFFFontEntry* fFirstFont = nullptr;
};

} // namespace fontengine
