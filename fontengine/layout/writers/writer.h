// Writes one GSUB or GPOS table from a feature set that holds the lookups of that table only.
//
// Lookup tables reach their subtables with 16-bit offsets; when everything does not fit in 64 KB,
// the lookups that free most of the 16-bit area become extension lookups whose 8-byte subtables
// point with 32-bit offsets into an area behind it. So every lookup is rendered once alone to be
// measured, the extension lookups are chosen, and then everything is written for real.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/writers/optimizer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fontengine {

class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureVariation;

class TLookupSub : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TLookupSub);
    explicit TLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) : fLookupSub(aLookupSub) {}
    TOpenTypeFeatureFontStream& Stream() { return fStream; }
    TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
    int64_t Size() const { return MemorySize(fStream); }

    int64_t fExtensionOffset = 0;
    int64_t fLookupOffset = 0;

private:
    TOpenTypeFeatureFontStream fStream;
    TAbstractFeatureSetLookupSub* fLookupSub;
};

class TLookup : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TLookup);
    explicit TLookup(TAbstractFeatureSetLookup* aLookup) : fLookup(aLookup) {}
    TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
    bool Extended() const { return fExtended; }
    int64_t Offset() const { return fOffset; }
    int64_t OptiSize() const { return fOptiSize; }
    int SubCount() const { return int(fSubs.size()); }
    // The bytes that leave the 16-bit area when the lookup becomes an extension lookup.
    int64_t Gain() const { return fSize + fOptiSize - 8 * int64_t(SubCount()); }

    int64_t fSize = 0;
    int64_t fOptiSize = 0;
    bool fExtended = false;
    int64_t fOffset = 0;
    TLookup* fDupe = nullptr;
    std::vector<std::unique_ptr<TLookupSub>> fSubs;

private:
    TAbstractFeatureSetLookup* fLookup;
};

// Staged lookups that the list does not own.
class TLookupRefList : public std::vector<TLookup*> {
public:
    // Ascending by the bytes each would take out of the 16-bit area as an extension lookup.
    void SortByStreamSize() {
        std::stable_sort(begin(), end(), [](TLookup* a, TLookup* b) { return a->Gain() < b->Gain(); });
    }
};

class TLookupObjectList : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TLookupObjectList);
    void Build(TOpenTypeFeatureSet& aFeatureSet);

    int64_t LookupHeaderSize() const { return fLookupHeaderSize; }
    int32_t OverrunPercentage() const { return fOverrunPercentage; }
    int64_t OptimizerOffset() const { return fOptimizerOffset; }
    const std::vector<std::unique_ptr<TLookup>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TLookup>> fItems;
    int64_t fLookupHeaderSize = 0;
    int32_t fOverrunPercentage = 0;
    int64_t fOptimizerOffset = 0;
};

class TOpenTypeFeatureSetWriter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureSetWriter);
    explicit TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet);

    void SaveToStream(TStream& aStream);
    const TLookupObjectList& Helper() const { return fHelper; }

private:
    void WriteScriptList(TStream& aStream);
    void WriteFeatureList(TStream& aStream);
    void WriteFeatureTable(TStream& aStream, TOpenTypeFeature& aFeature);
    void WriteLookupList(TStream& aStream);
    void WriteLookup(TLookup& aLookup, TTableOptimizer& aOptimizer);
    void WriteLookupFlags(TAbstractFeatureSetLookup& aLookup);
    void PatchExtensionSubtables();
    void WriteFeatureVariations(TStream& aStream);
    void WriteConditionSet(TStream& aStream, const TOpenTypeFeatureVariation& aVariation);
    void WriteFeatureTableSubstitution(TStream& aStream, TOpenTypeFeatureVariation& aVariation);
    static int ExtensionLookupType(const TAbstractFeatureSetLookup& aLookup) { return aLookup.IsGPOS() ? 9 : 7; }
    int ExtendedLookupType(const TAbstractFeatureSetLookup& aLookup) const;

    TOpenTypeFeatureSet* fFeatureSet;
    TLookupObjectList fHelper;
    TOpenTypeFeatureFontStream fLookupStream;
    TOpenTypeFeatureFontStream fSubTableStream;
    TOpenTypeFeatureFontStream fExtensionStream;
    int64_t fExtensionOffset = 0;
    int64_t fLookupListSize = 0;
};

// A 16-bit offset or count the writers compute; raises FontException instead of wrapping.
void CheckUInt16(int64_t aValue, const char* aWhat);

} // namespace fontengine
