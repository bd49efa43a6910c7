/*
 * Measures the kerning of two glyphs by shaping them as a short run with the font's kern feature
 * and reading the first glyph's values. Automatic attachment reaches the function through a hook
 * that InstallAutoAttachKerning sets, so that call has to come first.
 */
#include "fontengine/shaping/autoattachkerning.h"

#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/autoattach.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"

namespace fontengine {

namespace {

// The budget of one pair; a font whose kerning takes longer gives the pair none.
constexpr int cKerningTimeLimit = 2000;

bool PairKerning(TFontContainer& aFont, TGlyphContainer& aFirst, TGlyphContainer& aSecond,
                 const TBaseLayer* aLayer, int32_t& aXAdvance, int32_t& aXPlacement) {
    TOpenTypeFeatureSet* featureSet = aFont.FeatureSet();
    if (!featureSet) return false;
    TGlyphRun run(&aFont);
    run.ClearAndInit(false);
    run.AddGlyph(&aFirst, aLayer);
    run.AddGlyph(&aSecond, aLayer);
    // Two scripts cannot kern.
    if (run.Count() != 1) return false;
    run.Prepare(cKerningTimeLimit);
    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature(TOpenTypeFeatureTagRec("kern"));
    TScriptSegment& segment = *run.Get(0);
    ApplyToRun(*featureSet, segment, tags, 0, false);
    // A lookup that merged or split glyphs leaves no plain pair, so the first glyph's advance
    // would not be the pair's kerning.
    if (segment.Count() != 2) return false;
    aXAdvance = segment.Get(0)->XAdvance;
    aXPlacement = segment.Get(0)->XPlacementVal;
    return true;
}

} // namespace

void InstallAutoAttachKerning() {
    AutoAttachLink().PairKerning = PairKerning;
}

} // namespace fontengine
