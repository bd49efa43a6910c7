// A simple outline: the contours of one glyph (quadratic from glyf, cubic from CFF charstrings).
#pragma once

#include "fontengine/geometry/contour.h"
#include "fontengine/outlines/outlinebase.h"

#include <memory>
#include <vector>

namespace fontengine {

class TOutlineSimple : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtSimple; }
    void AddContour(std::unique_ptr<TContour> aContour) { fContours.push_back(std::move(aContour)); }
    int ContourCount() const { return int(fContours.size()); }
    TContour& Contour(int aIndex) const { return *fContours.at(size_t(aIndex)); }

private:
    std::vector<std::unique_ptr<TContour>> fContours;
};

} // namespace fontengine
