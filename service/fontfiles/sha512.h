// SHA-512 content hash of a font file.
#pragma once

#include <cstddef>
#include <string>

namespace service {

class TSHA512Hash {
public:
    // The 64 digest bytes in digest order, one UTF-16 unit per byte (not hexadecimal text).
    static std::u16string HashBin(const void* aData, size_t aSize);
};

} // namespace service
