// Two parallel lists: index i of one belongs to index i of the other.
#pragma once

#include "foundation/listsupport.h"

#include <algorithm>
#include <vector>

namespace foundation {

template <class X, class Y> class TMultiList {
public:
    int Count() const { return int(fXItems.size()); }
    const X& ItemX(int aIndex) const { return fXItems.at(Checked(aIndex)); }
    const Y& ItemY(int aIndex) const { return fYItems.at(Checked(aIndex)); }
    void SetItemX(int aIndex, const X& aItem) { fXItems[Checked(aIndex)] = aItem; }
    void SetItemY(int aIndex, const Y& aItem) { fYItems[Checked(aIndex)] = aItem; }
    int Add(const X& aItemX, const Y& aItemY) {
        fXItems.push_back(aItemX);
        fYItems.push_back(aItemY);
        return Count() - 1;
    }
    void Insert(int aIndex, const X& aItemX, const Y& aItemY) {
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fXItems.insert(fXItems.begin() + aIndex, aItemX);
        fYItems.insert(fYItems.begin() + aIndex, aItemY);
    }
    void Delete(int aIndex) {
        size_t i = Checked(aIndex);
        fXItems.erase(fXItems.begin() + i);
        fYItems.erase(fYItems.begin() + i);
    }
    int IndexOfX(const X& aItem) const { return IndexIn(fXItems, aItem); }
    int IndexOfY(const Y& aItem) const { return IndexIn(fYItems, aItem); }
    void Clear() {
        fXItems.clear();
        fYItems.clear();
    }

private:
    size_t Checked(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError(aIndex);
        return size_t(aIndex);
    }
    template <class V> static int IndexIn(const std::vector<V>& aList, const V& aItem) {
        auto it = std::find(aList.begin(), aList.end(), aItem);
        return it == aList.end() ? -1 : int(it - aList.begin());
    }
    std::vector<X> fXItems;
    std::vector<Y> fYItems;
};

} // namespace foundation
