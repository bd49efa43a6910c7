// GSUB lookup type 8, reverse chaining contextual single substitution: each subtable is one rule
// whose backtrack and lookahead are the context and whose records name single substitution
// lookups; it is applied from the last glyph to the first. For writing, the substitutions are
// flattened into glyph pairs.
#pragma once

#include "fontengine/shaping/basecontext.h"

#include <utility>

namespace fontengine {

// What the subtable needs of single substitution lookups (type code 11), supplied by the unit
// that implements them; until then a reverse chaining subtable cannot be read.
struct TRevChainSingleSubstitution {
    // Adds the item aInput -> aOutput to the lookup, in its first subtable (made when missing).
    void (*AddItem)(TAbstractFeatureSetLookup& aLookup, TGlyphClass* aInput, TGlyphClass* aOutput) = nullptr;
    // Whether a subtable of the lookup has aGlyph as an input glyph.
    bool (*IncludesGlyph)(const TAbstractFeatureSetLookup& aLookup, const TGlyphContainer* aGlyph) = nullptr;
    // The lookup's (input, substitute) glyph id pairs, subtable by subtable.
    void (*GetFlatList)(const TAbstractFeatureSetLookup& aLookup,
                        std::vector<std::pair<int, int>>& aPairs) = nullptr;
};
void SetRevChainSingleSubstitution(const TRevChainSingleSubstitution& aSupport);
const TRevChainSingleSubstitution& RevChainSingleSubstitution();

class TGSUBRevChainingContextLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TGSUBRevChainingContextLookupSub, EContextLookupException);
    TGSUBRevChainingContextLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);

    TContextRule& Rule() { return fRule; }
    const TContextRule& Rule() const { return fRule; }
    bool PreparedForExport() const { return fPreparedForExport; }
    // The (input, substitute) pairs of a prepared subtable, by input glyph id.
    const std::vector<std::pair<int, int>>& FlatList() const { return fList; }
    // Flattens the records into pairs and drops them: from here on the subtable only writes.
    void PrepareForExport();

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void Clear() override;
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;

    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass* aClass) override;
    int GetItemCount() const override { return fRule.GetItemCount(); }
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    void ReferenceClasses(bool aIncludeSingle) override { fRule.ReferenceClasses(aIncludeSingle); }
    void ReferenceLookups(bool aIncludeRev) override {
        if (aIncludeRev) fRule.ReferenceLookups(aIncludeRev);
    }
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override {
        fRule.ReplaceLookup(aOld, aNew);
    }
    void ResolveLookupReferences(const TLookupList* aLookups) override {
        fRule.ResolveLookupReferences(aLookups);
    }
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

protected:
    bool GetEmpty() const override { return !fPreparedForExport && fRule.SubstTables().Count() == 0; }

private:
    // The (input, substitute) pairs of the records' single substitutions, by input glyph id.
    void FlattenRecords(std::vector<std::pair<int, int>>& aList) const;

    TContextRule fRule;
    bool fPreparedForExport = false;
    std::vector<std::pair<int, int>> fList;
};

class TGSUBRevChainingContextLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TGSUBRevChainingContextLookup, EContextLookupException);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;

    bool RunsReverse() const override { return true; }
    TLookupTypeCode GetLookupType() const override { return 17; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBRevChainingContextLookupSub>();
    }
    void RemoveLookupUses(TAbstractFeatureSetLookup* aLookup);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override { RemoveLookupUses(aLookup); }
    // Prepares every subtable for writing; run before a GSUB table is written.
    void SaveToInternalStream() override;

protected:
    int GetItemCount() const override { return -1; }
};

} // namespace fontengine
