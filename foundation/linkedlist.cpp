#include "foundation/linkedlist.h"

namespace foundation {

TLinkedListItem::~TLinkedListItem() {
    Unlink();
}

void TLinkedListItem::Unlink() {
    if (fParent) {
        if (fPrev) fPrev->fNext = fNext;
        if (fNext) fNext->fPrev = fPrev;
        if (fParent->fFirst == this) fParent->fFirst = fNext;
        if (fParent->fLast == this) fParent->fLast = fPrev;
        --fParent->fCount;
        fParent->fCurrent = nullptr;
        fParent->fIndex = TLinkedListBase::kNoPosition;
    }
    fPrev = nullptr;
    fNext = nullptr;
    fParent = nullptr;
}

void TLinkedListBase::Add(TLinkedListItem* aLink) {
    aLink->Unlink();
    aLink->fParent = this;
    aLink->fPrev = fLast;
    if (fLast)
        fLast->fNext = aLink;
    else
        fFirst = aLink;
    fLast = aLink;
    ++fCount;
}

void TLinkedListBase::Insert(TLinkedListItem* aLink) {
    aLink->Unlink();
    aLink->fParent = this;
    aLink->fNext = fFirst;
    if (fFirst)
        fFirst->fPrev = aLink;
    else
        fLast = aLink;
    fFirst = aLink;
    ++fCount;
    fCurrent = nullptr;
    fIndex = kNoPosition;
}

void TLinkedListBase::AddAfter(TLinkedListItem* aAfterLink, TLinkedListItem* aLink) {
    if (fCount == 0 || !aAfterLink) {
        Insert(aLink);
        return;
    }
    if (aAfterLink->fParent != this) Raise("AddAfter: Item is not in this list");
    if (aAfterLink == aLink) return;
    aLink->Unlink();
    aLink->fParent = this;
    aLink->fPrev = aAfterLink;
    aLink->fNext = aAfterLink->fNext;
    if (aAfterLink->fNext)
        aAfterLink->fNext->fPrev = aLink;
    else
        fLast = aLink;
    aAfterLink->fNext = aLink;
    ++fCount;
    fCurrent = nullptr;
    fIndex = kNoPosition;
}

TLinkedListItem* TLinkedListBase::Pop() {
    TLinkedListItem* item = fLast;
    if (item) item->Unlink();
    return item;
}

TLinkedListItem* TLinkedListBase::Shift() {
    TLinkedListItem* item = fFirst;
    if (item) item->Unlink();
    return item;
}

TLinkedListItem* TLinkedListBase::GetItem(uint32_t aIndex) {
    if (aIndex >= fCount) RaiseFmt("GetItem: List index out of bounds \"%d\"", {aIndex});
    if (fIndex == kNoPosition) {
        fCurrent = fFirst;
        fIndex = 0;
    }
    while (fIndex < aIndex) {
        fCurrent = fCurrent->fNext;
        ++fIndex;
    }
    while (fIndex > aIndex) {
        fCurrent = fCurrent->fPrev;
        --fIndex;
    }
    return fCurrent;
}

void TLinkedListBase::Clear() {
    while (fFirst)
        delete fFirst; // the item's destructor unlinks it
}

} // namespace foundation
