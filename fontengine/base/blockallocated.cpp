/*
 * Holds the less frequent paths of the block allocator: opening a block, leaving it, and the heap
 * fallback. Scopes on a thread form a stack through fOuter, so they must end in reverse order on
 * the thread that made them.
 */
#include "fontengine/base/blockallocated.h"

#include <algorithm>
#include <new>

namespace fontengine {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

constexpr std::size_t RoundUp(std::size_t aSize) {
    return (aSize + 15) & ~std::size_t(15);
}

constexpr std::size_t kBlockHeader = RoundUp(sizeof(std::atomic<long>));

} // namespace

TBlockAllocationScope::TBlockAllocationScope() : fOuter(tInnermost) {
    tInnermost = this;
}

TBlockAllocationScope::~TBlockAllocationScope() {
    LeaveBlock();
    tInnermost = fOuter;
}

void* TBlockAllocationScope::AllocateFromHeap(std::size_t aSize) {
    auto* header = static_cast<std::byte*>(::operator new(aSize + kHeader));
    *reinterpret_cast<TBlock**>(header) = nullptr;
    return header + kHeader;
}

void TBlockAllocationScope::FreeBlock(TBlock* aBlock) noexcept {
    aBlock->~TBlock();
    ::operator delete(aBlock);
    fLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

void* TBlockAllocationScope::Take(std::size_t aSize) {
    const std::size_t size = kHeader + RoundUp(aSize);
    if (!fBlock || std::size_t(fEnd - fNext) < size) {
        LeaveBlock();
        // An object too large for the usual block gets one of its own size: 100000 bytes need
        // 100016 with their header, more than 64 KiB.
        const std::size_t bytes = std::max(kBlockSize, kBlockHeader + size);
        auto* raw = static_cast<std::byte*>(::operator new(bytes));
        fBlock = new (raw) TBlock;
        fLiveBlocks.fetch_add(1, std::memory_order_relaxed);
        fNext = raw + kBlockHeader;
        fEnd = raw + bytes;
    }
    std::byte* header = fNext;
    fNext += size;
    *reinterpret_cast<TBlock**>(header) = fBlock;
    ++fTaken;
    return header + kHeader;
}

void TBlockAllocationScope::LeaveBlock() noexcept {
    if (!fBlock) return;
    TBlock* block = fBlock;
    const long taken = fTaken;
    fBlock = nullptr;
    fNext = fEnd = nullptr;
    fTaken = 0;
    // With three objects taken and one deleted, Live is kTaking - 1 and becomes 2 here. Had all
    // three been deleted, it would reach 0 and the block would be freed now.
    Drop(block, kTaking - taken);
}

} // namespace fontengine
