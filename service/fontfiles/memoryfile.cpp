/*
 * Loads a whole file, memory block or stream into one owned buffer. Each loader clears the old
 * contents first and, when it returns false, leaves the object empty, so a caller that ignores the
 * result sees no stale data. Sizes are held to 32 bits; an empty file is refused, while empty
 * memory or an empty stream succeeds.
 */
#include "service/fontfiles/memoryfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {
// Closes the descriptor on each return path of LoadFromFile.
struct TFileHandle {
    int fd;
    ~TFileHandle() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

bool TMemoryFile::LoadFromFile(const std::string& aFileName) {
    Clear();
    TFileHandle file{::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        LogError("LoadFromFile failed! Reason: [%s] file [%s]", {std::strerror(errno), aFileName});
        return false;
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    // Directories and devices are refused too, since their size does not tell how much can be
    // read.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > 0xFFFFFFFFull)
        return false;
    const size_t size = size_t(st.st_size);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) return false;
    size_t done = 0;
    while (done < size) {
        // Blocks keep a single huge read from failing on file systems that cap transfers.
        size_t chunk = std::min<size_t>(size - done, 0x20000);
        ssize_t n = ::read(file.fd, buffer.get() + done, chunk);
        // A signal interrupted the call before any data came, so the same block is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // A file that shrank or failed midway is dropped whole, as the buffer becomes fMemory only
    // when full.
    if (done != size) return false;
    fMemory = std::move(buffer);
    fSize = uint32_t(size);
    return true;
}

bool TMemoryFile::LoadFromMemory(const void* aData, size_t aSize) {
    Clear();
    if (aSize > 0xFFFFFFFFull) return false;
    // With size 0 fMemory stays null and aData is not read.
    if (aSize) {
        fMemory.reset(new (std::nothrow) uint8_t[aSize]);
        if (!fMemory) return false;
        std::memcpy(fMemory.get(), aData, aSize);
    }
    fSize = uint32_t(aSize);
    return true;
}

bool TMemoryFile::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    try {
        const int64_t size = aStream.Size();
        if (size < 0 || size > int64_t(0xFFFFFFFF)) return false;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(size ? size : 1)]);
        if (!buffer) return false;
        aStream.SetPosition(0);
        aStream.ReadBuffer(buffer.get(), size);
        fMemory = std::move(buffer);
        fSize = uint32_t(size);
        return true;
    } catch (const foundation::Exception&) {
        Clear();
        return false;
    }
}

void TMemoryFile::SaveToFile(const std::string&) {
    throw EMemoryFileException("Not supported yet");
}

void TMemoryFile::Clear() {
    fMemory.reset();
    fSize = 0;
}

} // namespace service
