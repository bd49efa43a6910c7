// The stream base every reader and writer of bytes builds on: a cursor over a sequence of bytes
// with three primitive operations (Read, Write, Seek) that descendants override; size, position,
// whole-buffer reads and writes, copying and typed little-endian values are built on those three.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace foundation {

FOUNDATION_EXCEPTION(EStreamError, Exception);
FOUNDATION_EXCEPTION(EReadError, EStreamError);
FOUNDATION_EXCEPTION(EWriteError, EStreamError);
FOUNDATION_EXCEPTION(EFOpenError, EStreamError);
FOUNDATION_EXCEPTION(EFCreateError, EStreamError);

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObjectEx {
public:
    FOUNDATION_CLASS(TStream, EStreamError);

    // Copies up to aCount bytes and returns how many it copied (fewer at the end).
    virtual int64_t Read(void* aBuffer, int64_t aCount) = 0;
    // Writes up to aCount bytes and returns how many it wrote.
    virtual int64_t Write(const void* aBuffer, int64_t aCount) = 0;
    // Moves the position and returns the new one.
    virtual int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) = 0;

    // Found by seeking to the end and back, unless a descendant knows better.
    virtual int64_t GetSize();
    // Streams that cannot change their size raise.
    virtual void SetSize(int64_t aSize);
    int64_t Size() { return GetSize(); }
    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t aPosition) { Seek(aPosition, soBeginning); }

    // Reads or writes exactly aCount bytes, or raises EReadError / EWriteError.
    void ReadBuffer(void* aBuffer, int64_t aCount);
    void WriteBuffer(const void* aBuffer, int64_t aCount);
    // Copies aCount bytes from the current position of aSource; aCount 0 copies the whole of
    // aSource from its start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& aSource, int64_t aCount);

    // Typed little-endian values through ReadBuffer / WriteBuffer.
    template <class T> T ReadValue() {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        T value;
        ReadBuffer(&value, sizeof(T));
        return value;
    }
    template <class T> void WriteValue(T aValue) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        WriteBuffer(&aValue, sizeof(T));
    }
    // aCount bytes as a byte string; raises EReadError when fewer remain.
    std::string ReadBytes(int64_t aCount);
    void WriteBytes(std::string_view aBytes) { WriteBuffer(aBytes.data(), int64_t(aBytes.size())); }
};

// A stream over a growing block of memory that it owns.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view aBytes);
    FOUNDATION_CLASS(TMemoryStream);

    int64_t Read(void* aBuffer, int64_t aCount) override;
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    // A target outside 0 and the size is allowed, as with files: reads there give nothing and a
    // write there grows the stream (the gap reads as zero bytes).
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t GetSize() override { return int64_t(Bytes().size()); }
    void SetSize(int64_t aSize) override;

    // Bytes written through Memory() are first sized with SetSize, which gives the stream bytes
    // of its own again when they are shared.
    uint8_t* Memory() { return reinterpret_cast<uint8_t*>(const_cast<char*>(Bytes().data())); }
    const uint8_t* Memory() const { return reinterpret_cast<const uint8_t*>(Bytes().data()); }
    void Clear();
    std::string AsBytes() const { return Bytes(); }
    // The bytes as they are now, shared without a copy with whoever reads them later: the stream
    // reads on from them, and the first change through Write, SetSize or a load takes a copy of
    // its own unless the stream is their last holder.
    std::shared_ptr<const std::string> ShareBytes();
    void LoadFromStream(TStream& aStream);
    void LoadFromFile(const std::string& aFileName);
    void SaveToFile(const std::string& aFileName);

private:
    const std::string& Bytes() const { return fShared ? *fShared : fData; }
    // The bytes, no longer shared, to change.
    std::string& OwnBytes();

    std::string fData;
    // Set once the bytes are shared; fData is then empty.
    std::shared_ptr<std::string> fShared;
    int64_t fPosition = 0;
};

// Modes of TFileStream: one of the open modes, or fmCreate.
enum TFileMode : unsigned { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };

// A stream over a file of the file system.
class TFileStream : public TStream {
public:
    // fmCreate creates the file or empties an existing one, then opens it for reading and writing.
    // Raises EFCreateError / EFOpenError with the file name and the system's reason.
    TFileStream(const std::string& aFileName, unsigned aMode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    FOUNDATION_CLASS(TFileStream);

    int64_t Read(void* aBuffer, int64_t aCount) override;
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    void SetSize(int64_t aSize) override;
    // Hands the written data to the storage device.
    bool Flush();

    const std::string& FileName() const { return fFileName; }
    int Handle() const { return fHandle; }

private:
    std::string fFileName;
    int fHandle = -1;
};

} // namespace foundation
