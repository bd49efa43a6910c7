// Checking a list of glyph definitions against the font.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/model/glyphnameranges.h"

namespace fontengine {

// Expansion works on a separate list, and aStrings is replaced by one compressed line only when
// ExpandGlyphNameRanges returns false. The result counts lines, not distinct glyphs.
int TFontContainer::CheckGlyphDefinitions(std::vector<std::string>& aStrings, bool aKeepMissing,
                                          bool aRanges) {
    std::vector<std::string> definitions;
    if (!ExpandGlyphNameRanges(aStrings, definitions, aRanges))
        aStrings = {CompressGlyphNameRanges(definitions)};
    int count = 0;
    for (const std::string& line : definitions) {
        const TLigatureDefinition definition(line);
        // Lines without a glyph name, such as "= f + i", count in both modes.
        if (definition.GlyphName().empty()) {
            ++count;
            continue;
        }
        TGlyphContainer* glyph = nullptr;
        const bool exists = GlyphByName(definition.GlyphName(), glyph) && glyph;
        // With aKeepMissing set, absent glyphs count; with it clear, glyphs the font has do.
        if (exists != aKeepMissing) ++count;
    }
    return count;
}

} // namespace fontengine
