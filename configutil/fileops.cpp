#include "configutil/fileops.h"

#include "foundation/shellfolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

bool CopyFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError) {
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
    uint64_t done = 0;
    if (aProgress) aProgress(0, total);
    for (;;) {
        ssize_t got = read(in.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            ssize_t n = write(out.Get(), buffer.data() + written, size_t(got - written));
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            written += n;
        }
        done += uint64_t(got);
        if (aProgress) aProgress(done, total);
    }
    // The copy must be on the disk before the caller removes or replaces anything on its strength.
    if (fsync(out.Get()) != 0) return fail(errno);
    if (close(out.Release()) != 0) return fail(errno);
    if (rename(part.c_str(), aTo.c_str()) != 0) {
        int error = errno;
        unlink(part.c_str());
        aError = SystemText(error);
        return false;
    }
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
