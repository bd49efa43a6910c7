// Cleans a feature set at fixed moments of its life: after loading, after compiling, before a
// combined set is split into GSUB and GPOS, before writing, and on request. It removes what a
// table would carry in vain and merges duplicate features.
#pragma once

#include "fontengine/layout/model/featureset.h"

#include <array>

namespace fontengine {

// A tag of the form z###, zz## (digits): used inside the editor only, never written.
bool IsInternalTag(const std::array<char, 4>& aTag);

class TOpenTypeFeatureSetOptimizer : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureSetOptimizer);
    explicit TOpenTypeFeatureSetOptimizer(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

    void OptimizeForSave();
    void OptimizeBeforeSplit();
    void OptimizeAfterFontLoad();
    void OptimizeAfterFontCompile();
    void OptimizeGeneric();

private:
    void DeleteInternalTags();
    void DeleteEmptyLookups() { fFeatureSet->Lookups().DeleteEmptyLookups(); }
    void DeleteEmptySubTables() { fFeatureSet->Lookups().DeleteEmptySubTables(); }
    void DeleteEmptyFeatures();
    void DeleteEmptyLanguages();
    void DeleteEmptyScripts();
    void DeleteUnreferencedFeatures();
    void DeleteUselessVariations();
    void OptimizeDuplicateFeatures();
    void DeleteUnreferenced();
    void PrepareVariationsForSave();
    void FinishEditorPass();

    TOpenTypeFeatureSet* fFeatureSet;
};

} // namespace fontengine
