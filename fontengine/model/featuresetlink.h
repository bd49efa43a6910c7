// The font model's calls into the layout model (the feature set a font container owns). The
// layout model registers its operations here; until it does, a font has no feature set and the
// calls do nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace foundation {
class TStream;
}

namespace fontengine {

class TBaseLayer;
class TFontContainer;
class TFontMaster;
class TGlyphContainer;
class TOpenTypeFeatureSet;

struct TFeatureSetLink {
    std::function<TOpenTypeFeatureSet*(TFontContainer&)> Create;
    std::function<void(TOpenTypeFeatureSet*)> Free;
    // aFull also empties anchors and anchor classes.
    std::function<void(TOpenTypeFeatureSet&, bool aFull)> Clear;
    // Clears and sets the layout flags of every glyph and refines the calculated glyph classes;
    // aGlyphsReset: the font has already cleared the flags and set the classes from the glyphs.
    std::function<void(TOpenTypeFeatureSet&, bool aGlyphsReset)> MarkGlyphFlags;
    // Drops references to glyphs in state gsDeletePending.
    std::function<void(TOpenTypeFeatureSet&)> DeleteMarkedGlyphs;
    std::function<void(TOpenTypeFeatureSet&, const TOpenTypeFeatureSet& aSource)> AssignInk14;
    // The glyph has mark anchors in the font's glyph anchors.
    std::function<bool(const TOpenTypeFeatureSet&, int32_t aGlyphIndex)> HasMarkAnchors;
    // The feature variations' part of the font's axis undo stream; a load that raises leaves the
    // feature variations as they were.
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> SaveToUndoStreamAxis;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> LoadFromUndoStreamAxis;
    // The substitution variation that holds at aLayer moves the code points along the lookups of
    // its substitute features.
    std::function<void(TOpenTypeFeatureSet&, const TBaseLayer& aLayer)> ApplyVariations;
    // The layout model's section of the font's project stream, the undo records of glyph
    // deletions, and its share of the masters undo stream.
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> SaveToProjectStream;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> LoadFromProjectStream;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> SaveToUndoStream;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> LoadFromUndoStream;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> SaveToUndoStreamMasters;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&)> LoadFromUndoStreamMasters;
    // A glyph's anchors at one location in the copy-and-paste form, and their reader, which
    // replaces the glyph's anchors of aMaster and changes nothing when it raises.
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&, const TGlyphContainer&, const TBaseLayer*)>
        SaveAnchorsToUniversalStreamInstance;
    std::function<void(TOpenTypeFeatureSet&, foundation::TStream&, const TGlyphContainer&, TFontMaster*)>
        LoadAnchorsFromUniversalStreamInstance;
    // Recomputes a master's layout values from the other masters.
    std::function<void(TOpenTypeFeatureSet&, TFontMaster* aMaster)> Reinterpolate;
    // Moves the glyph's anchors of one master (null: the default master) by the offset its
    // outline moved; locked anchors stay.
    std::function<void(TOpenTypeFeatureSet&, const TGlyphContainer& aGlyph, const TFontMaster* aMaster,
                       double aDiffX, double aDiffY)>
        MoveGlyphAnchors;
};

// The one registration of the process.
TFeatureSetLink& FeatureSetLink();

} // namespace fontengine
