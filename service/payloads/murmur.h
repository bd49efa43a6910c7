// MurmurHash2A, the incremental variant of MurmurHash2, over little-endian blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace service {

class TMurmurHash2 {
public:
    // The seed the indexer uses: the letters "FONT".
    static constexpr uint32_t FontSeed = 0x464F4E54;
    static uint32_t Hash(const void* aData, size_t aSize, uint32_t aSeed);
    static uint32_t HashString(std::u16string_view aString, uint32_t aSeed);
};

} // namespace service
