// Reads font bytes into a new container the way the sample panel does: read-only, keeping the
// file's own glyph names.
#pragma once

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/stream.h"

#include <memory>
#include <string>

namespace fontengine::testing {

inline std::unique_ptr<TFontContainer> ImportReadOnly(const std::string& aBytes) {
    auto font = std::make_unique<TFontContainer>();
    foundation::TMemoryStream stream(aBytes);
    font->BeginUpdate();
    TOpenTypeImporter importer(*font);
    importer.IsReadOnly = true;
    importer.FixGlyphNames = fgnNever;
    importer.ImportFromStream(stream, false);
    font->EndUpdate();
    return font;
}

} // namespace fontengine::testing
