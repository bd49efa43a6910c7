// Placing the members of an auto-attached composite from the font's own data: bases one after
// another (joined by cursive anchors, or spaced by advance and kerning), marks on the preceding
// base through their mark anchors; the composite's anchors follow from its members and its
// advance becomes the sum of the set.
#pragma once

#include <memory>
#include <vector>

namespace fontengine {

class TGlyphContainer;
class TGlyphLayerMaster;
class TGlyphLayers;

// The working record of one layer during one placement.
struct TPositionItem {
    TGlyphLayerMaster* OutlineLayer = nullptr;
    int BaseOffsetX = 0;
    int BaseOffsetY = 0;
    // The advance accumulated so far.
    int BaseWidth = 0;
    // The shift accumulated for a right-to-left set.
    int RTLCorrection = 0;
};
using TPositionList = std::vector<std::unique_ptr<TPositionItem>>;

// Only for a composite default layer: keeps the default layer alone, then adds a copy of it for
// every other master that the members' glyphs or the glyph's anchors have.
void PrepareAutoAttach(TGlyphContainer& aGlyph);
// Only for a composite default layer: places the members of every layer.
void DoPositionGlyphMembers(TGlyphContainer& aGlyph);
// Registers the placement with the font model.
void InstallAutoAttach();

} // namespace fontengine
