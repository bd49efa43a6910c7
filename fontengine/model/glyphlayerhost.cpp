/*
 * Answers a glyph's layers when they ask about the glyph and its font, by implementing the host
 * calls on TGlyphContainer. State questions read the glyph's own flags, while metrics, axes,
 * masters, tags, palettes and other glyphs come from the font container behind fFontContainer,
 * which has to be set for those calls. Moves go the other way: a shift is passed on to composite
 * members and, through a function hook, to the feature set's anchors.
 */
#include "fontengine/model/fontcontainer.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/charmap/unicodenames.h"
#include "fontengine/model/featuresetlink.h"

namespace fontengine {

bool TGlyphContainer::HostLoading() const {
    return fStates.Contains(gsLoading);
}

bool TGlyphContainer::HostChanging() const {
    return fStates.Contains(gsChanging);
}

bool TGlyphContainer::HostDeletePending() const {
    return fStates.Contains(gsDeletePending);
}

// Marks answer false whatever they encode, and so does any glyph while the Unicode database is not
// loaded. Otherwise one code point that requires a positive advance is enough.
bool TGlyphContainer::HostNeedsAdvance() const {
    if (OTTypeUsed() == gotMark || !UnicodeNames) return false;
    for (int32_t code : fCodepoints)
        if (const foundation::TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(code);
            info && info->RequiresPositiveAW())
            return true;
    return false;
}

void TGlyphContainer::HostMoveCompositeUsers(double aDiffX) {
    fFontContainer->MoveCompositeMembers(*this, aDiffX);
}

void TGlyphContainer::HostMoveAnchors(const TFontMaster* aMaster, double aDiffX, double aDiffY) {
    TOpenTypeFeatureSet* featureSet = fFontContainer->FeatureSet();
    // The hook may be unset and the font may have no feature set; the anchors then stay where they
    // are.
    if (featureSet && FeatureSetLink().MoveGlyphAnchors)
        FeatureSetLink().MoveGlyphAnchors(*featureSet, *this, aMaster, aDiffX, aDiffY);
}

TColorLayerRef TGlyphContainer::HostColorLayer(int aIndex) const {
    const TColorGlyph& color = ColorGlyphs().Items(aIndex);
    return {color.Glyph(), color.PaletteEntryIndex()};
}

bool TGlyphContainer::HostHasPalette(int aPalette) const {
    return fFontContainer->Palettes().ValidIndex(aPalette);
}

bool TGlyphContainer::HostPaletteColor(int aPalette, int32_t aEntry, TAlphaColor& aColor) const {
    TPalettesList& palettes = fFontContainer->Palettes();
    // On false aColor keeps the caller's value.
    if (!palettes.ValidIndex(aPalette)) return false;
    aColor = palettes.Items(aPalette).GetColor(aEntry);
    return true;
}

IGlyphLayerHost* TGlyphContainer::FontGlyph(int32_t aIndex) const {
    return fFontContainer->ValidGlyphId(aIndex) ? &fFontContainer->Glyph(aIndex) : nullptr;
}

IGlyphLayerHost* TGlyphContainer::FontGlyphByName(std::string_view aName) const {
    TGlyphContainer* glyph = nullptr;
    // The result of the lookup decides, so a failed one gives null.
    return fFontContainer->GlyphByName(aName, glyph) ? glyph : nullptr;
}

double TGlyphContainer::FontItalicAngle() const {
    return fFontContainer->ItalicAngle();
}

double TGlyphContainer::FontUnitsPerEm() const {
    return fFontContainer->GlobalMetrics().fUnitsPerEm;
}

TFontMasters& TGlyphContainer::FontMasterList() const {
    return fFontContainer->FontMasters();
}

const TVariationAxes& TGlyphContainer::FontAxes() const {
    return fFontContainer->VariationAxes();
}

TTagSettings& TGlyphContainer::FontTags() const {
    return fFontContainer->Tags();
}

} // namespace fontengine
