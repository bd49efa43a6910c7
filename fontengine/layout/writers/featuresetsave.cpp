// The feature set's save entry points; they live beside the writers they drive.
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

void TOpenTypeFeatureSet::PrepareAfterLoad() {
    TUpdateBracket bracket(*this);
    TOpenTypeFeatureSetOptimizer(this).OptimizeAfterFontLoad();
}

void TOpenTypeFeatureSet::PrepareAfterCompile() {
    TUpdateBracket bracket(*this);
    TOpenTypeFeatureSetOptimizer(this).OptimizeAfterFontCompile();
}

void TOpenTypeFeatureSet::PrepareBeforeSplit() {
    TUpdateBracket bracket(*this);
    TOpenTypeFeatureSetOptimizer(this).OptimizeBeforeSplit();
}

void TOpenTypeFeatureSet::CleanUp() { TOpenTypeFeatureSetOptimizer(this).OptimizeGeneric(); }

void TOpenTypeFeatureSet::PrepareForSave() {
    TUpdateBracket bracket(*this);
    Features().SortByTag();
    Scripts().SortByTag();
    TOpenTypeFeatureSetOptimizer(this).OptimizeForSave();
    FeatureVariations().PrepareForFontSave();
    GlyphClasses().UpdateIds();
    Lookups().PrepareForFontSave();
    UpdateIds();
}

void TOpenTypeFeatureSet::SaveToFontStream(TStream& aStream) { TOpenTypeFeatureSetWriter(this).SaveToStream(aStream); }

void TOpenTypeFeatureSet::SaveToFontGDEFStream(TStream& aStream) {
    TGDEFOpenTypeFeatureSetWriter(this).SaveToStream(aStream);
}

} // namespace fontengine
