/*
 * Computes a CRC-32 with zlib, over raw bytes or over a text first converted to UTF-16LE.
 */
#include "foundation/crc32.h"

#include "foundation/strings.h"

#include <zlib.h>

namespace foundation {

uint32_t TCRC32Hash::HashValue(const void* aBuffer, size_t aSize) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(aBuffer);
    // zlib takes a 32-bit count; feed larger buffers in slices.
    while (aSize > 0) {
        // A slice is at most 1 GiB, and crc carries over: 2.5 GiB goes in as 1, 1 and 0.5.
        uInt part = aSize > 0x40000000 ? 0x40000000 : uInt(aSize);
        crc = crc32(crc, p, part);
        p += part;
        aSize -= part;
    }
    return uint32_t(crc);
}

uint32_t TCRC32Hash::HashString(std::string_view aText) {
    std::string bytes = Utf8ToUtf16LEBytes(aText);
    return HashValue(bytes.data(), bytes.size());
}

} // namespace foundation
