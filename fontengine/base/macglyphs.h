// The 258 standard Macintosh glyphs (post table order) with their code points and Mac OS Roman
// codes, and Adobe's StandardEncoding; fixed data behind the character-code helpers.
#pragma once

#include "fontengine/base/fontdatatypes.h"

namespace fontengine {

extern const TMacGlyph cMacGlyphs[cMacGlyphCount];

struct TStandardEncodingEntry {
    uint8_t Code;
    char16_t Codepoint;
};
extern const TStandardEncodingEntry cStandardEncoding[];
extern const int cStandardEncodingCount;

} // namespace fontengine
