#include "fontengine/outlines/outlinecff.h"

#include "fontengine/outlines/outlinecomposite.h"

namespace fontengine {

void TOutlineCFF::Assign(const TOutlineBase& aOutline, const TGlyphOutlineSource& aSource) {
    Clear();
    if (const auto* composite = dynamic_cast<const TOutlineComposite*>(&aOutline)) {
        TOutlineContours decomposed;
        composite->ConvertToSimple(decomposed, 0, 0, 1, 1, 0, 0, false, aSource);
        Assign(decomposed);
    } else if (const auto* simple = dynamic_cast<const TOutlineSimple*>(&aOutline)) {
        Assign(simple->Contours());
    }
}

void TOutlineCFF::Assign(const TOutlineContours& aSource) {
    Clear();
    for (int i = 0; i < aSource.Count(); ++i) {
        if (aSource.Get(i).Count() < 2) continue;
        auto copy = aSource.Get(i).Clone();
        if (copy->BezierCurve() != bcCubicCFF) copy->SetBezierCurve(bcCubicCFF, 1.0);
        fContours.Add(std::move(copy));
    }
}

} // namespace fontengine
