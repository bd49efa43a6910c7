/*
 * Reads the rest of the stream into a font set and draws glyphs from its first font, so a load
 * must come before any outline is asked for.
 */
#include "fontengine/charmap/tablecff.h"

#include "fontengine/base/streamhelpers.h"

namespace fontengine {

TTableCFF::TTableCFF(const TTag& aTableTag) : TFontTable(aTableTag) {
    if (aTableTag != "CFF ") DebugMessageFmt("Creating Fonttable %s with tag %s", {ClassName(), aTableTag});
}

void TTableCFF::LoadFromStream(TStream& aStream) {
    // Cleared before parsing, so a load that throws leaves no pointer to a font of the earlier
    // set.
    fFirstFont = nullptr;
    std::string table = aStream.ReadBytes(Remaining(aStream));
    fCFFFont.fUnitsPerEm = fUnitsPerEm;
    fCFFFont.LoadFromTable(table);
    fFirstFont = fCFFFont.Count() > 0 ? fCFFFont.GetItem(0) : nullptr;
}

void TTableCFF::GetGlyphOutlines(size_t aIndex, const TTableCmap* aCmap, TCFFGlyphPen& aPen) const {
    if (!fFirstFont) RaiseFontException("Invalid CFF data, no font");
    fFirstFont->GetGlyphOutline(aIndex, aCmap, aPen);
}

} // namespace fontengine
