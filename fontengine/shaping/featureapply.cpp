#include "fontengine/shaping/featureapply.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/glyphrun.h"

#include <algorithm>
#include <vector>

namespace fontengine {

namespace {

// One feature reference of the language system, with the lookups applied for it.
struct TWorkingFeature {
    TOpenTypeFeature* SourceFeature = nullptr;
    TOpenTypeFeature* TargetFeature = nullptr;
    const TFeatureSetLookupReferenceList* TargetLookups = nullptr;
};

enum TTableKind { tkGSUB, tkGPOS };

bool InTable(const TAbstractFeatureSetLookup& aLookup, TTableKind aKind) {
    return aKind == tkGSUB ? IsGSUBLookupType(aLookup.GetLookupType()) : IsGPOSLookupType(aLookup.GetLookupType());
}

// The stages, in order; the GSUB-only stages come first.
const std::vector<std::vector<TOpenTypeFeatureTagRec>>& LatinStages() {
    static const std::vector<std::vector<TOpenTypeFeatureTagRec>> stages = {
        {"locl", "ccmp", "calt", "clig", "liga", "rclt", "rlig", "rand", "abvm", "blwm", "mark", "mkmk", "curs", "dist",
         "kern"}};
    return stages;
}

const std::vector<std::vector<TOpenTypeFeatureTagRec>>& OtherStages() {
    static const std::vector<std::vector<TOpenTypeFeatureTagRec>> stages = {
        {"locl", "ccmp", "nukt", "akhn"},
        {"rphf"},
        {"pref"},
        {"rkrf", "abvf", "blwf", "half", "pstf", "vatu", "cjct"},
        {"isol"},
        {"fina"},
        {"fin2"},
        {"fin3"},
        {"medi"},
        {"med2"},
        {"init"},
        {"abvs", "blws", "calt", "clig", "haln", "liga", "pres", "psts", "rclt", "rlig"},
        {"rand", "abvm", "blwm", "mark", "mkmk", "curs", "dist", "kern"}};
    return stages;
}

class TLanguageSystemShaper {
public:
    TLanguageSystemShaper(TOpenTypeFeatureSet& aFeatureSet, TOpenTypeFeatureLanguage& aLanguage,
                          TScriptSegment& aSegment, int aAlternateIndex)
        : fFeatureSet(aFeatureSet), fSegment(aSegment), fAlternateIndex(aAlternateIndex) {
        for (TOpenTypeFeature* feature : aLanguage.Features())
            fWorking.push_back({feature, nullptr, &feature->Lookups()});
    }

    // Which working features have their tag in aTags, asked once rather than per lookup.
    std::vector<char> TaggedFeatures(const TOpenTypeFeatureTagRecList& aTags) const {
        std::vector<char> tagged;
        tagged.reserve(fWorking.size());
        for (const TWorkingFeature& feature : fWorking)
            tagged.push_back(aTags.Contains(feature.SourceFeature->Tag));
        return tagged;
    }

    void ApplyInLookupOrder(const TOpenTypeFeatureTagRecList& aFeatureTags) {
        const std::vector<char> tagged = TaggedFeatures(aFeatureTags);
        for (TTableKind kind : {tkGSUB, tkGPOS}) {
            for (TAbstractFeatureSetLookup* lookup : fFeatureSet.Lookups())
                if (InTable(*lookup, kind))
                    for (size_t f = 0; f < fWorking.size(); ++f)
                        if (const TWorkingFeature& feature = fWorking[f];
                            tagged[f] && feature.TargetLookups->Contains(lookup)) {
                            Apply(feature, lookup);
                            break;
                        }
            if (kind == tkGSUB) fSegment.CalcComponentIndex();
        }
    }

    void ApplyStaged(const TOpenTypeFeatureTagRecList& aFeatureTags) {
        for (TTableKind kind : {tkGSUB, tkGPOS}) {
            fRemaining.assign(fFeatureSet.Lookups().begin(), fFeatureSet.Lookups().end());
            ApplyFeatureVariations(kind);
            if (kind == tkGSUB) {
                ApplyStage(kind, {"rvrn"});
                if (fSegment.LTR()) {
                    ApplyStage(kind, {"ltrm"});
                    ApplyStage(kind, {"ltra"});
                } else {
                    ApplyStage(kind, {"rtlm"});
                    ApplyStage(kind, {"rtla"});
                }
            }
            for (const auto& stage : fSegment.Script() == TOpenTypeScriptTag("latn") ? LatinStages() : OtherStages())
                ApplyStage(kind, stage);
            ApplyStageFeatures(kind, aFeatureTags);
            if (kind == tkGSUB) fSegment.CalcComponentIndex();
        }
    }

private:
    void Apply(const TWorkingFeature& aFeature, TAbstractFeatureSetLookup* aLookup) {
        fSegment.BeginFeature(aFeature.SourceFeature, aFeature.TargetFeature);
        if (TOTLFDebugData* trace = fSegment.DebugData()) trace->StoreLookup(aLookup, -1);
        aLookup->ApplyToRunFull(&fSegment, fAlternateIndex);
        if (TOTLFDebugData* trace = fSegment.DebugData()) trace->StoreLookupDone();
    }

    // The first variation record that holds at the segment's location puts its substitute
    // features' lookups in place of the replaced features' own.
    void ApplyFeatureVariations(TTableKind aKind) {
        for (TWorkingFeature& feature : fWorking) {
            feature.TargetFeature = nullptr;
            feature.TargetLookups = &feature.SourceFeature->Lookups();
        }
        const TBaseLayer* layer = fSegment.Layer();
        if (!layer) return;
        const TOpenTypeFeatureVariation* variation =
            fFeatureSet.FeatureVariations().FindReplacement(*layer, aKind == tkGSUB ? ltGSUB : ltGPOS);
        if (!variation) return;
        TOTLFDebugData* trace = fSegment.DebugData();
        if (trace)
            trace->StoreVariation(variation, variation->DisplayName(),
                                  variation->Conditions().GetDisplayName());
        for (const TVarFeatureSubstitution* substitution : variation->Substitutions()) {
            if (!substitution->FeatureFrom || !substitution->FeatureTo) continue;
            for (TWorkingFeature& feature : fWorking)
                if (feature.SourceFeature == substitution->FeatureFrom) {
                    feature.TargetFeature = substitution->FeatureTo;
                    feature.TargetLookups = &substitution->FeatureTo->Lookups();
                    if (trace)
                        trace->StoreVariationSubstitution(substitution->FeatureFrom, substitution->FeatureTo);
                    break;
                }
        }
    }

    void ApplyStage(TTableKind aKind, const std::vector<TOpenTypeFeatureTagRec>& aTags) {
        TOpenTypeFeatureTagRecList tags;
        for (auto tag : aTags)
            tags.AddFeature(tag);
        ApplyStageFeatures(aKind, tags);
    }

    void ApplyStageFeatures(TTableKind aKind, const TOpenTypeFeatureTagRecList& aTags) {
        std::vector<TAbstractFeatureSetLookup*> applied;
        const std::vector<char> tagged = TaggedFeatures(aTags);
        for (TAbstractFeatureSetLookup* lookup : fRemaining)
            if (InTable(*lookup, aKind))
                for (size_t f = 0; f < fWorking.size(); ++f)
                    if (const TWorkingFeature& feature = fWorking[f];
                        tagged[f] && feature.TargetLookups->Contains(lookup)) {
                        applied.push_back(lookup);
                        Apply(feature, lookup);
                        break;
                    }
        for (auto* lookup : applied)
            fRemaining.erase(std::find(fRemaining.begin(), fRemaining.end(), lookup));
    }

    TOpenTypeFeatureSet& fFeatureSet;
    TScriptSegment& fSegment;
    int fAlternateIndex;
    std::vector<TWorkingFeature> fWorking;
    std::vector<TAbstractFeatureSetLookup*> fRemaining;
};

} // namespace

void ApplyToRun(TOpenTypeFeatureSet& aFeatureSet, TScriptSegment& aScriptSegment,
                TOpenTypeFeatureTagRecList& aFeatureTags, int aAlternateIndex, bool aLayoutMode) {
    TOpenTypeFeatureScript* script = nullptr;
    TOpenTypeFeatureLanguage* language = nullptr;
    for (TOpenTypeFeatureScript* candidate : aFeatureSet.Scripts())
        if (candidate->Tag == aScriptSegment.Script() && candidate->DefaultLanguage()) {
            script = candidate;
            language = candidate->DefaultLanguage();
            break;
        }
    if (!script) {
        script = aFeatureSet.Scripts().FindByTag("DFLT");
        language = script ? script->DefaultLanguage() : nullptr;
    }
    ApplyToRunSL(aFeatureSet, script, language, aScriptSegment, aFeatureTags, aAlternateIndex, aLayoutMode);
}

void ApplyToRunSL(TOpenTypeFeatureSet& aFeatureSet, TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLang,
                  TScriptSegment& aScriptSegment, TOpenTypeFeatureTagRecList& aFeatureTags, int aAlternateIndex,
                  bool aLayoutMode) {
    TOTLFDebugData* trace = aScriptSegment.DebugData();
    if (trace) {
        trace->Start();
        trace->StoreScriptLanguage(aScript, aLang, aScriptSegment.Script());
    }
    if (aScript && aLayoutMode && !(aScriptSegment.Script() == aScript->Tag) &&
        aScriptSegment.Script() == TOpenTypeScriptTag("arab")) {
        if (trace) trace->StoreError("Script mismatch; ensure the OpenType features are within the correct script");
        return;
    }
    TFontContainer* font = aFeatureSet.FontContainer();
    if (font && font->IsVariable()) aScriptSegment.StoreInstance();
    aScriptSegment.StoreGlyphNames("Input", true);
    if (aLayoutMode || aFeatureTags.Contains(cNormalizeFeatureTag)) aScriptSegment.ScriptShapeOpenType();
    aScriptSegment.ValidateGlyphType();
    if (aScript && aLang) {
        aScriptSegment.OverrideFeatureSettings(aFeatureTags);
        TLanguageSystemShaper shaper(aFeatureSet, *aLang, aScriptSegment, aAlternateIndex);
        if (aLayoutMode)
            shaper.ApplyStaged(aFeatureTags);
        else
            shaper.ApplyInLookupOrder(aFeatureTags);
    }
    aScriptSegment.StoreGlyphNames("Output", false);
}

} // namespace fontengine
