// GPOS lookup types 4 (mark-to-base) and 6 (mark-to-mark), and the base of every attachment
// subtable. A subtable names base and mark classes and, per mark class, the anchor class it
// attaches through; the coordinates live with the glyphs in the font's anchor store, one list per
// glyph, anchor class, role (mark or base) and master, one anchor per ligature component.
#pragma once

#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/shaping/gpos.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fontengine {

// The base of mark-to-base, mark-to-mark, mark-to-ligature and cursive subtables.
class TGPOSXXXLookupSub : public TAbstractGPOSLookupSub {
public:
    FOUNDATION_CLASS(TGPOSXXXLookupSub);
    TGPOSXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TAbstractGPOSLookupSub(aFeatureSet, aParent), fBases(aFeatureSet), fMarks(aFeatureSet) {}

    // The writable lists drop the attachment index, as the caller may change them.
    TGlyphClassReferenceList& Bases() {
        fAttachIndex.reset();
        return fBases;
    }
    TGlyphClassReferenceList& Marks() {
        fAttachIndex.reset();
        return fMarks;
    }
    const TGlyphClassReferenceList& Bases() const { return fBases; }
    const TGlyphClassReferenceList& Marks() const { return fMarks; }

    // Reads the Anchor table at aAt of the table into the anchor store for aGlyph: the default
    // layer, and in a variable font one layer per master that a format 3 VariationIndex reaches.
    void ReadAnchor(TLayoutReadContext& aContext, int64_t aAt, TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                    bool aMark, int aComponentIndex);

    // An Anchor table as read: its format, the default layer and the masters' layers it sets.
    struct TAnchorTable {
        uint16_t Format = 0;
        TAnchorLayerCoords Default;
        std::vector<TAnchorLayerCoords> Masters;
    };
    // The Anchor tables of one subtable by offset: glyphs share tables, and each is read once.
    // Most fonts share few, so a table costs no allocation of its own here.
    class TAnchorTables {
    public:
        // The table at aAt, or null.
        const TAnchorTable* Find(int64_t aAt) const;
        // The reference lasts until the next Add.
        const TAnchorTable& Add(int64_t aAt, TAnchorTable&& aTable);
        // Room for aCount tables without growing.
        void Reserve(size_t aCount);

    private:
        void Rehash(size_t aSlots);
        // Open addressing: the offset and 1 + the table's index; 0 an empty slot.
        std::vector<std::pair<int64_t, uint32_t>> fSlots;
        std::vector<TAnchorTable> fTables;
    };
    // The table at aAt, read on its first use.
    const TAnchorTable& AnchorTableAt(TLayoutReadContext& aContext, int64_t aAt, TAnchorTables& aTables);
    // The table's layers into aSet at aComponentIndex, then the warning its format calls for.
    void PutAnchor(TLayoutReadContext& aContext, const TAnchorTable& aTable, TVarAnchorSet& aSet,
                   int aComponentIndex);

    // The base fields, then the base and the mark class lists.
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void Clear() override {
        fAttachIndex.reset();
        fBases.Clear();
        fMarks.Clear();
    }
    // A deep copy; classes are their counterparts in this feature set (numbered alike).
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;
    // The undo forms of the base list, then the mark list; a failing read restores both lists.
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;

    int GetItemCount() const override { return fBases.GetTotalGlyphCount() * fMarks.GetTotalGlyphCount(); }
    int GetMaxContext() const override { return 1; }
    void ReferenceClasses(bool) override {
        fBases.ReferenceClasses(true);
        fMarks.ReferenceClasses(true);
    }
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

protected:
    void ReadAnchorTable(TLayoutReadContext& aContext, int64_t aAt, TAnchorTable& aTable);
    bool GetEmpty() const override { return fBases.Count() == 0 || fMarks.Count() == 0; }
    // The glyph of a coverage id; glyph 0 for an id the font does not have.
    TGlyphContainer* GlyphOfId(int aGlyphId) const;
    // The anchors of aGlyph for that class and role at the segment's layer: a master's own, or
    // interpolated there. Anchors taken from it live as long as the instance.
    std::unique_ptr<TVarAnchorLayerInstance> SegmentAnchors(const TScriptSegment& aSegment,
                                                            const TGlyphContainer* aGlyph,
                                                            const TAnchorClass* aClass, bool aMark) const;
    // Anchor aComponentIndex of an instance; null when it has none there or a NULL anchor.
    static const TOTGPOSAnchor* ValidAnchorOf(const TVarAnchorLayerInstance* aInstance, int aComponentIndex);

    TGlyphClassReferenceList fBases;
    TGlyphClassReferenceList fMarks;
    // Of a mark attachment subtable: glyph -> the first base class, and the first pair whose mark
    // class, holds it; built when the subtable is read, dropped by any change (the walk answers).
    // Of a cursive subtable: glyph -> the first exit class (FirstBase) and the first entry class
    // (FirstMark) that holds it. Either kind is built at the generation of the feature set it
    // records and rebuilt when a class edit moved that on.
    // The entries come from the import's blocks when the lookup is read.
    using TFirstIndex = std::unordered_map<const TGlyphContainer*, int, std::hash<const TGlyphContainer*>,
                                           std::equal_to<const TGlyphContainer*>,
                                           TBlockAllocator<std::pair<const TGlyphContainer* const, int>>>;
    struct TAttachIndex {
        TFirstIndex FirstBase, FirstPair, FirstMark;
        uint64_t Generation = 0;
    };
    std::shared_ptr<const TAttachIndex> fAttachIndex;
    // The Anchor tables read so far while a subtable is read; ReadAnchor reads each table anew
    // without it.
    TAnchorTables* fReadTables = nullptr;
};

class TMarkBaseSetAnchorPair : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TMarkBaseSetAnchorPair);
    TMarkBaseSetAnchorPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass)
        : TAbstractFeatureSetObject(aFeatureSet), fMarkClass(aMarkClass), fAnchorClass(aAnchorClass) {}
    TGlyphClass* MarkClass() const { return fMarkClass; }
    TAnchorClass* AnchorClass() const { return fAnchorClass; }
    void SetAnchorClass(TAnchorClass* aClass) { fAnchorClass = aClass; }
    bool Matches(const TMarkBaseSetAnchorPair& aItem) const {
        return fMarkClass == aItem.fMarkClass && fAnchorClass == aItem.fAnchorClass;
    }

private:
    TGlyphClass* fMarkClass;
    TAnchorClass* fAnchorClass;
};

class TMarkBaseSetAnchorPairList : public TFeatureSetObjectList<TMarkBaseSetAnchorPair> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TAnchorClass* FindAnchor(const TGlyphClass* aMarkClass) const;
    TAnchorClass* FindAnchorClassForGlyph(const TGlyphContainer* aGlyph) const;
    TMarkBaseSetAnchorPair* ForceAnchor(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
    bool RemoveByMark(const TGlyphClass* aMarkClass, TAnchorClass*& aClass);
    bool UpdateAnchor(const TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
    void DeleteMarkedPairs();
};

class TGPOSMarkToXXXLookupSub : public TGPOSXXXLookupSub {
public:
    FOUNDATION_CLASS(TGPOSMarkToXXXLookupSub);
    TGPOSMarkToXXXLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TGPOSXXXLookupSub(aFeatureSet, aParent), fPairs(aFeatureSet, true) {}

    TMarkBaseSetAnchorPairList& Pairs() {
        fAttachIndex.reset();
        return fPairs;
    }
    void BuildAttachIndex();
    // Tests only: an index that misses the marks of the first pair, to show comparisons fail.
    void BuildWrongAttachIndexForTest();
    bool HasAttachIndex() const { return fAttachIndex != nullptr; }
    // The distinct anchor classes of the pairs, in pair order.
    TAnchorClassReferenceList CollectAnchorClasses() const;
    // Appends aCount new classes of the model's list, named "Anchor_" and a number no class has.
    void CreateAnchorClasses(TAnchorClassReferenceList& aList, int aCount);

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // The class lists, then per pair the mark class's and the anchor class's ids.
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void Clear() override;
    // Anchor classes are found, or made, by name in this feature set.
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;
    // The class lists' undo forms, then the pairs whose mark class is marked for deletion: a count,
    // then per pair its position, the mark class id and the anchor class index (-1 the cursive
    // class). The reader inserts each pair back at its position; a failing read changes nothing.
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    // A match starts at a mark some pair's mark class holds.
    std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& aAdd) override;
    const void* StartGlyphsIndex() const override { return fAttachIndex.get(); }
    bool Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const override;
    void DeleteMarkedGlyphs() override;
    bool GetInputClass(int aIndex, TGlyphClass* aClass) override;
    void RemoveInvalidItems() override;
    void RemoveAnchorClass(TAnchorClass* aAnchorClass) override;
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) override;
    // The single-glyph bases become one class; the single-glyph marks one class per anchor class.
    void AutoClass() override;
    // The anchor classes of the pairs, the mark anchors of their mark classes and the base anchors
    // of every base in those classes.
    void ReferenceAnchors() override;
    // The base classes' glyphs carry the GPOS flag; the mark classes' glyphs too, and are
    // calculated as marks.
    int MarkGlyphFlags() override;

    // The byte size of a BaseArray (LigatureArray) for aClass's glyphs and aCount anchor classes.
    virtual int GetBaseArraySize(const TGlyphClass* aClass, int aCount) const;
    // The BaseArray at aAt for the glyphs of aCoverage.
    virtual void ReadBaseArray(TLayoutReadContext& aContext, int64_t aAt,
                               const TOpenTypeCoverageTable& aCoverage,
                               const TAnchorClassReferenceList& aAnchorClasses);

    template <class TOptimizer> void WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);

protected:
    // The internal type code of the parent lookup (3 when it has none).
    int ParentLookupType() const;
    bool IsMarkToBase() const { return ParentLookupType() == 3; }
    // The class of aGlyphs for the base or mark list: a single-glyph class for one glyph, else an
    // equal existing class or a new named one.
    TGlyphClass* ForceListClass(const std::vector<TGlyphContainer*>& aGlyphs, bool aBase);
    // The glyphs of a base array's coverage, added to the bases as aCount records hold them: one
    // class per glyph for a single record, else one list class.
    std::vector<TGlyphContainer*> AddBaseGlyphs(const TOpenTypeCoverageTable& aCoverage, int aCount);

    TMarkBaseSetAnchorPairList fPairs;

private:
    // Fills the anchor classes of the mark classes that marks use.
    void ReadMarkArray(TLayoutReadContext& aContext, int64_t aAt, const TOpenTypeCoverageTable& aCoverage,
                       TAnchorClassReferenceList& aAnchorClasses);
};

enum TMarkType : uint8_t { mtMarkToBase, mtMarkToMark, mtMarkToLigature };

class TGPOSMarkToXXXLookup : public TAbstractGPOSLookup {
public:
    FOUNDATION_CLASS(TGPOSMarkToXXXLookup);
    using TAbstractGPOSLookup::TAbstractGPOSLookup;
    TMarkType MarkType() const { return fMarkType; }
    void SetMarkType(TMarkType aType) { fMarkType = aType; }
    TLookupTypeCode GetLookupType() const override;
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSMarkToXXXLookupSub>();
    }

private:
    TMarkType fMarkType = mtMarkToBase;
};

class TGPOSMarkToMarkLookup : public TGPOSMarkToXXXLookup {
public:
    FOUNDATION_CLASS(TGPOSMarkToMarkLookup);
    explicit TGPOSMarkToMarkLookup(TOpenTypeFeatureSet* aFeatureSet) : TGPOSMarkToXXXLookup(aFeatureSet) {
        SetMarkType(mtMarkToMark);
    }
};

template <class TOptimizer>
void TGPOSMarkToXXXLookupSub::WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.fSubOffset = start;
    for (int i = 0; i < 12; ++i)
        aStream.WriteValue<uint8_t>(0);
    // The mark class of a mark is its anchor class's position in this list, which the ids tell.
    TAnchorClassReferenceList anchorClasses = CollectAnchorClasses();
    anchorClasses.RebuildIds();
    auto flatSorted = [&](const TGlyphClassReferenceList& aList) {
        TGlyphClass flat(FeatureSet(), gcsUndefined);
        aList.GetFlatClass(&flat, true);
        flat.SortByGlyphId();
        return std::vector<TGlyphContainer*>(flat.Glyphs().begin(), flat.Glyphs().end());
    };
    const std::vector<TGlyphContainer*> marks = flatSorted(fMarks), bases = flatSorted(fBases);
    auto coverageOf = [](const std::vector<TGlyphContainer*>& aGlyphs) {
        TOpenTypeCoverageTable coverage;
        for (TGlyphContainer* glyph : aGlyphs)
            coverage.push_back(GlyphID(glyph->GlyphIndex()));
        return coverage;
    };
    aStream.SetPosition(start + 2);
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 2, 16, coverageOf(marks)));
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 4, 16, coverageOf(bases)));
    aStream.SetPosition(start + 12);

    const int64_t markArray = aStream.Position();
    aOptimizer.fSubOffset = markArray;
    WriteUInt16BE(aStream, uint32_t(marks.size()));
    for (TGlyphContainer* glyph : marks) {
        TAnchorClass* anchorClass = fPairs.FindAnchorClassForGlyph(glyph);
        WriteUInt16BE(aStream, uint32_t(anchorClass ? anchorClass->Id() : anchorClasses.Count()));
        WriteUInt16BE(aStream, aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), 16, glyph, anchorClass, true, 0));
    }
    const int64_t baseArray = aStream.Position();
    aOptimizer.fSubOffset = baseArray;
    WriteUInt16BE(aStream, uint32_t(bases.size()));
    if (ParentLookupType() == 6) {
        for (TGlyphContainer* glyph : bases)
            WriteUInt16BE(aStream, aOptimizer.OptStoreLigatureAttach(aStream, aStream.Position(), 16, glyph, anchorClasses));
    } else {
        for (TGlyphContainer* glyph : bases)
            for (TAnchorClass* anchorClass : anchorClasses.Items())
                WriteUInt16BE(aStream,
                              aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), 16, glyph, anchorClass, false, 0));
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    WriteUInt16BE(aStream, 1);
    aStream.SetPosition(start + 6);
    WriteUInt16BE(aStream, uint32_t(anchorClasses.Count()));
    WriteUInt16BE(aStream, uint32_t(markArray - start));
    WriteUInt16BE(aStream, uint32_t(baseArray - start));
    aStream.SetPosition(end);
    aOptimizer.fSubOffset = start;
}

} // namespace fontengine
