// GPOS lookup type 2, pair adjustment: a flat list of pairs of a first and a second glyph class,
// each side with its own value. Glyph pairs (single-glyph classes) and class pairs share the one
// list; the two OpenType formats (PairSet tables of glyph pairs, class records of class pairs) are
// read into it and written back from it in the format that fits.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/shaping/gpos.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

enum TPairLookupSaveFormat : uint8_t { plsfUndefined, plsfSingle, plsfClasses };

struct TOverlappingClasses {
    bool IsOverlapping = false;
    std::string Info;
};

// A kerning table makes many thousands of pairs at once: an import takes them from its blocks.
class TGPOSPair : public TAbstractFeatureSetObject, public TBlockAllocated {
public:
    FOUNDATION_CLASS(TGPOSPair);
    // Both sides get an empty list of value layers.
    TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aLeftClass, TGlyphClass* aRightClass);

    TGlyphClass* ClassFirst() const { return fClassFirst; }
    TGlyphClass* ClassSecond() const { return fClassSecond; }
    void SetClassFirst(TGlyphClass* aClass) { fClassFirst = aClass; }
    void SetClassSecond(TGlyphClass* aClass) { fClassSecond = aClass; }
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int aIndex) { fItemIndex = aIndex; }
    TGPOSValueLayers& LayersFirst() { return fLayersFirst; }
    TGPOSValueLayers& LayersSecond() { return fLayersSecond; }
    const TGPOSValueLayers& LayersFirst() const { return fLayersFirst; }
    const TGPOSValueLayers& LayersSecond() const { return fLayersSecond; }
    // The first layer's value of each side; an empty value without layers.
    const TOTGPOSValue& ValueFirstObsolete() const;
    const TOTGPOSValue& ValueSecond() const;

    // The same classes and equal first-layer values on both sides.
    bool Matches(const TGPOSPair& aPair) const;
    bool AllEmpty() const { return fLayersFirst.AllEmpty() && fLayersSecond.AllEmpty(); }
    TValueFormats GetValueFormatsFirst() const;
    TValueFormats GetValueFormatsSecond() const;
    // Both sides' layers copied from aPair.
    void AssignLayers(const TGPOSPair& aPair);
    // Both sides' first-layer values copied from aPair.
    void AssignValues(const TGPOSPair& aPair);
    // Every field of both first-layer values within aMaxDiff of aPair's.
    bool HasEqualValues(const TGPOSPair& aPair, int aMaxDiff) const;
    // A plain kerning value: no second value, and in every layer no vertical part and no x
    // placement (right to left: an x placement equal to the x advance).
    bool IsBasic(bool aRightToLeft) const;

private:
    TGlyphClass* fClassFirst;
    TGlyphClass* fClassSecond;
    int fItemIndex = 0;
    // Held in the pair: a font's many pairs cost one allocation each, not three.
    TGPOSValueLayers fLayersFirst;
    TGPOSValueLayers fLayersSecond;
};

class TGPOSPairList : public TFeatureSetObjectList<TGPOSPair> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TGPOSPair* FindPair(const TGlyphClass* aFirst, const TGlyphClass* aSecond) const;
    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const;
    void RebuildIds();
    void RemoveInvalidItems();
    void RemoveDuplicates();
    // By the primary glyph of the first, then of the second class; of equal pairs all but the
    // earliest get ItemIndex -1 and sort before it.
    void SortByGlyphIndex();
    // Ascending by the first value's X advance, Y advance, X and Y placement, then the second
    // value's, then ItemIndex.
    void SortByValue();
};

// The pairs a conversion takes out of a subtable, held without owning them. Its project form is
// the count and each pair's Id234; nothing is read back.
class TGPOSPairReferenceList : public TGPOSPairList {
public:
    explicit TGPOSPairReferenceList(TOpenTypeFeatureSet* aFeatureSet) : TGPOSPairList(aFeatureSet, false) {}
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& /*aStream*/) {}
};

// The first glyphs of glyph pairs as written in format 1, with per covered glyph the number of
// pairs that start with it (Counts), the first of them (IIndex) and the glyph's place in that
// pair's first class (JIndex).
class TGPOSPairCoverage : public TOpenTypeCoverageTable {
public:
    std::vector<int> Counts;
    std::vector<int> IIndex;
    std::vector<int> JIndex;
    // Walks the pairs and their first classes' glyphs: each glyph other than the one before opens
    // an entry.
    void Build(const TGPOSPairList& aPairs) {
        clear();
        Counts.clear();
        IIndex.clear();
        JIndex.clear();
        for (int i = 0; i < aPairs.Count(); ++i) {
            const auto& glyphs = aPairs[i]->ClassFirst()->Glyphs();
            for (int j = 0; j < int(glyphs.size()); ++j) {
                const GlyphID glyph = GlyphID(glyphs[size_t(j)]->GlyphIndex());
                if (!empty() && back() == glyph) {
                    ++Counts.back();
                    continue;
                }
                push_back(glyph);
                Counts.push_back(1);
                IIndex.push_back(i);
                JIndex.push_back(j);
            }
        }
    }
};

// The pairs of one PairSet table, not owned; a table equal to an earlier one shares its offset.
class TPairSetTable : public std::vector<TGPOSPair*> {
public:
    int Offset = 0; // from the subtable start
    TPairSetTable* fUse = nullptr;
    // The same number of pairs and, pair by pair, the same second glyph and equal values.
    bool Matches(const TPairSetTable& aOther) const {
        if (size() != aOther.size()) return false;
        for (size_t i = 0; i < size(); ++i) {
            const TGPOSPair* a = (*this)[i];
            const TGPOSPair* b = aOther[i];
            if (a->ClassSecond()->PrimaryGlyph() != b->ClassSecond()->PrimaryGlyph() ||
                !a->LayersFirst().Matches(b->LayersFirst()) || !a->LayersSecond().Matches(b->LayersSecond()))
                return false;
        }
        return true;
    }
};

class TPairSetTables : public std::vector<std::unique_ptr<TPairSetTable>> {
public:
    TPairSetTable& AddTable() { return *emplace_back(std::make_unique<TPairSetTable>()); }
    // Every table that matches an earlier one shares the first such table's offset.
    void OptimizeDuplicates() {
        for (size_t i = 0; i < size(); ++i) {
            TPairSetTable& table = *(*this)[i];
            if (table.fUse) continue;
            for (size_t k = i + 1; k < size(); ++k) {
                TPairSetTable& later = *(*this)[k];
                if (!later.fUse && later.Matches(table)) later.fUse = &table;
            }
        }
    }
};

class TGPOSPairLookupSub : public TAbstractGPOSLookupSub {
public:
    FOUNDATION_CLASS(TGPOSPairLookupSub);
    TGPOSPairLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TAbstractGPOSLookupSub(aFeatureSet, aParent), fItems(aFeatureSet, true) {}

    // The writable list: the lookup index is dropped, as the caller may change the pairs.
    TGPOSPairList& Items() {
        fApplyIndex.Drop();
        return fItems;
    }
    const TGPOSPairList& Items() const { return fItems; }
    bool PairPosFormat1() const { return fPairPosFormat1; }
    void SetPairPosFormat1(bool aValue) {
        fApplyIndex.Drop();
        fPairPosFormat1 = aValue;
    }
    TPairLookupSaveFormat SaveFormat() const { return fSaveFormat; }
    void SetSaveFormat(TPairLookupSaveFormat aFormat) { fSaveFormat = aFormat; }
    // A new pair at the end of the list.
    TGPOSPair* AddPair(TGlyphClass* aFirst, TGlyphClass* aSecond);

    // X advance for an all-empty subtable that is not its lookup's last, so that it is written
    // with non-empty records.
    TValueFormats GetValueFormatsLeft() const;
    TValueFormats GetValueFormatsRight() const { return fItems.GetValueFormatsRight(); }
    bool PairExists(const TGlyphClass* aLeft, const TGlyphClass* aRight) const {
        return fItems.FindPair(aLeft, aRight) != nullptr;
    }
    TOverlappingClasses OverlappingClasses() const;
    // Every class pair becomes one glyph pair per glyph combination, at its place.
    void BreakAllItems();
    void RemoveDuplicatePairs();
    // The format the writer uses: glyph pairs when forced, when no class holds two glyphs, or when
    // two first or two second classes overlap (the classes are then flattened); else class pairs.
    void DetermineSaveFormat();

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // The base fields (flag 2: forced to glyph pairs), then per pair its two classes' ids and
    // both value layer lists.
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void Clear() override {
        fApplyIndex.Drop();
        fItems.Clear();
    }
    // A deep copy; classes are their counterparts in this feature set (numbered alike).
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    int GetContextInputCount() const override { return 2; }
    int GetItemCount() const override { return fItems.Count(); }
    int GetFullItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& aAdd) override;
    const void* StartGlyphsIndex() const override;
    int GetMaxContext() const override { return 2; }
    bool Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const override;
    void CleanByValue(int aLimit) override;
    // Pairs whose values differ by at most aMaxDiff take the values of the first of their run;
    // X advances smaller than aMaxDiff become 0.
    void HarmonizeValues(int aMaxDiff) override;
    // Records of the pairs whose classes are marked for deletion, to be put back by
    // LoadFromUndoStream.
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void ClearValues() override;
    void DeleteMarkedGlyphs() override;
    bool GetInputClass(int aIndex, TGlyphClass* aClass) override;
    void RemoveInvalidItems() override {
        fApplyIndex.Drop();
        fItems.RemoveInvalidItems();
    }
    void ReferenceClasses(bool aIncludeSingle) override;
    void DeleteDroppedItems() override {
        fApplyIndex.Drop();
        fItems.RemoveDuplicates();
    }
    void ForceDefault(TFontMaster* aMaster) override;
    void DeleteVarLayers() override;
    // Both sides' layers of aMaster are recomputed from their other layers, pair by pair.
    void Reinterpolate(TFontMaster* aMaster) override;
    void DeleteMaster(TFontMaster* aFontMaster) override;
    // Every pair takes both default values of the first pair of aLookup (a pair adjustment lookup)
    // whose first and second class names are its own, as its values for aMaster.
    void ImportMaster(TAbstractFeatureSetLookup* aLookup, TFontMaster* aMaster) override;
    // As the single adjustment's: a pair's state is the greater of its two sides'.
    void SaveToUndoStreamMasters(TStream& aStream) override;
    void LoadFromUndoStreamMasters(TStream& aStream) override;
    void PrepareForFontSave() override { RemoveDuplicatePairs(); }
    void PrepareInternalFlags(foundation::TMemoryStream& aExtra) override;
    void SortItems() override;
    // Flattens, sorts and deduplicates the pairs, then turns blocks of equal glyph pairs into class
    // pairs.
    void AutoClass() override;
    // plsfClasses as soon as a pair has a class of more than one glyph, unless forced to glyph
    // pairs (the writer applies the fuller rule of TGPOSPairLookup::PrepareForFontSave).
    void DetermineFormat();
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

    // The most glyph pairs one format 1 subtable may read.
    static constexpr int64_t cMaxReadPairs = int64_t(1) << 22;
    // The largest subtable that 16-bit offsets can address.
    static constexpr int64_t cMaxSubTableSize = 0xFFFF;
    // The size check before writing: glyph pairs are broken out, then, while aMeasure answers more
    // than cMaxSubTableSize bytes, the subtable is split four ways into new subtables behind it.
    void SplitSubTableMeasured(const std::function<int64_t(TGPOSPairLookupSub&)>& aMeasure);
    // Splits once: pairs of the upper halves of the first and second class lists move into up
    // to three new "AutoSplit_%d" subtables right after this one.
    void SplitFourWays();
    // The size check with a measuring optimizer (its dummy mode).
    template <class TOptimizer> void SplitSubTableWith();

    // Format 2 for class pairs, else format 1.
    template <class TOptimizer> void WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);
    template <class TOptimizer> void WriteFormat1(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);
    template <class TOptimizer> void WriteFormat2(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);

    // The class lists of the writers and the split: the feature set's class 0, then the distinct
    // classes of each side in pair order.
    void CollectClassLists(std::vector<TGlyphClass*>& aFirst, std::vector<TGlyphClass*>& aSecond) const;
    // The ClassDef1 order: class 0 left out, sorted by primary glyph, the largest class first.
    std::vector<TGlyphClass*> FirstClassesForFormat2() const;

protected:
    bool GetEmpty() const override { return fItems.Count() == 0; }

private:
    void ReadFormat1(TLayoutReadContext& aContext, int64_t aOffset);
    void ReadFormat2(TLayoutReadContext& aContext, int64_t aOffset);
    // Whether the subtable works with class pairs while applying.
    bool HasClassPairs() const;
    // The pairs of a first glyph and a second glyph, built from the sorted list on first use: the
    // same first match as a walk over the list, without the walk. Dropped by every change of the
    // list; the walk serves until the next SortItems.
    struct TApplyIndex;
    std::shared_ptr<const TApplyIndex> BuildApplyIndex() const;
    // The index when wanted (built now if it is not yet), for the list as it was sorted.
    const TApplyIndex* CurrentApplyIndex() const;
    bool ApplyWalk(TScriptSegment& aSegment, int aIndex, int aNext);

    TGPOSPairList fItems;
    TLazyApplyIndex<TApplyIndex> fApplyIndex;
    bool fPairPosFormat1 = false;
    TPairLookupSaveFormat fSaveFormat = plsfUndefined;
};

class TGPOSPairLookup : public TAbstractGPOSLookup {
public:
    FOUNDATION_CLASS(TGPOSPairLookup);
    using TAbstractGPOSLookup::TAbstractGPOSLookup;
    TLookupTypeCode GetLookupType() const override { return 2; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSPairLookupSub>();
    }
    // Chooses every subtable's written format, then sorts and deduplicates its pairs.
    void PrepareForFontSave() override;
};

// ---- Template bodies ----------------------------------------------------------------------------

template <class TOptimizer> void TGPOSPairLookupSub::SplitSubTableWith() {
    SplitSubTableMeasured([](TGPOSPairLookupSub& aSub) -> int64_t {
        TOpenTypeFeatureFontStream scratch;
        TOptimizer optimizer(&scratch, 0);
        optimizer.fDummyMode = true;
        aSub.WriteTo(scratch, optimizer);
        optimizer.ProcessAll(scratch);
        return scratch.Size();
    });
}

template <class TOptimizer>
void TGPOSPairLookupSub::WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    if (fSaveFormat == plsfClasses)
        WriteFormat2(aStream, aOptimizer);
    else
        WriteFormat1(aStream, aOptimizer);
}

template <class TOptimizer>
void TGPOSPairLookupSub::WriteFormat1(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    BreakAllItems();
    RemoveDuplicatePairs();
    const int64_t start = aStream.Position();
    aOptimizer.fSubOffset = start;
    const TValueFormats format1 = GetValueFormatsLeft(), format2 = GetValueFormatsRight();
    TGPOSPairCoverage coverage;
    coverage.Build(fItems);
    // One PairSet per first glyph; pairs are sorted, so equal first glyphs follow each other.
    TPairSetTables tables;
    int previous = -1;
    for (TGPOSPair* pair : fItems) {
        const int first = pair->ClassFirst()->PrimaryGlyphIndex();
        if (tables.empty() || first != previous) tables.AddTable();
        previous = first;
        tables.back()->push_back(pair);
    }
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 2, 16, coverage));
    WriteUInt16BE(aStream, format1);
    WriteUInt16BE(aStream, format2);
    WriteUInt16BE(aStream, uint32_t(coverage.size()));
    tables.OptimizeDuplicates();
    for (size_t i = 0; i < tables.size(); ++i)
        WriteUInt16BE(aStream, 0);
    for (auto& table : tables) {
        if (table->fUse) {
            table->Offset = table->fUse->Offset;
            continue;
        }
        table->Offset = int(aStream.Position() - start);
        aOptimizer.fSubOffset = aStream.Position();
        WriteUInt16BE(aStream, uint32_t(table->size()));
        for (TGPOSPair* pair : *table) {
            WriteUInt16BE(aStream, uint32_t(pair->ClassSecond()->PrimaryGlyphIndex()));
            WriteValueRecord(aStream, format1, pair->LayersFirst(), aOptimizer);
            WriteValueRecord(aStream, format2, pair->LayersSecond(), aOptimizer);
        }
    }
    aOptimizer.fSubOffset = start;
    const int64_t end = aStream.Position();
    aStream.SetPosition(start + 10);
    for (const auto& table : tables)
        WriteUInt16BE(aStream, uint32_t(table->Offset));
    aStream.SetPosition(end);
}

template <class TOptimizer>
void TGPOSPairLookupSub::WriteFormat2(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.fSubOffset = start;
    std::vector<TGlyphClass*> ignored, second;
    CollectClassLists(ignored, second);
    const std::vector<TGlyphClass*> first = FirstClassesForFormat2();
    TOTClassDef classDef1, classDef2;
    classDef1.ClearFull();
    for (TGlyphClass* cls : first)
        classDef1.AddFromGlyphClass(cls);
    for (size_t j = 1; j < second.size(); ++j)
        classDef2.AddFromGlyphClass(second[j]);
    TOpenTypeCoverageTable coverage;
    for (TGlyphClass* cls : first)
        for (TGlyphContainer* glyph : cls->Glyphs())
            coverage.AddUnique(GlyphID(glyph->GlyphIndex()));
    coverage.SortByGlyphIndex();
    const TValueFormats format1 = GetValueFormatsLeft(), format2 = GetValueFormatsRight();
    WriteUInt16BE(aStream, 2);
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 2, 16, coverage));
    WriteUInt16BE(aStream, format1);
    WriteUInt16BE(aStream, format2);
    WriteUInt16BE(aStream, aOptimizer.OptStoreClassDefinition(aStream, start + 8, 16, classDef1));
    WriteUInt16BE(aStream, aOptimizer.OptStoreClassDefinition(aStream, start + 10, 16, classDef2));
    WriteUInt16BE(aStream, uint32_t(first.size()));
    WriteUInt16BE(aStream, uint32_t(second.size()));
    aOptimizer.fSubOffset = start;
    for (TGlyphClass* a : first)
        for (TGlyphClass* b : second) {
            if (TGPOSPair* pair = fItems.FindPair(a, b)) {
                WriteValueRecord(aStream, format1, pair->LayersFirst(), aOptimizer);
                WriteValueRecord(aStream, format2, pair->LayersSecond(), aOptimizer);
            } else {
                WriteEmptyValueRecord(aStream, format1);
                WriteEmptyValueRecord(aStream, format2);
            }
        }
}

} // namespace fontengine
