// An intrusive doubly linked list that owns its items and caches the last position it looked up.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>

namespace foundation {

FOUNDATION_EXCEPTION(ELinkedListException, Exception);

class TLinkedListBase;

// Meant to be subclassed (result rows, lock requests, locator folders and files).
class TLinkedListItem : public TObjectEx {
public:
    TLinkedListItem() = default;
    TLinkedListItem(const TLinkedListItem&) = delete;
    TLinkedListItem& operator=(const TLinkedListItem&) = delete;
    // Takes the item out of its list first.
    ~TLinkedListItem() override;
    FOUNDATION_CLASS(TLinkedListItem, ELinkedListException);

    // Joins the neighbours and leaves the list; the list's cached position is dropped.
    void Unlink();
    TLinkedListItem* Prev() const { return fPrev; }
    TLinkedListItem* Next() const { return fNext; }
    TLinkedListBase* Parent() const { return fParent; }

private:
    friend class TLinkedListBase;
    TLinkedListItem* fPrev = nullptr;
    TLinkedListItem* fNext = nullptr;
    TLinkedListBase* fParent = nullptr;
};

// The untyped list; use it as TLinkedList<> or, typed, as TLinkedList<T>.
class TLinkedListBase : public TObjectEx {
public:
    TLinkedListBase() = default;
    TLinkedListBase(const TLinkedListBase&) = delete;
    TLinkedListBase& operator=(const TLinkedListBase&) = delete;
    // Frees the items.
    ~TLinkedListBase() override { Clear(); }
    FOUNDATION_CLASS(TLinkedList, ELinkedListException);

    // Takes the item out of whatever list it is in and appends it; the list now owns it.
    void Add(TLinkedListItem* aLink);
    void Push(TLinkedListItem* aLink) { Add(aLink); }
    // Takes the item out of its list and puts it at the front.
    void Insert(TLinkedListItem* aLink);
    TLinkedListItem* Peek() const { return fLast; }
    // Take out and return the last / first item (the caller owns it); nullptr when empty.
    TLinkedListItem* Pop();
    TLinkedListItem* Shift();
    TLinkedListItem* GetItem(uint32_t aIndex);
    void Clear();

    uint32_t Count() const { return fCount; }
    TLinkedListItem* First() const { return fFirst; }
    TLinkedListItem* Last() const { return fLast; }

protected:
    // With an empty list or no aAfterLink, Insert; else aLink goes right after aAfterLink.
    void AddAfter(TLinkedListItem* aAfterLink, TLinkedListItem* aLink);

private:
    friend class TLinkedListItem;
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;
    uint32_t fCount = 0;
    TLinkedListItem* fFirst = nullptr;
    TLinkedListItem* fLast = nullptr;
    TLinkedListItem* fCurrent = nullptr;
    uint32_t fIndex = kNoPosition;
};

// The list with items of T, a TLinkedListItem descendant.
template <class T = TLinkedListItem> class TLinkedList : public TLinkedListBase {
public:
    using B = TLinkedListBase;
    void Add(T* aLink) { B::Add(aLink); }
    void Push(T* aLink) { B::Add(aLink); }
    void Insert(T* aLink) { B::Insert(aLink); }
    void AddAfter(T* aAfterLink, T* aLink) { B::AddAfter(aAfterLink, aLink); }
    T* Peek() const { return static_cast<T*>(B::Peek()); }
    T* Pop() { return static_cast<T*>(B::Pop()); }
    T* Shift() { return static_cast<T*>(B::Shift()); }
    T* GetItem(uint32_t aIndex) { return static_cast<T*>(B::GetItem(aIndex)); }
    T* First() const { return static_cast<T*>(B::First()); }
    T* Last() const { return static_cast<T*>(B::Last()); }
};

} // namespace foundation
