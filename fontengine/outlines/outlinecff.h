// The carrier of cubic contours while a CFF table is written: the writer assigns the glyph's
// outline to it and encodes its contours. It counts as empty everywhere else and draws nothing.
#pragma once

#include "fontengine/outlines/outlinesimple.h"

namespace fontengine {

class TOutlineCFF : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtEmpty; }
    void Clear() { fContours.Clear(); }
    // A composite is decomposed first (members through aSource), a simple outline copied; any
    // other kind leaves the carrier empty.
    void Assign(const TOutlineBase& aOutline, const TGlyphOutlineSource& aSource = {});
    // Copies the contours of two or more points, each converted to cubic curves.
    void Assign(const TOutlineContours& aSource);
    const TOutlineContours& Contours() const { return fContours; }
    const TOutlineContours& OutlineContours() const { return fContours; }

private:
    TOutlineContours fContours;
};

} // namespace fontengine
