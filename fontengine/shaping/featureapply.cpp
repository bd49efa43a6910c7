#include "fontengine/shaping/featureapply.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/glyphrun.h"

#include <algorithm>
#include <unordered_map>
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

// The stages of a script and direction as one order: rvrn and the directional forms (GSUB only),
// then the script's stages. Each tag stands in one stage.
struct TStageOrder {
    std::vector<std::pair<uint32_t, int>> Tags; // by signature
    int SharedFrom = 0;

    int StageOf(uint32_t aSignature) const {
        const auto found =
            std::lower_bound(Tags.begin(), Tags.end(), std::pair<uint32_t, int>(aSignature, -1));
        return found != Tags.end() && found->first == aSignature ? found->second : -1;
    }
};

TStageOrder MakeStageOrder(bool aLatin, bool aLTR) {
    std::vector<std::vector<TOpenTypeFeatureTagRec>> stages = {{"rvrn"}};
    if (aLTR)
        stages.insert(stages.end(), {{"ltrm"}, {"ltra"}});
    else
        stages.insert(stages.end(), {{"rtlm"}, {"rtla"}});
    TStageOrder order;
    order.SharedFrom = int(stages.size());
    for (const auto& stage : aLatin ? LatinStages() : OtherStages())
        stages.push_back(stage);
    for (size_t s = 0; s < stages.size(); ++s)
        for (const TOpenTypeFeatureTagRec tag : stages[s])
            if (std::none_of(order.Tags.begin(), order.Tags.end(),
                             [&](const auto& aEntry) { return aEntry.first == tag.Signature(); }))
                order.Tags.emplace_back(tag.Signature(), int(s));
    std::sort(order.Tags.begin(), order.Tags.end());
    return order;
}

const TStageOrder& StageOrder(bool aLatin, bool aLTR) {
    static const TStageOrder orders[2][2] = {{MakeStageOrder(false, false), MakeStageOrder(false, true)},
                                             {MakeStageOrder(true, false), MakeStageOrder(true, true)}};
    return orders[aLatin][aLTR];
}

class TLanguageSystemShaper {
public:
    TLanguageSystemShaper(TOpenTypeFeatureSet& aFeatureSet, TOpenTypeFeatureLanguage& aLanguage,
                          TScriptSegment& aSegment, int aAlternateIndex)
        : fFeatureSet(aFeatureSet), fSegment(aSegment), fAlternateIndex(aAlternateIndex) {
        for (TOpenTypeFeature* feature : aLanguage.Features()) {
            fWorking.push_back({feature, nullptr, &feature->Lookups()});
            fSignatures.push_back(feature->Tag.Signature());
        }
    }

    // Which working features have their tag in aTags, asked once rather than per lookup.
    std::vector<char> TaggedFeatures(const TOpenTypeFeatureTagRecList& aTags) const {
        std::vector<uint32_t> wanted;
        wanted.reserve(aTags.Items().size());
        for (const TOpenTypeFeatureTagRec tag : aTags.Items())
            wanted.push_back(tag.Signature());
        std::sort(wanted.begin(), wanted.end());
        std::vector<char> tagged;
        tagged.reserve(fWorking.size());
        for (const uint32_t signature : fSignatures)
            tagged.push_back(std::binary_search(wanted.begin(), wanted.end(), signature));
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
        IndexLookups();
        const TStageOrder& order =
            StageOrder(fSegment.Script() == TOpenTypeScriptTag("latn"), fSegment.LTR());
        // Each working feature's stage, found once: the stages run in order, each over the
        // features its tags name.
        std::vector<int> stageOf(fWorking.size());
        std::vector<int> stages;
        for (size_t f = 0; f < fWorking.size(); ++f) {
            stageOf[f] = order.StageOf(fSignatures[f]);
            if (stageOf[f] >= 0) stages.push_back(stageOf[f]);
        }
        std::sort(stages.begin(), stages.end());
        stages.erase(std::unique(stages.begin(), stages.end()), stages.end());
        const std::vector<char> requested = TaggedFeatures(aFeatureTags);
        std::vector<char> tagged(fWorking.size());
        for (TTableKind kind : {tkGSUB, tkGPOS}) {
            fRemaining.assign(fKinds.size(), 1);
            ApplyFeatureVariations(kind);
            for (const int stage : stages) {
                if (kind != tkGSUB && stage < order.SharedFrom) continue;
                for (size_t f = 0; f < fWorking.size(); ++f)
                    tagged[f] = stageOf[f] == stage;
                ApplyTagged(kind, tagged);
            }
            ApplyTagged(kind, requested);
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

    // Each lookup's place in the lookup list and its table, once per segment: the stages ask them
    // for every feature reference.
    void IndexLookups() {
        const auto& lookups = fFeatureSet.Lookups();
        fKinds.clear();
        fPlaces.clear();
        fPlaces.reserve(size_t(lookups.Count()));
        for (TAbstractFeatureSetLookup* lookup : lookups) {
            fPlaces.emplace_back(lookup, int(fKinds.size()));
            const TLookupTypeCode type = lookup->GetLookupType();
            fKinds.push_back(IsGSUBLookupType(type) ? 1 : IsGPOSLookupType(type) ? 2 : 0);
        }
        // A lookup listed twice keeps its first place.
        std::sort(fPlaces.begin(), fPlaces.end());
        fOwner.assign(fKinds.size(), -1);
    }

    // The remaining lookups of the table that a tagged feature refers to, in lookup-list order,
    // each for the first such feature of the language system; they are then no longer remaining.
    void ApplyTagged(TTableKind aKind, const std::vector<char>& aTagged) {
        const char kind = aKind == tkGSUB ? 1 : 2;
        std::vector<int> due;
        for (size_t f = 0; f < fWorking.size(); ++f) {
            if (!aTagged[f]) continue;
            for (TAbstractFeatureSetLookup* lookup : *fWorking[f].TargetLookups) {
                const auto place = std::lower_bound(fPlaces.begin(), fPlaces.end(), TPlace(lookup, -1));
                if (place == fPlaces.end() || place->first != lookup) continue;
                const int at = place->second;
                if (!fRemaining[size_t(at)] || fKinds[size_t(at)] != kind || fOwner[size_t(at)] >= 0) continue;
                fOwner[size_t(at)] = int(f);
                due.push_back(at);
            }
        }
        std::sort(due.begin(), due.end());
        const auto& lookups = fFeatureSet.Lookups();
        for (const int at : due) {
            const int owner = fOwner[size_t(at)];
            fOwner[size_t(at)] = -1;
            fRemaining[size_t(at)] = 0;
            Apply(fWorking[size_t(owner)], lookups[at]);
        }
    }

    TOpenTypeFeatureSet& fFeatureSet;
    TScriptSegment& fSegment;
    int fAlternateIndex;
    std::vector<TWorkingFeature> fWorking;
    // The working features' source tags as numbers, and a stage's choice of them.
    std::vector<uint32_t> fSignatures;
    // By place in the lookup list: not applied yet in this table's pass; 1 GSUB, 2 GPOS, 0 neither;
    // the feature a stage applies the lookup for.
    std::vector<char> fRemaining, fKinds;
    std::vector<int> fOwner;
    using TPlace = std::pair<const TAbstractFeatureSetLookup*, int>;
    std::vector<TPlace> fPlaces;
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
