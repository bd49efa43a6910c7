// A growing array of plain values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation {

// Trivially copyable elements in one block grown by realloc, left uninitialised where it grows: the
// allocator grows a large block by remapping its pages, so a set that grows part by part as a view
// comes is neither copied nor held twice while it grows, and the pages it never reaches are never
// touched.
template <class T> class TPodBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TPodBuffer() = default;
    TPodBuffer(const TPodBuffer&) = delete;
    TPodBuffer& operator=(const TPodBuffer&) = delete;
    TPodBuffer(TPodBuffer&& aOther) noexcept
        : fData(std::exchange(aOther.fData, nullptr)), fSize(std::exchange(aOther.fSize, 0)),
          fCapacity(std::exchange(aOther.fCapacity, 0)) {}
    TPodBuffer& operator=(TPodBuffer&& aOther) noexcept {
        if (this != &aOther) {
            std::free(fData);
            fData = std::exchange(aOther.fData, nullptr);
            fSize = std::exchange(aOther.fSize, 0);
            fCapacity = std::exchange(aOther.fCapacity, 0);
        }
        return *this;
    }
    ~TPodBuffer() { std::free(fData); }

    size_t size() const { return fSize; }
    size_t capacity() const { return fCapacity; }
    bool empty() const { return fSize == 0; }
    T* data() { return fData; }
    const T* data() const { return fData; }
    T& operator[](size_t aIndex) { return fData[aIndex]; }
    const T& operator[](size_t aIndex) const { return fData[aIndex]; }
    const T* begin() const { return fData; }
    const T* end() const { return fData + fSize; }
    T& back() { return fData[fSize - 1]; }
    const T& back() const { return fData[fSize - 1]; }
    void reserve(size_t aCount) {
        if (aCount > fCapacity) Grow(aCount);
    }
    // New elements are not initialised.
    void resize(size_t aCount) {
        reserve(aCount);
        fSize = aCount;
    }
    void push_back(const T& aValue) {
        if (fSize == fCapacity) Grow(std::max<size_t>(fCapacity * 2, 16));
        fData[fSize++] = aValue;
    }
    template <class... TArgs> void emplace_back(TArgs&&... aArgs) {
        push_back(T(std::forward<TArgs>(aArgs)...));
    }
    // Appends aCount elements; false, with nothing appended, when no memory could be had.
    bool TryAppend(const T* aValues, size_t aCount) {
        if (aCount == 0) return true;
        if (aCount > SIZE_MAX / sizeof(T) - fSize) return false;
        if (aCount > fCapacity - fSize) {
            try {
                Grow(std::max(fSize + aCount, fCapacity * 2));
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        std::memcpy(fData + fSize, aValues, aCount * sizeof(T));
        fSize += aCount;
        return true;
    }
    void clear() { fSize = 0; }
    // Hands back what lies past the end.
    void shrink_to_fit() {
        if (fSize == fCapacity) return;
        if (fSize == 0) {
            *this = {};
            return;
        }
        if (T* kept = static_cast<T*>(std::realloc(fData, fSize * sizeof(T)))) {
            fData = kept;
            fCapacity = fSize;
        }
    }

private:
    void Grow(size_t aCount) {
        const size_t capacity = std::max(aCount, fCapacity + fCapacity / 2);
        if (capacity > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        T* grown = static_cast<T*>(std::realloc(fData, capacity * sizeof(T)));
        if (!grown) throw std::bad_alloc();
        fData = grown;
        fCapacity = capacity;
    }

    T* fData = nullptr;
    size_t fSize = 0, fCapacity = 0;
};

} // namespace foundation
