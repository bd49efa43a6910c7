// The subtable sharing optimiser: subtable writers hand it every table they reach by offset and
// write the placeholder it returns; ProcessAll then appends each distinct table once, lets a table
// start inside the tail of the one placed before it where the bytes agree, and patches every
// placeholder with the real offset.
#pragma once

#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/coverage.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TGlyphContainer;
class TAnchorClass;
class TAnchorClassReferenceList;
class TOTGPOSAnchorList;

// Offset field widths, as the subtable writers pass them.
constexpr int cOffset16 = 16;
constexpr int cOffset32 = 32;
constexpr uint32_t cOffsetPlaceholder16 = 0x7337;
constexpr uint32_t cOffsetPlaceholder32 = 0x19730810;

// Never changed at run time; off, every block is written on its own and the overflow message
// says how to turn it on.
extern bool OptimizeLayoutStorage;

// A finished byte block and the offset field that refers to it.
class TTableOptimizerBase : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TTableOptimizerBase);

    foundation::TMemoryStream& Stream() { return fStream; }
    const foundation::TMemoryStream& Stream() const { return fStream; }
    int64_t Offset() const { return fOffset; }
    bool RegularCandidate() const { return fRegularCandidate; }
    TTableOptimizerBase* Use() const { return fUse; }
    void SetUse(TTableOptimizerBase* aEntry) {
        fUse = aEntry;
        fRegularCandidate = false;
    }

    virtual bool Matches(const TTableOptimizerBase& aEntry) const;
    // Raises when a 16-bit offset falls outside 0..65535, unless aDummyMode.
    void StoreOffset(foundation::TStream& aStream, int64_t aOffset, bool aDummyMode) const;

    foundation::TMemoryStream fStream;
    int fOffsetFormat = cOffset16;
    int64_t fPosition = 0;
    int64_t fSubOffset = 0;
    int64_t fOffset = 0;
    TTableOptimizerBase* fUse = nullptr;
    bool fRegularCandidate = true;
};

using TBaseRefs = std::vector<TTableOptimizerBase*>;

// A table that itself holds offsets to further entries; written straight into the destination.
class TTableOptimizerRecursive : public TTableOptimizerBase {
public:
    FOUNDATION_CLASS(TTableOptimizerRecursive);
    bool Complex() const { return fComplex; }
    virtual void SaveToStream(foundation::TStream& aStream);
    virtual bool SameEx(const TTableOptimizerRecursive& aEntry) const = 0;

    TBaseRefs fBaseRefs;
    bool fComplex = false;

protected:
    // The count, then one child offset each: the placeholder, or 0 where there is no child.
    void WriteChildren(foundation::TStream& aStream, const TBaseRefs& aChildren);
    // The child offsets alone.
    void WriteChildOffsets(foundation::TStream& aStream, const TBaseRefs& aChildren);
};

// Anchor format 3: coordinates and a VariationIndex table for each coordinate that varies (the
// two children, either none).
class TTableOptimizerAnchorFmt3 : public TTableOptimizerRecursive {
public:
    FOUNDATION_CLASS(TTableOptimizerAnchorFmt3);
    void SaveToStream(foundation::TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;

    int16_t fXCoord = 0, fYCoord = 0;
};

// CaretValue format 3: the coordinate and the VariationIndex table of its variation.
class TTableOptimizerCaretFmt3 : public TTableOptimizerRecursive {
public:
    FOUNDATION_CLASS(TTableOptimizerCaretFmt3);
    void SaveToStream(foundation::TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;

    int16_t fCoord = 0;
};

// A chained rule set: the rule count, then one offset to each rule block.
class TTableOptimizerRuleSet : public TTableOptimizerRecursive {
public:
    FOUNDATION_CLASS(TTableOptimizerRuleSet);
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;
};

// A LigatureSet: the ligature count, then one offset to each Ligature block.
class TTableOptimizerLigatureSet : public TTableOptimizerRuleSet {
public:
    FOUNDATION_CLASS(TTableOptimizerLigatureSet);
    TTableOptimizerLigatureSet() { fComplex = true; }
};

// LigatureAttach: per component, one anchor offset for every anchor class.
class TTableOptimizerLigatureAttach : public TTableOptimizerRecursive {
public:
    FOUNDATION_CLASS(TTableOptimizerLigatureAttach);
    TTableOptimizerLigatureAttach() { fComplex = true; }
    void SaveToStream(foundation::TStream& aStream) override;
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;

    int32_t fComponentCount = 1;
    std::vector<const TOTGPOSAnchorList*> fInternalList;
    // In a variable font, the anchor sets of the other masters, class by class.
    std::vector<const TOTGPOSAnchorList*> fMasterSets;
};

// LigGlyph of a GDEF LigCaretList: one CaretValue per caret anchor.
class TTableOptimizerLigatureGlyph : public TTableOptimizerRecursive {
public:
    FOUNDATION_CLASS(TTableOptimizerLigatureGlyph);
    TTableOptimizerLigatureGlyph() { fComplex = true; }
    bool SameEx(const TTableOptimizerRecursive& aEntry) const override;

    const TOTGPOSAnchorList* fVarAnchorSet = nullptr;
    // In a variable font, the caret sets of the other masters.
    std::vector<const TOTGPOSAnchorList*> fMasterSets;
};

// The recursive entries made so far; owns none of them.
class TRecursiveRefs : public std::vector<TTableOptimizerRecursive*> {
public:
    // An earlier entry equal to aEntry, or null.
    TTableOptimizerRecursive* FindSame(const TTableOptimizerRecursive& aEntry) const {
        for (TTableOptimizerRecursive* entry : *this)
            if (entry != &aEntry && aEntry.SameEx(*entry)) return entry;
        return nullptr;
    }
};

class TTableOptimizer : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TTableOptimizer);
    // Without a destination every stream is accepted: the writer measures subtables this way.
    TTableOptimizer() = default;
    TTableOptimizer(foundation::TStream* aStreamDest, int64_t aOffset)
        : fOffset(aOffset), fStreamDest(aStreamDest) {}
    TTableOptimizer(const TTableOptimizer&) = delete;
    TTableOptimizer& operator=(const TTableOptimizer&) = delete;
    ~TTableOptimizer() override;

    int64_t Offset() const { return fOffset; }
    void SetOffset(int64_t aValue) { fOffset = aValue; }
    int64_t SubOffset() const { return fSubOffset; }
    void SetSubOffset(int64_t aValue) { fSubOffset = aValue; }
    bool DummyMode() const { return fDummyMode; }
    void SetDummyMode(bool aValue) { fDummyMode = aValue; }
    int Count() const { return int(fEntries.size()); }
    const TTableOptimizerBase& Entry(int aIndex) const { return *fEntries.at(size_t(aIndex)); }

    // The font whose anchors OptStoreAnchorEx and the attach and caret tables look up.
    void SetFeatureSet(TOpenTypeFeatureSet* aFeatureSet) { fFeatureSet = aFeatureSet; }

    // Each returns the placeholder to write at aPosition; OptStoreAnchorEx returns 0 when the
    // glyph has no such anchor.
    uint32_t OptStoreCoverage(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                              const TOpenTypeCoverageTable& aCoverage);
    uint32_t OptStoreClassDefinition(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                     TOTClassDef& aClassDef);
    uint32_t OptStoreVariationIndex(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                    const TVarValueRecord& aValueRecord);
    uint32_t OptStoreAnchorEx(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                              const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
                              int aComponentIndex);
    uint32_t OptStoreLigatureAttach(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                    const TGlyphContainer* aGlyph,
                                    const TAnchorClassReferenceList& aAnchorClasses);
    // aGlyph: the ligature, whose caret anchors give the carets' variations.
    uint32_t OptStoreLigatureGlyph(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                   const TOTGPOSAnchorList* aVarAnchorSet,
                                   const TGlyphContainer* aGlyph = nullptr);
    // A Sequence: the primary glyph of each output class of aItem.
    template <class TItem>
    uint32_t OptStoreSequence(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                              const TItem& aItem) {
        std::string block;
        Append16(block, aItem.Output().Count(), "Sequence glyph count");
        for (const TGlyphClass* output : aItem.Output())
            Append16(block, output->PrimaryGlyphIndex(), "Sequence glyph");
        return StoreBlock(aStream, aPosition, aOffsetFormat, block);
    }
    // An AlternateSet: every glyph of the output classes of aItem, class by class.
    template <class TItem>
    uint32_t OptStoreAlternateSet(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                  const TItem& aItem) {
        std::string block;
        Append16(block, aItem.Output().GetTotalGlyphCount(), "AlternateSet glyph count");
        for (const TGlyphClass* output : aItem.Output())
            for (const TGlyphContainer* glyph : output->Glyphs())
                Append16(block, GlyphIndexOf(glyph), "AlternateSet glyph");
        return StoreBlock(aStream, aPosition, aOffsetFormat, block);
    }
    // A LigatureSet of the ligature items that start with one glyph, in their order.
    template <class TItems>
    uint32_t OptStoreLigatureSet(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                 const TItems& aItems) {
        std::vector<std::string> blocks;
        for (const auto* item : aItems) {
            std::string& block = blocks.emplace_back();
            Append16(block, item->Output()[0]->PrimaryGlyphIndex(), "Ligature glyph");
            Append16(block, item->Input().Count(), "Ligature component count");
            for (int k = 1; k < item->Input().Count(); ++k)
                Append16(block, item->Input()[k]->PrimaryGlyphIndex(), "Ligature component");
        }
        return StoreSet<TTableOptimizerLigatureSet>(aStream, aPosition, aOffsetFormat, blocks);
    }
    // A chained rule set of glyph-form rules.
    template <class TRules>
    uint32_t OptStoreChainedSequenceRuleSet(foundation::TStream& aStream, int64_t aPosition,
                                            int aOffsetFormat, const TRules& aRules) {
        std::vector<std::string> blocks;
        for (const auto* rule : aRules)
            blocks.push_back(StoreChainRule(*rule, nullptr));
        return StoreSet<TTableOptimizerRuleSet>(aStream, aPosition, aOffsetFormat, blocks);
    }
    // A chained class rule set: the rules' classes as their numbers in aHelper's lists.
    template <class THelper, class TRules>
    uint32_t OptStoreFormat2ClassSet(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                     THelper& aHelper, const TRules& aRules) {
        const TGlyphClassReferenceList* lists[3] = {&aHelper.BackTrack(), &aHelper.Input(),
                                                    &aHelper.Lookahead()};
        std::vector<std::string> blocks;
        for (const auto* rule : aRules)
            blocks.push_back(StoreChainRule(*rule, lists));
        return StoreSet<TTableOptimizerRuleSet>(aStream, aPosition, aOffsetFormat, blocks);
    }
    template <class THelper, class TRules>
    void OptStoreInstantFormat2ClassSet(foundation::TStream& aStream, THelper& aHelper,
                                        const TRules& aRules) {
        WriteInstant(aStream,
                     OptStoreFormat2ClassSet(aStream, aStream.Position(), cOffset16, aHelper, aRules));
    }
    void OptStoreInstantCoverage(foundation::TStream& aStream, const TOpenTypeCoverageTable& aCoverage);
    void OptStoreInstantClassDefinition(foundation::TStream& aStream, TOTClassDef& aClassDef);

    // One rule in the chained rule layout: backtrack, input from the second, lookahead, then the
    // lookup records. Glyph form without aHelperLists, class form (class numbers) with them.
    template <class TRule>
    std::string StoreChainRule(const TRule& aRule, const TGlyphClassReferenceList* const* aHelperLists) {
        std::string block;
        const TGlyphClassReferenceList* sequences[3] = {&aRule.BackTrack(), &aRule.Input(),
                                                        &aRule.LookAhead()};
        for (int k = 0; k < 3; ++k) {
            const TGlyphClassReferenceList& list = *sequences[k];
            Append16(block, list.Count(), "Rule glyph count");
            for (int i = k == 1 ? 1 : 0; i < list.Count(); ++i)
                block += aHelperLists ? Be16(uint32_t(aHelperLists[k]->FindEqualClass(list[i])))
                                      : Be16(uint32_t(CheckedGlyph(list[i]->PrimaryGlyphIndex())));
        }
        Append16(block, aRule.SubstTables().Count(), "Rule lookup record count");
        for (const auto* record : aRule.SubstTables()) {
            if (!record->Table) Raise("fTable is not assigned, did you forget to resolve references?");
            Append16(block, record->Sequence, "Lookup record sequence index");
            Append16(block, record->Table->Id234(), "Lookup record lookup index");
        }
        return block;
    }
    // A 16-bit value of a block; raises FontException instead of wrapping.
    static void Append16(std::string& aBlock, int64_t aValue, const char* aWhat);

    void ProcessAll(foundation::TStream& aStreamDest);
    // The size ProcessAll gives, measured in a scratch stream.
    int64_t StreamSize();

    // The subtable writers set the base of their offsets directly.
    int64_t fSubOffset = 0;

private:
    static std::string Be16(uint32_t aValue) { return {char(aValue >> 8), char(aValue)}; }
    static int64_t CheckedGlyph(int64_t aValue);
    static int GlyphIndexOf(const TGlyphContainer* aGlyph);
    void WriteInstant(foundation::TStream& aStream, uint32_t aPlaceholder);
    // A regular block holding aBytes.
    uint32_t StoreBlock(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                        const std::string& aBytes);
    // A rule set or ligature set entry with one child block each; shared with an equal earlier set,
    // whose children then stand for this one's.
    template <class TSet>
    uint32_t StoreSet(foundation::TStream& aStream, int64_t aPosition, int aOffsetFormat,
                      const std::vector<std::string>& aBlocks) {
        CheckStream(aStream);
        auto& entry = AddRecursive<TSet>(aPosition, aOffsetFormat);
        for (const std::string& bytes : aBlocks)
            entry.fBaseRefs.push_back(&AddChildBlock(bytes));
        if (TTableOptimizerRecursive* same = FindSame(entry)) {
            entry.SetUse(same);
            DiscardEntries(entry.fBaseRefs);
        }
        return Placeholder(aOffsetFormat);
    }
    TTableOptimizerBase& AddChildBlock(const std::string& aBytes);
    void CheckStream(const foundation::TStream& aStream) const;
    TTableOptimizerBase& AddRegular(int64_t aPosition, int aOffsetFormat);
    uint32_t Placeholder(int aOffsetFormat) const {
        return aOffsetFormat == cOffset32 ? cOffsetPlaceholder32 : cOffsetPlaceholder16;
    }
    // The anchor's block, or null when the glyph has no valid anchor there.
    TTableOptimizerBase* StoreGlyphAnchor(int64_t aPosition, int aOffsetFormat, const TGlyphContainer* aGlyph,
                                          const TAnchorClass* aAnchorClass, bool aMark, int aComponentIndex);
    // The caret block of caret aIndex of a ligature's caret anchors.
    TTableOptimizerBase* StoreLigatureCaret(const TOTGPOSAnchorList& aCarets, const TGlyphContainer* aGlyph,
                                            int aIndex);
    // The variation of one anchor coordinate (X, and Y unless aXOnly) of the anchors of that glyph,
    // class and role, stored in the font's variation store; none where it does not vary.
    void StoreAnchorVariation(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
                              int aComponentIndex, bool aXOnly, std::unique_ptr<TVarValueRecord>& aX,
                              std::unique_ptr<TVarValueRecord>& aY);
    TTableOptimizerBase* AddVariationIndex(const TVarValueRecord& aRecord);
    void AppendMasterSets(const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
                          std::vector<const TOTGPOSAnchorList*>& aSets) const;
    // Adds a recursive entry made by a store call at aPosition.
    template <class T> T& AddRecursive(int64_t aPosition, int aOffsetFormat) {
        auto owned = std::make_unique<T>();
        T& entry = *owned;
        entry.fPosition = aPosition;
        entry.fOffsetFormat = aOffsetFormat;
        entry.fSubOffset = fSubOffset;
        fEntries.push_back(std::move(owned));
        fRecursiveRefs.push_back(&entry);
        return entry;
    }
    // Removes the entries from the optimiser, freeing them, and empties the list.
    void DiscardEntries(TBaseRefs& aEntries);
    TTableOptimizerRecursive* FindSame(const TTableOptimizerRecursive& aEntry) const;
    int64_t FindOverlap(TTableOptimizerBase& aEntry, int64_t aLastLength);
    // Comparisons the overlap search may still make in this placement: in proportion to the bytes
    // placed, so that blocks built to match each other almost everywhere cannot make it quadratic.
    // Once spent, the remaining blocks are placed without overlapping the ones before.
    int64_t fOverlapBudget = 0;
    void PlaceEntry(TTableOptimizerBase& aEntry, int64_t aPosition);
    // The placement pass: a scan of every candidate each round, or, in a memory stream, the same
    // choice made through an index of the candidates' first bytes.
    void PlaceByScan();
    void PlaceIndexed();

    int64_t fOffset = 0;
    foundation::TStream* fStreamDest = nullptr;
    TOpenTypeFeatureSet* fFeatureSet = nullptr;
    std::vector<std::unique_ptr<TTableOptimizerBase>> fEntries;
    TRecursiveRefs fRecursiveRefs;
    bool fDummyMode = false;
};

// The optimiser a subtable writer stores its tables with: the table writer's, or without one an
// own one, whose tables Finish places right behind the subtable.
class TSubTableOptimizer {
public:
    TSubTableOptimizer(foundation::TStream& aStream, TTableOptimizer* aShared,
                       TOpenTypeFeatureSet* aFeatureSet)
        : fOwn(aShared ? nullptr : std::make_unique<TTableOptimizer>(&aStream, aStream.Position())),
          fOptimizer(aShared ? *aShared : *fOwn), fStream(aStream) {
        fOptimizer.SetFeatureSet(aFeatureSet);
        fOptimizer.fSubOffset = aStream.Position();
    }
    TTableOptimizer& operator*() { return fOptimizer; }
    TTableOptimizer* operator->() { return &fOptimizer; }
    void Finish() {
        if (fOwn) fOwn->ProcessAll(fStream);
    }

private:
    std::unique_ptr<TTableOptimizer> fOwn;
    TTableOptimizer& fOptimizer;
    foundation::TStream& fStream;
};

// Whether A holds n bytes at posA equal to n bytes of B at posB; false when either is too short.
bool SameStreamRange(foundation::TStream& aA, int64_t aPosA, foundation::TStream& aB, int64_t aPosB,
                     int64_t aCount);

} // namespace fontengine
