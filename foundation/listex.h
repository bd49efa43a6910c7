// A pointer list sorted by a comparison that also sees the list.
#pragma once

#include <functional>
#include <vector>

namespace foundation {

class TListEx : public std::vector<void*> {
public:
    using TCompareEx = std::function<int(TListEx& aList, void* aItem1, void* aItem2)>;
    using std::vector<void*>::vector;

    // Quicksort in place; an item compared with itself is 0 without calling aCompareEx.
    void SortEx(const TCompareEx& aCompareEx);

private:
    void QuickSort(long aLow, long aHigh, const TCompareEx& aCompareEx);
};

} // namespace foundation
