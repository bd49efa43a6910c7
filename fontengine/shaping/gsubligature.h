// GSUB lookup type 4: a sequence of component glyphs by one ligature glyph. Components are matched
// under the lookup's flags; classes of several glyphs form a ligature for every combination, with
// one ligature glyph for all or one per combination. The marks after the components keep the
// ligature and component numbers that mark-to-ligature attachment needs later.
#pragma once

#include "fontengine/shaping/gsubsimple.h"

namespace fontengine {

// One combination of component glyphs, for writing; the entry owns its item, whose classes
// belong to the feature set.
class TFlatListItemLigature : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFlatListItemLigature);
    TFlatListItemLigature() : Item(std::make_unique<TGSUBSimpleItem>(nullptr)) {}
    TGlyphContainer* Left = nullptr;
    int Index = 0;
    std::unique_ptr<TGSUBSimpleItem> Item;
};

class TFlatItemListLigature : public std::vector<std::unique_ptr<TFlatListItemLigature>> {
public:
    // By first glyph; entries of one glyph keep their order.
    void SortByGlyphId();
};

class TGSUBLigatureLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    FOUNDATION_CLASS(TGSUBLigatureLookupSub);
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // One self-contained subtable at the stream's position, its coverage and sets behind it.
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    int GetFullItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    int GetMaxContext() const override;
    bool GetSuggestedGlyphNameInfo(TGlyphNameData* aNameData) override;
    void DeleteMarkedGlyphs() override;
    int MarkGlyphFlags() override;
    void PrepareForFontSave() override;
    void ExpandItem(int aIndex) override;
};

class TGSUBLigatureLookup : public TAbstractGSUBSimpleLookup {
public:
    FOUNDATION_CLASS(TGSUBLigatureLookup);
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupTypeCode GetLookupType() const override { return 14; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBLigatureLookupSub>();
    }
};

} // namespace fontengine
