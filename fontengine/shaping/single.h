// GPOS lookup type 1, single adjustment: items of a glyph class and one value that move or widen
// single glyphs.
#pragma once

#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/shaping/gpos.h"

#include <memory>

namespace fontengine {

class TGPOSSingle : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TGPOSSingle);
    explicit TGPOSSingle(TOpenTypeFeatureSet* aFeatureSet)
        : TAbstractFeatureSetObject(aFeatureSet), fLayers(aFeatureSet) {}

    TGlyphClass* GlyphClass() const { return fGlyphClass; }
    void SetGlyphClass(TGlyphClass* aClass) { fGlyphClass = aClass; }
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int aIndex) { fItemIndex = aIndex; }
    TGPOSValueLayers& Layers() { return fLayers; }
    const TGPOSValueLayers& Layers() const { return fLayers; }
    // The first layer's value; an empty value without layers.
    const TOTGPOSValue& ValueNoMoreUse() const;

private:
    TGlyphClass* fGlyphClass = nullptr;
    int fItemIndex = 0;
    TGPOSValueLayers fLayers;
};

class TGPOSSingleList : public TFeatureSetObjectList<TGPOSSingle> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TGPOSSingle* FindSingle(const TGlyphClass* aClass) const;
    void RebuildIds();
};

class TGPOSSingleLookupSub : public TAbstractGPOSLookupSub {
public:
    FOUNDATION_CLASS(TGPOSSingleLookupSub);
    TGPOSSingleLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TAbstractGPOSLookupSub(aFeatureSet, aParent), fItems(aFeatureSet, true) {}

    // The writable list: the lookup index is dropped, as the caller may change the items.
    TGPOSSingleList& Items() {
        fApplyIndex.Drop();
        return fItems;
    }
    const TGPOSSingleList& Items() const { return fItems; }
    // The item the lookup index gives a glyph (the first whose class holds it), or -1; -2 while
    // there is no index.
    int IndexedItemOf(const TGlyphContainer* aGlyph) const;
    std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& aAdd) override;
    const void* StartGlyphsIndex() const override;
    // Tests only: an index of the last holder in place of the first, to show comparisons fail.
    void BuildWrongIndexForTest();
    // A new item for aClass with an empty default value.
    TGPOSSingle* AddItem(TGlyphClass* aClass);
    TValueFormats GetValueFormats() const;
    bool ItemExists(const TGlyphClass* aClass) const { return fItems.FindSingle(aClass) != nullptr; }

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // The base fields, then per item its class's id and its value layers.
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    // Records of the items whose class is marked for deletion, to be put back by LoadFromUndoStream.
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void Clear() override {
        fApplyIndex.Drop();
        fItems.Clear();
    }
    // A deep copy; classes are their counterparts in this feature set (numbered alike).
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    int GetItemCount() const override { return fItems.Count(); }
    int GetFullItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    int GetMaxContext() const override { return 1; }
    bool Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const override;
    void ClearValues() override;
    void DeleteMarkedGlyphs() override;
    bool GetInputClass(int aIndex, TGlyphClass* aClass) override;
    void RemoveInvalidItems() override;
    void ReferenceClasses(bool aIncludeSingle) override;
    void DeleteDroppedItems() override { DeleteDuplicateItems(); }
    void DeleteDuplicateItems();
    void ForceDefault(TFontMaster* aMaster) override;
    void DeleteVarLayers() override;
    // Every item's layer of aMaster is recomputed from its other layers.
    void Reinterpolate(TFontMaster* aMaster) override;
    void DeleteMaster(TFontMaster* aFontMaster) override;
    // Every item takes the default value of the first item of aLookup (a single adjustment lookup)
    // whose class has the same name, as its value for aMaster.
    void ImportMaster(TAbstractFeatureSetLookup* aLookup, TFontMaster* aMaster) override;
    // Per item with a layer of a master marked for deletion: 1 when all its layers are, else 0,
    // then its index and its project form; reading puts the items back.
    void SaveToUndoStreamMasters(TStream& aStream) override;
    void LoadFromUndoStreamMasters(TStream& aStream) override;
    // Flattens the classes, sorts by glyph and drops duplicates.
    void PrepareForFontSave() override;
    // Moves the items beyond the size limit into a new subtable right after this one.
    void SplitSubTable() override;
    void SortItems() override;
    // Flattens, sorts and deduplicates the items, then merges four or more of one value into a
    // class item.
    void AutoClass() override;
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

    // The item count from which a subtable of aFormat is split.
    static int SplitLimit(TValueFormats aFormat) {
        return (65535 - 20) / std::max(2, ValueFormatSize(aFormat));
    }
    // Format 1 when every item has the same first-layer value, else format 2.
    template <class TOptimizer> void WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);

protected:
    bool GetEmpty() const override { return fItems.Count() == 0; }

private:
    bool AllValuesEqual() const;
    // Glyph -> the first item whose class holds it; wanted once the items are read or sorted and
    // built on first use, dropped by any change (the walk answers until the next sort).
    struct TApplyIndex;
    std::shared_ptr<const TApplyIndex> BuildApplyIndex(bool aLastHolder = false) const;
    const TApplyIndex* CurrentApplyIndex() const;
    TGPOSSingleList fItems;
    TLazyApplyIndex<TApplyIndex> fApplyIndex;
};

class TGPOSSingleLookup : public TAbstractGPOSLookup {
public:
    FOUNDATION_CLASS(TGPOSSingleLookup);
    using TAbstractGPOSLookup::TAbstractGPOSLookup;
    TLookupTypeCode GetLookupType() const override { return 1; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSSingleLookupSub>();
    }
};

template <class TOptimizer>
void TGPOSSingleLookupSub::WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    if (fItems.Count() == 0) return;
    const int64_t start = aStream.Position();
    aOptimizer.fSubOffset = start;
    TValueFormats format = GetValueFormats();
    TOpenTypeCoverageTable coverage;
    for (TGPOSSingle* item : fItems)
        for (TGlyphContainer* glyph : item->GlyphClass()->Glyphs())
            coverage.push_back(GlyphID(glyph->GlyphIndex()));
    const bool format1 = AllValuesEqual();
    WriteUInt16BE(aStream, format1 ? 1 : 2);
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 2, 16, coverage));
    WriteUInt16BE(aStream, format);
    if (format1) {
        WriteValueRecord(aStream, format, fItems[0]->Layers(), aOptimizer);
        return;
    }
    WriteUInt16BE(aStream, uint32_t(fItems.Count()));
    for (TGPOSSingle* item : fItems)
        WriteValueRecord(aStream, format, item->Layers(), aOptimizer);
}

} // namespace fontengine
