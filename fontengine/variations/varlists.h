// Index checks and selection syncing shared by the variation model's lists.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/strings.h"

#include <cstddef>

namespace fontengine {

[[noreturn]] inline void RaiseIndexOutOfRange(int aIndex) {
    throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
}

// The entry at aIndex, or the list's index error.
template <typename TList> auto CheckedAt(const TList& aList, int aIndex) {
    if (aIndex < 0 || size_t(aIndex) >= aList.size()) RaiseIndexOutOfRange(aIndex);
    return aList[size_t(aIndex)];
}

// With aToList the selection receives the indexes of the selected items; otherwise the items the
// selection names become the only selected ones. Items answer Selected, SetSelected and ItemIndex.
template <typename TItems>
void SyncSelectionOf(const TItems& aItems, TIntegerList& aSelection, bool aToList) {
    if (aToList) {
        aSelection.clear();
        for (const auto& item : aItems)
            if (item->Selected()) aSelection.Add(item->ItemIndex());
        return;
    }
    for (const auto& item : aItems)
        item->SetSelected(false);
    for (int32_t index : aSelection)
        if (index >= 0 && size_t(index) < aItems.size()) aItems[size_t(index)]->SetSelected(true);
}

} // namespace fontengine
