/*
 * Draws a glyph without ink by passing DrawContours a null second argument and leaving the glyph
 * source unused, so only the surroundings appear.
 */
#include "fontengine/outlines/outlineempty.h"

#include "fontengine/outlines/drawitdirect.h"

namespace fontengine {

void TOutlineEmpty::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                 const TOutlinePositionScaleTransformData& aTransform,
                                 const TGlyphOutlineSource& /*aSource*/) const {
    DrawContours(aBitmap, nullptr, aOptions, aTransform);
}

} // namespace fontengine
