// Automatic attachment of a composite's members: the font model's entry to the placement, which
// the layout model (it keeps the anchors) registers, and the pair kerning the placement asks the
// shaping engine for.
#pragma once

#include <cstdint>
#include <functional>

namespace fontengine {

class TBaseLayer;
class TFontContainer;
class TGlyphContainer;

struct TAutoAttachLink {
    // Places the members of the glyph's composite layers; unset, members keep their offsets.
    std::function<void(TGlyphContainer&)> PositionGlyphMembers;
    // The kerning of aFirst followed by aSecond at aLayer: the first glyph's x advance and
    // x placement adjustments; false when there is none to apply.
    std::function<bool(TFontContainer&, TGlyphContainer& aFirst, TGlyphContainer& aSecond,
                       const TBaseLayer* aLayer, int32_t& aXAdvance, int32_t& aXPlacement)>
        PairKerning;
};

// The one registration of the process.
TAutoAttachLink& AutoAttachLink();

} // namespace fontengine
