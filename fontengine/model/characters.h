// The character map of the in-memory font: one entry per mapped code point, tying it to a glyph
// and classifying it for display and validation, kept in code-point order for bisection.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

class TFontContainer;
class TGlyphContainer;

// A glyph's code points in the order they were added. Nearly every glyph has one or none: that one
// lives inside the list, so a font's glyphs make and free no storage of their own for it.
class TGlyphCodePoints {
public:
    using value_type = int32_t;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;

    TGlyphCodePoints() = default;
    TGlyphCodePoints(const TGlyphCodePoints& aOther) { *this = aOther; }
    TGlyphCodePoints& operator=(const TGlyphCodePoints& aOther) {
        if (this != &aOther) {
            fSize = 0;
            Reserve(aOther.fSize);
            std::copy(aOther.begin(), aOther.end(), data());
            fSize = aOther.fSize;
        }
        return *this;
    }
    ~TGlyphCodePoints() {
        if (OnHeap()) delete[] fItems.Heap;
    }

    int32_t* data() { return OnHeap() ? fItems.Heap : &fItems.Inline; }
    const int32_t* data() const { return OnHeap() ? fItems.Heap : &fItems.Inline; }
    iterator begin() { return data(); }
    iterator end() { return data() + fSize; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + fSize; }
    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    int Count() const { return int(fSize); }
    int32_t operator[](size_t aIndex) const { return data()[aIndex]; }

    void Add(int32_t aValue) {
        if (fSize == fCapacity) Reserve(fCapacity * 2);
        data()[fSize++] = aValue;
    }
    void push_back(int32_t aValue) { Add(aValue); }
    iterator erase(const_iterator aAt) {
        int32_t* at = begin() + (aAt - begin());
        std::copy(at + 1, end(), at);
        --fSize;
        return at;
    }
    // Keeps the storage, as a vector's clear does.
    void clear() { fSize = 0; }

    bool operator==(const TGlyphCodePoints& aOther) const {
        return std::equal(begin(), end(), aOther.begin(), aOther.end());
    }

private:
    bool OnHeap() const { return fCapacity > 1; }
    void Reserve(uint32_t aCapacity) {
        if (aCapacity <= fCapacity) return;
        auto* items = new int32_t[aCapacity];
        std::copy(begin(), end(), items);
        if (OnHeap()) delete[] fItems.Heap;
        fItems.Heap = items;
        fCapacity = aCapacity;
    }

    union {
        int32_t Inline;
        int32_t* Heap;
    } fItems{0};
    uint32_t fSize = 0;
    // 1: the one inline item; more: the heap array.
    uint32_t fCapacity = 1;
};

class TCharacterContainer : public TBlockAllocated {
public:
    // Registers the code point in the glyph's code-point list.
    TCharacterContainer(int32_t aCodepoint, TGlyphContainer* aGlyph);
    ~TCharacterContainer();
    TCharacterContainer(const TCharacterContainer&) = delete;
    TCharacterContainer& operator=(const TCharacterContainer&) = delete;

    int64_t Codepoint() const { return fCodepoint; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    // -1 detaches the entry from its glyph.
    void ChangeCodepoint(int64_t aCodepoint);
    void MarkForDeletion() { fMarkedForDeletion = true; }

    bool IsInvalid();
    bool IsUndefined();
    bool IsNonVisualChar();
    bool MissingOutlines() { return !IsNonVisualChar(); }
    bool IsIncomplete();
    bool IsOvercomplete();

private:
    // Clearing the list empties the glyphs' lists at once and detaches the entries.
    friend class TCharacterList;
    void UpdateClassification();

    int64_t fCodepoint = -1;
    TGlyphContainer* fGlyph;
    bool fUpdateRequired = true;
    bool fIsNonVisualChar = false;
    bool fIsInvalid = false;
    bool fIsUndefined = false;
    bool fMarkedForDeletion = false;
};

// Not owning: entries collected by range queries.
// The entries of a character list; removing one frees it.
using TCharacterContainerList = std::vector<std::unique_ptr<TCharacterContainer>>;

class TCharacterRange : public std::vector<TCharacterContainer*> {
public:
    int Count() const { return int(size()); }
};

class TCharacterList {
public:
    explicit TCharacterList(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}
    ~TCharacterList();
    TCharacterList(const TCharacterList&) = delete;
    TCharacterList& operator=(const TCharacterList&) = delete;

    int Count() const { return int(fCharacterList.size()); }
    TCharacterContainer& Items(int aIndex) const;
    bool SortedByCodepoint() const { return fSortedByCodepoint; }
    // Bulk re-encoding switches sorted mode off and sorts once afterwards.
    void SetSortedByCodepoint(bool aValue) { fSortedByCodepoint = aValue; }

    void Clear();
    void Reserve(size_t aCount) { fCharacterList.reserve(aCount); }
    int Add(std::unique_ptr<TCharacterContainer> aValue);
    // Raises EArgumentOutOfRangeException for a glyph index outside the font.
    int Add(int32_t aCodepoint, int32_t aGlyphIndex);
    bool Find(int64_t aCodepoint, int& aIndex);
    void Assign(const TCharacterList& aSource);
    TCharacterContainer& First() const;
    TCharacterContainer& Last() const;
    std::unique_ptr<TCharacterContainer> Extract(TCharacterContainer* aEntry);
    void Delete(int aIndex);
    void DeleteMarkedForDeletion();
    void DeleteMarkedGlyphs();
    bool RemoveDuplicates();
    void SortByCodepoint();

private:
    TFontContainer* fFontContainer;
    TCharacterContainerList fCharacterList;
    bool fSortedByCodepoint = false;
};

// Unicode classification of a code point, whatever the font.
bool IsInvalidCodepoint(int64_t aCodepoint);
bool IsNonVisualCodepoint(int64_t aCodepoint);

} // namespace fontengine
