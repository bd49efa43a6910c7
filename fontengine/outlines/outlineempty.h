// The outline of a glyph without ink.
#pragma once

#include "fontengine/outlines/outlinebase.h"

namespace fontengine {

class TOutlineEmpty : public TOutlineBase {
public:
    explicit TOutlineEmpty(TBaseGlyphLayer* aParent = nullptr) : TOutlineBase(aParent) {
        fHasOverlap = THasOverlap::hoNo;
    }
    TGlyphType GlyphType() const override { return TGlyphType::gtEmpty; }
    // Background, guides and bars only: a space keeps its underline.
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TGlyphOutlineSource& aSource) const override;
};

} // namespace fontengine
