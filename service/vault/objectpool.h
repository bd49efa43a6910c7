// Lends a fixed set of objects to threads, one object per thread at a time, and queues threads in
// arrival order while every object is out. An object is never free while a thread waits.
#pragma once

#include "foundation/linkedlist.h"
#include "foundation/synchronisation.h"
#include "platform/sync.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EObjectPoolException, Exception);

enum class TObjectPoolItemState { ipsFree, ipsLent };

template <class T> class TObjectPool : public foundation::TObjectEx {
public:
    struct TPoolItem {
        std::unique_ptr<T> fItem;
        TObjectPoolItemState fState = TObjectPoolItemState::ipsFree;
        // The borrower's thread, which Release compares with its caller; 0 while the item is free
        // or on its way to a waiter.
        uint32_t fThreadId = 0;
    };

    // One waiting thread. Its own event lets Release wake exactly the thread that Item was given
    // to.
    class TQueueItem : public foundation::TLinkedListItem {
    public:
        TQueueItem()
            : Event(foundation::SafeFormat("TLinkedEvent(0x%.8x)", {static_cast<const void*>(this)}), false,
                    true) {}
        foundation::TEventObject Event;
        TPoolItem* Item = nullptr;
    };

    TObjectPool()
        : fQueueLock(
              foundation::SafeFormat("TObjectPool(0x%.8x).fQueueLock", {static_cast<const void*>(this)})) {}
    FOUNDATION_CLASS(TObjectPool, EObjectPoolException);

    // The pool owns aItem from now on.
    void Add(std::unique_ptr<T> aItem) {
        foundation::TLockGuard<foundation::TCriticalSection> guard(fQueueLock);
        auto item = std::make_unique<TPoolItem>();
        item->fItem = std::move(aItem);
        fItems.push_back(std::move(item));
    }

    // Lends a free object at once, or sleeps until Release hands one over. There is no timeout, so
    // a thread that holds the only object of a pool and calls this again waits for itself forever.
    bool Aquire(T*& aItem) {
        aItem = nullptr;
        TQueueItem* waiting = nullptr;
        {
            foundation::TLockGuard<foundation::TCriticalSection> guard(fQueueLock);
            if (fItems.empty()) Raise("Trying to aquire items from an empty pool ?!");
            // Equal counts mean everything is lent. Otherwise the loop below is sure to find a
            // free item, so waiting is not null once the block is left.
            if (fLockCount == int32_t(fItems.size())) {
                waiting = new TQueueItem();
                fQueue.Add(waiting);
            } else {
                for (auto& item : fItems) {
                    if (item->fState != TObjectPoolItemState::ipsFree) continue;
                    item->fState = TObjectPoolItemState::ipsLent;
                    item->fThreadId = platform::CurrentThreadId();
                    ++fLockCount;
                    aItem = item->fItem.get();
                    return true;
                }
            }
        }
        // Waits outside fQueueLock, because Release needs that lock to hand an item over.
        waiting->Event.WaitFor(foundation::INFINITE);
        TPoolItem* handed = waiting->Item;
        delete waiting;
        // Release left the item marked as lent and counted, so only the owner is filled in here.
        // Until this is done the new borrower could not pass the thread check in Release.
        handed->fThreadId = platform::CurrentThreadId();
        aItem = handed->fItem.get();
        return true;
    }

    void Release(T* aItem) {
        foundation::TLockGuard<foundation::TCriticalSection> guard(fQueueLock);
        TPoolItem* found = nullptr;
        for (auto& item : fItems)
            if (item->fItem.get() == aItem) found = item.get();
        if (!found || found->fState != TObjectPoolItemState::ipsLent)
            Raise("The object released does not belong to the pool or is not lent!");
        if (found->fThreadId != platform::CurrentThreadId())
            Raise("The thread that aquired the object must also release it!");
        // The item goes straight to the next waiter without becoming free. With 4 of 4 lent,
        // fLockCount stays 4, so a thread calling Aquire just now queues up instead of overtaking.
        if (TQueueItem* next = fQueue.Shift()) {
            next->Item = found;
            found->fThreadId = 0;
            // Item must be set before this signal, and next must not be touched after it: the
            // woken thread reads Item and deletes the queue entry.
            next->Event.Signal();
        } else {
            found->fState = TObjectPoolItemState::ipsFree;
            found->fThreadId = 0;
            --fLockCount;
        }
    }

    // Ignores whether the object is lent. An index out of range throws std::out_of_range, a
    // negative one too, since it turns into a huge size_t.
    T* GetItem(int aIndex) const { return fItems.at(size_t(aIndex))->fItem.get(); }
    int Count() const { return int(fItems.size()); }
    int32_t LockCount() const { return fLockCount; }

protected:
    // A hook for descendants.
    virtual void PoolChanged() {}

private:
    std::vector<std::unique_ptr<TPoolItem>> fItems;
    foundation::TLinkedList<TQueueItem> fQueue;
    foundation::TCriticalSection fQueueLock;
    // Number of items in state ipsLent, from 0 up to fItems.size(); changed under fQueueLock.
    int32_t fLockCount = 0;
};

// Lends one object of a pool for one scope, released on every exit path.
template <class T> class TObjectPoolLoan {
public:
    // If Aquire raises on an empty pool, the destructor does not run and nothing is released. The
    // loan must end on the thread that made it.
    explicit TObjectPoolLoan(TObjectPool<T>& aPool) : fPool(aPool) { fPool.Aquire(fItem); }
    ~TObjectPoolLoan() {
        if (fItem) fPool.Release(fItem);
    }
    TObjectPoolLoan(const TObjectPoolLoan&) = delete;
    TObjectPoolLoan& operator=(const TObjectPoolLoan&) = delete;
    T* operator->() const { return fItem; }
    T& operator*() const { return *fItem; }
    T* Get() const { return fItem; }

private:
    TObjectPool<T>& fPool;
    T* fItem = nullptr;
};

} // namespace service
