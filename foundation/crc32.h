// The standard CRC-32 (reflected 0xEDB88320, as in ZIP) of bytes and of names.
#pragma once

#include <cstdint>
#include <string_view>

namespace foundation {

class TCRC32Hash {
public:
    static uint32_t HashValue(const void* aBuffer, size_t aSize);
    // Over the text's UTF-16LE code units, 2 bytes each, no terminator; the empty text gives 0.
    static uint32_t HashString(std::string_view aText);
    // The same, as the catalogue stores and looks up its name signatures: a signed 32-bit number.
    static int32_t SignedHashString(std::string_view aText) { return int32_t(HashString(aText)); }
};

} // namespace foundation
