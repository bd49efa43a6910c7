// The masters undo stream: before masters are deleted, every glyph's layers of those masters and
// the layout model's data of them are written; loading the stream puts them back. The stream is
// read through a window that raises on any read cut short, and a failure puts the glyphs' layers
// back as they were.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/streamchecks.h"

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

void TFontContainer::SaveToUndoStreamMasters(TStream& aStream) {
    for (TGlyphContainer* glyph : *this)
        glyph->Layers().SaveToUndoStreamMasters(aStream);
    if (fFeatureSet && FeatureSetLink().SaveToUndoStreamMasters)
        FeatureSetLink().SaveToUndoStreamMasters(*fFeatureSet, aStream);
}

void TFontContainer::LoadFromUndoStreamMasters(TStream& aStream) {
    sc::TCheckedReadStream in(aStream);
    // The glyphs read one after the other: when a later part fails, the earlier ones get back the
    // layers they had.
    std::vector<std::unique_ptr<foundation::TMemoryStream>> before;
    int read = 0;
    try {
        for (TGlyphContainer* glyph : *this) {
            auto saved = std::make_unique<foundation::TMemoryStream>();
            glyph->Layers().SaveToStreamInk14(*saved);
            before.push_back(std::move(saved));
            glyph->Layers().LoadFromUndoStreamMasters(in);
            ++read;
        }
        if (fFeatureSet && FeatureSetLink().LoadFromUndoStreamMasters)
            FeatureSetLink().LoadFromUndoStreamMasters(*fFeatureSet, in);
    } catch (...) {
        for (int i = 0; i < read; ++i) {
            before[size_t(i)]->SetPosition(0);
            Glyph(i).Layers().LoadGlyphFromStreamInk14(*before[size_t(i)], cProjectStreamVersion);
        }
        try {
            throw;
        } catch (const foundation::EStreamError& e) {
            RaiseFontException(std::string("The masters undo stream is damaged: ") + e.what());
        }
    }
    InvalidateVariations();
}

} // namespace fontengine
