#include "configutil/fileops.h"

#include "foundation/shellfolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace configutil {

namespace {

std::string SystemText(int aError) {
    return std::strerror(aError);
}

class TFd {
public:
    explicit TFd(int aFd) : fFd(aFd) {}
    ~TFd() {
        if (fFd >= 0) close(fFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fFd; }
    int Release() {
        int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

} // namespace

std::string WithSeparator(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

std::vector<std::string> FilesOf(const std::string& aFolder, const std::string& aMask) {
    std::vector<std::string> names;
    foundation::FindFiles(aFolder, aMask, 0, names);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The checksum of aLength zero bytes, from the checksums of ever longer runs: a hole of a sparse
// file is summed without being read.
uint32_t ZeroRunChecksum(uint64_t aLength) {
    static const std::vector<unsigned char> zeros(1 << 16, 0);
    uint32_t result = uint32_t(crc32(0L, Z_NULL, 0));
    uint32_t block = uint32_t(crc32(0L, zeros.data(), uInt(zeros.size())));
    z_off64_t blockLength = z_off64_t(zeros.size());
    for (uint64_t blocks = aLength / zeros.size(); blocks != 0; blocks >>= 1) {
        if (blocks & 1) result = uint32_t(crc32_combine64(result, block, blockLength));
        block = uint32_t(crc32_combine64(block, block, blockLength));
        blockLength *= 2;
    }
    return uint32_t(crc32(result, zeros.data(), uInt(aLength % zeros.size())));
}

} // namespace

uint32_t ChecksumOf(const void* aData, size_t aSize, uint32_t aPrevious) {
    return uint32_t(crc32(aPrevious, static_cast<const Bytef*>(aData), uInt(aSize)));
}

bool CopyFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError, uint32_t* aChecksum) {
    TFd in(open(aFrom.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        aError = SystemText(errno);
        return false;
    }
    struct stat st {};
    if (fstat(in.Get(), &st) != 0) {
        aError = SystemText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        aError = "not a regular file";
        return false;
    }
    const uint64_t total = uint64_t(st.st_size);
    const std::string part = aTo + ".part";
    TFd out(open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
    if (out.Get() < 0) {
        aError = SystemText(errno);
        return false;
    }
    auto fail = [&](int aErrno) {
        aError = SystemText(aErrno);
        close(out.Release());
        unlink(part.c_str());
        return false;
    };
    std::vector<char> buffer(1 << 20);
    uint32_t checksum = uint32_t(crc32(0L, Z_NULL, 0));
    uint64_t done = 0;
    if (aProgress) aProgress(0, total);
    // Only the parts that hold data are copied; the holes between them stay holes in the copy, so
    // a sparse store takes on the target the room its data needs.
    bool sparse = true;
    while (done < total) {
        uint64_t dataStart = done, dataEnd = total;
        if (sparse) {
            off_t at = lseek(in.Get(), off_t(done), SEEK_DATA);
            if (at < 0 && errno == ENXIO) {
                dataStart = total;
            } else if (at < 0) {
                sparse = false; // the file system cannot tell: copy every byte
            } else {
                dataStart = std::min<uint64_t>(uint64_t(at), total);
                off_t hole = lseek(in.Get(), at, SEEK_HOLE);
                dataEnd = hole < 0 ? total : std::min<uint64_t>(uint64_t(hole), total);
            }
        }
        if (dataStart > done) {
            checksum = uint32_t(
                crc32_combine64(checksum, ZeroRunChecksum(dataStart - done), z_off64_t(dataStart - done)));
            done = dataStart;
            if (aProgress) aProgress(done, total);
        }
        while (done < dataEnd) {
            const size_t want = size_t(std::min<uint64_t>(buffer.size(), dataEnd - done));
            ssize_t got = pread(in.Get(), buffer.data(), want, off_t(done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            if (got == 0) return fail(EIO); // shorter than it was a moment ago
            for (ssize_t written = 0; written < got;) {
                ssize_t n =
                    pwrite(out.Get(), buffer.data() + written, size_t(got - written), off_t(done) + written);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return fail(errno);
                }
                written += n;
            }
            checksum = ChecksumOf(buffer.data(), size_t(got), checksum);
            done += uint64_t(got);
            if (aProgress) aProgress(done, total);
        }
    }
    // A hole at the end has no data to write: the size says where the file ends.
    if (ftruncate(out.Get(), off_t(total)) != 0) return fail(errno);
    // The copy must be on the disk before the caller removes or replaces anything on its strength.
    if (fsync(out.Get()) != 0) return fail(errno);
    if (close(out.Release()) != 0) return fail(errno);
    if (rename(part.c_str(), aTo.c_str()) != 0) {
        int error = errno;
        unlink(part.c_str());
        aError = SystemText(error);
        return false;
    }
    if (aChecksum) *aChecksum = checksum;
    return true;
}

bool MoveFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError) {
    if (rename(aFrom.c_str(), aTo.c_str()) == 0) {
        if (aProgress) aProgress(1, 1);
        return true;
    }
    if (errno != EXDEV) {
        aError = SystemText(errno);
        return false;
    }
    if (!CopyFileWithProgress(aFrom, aTo, aProgress, aError)) return false;
    if (unlink(aFrom.c_str()) != 0) {
        // Two copies are better than none: keep the source and take the new copy back.
        aError = SystemText(errno);
        unlink(aTo.c_str());
        return false;
    }
    return true;
}

} // namespace configutil
