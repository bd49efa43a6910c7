/*
 * Reads and writes the basic values of font files and of the engine's own streams. Functions with
 * BE in their name, and the tag, fixed-point and date functions built on them, use the big-endian
 * order of font tables; those built on ReadNative and WriteNative use the byte order of the
 * machine, so the two families must not be mixed for one field. The scalar readers do not fail at
 * the end of a stream but fill in zeros, so a caller who must notice truncation asks HasBytes
 * first. A few readers of counted data do throw when the bytes are missing.
 */
#include "fontengine/base/streamhelpers.h"

#include "foundation/strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace fontengine {

namespace {

// Reads up to N bytes; the missing ones stay zero.
template <int N> std::array<uint8_t, N> ReadRaw(TStream& aStream) {
    // The zeros matter because the count returned by Read is ignored: a 16-bit big-endian read
    // that finds just the byte 0x12 yields 0x1200.
    std::array<uint8_t, N> b{};
    aStream.Read(b.data(), N);
    return b;
}

template <class T> T ReadNative(TStream& aStream) {
    auto b = ReadRaw<sizeof(T)>(aStream);
    T value;
    // Copying the bytes instead of casting the pointer avoids alignment and aliasing trouble,
    // since the buffer is only an array of bytes.
    std::memcpy(&value, b.data(), sizeof(T));
    return value;
}

template <class T> void WriteNative(TStream& aStream, T aValue) {
    aStream.WriteBuffer(&aValue, sizeof(T));
}

// Writes the low aBytes bytes, highest first, and drops the rest silently: 0x12345 in 2 bytes
// becomes 23 45. aBytes may be at most 4, the size of the buffer.
void WriteBE(TStream& aStream, uint32_t aValue, int aBytes) {
    uint8_t b[4];
    for (int i = 0; i < aBytes; ++i)
        b[i] = uint8_t(aValue >> (8 * (aBytes - 1 - i)));
    aStream.WriteBuffer(b, aBytes);
}

constexpr double cDateDelta1904 = 1462.0; // 1904-01-01 as days since 1899-12-30

} // namespace

int64_t Remaining(TStream& aStream) {
    // A position beyond the end would give a negative rest; callers rely on getting 0 instead.
    int64_t rest = aStream.Size() - aStream.Position();
    return rest > 0 ? rest : 0;
}

bool HasBytes(TStream& aStream, int64_t aCount, int64_t aItemSize) {
    if (aCount < 0 || aItemSize < 0) return false;
    // Dividing the rest avoids the overflow that aCount * aItemSize could cause with a huge count
    // from a file. With 5 bytes left and items of 2 bytes, 2 items fit and 3 do not.
    return aItemSize == 0 || aCount <= Remaining(aStream) / aItemSize;
}

TBigEndianBlock::TBigEndianBlock(TStream& aStream, int64_t aCount) {
    const int64_t count = std::clamp<int64_t>(aCount, 0, Remaining(aStream));
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        // For a memory stream the block points straight into its buffer. It is good only while
        // that stream lives and its buffer is not reallocated.
        fData = count > 0 ? memory->Memory() + memory->Position() : nullptr;
        fSize = size_t(count);
        // Moves past the block, so the stream ends up where the copying path below would leave it.
        memory->Seek(count, foundation::soCurrent);
        return;
    }
    fCopy.resize(size_t(count));
    // The second resize cuts the copy to what Read really delivered, so fSize never covers bytes
    // that were not read.
    fCopy.resize(size_t(aStream.Read(fCopy.data(), count)));
    fData = fCopy.data();
    fSize = fCopy.size();
}

uint32_t TBigEndianBlock::UInt32PastEnd(size_t aAt) const {
    return uint32_t(UInt16(aAt)) << 16 | UInt16(aAt + 2);
}

std::string_view TBigEndianBlock::Bytes(size_t aAt, size_t aCount) const {
    // Without this test fSize - aAt would wrap around to a huge length. In a block of 10 bytes,
    // asking for 5 at 8 returns the last 2.
    if (aAt >= fSize) return {};
    return {reinterpret_cast<const char*>(fData) + aAt, std::min(aCount, fSize - aAt)};
}

uint8_t ReadByte(TStream& aStream) {
    return ReadRaw<1>(aStream)[0];
}
void WriteByte(TStream& aStream, uint32_t aValue) {
    WriteBE(aStream, aValue, 1);
}
int8_t ReadInt8(TStream& aStream) {
    return int8_t(ReadByte(aStream));
}
void WriteInt8(TStream& aStream, int32_t aValue) {
    WriteBE(aStream, uint32_t(aValue), 1);
}
void WriteShortInt(TStream& aStream, int32_t aValue) {
    WriteBE(aStream, uint32_t(aValue), 1);
}
int16_t ReadInt16BE(TStream& aStream) {
    return int16_t(ReadUInt16BE(aStream));
}
void WriteInt16BE(TStream& aStream, int32_t aValue) {
    WriteBE(aStream, uint32_t(aValue), 2);
}
uint16_t ReadUInt16BE(TStream& aStream) {
    auto b = ReadRaw<2>(aStream);
    return uint16_t(b[0] << 8 | b[1]);
}
void WriteUInt16BE(TStream& aStream, uint32_t aValue) {
    WriteBE(aStream, aValue, 2);
}
uint32_t ReadUInt24BE(TStream& aStream) {
    auto b = ReadRaw<3>(aStream);
    return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
}
void WriteUInt24BE(TStream& aStream, uint32_t aValue) {
    WriteBE(aStream, aValue, 3);
}
int32_t ReadInt32BE(TStream& aStream) {
    return int32_t(ReadUInt32BE(aStream));
}
void WriteInt32BE(TStream& aStream, int32_t aValue) {
    WriteBE(aStream, uint32_t(aValue), 4);
}
uint32_t ReadUInt32BE(TStream& aStream) {
    auto b = ReadRaw<4>(aStream);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
void WriteUInt32BE(TStream& aStream, uint32_t aValue) {
    WriteBE(aStream, aValue, 4);
}
// Counts outside 1 to 4 are pulled to the nearest end: 0 still consumes one byte, and 5 consumes
// four.
uint32_t ReadUIntNBE(TStream& aStream, int aByteCount) {
    if (aByteCount <= 1) return ReadByte(aStream);
    if (aByteCount == 2) return ReadUInt16BE(aStream);
    if (aByteCount == 3) return ReadUInt24BE(aStream);
    return ReadUInt32BE(aStream);
}

double F2Dot14ToDouble(int16_t aValue) {
    return aValue / 16384.0;
}
int16_t DoubleToF2Dot14(double aValue) {
    double scaled = std::nearbyint(aValue * 16384.0); // default rounding: ties to even
    // Written as a negated test because every comparison with NaN is false. Both limits must come
    // before the cast, which is undefined out of range: 2.0 scales to 32768 and is held at 32767.
    if (!(scaled >= -32768.0)) return -32768;         // also NaN
    if (scaled > 32767.0) return 32767;
    return int16_t(scaled);
}
double ReadF2Dot14(TStream& aStream) {
    return F2Dot14ToDouble(ReadInt16BE(aStream));
}
void WriteF2Dot14(TStream& aStream, double aValue) {
    WriteInt16BE(aStream, DoubleToF2Dot14(aValue));
}
TFixedRec ReadFixed(TStream& aStream) {
    return TFixedRec::FromValue(int32_t(ReadUInt32BE(aStream)));
}
void WriteFixed(TStream& aStream, const TFixedRec& aValue) {
    WriteUInt32BE(aStream, uint32_t(aValue.Value()));
}
void WriteFixedFromDouble(TStream& aStream, double aValue) {
    WriteUInt32BE(aStream, uint32_t(DoubleToFixed(aValue)));
}

TTag ReadTag(TStream& aStream) {
    auto b = ReadRaw<4>(aStream);
    return TTag(reinterpret_cast<const char*>(b.data()), 4);
}
void WriteTag(TStream& aStream, const TTag& aTag) {
    WriteUInt32BE(aStream, TagToUInt32(aTag));
}
uint32_t TagToUInt32(const TTag& aTag) {
    uint32_t value = 0;
    // Short tags are filled with spaces and long ones cut after four characters, so "cv1" and "cv1
    // " give the same number. The uint8_t cast keeps a byte from 128 up from spreading its sign
    // into the other bytes.
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | (i < aTag.size() ? uint8_t(aTag[i]) : uint8_t(' '));
    return value;
}
TTag UInt32ToTag(uint32_t aValue) {
    TTag tag(4, ' ');
    for (int i = 0; i < 4; ++i)
        tag[i] = char(aValue >> (24 - 8 * i));
    return tag;
}
std::string TagToString(const TTag& aTag) {
    // The round trip through the number brings a tag of any length to exactly four characters.
    return UInt32ToTag(TagToUInt32(aTag));
}

int64_t ReadLongDateTime(TStream& aStream) {
    // Read in a statement of its own, because the operands of | may be evaluated in either order
    // and the halves could otherwise be swapped.
    uint64_t high = ReadUInt32BE(aStream);
    return int64_t(high << 32 | ReadUInt32BE(aStream));
}
void WriteLongDateTime(TStream& aStream, int64_t aValue) {
    WriteUInt32BE(aStream, uint32_t(uint64_t(aValue) >> 32));
    WriteUInt32BE(aStream, uint32_t(aValue));
}
double LongDateTimeToDateTime(int64_t aSeconds) {
    // Just the low 32 bits count, which reach from 1904 into 2040. A value of 86400 gives 1463.0,
    // one day after the start.
    return cDateDelta1904 + double(uint32_t(aSeconds)) / 86400.0;
}
int64_t DateTimeToLongDateTime(double aDateTime) {
    // Day fractions are rarely exact in a double, so cutting instead of rounding could lose a
    // second on the way back.
    return int64_t(std::llround((aDateTime - cDateDelta1904) * 86400.0));
}

namespace {
constexpr double cUnixEpoch = 25569.0; // 1970-01-01 as days since 1899-12-30

// Offset of local time from UTC at a moment, in seconds; false when the C library cannot say.
bool LocalOffset(time_t aUtc, long& aOffset) {
    tm local{};
    if (!localtime_r(&aUtc, &local)) return false;
    aOffset = local.tm_gmtoff;
    return true;
}
} // namespace

double LocalToUTC(double aDateTime) {
    double seconds = (aDateTime - cUnixEpoch) * 86400.0;
    // Checked before the cast to time_t, which is undefined for NaN, infinity and numbers out of
    // range; such dates come back unchanged.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return aDateTime;
    long offset = 0;
    // The offset at the local reading of the moment is close enough to find the UTC one.
    if (!LocalOffset(time_t(seconds), offset) || !LocalOffset(time_t(seconds - offset), offset))
        return aDateTime;
    // The offset is positive east of Greenwich, so it is subtracted here and added in UTCToLocal:
    // 7200 seconds take off 1/12 of a day.
    return aDateTime - offset / 86400.0;
}
double UTCToLocal(double aDateTime) {
    double seconds = (aDateTime - cUnixEpoch) * 86400.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return aDateTime;
    long offset = 0;
    if (!LocalOffset(time_t(seconds), offset)) return aDateTime;
    return aDateTime + offset / 86400.0;
}

std::u16string ReadUTF16BEString(TStream& aStream, int aByteLength) {
    // An odd length loses its last byte, which stays unread in the stream: 5 bytes give 2 units
    // and advance by 4.
    int count = aByteLength > 0 ? aByteLength / 2 : 0;
    if (!HasBytes(aStream, count, 2)) count = int(Remaining(aStream) / 2);
    // The units are all there: read in one piece, then swapped.
    std::string bytes(2 * size_t(count), '\0');
    aStream.Read(bytes.data(), int64_t(bytes.size()));
    std::u16string text(size_t(count), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(uint8_t(bytes[2 * i]) << 8 | uint8_t(bytes[2 * i + 1]));
    return text;
}
std::u16string ReadUTF16BEStringWithLength(TStream& aStream) {
    return ReadUTF16BEString(aStream, ReadUInt16BE(aStream));
}
void WriteUTF16BEString(TStream& aStream, std::u16string_view aText) {
    for (char16_t c : aText)
        WriteUInt16BE(aStream, c);
}
void WriteUTF16BEStringWithLength(TStream& aStream, std::u16string_view aText) {
    // The prefix counts bytes, not units, in 16 bits, so aText may hold at most 32767 units for
    // the prefix to be true.
    WriteUInt16BE(aStream, uint32_t(aText.size() * 2));
    WriteUTF16BEString(aStream, aText);
}
std::string ReadAnsiChars(TStream& aStream, int aCount) {
    // Limiting the count to what is left keeps a damaged length from causing a huge allocation.
    int64_t count = aCount > 0 ? std::min<int64_t>(aCount, Remaining(aStream)) : 0;
    std::string bytes(size_t(count), '\0');
    aStream.Read(bytes.data(), count);
    return bytes;
}
void WriteAnsiChars(TStream& aStream, std::string_view aBytes) {
    aStream.WriteBuffer(aBytes.data(), int64_t(aBytes.size()));
}
std::string ReadByteCountedString(TStream& aStream) {
    return ReadAnsiChars(aStream, ReadByte(aStream));
}
void WriteByteCountedString(TStream& aStream, std::string_view aBytes) {
    // The length has to fit in one byte. Count and content both come from the shortened view, so
    // they agree for longer text as well.
    auto bytes = aBytes.substr(0, 255);
    WriteByte(aStream, uint32_t(bytes.size()));
    WriteAnsiChars(aStream, bytes);
}
std::u16string ReadUnicodeString(TStream& aStream) {
    int32_t count = ReadInteger(aStream);
    if (count <= 0) return {};
    // Tested before the string is allocated, and it throws, unlike the big-endian string reader,
    // which returns what is there.
    if (!HasBytes(aStream, count, 2)) throw foundation::EReadError("Stream read error");
    std::u16string text(size_t(count), u'\0');
    aStream.ReadBuffer(text.data(), int64_t(count) * 2);
    return text;
}
void WriteUnicodeString(TStream& aStream, std::u16string_view aText) {
    WriteInteger(aStream, int32_t(aText.size()));
    aStream.WriteBuffer(aText.data(), int64_t(aText.size()) * 2);
}

bool ReadBoolean(TStream& aStream) {
    return ReadByte(aStream) != 0;
}
void WriteBoolean(TStream& aStream, bool aValue) {
    WriteByte(aStream, aValue ? 1 : 0);
}
uint8_t ReadBooleanByte(TStream& aStream) {
    // Hands back the stored byte itself, so a value other than 0 or 1 survives being read and
    // written again, which ReadBoolean would flatten.
    return ReadByte(aStream);
}
void WriteBooleanByte(TStream& aStream, uint8_t aValue) {
    WriteByte(aStream, aValue);
}
int16_t ReadSmallInt(TStream& aStream) {
    return ReadNative<int16_t>(aStream);
}
void WriteSmallInt(TStream& aStream, int16_t aValue) {
    WriteNative(aStream, aValue);
}
uint16_t ReadWord(TStream& aStream) {
    return ReadNative<uint16_t>(aStream);
}
void WriteWord(TStream& aStream, uint16_t aValue) {
    WriteNative(aStream, aValue);
}
int32_t ReadInteger(TStream& aStream) {
    return ReadNative<int32_t>(aStream);
}
void WriteInteger(TStream& aStream, int32_t aValue) {
    WriteNative(aStream, aValue);
}
uint32_t ReadCardinal(TStream& aStream) {
    return ReadNative<uint32_t>(aStream);
}
void WriteCardinal(TStream& aStream, uint32_t aValue) {
    WriteNative(aStream, aValue);
}
int64_t ReadInt64(TStream& aStream) {
    return ReadNative<int64_t>(aStream);
}
void WriteInt64(TStream& aStream, int64_t aValue) {
    WriteNative(aStream, aValue);
}
float ReadSingle(TStream& aStream) {
    return ReadNative<float>(aStream);
}
void WriteSingle(TStream& aStream, float aValue) {
    WriteNative(aStream, aValue);
}
double ReadDouble(TStream& aStream) {
    return ReadNative<double>(aStream);
}
void WriteDouble(TStream& aStream, double aValue) {
    WriteNative(aStream, aValue);
}
TAlphaColor ReadAlphaColor(TStream& aStream) {
    return ReadNative<uint32_t>(aStream);
}
void WriteAlphaColor(TStream& aStream, TAlphaColor aValue) {
    WriteNative(aStream, aValue);
}
TCoordinatePoint ReadCoordinatePoint(TStream& aStream) {
    TCoordinatePoint p;
    p.X = ReadDouble(aStream);
    p.Y = ReadDouble(aStream);
    return p;
}
void WriteCoordinatePoint(TStream& aStream, const TCoordinatePoint& aValue) {
    WriteDouble(aStream, aValue.X);
    WriteDouble(aStream, aValue.Y);
}
TDoubleRect ReadDoubleRect(TStream& aStream) {
    TDoubleRect r;
    r.Left = ReadDouble(aStream);
    r.Top = ReadDouble(aStream);
    r.Right = ReadDouble(aStream);
    r.Bottom = ReadDouble(aStream);
    return r;
}
void WriteDoubleRect(TStream& aStream, const TDoubleRect& aValue) {
    // The order has to match ReadDoubleRect: left, top, right, bottom.
    for (double v : {aValue.Left, aValue.Top, aValue.Right, aValue.Bottom})
        WriteDouble(aStream, v);
}
TPanose ReadPanose(TStream& aStream) {
    return ReadRaw<10>(aStream);
}
void WritePanose(TStream& aStream, const TPanose& aValue) {
    aStream.WriteBuffer(aValue.data(), int64_t(aValue.size()));
}

void ReadSizedStream(TStream& aStream, TMemoryStream& aTarget) {
    // Cleared before anything can return or throw, so the target never keeps its earlier content.
    aTarget.Clear();
    uint32_t count = ReadUInt32BE(aStream);
    if (count == 0) return;
    if (!HasBytes(aStream, count)) throw foundation::EReadError("Stream read error");
    aTarget.CopyFrom(aStream, count);
}
void WriteSizedStream(TStream& aStream, TMemoryStream& aSource) {
    WriteUInt32BE(aStream, uint32_t(aSource.Size()));
    if (aSource.Size() > 0) aStream.WriteBuffer(aSource.Memory(), aSource.Size());
}

TSearchHeader CalcSearchRange(uint32_t aCount, uint32_t aUnitSize) {
    if (aCount == 0) return {};
    // The position of the highest set bit, which is why a count of 0 has to leave earlier. For 10
    // entries of 16 bytes the selector is 3, the range 128 and the remainder 160 - 128 = 32.
    int selector = 31 - __builtin_clz(aCount);
    uint32_t range = aUnitSize << selector;
    return {uint16_t(range), uint16_t(selector), uint16_t(aUnitSize * aCount - range)};
}

uint32_t CalcTableChecksum(TStream& aStream, int64_t aPosition, int64_t aLength) {
    aStream.SetPosition(aPosition);
    uint32_t sum = 0;
    // Sums whole 32-bit words and wraps at 2^32, as font checksums do. A length of 10 covers two
    // words, so pass the padded length if the last bytes are to count. The stream is left after
    // the last word read.
    for (int64_t i = 0; i < aLength / 4; ++i)
        sum += ReadUInt32BE(aStream);
    return sum;
}

void PadStreamToBoundary(TStream& aStream, uint8_t aBoundary) {
    if (aBoundary <= 1) return;
    static const uint8_t zeros[256] = {};
    // At position 10 with a boundary of 4 the rest is 2 and two zeros follow; at 12 nothing is
    // written. The 256 zeros are enough for any boundary a uint8_t can hold.
    int64_t rest = aStream.Position() % aBoundary;
    if (rest) aStream.WriteBuffer(zeros, aBoundary - rest);
}

bool SameStreamContent(const TMemoryStream& a, const TMemoryStream& b) {
    // The cast is there for Size, which is called on a non-const stream; the content is only read.
    // Testing for size 0 below keeps memcmp from getting a null pointer.
    auto& ma = const_cast<TMemoryStream&>(a);
    auto& mb = const_cast<TMemoryStream&>(b);
    return ma.Size() == mb.Size() &&
           (ma.Size() == 0 || std::memcmp(a.Memory(), b.Memory(), size_t(ma.Size())) == 0);
}

int CompareBooleans(bool a, bool b) {
    return a == b ? 0 : a ? 1 : -1;
}
int CompareDoubles(double a, double b) {
    // With NaN on either side both tests fail and the result is 0, so NaN compares equal to
    // everything; keep it out of lists sorted with this.
    double d = a - b;
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

} // namespace fontengine
