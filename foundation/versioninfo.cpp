#include "foundation/versioninfo.h"

#include "foundation/module.h"
#include "foundation/strings.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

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
    if (path != RealPath(ProgramFileName()) && path != RealPath(ModuleFileName())) return false;
    aInfo = CompiledVersionInfo();
    return true;
}

} // namespace foundation
