// Checked readers for the model's own project, undo and copy streams. These streams come from
// outside (files, the clipboard), so every field, count and length is measured against the
// bytes that are there before it is read or anything is allocated for it; a stream that ends
// early or claims more than it holds raises FontException instead of reading zeros.
#pragma once

#include "fontengine/base/streamhelpers.h"

#include <string>

namespace fontengine::streamcheck {

[[noreturn]] inline void Short() {
    RaiseFontException("The stream ends before its data does");
}
// aCount items of aItemSize bytes remain.
inline void Need(TStream& aStream, int64_t aCount, int64_t aItemSize = 1) {
    if (!HasBytes(aStream, aCount, aItemSize)) Short();
}
inline uint8_t Byte(TStream& aStream) {
    Need(aStream, 1);
    return ReadByte(aStream);
}
inline bool Boolean(TStream& aStream) {
    return Byte(aStream) != 0;
}
inline int32_t Int32(TStream& aStream) {
    Need(aStream, 4);
    return ReadInteger(aStream);
}
inline uint16_t Word(TStream& aStream) {
    Need(aStream, 2);
    return ReadWord(aStream);
}
inline uint32_t Cardinal(TStream& aStream) {
    Need(aStream, 4);
    return ReadCardinal(aStream);
}
inline int64_t Int64(TStream& aStream) {
    Need(aStream, 8);
    return ReadInt64(aStream);
}
inline int16_t Int16BE(TStream& aStream) {
    Need(aStream, 2);
    return ReadInt16BE(aStream);
}
inline uint16_t UInt16BE(TStream& aStream) {
    Need(aStream, 2);
    return ReadUInt16BE(aStream);
}
inline int32_t Int32BE(TStream& aStream) {
    Need(aStream, 4);
    return ReadInt32BE(aStream);
}
inline uint32_t UInt32BE(TStream& aStream) {
    Need(aStream, 4);
    return ReadUInt32BE(aStream);
}
inline float Single(TStream& aStream) {
    Need(aStream, 4);
    return ReadSingle(aStream);
}
inline double Double(TStream& aStream) {
    Need(aStream, 8);
    return ReadDouble(aStream);
}
inline TDoubleRect Rect(TStream& aStream) {
    Need(aStream, 32);
    return ReadDoubleRect(aStream);
}
// A native count of UTF-16 code units, then the units; a negative count reads as empty.
inline std::u16string UnicodeString(TStream& aStream) {
    const int32_t count = Int32(aStream);
    if (count <= 0) return {};
    Need(aStream, count, 2);
    std::u16string text(size_t(count), u'\0');
    aStream.ReadBuffer(text.data(), int64_t(count) * 2);
    return text;
}
// A big-endian byte count, then big-endian UTF-16 code units.
inline std::u16string UTF16BEStringWithLength(TStream& aStream) {
    const uint16_t bytes = UInt16BE(aStream);
    Need(aStream, bytes);
    return ReadUTF16BEString(aStream, bytes);
}
// A big-endian byte count, then the bytes.
inline void SizedStream(TStream& aStream, TMemoryStream& aTarget) {
    const uint32_t count = UInt32BE(aStream);
    Need(aStream, count);
    aTarget.Clear();
    if (count > 0) aTarget.CopyFrom(aStream, count);
    aTarget.SetPosition(0);
}
// aCount raw bytes.
inline std::string Bytes(TStream& aStream, int64_t aCount) {
    Need(aStream, aCount);
    return aStream.ReadBytes(aCount);
}
// Moves to aPosition, which must lie inside the stream.
inline void SeekTo(TStream& aStream, int64_t aPosition) {
    if (aPosition < 0 || aPosition > aStream.Size())
        RaiseFontException("A stream offset points outside the stream");
    aStream.SetPosition(aPosition);
}

// A window onto a stream through which a read cut short raises FontException: the plain helpers
// read zeros past the end, and through this window a truncated stream is never taken for a
// shorter one.
class TCheckedReadStream final : public foundation::TStream {
public:
    explicit TCheckedReadStream(foundation::TStream& aInner) : fInner(aInner) {}
    int64_t Read(void* aBuffer, int64_t aCount) override {
        const int64_t read = fInner.Read(aBuffer, aCount);
        if (read < aCount) Short();
        return read;
    }
    int64_t Write(const void*, int64_t) override { RaiseFontException("The stream is read only"); }
    int64_t Seek(int64_t aOffset, foundation::TSeekOrigin aOrigin) override {
        return fInner.Seek(aOffset, aOrigin);
    }
    int64_t GetSize() override { return fInner.GetSize(); }

private:
    foundation::TStream& fInner;
};

} // namespace fontengine::streamcheck
