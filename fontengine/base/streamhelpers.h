// The free functions through which every sfnt table of the engine moves its fields: big-endian
// integers, fixed-point values, tags, dates and strings of font data, the native little-endian
// values of the model's own project and undo streams, and a few table helpers.
//
// A fixed-width reader at the end of the stream fills the missing bytes with zeros; table readers
// bound their counts with Remaining() before they read or allocate.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

using foundation::TMemoryStream;
using foundation::TStream;

// Bytes left between the position and the end.
int64_t Remaining(TStream& aStream);
inline int64_t MemorySize(const TMemoryStream& aStream) {
    return const_cast<TMemoryStream&>(aStream).GetSize();
}
// Whether aCount items of aItemSize bytes remain.
bool HasBytes(TStream& aStream, int64_t aCount, int64_t aItemSize = 1);

// A block of big-endian data read from a stream in one piece, for tables of many small records;
// it holds at most the bytes the stream has, and reads beyond them give zero.
class TBigEndianBlock {
public:
    TBigEndianBlock(TStream& aStream, int64_t aCount);
    size_t Size() const { return fSize; }
    uint8_t Byte(size_t aAt) const { return aAt < fSize ? fData[aAt] : 0; }
    // One bounds check for a whole field inside the block; a field that runs past it reads zeros there.
    uint16_t UInt16(size_t aAt) const {
        if (aAt < fSize && fSize - aAt >= 2) [[likely]]
            return uint16_t(fData[aAt] << 8 | fData[aAt + 1]);
        return uint16_t(Byte(aAt) << 8 | Byte(aAt + 1));
    }
    int16_t Int16(size_t aAt) const { return int16_t(UInt16(aAt)); }
    uint32_t UInt32(size_t aAt) const {
        if (aAt < fSize && fSize - aAt >= 4) [[likely]]
            return uint32_t(fData[aAt]) << 24 | uint32_t(fData[aAt + 1]) << 16 | uint32_t(fData[aAt + 2]) << 8 |
                   fData[aAt + 3];
        return UInt32PastEnd(aAt);
    }
    // Up to aCount bytes from aAt, fewer at the end.
    std::string_view Bytes(size_t aAt, size_t aCount) const;

private:
    uint32_t UInt32PastEnd(size_t aAt) const;
    // A memory stream lends its bytes; any other stream's are copied.
    std::vector<uint8_t> fCopy;
    const uint8_t* fData = nullptr;
    size_t fSize = 0;
};

// Big-endian data gathered in memory and written to a stream in one piece, for tables of many
// small records: a write per field costs far more than the field.
class TBigEndianWriter {
public:
    explicit TBigEndianWriter(size_t aReserve = 0) { fData.reserve(aReserve); }
    void UInt16(uint32_t aValue) {
        fData.push_back(uint8_t(aValue >> 8));
        fData.push_back(uint8_t(aValue));
    }
    void Int16(int32_t aValue) { UInt16(uint32_t(aValue)); }
    void UInt32(uint32_t aValue) {
        UInt16(aValue >> 16);
        UInt16(aValue);
    }
    void WriteTo(TStream& aStream) const {
        if (!fData.empty()) aStream.WriteBuffer(fData.data(), int64_t(fData.size()));
    }

private:
    std::vector<uint8_t> fData;
};

// ---- Big-endian integers -----------------------------------------------------------------------

uint8_t ReadByte(TStream& aStream);
void WriteByte(TStream& aStream, uint32_t aValue);
int8_t ReadInt8(TStream& aStream);
void WriteInt8(TStream& aStream, int32_t aValue);
void WriteShortInt(TStream& aStream, int32_t aValue);
int16_t ReadInt16BE(TStream& aStream);
void WriteInt16BE(TStream& aStream, int32_t aValue);
inline int16_t ReadFWord(TStream& aStream) {
    return ReadInt16BE(aStream);
}
inline void WriteFWord(TStream& aStream, int32_t aValue) {
    WriteInt16BE(aStream, aValue);
}
uint16_t ReadUInt16BE(TStream& aStream);
void WriteUInt16BE(TStream& aStream, uint32_t aValue);
inline uint16_t ReadUFWord(TStream& aStream) {
    return ReadUInt16BE(aStream);
}
inline void WriteUFWord(TStream& aStream, uint32_t aValue) {
    WriteUInt16BE(aStream, aValue);
}
uint32_t ReadUInt24BE(TStream& aStream);
void WriteUInt24BE(TStream& aStream, uint32_t aValue);
int32_t ReadInt32BE(TStream& aStream);
void WriteInt32BE(TStream& aStream, int32_t aValue);
uint32_t ReadUInt32BE(TStream& aStream);
void WriteUInt32BE(TStream& aStream, uint32_t aValue);
uint32_t ReadUIntNBE(TStream& aStream, int aByteCount);

// ---- Fixed point -------------------------------------------------------------------------------

double F2Dot14ToDouble(int16_t aValue);
// Ties to even, clamped to the int16 range.
int16_t DoubleToF2Dot14(double aValue);
double ReadF2Dot14(TStream& aStream);
void WriteF2Dot14(TStream& aStream, double aValue);
TFixedRec ReadFixed(TStream& aStream);
void WriteFixed(TStream& aStream, const TFixedRec& aValue);
void WriteFixedFromDouble(TStream& aStream, double aValue);
inline bool SameFixed(const TFixedRec& a, const TFixedRec& b) {
    return a.Equals(b);
}

// ---- Tags --------------------------------------------------------------------------------------

TTag ReadTag(TStream& aStream);
void WriteTag(TStream& aStream, const TTag& aTag);
// Shorter tags are padded with spaces.
uint32_t TagToUInt32(const TTag& aTag);
TTag UInt32ToTag(uint32_t aValue);
inline bool TagsEqual(const TTag& a, const TTag& b) {
    return TagToUInt32(a) == TagToUInt32(b);
}
std::string TagToString(const TTag& aTag);

// ---- Dates (seconds since 1904-01-01; date-times are days since 1899-12-30) --------------------

int64_t ReadLongDateTime(TStream& aStream);
void WriteLongDateTime(TStream& aStream, int64_t aValue);
double LongDateTimeToDateTime(int64_t aSeconds);
int64_t DateTimeToLongDateTime(double aDateTime);
double LocalToUTC(double aDateTime);
double UTCToLocal(double aDateTime);

// ---- Strings (UTF-8 inside, UTF-16 or single bytes in the stream) ------------------------------

std::u16string ReadUTF16BEString(TStream& aStream, int aByteLength);
std::u16string ReadUTF16BEStringWithLength(TStream& aStream);
void WriteUTF16BEString(TStream& aStream, std::u16string_view aText);
void WriteUTF16BEStringWithLength(TStream& aStream, std::u16string_view aText);
// Single-byte characters kept as they are (one char per byte).
std::string ReadAnsiChars(TStream& aStream, int aCount);
void WriteAnsiChars(TStream& aStream, std::string_view aBytes);
std::string ReadByteCountedString(TStream& aStream);
// Longer texts are cut to 255 bytes.
void WriteByteCountedString(TStream& aStream, std::string_view aBytes);
std::u16string ReadUnicodeString(TStream& aStream);
void WriteUnicodeString(TStream& aStream, std::u16string_view aText);

// ---- Native little-endian values of project and undo streams -----------------------------------

using TPanose = std::array<uint8_t, 10>;

bool ReadBoolean(TStream& aStream);
void WriteBoolean(TStream& aStream, bool aValue);
uint8_t ReadBooleanByte(TStream& aStream);
void WriteBooleanByte(TStream& aStream, uint8_t aValue);
int16_t ReadSmallInt(TStream& aStream);
void WriteSmallInt(TStream& aStream, int16_t aValue);
uint16_t ReadWord(TStream& aStream);
void WriteWord(TStream& aStream, uint16_t aValue);
int32_t ReadInteger(TStream& aStream);
void WriteInteger(TStream& aStream, int32_t aValue);
uint32_t ReadCardinal(TStream& aStream);
void WriteCardinal(TStream& aStream, uint32_t aValue);
int64_t ReadInt64(TStream& aStream);
void WriteInt64(TStream& aStream, int64_t aValue);
float ReadSingle(TStream& aStream);
void WriteSingle(TStream& aStream, float aValue);
double ReadDouble(TStream& aStream);
void WriteDouble(TStream& aStream, double aValue);
TAlphaColor ReadAlphaColor(TStream& aStream);
void WriteAlphaColor(TStream& aStream, TAlphaColor aValue);
TCoordinatePoint ReadCoordinatePoint(TStream& aStream);
void WriteCoordinatePoint(TStream& aStream, const TCoordinatePoint& aValue);
TDoubleRect ReadDoubleRect(TStream& aStream);
void WriteDoubleRect(TStream& aStream, const TDoubleRect& aValue);
TPanose ReadPanose(TStream& aStream);
void WritePanose(TStream& aStream, const TPanose& aValue);

// ---- Embedded streams --------------------------------------------------------------------------

// Raises the stream's read error when fewer bytes remain than the count says.
void ReadSizedStream(TStream& aStream, TMemoryStream& aTarget);
void WriteSizedStream(TStream& aStream, TMemoryStream& aSource);

// ---- Ranges ------------------------------------------------------------------------------------

inline int32_t ClampToUInt16(int64_t aValue) {
    return aValue < 0 ? 0 : aValue > 65535 ? 65535 : int32_t(aValue);
}
inline int32_t ClampToInt16(int64_t aValue) {
    return aValue < -32768 ? -32768 : aValue > 32767 ? 32767 : int32_t(aValue);
}
inline bool FitsInInt8(int64_t aValue) {
    return aValue >= -128 && aValue <= 127;
}
inline bool FitsInUInt16(int64_t aValue) {
    return aValue >= 0 && aValue <= 65535;
}

// ---- Table helpers -----------------------------------------------------------------------------

struct TSearchHeader {
    uint16_t searchRange = 0, entrySelector = 0, rangeShift = 0;
    bool operator==(const TSearchHeader&) const = default;
};
TSearchHeader CalcSearchRange(uint32_t aCount, uint32_t aUnitSize);
uint32_t CalcTableChecksum(TStream& aStream, int64_t aPosition, int64_t aLength);
void PadStreamToBoundary(TStream& aStream, uint8_t aBoundary);
bool SameStreamContent(const TMemoryStream& a, const TMemoryStream& b);
int CompareBooleans(bool a, bool b);
int CompareDoubles(double a, double b);

// Table readers and the outline interpreters pass diagnostics here; it does nothing.
inline void DebugMessageFmt(std::string_view, const foundation::TVarRecs&) {}

} // namespace fontengine
