// The point store of one contour: the subset of std::vector a contour uses. Its places may be
// lent by the memory block the contour itself lives in, so that a loaded outline's contours and
// their points lie one after another; a contour that grows past the lent places moves its points
// to a block of their own on the heap, and the lent places stay unused until the contour goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace fontengine {

// Iterators are pointers and, as with a vector, change when points are added, inserted or removed.
// The store is never copied or moved.
template <class T> class TContourPointStore {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    TContourPointStore() = default;
    TContourPointStore(const TContourPointStore&) = delete;
    TContourPointStore& operator=(const TContourPointStore&) = delete;
    ~TContourPointStore() { Release(); }

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    size_t capacity() const { return fCapacity; }
    // Whether the points use places lent by the owner's block rather than a heap block.
    bool IsLent() const { return fLent; }
    T* data() { return fData; }
    const T* data() const { return fData; }
    iterator begin() { return fData; }
    iterator end() { return fData + fSize; }
    const_iterator begin() const { return fData; }
    const_iterator end() const { return fData + fSize; }
    T& operator[](size_t aIndex) { return fData[aIndex]; }
    const T& operator[](size_t aIndex) const { return fData[aIndex]; }
    T& back() { return fData[fSize - 1]; }
    const T& back() const { return fData[fSize - 1]; }

    // Takes aCapacity places the owner's block lends for as long as the owner lives; only an
    // empty store without places of its own can take them.
    void Lend(T* aPlaces, uint32_t aCapacity) {
        if (fSize != 0 || fCapacity != 0) throw std::logic_error("Places lent to a store in use");
        fData = aPlaces;
        fCapacity = aCapacity;
        fLent = true;
    }

    // Keeps the places, like a vector.
    void clear() { fSize = 0; }
    // Exactly aCapacity places: a loader that knows its count allocates once.
    void reserve(size_t aCapacity) {
        if (aCapacity > fCapacity) Reallocate(aCapacity);
    }
    void push_back(const T& aValue) { emplace_back(aValue); }
    template <class... A> T& emplace_back(A&&... aArgs) {
        // Built before a growth, so that a value read from this store survives the move.
        const T value(std::forward<A>(aArgs)...);
        if (fSize == fCapacity) Grow(size_t(fSize) + 1);
        T* slot = ::new (static_cast<void*>(fData + fSize)) T(value);
        ++fSize;
        return *slot;
    }
    iterator insert(const_iterator aPosition, const T& aValue) {
        const size_t at = size_t(aPosition - fData);
        const T value = aValue;
        if (fSize == fCapacity) Grow(size_t(fSize) + 1);
        std::memmove(static_cast<void*>(fData + at + 1), fData + at, (fSize - at) * sizeof(T));
        ::new (static_cast<void*>(fData + at)) T(value);
        ++fSize;
        return fData + at;
    }
    // The range may lie in another store or in this one.
    iterator insert(const_iterator aPosition, const_iterator aFirst, const_iterator aLast) {
        const size_t at = size_t(aPosition - fData), count = size_t(aLast - aFirst);
        if (count == 0) return fData + at;
        const std::less<const T*> before;
        if (!before(aFirst, fData) && before(aFirst, fData + fCapacity)) {
            const std::unique_ptr<T[]> copy(new T[count]);
            std::memcpy(static_cast<void*>(copy.get()), aFirst, count * sizeof(T));
            return InsertCopy(at, copy.get(), count);
        }
        return InsertCopy(at, aFirst, count);
    }
    iterator erase(const_iterator aPosition) { return erase(aPosition, aPosition + 1); }
    iterator erase(const_iterator aFirst, const_iterator aLast) {
        const size_t at = size_t(aFirst - fData), count = size_t(aLast - aFirst);
        std::memmove(static_cast<void*>(fData + at), fData + at + count, (fSize - at - count) * sizeof(T));
        fSize -= uint32_t(count);
        return fData + at;
    }
    void resize(size_t aSize) {
        if (aSize > fCapacity) Grow(aSize);
        for (size_t i = fSize; i < aSize; ++i)
            ::new (static_cast<void*>(fData + i)) T();
        fSize = uint32_t(aSize);
    }

private:
    iterator InsertCopy(size_t aAt, const T* aSource, size_t aCount) {
        if (fSize + aCount > fCapacity) Grow(fSize + aCount);
        std::memmove(static_cast<void*>(fData + aAt + aCount), fData + aAt, (fSize - aAt) * sizeof(T));
        std::memcpy(static_cast<void*>(fData + aAt), aSource, aCount * sizeof(T));
        fSize += uint32_t(aCount);
        return fData + aAt;
    }
    void Grow(size_t aAtLeast) { Reallocate(std::max(aAtLeast, size_t(fCapacity) * 2)); }
    void Reallocate(size_t aCapacity) {
        if (aCapacity > UINT32_MAX) throw std::length_error("Too many points in a contour");
        T* block = std::allocator<T>().allocate(aCapacity);
        if (fSize != 0) std::memcpy(static_cast<void*>(block), fData, fSize * sizeof(T));
        Release();
        fData = block;
        fCapacity = uint32_t(aCapacity);
        fLent = false;
    }
    void Release() {
        if (!fLent && fData) std::allocator<T>().deallocate(fData, fCapacity);
    }

    T* fData = nullptr;
    uint32_t fSize = 0;
    uint32_t fCapacity = 0;
    bool fLent = false;
};

} // namespace fontengine
