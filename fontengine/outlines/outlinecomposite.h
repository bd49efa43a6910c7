// A composite outline: other glyphs placed as members.
#pragma once

#include "fontengine/outlines/compositemembers.h"
#include "fontengine/outlines/outlinebase.h"

namespace fontengine {

class TOutlineComposite : public TOutlineBase {
public:
    TGlyphType GlyphType() const override { return TGlyphType::gtComposite; }
    // Without the member glyphs at hand a composite with members counts as drawing something.
    bool GetHasOutlines() const override { return fMembers.Count() > 0; }
    bool UsesGlyph(int32_t aGlyphIndex) const override {
        for (int i = 0; i < fMembers.Count(); ++i)
            if (fMembers.Get(i).GlyphIndexOrg == aGlyphIndex) return true;
        return false;
    }
    TCompositeGlyph& Members() { return fMembers; }
    const TCompositeGlyph& Members() const { return fMembers; }

private:
    TCompositeGlyph fMembers;
};

} // namespace fontengine
