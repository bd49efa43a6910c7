#include "foundation/readerwriter.h"

#include <cstring>

namespace foundation {

namespace {

// Code points of the bytes 0x80 to 0x9F of code page 1252; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiCharToUtf16(uint8_t aByte) {
    return aByte >= 0x80 && aByte < 0xA0 ? kCp1252High[aByte - 0x80] : char16_t(aByte);
}

char Utf16ToAnsiChar(char16_t aChar) {
    if (aChar < 0x80 || (aChar >= 0xA0 && aChar <= 0xFF)) return char(aChar);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == aChar) return char(0x80 + i);
    return '?';
}

// Sizes of the data of the fixed-size letters; 0 for letters with a length field or unknown ones.
int64_t FixedSize(char aLetter) {
    switch (aLetter) {
    case tlAnsiChar:
    case tlBoolean:
    case tlByte:
    case tlShortInt:
        return 1;
    case tlWord:
    case tlSmallInt:
    case tlWideChar:
        return 2;
    case tlCardinal:
    case tlInteger:
    case tlSingle:
        return 4;
    case tlUInt64:
    case tlInt64:
    case tlExtended:
        return 8;
    default:
        return 0;
    }
}

bool IsSigned(char aLetter) {
    return aLetter == tlShortInt || aLetter == tlSmallInt || aLetter == tlInteger || aLetter == tlInt64;
}

} // namespace

std::string AnsiToUtf8(std::string_view aAnsi) {
    std::u16string wide;
    wide.reserve(aAnsi.size());
    for (char c : aAnsi)
        wide.push_back(AnsiCharToUtf16(uint8_t(c)));
    return Utf16ToUtf8(wide);
}

std::string Utf8ToAnsi(std::string_view aUtf8) {
    std::u16string wide = Utf8ToUtf16(aUtf8);
    std::string ansi;
    ansi.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        // A surrogate pair is one character the code page cannot hold.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            ++i;
        ansi.push_back(Utf16ToAnsiChar(c));
    }
    return ansi;
}

// ---------------------------------------------------------------------------------------------

// The buffer holds exactly the bytes written: zeroing 64 KiB up front cost more than writing a
// small payload.
TCustomWriter::TCustomWriter() : fMaxSize(65536) {
    fDataOrg.reserve(65536);
}

void TCustomWriter::WriteData(const void* aSource, int64_t aCount) {
    if (aCount <= 0) return;
    if (fSize + aCount > fMaxSize) fMaxSize += aCount > 65535 ? aCount : 65536;
    const auto* bytes = static_cast<const uint8_t*>(aSource);
    fDataOrg.insert(fDataOrg.end(), bytes, bytes + aCount);
    fSize += aCount;
}

std::string TCustomWriter::AsRawByteString() const {
    return std::string(reinterpret_cast<const char*>(fDataOrg.data()), size_t(fSize));
}

std::vector<uint8_t> TCustomWriter::GetBytes() const {
    return std::vector<uint8_t>(fDataOrg.begin(), fDataOrg.begin() + fSize);
}

void TBinaryWriter::WriteValue(char aLetter, const void* aData, int64_t aSize) {
    WriteHeader(aLetter, aSize);
    WriteData(aData, aSize);
    WriteFooter(aLetter);
}

void TBinaryWriter::WriteNull() {
    WriteValue(tlNull, nullptr, 0);
}
void TBinaryWriter::Write(char aValue) {
    WriteValue(tlAnsiChar, &aValue, 1);
}
void TBinaryWriter::WriteAnsiString(std::string_view aValue) {
    std::string ansi = Utf8ToAnsi(aValue);
    WriteValue(tlAnsiString, ansi.data(), int64_t(ansi.size()));
}
void TBinaryWriter::Write(bool aValue) {
    uint8_t b = aValue ? 1 : 0;
    WriteValue(tlBoolean, &b, 1);
}
void TBinaryWriter::Write(uint8_t aValue) {
    WriteValue(tlByte, &aValue, 1);
}
void TBinaryWriter::Write(uint32_t aValue) {
    WriteValue(tlCardinal, &aValue, 4);
}
void TBinaryWriter::WriteBlock(const void* aData, int64_t aSize) {
    WriteValue(tlBlock, aData, aSize);
}
void TBinaryWriter::Write(double aValue) {
    WriteValue(tlExtended, &aValue, 8);
}
void TBinaryWriter::Write(int32_t aValue) {
    WriteValue(tlInteger, &aValue, 4);
}
void TBinaryWriter::Write(int64_t aValue) {
    WriteValue(tlInt64, &aValue, 8);
}
void TBinaryWriter::WriteRawByteString(std::string_view aValue) {
    WriteValue(tlRawByteString, aValue.data(), int64_t(aValue.size()));
}
void TBinaryWriter::Write(int8_t aValue) {
    WriteValue(tlShortInt, &aValue, 1);
}
void TBinaryWriter::Write(float aValue) {
    WriteValue(tlSingle, &aValue, 4);
}
void TBinaryWriter::Write(int16_t aValue) {
    WriteValue(tlSmallInt, &aValue, 2);
}
void TBinaryWriter::Write(char16_t aValue) {
    WriteValue(tlWideChar, &aValue, 2);
}
void TBinaryWriter::WriteString(std::string_view aValue) {
    std::string bytes = Utf8ToUtf16LEBytes(aValue);
    WriteValue(tlString, bytes.data(), int64_t(bytes.size()));
}
void TBinaryWriter::Write(uint16_t aValue) {
    WriteValue(tlWord, &aValue, 2);
}
void TBinaryWriter::Write(uint64_t aValue) {
    WriteValue(tlUInt64, &aValue, 8);
}

// ---------------------------------------------------------------------------------------------

TCustomReader::TCustomReader(const void* aData, int64_t aSize)
    : fData(static_cast<const uint8_t*>(aData)), fCursor(fData), fSize(aData && aSize > 0 ? aSize : 0) {}

TCustomReader::TCustomReader(std::string&& aBytes)
    : fOwned(std::move(aBytes)), fData(reinterpret_cast<const uint8_t*>(fOwned.data())), fCursor(fData),
      fSize(int64_t(fOwned.size())) {}

TCustomReader::TCustomReader(const std::vector<uint8_t>& aBytes)
    : fOwned(aBytes.begin(), aBytes.end()), fData(reinterpret_cast<const uint8_t*>(fOwned.data())),
      fCursor(fData), fSize(int64_t(fOwned.size())) {}

void TCustomReader::InternalRead(void* aDest, int64_t aCount) {
    if (aCount < 0 || aCount > fSize - fPos) Raise("InternalRead: Insufficient data available");
    if (aCount > 0) std::memcpy(aDest, fCursor, size_t(aCount));
    fCursor += aCount;
    fPos += aCount;
}

void TCustomReader::InternalSkip(int64_t aCount) {
    if (aCount < 0 || aCount > fSize - fPos) Raise("InternalSkip: Insufficient data available");
    fCursor += aCount;
    fPos += aCount;
}

void TCustomReader::InternalPeek(void* aDest, int64_t aCount) {
    if (aCount < 0 || aCount > fSize - fPos) Raise("InternalPeek: Insufficient data available");
    if (aCount > 0) std::memcpy(aDest, fCursor, size_t(aCount));
}

char TCustomReader::ReadAnsiChar() {
    char v;
    Read(v);
    return v;
}
std::string TCustomReader::ReadAnsiString() {
    std::string v;
    ReadAnsiString(v, 0);
    return v;
}
bool TCustomReader::ReadBoolean() {
    bool v;
    Read(v);
    return v;
}
uint8_t TCustomReader::ReadByte() {
    uint8_t v;
    Read(v);
    return v;
}
uint32_t TCustomReader::ReadCardinal() {
    uint32_t v;
    Read(v);
    return v;
}
double TCustomReader::ReadExtended() {
    double v;
    Read(v);
    return v;
}
int64_t TCustomReader::ReadInt64() {
    int64_t v;
    Read(v);
    return v;
}
int32_t TCustomReader::ReadInteger() {
    int32_t v;
    Read(v);
    return v;
}
std::string TCustomReader::ReadRawByteString() {
    std::string v;
    ReadRawByteString(v, 0);
    return v;
}
int8_t TCustomReader::ReadShortInt() {
    int8_t v;
    Read(v);
    return v;
}
float TCustomReader::ReadSingle() {
    float v;
    Read(v);
    return v;
}
int16_t TCustomReader::ReadSmallInt() {
    int16_t v;
    Read(v);
    return v;
}
std::string TCustomReader::ReadString() {
    std::string value;
    ReadUtf8(value);
    return value;
}
void TCustomReader::ReadUtf8(std::string& aValue) {
    aValue = Utf16ToUtf8(ReadWideString());
}
uint64_t TCustomReader::ReadUInt64() {
    uint64_t v;
    Read(v);
    return v;
}
char16_t TCustomReader::ReadWideChar() {
    char16_t v;
    Read(v);
    return v;
}
std::u16string TCustomReader::ReadWideString() {
    std::u16string v;
    Read(v);
    return v;
}
uint16_t TCustomReader::ReadWord() {
    uint16_t v;
    Read(v);
    return v;
}

// ---------------------------------------------------------------------------------------------

void TBinaryReader::Begin(char aRequested, const char* aAccepted, char& aLetter, uint32_t& aLength) {
    // Without a header (this class alone) every value is taken as the requested type.
    aLetter = aRequested;
    aLength = 0;
    ReadHeader(aLetter, aLength);
    if (aLetter == 0 || !std::strchr(aAccepted, aLetter))
        RaiseFmt("Unable to convert \"%s\" to \"%s\"", {std::string(1, aLetter), std::string(1, aRequested)});
}

uint64_t TBinaryReader::ReadIntegral(char aRequested, const char* aAccepted, const char* aSignExtended) {
    char letter;
    uint32_t length;
    Begin(aRequested, aAccepted, letter, length);
    int64_t size = FixedSize(letter);
    uint64_t raw = 0;
    InternalRead(&raw, size); // little-endian host: the low bytes land first
    if (std::strchr(aSignExtended, letter) && size < 8) {
        uint64_t signBit = uint64_t(1) << (size * 8 - 1);
        if (raw & signBit) raw |= ~((signBit << 1) - 1);
    }
    ReadFooter();
    return raw;
}

double TBinaryReader::ReadFloating(char aRequested, const char* aAccepted) {
    char letter;
    uint32_t length;
    Begin(aRequested, aAccepted, letter, length);
    double result;
    if (letter == tlSingle) {
        float f;
        InternalRead(&f, 4);
        result = f;
    } else if (letter == tlExtended) {
        InternalRead(&result, 8);
    } else {
        int64_t size = FixedSize(letter);
        uint64_t raw = 0;
        InternalRead(&raw, size);
        if (IsSigned(letter)) {
            uint64_t signBit = uint64_t(1) << (size * 8 - 1);
            if (size < 8 && (raw & signBit)) raw |= ~((signBit << 1) - 1);
            result = double(int64_t(raw));
        } else {
            result = double(raw);
        }
    }
    ReadFooter();
    return result;
}

std::string TBinaryReader::TakeBytes(uint32_t aLength) {
    if (int64_t(aLength) > Remaining()) Raise("InternalRead: Insufficient data available");
    std::string bytes(aLength, '\0');
    InternalRead(bytes.data(), aLength);
    return bytes;
}

void TBinaryReader::Read(uint8_t& aValue) {
    aValue = uint8_t(ReadIntegral(tlByte, "BS", ""));
}
void TBinaryReader::Read(int8_t& aValue) {
    aValue = int8_t(ReadIntegral(tlShortInt, "BS", ""));
}
void TBinaryReader::Read(uint16_t& aValue) {
    aValue = uint16_t(ReadIntegral(tlWord, "BSms", ""));
}
void TBinaryReader::Read(int16_t& aValue) {
    aValue = int16_t(ReadIntegral(tlSmallInt, "BSms", "S"));
}
void TBinaryReader::Read(uint32_t& aValue) {
    aValue = uint32_t(ReadIntegral(tlCardinal, "BSmsci", ""));
}
void TBinaryReader::Read(int32_t& aValue) {
    aValue = int32_t(ReadIntegral(tlInteger, "BSmsci", "Ss"));
}
void TBinaryReader::Read(uint64_t& aValue) {
    aValue = ReadIntegral(tlUInt64, "BSmsciCI", "");
}
void TBinaryReader::Read(int64_t& aValue) {
    aValue = int64_t(ReadIntegral(tlInt64, "BSmsciCI", "Ssi"));
}
void TBinaryReader::Read(float& aValue) {
    aValue = float(ReadFloating(tlSingle, "BSmsciCIf"));
}
void TBinaryReader::Read(double& aValue) {
    aValue = ReadFloating(tlExtended, "BSmsciCIfE");
}

void TBinaryReader::Read(bool& aValue) {
    char letter;
    uint32_t length;
    Begin(tlBoolean, "b", letter, length);
    uint8_t b;
    InternalRead(&b, 1);
    aValue = b != 0;
    ReadFooter();
}

void TBinaryReader::Read(char& aValue) {
    char letter;
    uint32_t length;
    Begin(tlAnsiChar, "a", letter, length);
    InternalRead(&aValue, 1);
    ReadFooter();
}

void TBinaryReader::Read(char16_t& aValue) {
    char letter;
    uint32_t length;
    Begin(tlWideChar, "wa", letter, length);
    if (letter == tlWideChar) {
        uint8_t b[2];
        InternalRead(b, 2);
        aValue = char16_t(b[0] | (b[1] << 8));
    } else {
        uint8_t b;
        InternalRead(&b, 1);
        aValue = char16_t(b);
    }
    ReadFooter();
}

void TBinaryReader::Read(std::u16string& aValue) {
    char letter;
    uint32_t length;
    Begin(tlString, "UWAaw", letter, length);
    ReadWideBody(letter, length, aValue);
    ReadFooter();
}

void TBinaryReader::ReadUtf8(std::string& aValue) {
    char letter;
    uint32_t length;
    Begin(tlString, "UWAaw", letter, length);
    if ((letter == tlString || letter == tlWideString) && int64_t(length) <= Remaining()) {
        // Names and values are nearly always ASCII: UTF-16 units below 0x80 narrow to their bytes
        // straight from the data, with no copy or UTF-16 form between.
        const uint8_t* units = fCursor;
        const size_t count = length / 2;
        uint8_t high = 0;
        for (size_t i = 0; i < count; ++i)
            high |= uint8_t(units[2 * i] & 0x80) | units[2 * i + 1];
        if (high == 0) {
            aValue.resize(count);
            for (size_t i = 0; i < count; ++i)
                aValue[i] = char(units[2 * i]);
            InternalSkip(length);
            ReadFooter();
            return;
        }
    }
    std::u16string wide;
    ReadWideBody(letter, length, wide);
    ReadFooter();
    aValue = Utf16ToUtf8(wide);
}

void TBinaryReader::ReadWideBody(char aLetter, uint32_t aLength, std::u16string& aValue) {
    const char letter = aLetter;
    const uint32_t length = aLength;
    aValue.clear();
    switch (letter) {
    case tlString:
    case tlWideString: {
        // An odd byte length is consumed whole; its last byte makes no character.
        std::string bytes = TakeBytes(length);
        aValue.resize(bytes.size() / 2);
        for (size_t i = 0; i < aValue.size(); ++i)
            aValue[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
        break;
    }
    case tlAnsiString: {
        std::string bytes = TakeBytes(length);
        aValue.reserve(bytes.size());
        for (char c : bytes)
            aValue.push_back(AnsiCharToUtf16(uint8_t(c)));
        break;
    }
    case tlAnsiChar: {
        uint8_t b;
        InternalRead(&b, 1);
        aValue.push_back(AnsiCharToUtf16(b));
        break;
    }
    default: {
        uint8_t b[2];
        InternalRead(b, 2);
        aValue.push_back(char16_t(b[0] | (b[1] << 8)));
        break;
    }
    }
}

void TBinaryReader::ReadAnsiString(std::string& aValue, uint32_t aSize) {
    char letter;
    uint32_t length;
    Begin(tlAnsiString, "Aa", letter, length);
    if (letter == tlAnsiString) {
        aValue = AnsiToUtf8(TakeBytes(aSize != 0 && aSize < length ? aSize : length));
    } else {
        char c;
        InternalRead(&c, 1);
        aValue = AnsiToUtf8(std::string_view(&c, 1));
    }
    ReadFooter();
}

void TBinaryReader::ReadRawByteString(std::string& aValue, uint32_t aSize) {
    char letter;
    uint32_t length;
    Begin(tlRawByteString, "r", letter, length);
    aValue = TakeBytes(aSize != 0 && aSize < length ? aSize : length);
    ReadFooter();
}

void TBinaryReader::ReadBlock(void* aData, int64_t aSize) {
    char letter;
    uint32_t length;
    Begin(tlBlock, "x", letter, length);
    if (int64_t(length) > aSize) RaiseFmt("Block of %u bytes does not fit into %d bytes", {length, aSize});
    InternalRead(aData, length);
    ReadFooter();
}

void TBinaryReader::ReadNull() {
    char letter;
    uint32_t length;
    Begin(tlNull, "0", letter, length);
    ReadFooter();
}

} // namespace foundation
