/*
 * Names are found by a linear scan in the order of adding, so among duplicate keys the first added
 * wins.
 */
#include "fontengine/model/glyphaliases.h"

namespace fontengine {

// The pointer refers into the list's storage, so a later Add can invalidate it.
const TGlyphAlias* TGlyphAliasList::FindAlias(std::string_view aName) const {
    for (const TGlyphAlias& entry : fEntries)
        if (entry.Key == aName) return &entry;
    return nullptr;
}

std::string TGlyphAliasList::GetAlias(std::string_view aName) const {
    const TGlyphAlias* entry = FindAlias(aName);
    return entry ? entry->Name : std::string();
}

} // namespace fontengine
