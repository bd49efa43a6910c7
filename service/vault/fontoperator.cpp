/*
 * Allocates and frees the raw blocks that carry font data.
 */
#include "service/vault/fontoperator.h"

#include <cstdlib>
#include <new>

namespace service {

void* AllocResourceBlock(uint32_t aSize) {
    // malloc(0) may return null; asking for one byte keeps null meaning failure.
    void* block = std::malloc(aSize == 0 ? 1 : aSize);
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeResourceBlock(void* aBlock) {
    std::free(aBlock);
}

void TResourceData::FreeBlobs() {
    FreeResourceBlock(Blob1);
    Blob1 = nullptr;
    if (Blob2) FreeResourceBlock(Blob2);
    Blob2 = nullptr;
}

} // namespace service
