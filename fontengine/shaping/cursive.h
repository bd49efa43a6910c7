// GPOS lookup type 3, cursive attachment: the exit anchor of a glyph is placed on the entry anchor
// of the glyph after it. Both anchors are kept under the feature set's one entry/exit anchor
// class: the entry anchor in the mark role, the exit anchor in the base role.
#pragma once

#include "fontengine/shaping/marktobase.h"

namespace fontengine {

// Bases are the classes of glyphs with an exit anchor, marks those with an entry anchor.
class TGPOSCursiveLookupSub : public TGPOSXXXLookupSub {
public:
    FOUNDATION_CLASS(TGPOSCursiveLookupSub);
    using TGPOSXXXLookupSub::TGPOSXXXLookupSub;

    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override;
    void BreakClass(TGlyphClass* aClass) override;
    void RemoveClass(TGlyphClass* aClass) override;
    bool ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) override;
    // Cursive subtables are never treated as equal.
    bool Matches(const TAbstractFeatureSetLookupSub*) const override { return false; }
    // The entry anchors of the marks and the exit anchors of the bases.
    void ReferenceAnchors() override;
    void DeleteMarkedGlyphs() override {
        fAttachIndex.reset();
        fBases.DeleteMarkedGlyphs();
        fMarks.DeleteMarkedGlyphs();
    }

    // The first exit and entry class of each glyph, built when the subtable is read, dropped by
    // the writable lists, rebuilt when a class changed since.
    void BuildCursiveIndex();
    bool HasCursiveIndex() const { return fAttachIndex != nullptr; }
    // Tests only: an index without every other entry class, to show comparisons fail.
    void BuildWrongCursiveIndexForTest();

    // The sorted ids of every exit and entry glyph, each once.
    TOpenTypeCoverageTable CoveredGlyphs() const;
    template <class TOptimizer> void WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer);
};

class TGPOSCursiveLookup : public TAbstractGPOSLookup {
public:
    FOUNDATION_CLASS(TGPOSCursiveLookup);
    using TAbstractGPOSLookup::TAbstractGPOSLookup;
    TLookupTypeCode GetLookupType() const override { return 7; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TGPOSCursiveLookupSub>();
    }
};

template <class TOptimizer>
void TGPOSCursiveLookupSub::WriteTo(TOpenTypeFeatureFontStream& aStream, TOptimizer& aOptimizer) {
    const int64_t start = aStream.Position();
    aOptimizer.fSubOffset = start;
    const TOpenTypeCoverageTable coverage = CoveredGlyphs();
    TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
    TFontContainer* font = FeatureSet()->FontContainer();
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, start + 2, 16, coverage));
    WriteUInt16BE(aStream, uint32_t(coverage.size()));
    aOptimizer.fSubOffset = start;
    for (size_t i = 0; i < coverage.size(); ++i) {
        TGlyphContainer* glyph = &font->Glyph(font->ValidGlyphId(coverage[i]) ? coverage[i] : 0);
        aStream.SetPosition(start + 6 + 4 * int64_t(i));
        const uint16_t entry = fMarks.ContainsGlyph(glyph)
                                   ? aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), 16, glyph, entryExit, true, 0)
                                   : 0;
        WriteUInt16BE(aStream, entry);
        const uint16_t exit = fBases.ContainsGlyph(glyph)
                                  ? aOptimizer.OptStoreAnchorEx(aStream, aStream.Position(), 16, glyph, entryExit, false, 0)
                                  : 0;
        WriteUInt16BE(aStream, exit);
    }
}

} // namespace fontengine
