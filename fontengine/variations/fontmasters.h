// A master of a variable font: a named location in the design space.
#pragma once

#include "fontengine/model/fontdatatypes.h"

#include <string>

namespace fontengine {

class TFontMaster {
public:
    std::string Name;
    TVarCoordinates fCoordinates;
    TVarTuple fTuple;

    const TVarTuple& GetTuple() const { return fTuple; }
};

} // namespace fontengine
