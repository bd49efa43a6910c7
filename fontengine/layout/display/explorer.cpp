/*
 * Turns class references into explorer text and fills a group with class nodes by scanning each
 * class's glyph list for the wanted glyph.
 */
#include "fontengine/layout/display/explorer.h"

#include "fontengine/layout/model/glyphclass.h"

#include <algorithm>

namespace fontengine {

std::string TOTLFExplorerClass::DisplayName() const {
    return GlyphClass ? GlyphClass->DisplayName() : std::string();
}

std::string TOTLFExplorerGPOSXXX::DisplayName() const {
    std::string text;
    if (GlyphClassFirst) text = foundation::Format("%s - ...", {GlyphClassFirst->DisplayName()});
    // Overwrites the first side's text, so with both classes set only the second is shown.
    if (GlyphClassSecond) text = foundation::Format("... - %s", {GlyphClassSecond->DisplayName()});
    return text;
}

void BuildGlyphClassExplorer(TOTLFExplorerGroup& aGroup, const TGlyphClassList& aClasses,
                             const TGlyphContainer* aGlyph) {
    for (auto* cls : aClasses) {
        if (cls->IsSingleClass()) continue;
        const auto& glyphs = cls->Glyphs();
        if (std::find(glyphs.begin(), glyphs.end(), aGlyph) == glyphs.end()) continue;
        auto node = std::make_unique<TOTLFExplorerClass>(&aGroup);
        node->GlyphClass = cls;
        // Nodes are appended without clearing the group, so a second call for the same glyph lists
        // its classes twice.
        aGroup.Nodes.push_back(std::move(node));
    }
}

} // namespace fontengine
