#include "fontengine/charmap/characterunit.h"

#include <algorithm>

namespace fontengine {

void TCharacterSelection::SortByValue() {
    std::sort(begin(), end());
}

} // namespace fontengine
