// Whole-font glyph operations and palette passes of the font container.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"

namespace fontengine {

void TFontContainer::DeleteByGlyph(TGlyphContainer& aGlyph) {
    for (int i = 0; i < fCharacters.Count(); ++i)
        if (fCharacters.Items(i).Glyph() == &aGlyph) fCharacters.Items(i).MarkForDeletion();
    aGlyph.CodePoints().clear();
    // The entries' destructors find nothing left to remove from the glyph's list.
    for (int i = fCharacters.Count() - 1; i >= 0; --i)
        if (fCharacters.Items(i).MarkedForDeletion()) {
            fCharacters.Items(i).ChangeCodepoint(-1);
            fCharacters.Delete(i);
        }
}

void TFontContainer::DeleteCharactersByCodepoint(const TIntegerList& aCodepoints) {
    for (int32_t code : aCodepoints)
        if (TCharacterContainer* entry = CharacterByCodepoint(code)) RemoveCharacter(*entry);
}

void TFontContainer::DeleteMarkedGlyphs() {
    fCharacters.DeleteMarkedGlyphs();
    if (fFeatureSet && FeatureSetLink().DeleteMarkedGlyphs) FeatureSetLink().DeleteMarkedGlyphs(*fFeatureSet);
    fUniVarSequences.DeleteMarkedGlyphs();
}

void TFontContainer::DeletePalette(int aIndex) {
    fPalettes.Delete(aIndex);
}

void TFontContainer::DeletePaletteColor(int aIndex) {
    for (TGlyphContainer* glyph : *this)
        for (int i = 0; i < glyph->ColorGlyphs().Count(); ++i) {
            TColorGlyph& layer = glyph->ColorGlyphs().Items(i);
            if (layer.PaletteEntryIndex() > aIndex && layer.PaletteEntryIndex() != cForegroundPaletteEntry)
                glyph->ColorGlyphs().SetPaletteEntryIndex(i, layer.PaletteEntryIndex() - 1);
        }
    for (int i = 0; i < fPalettes.Count(); ++i)
        fPalettes.Items(i).Delete(aIndex);
}

bool TFontContainer::ColorInUse(int32_t aColorIndex, TGlyphListEx& aGlyphList) {
    for (TGlyphContainer* glyph : *this)
        if (glyph->UsesColor(aColorIndex)) aGlyphList.Add(glyph);
    return aGlyphList.Count() > 0;
}

void TFontContainer::ClearFlags(TGlyphContainerFlags aFlags) {
    for (TGlyphContainer* glyph : *this)
        glyph->DoFlagChange({}, aFlags);
}

void TFontContainer::UpdateGlyphMemberFlags() {
    ClearFlags({gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS});
    for (TGlyphContainer* glyph : *this)
        glyph->UpdateGlyphMemberFlags();
    for (int i = 0; i < fUniVarSequences.Count(); ++i)
        if (TGlyphContainer* glyph = fUniVarSequences.Items(i).Glyph) glyph->DoFlagChange({gfUVS}, {});
}

void TFontContainer::UpdateUsageFlags() {
    auto& link = FeatureSetLink();
    if (fFeatureSet && link.MarkGlyphFlags)
        link.MarkGlyphFlags(*fFeatureSet);
    else
        // Without a layout model no lookup reaches a glyph; the classes come from the glyphs alone.
        InitOTTypeCalc(), ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
    UpdateGlyphMemberFlags();
}

void TFontContainer::InitOTTypeCalc() {
    for (TGlyphContainer* glyph : *this)
        glyph->InitOTTypeCalc();
}

void TFontContainer::ClearReferences() {
    for (TGlyphContainer* glyph : *this)
        glyph->ClearReferences();
}

void TFontContainer::ClearValidationIssues() {
    fHaveValidationChanged = true;
    for (TGlyphContainer* glyph : *this)
        glyph->HasValidationIssues = false;
}

void TFontContainer::UpdateUseMyMetrics() {
    for (TGlyphContainer* glyph : *this)
        glyph->UpdateUseMyMetrics();
}

void TFontContainer::SetUseMetricsExpressions() {
    for (TGlyphContainer* glyph : *this)
        glyph->SetUseMetricsExpressions();
}

void TFontContainer::DecomposeCompositesThatUseGlyph(int32_t) {
    // Decomposition belongs to the outline layers, which do not offer it yet.
}

// ---- Palettes -----------------------------------------------------------------------------------

void TFontContainer::InitPalette() {
    if (fPalettes.Count() == 0) AddDefaultPalette();
}

void TFontContainer::InsertPalette(int aIndex) {
    TFontPalette& palette = fPalettes.Insert(aIndex);
    if (fPalettes.Count() > 1) {
        const TFontPalette& model = fPalettes.Items(aIndex == 0 ? 1 : 0);
        for (int i = 0; i < model.Count(); ++i)
            palette.Add(model.Items(i).Color());
    }
}

void TFontContainer::InsertPaletteColor(int aIndex, TAlphaColor aColor) {
    for (int i = 0; i < fPalettes.Count(); ++i)
        fPalettes.Items(i).Insert(aIndex, aColor);
}

} // namespace fontengine
