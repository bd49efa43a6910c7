// What each fuzz target does with one input, shared with the tests that replay the corpora.
// Problems in the data may raise the readers' own exceptions; anything else is a fault.
#pragma once

#include "fontengine/charmap/fontcharactermappings.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/charmap/tablename.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"

#include <algorithm>
#include <string>

namespace charmapfuzz {

// The cmap table: read with a glyph test, every lookup path, then written and read back.
inline void CmapInput(const std::string& aBytes) {
    using namespace fontengine;
    if (!aBytes.empty()) {
        // The same bytes as the one subtable a summary carries to the characters panel: whatever
        // its groups claim, the grid maps each code of Unicode at most once.
        TFontCharacterMappings grid;
        grid.Rebuild(1, "fuzz", 3, 10, aBytes, 0xFFFF, 0);
        if (grid.NumberOfCharacters() > 0x110000) __builtin_trap();
        for (int64_t c : {0, 0x41, 0xFFFF, 0x10FFFF})
            grid.GetGlyphIndexFromStream(c);
        if (grid.UnicodeBlockCount() > 0)
            grid.GetGlyphIndexFromGridUnicodeBlock(grid.GetUnicodeBlock(0).FirstCharacter, 1);
    }
    TTableCmap cmap;
    foundation::TMemoryStream stream(aBytes);
    cmap.InitializeNumGlyphs(aBytes.empty() ? 0 : uint8_t(aBytes[0]) * 64);
    try {
        cmap.LoadFromStream(stream);
    } catch (const FontException&) {
        return;
    }
    // Lookups and writing sort every mapping: tables that fill the read bound would take seconds a run under
    // the sanitizers and crowd out the rest, so only those with at most 16 mappings an input byte (real
    // fonts' maps hold a few) are looked up and written; the paths are the same for small and large ones.
    size_t mappings = 0;
    for (size_t e = 0; e < cmap.GetNumberOfEncodingTables(); ++e)
        mappings += cmap.CmapMappingTable().Get(e).CmapEncodingSubTable.Count();
    if (mappings > std::min<size_t>(0x40000, 16 * aBytes.size())) return;
    for (int32_t c : {0, 0x41, 0xF041, 0x10000, 0x1F600}) {
        cmap.CmapMappingTable().GetGlyphIndexFromUnicodeCharMapping(c);
        cmap.GetGlyphIndexFromAdobeStandardEncodingVector(c & 0xFF);
    }
    int32_t first, last, firstGlyph, lastGlyph;
    cmap.CmapMappingTable().GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);
    foundation::TMemoryStream written;
    cmap.SaveToStream(written);
    written.SetPosition(0);
    TTableCmap back;
    back.LoadFromStream(written);
}

// The name table: read, every best name, written (which may refuse) and read back.
inline void NameInput(const std::string& aBytes) {
    using namespace fontengine;
    TTableName name;
    foundation::TMemoryStream stream(aBytes);
    name.LoadFromStream(stream);
    for (uint16_t id = 0; id < 26; ++id)
        name.GetBestNameString(false, id);
    TGeneralFontInfoItem item;
    name.AddFontNameInfo(item, 3, 1);
    foundation::TMemoryStream written;
    try {
        name.SaveToStream(written);
    } catch (const foundation::Exception&) {
        return;
    }
    written.SetPosition(0);
    TTableName back;
    back.LoadFromStream(written);
}

// The CFF table: read, then every glyph's name and outline through the interpreter.
inline void CFFInput(const std::string& aBytes) {
    using namespace fontengine;
    TTableCFF cff;
    foundation::TMemoryStream stream(aBytes);
    try {
        cff.LoadFromStream(stream);
    } catch (const foundation::Exception&) {
        return;
    }
    TTableCmap cmap;
    cmap.AddNewPlatform(3, 1)->AddCharacterToGlyphIndexMappings(1, 0x41);
    for (size_t g = 0; g < cff.GetGlyphCount() && g < 5000; ++g) {
        cff.GetGlyphName(int(g));
        TBaseGlyphLayer layer;
        try {
            cff.GetGlyphOutlines(g, &cmap, TGlyphLayerPen(layer));
        } catch (const foundation::Exception&) {
        }
    }
}

} // namespace charmapfuzz
