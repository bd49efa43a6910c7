// Byte-order reversal of values and buffers in place, for the readers that take big-endian data in
// bulk. The buffer forms are the foundation's; the value forms the engine adds are here.
#pragma once

#include "foundation/byteswapping.h"

#include <cstdint>

namespace fontengine {

using foundation::ByteSwap32;
using foundation::ByteSwapLong;
using foundation::ByteSwapLongs;
using foundation::ByteSwapWord;
using foundation::ByteSwapWords;

constexpr uint16_t SwapEndian16(uint16_t aValue) {
    return __builtin_bswap16(aValue);
}
constexpr uint32_t SwapEndian32(uint32_t aValue) {
    return __builtin_bswap32(aValue);
}
constexpr uint64_t SwapEndian64(uint64_t aValue) {
    return __builtin_bswap64(aValue);
}
// The four 16-bit words in reverse order, the bytes inside each word unchanged.
constexpr uint64_t ReverseWords64(uint64_t aValue) {
    return (aValue & 0xFFFF) << 48 | (aValue >> 16 & 0xFFFF) << 32 | (aValue >> 32 & 0xFFFF) << 16 |
           aValue >> 48;
}

} // namespace fontengine
