#include "foundation/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

int64_t TStream::GetSize() {
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {
    Raise("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* aBuffer, int64_t aCount) {
    if (aCount < 0 || (aCount > 0 && Read(aBuffer, aCount) != aCount))
        ExceptionClassOf<EReadError>().Throw("Stream read error", nullptr);
}

void TStream::WriteBuffer(const void* aBuffer, int64_t aCount) {
    if (aCount < 0 || (aCount > 0 && Write(aBuffer, aCount) != aCount))
        ExceptionClassOf<EWriteError>().Throw("Stream write error", nullptr);
}

std::string TStream::ReadBytes(int64_t aCount) {
    // Checked before allocating, so a hostile count cannot ask for a huge buffer.
    if (aCount < 0 || aCount > Size() - Position())
        ExceptionClassOf<EReadError>().Throw("Stream read error", nullptr);
    std::string bytes(size_t(aCount), '\0');
    ReadBuffer(bytes.data(), aCount);
    return bytes;
}

int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount) {
    if (aCount == 0) {
        aSource.SetPosition(0);
        aCount = aSource.Size();
    }
    const int64_t total = aCount;
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(aCount, 0x10000)));
    while (aCount > 0) {
        int64_t part = std::min<int64_t>(aCount, int64_t(buffer.size()));
        aSource.ReadBuffer(buffer.data(), part);
        WriteBuffer(buffer.data(), part);
        aCount -= part;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------

TMemoryStream::TMemoryStream(std::string_view aBytes) : fData(aBytes) {}

std::string& TMemoryStream::OwnBytes() {
    if (fShared) {
        if (fShared.use_count() == 1)
            fData = std::move(*fShared);
        else
            fData = *fShared;
        fShared.reset();
    }
    return fData;
}

std::shared_ptr<const std::string> TMemoryStream::ShareBytes() {
    if (!fShared) {
        fShared = std::make_shared<std::string>(std::move(fData));
        fData = std::string();
    }
    return fShared;
}

int64_t TMemoryStream::Read(void* aBuffer, int64_t aCount) {
    const std::string& bytes = Bytes();
    int64_t size = int64_t(bytes.size());
    if (aCount <= 0 || fPosition < 0 || fPosition >= size) return 0;
    int64_t count = std::min(aCount, size - fPosition);
    std::memcpy(aBuffer, bytes.data() + fPosition, size_t(count));
    fPosition += count;
    return count;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
    if (aCount <= 0 || fPosition < 0) return 0;
    std::string& bytes = OwnBytes();
    int64_t end = fPosition + aCount;
    if (end > int64_t(bytes.size())) bytes.resize(size_t(end));
    std::memcpy(bytes.data() + fPosition, aBuffer, size_t(aCount));
    fPosition = end;
    return aCount;
}

int64_t TMemoryStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    switch (aOrigin) {
    case soBeginning:
        fPosition = aOffset;
        break;
    case soCurrent:
        fPosition += aOffset;
        break;
    case soEnd:
        fPosition = int64_t(Bytes().size()) + aOffset;
        break;
    }
    return fPosition;
}

void TMemoryStream::SetSize(int64_t aSize) {
    if (aSize < 0) Raise("Stream size cannot be negative");
    OwnBytes().resize(size_t(aSize));
    if (fPosition > aSize) fPosition = aSize;
}

void TMemoryStream::Clear() {
    fShared.reset();
    fData.clear();
    fData.shrink_to_fit();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& aStream) {
    aStream.SetPosition(0);
    int64_t size = aStream.Size();
    SetSize(size);
    aStream.ReadBuffer(fData.data(), size);
    fPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& aFileName) {
    TFileStream file(aFileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& aFileName) {
    TFileStream file(aFileName, fmCreate);
    file.WriteBuffer(Bytes().data(), int64_t(Bytes().size()));
}

// ---------------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& aFileName, unsigned aMode) : fFileName(aFileName) {
    if (aMode == fmCreate) {
        fHandle = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fHandle < 0)
            ExceptionClassOf<EFCreateError>().Throw(
                Format("Cannot create file \"%s\". %s", {aFileName, std::strerror(errno)}), nullptr);
        return;
    }
    int flags = O_CLOEXEC;
    switch (aMode & 3) {
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    fHandle = ::open(aFileName.c_str(), flags);
    if (fHandle < 0)
        ExceptionClassOf<EFOpenError>().Throw(
            Format("Cannot open file \"%s\". %s", {aFileName, std::strerror(errno)}), nullptr);
}

TFileStream::~TFileStream() {
    if (fHandle >= 0) ::close(fHandle);
}

int64_t TFileStream::Read(void* aBuffer, int64_t aCount) {
    int64_t done = 0;
    while (done < aCount) {
        ssize_t n = ::read(fHandle, static_cast<uint8_t*>(aBuffer) + done, size_t(aCount - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : (n < 0 ? -1 : 0);
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* aBuffer, int64_t aCount) {
    int64_t done = 0;
    while (done < aCount) {
        ssize_t n = ::write(fHandle, static_cast<const uint8_t*>(aBuffer) + done, size_t(aCount - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    int whence = aOrigin == soCurrent ? SEEK_CUR : aOrigin == soEnd ? SEEK_END : SEEK_SET;
    return int64_t(::lseek(fHandle, off_t(aOffset), whence));
}

void TFileStream::SetSize(int64_t aSize) {
    if (aSize < 0 || ::ftruncate(fHandle, off_t(aSize)) != 0)
        ExceptionClassOf<EWriteError>().Throw(Format("Cannot set the size of \"%s\"", {fFileName}), nullptr);
    if (Position() > aSize) SetPosition(aSize);
}

bool TFileStream::Flush() {
    return ::fsync(fHandle) == 0;
}

} // namespace foundation
