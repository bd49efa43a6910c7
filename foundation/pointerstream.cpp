#include "foundation/pointerstream.h"

#include <algorithm>
#include <cstring>

namespace foundation {

TPointerStream::TPointerStream(const void* aMemory, uint32_t aSize)
    : fMemory(static_cast<const uint8_t*>(aMemory)), fSize(aSize) {
    if (!aMemory) Raise("Trying to create a pointerstream on a nil pointer");
}

uint32_t TPointerStream::Peek(void* aBuffer, uint32_t aSize) {
    uint32_t count = uint32_t(std::min<int64_t>(aSize, int64_t(fSize) - fPosition));
    if (count > 0) std::memcpy(aBuffer, fMemory + fPosition, count);
    return count;
}

uint32_t TPointerStream::Read(void* aBuffer, uint32_t aSize) {
    uint32_t count = Peek(aBuffer, aSize);
    fPosition += count;
    return count;
}

bool TPointerStream::TryPeek(void* aBuffer, uint32_t aSize) {
    if (!TestSize(aSize)) return false;
    if (aSize > 0) std::memcpy(aBuffer, fMemory + fPosition, aSize);
    return true;
}

bool TPointerStream::TryRead(void* aBuffer, uint32_t aSize) {
    if (!TryPeek(aBuffer, aSize)) return false;
    fPosition += aSize;
    return true;
}

// A stored byte other than 0 or 1 must not land in a bool as is.
bool TPointerStream::ReadBool(bool& aValue) {
    uint8_t b;
    if (!TryRead(&b, 1)) return false;
    aValue = b != 0;
    return true;
}

bool TPointerStream::PeekBool(bool& aValue) {
    uint8_t b;
    if (!TryPeek(&b, 1)) return false;
    aValue = b != 0;
    return true;
}

bool TPointerStream::ReadAnsiString(std::string& aAnsiString, uint32_t aLength) {
    // The length is checked before the string is sized, so a hostile length cannot allocate.
    if (!TestSize(aLength)) {
        aAnsiString.clear();
        return false;
    }
    aAnsiString.resize(aLength);
    return TryRead(aAnsiString.data(), aLength);
}

bool TPointerStream::ReadWideString(std::u16string& aWideString, uint32_t aLength) {
    if (!TestSize(int64_t(aLength) * 2)) {
        aWideString.clear();
        return false;
    }
    aWideString.resize(aLength);
    uint32_t bytes = aLength * 2;
    const uint8_t* p = fMemory + fPosition;
    for (uint32_t i = 0; i < aLength; ++i)
        aWideString[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    fPosition += bytes;
    return true;
}

bool TPointerStream::Target(int64_t aOffset, int aOrigin, int64_t& aTarget) const {
    switch (aOrigin) {
    case 0:
        aTarget = aOffset;
        break;
    case 1:
        aTarget = fPosition + aOffset;
        break;
    case 2:
        aTarget = int64_t(fSize) + aOffset;
        break;
    default:
        throw Exception("Murphy says: Unknown seek origin ?!");
    }
    return aTarget >= 0 && aTarget <= int64_t(fSize);
}

int32_t TPointerStream::Seek(int64_t aOffset, int aOrigin) {
    int64_t target;
    if (Target(aOffset, aOrigin, target)) fPosition = target;
    return int32_t(uint32_t(fPosition));
}

bool TPointerStream::TrySeek(int64_t aOffset, int aOrigin) {
    int64_t target;
    if (!Target(aOffset, aOrigin, target)) return false;
    fPosition = target;
    return true;
}

} // namespace foundation
