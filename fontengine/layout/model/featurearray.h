// A feature set's script, language-system, feature and lookup tree flattened into rows, which the
// kerning paths filter down to what they need. Rows are a snapshot: edits show after Update.
#pragma once

#include "fontengine/layout/model/featurescripts.h"

#include <functional>
#include <vector>

namespace fontengine {

// References only; an entry owns none of them.
struct TOpenTypeFeatureArrayEntry {
    TOpenTypeFeatureScript* Script = nullptr;
    TOpenTypeFeatureLanguage* Language = nullptr;
    TOpenTypeFeature* Feature = nullptr;
    TAbstractFeatureSetLookup* Lookup = nullptr;
};

using TOpenTypeFeatureArrayEntryList = std::vector<TOpenTypeFeatureArrayEntry>;

class TOpenTypeFeatureArray {
public:
    explicit TOpenTypeFeatureArray(TOpenTypeFeatureSet* aFeatureSet);

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    const TOpenTypeFeatureArrayEntryList& Entries() const { return fEntries; }
    // Scripts in order; per script its default language system first; features and lookups in
    // their reference order. One row per use of a lookup.
    void Update();
    bool LookupExists(const TAbstractFeatureSetLookup* aLookup) const;
    void RemoveGSUB();
    void RemoveGPOS();
    void RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec aTag);
    void RemoveAllGPOSLookupsExcept(TLookupTypeCode aLookupType);
    void RemoveAllGSUBLookupsExcept(TLookupTypeCode aLookupType);
    void RemoveGPOSLookupType(TLookupTypeCode aLookupType);
    void RemoveGSUBLookupType(TLookupTypeCode aLookupType);
    // Keeps each lookup's first row only.
    void RemoveDuplicateLookups();

private:
    void RemoveIf(const std::function<bool(const TOpenTypeFeatureArrayEntry&)>& aTest);

    TOpenTypeFeatureSet* fFeatureSet;
    TOpenTypeFeatureArrayEntryList fEntries;
};

} // namespace fontengine
