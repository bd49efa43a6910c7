// The character list of the Unicode utilities: code points kept as an integer list.
#pragma once

#include "fontengine/model/fontdatatypes.h"

namespace fontengine {

class TCharacterSelection : public TIntegerList {
public:
    using TIntegerList::TIntegerList;
    // Ascending as signed values, in place.
    void SortByValue();
};

} // namespace fontengine
