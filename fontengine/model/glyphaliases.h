// The program-wide alias list: glyph names that stand for other names. The list is handed to the
// glyph-name helpers through GlyphNameLists().Aliases; unset, no name has an alias.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

struct TGlyphAlias {
    std::string Key;
    std::string Name;
};

class TGlyphAliasList : public IGlyphAliasList {
public:
    void Add(std::string aKey, std::string aName) { fEntries.push_back({std::move(aKey), std::move(aName)}); }
    int Count() const { return int(fEntries.size()); }
    // The first entry whose key is exactly aName; null when there is none.
    const TGlyphAlias* FindAlias(std::string_view aName) const;
    // The name of that entry, or empty.
    std::string GetAlias(std::string_view aName) const;

    std::string AliasFor(std::string_view aName) const override { return GetAlias(aName); }

private:
    std::vector<TGlyphAlias> fEntries;
};

} // namespace fontengine
