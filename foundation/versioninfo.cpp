#include "foundation/versioninfo.h"

#include "foundation/module.h"
#include "foundation/strings.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CORVANE_VERSION_MAJOR
#define CORVANE_VERSION_MAJOR 0
#endif
#ifndef CORVANE_VERSION_MINOR
#define CORVANE_VERSION_MINOR 0
#endif
#ifndef CORVANE_VERSION_PATCH
#define CORVANE_VERSION_PATCH 0
#endif
#ifndef CORVANE_VERSION_TWEAK
#define CORVANE_VERSION_TWEAK 0
#endif

namespace foundation {

namespace {
std::mutex gLock;
std::optional<TVersionInfo> gRegistered;

std::string RealPath(const std::string& aPath) {
    char buf[PATH_MAX];
    return realpath(aPath.c_str(), buf) ? std::string(buf) : std::string();
}

// The version numbers as every program and library built with this code carries them in its file,
// after a mark, so that another program can read them (the utility's version page). The mark is
// read from this very block when searching, so the file holds it only here.
struct TEmbeddedVersion {
    char Mark[16];
    uint16_t Numbers[4];
};
[[gnu::used]] const TEmbeddedVersion kEmbeddedVersion = {
    {'O', 'r', 'v', 'e', 'n', 'd', 'a', 'l', 'V', 'e', 'r', 's', 'i', 'o', 'n', '1'},
    {CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_PATCH, CORVANE_VERSION_TWEAK}};

// The numbers embedded in another file; false when it carries none.
bool ReadEmbeddedVersion(const std::string& aPath, TVersionRec& aVersion) {
    int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) >= sizeof(TEmbeddedVersion)) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const auto* bytes = static_cast<const char*>(map);
            const size_t size = size_t(st.st_size);
            const void* at = ::memmem(bytes, size, kEmbeddedVersion.Mark, sizeof kEmbeddedVersion.Mark);
            if (at && size_t(static_cast<const char*>(at) - bytes) + sizeof(TEmbeddedVersion) <= size) {
                uint16_t numbers[4];
                std::memcpy(numbers, static_cast<const char*>(at) + offsetof(TEmbeddedVersion, Numbers),
                            sizeof numbers);
                aVersion = {numbers[0], numbers[1], numbers[2], numbers[3]};
                found = true;
            }
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return found;
}
} // namespace

std::string TVersionRec::ToString() const {
    return Format("%u.%u.%u.%u", {unsigned(Major), unsigned(Minor), unsigned(Release), unsigned(Build)});
}

TVersionInfo CompiledVersionInfo() {
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (gRegistered) return *gRegistered;
    }
    TVersionInfo info;
    info.FileVersionEx = {CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_PATCH,
                          CORVANE_VERSION_TWEAK};
    info.ProductVersionEx = info.FileVersionEx;
    info.FileVersion = info.FileVersionEx.ToString();
    info.ProductVersion = info.FileVersion;
    info.FileType = 1; // an application
    info.ProductName = ModuleNameNoExt();
    info.InternalName = ModuleNameNoExt();
    info.OriginalFilename = ModuleName();
    return info;
}

void RegisterVersionInfo(const TVersionInfo& aInfo) {
    std::lock_guard<std::mutex> guard(gLock);
    gRegistered = aInfo;
}

bool ReadVersionInfo(const std::string& aFileName, TVersionInfo& aInfo) {
    const std::string path = RealPath(aFileName);
    if (path.empty()) return false;
    if (path == RealPath(ProgramFileName()) || path == RealPath(ModuleFileName())) {
        aInfo = CompiledVersionInfo();
        return true;
    }
    TVersionRec version;
    if (!ReadEmbeddedVersion(path, version)) return false;
    TVersionInfo info;
    info.FileVersionEx = version;
    info.ProductVersionEx = version;
    info.FileVersion = version.ToString();
    info.ProductVersion = info.FileVersion;
    info.FileType = 1;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    info.OriginalFilename = name;
    info.InternalName = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    info.ProductName = info.InternalName;
    aInfo = info;
    return true;
}

} // namespace foundation
