// Names and paths that the font operator job's phases share.
#pragma once

#include "service/fontops/workqueue.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"

#include <filesystem>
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

// A Type 1 program on its own (.pfb, .pfa, .t1), as Linux ships them, in place of a .pfm pair.
inline bool IsType1ProgramPath(const std::string& aPath) {
    const std::string ext =
        foundation::LowerCase(std::filesystem::path(FirstPath(aPath)).extension().string());
    return ext == ".pfb" || ext == ".pfa" || ext == ".t1";
}

// The .afm metrics beside a lone Type 1 program, which belong to the font as a .pfb belongs to its
// .pfm; empty when the file is no lone program or has none.
inline std::string MetricsBeside(const std::string& aProgram) {
    if (aProgram.empty() || aProgram.find('|') != std::string::npos || !IsType1ProgramPath(aProgram))
        return std::string();
    const std::string base =
        aProgram.substr(0, aProgram.size() - std::filesystem::path(aProgram).extension().string().size());
    for (const char* ext : {".afm", ".AFM"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(base + ext, ec)) return base + ext;
    }
    return std::string();
}

// Where the metrics of a program written as aProgram go: beside it, under its name.
inline std::string MetricsPathFor(const std::string& aProgram) {
    return std::filesystem::path(aProgram).replace_extension(".afm").string();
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
        // A lone program keeps its own kind of file; a .pfm names its pair.
        if (IsType1ProgramPath(aItem->fAbsolutePath))
            return name + foundation::LowerCase(
                              std::filesystem::path(FirstPath(aItem->fAbsolutePath)).extension().string())
                              .substr(1);
        return name + "pfm";
    default:
        return name;
    }
}

} // namespace service
