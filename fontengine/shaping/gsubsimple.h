// The one editable item of the single, multiple, alternate and ligature substitutions: an input
// sequence and an output sequence of glyph classes. The lists of such items, the flat glyph pairs
// single substitution is written from, and the subtable and lookup ancestors of the four kinds,
// which count, compare, expand classes, drop duplicates, sort, split oversized subtables and keep
// the project and undo forms.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/gsublookup.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

enum TGSUBSimpleItemFlag : uint8_t { sifMarkedForDeletion = 1, sifMarkedAsAlternate = 2 };
using TGSUBSimpleItemFlags = uint8_t;

enum class TGSUBSimpleItemType { sitSingle, sitMultiple, sitAlternate, sitLigature, sitInvalid };

// A font's substitutions make thousands of items at once: an import takes them from its blocks.
class TGSUBSimpleItem : public TAbstractFeatureSetObject, public TBlockAllocated {
public:
    FOUNDATION_CLASS(TGSUBSimpleItem);
    explicit TGSUBSimpleItem(TOpenTypeFeatureSet* aFeatureSet);

    TGlyphClassReferenceList& Input() { return fInput; }
    const TGlyphClassReferenceList& Input() const { return fInput; }
    TGlyphClassReferenceList& Output() { return fOutput; }
    const TGlyphClassReferenceList& Output() const { return fOutput; }
    int32_t ItemIndex = 0;
    TGSUBSimpleItemFlags Flags = 0;
    TGSUBSimpleItemType ItemType() const;

    bool Matches(const TGSUBSimpleItem& aSingle) const;
    bool MatchesInput(const TGSUBSimpleItem& aSingle) const;
    bool HasEmptyClass() const;
    void ReferenceClasses(bool aIncludeSingle);

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;

private:
    // Held in the item: an item costs one allocation, not three.
    TGlyphClassReferenceList fInput;
    TGlyphClassReferenceList fOutput;
};

class TGSUBSimpleList : public TFeatureSetObjectList<TGSUBSimpleItem> {
public:
    TGSUBSimpleList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
        : TFeatureSetObjectList(aFeatureSet, aOwnsObjects) {}

    bool InputExists(const TGSUBSimpleItem& aItem) const;
    void AssignItems(const TGSUBSimpleList& aSource);
    // aItems hands its items over without freeing them.
    void AssignMove(TGSUBSimpleList& aItems);
    void NumberItems();
    // Sorts by input sequence and marks every item whose input an earlier one has with -1.
    void SortByGlyphIndex();
    void DeleteDuplicates();
    void PrepareForFontSave() {
        SortByGlyphIndex();
        DeleteDuplicates();
    }
    void DeleteMarkedGlyphs();
    void DeleteMarkedItems();
    void RemoveInvalidItems();
    void ReferenceClasses(bool aIncludeSingle);
    void LoadItemsFromProjectStream(TStream& aStream);
    void SaveItemsToProjectStream(TStream& aStream);
    void LoadItemsFromUndoStream(TStream& aStream);
    void SaveToUndoStreamGlyphsDel(TStream& aStream) { SaveToUndoStreamDel(aStream, kgfHasGlyphsDeleting); }
    void SaveToUndoStreamClassDel(TStream& aStream) { SaveToUndoStreamDel(aStream, kgfMarkedForDeletion); }

private:
    void SaveToUndoStreamDel(TStream& aStream, uint8_t aClassFlag);
};

// Items grouped for writing; never frees them.
class TGSUBSimpleReferenceList : public TFeatureSetReferenceList<TGSUBSimpleItem> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;
};

class TFlatListItem : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFlatListItem);
    TFlatListItem(TGlyphContainer* aLeft, TGlyphContainer* aRight) : Left(aLeft), Right(aRight) {}
    TGlyphContainer* Left;
    TGlyphContainer* Right;
};

class TFlatItemList : public std::vector<std::unique_ptr<TFlatListItem>> {
public:
    // The first pair of a glyph stays.
    void AddUnique(TGlyphContainer* aLeft, TGlyphContainer* aRight);
    void SortByGlyphId();
};

// The position of aGlyph in aClass; -1 when the class does not hold it.
int GlyphPosition(const TGlyphClass* aClass, const TGlyphContainer* aGlyph);

// Reading budget of one subtable: offsets may point many records at one table, so a small table
// could otherwise make millions of items.
class TSubTableReadBudget {
public:
    // Raises EOTLFTableReaderException once more than the budget has been spent.
    void Spend(int64_t aRecords);

private:
    int64_t fLeft = 1 << 21;
};

class TAbstractGSUBSimpleLookupSub : public TAbstractGSUBLookupSub {
public:
    FOUNDATION_CLASS(TAbstractGSUBSimpleLookupSub);
    TAbstractGSUBSimpleLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent);

    TGSUBSimpleList& Items() { return *fItems; }
    const TGSUBSimpleList& Items() const { return *fItems; }

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void Clear() override;
    void AssignInk14(const TAbstractFeatureSetObject& aSource) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    int GetContextInputCount() const override;
    int GetItemCount() const override { return fItems->Count(); }
    int GetFullItemCount() const override { return fItems->Count(); }
    int GetMaxContext() const override { return 1; }
    bool Matches(const TAbstractFeatureSetLookupSub* aSubTable) const override;
    void AutoClass() override;
    void DeleteMarkedGlyphs() override {
        fFirstGlyphIndex.reset();
        fItems->DeleteMarkedGlyphs();
    }
    bool GetInputClass(int aIndex, TGlyphClass* aClass) override;
    void RemoveInvalidItems() override {
        fFirstGlyphIndex.reset();
        fItems->RemoveInvalidItems();
    }
    void ReferenceClasses(bool aIncludeSingle) override;
    // Splits an oversized subtable behind itself (the layout model's pass that prepares saving).
    void SplitSubTable() override { PrepareForSave(); }
    void PrepareForSave();
    void PrepareForFontSave() override;
    void SortItems() override;
    // The layout explorer is not part of this program; nothing is added.
    // Explorer nodes for the entries that use aGlyph, then for those that use aGlyphClass.
    void BuildExplorer(TOTLFExplorerBase* aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

    virtual void ExpandItem(int aIndex);
    virtual void MergeItemRuns() {}

    // The index of the first item at which the estimated size passes 65000 bytes; the item count
    // when it never does.
    int GetSplitIndex() const;
    void MoveItemsToSubTable(TAbstractGSUBSimpleLookupSub& aSubTable, int aIndex);

    // An item of the first-glyph index: its place in the list and the glyph's place in its first
    // input class.
    struct TFirstGlyphItem {
        int Item;
        int Position;
        // The one glyph the item's second class held when the index was built, when it held one.
        const TGlyphContainer* Second = nullptr;
    };
    // The items, in list order, whose first input class holds aGlyph, from the index that
    // SortItems builds; null when the list changed since (the caller then walks the list).
    const std::vector<TFirstGlyphItem>* ItemsOfFirstGlyph(const TGlyphContainer* aGlyph) const;
    std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& aAdd) override;
    const void* StartGlyphsIndex() const override;

    // Reading a subtable through the table's read context. Each reader leaves the context's
    // stream after the last field it read, as the extension lookup counts the bytes read.
    //
    // A 16-bit field; raises EOTLFTableReaderException when the table ends before it.
    static uint16_t ReadField16(TLayoutReadContext& aContext, int64_t aAt);
    // aCount 16-bit values at aAt; raises when the table does not hold them.
    static std::vector<uint16_t> ReadUInt16s(TLayoutReadContext& aContext, int64_t aAt, int64_t aCount);
    // Reads the format-1 header shared by multiple, alternate and ligature substitution at aStart:
    // the coverage and one offset per covered glyph. aFormatError when the format is not 1,
    // aCountError when coverage and offsets disagree. Answers where the header's offsets end.
    static int64_t ReadCoveredOffsets(TLayoutReadContext& aContext, int64_t aStart, const char* aFormatError,
                                      const char* aCountError, TOpenTypeCoverageTable& aCoverage,
                                      std::vector<uint16_t>& aOffsets);

protected:
    bool ValidGlyphId(int aGlyphId) const;
    bool GetEmpty() const override { return fItems->Count() == 0; }
    TGlyphClassList& Classes() const;
    TLookupTypeCode ParentLookupType() const;

private:
    struct TFirstGlyphIndex;
    void BuildFirstGlyphIndex();

    std::unique_ptr<TGSUBSimpleList> fItems;
    std::shared_ptr<const TFirstGlyphIndex> fFirstGlyphIndex;
};

class TAbstractGSUBSimpleLookup : public TAbstractGSUBLookup {
public:
    FOUNDATION_CLASS(TAbstractGSUBSimpleLookup);
    using TAbstractGSUBLookup::TAbstractGSUBLookup;
};

// Registers single, multiple, alternate and ligature substitution (GSUB lookup types 1 to 4).
void RegisterSubstitutionLookupClasses();

} // namespace fontengine
