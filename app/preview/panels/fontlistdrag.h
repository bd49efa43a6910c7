// Fonts dragged out of the font list: the list's selected font ids, as many as a target takes.
#pragma once

#include "foundation/cardinallist.h"

#include <cstdint>

class QObject;

namespace app {

// The selected font ids of the font list when aSource is its tree (at most aLimit, families
// counted by their fonts); empty for any other source or an empty selection.
foundation::TCardinalList FontListDragIds(QObject* aSource, int32_t aLimit);

} // namespace app
