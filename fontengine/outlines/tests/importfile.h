// Reads a font file into a container the way the comparisons with the peers read it: read-only,
// with the file's own glyph names unless asked otherwise.
#pragma once

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/stream.h"

#include <fstream>
#include <iterator>
#include <string>

namespace fontengine::importfile {

// False when the file cannot be read; the container is left as it was then.
inline bool ImportFontFile(TFontContainer& aFont, const std::string& aPath,
                           TFixGlyphNames aFixGlyphNames = fgnNever) {
    std::ifstream file(aPath, std::ios::binary);
    if (!file) return false;
    foundation::TMemoryStream stream(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    TOpenTypeImporter importer(aFont);
    importer.IsReadOnly = true;
    importer.FixGlyphNames = aFixGlyphNames;
    aFont.BeginUpdate();
    importer.ImportFromStream(stream, false);
    aFont.EndUpdate();
    return true;
}

} // namespace fontengine::importfile
