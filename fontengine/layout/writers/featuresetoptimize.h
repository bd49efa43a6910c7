// Cleans a feature set at fixed moments of its life: after loading, after compiling, before a
// combined set is split into GSUB and GPOS, before writing, and on request. It removes what a
// table would carry in vain and merges duplicate features.
#pragma once

#include "fontengine/layout/model/featureset.h"

#include <array>
#include <string>
#include <vector>

namespace fontengine {

class TAnchorClass;
struct TAnchorName;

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
    // Merges coinciding anchor classes and names the classes after the marks that use them.
    void MergeAnchorClasses();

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
    // Reverse chaining lookups flatten their records into pairs, before a split drops the
    // single substitutions they name.
    void SaveRevChainingLookups();
    // Drops empty anchor sets and the anchor containers left without any.
    void CompactAnchors();
    // Moves the anchors of aEarlier into aLater when they agree wherever a glyph has both and
    // they coincide on at least a tenth of aLater's glyphs on one side.
    bool TryMergeAnchorClasses(TAnchorClass* aEarlier, TAnchorClass* aLater);
    void NameAnchorClass(TAnchorClass* aClass, const std::vector<TAnchorName>& aNames);
    void FinishEditorPass();

    TOpenTypeFeatureSet* fFeatureSet;
};

} // namespace fontengine
