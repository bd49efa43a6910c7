// Building small in-memory fonts for the model's tests.
#pragma once

#include "fontengine/model/fontcontainer.h"

#include <initializer_list>
#include <string>

namespace testutil {

// Appends a glyph of that name and maps the code points to it.
inline fontengine::TGlyphContainer&
AddNamedGlyph(fontengine::TFontContainer& aFont, const std::string& aName,
              std::initializer_list<int32_t> aCodepoints = {},
              fontengine::TGlyphType aType = fontengine::TGlyphType::gtSimple) {
    fontengine::TGlyphContainer& glyph = aFont.AddGlyph(aType);
    glyph.SetName(aName);
    for (int32_t code : aCodepoints)
        aFont.AddCharacter(code, glyph.GlyphIndex());
    return glyph;
}

} // namespace testutil
