// Whole-font passes over the glyphs' layers.
#include "fontengine/model/fontcontainer.h"
#include "foundation/updateguard.h"

namespace fontengine {

void TFontContainer::RemoveGlyphsWithoutLayer(const TBaseLayer* aLayer) {
    foundation::TUpdateGuard update(*this, false);
    // A glyph drawn at that location keeps itself and every glyph it places there.
    for (TGlyphContainer* glyph : *this)
        if (glyph->Layers().FindByLayer(aLayer)) glyph->MarkGeneric(aLayer);
    for (TGlyphContainer* glyph : *this)
        if (!glyph->States().Contains(gsGeneric)) glyph->MarkForDeletion();
    RemoveDeletedGlyphsFromColor();
    PrepareForGlyphDeletion();
    DataForUndoStored();
}

} // namespace fontengine
