// Forcing a shaped glyph into the text it came from: the element becomes the glyphs that shaping
// made of it.
#pragma once

namespace fontengine {

class TGlyphPositioning;
class TSmartText;

// Nothing happens when the glyph no longer stands for an element of aText.
void ForceSmartTextCharacter(TSmartText& aText, TGlyphPositioning& aPositioning);

} // namespace fontengine
