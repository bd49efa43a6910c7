// The typed binary writer and reader of every payload that crosses the service's pipe. The
// encoding itself (type letter, length, separator) is filled in by the serialiser classes.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

FOUNDATION_EXCEPTION(EWriteException, Exception);
FOUNDATION_EXCEPTION(EReadException, Exception);

// Type letters: one byte in front of every value.
inline constexpr char tlNull = '0';
inline constexpr char tlAnsiChar = 'a';
inline constexpr char tlAnsiString = 'A';
inline constexpr char tlBoolean = 'b';
inline constexpr char tlByte = 'B';
inline constexpr char tlCardinal = 'c';
inline constexpr char tlUInt64 = 'C';
inline constexpr char tlExtended = 'E';
inline constexpr char tlSingle = 'f';
inline constexpr char tlInteger = 'i';
inline constexpr char tlInt64 = 'I';
inline constexpr char tlWord = 'm';
inline constexpr char tlRawByteString = 'r';
inline constexpr char tlSmallInt = 's';
inline constexpr char tlShortInt = 'S';
inline constexpr char tlString = 'U';
inline constexpr char tlWideChar = 'w';
inline constexpr char tlWideString = 'W';
inline constexpr char tlBlock = 'x';

// Whether a value of this letter carries a 32-bit length in front of its data.
constexpr bool HasLengthField(char aLetter) {
    return aLetter == tlAnsiString || aLetter == tlString || aLetter == tlWideString ||
           aLetter == tlRawByteString || aLetter == tlBlock;
}

// The system's 8-bit code page (1252) <-> UTF-8. Bytes the code page leaves undefined map to the
// control character of the same number; characters it cannot hold become "?".
std::string AnsiToUtf8(std::string_view aAnsi);
std::string Utf8ToAnsi(std::string_view aUtf8);

class TCustomWriter : public TObjectEx {
public:
    // Starts with 65,536 bytes of capacity.
    TCustomWriter();
    FOUNDATION_CLASS(TCustomWriter, EWriteException);

    // Appends raw bytes, growing by 64 KiB (or by the value's size for larger values).
    virtual void WriteData(const void* aSource, int64_t aCount);
    virtual void WriteHeader(char /*aLetter*/, int64_t /*aSize*/) {}
    virtual void WriteFooter(char /*aLetter*/) {}
    virtual void WriteNull() = 0;
    // One byte of the system code page.
    virtual void Write(char aValue) = 0;
    // UTF-8 text stored in the system code page ("A").
    virtual void WriteAnsiString(std::string_view aValue) = 0;
    virtual void Write(bool aValue) = 0;
    virtual void Write(uint8_t aValue) = 0;
    virtual void Write(uint32_t aValue) = 0;
    virtual void WriteBlock(const void* aData, int64_t aSize) = 0;
    // Extended: an IEEE double in this build.
    virtual void Write(double aValue) = 0;
    virtual void Write(int32_t aValue) = 0;
    virtual void Write(int64_t aValue) = 0;
    virtual void WriteRawByteString(std::string_view aValue) = 0;
    virtual void Write(int8_t aValue) = 0;
    virtual void Write(float aValue) = 0;
    virtual void Write(int16_t aValue) = 0;
    virtual void Write(char16_t aValue) = 0;
    // UTF-8 text stored as UTF-16LE ("U").
    virtual void WriteString(std::string_view aValue) = 0;
    virtual void Write(uint16_t aValue) = 0;
    virtual void Write(uint64_t aValue) = 0;

    void Write(std::string_view aValue) { WriteString(aValue); }
    void Write(const char* aValue) { WriteString(aValue); }
    void Write(const std::string& aValue) { WriteString(aValue); }

    std::string AsRawByteString() const;
    std::vector<uint8_t> GetBytes() const;
    int64_t Size() const { return fSize; }
    int64_t MaxSize() const { return fMaxSize; }

protected:
    std::vector<uint8_t> fDataOrg;
    int64_t fSize = 0;
    int64_t fMaxSize = 0;
};

// Every typed Write is WriteHeader, the value's bytes, WriteFooter.
class TBinaryWriter : public TCustomWriter {
public:
    using TCustomWriter::Write;
    FOUNDATION_CLASS(TBinaryWriter);

    void WriteNull() override;
    void Write(char aValue) override;
    void WriteAnsiString(std::string_view aValue) override;
    void Write(bool aValue) override;
    void Write(uint8_t aValue) override;
    void Write(uint32_t aValue) override;
    void WriteBlock(const void* aData, int64_t aSize) override;
    void Write(double aValue) override;
    void Write(int32_t aValue) override;
    void Write(int64_t aValue) override;
    void WriteRawByteString(std::string_view aValue) override;
    void Write(int8_t aValue) override;
    void Write(float aValue) override;
    void Write(int16_t aValue) override;
    void Write(char16_t aValue) override;
    void WriteString(std::string_view aValue) override;
    void Write(uint16_t aValue) override;
    void Write(uint64_t aValue) override;

private:
    void WriteValue(char aLetter, const void* aData, int64_t aSize);
};

class TCustomReader : public TObjectEx {
public:
    // Reads aSize bytes at aData, which must outlive the reader.
    TCustomReader(const void* aData, int64_t aSize);
    // Reads a byte string, which must outlive the reader.
    explicit TCustomReader(std::string_view aBytes) : TCustomReader(aBytes.data(), int64_t(aBytes.size())) {}
    // Own the bytes (a temporary byte string is kept, never read after it is gone).
    explicit TCustomReader(std::string&& aBytes);
    explicit TCustomReader(const std::vector<uint8_t>& aBytes);
    TCustomReader(const TCustomReader&) = delete;
    TCustomReader& operator=(const TCustomReader&) = delete;
    FOUNDATION_CLASS(TCustomReader, EReadException);

    virtual void ReadFooter() {}
    virtual void ReadHeader(char& /*aLetter*/, uint32_t& /*aLength*/) {}
    virtual void Read(char& aValue) = 0;
    // aSize 0: no limit; else at most aSize bytes of the stored string.
    virtual void ReadAnsiString(std::string& aValue, uint32_t aSize) = 0;
    virtual void Read(bool& aValue) = 0;
    virtual void Read(uint8_t& aValue) = 0;
    virtual void Read(uint32_t& aValue) = 0;
    // Copies the stored block to aData; a block longer than aSize is refused before copying.
    virtual void ReadBlock(void* aData, int64_t aSize) = 0;
    virtual void Read(double& aValue) = 0;
    virtual void Read(int32_t& aValue) = 0;
    virtual void Read(int64_t& aValue) = 0;
    virtual void ReadRawByteString(std::string& aValue, uint32_t aSize) = 0;
    virtual void Read(int8_t& aValue) = 0;
    virtual void Read(float& aValue) = 0;
    virtual void Read(int16_t& aValue) = 0;
    virtual void Read(char16_t& aValue) = 0;
    virtual void Read(std::u16string& aValue) = 0;
    virtual void Read(uint16_t& aValue) = 0;
    virtual void Read(uint64_t& aValue) = 0;
    virtual void ReadNull() = 0;

    char ReadAnsiChar();
    std::string ReadAnsiString();
    bool ReadBoolean();
    uint8_t ReadByte();
    uint32_t ReadCardinal();
    double ReadExtended();
    int64_t ReadInt64();
    int32_t ReadInteger();
    std::string ReadRawByteString();
    int8_t ReadShortInt();
    float ReadSingle();
    int16_t ReadSmallInt();
    // A string value as UTF-8.
    std::string ReadString();
    // The same into aValue; a reader may convert without the UTF-16 form between.
    virtual void ReadUtf8(std::string& aValue);
    uint64_t ReadUInt64();
    char16_t ReadWideChar();
    std::u16string ReadWideString();
    uint16_t ReadWord();

    // Raw access: each checks the count against the bytes left and raises before touching data.
    void InternalRead(void* aDest, int64_t aCount);
    void InternalSkip(int64_t aCount);
    void InternalPeek(void* aDest, int64_t aCount);

    int64_t Position() const { return fPos; }
    int64_t Size() const { return fSize; }
    int64_t Remaining() const { return fSize - fPos; }

protected:
    std::string fOwned;
    const uint8_t* fData;
    const uint8_t* fCursor;
    int64_t fSize;
    int64_t fPos = 0;
};

// Every typed Read checks the value's letter against the types it accepts and widens.
class TBinaryReader : public TCustomReader {
public:
    using TCustomReader::ReadAnsiString;
    using TCustomReader::ReadRawByteString;
    using TCustomReader::TCustomReader;
    FOUNDATION_CLASS(TBinaryReader);

    void Read(char& aValue) override;
    void ReadAnsiString(std::string& aValue, uint32_t aSize) override;
    void Read(bool& aValue) override;
    void Read(uint8_t& aValue) override;
    void Read(uint32_t& aValue) override;
    void ReadBlock(void* aData, int64_t aSize) override;
    void Read(double& aValue) override;
    void Read(int32_t& aValue) override;
    void Read(int64_t& aValue) override;
    void ReadRawByteString(std::string& aValue, uint32_t aSize) override;
    void Read(int8_t& aValue) override;
    void Read(float& aValue) override;
    void Read(int16_t& aValue) override;
    void Read(char16_t& aValue) override;
    void Read(std::u16string& aValue) override;
    void ReadUtf8(std::string& aValue) override;
    void Read(uint16_t& aValue) override;
    void Read(uint64_t& aValue) override;
    void ReadNull() override;

private:
    // A string value's body after its header: aLetter's form, aLength bytes.
    void ReadWideBody(char aLetter, uint32_t aLength, std::u16string& aValue);
    // Reads the header and refuses a letter outside aAccepted.
    void Begin(char aRequested, const char* aAccepted, char& aLetter, uint32_t& aLength);
    // An integral value widened to 64 bits: letters in aSignExtended keep their sign.
    uint64_t ReadIntegral(char aRequested, const char* aAccepted, const char* aSignExtended);
    double ReadFloating(char aRequested, const char* aAccepted);
    // Takes aLength bytes after checking they are there, so no hostile length allocates.
    std::string TakeBytes(uint32_t aLength);
};

} // namespace foundation
