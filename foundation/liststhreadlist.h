// A list with its own lock that refuses unlocked access to its items. It lives in the nested
// namespace foundation::lists: foundation::TThreadList names the process-wide thread state list.
#pragma once

#include "foundation/listsupport.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace foundation::lists {

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

template <class T> class TThreadList : public TObjectEx {
public:
    TThreadList() : fLock(std::string("TThreadList") + ".fLock") {}
    ~TThreadList() override = default;
    FOUNDATION_CLASS(TThreadList);

    void Acquire() { fLock.Acquire(); }
    void Release() { fLock.Release(); }
    bool TryAcquire() { return fLock.TryAcquire(); }
    bool CallerAcquired() { return fLock.CallerAcquired(); }

    // These take the lock themselves; callable with or without it held.
    int Add(const T& aValue) {
        TLockGuard guard(fLock);
        fList.push_back(aValue);
        Notify(fList.back(), TListNotification::lnAdded);
        return int(fList.size()) - 1;
    }
    void Insert(int aIndex, const T& aValue) {
        TLockGuard guard(fLock);
        if (aIndex < 0 || aIndex > int(fList.size())) RaiseListIndexError(aIndex);
        fList.insert(fList.begin() + aIndex, aValue);
        Notify(fList[size_t(aIndex)], TListNotification::lnAdded);
    }
    void Delete(int aIndex) {
        TLockGuard guard(fLock);
        CheckIndex(aIndex);
        T item = fList[size_t(aIndex)];
        fList.erase(fList.begin() + aIndex);
        Notify(item, TListNotification::lnDeleted);
    }
    int Remove(const T& aItem) {
        TLockGuard guard(fLock);
        int index = IndexOf(aItem);
        if (index >= 0) Delete(index);
        return index;
    }
    T Extract(int aIndex) {
        TLockGuard guard(fLock);
        CheckIndex(aIndex);
        T item = fList[size_t(aIndex)];
        fList.erase(fList.begin() + aIndex);
        Notify(item, TListNotification::lnExtracted);
        return item;
    }
    void Clear() {
        TLockGuard guard(fLock);
        while (!fList.empty())
            Delete(int(fList.size()) - 1);
    }

    // These require the caller to hold the lock.
    const T& Items(int aIndex) {
        if (!fLock.CallerAcquired()) Raise("ThreadList not locked");
        CheckIndex(aIndex);
        return fList[size_t(aIndex)];
    }
    void SetItems(int aIndex, const T& aValue) {
        if (!fLock.CallerAcquired()) Raise("Threadlist not locked");
        CheckIndex(aIndex);
        fList[size_t(aIndex)] = aValue;
    }
    const T& First() {
        if (!fLock.CallerAcquired()) Raise("ThreadList not locked");
        CheckIndex(0);
        return fList.front();
    }

    // Unchecked: call under the lock when other threads may change the list.
    int Count() const { return int(fList.size()); }
    int IndexOf(const T& aItem) const {
        auto it = std::find(fList.begin(), fList.end(), aItem);
        return it == fList.end() ? -1 : int(it - fList.begin());
    }
    // aLess orders two items.
    void Sort(const std::function<bool(const T&, const T&)>& aLess) {
        std::stable_sort(fList.begin(), fList.end(), aLess);
    }

protected:
    // Every addition, removal and extraction of the inner list passes here.
    virtual void Notify(const T& /*aItem*/, TListNotification /*aAction*/) {}

private:
    void CheckIndex(int aIndex) const {
        if (aIndex < 0 || aIndex >= int(fList.size())) RaiseListIndexError(aIndex);
    }

    std::vector<T> fList;
    TCriticalSection fLock;
};

} // namespace foundation::lists
