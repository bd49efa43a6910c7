/*
 * Hands out the items by position and raises for an index below zero or past the last item.
 */
#include "fontengine/model/tables/preferredtableoffsetorder.h"

namespace fontengine {

TPreferredTableOffsetOrderItem& TPreferredTableOffsetOrder::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return *fList[size_t(aIndex)];
}

} // namespace fontengine
