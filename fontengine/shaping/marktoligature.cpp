/*
 * Sizes and reads the LigatureArray of a mark-to-ligature subtable. ReadBaseArray pairs each
 * covered ligature with its LigatureAttach offset and hands it to ReadLigatureAttach, which turns
 * a component-by-class grid of offsets into anchors. GetBaseArraySize counts the same layout for
 * writing.
 */
#include "fontengine/shaping/marktoligature.h"

#include "fontengine/model/fontcontainer.h"

#include <set>

namespace fontengine {

int TGPOSMarkToLigatureLookupSub::GetBaseArraySize(const TGlyphClass* aClass, int aCount) const {
    // The count and one offset per ligature come first, then each ligature's component count and
    // grid. Ligatures of 2 and 3 components with 2 mark classes need 6 + 10 + 14 = 30 bytes,
    // anchor tables not included.
    int size = 2 + 2 * aClass->Count();
    for (const TGlyphContainer* glyph : aClass->Glyphs())
        size += 2 + 2 * glyph->LigaCompCountUsed() * aCount;
    return size;
}

void TGPOSMarkToLigatureLookupSub::ReadBaseArray(TLayoutReadContext& aContext, int64_t aAt,
                                                 const TOpenTypeCoverageTable& aCoverage,
                                                 const TAnchorClassReferenceList& aAnchorClasses) {
    aContext.Require(aAt, 1, 2);
    const int count = aContext.Reader().U16At(aAt);
    if (count != int(aCoverage.size()))
        throw EOTLFTableReaderException("Invalid GPOS table: LigatureCount does not match CoverageCount");
    aContext.Require(aAt + 2, count, 2);
    const std::vector<TGlyphContainer*> glyphs = AddBaseGlyphs(aCoverage, count);
    // A glyph that comes again with the same LigatureAttach (ids outside the font all read as glyph
    // 0) would only repeat the same anchors.
    std::set<std::pair<const TGlyphContainer*, int64_t>> read;
    for (int i = 0; i < count; ++i) {
        const int64_t attach = aAt + aContext.Reader().U16At(aAt + 2 + 2 * i);
        if (read.insert({glyphs[size_t(i)], attach}).second)
            ReadLigatureAttach(aContext, attach, glyphs[size_t(i)], aAnchorClasses);
    }
}

void TGPOSMarkToLigatureLookupSub::ReadLigatureAttach(TLayoutReadContext& aContext, int64_t aAt,
                                                      TGlyphContainer* aGlyph,
                                                      const TAnchorClassReferenceList& aAnchorClasses) {
    aContext.Require(aAt, 1, 2);
    const int components = aContext.Reader().U16At(aAt);
    const int classCount = aAnchorClasses.Count();
    aContext.Require(aAt + 2, int64_t(components) * classCount, 2);
    // The component count only grows, so a subtable that lists fewer components does not cut down
    // what another source has set.
    if (aGlyph && aGlyph->LigaCompCount() < components) aGlyph->SetLigaCompCount(components);
    // The grid runs component by component: with 3 classes, component 1 and class 2 use entry 5. A
    // zero offset means no anchor.
    for (int k = 0; k < components; ++k)
        for (int c = 0; c < classCount; ++c)
            if (const uint16_t offset = aContext.Reader().U16At(aAt + 2 + 2 * (int64_t(k) * classCount + c));
                offset && aAnchorClasses.Get(c))
                ReadAnchor(aContext, aAt + offset, aGlyph, aAnchorClasses.Get(c), false, k);
}

} // namespace fontengine
