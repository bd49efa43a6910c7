#include "fontengine/shaping/featureapply.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/lookupapply.h"

#include <algorithm>
#include <cstring>
#include <optional>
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

} // namespace

// What the features of a language system chose for one table: the lookups by place in the lookup
// list, each with the working feature it applies for. They depend only on the layout model, which
// holds still during a shaping pass, so the segments of a pass share them.
struct TFeaturePlans {
    struct TPlan {
        const TOpenTypeFeatureLanguage* Language = nullptr;
        bool Staged = false;
        bool Latin = false;
        bool LTR = false;
        int Kind = 0;
        const TOpenTypeFeatureVariation* Variation = nullptr;
        std::vector<uint32_t> Wanted;
        std::vector<std::pair<int, int>> Steps;
    };
    std::vector<TPlan> Plans;

    const TPlan* Find(const TPlan& aKey, const std::vector<uint32_t>& aWanted) const {
        for (const TPlan& plan : Plans)
            if (plan.Language == aKey.Language && plan.Staged == aKey.Staged && plan.Latin == aKey.Latin &&
                plan.LTR == aKey.LTR && plan.Kind == aKey.Kind && plan.Variation == aKey.Variation &&
                plan.Wanted == aWanted)
                return &plan;
        return nullptr;
    }

    // The feature tags of the segment before, as given and as sorted signatures: the segments of
    // a pass mostly ask for the same features.
    std::vector<TOpenTypeFeatureTagRec> LastTags;
    std::vector<uint32_t> LastWanted;
    const std::vector<uint32_t>& Wanted(const TOpenTypeFeatureTagRecList& aFeatureTags) {
        const auto& items = aFeatureTags.Items();
        static_assert(sizeof(TOpenTypeFeatureTagRec) == 4);
        // The tags' bytes compared at once: every segment asks.
        if (!LastTags.empty() && items.size() == LastTags.size() &&
            std::memcmp(items.data(), LastTags.data(), items.size() * sizeof(TOpenTypeFeatureTagRec)) == 0)
            return LastWanted;
        LastTags = items;
        LastWanted.clear();
        for (const TOpenTypeFeatureTagRec tag : items)
            LastWanted.push_back(tag.Signature());
        std::sort(LastWanted.begin(), LastWanted.end());
        LastWanted.erase(std::unique(LastWanted.begin(), LastWanted.end()), LastWanted.end());
        return LastWanted;
    }

    // A language system's feature references and their tags, in its order.
    struct TLanguageFeatures {
        const TOpenTypeFeatureLanguage* Language = nullptr;
        std::vector<TWorkingFeature> Working;
        std::vector<uint32_t> Signatures;
    };
    std::vector<TLanguageFeatures> Languages;
    const TLanguageFeatures& FeaturesOf(TOpenTypeFeatureLanguage& aLanguage) {
        for (const TLanguageFeatures& features : Languages)
            if (features.Language == &aLanguage) return features;
        TLanguageFeatures& features = Languages.emplace_back();
        features.Language = &aLanguage;
        for (TOpenTypeFeature* feature : aLanguage.Features()) {
            features.Working.push_back({feature, nullptr, &feature->Lookups()});
            features.Signatures.push_back(feature->Tag.Signature());
        }
        return features;
    }
};

namespace {

class TLanguageSystemShaper {
public:
    TLanguageSystemShaper(TOpenTypeFeatureSet& aFeatureSet, TOpenTypeFeatureLanguage& aLanguage,
                          TScriptSegment& aSegment, int aAlternateIndex, TFeaturePlans& aPlans)
        : fFeatureSet(aFeatureSet), fLanguage(aLanguage), fSegment(aSegment),
          fAlternateIndex(aAlternateIndex), fPlans(aPlans) {
        const TFeaturePlans::TLanguageFeatures& features = aPlans.FeaturesOf(aLanguage);
        fShared = &features.Working;
        fWorking = fShared;
        fSignatures = &features.Signatures;
    }

    // Which working features have their tag in aWanted (sorted), asked once rather than per lookup.
    std::vector<char> TaggedFeatures(const std::vector<uint32_t>& aWanted) const {
        std::vector<char> tagged;
        tagged.reserve(fWorking->size());
        for (const uint32_t signature : *fSignatures)
            tagged.push_back(std::binary_search(aWanted.begin(), aWanted.end(), signature));
        return tagged;
    }

    void ApplyInLookupOrder(const TOpenTypeFeatureTagRecList& aFeatureTags) {
        TFeaturePlans::TPlan key = Key(false);
        const std::vector<uint32_t>& wanted = fPlans.Wanted(aFeatureTags);
        std::vector<char> tagged;
        for (TTableKind kind : {tkGSUB, tkGPOS}) {
            key.Kind = kind;
            const TFeaturePlans::TPlan* plan = fPlans.Find(key, wanted);
            if (!plan) {
                if (tagged.empty()) tagged = TaggedFeatures(wanted);
                TFeaturePlans::TPlan made = key;
                made.Wanted = wanted;
                const auto& lookups = fFeatureSet.Lookups();
                for (int at = 0; at < lookups.Count(); ++at)
                    if (TAbstractFeatureSetLookup* lookup = lookups[at]; InTable(*lookup, kind))
                        for (size_t f = 0; f < fWorking->size(); ++f)
                            if (tagged[f] && (*fWorking)[f].TargetLookups->Contains(lookup)) {
                                made.Steps.emplace_back(at, int(f));
                                break;
                            }
                fPlans.Plans.push_back(std::move(made));
                plan = &fPlans.Plans.back();
            }
            Run(*plan);
            if (kind == tkGSUB) fSegment.CalcComponentIndex();
        }
    }

    void ApplyStaged(const TOpenTypeFeatureTagRecList& aFeatureTags) {
        TFeaturePlans::TPlan key = Key(true);
        const std::vector<uint32_t>& wanted = fPlans.Wanted(aFeatureTags);
        key.Latin = fSegment.Script() == TOpenTypeScriptTag("latn");
        key.LTR = fSegment.LTR();
        // Each working feature's stage, found when a table's plan is first made: the stages run in
        // order, each over the features its tags name.
        const TStageOrder& order = StageOrder(key.Latin, key.LTR);
        std::vector<int> stageOf, stages;
        std::vector<char> requested, tagged;
        for (TTableKind kind : {tkGSUB, tkGPOS}) {
            key.Kind = kind;
            key.Variation = ApplyFeatureVariations(kind);
            const TFeaturePlans::TPlan* plan = fPlans.Find(key, wanted);
            if (!plan) {
                if (stageOf.empty()) {
                    IndexLookups();
                    stageOf.resize(fWorking->size());
                    for (size_t f = 0; f < fWorking->size(); ++f) {
                        stageOf[f] = order.StageOf((*fSignatures)[f]);
                        if (stageOf[f] >= 0) stages.push_back(stageOf[f]);
                    }
                    std::sort(stages.begin(), stages.end());
                    stages.erase(std::unique(stages.begin(), stages.end()), stages.end());
                    requested = TaggedFeatures(wanted);
                    tagged.resize(fWorking->size());
                }
                TFeaturePlans::TPlan made = key;
                made.Wanted = wanted;
                fRemaining.assign(fKinds.size(), 1);
                for (const int stage : stages) {
                    if (kind != tkGSUB && stage < order.SharedFrom) continue;
                    for (size_t f = 0; f < fWorking->size(); ++f)
                        tagged[f] = stageOf[f] == stage;
                    CollectTagged(kind, tagged, made.Steps);
                }
                CollectTagged(kind, requested, made.Steps);
                fPlans.Plans.push_back(std::move(made));
                plan = &fPlans.Plans.back();
            }
            Run(*plan);
            if (kind == tkGSUB) fSegment.CalcComponentIndex();
        }
    }

private:
    TFeaturePlans::TPlan Key(bool aStaged) const {
        TFeaturePlans::TPlan key;
        key.Language = &fLanguage;
        key.Staged = aStaged;
        return key;
    }

    void Run(const TFeaturePlans::TPlan& aPlan) {
        const auto& lookups = fFeatureSet.Lookups();
        for (const auto& [at, owner] : aPlan.Steps)
            Apply((*fWorking)[size_t(owner)], lookups[at]);
    }

    void Apply(const TWorkingFeature& aFeature, TAbstractFeatureSetLookup* aLookup) {
        fSegment.BeginFeature(aFeature.SourceFeature, aFeature.TargetFeature);
        TOTLFDebugData* trace = fSegment.DebugData();
        if (!trace && SkipLookupWithoutStart(*aLookup, fSegment)) return;
        if (trace) trace->StoreLookup(aLookup, -1);
        // The walk the run installs for every lookup, called without the indirection.
        ApplyLookupFull(*aLookup, fSegment, fAlternateIndex);
        if (trace) trace->StoreLookupDone();
    }

    // The first variation record that holds at the segment's location puts its substitute
    // features' lookups in place of the replaced features' own; answers it, or null.
    const TOpenTypeFeatureVariation* ApplyFeatureVariations(TTableKind aKind) {
        fWorking = fShared;
        const TBaseLayer* layer = fSegment.Layer();
        if (!layer) return nullptr;
        const TOpenTypeFeatureVariation* variation =
            fFeatureSet.FeatureVariations().FindReplacement(*layer, aKind == tkGSUB ? ltGSUB : ltGPOS);
        if (!variation) return nullptr;
        TOTLFDebugData* trace = fSegment.DebugData();
        if (trace)
            trace->StoreVariation(variation, variation->DisplayName(),
                                  variation->Conditions().GetDisplayName());
        // The shared features stay as the language system has them; the variation's are a copy.
        fVaried = *fShared;
        fWorking = &fVaried;
        for (const TVarFeatureSubstitution* substitution : variation->Substitutions()) {
            if (!substitution->FeatureFrom || !substitution->FeatureTo) continue;
            for (TWorkingFeature& feature : fVaried)
                if (feature.SourceFeature == substitution->FeatureFrom) {
                    feature.TargetFeature = substitution->FeatureTo;
                    feature.TargetLookups = &substitution->FeatureTo->Lookups();
                    if (trace)
                        trace->StoreVariationSubstitution(substitution->FeatureFrom, substitution->FeatureTo);
                    break;
                }
        }
        return variation;
    }

    // Each lookup's place in the lookup list and its table, once per plan made: the stages ask
    // them for every feature reference.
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
    void CollectTagged(TTableKind aKind, const std::vector<char>& aTagged,
                       std::vector<std::pair<int, int>>& aSteps) {
        const char kind = aKind == tkGSUB ? 1 : 2;
        std::vector<int> due;
        for (size_t f = 0; f < fWorking->size(); ++f) {
            if (!aTagged[f]) continue;
            for (TAbstractFeatureSetLookup* lookup : *(*fWorking)[f].TargetLookups) {
                const auto place = std::lower_bound(fPlaces.begin(), fPlaces.end(), TPlace(lookup, -1));
                if (place == fPlaces.end() || place->first != lookup) continue;
                const int at = place->second;
                if (!fRemaining[size_t(at)] || fKinds[size_t(at)] != kind || fOwner[size_t(at)] >= 0) continue;
                fOwner[size_t(at)] = int(f);
                due.push_back(at);
            }
        }
        std::sort(due.begin(), due.end());
        for (const int at : due) {
            aSteps.emplace_back(at, fOwner[size_t(at)]);
            fOwner[size_t(at)] = -1;
            fRemaining[size_t(at)] = 0;
        }
    }

    TOpenTypeFeatureSet& fFeatureSet;
    TOpenTypeFeatureLanguage& fLanguage;
    TScriptSegment& fSegment;
    int fAlternateIndex;
    TFeaturePlans& fPlans;
    // The language system's features, or fVaried while a feature variation holds.
    const std::vector<TWorkingFeature>* fShared = nullptr;
    const std::vector<TWorkingFeature>* fWorking = nullptr;
    std::vector<TWorkingFeature> fVaried;
    // The working features' source tags as numbers, and a stage's choice of them.
    const std::vector<uint32_t>* fSignatures = nullptr;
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
        // Plans are kept for the pass only while one is running; otherwise they serve this segment.
        TGlyphRun* root = aScriptSegment.Root();
        std::optional<TFeaturePlans> local;
        TFeaturePlans* plans = nullptr;
        if (root && root->ShapingPass() != 0) {
            if (!root->FeaturePlans()) root->FeaturePlans() = std::make_shared<TFeaturePlans>();
            plans = root->FeaturePlans().get();
        } else {
            plans = &local.emplace();
        }
        TLanguageSystemShaper shaper(aFeatureSet, *aLang, aScriptSegment, aAlternateIndex, *plans);
        if (aLayoutMode)
            shaper.ApplyStaged(aFeatureTags);
        else
            shaper.ApplyInLookupOrder(aFeatureTags);
    }
    aScriptSegment.StoreGlyphNames("Output", false);
}

} // namespace fontengine
