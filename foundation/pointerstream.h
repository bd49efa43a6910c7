// A cursor over a block of memory that the caller owns, with typed reads that report a short
// block by their result instead of raising.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>

namespace foundation {

FOUNDATION_EXCEPTION(EPointerStreamException, Exception);

class TPointerStream : public TObjectEx {
public:
    // Raises EPointerStreamException when aMemory is null.
    TPointerStream(const void* aMemory, uint32_t aSize);
    FOUNDATION_CLASS(TPointerStream, EPointerStreamException);

    // Copy up to aSize bytes (fewer at the end) and return how many.
    uint32_t Read(void* aBuffer, uint32_t aSize);
    uint32_t Peek(void* aBuffer, uint32_t aSize);
    // All aSize bytes or nothing.
    bool TryRead(void* aBuffer, uint32_t aSize);
    bool TryPeek(void* aBuffer, uint32_t aSize);

    bool ReadBool(bool& aValue);
    bool ReadByte(uint8_t& aValue) { return TryRead(&aValue, 1); }
    bool ReadShortInt(int8_t& aValue) { return TryRead(&aValue, 1); }
    bool ReadWord(uint16_t& aValue) { return TryRead(&aValue, 2); }
    bool ReadSmallInt(int16_t& aValue) { return TryRead(&aValue, 2); }
    bool ReadCardinal(uint32_t& aValue) { return TryRead(&aValue, 4); }
    bool ReadInteger(int32_t& aValue) { return TryRead(&aValue, 4); }
    bool ReadInt64(int64_t& aValue) { return TryRead(&aValue, 8); }
    bool ReadUInt64(uint64_t& aValue) { return TryRead(&aValue, 8); }

    bool PeekBool(bool& aValue);
    bool PeekByte(uint8_t& aValue) { return TryPeek(&aValue, 1); }
    bool PeekShortInt(int8_t& aValue) { return TryPeek(&aValue, 1); }
    bool PeekWord(uint16_t& aValue) { return TryPeek(&aValue, 2); }
    bool PeekSmallInt(int16_t& aValue) { return TryPeek(&aValue, 2); }
    bool PeekCardinal(uint32_t& aValue) { return TryPeek(&aValue, 4); }
    bool PeekInteger(int32_t& aValue) { return TryPeek(&aValue, 4); }
    bool PeekInt64(int64_t& aValue) { return TryPeek(&aValue, 8); }
    bool PeekUInt64(uint64_t& aValue) { return TryPeek(&aValue, 8); }

    // aLength bytes as they stand (no code-page conversion). On false nothing is read and the
    // string is empty: it is never sized from a length the block cannot hold.
    bool ReadAnsiString(std::string& aAnsiString, uint32_t aLength);
    // aLength UTF-16 code units (2 x aLength bytes, little-endian).
    bool ReadWideString(std::u16string& aWideString, uint32_t aLength);
    // Never read anything.
    bool PeekAnsiString(std::string&, uint32_t) { return false; }
    bool PeekWideString(std::u16string&, uint32_t) { return false; }

    // aOrigin 0 from the start, 1 from the position, 2 from the end; a target outside 0 to the
    // size leaves the position unchanged. Returns the position's low 32 bits.
    int32_t Seek(int64_t aOffset, int aOrigin);
    bool TrySeek(int64_t aOffset, int aOrigin);
    void Rewind() { Seek(0, 0); }
    int64_t Position() const { return fPosition; }
    void SetPosition(int64_t aValue) { Seek(aValue, 0); }
    uint32_t Size() const { return fSize; }
    const uint8_t* Memory() const { return fMemory; }
    // At least aSize bytes remain after the position.
    bool TestSize(int64_t aSize) const { return aSize <= int64_t(fSize) - fPosition; }

private:
    bool Target(int64_t aOffset, int aOrigin, int64_t& aTarget) const;

    const uint8_t* fMemory;
    uint32_t fSize;
    int64_t fPosition = 0;
};

} // namespace foundation
