/*
 * Drives the optimiser and the table writers over one feature set that the caller owns. Each
 * function builds a short-lived helper around a pointer to that set, so the results land in the
 * set itself or in the stream. The save functions construct a writer and do no preparation here,
 * so PrepareForSave has to run first.
 */
#include "fontengine/layout/writers/featuresetsave.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/writers/featuresetoptimize.h"
#include "fontengine/layout/writers/writer.h"
#include "fontengine/layout/writers/writergdef.h"
#include "foundation/updateguard.h"

namespace fontengine {

using TUpdateGuard = foundation::TUpdateGuard<TOpenTypeFeatureSet>;

namespace {} // namespace

void PrepareAfterLoad(TOpenTypeFeatureSet& aSet) {
    TUpdateGuard bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeAfterFontLoad();
}

void PrepareAfterCompile(TOpenTypeFeatureSet& aSet) {
    TUpdateGuard bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeAfterFontCompile();
}

void PrepareBeforeSplit(TOpenTypeFeatureSet& aSet) {
    TUpdateGuard bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeBeforeSplit();
}

void CleanUp(TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeGeneric();
}

void PrepareForSave(TOpenTypeFeatureSet& aSet) {
    TUpdateGuard bracket(aSet);
    aSet.Features().SortByTag();
    aSet.Scripts().SortByTag();
    // Cleaning can remove features, scripts and lookups, so it comes before the steps that number
    // them. UpdateIds closes the sequence for the same reason: ids given earlier could be left
    // with gaps.
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeForSave();
    aSet.FeatureVariations().PrepareForFontSave();
    aSet.GlyphClasses().UpdateIds();
    aSet.Lookups().PrepareForFontSave();
    aSet.UpdateIds();
}

void SaveToFontStream(TOpenTypeFeatureSet& aSet, foundation::TStream& aStream) {
    TOpenTypeFeatureSetWriter(&aSet).SaveToStream(aStream);
}

void SaveToFontGDEFStream(TOpenTypeFeatureSet& aSet, foundation::TStream& aStream) {
    TGDEFOpenTypeFeatureSetWriter(&aSet).SaveToStream(aStream);
}

} // namespace fontengine
