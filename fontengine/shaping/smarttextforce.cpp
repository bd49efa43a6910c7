/*
 * Gathers the glyphs of the positioning's segment that share its source element, in segment order,
 * and hands them to the text to put in that element's place.
 */
#include "fontengine/shaping/smarttextforce.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/glyphrun.h"

namespace fontengine {

void ForceSmartTextCharacter(TSmartText& aText, TGlyphPositioning& aPositioning) {
    TSmartChar* source = aPositioning.SmartChar();
    if (!source || aText.IndexOf(source) < 0) return;
    std::vector<TForcedGlyph> glyphs;
    // Without a segment the list stays empty, and ForceCharacter is still called with it.
    if (TScriptSegment* segment = aPositioning.ScriptSegment())
        for (const auto& owned : *segment) {
            TGlyphPositioning* glyph = owned.get();
            if (glyph->SmartChar() != source) continue;
            TGlyphContainer* container = glyph->Glyph();
            // A glyph that is unmapped or has no container gets -1 as its code point.
            glyphs.push_back({glyph,
                              container && container->IsMapped() ? container->PreferredCodePoint() : -1,
                              container ? container->Name() : std::string()});
        }
    aText.ForceCharacter(source, &aPositioning, glyphs);
}

} // namespace fontengine
