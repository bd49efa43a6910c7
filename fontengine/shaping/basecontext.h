// The rule model shared by every contextual lookup: a subtable is an ordered list of rules, a rule
// three class sequences (backtrack nearest first, input, lookahead) and lookup records that apply
// other lookups of the feature set at input positions. Whatever binary format a subtable came
// from, every sequence is a list of glyph classes.
//
// Rules do not own classes or lookups; records name their lookup by object once resolved, by its
// lookup-list index until then.
#pragma once

#include "fontengine/layout/model/glyphclass.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fontengine {

class TScriptSegment;
class TOTClassDef;
class TAbstractContextBaseLookupSub;

FOUNDATION_EXCEPTION(EContextLookupException, TLayoutExceptionBase);

enum TContextFlag : uint8_t { ccfDelete = 1, ccfChanged = 2, ccfExclusionChanged = 4 };
using TContextFlags = uint8_t;

// Nesting of contextual rules stops here; a lookup that applies itself ends with a warning.
constexpr int cMaxContextDepth = 100;

// A lookup record: the lookup applied at input position Sequence of a matched rule.
class TContextSubstTable : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TContextSubstTable, EContextLookupException);
    explicit TContextSubstTable(TOpenTypeFeatureSet* aFeatureSet) : TAbstractFeatureSetObject(aFeatureSet) {}

    TAbstractFeatureSetLookup* Table = nullptr;
    int32_t Index = 0;
    int32_t Sequence = 0;

    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aOperateRange, int aAlternateIndex);
    void ReferenceLookups(bool aIncludeRev);

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
};

class TContextSubstTableList : public TFeatureSetObjectList<TContextSubstTable> {
public:
    explicit TContextSubstTableList(TOpenTypeFeatureSet* aFeatureSet)
        : TFeatureSetObjectList(aFeatureSet, true) {}

    TContextSubstTable* Add(TAbstractFeatureSetLookup* aTable, int aSequence);
    TContextSubstTable* AddUnresolved(int aIndex, int aSequence);
    void Assign(const TContextSubstTableList& aSource);
    void AssignInk14(const TContextSubstTableList& aSource);
    void ReferenceLookups(bool aIncludeRev);
    // The last record that refers to aTable, and only that one.
    void RemoveByTable(const TAbstractFeatureSetLookup* aTable);
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
    // Records whose index lies outside the list are dropped with a warning.
    void ResolveLookupReferences(const TLookupList* aLookupList);
    bool Matches(const TContextSubstTableList& aList) const;
    int MaxSequence() const;
    bool RefersTo(const TAbstractFeatureSetLookup* aLookup) const;

    void LoadFromProjectStream(TStream& aStream) override;
    void SaveToProjectStream(TStream& aStream) override;
};

class TContextRule : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TContextRule, EContextLookupException);
    explicit TContextRule(TOpenTypeFeatureSet* aFeatureSet);

    TGlyphClassReferenceList& BackTrack() { return fBackTrack; }
    TGlyphClassReferenceList& Input() { return fInput; }
    TGlyphClassReferenceList& LookAhead() { return fLookAhead; }
    const TGlyphClassReferenceList& BackTrack() const { return fBackTrack; }
    const TGlyphClassReferenceList& Input() const { return fInput; }
    const TGlyphClassReferenceList& LookAhead() const { return fLookAhead; }
    TContextSubstTableList& SubstTables() { return fSubstTables; }
    const TContextSubstTableList& SubstTables() const { return fSubstTables; }
    TContextFlags Flags = 0;

    bool IsEmpty() const { return fInput.Count() == 0; }
    int GetItemCount() const;
    int GetContextLength() const { return fInput.Count() + fLookAhead.Count(); }
    bool UsesClass0() const;
    bool Matches(const TContextRule& aOther) const;
    void ReferenceClasses(bool aIncludeSingle);
    void ReferenceLookups(bool aIncludeRev) { fSubstTables.ReferenceLookups(aIncludeRev); }
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
        fSubstTables.ReplaceLookup(aOld, aNew);
    }
    void ResolveLookupReferences(const TLookupList* aLookupList) {
        fSubstTables.ResolveLookupReferences(aLookupList);
    }
    void RemoveInvalidClasses();
    void CalculateDeletionFlags();
    bool MatchAndApply(const TAbstractContextBaseLookupSub& aSubTable, TScriptSegment* aScriptSegment,
                       int aIndex, int aAlternateIndex);
    // The trace text of a match: " BackTrack: ..." " Input: ..." " LookAhead: ...".
    static std::string MatchText(TScriptSegment& aSegment, const std::vector<int>& aBackTrack,
                                 const std::vector<int>& aInput, const std::vector<int>& aLookAhead);

    void Clear() override;
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;

protected:
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    TGlyphClassReferenceList fBackTrack;
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fLookAhead;
    TContextSubstTableList fSubstTables;
};

class TContextRuleList : public TFeatureSetObjectList<TContextRule> {
public:
    explicit TContextRuleList(TOpenTypeFeatureSet* aFeatureSet) : TFeatureSetObjectList(aFeatureSet, true) {}

    void AssignInk14(const TContextRuleList& aSource);
    // Appends the source's rules; the source is left empty without freeing them.
    void TakeOver(TContextRuleList& aSource);
    bool UsesClass0() const;
    bool Matches(const TContextRuleList& aOther) const;
    void RebuildIds() { UpdateIds(); }
    // Rules for formats 1 and 2: without input first, then class 0, then by first input glyph.
    void SortByClass();
    void DumpToLog() const;
    void RemoveRulesUsingLookup(const TAbstractFeatureSetLookup* aLookup);

    void LoadFromProjectStream(TStream& aStream) override;
};

using TRuleList = std::vector<TContextRule*>;

// The rules grouped by first input class, in sorted order.
struct TClassTreeItem {
    TGlyphClass* GlyphClass = nullptr;
    TRuleList Rules;
};
class TClassTree : public std::vector<std::unique_ptr<TClassTreeItem>> {
public:
    TRuleList* GetRuleList(const TGlyphClass* aClass) const;
};

// While a format-2 subtable is read or written, position n of each list is the class of class
// number n of its ClassDef; position 0 is class 0.
class TChainedContextFormat2Helper {
public:
    TChainedContextFormat2Helper() : fBackTrack(nullptr), fInput(nullptr), fLookahead(nullptr) {}
    TGlyphClassReferenceList& BackTrack() { return fBackTrack; }
    TGlyphClassReferenceList& Input() { return fInput; }
    TGlyphClassReferenceList& Lookahead() { return fLookahead; }

private:
    TGlyphClassReferenceList fBackTrack;
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fLookahead;
};

class TAbstractContextBaseLookupSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TAbstractContextBaseLookupSub, EContextLookupException);
    TAbstractContextBaseLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);

    // The writable lists drop the rule index, as the caller may change them.
    TGlyphClassReferenceList& BackTrackExcl() {
        DropRuleIndex();
        return fBackTrackExcl;
    }
    TGlyphClassReferenceList& InputExcl() {
        DropRuleIndex();
        return fInputExcl;
    }
    TGlyphClassReferenceList& LookAheadExcl() {
        DropRuleIndex();
        return fLookAheadExcl;
    }
    const TGlyphClassReferenceList& BackTrackExcl() const { return fBackTrackExcl; }
    const TGlyphClassReferenceList& InputExcl() const { return fInputExcl; }
    const TGlyphClassReferenceList& LookAheadExcl() const { return fLookAheadExcl; }
    TContextRuleList& Rules() {
        DropRuleIndex();
        return fRules;
    }
    const TContextRuleList& Rules() const { return fRules; }
    TContextFlags Flags = 0;

    bool UsesClass0() const { return fRules.UsesClass0(); }
    bool HasExclusions() const {
        return fBackTrackExcl.Count() || fInputExcl.Count() || fLookAheadExcl.Count();
    }
    bool AllClassesSingleGlyph() const;
    // The glyphs of every rule's first input class, sorted: where the subtable is tried.
    void BuildCoverage(TOpenTypeCoverageTable& aCoverage) const;
    // The rules whose first input class may hold aGlyph, in rule order (the others cannot match
    // there); false while there is no index or aGlyph has no glyph index of its own. Built when
    // the subtable is read, dropped by a change of its lists, rebuilt when a class or the glyph
    // numbering changed since.
    bool RulesOfFirstGlyph(const TGlyphContainer* aGlyph, std::span<const int>& aRules);
    bool HasRuleIndex() const {
        EnsureRuleIndex();
        return fRuleIndex != nullptr;
    }
    // The generation of the feature set the index was built at; tests show it is rebuilt.
    uint64_t RuleIndexGeneration() const;
    void BuildRuleIndex();
    // Tests only: an index without each glyph's first candidate rule, to show comparisons fail.
    void BuildWrongRuleIndexForTest();
    void CreatePrettyRuleNames(bool aForce);
    void GetClassTree(TClassTree& aTree) const;

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override { SaveToProjectStreamInk14(aStream); }
    void LoadFromUndoStream(TStream& aStream) override { LoadFromProjectStreamInk13(aStream); }
    void Clear() override;
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;

    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass* aClass) override;
    int GetItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& aAdd) override;
    const void* StartGlyphsIndex() const override {
        EnsureRuleIndex();
        return RuleInputsUnchanged() ? fRuleIndex.get() : nullptr;
    }
    // Whether the rules' input lists are those the index was built over.
    bool RuleInputsUnchanged() const;
    // The index, built again when the rules' input lists changed since; checked once per
    // shaping pass (every time without one).
    bool RuleIndexHolds(uint64_t aPass);
    int GetMaxContext() const override;
    bool Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const override;
    void CalculateDeletionFlags() override;
    void DeleteMarkedGlyphs() override;
    void RemoveInvalidItems() override;
    void ReferenceClasses(bool aIncludeSingle) override;
    void ReferenceLookups(bool aIncludeRev) override;
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override;
    void ResolveLookupReferences(const TLookupList* aLookups) override;
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

protected:
    bool GetEmpty() const override;
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

    // The readers of the subtable formats; s is the subtable's start in the context's table.
    virtual void ReadContextFormat1(TLayoutReadContext& aContext, int64_t s);
    virtual void ReadContextFormat2(TLayoutReadContext&, int64_t) {}
    virtual void ReadContextFormat3(TLayoutReadContext&, int64_t) {}
    // Reads one format-1 rule at aAt whose first input glyph is aFirstGlyph; false rejects it.
    virtual bool ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph,
                          TContextRule& aRule) = 0;
    void ReadRuleSet(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph);
    void ReadClassRuleSet(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                          TChainedContextFormat2Helper& aHelper);
    virtual void ReadClassRule(TLayoutReadContext&, int64_t, int, TChainedContextFormat2Helper&,
                               TContextRule&) {}

    // Helpers of the readers.
    // aCount 16-bit values at aAt, after checking that the table holds them.
    // Every value read counts against the subtable's budget: shared rule sets and rules may be
    // read many times, and a crafted table could otherwise multiply its size without bound.
    std::vector<uint16_t> ReadArray(TLayoutReadContext& aContext, int64_t aAt, int64_t aCount);
    // aCount sequence/lookup index pairs at aAt, as unresolved records of aRule.
    void ReadLookupRecords(TLayoutReadContext& aContext, int64_t aAt, int aCount, TContextRule& aRule);
    void LoadCoverage(TLayoutReadContext& aContext, int64_t aAt, TOpenTypeCoverageTable& aCoverage);
    void LoadClassDef(TLayoutReadContext& aContext, int64_t aAt, TOTClassDef& aClassDef);
    // A gcsFont class of the glyphs, shared with an equal class of the feature set; named when new.
    TGlyphClass* ForceContextClass(const TGlyphIdList& aGlyphs);
    // ClassDef class numbers 1 .. count-1 as classes after class 0.
    void ClassDefToClassList(TOTClassDef& aClassDef, TGlyphClassReferenceList& aList);

private:
    TGlyphClassReferenceList fBackTrackExcl;
    TGlyphClassReferenceList fInputExcl;
    TGlyphClassReferenceList fLookAheadExcl;
    TContextRuleList fRules;
    struct TRuleIndex;
    void DropRuleIndex() {
        fRuleIndex.reset();
        fRuleIndexWanted.store(false, std::memory_order_relaxed);
    }
    void BuildRuleIndexNow();
    // A read subtable's index is built at its first use, not with the reading: most of a font's
    // lookups are never applied while it is loaded. Shaping threads may meet at that use, so one
    // builds under the lock and then clears the flag.
    void EnsureRuleIndex() const;
    std::shared_ptr<const TRuleIndex> fRuleIndex;
    mutable std::atomic<bool> fRuleIndexWanted{false};
    int64_t fReadBudget = 0;
    int64_t fReadEnd = 0;
};

// Writes classes into a ClassDef: position n of the list becomes class n, from position 1 on.
void ClassListToClassDef(TOpenTypeFeatureSet& aFeatureSet, const TGlyphClassReferenceList& aList,
                         TOTClassDef& aClassDef);

class TAbstractContextBaseLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TAbstractContextBaseLookup, EContextLookupException);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;

    bool ParserIsReverse = false;
    bool IsReferencingTables() const;

    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override;
    void DeleteMarkedGlyphs() override;
    void RemoveLookupUses(TAbstractFeatureSetLookup* aLookup);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override { RemoveLookupUses(aLookup); }
    void CreatePrettySubTableNames(bool aForce) override;
    void GetUsedLookups(TLookupList& aLookups, int aDepth) override;
    // The subtables whose flags say they change, each in project form with its deletion flag.
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    int GetItemCount() const override { return -1; }
};

} // namespace fontengine
