// GSUB lookup type 1: one glyph by another. Reads both subtable formats into simple items, applies
// them to a segment, writes the smaller format back, and answers which glyphs the subtable
// reaches, how substitutes may be named and where code points move for a font instance.
#pragma once

#include "fontengine/shaping/gsubsimple.h"

namespace fontengine {

class TGSUBSingleLookupSub : public TAbstractGSUBSimpleLookupSub {
public:
    FOUNDATION_CLASS(TGSUBSingleLookupSub);
    using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

    void SaveToUndoStream(TStream& aStream) override;
    // The stream stands at the subtable's first byte; the offsets count from there.
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    // One self-contained subtable at the stream's position, its coverage behind it.
    void SaveToFontStream(TOpenTypeFeatureFontStream& aStream, TTableOptimizer* aOptimizer) override;
    int GetFullItemCount() const override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    bool GetSuggestedGlyphNameInfo(TGlyphNameData* aNameData) override;
    void DeleteMarkedGlyphs() override;
    int MarkGlyphFlags() override;
    void MoveCodepoints() override;
    void MergeItemRuns() override;

    // One pair per substituted glyph, sorted by glyph index; the first pair of a glyph wins.
    void GetFlatList(TFlatItemList& aList) const;
    bool IncludesGlyph(const TGlyphContainer* aGlyph) const;

private:
    void MergeRun(int aFirst, int aLast);
};

class TGSUBSingleLookup : public TAbstractGSUBSimpleLookup {
public:
    FOUNDATION_CLASS(TGSUBSingleLookup);
    using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
    TLookupTypeCode GetLookupType() const override { return 11; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGSUBSingleLookupSub>();
    }
};

} // namespace fontengine
