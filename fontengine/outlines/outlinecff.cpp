/*
 * Flattens an outline into the cubic contours kept in fContours: a composite is first decomposed
 * with its members looked up through aSource and no outer transform, then both kinds pass through
 * the contour overload, which does the conversion.
 */
#include "fontengine/outlines/outlinecff.h"

#include "fontengine/charmap/cffoutlines.h"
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
    CopyAsCubicContours(aSource, fContours);
}

} // namespace fontengine
