// Names and paths that the font operator job's phases share.
#pragma once

#include "service/fontops/workqueue.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"

#include <string>

namespace service {

inline bool StartsWithNoCase(const std::string& aText, const std::string& aPrefix) {
    return !aPrefix.empty() && aText.size() >= aPrefix.size() &&
           foundation::AnsiUpperCase(aText.substr(0, aPrefix.size())) == foundation::AnsiUpperCase(aPrefix);
}

// The first file of a path that may hold a Type 1 pair joined by "|".
inline std::string FirstPath(const std::string& aPaths) {
    return aPaths.substr(0, aPaths.find('|'));
}

// The file name a copy of the item's collection is written under: its name made valid for a file,
// with the extension of its font type. An OpenType font with TrueType outlines is a ".ttf", as
// its maker names it and as font tools expect; ".otf" is for CFF outlines.
inline std::string PreferredFileName(const TFontOperatorWorkQueueItem* aItem) {
    std::string name = foundation::MakeValidFileName(aItem->fFontName) + ".";
    switch (aItem->fTypeKDX) {
    case 1: // TrueType
    case 2: // OpenType, TrueType outlines
        return name + "ttf";
    case 3: // OpenType, CFF outlines
        return name + "otf";
    case 4:
    case 6: // a collection of TrueType outlines
        return name + "ttc";
    case 7: // a collection of CFF outlines
        return name + "otc";
    case 5:
        return name + "pfm";
    default:
        return name;
    }
}

} // namespace service
