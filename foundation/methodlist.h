// Multicast event lists: methods of objects, called in the order they were added.
#pragma once

#include "foundation/listsupport.h"

#include <vector>

namespace foundation {

// A method of an object: the object and the code that calls the method on it. Two values are
// equal when both the object and the method are.
template <class... Args> class TMethod {
public:
    TMethod() = default;
    // TMethod<int>::Of<&TReceiver::OnChange>(&receiver)
    template <auto aMethod, class C> static TMethod Of(C* aObject) {
        TMethod m;
        m.fObject = aObject;
        m.fCode = &Call<aMethod, C>;
        return m;
    }
    void operator()(Args... aArgs) const { fCode(fObject, aArgs...); }
    explicit operator bool() const { return fCode != nullptr; }
    bool operator==(const TMethod&) const = default;
    void* Object() const { return fObject; }

private:
    template <auto aMethod, class C> static void Call(void* aObject, Args... aArgs) {
        (static_cast<C*>(aObject)->*aMethod)(aArgs...);
    }
    void* fObject = nullptr;
    void (*fCode)(void*, Args...) = nullptr;
};

template <class T> class TMethodList : public TObjectEx {
public:
    FOUNDATION_CLASS(TMethodList);
    int Count() const { return int(fItems.size()); }
    virtual T GetItem(int aIndex) {
        CheckIndex(aIndex);
        return fItems[size_t(aIndex)];
    }
    virtual void SetItem(int aIndex, const T& aItem) {
        CheckIndex(aIndex);
        fItems[size_t(aIndex)] = aItem;
    }
    // Duplicates are allowed; returns the new index.
    virtual int Add(const T& aItem) {
        fItems.push_back(aItem);
        return int(fItems.size()) - 1;
    }
    // Removes the first equal entry; returns its former index or -1.
    virtual int Remove(const T& aItem) {
        int index = IndexOf(aItem);
        if (index >= 0) fItems.erase(fItems.begin() + index);
        return index;
    }
    virtual int IndexOf(const T& aItem) {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i] == aItem) return int(i);
        return -1;
    }
    virtual void Delete(int aIndex) {
        CheckIndex(aIndex);
        fItems.erase(fItems.begin() + aIndex);
    }

protected:
    void CheckIndex(int aIndex) const {
        if (aIndex < 0 || aIndex >= int(fItems.size())) RaiseListIndexError(aIndex);
    }
    std::vector<T> fItems;
};

// The same, shared between threads. Add, Remove and Delete lock themselves; reading and writing
// entries and IndexOf require the caller to hold the lock. Fire the event by taking the lock,
// calling every entry in index order and releasing it.
template <class T> class TThreadSafeMethodList : public TMethodList<T> {
public:
    FOUNDATION_CLASS(TThreadSafeMethodList);
    void Acquire() { fLock.Acquire(); }
    void Release() { fLock.Release(); }
    bool TryAcquire() { return fLock.TryAcquire(); }

    T GetItem(int aIndex) override {
        CheckLocked();
        return TMethodList<T>::GetItem(aIndex);
    }
    void SetItem(int aIndex, const T& aItem) override {
        CheckLocked();
        TMethodList<T>::SetItem(aIndex, aItem);
    }
    int Add(const T& aItem) override {
        TLockGuard guard(fLock);
        return TMethodList<T>::Add(aItem);
    }
    int Remove(const T& aItem) override {
        TLockGuard guard(fLock);
        return TMethodList<T>::Remove(aItem);
    }
    int IndexOf(const T& aItem) override {
        CheckLocked();
        return TMethodList<T>::IndexOf(aItem);
    }
    void Delete(int aIndex) override {
        TLockGuard guard(fLock);
        TMethodList<T>::Delete(aIndex);
    }

private:
    void CheckLocked() {
        if (!fLock.CallerAcquired()) this->Raise("TThreadSafeMethodList not locked");
    }
    TCriticalSection fLock{"TThreadSafeMethodList"};
};

} // namespace foundation
