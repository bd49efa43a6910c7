// A bounded reader over bytes the reader does not own: every read is checked against the
// window, so a parser never touches memory outside the file it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace service {

class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const void* aData, size_t aSize) : fData(static_cast<const uint8_t*>(aData)), fSize(aSize) {}

    size_t Size() const { return fSize; }
    size_t Position() const { return fPos; }
    size_t Remaining() const { return fSize - fPos; }
    const uint8_t* Memory() const { return fData; }
    const uint8_t* Current() const { return fData + fPos; }

    bool CanRead(size_t aCount) const { return aCount <= fSize - fPos; }
    // Positions at or before the end are valid; the end itself is a valid position.
    bool Seek(size_t aPos) {
        if (aPos > fSize) return false;
        fPos = aPos;
        return true;
    }
    bool Skip(size_t aCount) {
        if (!CanRead(aCount)) return false;
        fPos += aCount;
        return true;
    }
    bool Read(void* aBuffer, size_t aCount) {
        if (!CanRead(aCount)) return false;
        if (aCount) std::memcpy(aBuffer, fData + fPos, aCount);
        fPos += aCount;
        return true;
    }

    // Big-endian values, as sfnt data stores them.
    bool ReadU8(uint8_t& v) { return ReadBE(v); }
    bool ReadU16(uint16_t& v) { return ReadBE(v); }
    bool ReadS16(int16_t& v) {
        uint16_t u;
        if (!ReadBE(u)) return false;
        v = int16_t(u);
        return true;
    }
    bool ReadU32(uint32_t& v) { return ReadBE(v); }
    bool ReadS32(int32_t& v) {
        uint32_t u;
        if (!ReadBE(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool ReadU64(uint64_t& v) { return ReadBE(v); }

    // Little-endian values (PFM and PFB data).
    bool ReadU16LE(uint16_t& v) { return ReadLE(v); }
    bool ReadU32LE(uint32_t& v) { return ReadLE(v); }

    // A window of aLength bytes from aOffset, cut at the end of this reader's bytes.
    TByteReader Window(size_t aOffset, size_t aLength) const {
        if (aOffset > fSize) return TByteReader(fData + fSize, 0);
        size_t left = fSize - aOffset;
        return TByteReader(fData + aOffset, aLength < left ? aLength : left);
    }

private:
    template <class T> bool ReadBE(T& v) {
        if (!CanRead(sizeof(T))) return false;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            r = T((uint64_t(r) << 8) | fData[fPos + i]);
        v = r;
        fPos += sizeof(T);
        return true;
    }
    template <class T> bool ReadLE(T& v) {
        if (!CanRead(sizeof(T))) return false;
        uint64_t r = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            r |= uint64_t(fData[fPos + i]) << (8 * i);
        v = T(r);
        fPos += sizeof(T);
        return true;
    }

    const uint8_t* fData = nullptr;
    size_t fSize = 0;
    size_t fPos = 0;
};

} // namespace service
