// Byte-order swapping for the big-endian tables of font files.
#pragma once

#include "foundation/exceptions.h"

#include <cstddef>
#include <cstdint>

namespace foundation {

constexpr uint32_t ByteSwap32(uint32_t aValue) {
    return __builtin_bswap32(aValue);
}
inline void ByteSwapWord(uint16_t& aValue) {
    aValue = __builtin_bswap16(aValue);
}
inline void ByteSwapLong(uint32_t& aValue) {
    aValue = __builtin_bswap32(aValue);
}
inline void ByteSwapQuad(uint64_t& aValue) {
    aValue = __builtin_bswap64(aValue);
}

// Reverse the bytes of each consecutive 2-, 4- or 8-byte unit of the buffer. A count that is not
// a multiple of the unit raises Exception "Invalid swap count" and changes nothing.
void ByteSwapWords(void* aBuffer, size_t aByteCount);
void ByteSwapLongs(void* aBuffer, size_t aByteCount);
void ByteSwapQuads(void* aBuffer, size_t aByteCount);

} // namespace foundation
