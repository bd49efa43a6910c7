// The outline of a glyph layer: the polymorphic base of the simple, composite and empty kinds.
#pragma once

#include "fontengine/model/fontdatatypes.h"

namespace fontengine {

class TOutlineBase {
public:
    virtual ~TOutlineBase() = default;
    virtual TGlyphType GlyphType() const = 0;
};

} // namespace fontengine
