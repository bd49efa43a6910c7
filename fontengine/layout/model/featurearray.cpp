/*
 * Flattens the feature tree into rows of plain pointers and narrows them in place. Each filter
 * works on what earlier ones left, so their order can matter, and only Update brings dropped rows
 * back. The feature set itself is never changed by a filter.
 */
#include "fontengine/layout/model/featurearray.h"

#include <algorithm>

namespace fontengine {

TOpenTypeFeatureArray::TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    Update();
}

// Starts from nothing, which also undoes all earlier filtering. A feature without lookups gives no
// row.
void TOpenTypeFeatureArray::Update() {
    fEntries.clear();
    for (auto* script : fFeatureSet->Scripts())
        script->ForEachLanguage([&](TOpenTypeFeatureLanguage& aLanguage) {
            for (auto* feature : aLanguage.Features())
                for (auto* lookup : feature->Lookups())
                    fEntries.push_back({script, &aLanguage, feature, lookup});
        });
}

// Looks at the remaining rows, so a lookup that was filtered out counts as absent even if the
// feature set still has it.
bool TOpenTypeFeatureArray::LookupExists(const TAbstractFeatureSetLookup* aLookup) const {
    return std::any_of(fEntries.begin(), fEntries.end(), [=](const auto& e) { return e.Lookup == aLookup; });
}

void TOpenTypeFeatureArray::RemoveIf(const std::function<bool(const TOpenTypeFeatureArrayEntry&)>& aTest) {
    fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(), aTest), fEntries.end());
}

void TOpenTypeFeatureArray::RemoveGSUB() {
    RemoveIf([](const auto& e) { return e.Lookup->IsGSUB(); });
}

void TOpenTypeFeatureArray::RemoveGPOS() {
    RemoveIf([](const auto& e) { return e.Lookup->IsGPOS(); });
}

void TOpenTypeFeatureArray::RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec aTag) {
    RemoveIf([=](const auto& e) { return e.Feature->Tag.Signature() != aTag.Signature(); });
}

// GSUB rows stay, whatever their type.
void TOpenTypeFeatureArray::RemoveAllGPOSLookupsExcept(TLookupTypeCode aLookupType) {
    RemoveIf([=](const auto& e) { return e.Lookup->IsGPOS() && e.Lookup->GetLookupType() != aLookupType; });
}

void TOpenTypeFeatureArray::RemoveAllGSUBLookupsExcept(TLookupTypeCode aLookupType) {
    RemoveIf([=](const auto& e) { return e.Lookup->IsGSUB() && e.Lookup->GetLookupType() != aLookupType; });
}

void TOpenTypeFeatureArray::RemoveGPOSLookupType(TLookupTypeCode aLookupType) {
    RemoveIf([=](const auto& e) { return e.Lookup->IsGPOS() && e.Lookup->GetLookupType() == aLookupType; });
}

void TOpenTypeFeatureArray::RemoveGSUBLookupType(TLookupTypeCode aLookupType) {
    RemoveIf([=](const auto& e) { return e.Lookup->IsGSUB() && e.Lookup->GetLookupType() == aLookupType; });
}

// Run it after the feature filter: if a lookup is used by features A and B, this keeps only the
// row of A, and keeping only feature B afterwards would lose the lookup altogether.
void TOpenTypeFeatureArray::RemoveDuplicateLookups() {
    std::vector<const TAbstractFeatureSetLookup*> seen;
    // The list is captured by reference because remove_if takes its test by value; copies of the
    // test must share one record of what was seen.
    RemoveIf([&](const auto& e) {
        if (std::find(seen.begin(), seen.end(), e.Lookup) != seen.end()) return true;
        seen.push_back(e.Lookup);
        return false;
    });
}

} // namespace fontengine
