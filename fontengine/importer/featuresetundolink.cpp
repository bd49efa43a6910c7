// The layout model's share of the font's axis undo stream (the feature variations' conditions),
// of its project and undo streams, the anchors' copy-and-paste forms, and the anchors that move with
// a master's outline.
#include "fontengine/importer/featuresetundolink.h"

#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/featuresetlink.h"

namespace fontengine {

void InstallFeatureSetUndoLink() {
    auto& link = FeatureSetLink();
    link.SaveToUndoStreamAxis = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.FeatureVariations().SaveToUndoStreamAxis(aStream);
    };
    // The conditions go in variation by variation, so a later variation's bad record would leave
    // the earlier ones changed: the whole list comes back from its project form then.
    link.LoadFromUndoStreamAxis = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        TOpenTypeFeatureVariationList& variations = aFeatureSet.FeatureVariations();
        foundation::TMemoryStream before;
        variations.SaveToProjectStream(before);
        try {
            variations.LoadFromUndoStreamAxis(aStream);
        } catch (...) {
            before.SetPosition(0);
            variations.LoadFromProjectStream(before);
            throw;
        }
    };
    link.SaveToProjectStream = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.SaveToProjectStreamEx(aStream);
    };
    link.LoadFromProjectStream = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.LoadFromProjectStreamEx(aStream);
    };
    link.SaveToUndoStream = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.SaveToUndoStream(aStream);
    };
    link.LoadFromUndoStream = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.LoadFromUndoStream(aStream);
    };
    link.SaveToUndoStreamMasters = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.SaveToUndoStreamMasters(aStream);
    };
    link.LoadFromUndoStreamMasters = [](TOpenTypeFeatureSet& aFeatureSet, foundation::TStream& aStream) {
        aFeatureSet.LoadFromUndoStreamMasters(aStream);
    };
    link.SaveAnchorsToUniversalStreamInstance = [](TOpenTypeFeatureSet& aFeatureSet,
                                                   foundation::TStream& aStream,
                                                   const TGlyphContainer& aGlyph, const TBaseLayer* aLayer) {
        aFeatureSet.Anchors().SaveToUniversalStreamInstance(aStream, &aGlyph, aLayer);
    };
    link.LoadAnchorsFromUniversalStreamInstance = [](TOpenTypeFeatureSet& aFeatureSet,
                                                     foundation::TStream& aStream,
                                                     const TGlyphContainer& aGlyph, TFontMaster* aMaster) {
        aFeatureSet.Anchors().LoadFromUniversalStreamInstance(aStream, &aGlyph, aMaster);
    };
    link.MoveGlyphAnchors = [](TOpenTypeFeatureSet& aFeatureSet, const TGlyphContainer& aGlyph,
                               const TFontMaster* aMaster, double aDiffX, double aDiffY) {
        aFeatureSet.Anchors().MoveGlyphAnchors(&aGlyph, aMaster, aDiffX, aDiffY);
    };
}

} // namespace fontengine
