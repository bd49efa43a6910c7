#include "foundation/byteswapping.h"

#include "foundation/exceptions.h"

#include <algorithm>

namespace foundation {

namespace {
void SwapUnits(void* aBuffer, size_t aByteCount, size_t aUnit) {
    if (aByteCount % aUnit != 0) throw Exception("Invalid swap count");
    auto* p = static_cast<uint8_t*>(aBuffer);
    for (size_t i = 0; i < aByteCount; i += aUnit)
        std::reverse(p + i, p + i + aUnit);
}
} // namespace

void ByteSwapWords(void* aBuffer, size_t aByteCount) {
    SwapUnits(aBuffer, aByteCount, 2);
}
void ByteSwapLongs(void* aBuffer, size_t aByteCount) {
    SwapUnits(aBuffer, aByteCount, 4);
}
void ByteSwapQuads(void* aBuffer, size_t aByteCount) {
    SwapUnits(aBuffer, aByteCount, 8);
}

} // namespace foundation
