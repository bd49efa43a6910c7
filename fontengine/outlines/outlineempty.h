// The outline of a glyph without ink.
#pragma once

#include "fontengine/outlines/outlinebase.h"

namespace fontengine {

class TOutlineEmpty : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtEmpty; }
};

} // namespace fontengine
