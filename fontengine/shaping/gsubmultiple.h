// GSUB lookup types 2 and 3: one glyph by a sequence of glyphs, and one glyph by one of its
// alternates. Both keep one input class per item; a multiple item has one output class per glyph
// of the sequence, an alternate item one per alternate.
#pragma once

#include "fontengine/shaping/gsubsimple.h"

namespace fontengine {

// A glyph and the item whose sequence or alternates it gets, for writing; neither is owned.
class TFlatListItemMultiple : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFlatListItemMultiple);
    TFlatListItemMultiple(TGlyphContainer* aLeft, TGSUBSimpleItem* aItem) : Left(aLeft), Item(aItem) {}
    TGlyphContainer* Left;
    TGSUBSimpleItem* Item;
};

class TFlatListItemAlternate : public TFlatListItemMultiple {
public:
    FOUNDATION_CLASS(TFlatListItemAlternate);
    using TFlatListItemMultiple::TFlatListItemMultiple;
};

template <class T> class TFlatGlyphItemList : public std::vector<std::unique_ptr<T>> {
public:
    void SortByGlyphId() {
        std::stable_sort(this->begin(), this->end(), [](const auto& a, const auto& b) {
            return a->Left->GlyphIndex() < b->Left->GlyphIndex();
        });
    }
};
using TFlatItemListMultiple = TFlatGlyphItemList<TFlatListItemMultiple>;
using TFlatItemListAlternate = TFlatGlyphItemList<TFlatListItemAlternate>;

class TGSUBMultipleLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    FOUNDATION_CLASS(TGSUBMultipleLookupSub);
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // One self-contained subtable at the stream's position; expands its class items first.
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    int GetFullItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    bool GetSuggestedGlyphNameInfo(TGlyphNameData*) override { return false; }
    void DeleteMarkedGlyphs() override;
    int MarkGlyphFlags() override;
    void ExpandItem(int aIndex) override;
};

class TGSUBAlternateLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    FOUNDATION_CLASS(TGSUBAlternateLookupSub);
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    int GetFullItemCount() const override;
    // aAlternateIndex -1 draws an alternate from the shaping generator.
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    int MarkGlyphFlags() override;
};

class TGSUBMultipleLookup : public TAbstractGSUBSimpleLookup {
public:
    FOUNDATION_CLASS(TGSUBMultipleLookup);
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupTypeCode GetLookupType() const override { return 12; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBMultipleLookupSub>();
    }
};

class TGSUBAlternateLookup : public TAbstractGSUBSimpleLookup {
public:
    FOUNDATION_CLASS(TGSUBAlternateLookup);
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupTypeCode GetLookupType() const override { return 13; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBAlternateLookupSub>();
    }
};

} // namespace fontengine
