// The font-level data of a variable font that is not interpolation itself: named instances and
// the style attributes of the STAT table.
#pragma once

#include "fontengine/charmap/singlenamelist.h"
#include "fontengine/model/fontdatatypes.h"
#include "fontengine/model/streamhelpers.h"

#include <memory>
#include <vector>

namespace fontengine {

class TVarInstance {
public:
    int32_t fItemIndex = 0;
    bool fInclude = false;
    bool fSelected = false;
    TVarCoordinates fCoordinates;
    TSingleNameList fStyleName, fNamePostScript, fNameTypographicFamily, fNameTypographicSubfamily,
        fNameFontFamily, fNameFontSubfamily, fNameUniqueFontID, fNameFullFontName, fNameVersion,
        fNameCompatibleFull, fNamePostScriptCIDFindfontName, fNameWWSFamily, fNameWWSSubfamily;
    int32_t fWeightClass = 400;
    int32_t fWidthClass = 5;
    int32_t fFamilyClass = 0;
    TPanose fPanose{};
    int32_t fSelection = 0;
    int32_t SubfamilyNameID = -1;
    int32_t PostScriptNameID = -1;
    uint16_t flags = 0;
};

} // namespace fontengine
