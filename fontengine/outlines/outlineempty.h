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
    // Compatible with any other outline without ink, and with nothing else.
    bool CompatibleBasic(const TOutlineBase& aOutline) const override {
        return aOutline.GlyphType() == TGlyphType::gtEmpty;
    }
    TInterpolationIssues Compatible(const TOutlineBase& aOutline, bool /*aExtended*/) const override {
        if (aOutline.GlyphType() == TGlyphType::gtEmpty) return {};
        return {lciOutlines};
    }
    // Background, guides and bars only: a space keeps its underline.
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TGlyphOutlineSource& aSource) const override;
};

} // namespace fontengine
