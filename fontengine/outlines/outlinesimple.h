// A simple outline: the contours of one glyph (quadratic from glyf, cubic from CFF charstrings).
#pragma once

#include "fontengine/geometry/outlinecontours.h"
#include "fontengine/outlines/outlinebase.h"

#include <memory>

namespace fontengine {

class TOutlineSimple : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtSimple; }
    bool GetHasOutlines() const override { return fContours.Count() > 0; }
    void AddContour(std::unique_ptr<TContour> aContour) { fContours.Add(std::move(aContour)); }
    int ContourCount() const { return fContours.Count(); }
    TContour& Contour(int aIndex) const { return fContours.Get(aIndex); }
    TOutlineContours& Contours() { return fContours; }
    const TOutlineContours& Contours() const { return fContours; }

private:
    TOutlineContours fContours;
};

} // namespace fontengine
