// A bounded reader over bytes the reader does not own: every read is checked against the
// window, so a parser never touches memory outside the bytes it was given. Every reader of outside
// bytes (font files, executables, archives, pipe payloads, resource blocks) goes through this one
// type. It sits in the lowest layer, as the platform layer already reads font files and images.
//
// The short-read rule: a read that would pass the end of the window fails. It returns false and
// changes neither the position nor the value it was given; nothing throws, nothing reads outside
// the window. Reads at an offset (the ...At forms) never move the position. The value forms
// (U8At, U16At, U32At) follow the same rule for readers that take a missing field as a default:
// the read that fails gives the fallback. A sub-window is either wholly inside this one
// (SubWindow) or cut at its end (Window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const void* aData, size_t aSize) : fData(static_cast<const uint8_t*>(aData)), fSize(aSize) {}
    explicit TByteReader(std::string_view aBytes) : TByteReader(aBytes.data(), aBytes.size()) {}

    size_t Size() const { return fSize; }
    size_t Position() const { return fPos; }
    size_t Remaining() const { return fSize - fPos; }
    const uint8_t* Memory() const { return fData; }
    const uint8_t* Current() const { return fData + fPos; }

    bool CanRead(size_t aCount) const { return aCount <= fSize - fPos; }
    // Whether the aLength bytes from aOffset lie wholly inside the window.
    bool Contains(size_t aOffset, size_t aLength) const {
        return aOffset <= fSize && aLength <= fSize - aOffset;
    }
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
    // A 24-bit value (CFF offsets, cmap format 14 ranges).
    bool ReadU24(uint32_t& v) {
        if (!CanRead(3)) return false;
        v = uint32_t(fData[fPos]) << 16 | uint32_t(fData[fPos + 1]) << 8 | fData[fPos + 2];
        fPos += 3;
        return true;
    }

    // Little-endian values (PFM, PFB and PE data, archives).
    bool ReadU16LE(uint16_t& v) { return ReadLE(v); }
    bool ReadU32LE(uint32_t& v) { return ReadLE(v); }
    bool ReadU64LE(uint64_t& v) { return ReadLE(v); }

    // Values at an offset from the start of the window; the position stays.
    bool ReadU8At(size_t aOffset, uint8_t& v) const { return At(aOffset).ReadU8(v); }
    bool ReadU16At(size_t aOffset, uint16_t& v) const { return At(aOffset).ReadU16(v); }
    bool ReadU32At(size_t aOffset, uint32_t& v) const { return At(aOffset).ReadU32(v); }
    bool ReadU16LEAt(size_t aOffset, uint16_t& v) const { return At(aOffset).ReadU16LE(v); }
    bool ReadU32LEAt(size_t aOffset, uint32_t& v) const { return At(aOffset).ReadU32LE(v); }
    bool ReadU64LEAt(size_t aOffset, uint64_t& v) const { return At(aOffset).ReadU64LE(v); }

    // The value at an offset, or aFallback where it does not lie wholly inside the window.
    uint8_t U8At(size_t aOffset, uint8_t aFallback = 0) const {
        uint8_t v = aFallback;
        ReadU8At(aOffset, v);
        return v;
    }
    uint16_t U16At(size_t aOffset, uint16_t aFallback = 0) const {
        uint16_t v = aFallback;
        ReadU16At(aOffset, v);
        return v;
    }
    uint32_t U32At(size_t aOffset, uint32_t aFallback = 0) const {
        uint32_t v = aFallback;
        ReadU32At(aOffset, v);
        return v;
    }

    // The aLength bytes from aOffset as a reader of their own, when they lie wholly inside.
    bool SubWindow(size_t aOffset, size_t aLength, TByteReader& aOut) const {
        if (!Contains(aOffset, aLength)) return false;
        aOut = TByteReader(fData + aOffset, aLength);
        return true;
    }

    // A window of aLength bytes from aOffset, cut at the end of this reader's bytes.
    TByteReader Window(size_t aOffset, size_t aLength) const {
        if (aOffset > fSize) return TByteReader(fData + fSize, 0);
        size_t left = fSize - aOffset;
        return TByteReader(fData + aOffset, aLength < left ? aLength : left);
    }

private:
    // A reader of the whole window placed at aOffset; past the end it reads nothing.
    TByteReader At(size_t aOffset) const {
        TByteReader r(fData, fSize);
        if (!r.Seek(aOffset)) r.fPos = fSize;
        return r;
    }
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

} // namespace platform
