// The carrier of cubic contours while a CFF table is written: a copy of a simple outline with its
// contours of two or more points, converted to cubic curves.
#pragma once

#include "fontengine/outlines/outlinesimple.h"

namespace fontengine {

class TOutlineCFF : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtSimple; }
    void Assign(const TOutlineContours& aSource) {
        fContours.Clear();
        for (int i = 0; i < aSource.Count(); ++i) {
            if (aSource.Get(i).Count() < 2) continue;
            auto copy = aSource.Get(i).Clone();
            if (copy->BezierCurve() != bcCubicCFF) copy->SetBezierCurve(bcCubicCFF, 0.5);
            fContours.Add(std::move(copy));
        }
    }
    const TOutlineContours& Contours() const { return fContours; }

private:
    TOutlineContours fContours;
};

} // namespace fontengine
