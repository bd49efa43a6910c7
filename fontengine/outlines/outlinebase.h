// The outline of a glyph layer: the polymorphic base of the simple, composite and empty kinds.
#pragma once

#include "fontengine/model/fontdatatypes.h"

namespace fontengine {

class TOutlineBase {
public:
    virtual ~TOutlineBase() = default;
    virtual TGlyphType GlyphType() const = 0;
    // The outline draws something.
    virtual bool GetHasOutlines() const { return false; }
    // The outline places that glyph as a composite member.
    virtual bool UsesGlyph(int32_t /*aGlyphIndex*/) const { return false; }
};

} // namespace fontengine
