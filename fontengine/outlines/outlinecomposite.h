// A composite outline: other glyphs placed as members.
#pragma once

#include "fontengine/outlines/compositemembers.h"
#include "fontengine/outlines/outlinebase.h"

namespace fontengine {

class TOutlineComposite : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtComposite; }
    TCompositeGlyph& Members() { return fMembers; }
    const TCompositeGlyph& Members() const { return fMembers; }

private:
    TCompositeGlyph fMembers;
};

} // namespace fontengine
