// The GSUB and GPOS table reader: scripts, language systems, features, lookups (created through
// the lookup registry, each subtable reading its own bytes), feature parameters and feature
// variations, read into the one feature set. A second table merges into the scripts and languages
// of the first, and its feature indices count from the features already there.
//
// Forgiving per subtable (a subtable that fails is dropped with a warning), strict per structure
// (a feature naming a lookup beyond the LookupList raises and ends the table). Every offset and
// count is checked against the table's bytes: a record array the table cannot hold raises
// EOTLFTableReaderException before anything is allocated for it.
#pragma once

#include "fontengine/layout/model/lookupregistry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TOpenTypeFeatureVariation;

// aContinue comes preset to true; clearing it turns the warning into an exception.
using TOnOTLFTableReaderWarning = std::function<void(const std::string& aMessage, bool& aContinue)>;

struct TReaderLookup {
    int32_t fOffset = 0;
    TAbstractFeatureSetLookup* fLookup = nullptr; // the feature set owns it
};

class TReaderLookupList {
public:
    void AddLookup(int32_t aOffset, TAbstractFeatureSetLookup* aLookup) { fItems.push_back({aOffset, aLookup}); }
    const TReaderLookup* FindByOffset(int32_t aOffset) const;
    int Count() const { return int(fItems.size()); }
    const TReaderLookup& operator[](int aIndex) const { return fItems[size_t(aIndex)]; }

private:
    std::vector<TReaderLookup> fItems;
};

class TOpenTypeFeatureSetReader : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureSetReader, EOTLFTableReaderException);
    TOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet, TLookupType aTable);

    // Reads the table that starts at the stream's position and runs aLength bytes, or to the
    // stream's end when aLength is negative.
    void LoadFromStream(foundation::TStream& aStream, int64_t aLength = -1);
    void LoadFromBytes(std::string aBytes);

    TOnOTLFTableReaderWarning OnWarning;
    const TReaderLookupList& LookupList() const { return fLookupList; }
    // A text of four characters from a record index: "___7", "__42", "1234".
    static TOpenTypeFeatureTagRec MakeTagFromIndex(int aIndex);

protected:
    virtual void ReadLangSys(int64_t aAt, TOpenTypeFeatureLanguage& aLanguage);
    virtual void ReadScriptList(int64_t aAt);
    virtual void ReadScript(int64_t aAt, TOpenTypeFeatureScript& aScript);
    virtual void ReadFeatureList(int64_t aAt);
    virtual void ReadFeature(int64_t aAt, TOpenTypeFeature& aFeature);
    virtual void ReadLookupList(int64_t aAt);
    virtual void ReadLookup(int64_t aAt);
    virtual void ReadFeatureVariations(int64_t aAt);
    virtual void ReadConditionSet(int64_t aAt, TOpenTypeFeatureVariation& aVariation);
    virtual void ReadFeatureTableSubstitution(int64_t aAt, TOpenTypeFeatureVariation& aVariation);
    virtual const TAbstractFeatureSetLookupClass& GetLookupClass(uint16_t aType) const;

private:
    // Calls OnWarning; raises aMessage when the handler asks to stop.
    void DoWarning(const std::string& aMessage);
    // Loads the subtables of aLookup listed at aOffsets from aLookupAt; the failing ones are
    // dropped with a warning.
    void ReadSubTables(TAbstractFeatureSetLookup& aLookup, int64_t aLookupAt, const std::vector<uint16_t>& aOffsets);
    void ReadFeatureParams(int64_t aAt, TOpenTypeFeature& aFeature);
    // aCount 16-bit values at aAt, after checking that the table holds them.
    std::vector<uint16_t> ReadUInt16Array(int64_t aAt, int64_t aCount) const;
    uint32_t TagAt(int64_t aAt) const;

    TOpenTypeFeatureSet* fFeatureSet;
    TLookupType fTable;
    int32_t fFeatureOffset = 0;
    int32_t fLookupOffset = 0;
    bool fScriptLangCheck = false;
    TReaderLookupList fLookupList;
    std::unique_ptr<TLayoutReadContext> fContext;
    // Subtable reads left; duplicate LookupList entries re-read their lookups, so a crafted table
    // could otherwise multiply its work without bound.
    int64_t fSubTableBudget = 0;
};

class TGSUBOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    explicit TGSUBOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet)
        : TOpenTypeFeatureSetReader(aFeatureSet, ltGSUB) {}
};

class TGPOSOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
public:
    explicit TGPOSOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet)
        : TOpenTypeFeatureSetReader(aFeatureSet, ltGPOS) {}
};

} // namespace fontengine
