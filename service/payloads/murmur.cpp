/*
 * Computes a 32-bit hash by mixing four-byte blocks, then the up to three bytes left over, then
 * the length into a running state. Strings go in as UTF-16 bytes, low byte first, so the result
 * does not depend on the platform's byte order.
 */
#include "service/payloads/murmur.h"

#include <string>

namespace service {

namespace {
constexpr uint32_t m = 0x5BD1E995;
constexpr int r = 24;

inline void Mix(uint32_t& h, uint32_t k) {
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
}
} // namespace

uint32_t TMurmurHash2::Hash(const void* aData, size_t aSize, uint32_t aSeed) {
    const uint8_t* p = static_cast<const uint8_t*>(aData);
    uint32_t h = aSeed;
    size_t n = aSize;
    while (n >= 4) {
        Mix(h, uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
        p += 4;
        n -= 4;
    }
    uint32_t t = 0;
    for (size_t i = 0; i < n; ++i)
        t |= uint32_t(p[i]) << (8 * i);
    // This step runs even when no bytes are left over and t is 0; six bytes give one block, a
    // two-byte tail and the length 6.
    Mix(h, t);
    Mix(h, uint32_t(aSize));
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t TMurmurHash2::HashString(std::u16string_view aString, uint32_t aSeed) {
    std::string bytes;
    bytes.reserve(aString.size() * 2);
    for (char16_t c : aString) {
        bytes += char(uint8_t(c));
        bytes += char(uint8_t(c >> 8));
    }
    return Hash(bytes.data(), bytes.size(), aSeed);
}

} // namespace service
