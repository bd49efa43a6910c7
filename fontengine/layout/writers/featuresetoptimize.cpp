#include "fontengine/layout/writers/featuresetoptimize.h"

#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/glyphclass.h"

namespace fontengine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Closes the update bracket also when a pass raises.
struct TUpdateBracket {
    explicit TUpdateBracket(TOpenTypeFeatureSet& aSet) : fSet(aSet) { fSet.BeginUpdate(); }
    ~TUpdateBracket() { fSet.EndUpdate(); }
    TOpenTypeFeatureSet& fSet;
};

// Single-glyph classes only and empty classes; marked classes stay.
constexpr TGlyphClassCleanFlags cCleanAfterLoad = 5;

} // namespace

bool IsInternalTag(const std::array<char, 4>& aTag) {
    return aTag[0] == 'z' && (IsDigit(aTag[1]) || aTag[1] == 'z') && IsDigit(aTag[2]) && IsDigit(aTag[3]);
}


void TOpenTypeFeatureSetOptimizer::DeleteInternalTags() {
    TUpdateBracket bracket(*fFeatureSet);
    auto& scripts = fFeatureSet->Scripts();
    for (int s = scripts.Count() - 1; s >= 0; --s) {
        auto& languages = scripts[s]->Languages();
        for (int l = languages.Count() - 1; l >= 0; --l)
            if (IsInternalTag(languages[l]->Tag.Tag)) languages.Delete(l);
    }
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (IsInternalTag(features[f]->Tag.Tag)) fFeatureSet->DeleteFeature(features[f]);
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyFeatures() {
    TUpdateBracket bracket(*fFeatureSet);
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f) {
        TOpenTypeFeature* feature = features[f];
        if (!feature->Empty()) continue;
        if (fFeatureSet->FeatureVariations().FeatureInUse(feature)) continue;
        if (feature->Tag.FeatureParamGroup() == TFeatureParamGroup::fpgOpticalSize &&
            fFeatureSet->FeatureParams().OpticalSize().IncludesContent())
            continue;
        fFeatureSet->DeleteFeature(feature);
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteEmptyLanguages() { fFeatureSet->Scripts().DeleteEmptyLanguages(); }

void TOpenTypeFeatureSetOptimizer::DeleteEmptyScripts() { fFeatureSet->Scripts().DeleteEmptyScripts(); }

void TOpenTypeFeatureSetOptimizer::DeleteUnreferencedFeatures() {
    fFeatureSet->UpdateReferenceCounters();
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (features[f]->RefCount() == 0) fFeatureSet->DeleteFeature(features[f]);
}

void TOpenTypeFeatureSetOptimizer::DeleteUselessVariations() {
    auto& variations = fFeatureSet->FeatureVariations();
    for (int v = variations.Count() - 1; v >= 0; --v)
        if (variations[v]->Substitutions().Useless()) variations.Delete(v);
}

void TOpenTypeFeatureSetOptimizer::OptimizeDuplicateFeatures() {
    TUpdateBracket bracket(*fFeatureSet);
    auto& features = fFeatureSet->Features();
    for (int i = features.Count() - 1; i >= 1; --i) {
        TOpenTypeFeature* later = features[i];
        for (int j = i - 1; j >= 0; --j) {
            TOpenTypeFeature* earlier = features[j];
            if (!later->Matches(*earlier) || !fFeatureSet->FeatureVariations().CanReplaceFeature(later, earlier))
                continue;
            LogString(foundation::SafeFormat("OptimizeDuplicateFeatures found, removing %s", {later->Name}));
            fFeatureSet->ReplaceFeature(later, earlier);
            for (TOpenTypeFeatureVariation* variation : fFeatureSet->FeatureVariations())
                variation->ReplaceFeature(later, earlier);
            fFeatureSet->DeleteFeature(later);
            break;
        }
    }
}

void TOpenTypeFeatureSetOptimizer::DeleteUnreferenced() {
    fFeatureSet->UpdateReferenceCounters();
    auto& features = fFeatureSet->Features();
    for (int f = features.Count() - 1; f >= 0; --f)
        if (features[f]->RefCount() == 0) {
            fFeatureSet->DeleteFeature(features[f]);
        }
    auto& lookups = fFeatureSet->Lookups();
    for (int l = lookups.Count() - 1; l >= 0; --l)
        if (lookups[l]->RefCount() == 0) {
            LogString(foundation::SafeFormat("DeleteUnreferenced Lookups found, removing %d %s", {l, lookups[l]->Name}));
            lookups.Delete(l);
        }
    DeleteEmptySubTables();
    DeleteEmptyLookups();
    DeleteUselessVariations();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();
    auto& classes = fFeatureSet->GlyphClasses();
    classes.ClearReferences();
    lookups.ReferenceClasses(true);
    for (int c = classes.Count() - 1; c >= 0; --c) {
        TGlyphClass* cls = classes[c];
        // The GDEF class lists point at their classes without counting them.
        if (cls->RefCount() != 0 || fFeatureSet->AttachClasses().Contains(cls) ||
            fFeatureSet->FilterClasses().Contains(cls))
            continue;
        classes.Delete(c);
    }
}

void TOpenTypeFeatureSetOptimizer::PrepareVariationsForSave() { fFeatureSet->FeatureVariations().PrepareForFontSave(); }

void TOpenTypeFeatureSetOptimizer::FinishEditorPass() {
    fFeatureSet->CreatePrettyNamesEx(false, false);
    fFeatureSet->GlyphClasses().CleanClasses(cCleanAfterLoad);
    fFeatureSet->DeleteEmptyGlyphClasses();
}

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontLoad() {
    TUpdateBracket bracket(*fFeatureSet);
    DeleteInternalTags();
    DeleteEmptyLookups();
    DeleteEmptyFeatures();
    DeleteEmptyLanguages();
    DeleteEmptyScripts();
    OptimizeDuplicateFeatures();
    PrepareVariationsForSave();
    FinishEditorPass();
}

void TOpenTypeFeatureSetOptimizer::OptimizeAfterFontCompile() {
    TUpdateBracket bracket(*fFeatureSet);
    DeleteInternalTags();
    OptimizeDuplicateFeatures();
    FinishEditorPass();
}

void TOpenTypeFeatureSetOptimizer::OptimizeBeforeSplit() {
    TUpdateBracket bracket(*fFeatureSet);
    OptimizeDuplicateFeatures();
    DeleteUnreferenced();
    LogString("OptimizeBeforeSplit -> fFeatureSet.EndUpdate");
}

void TOpenTypeFeatureSetOptimizer::OptimizeForSave() {
    TUpdateBracket bracket(*fFeatureSet);
    DeleteEmptyFeatures();
    DeleteUnreferencedFeatures();
    OptimizeDuplicateFeatures();
}

void TOpenTypeFeatureSetOptimizer::OptimizeGeneric() { DeleteUnreferenced(); }

} // namespace fontengine
