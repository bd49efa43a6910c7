#include "foundation/listex.h"

#include <utility>

namespace foundation {

void TListEx::SortEx(const TCompareEx& aCompareEx) {
    if (size() > 1) QuickSort(0, long(size()) - 1, aCompareEx);
}

void TListEx::QuickSort(long aLow, long aHigh, const TCompareEx& aCompareEx) {
    auto compare = [&](void* a, void* b) { return a == b ? 0 : aCompareEx(*this, a, b); };
    // Recurse into the left part, loop on the right one.
    while (aLow < aHigh) {
        long i = aLow, j = aHigh;
        void* pivot = (*this)[size_t(aLow + (aHigh - aLow) / 2)];
        do {
            while (compare((*this)[size_t(i)], pivot) < 0)
                ++i;
            while (compare((*this)[size_t(j)], pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) std::swap((*this)[size_t(i)], (*this)[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (aLow < j) QuickSort(aLow, j, aCompareEx);
        aLow = i;
    }
}

} // namespace foundation
