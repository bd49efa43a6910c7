// The outline of a glyph layer: the polymorphic base of the simple, composite and empty kinds.
#pragma once

#include "fontengine/model/base/fontdatatypes.h"

#include <functional>

namespace fontengine {

// Whether contours of the glyph overlap; hoUnknown until a record is read or a check runs.
enum class THasOverlap : uint8_t { hoUnknown, hoYes, hoNo };

class TOutlineBase;
class TCanvasBitmap;
struct TOutlinePositionScaleTransformData;

// The outline that stands for a glyph index while composites are decomposed; nullptr for an
// index the font does not have.
using TGlyphOutlineSource = std::function<const TOutlineBase*(int32_t aGlyphIndex)>;

class TOutlineBase {
public:
    virtual ~TOutlineBase() = default;
    virtual TGlyphType GlyphType() const = 0;
    // The outline draws something.
    virtual bool GetHasOutlines() const { return false; }
    // The outline places that glyph as a composite member.
    virtual bool UsesGlyph(int32_t /*aGlyphIndex*/) const { return false; }
    // Draws the outline on an off-screen bitmap; composites find their members through aSource.
    virtual void DrawOnBitmap(TCanvasBitmap& /*aBitmap*/, const TOutlineDrawOptions& /*aOptions*/,
                              const TOutlinePositionScaleTransformData& /*aTransform*/,
                              const TGlyphOutlineSource& /*aSource*/) const {}

    THasOverlap HasOverlap() const { return fHasOverlap; }
    void SetHasOverlap(THasOverlap aValue) { fHasOverlap = aValue; }
    // The box of all points as a glyf record stated it.
    const TDoubleRect& BoundingBoxPoint() const { return fBoundingBoxPoint; }

protected:
    THasOverlap fHasOverlap = THasOverlap::hoUnknown;
    TDoubleRect fBoundingBoxPoint;
};

} // namespace fontengine
