// Shared blocks for the many small objects one font import makes (a glyph, its layer, its
// outline...). A class that derives from TBlockAllocated takes its objects, while a
// TBlockAllocationScope lives on the thread making them, from that scope's blocks instead of one
// heap allocation each; elsewhere from the heap. Each object is still owned and deleted on its
// own, as before: a block is given back once the last object in it is deleted, on whatever
// thread, so an object may outlive the scope, its font or its neighbours.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace fontengine {

class TBlockAllocationScope {
public:
    TBlockAllocationScope();
    ~TBlockAllocationScope();
    TBlockAllocationScope(const TBlockAllocationScope&) = delete;
    TBlockAllocationScope& operator=(const TBlockAllocationScope&) = delete;

    // aSize bytes for one object from the innermost scope of this thread, else from the heap.
    // Inline: an import takes tens of thousands of small objects, most from the current block.
    static void* Allocate(std::size_t aSize) {
        TBlockAllocationScope* scope = tInnermost;
        if (!kUseBlocks || !scope) return AllocateFromHeap(aSize);
        const std::size_t size = kHeader + ((aSize + 15) & ~std::size_t(15));
        if (!scope->fBlock || std::size_t(scope->fEnd - scope->fNext) < size) return scope->Take(aSize);
        std::byte* header = scope->fNext;
        scope->fNext += size;
        *reinterpret_cast<TBlock**>(header) = scope->fBlock;
        ++scope->fTaken;
        return header + kHeader;
    }
    // Gives an object's bytes back: to the heap, or to its block, freed with its last object.
    static void Release(void* aObject) noexcept {
        if (!aObject) return;
        std::byte* header = static_cast<std::byte*>(aObject) - kHeader;
        if (TBlock* block = *reinterpret_cast<TBlock**>(header))
            Drop(block, 1);
        else
            ::operator delete(header);
    }
    // The number of blocks not given back yet, over all threads (tests).
    static long LiveBlocks() { return fLiveBlocks.load(std::memory_order_relaxed); }

private:
    // While a scope takes from a block, the block's count holds kTaking: deletes count down from
    // it, the scope counts what it takes on its own and settles once, when it leaves the block.
    static constexpr long kTaking = long(1) << 48;
    struct TBlock {
        // The objects in the block not yet deleted, plus kTaking while a scope takes from it.
        std::atomic<long> Live{kTaking};
    };
#if defined(__SANITIZE_ADDRESS__)
#define FONTENGINE_BLOCKS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FONTENGINE_BLOCKS_OFF 1
#endif
#endif
#ifdef FONTENGINE_BLOCKS_OFF
    // The address sanitizer sees the lifetime of each object only when each is its own allocation.
    static constexpr bool kUseBlocks = false;
#else
    static constexpr bool kUseBlocks = true;
#endif
    // Before each object: the block it lies in, null for a heap allocation. 16 bytes keep the
    // object aligned as the global operator new aligns.
    static constexpr std::size_t kHeader = 16;
    static void* AllocateFromHeap(std::size_t aSize);
    static inline thread_local TBlockAllocationScope* tInnermost = nullptr;
    // aCount counted off aBlock's objects; the block is freed when none is left.
    static void Drop(TBlock* aBlock, long aCount) noexcept {
        if (aBlock->Live.fetch_sub(aCount, std::memory_order_acq_rel) == aCount) FreeBlock(aBlock);
    }
    static void FreeBlock(TBlock* aBlock) noexcept;
    void* Take(std::size_t aSize);
    void LeaveBlock() noexcept;

    TBlockAllocationScope* fOuter;
    TBlock* fBlock = nullptr;
    std::byte* fNext = nullptr;
    std::byte* fEnd = nullptr;
    // The objects taken from fBlock so far.
    long fTaken = 0;
    static inline std::atomic<long> fLiveBlocks{0};
};

// The class-specific allocation of TBlockAllocationScope (placement forms stay usable).
class TBlockAllocated {
public:
    static void* operator new(std::size_t aSize) { return TBlockAllocationScope::Allocate(aSize); }
    static void operator delete(void* aObject) noexcept { TBlockAllocationScope::Release(aObject); }
    static void* operator new(std::size_t, void* aPlace) noexcept { return aPlace; }
    static void operator delete(void*, void*) noexcept {}
};

// The same for the storage of a container of such objects (a glyph's list of layers...).
template <class T> struct TBlockAllocator {
    using value_type = T;
    TBlockAllocator() = default;
    template <class U> TBlockAllocator(const TBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t aCount) {
        if (aCount > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(TBlockAllocationScope::Allocate(aCount * sizeof(T)));
    }
    void deallocate(T* aItems, std::size_t) noexcept { TBlockAllocationScope::Release(aItems); }
    template <class U> bool operator==(const TBlockAllocator<U>&) const noexcept { return true; }
};

} // namespace fontengine
