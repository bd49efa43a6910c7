#include "fontengine/layout/writers/featuresetsave.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/writers/featuresetoptimize.h"
#include "fontengine/layout/writers/writer.h"
#include "fontengine/layout/writers/writergdef.h"

namespace fontengine {

namespace {

struct TUpdateBracket {
    explicit TUpdateBracket(TOpenTypeFeatureSet& aSet) : fSet(aSet) { fSet.BeginUpdate(); }
    ~TUpdateBracket() { fSet.EndUpdate(); }
    TOpenTypeFeatureSet& fSet;
};

} // namespace

void PrepareAfterLoad(TOpenTypeFeatureSet& aSet) {
    TUpdateBracket bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeAfterFontLoad();
}

void PrepareAfterCompile(TOpenTypeFeatureSet& aSet) {
    TUpdateBracket bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeAfterFontCompile();
}

void PrepareBeforeSplit(TOpenTypeFeatureSet& aSet) {
    TUpdateBracket bracket(aSet);
    TOpenTypeFeatureSetOptimizer(&aSet).OptimizeBeforeSplit();
}

void CleanUp(TOpenTypeFeatureSet& aSet) { TOpenTypeFeatureSetOptimizer(&aSet).OptimizeGeneric(); }

void PrepareForSave(TOpenTypeFeatureSet& aSet) {
    TUpdateBracket bracket(aSet);
    aSet.Features().SortByTag();
    aSet.Scripts().SortByTag();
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
