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
// with the extension of its font type.
inline std::string PreferredFileName(const TFontOperatorWorkQueueItem* aItem) {
    std::string name = foundation::MakeValidFileName(aItem->fFontName) + ".";
    switch (aItem->fTypeKDX) {
    case 1:
        return name + "ttf";
    case 2:
    case 3:
        return name + "otf";
    case 4:
        return name + "ttc";
    case 5:
        return name + "pfm";
    default:
        return name;
    }
}

} // namespace service
