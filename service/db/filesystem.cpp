#include "service/db/filesystem.h"

#include "platform/system.h"

#include "foundation/exceptions.h"
#include "foundation/strings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

namespace service {

namespace {

class TFileSystemLog : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFileSystem);
};

const TFileSystemLog& Log() {
    static const TFileSystemLog log;
    return log;
}

std::string StripTrailingDelimiters(std::string aPath) {
    while (aPath.size() > 1 && aPath.back() == '/')
        aPath.pop_back();
    return aPath;
}

bool FileExists(const std::string& aPath) {
    struct stat st {};
    return lstat(aPath.c_str(), &st) == 0;
}

} // namespace

std::string ExtractDrive(const std::string& aPath) {
    if (aPath.size() > 2 && aPath[0] == '/' && aPath[1] == '/' && aPath[2] != '/') {
        size_t hostEnd = aPath.find('/', 2);
        if (hostEnd == std::string::npos || hostEnd + 1 >= aPath.size() || aPath[hostEnd + 1] == '/')
            return std::string();
        size_t shareEnd = aPath.find('/', hostEnd + 1);
        return aPath.substr(0, shareEnd);
    }
    if (!aPath.empty() && aPath[0] == '/') return "/";
    return std::string();
}

int SplitPath(const std::string& aPath, std::vector<std::string>& aList) {
    aList.clear();
    if (aPath.empty()) return 0;
    std::string drive = ExtractDrive(aPath);
    if (!drive.empty()) {
        // The local drive "/" is its own delimiter; a share is followed by one.
        size_t restStart = drive == "/" ? 1 : drive.size() + 1;
        std::string rest = restStart < aPath.size() ? aPath.substr(restStart) : std::string();
        while (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        std::vector<std::string> names;
        while (!rest.empty()) {
            size_t slash = rest.find_last_of('/');
            std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
            if (!name.empty()) names.push_back(name);
            rest = slash == std::string::npos ? std::string() : rest.substr(0, slash);
        }
        aList.push_back(drive);
        aList.insert(aList.end(), names.rbegin(), names.rend());
        return static_cast<int>(aList.size());
    }
    aList.push_back(StripTrailingDelimiters(aPath));
    return static_cast<int>(aList.size());
}

bool GetFileInfo(const std::string& aPath, TFileInfo& aInfo) {
    struct statx sx {};
    if (statx(AT_FDCWD, aPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        int err = errno;
        Log().LogWarning("Failed to get file info for: %s : %s", {aPath, std::string(std::strerror(err))});
        return false;
    }
    auto unixSeconds = [](int64_t aSeconds) -> uint64_t {
        return aSeconds < 0 ? 0 : uint64_t(uint32_t(aSeconds));
    };
    aInfo.Size = static_cast<int64_t>(sx.stx_size);
    aInfo.Modified = unixSeconds(sx.stx_mtime.tv_sec);
    // Without a recorded birth time the last change of contents is the best creation time known.
    aInfo.Created = unixSeconds((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
    return true;
}

std::string GetUniqueFileName(const std::string& aPath) {
    if (!FileExists(aPath)) return aPath;
    TPathInfo info;
    info.FromPath(aPath);
    for (int n = 1;; ++n) {
        std::string candidate = info.Path + info.Name + "(" + std::to_string(n) + ")" + info.Extension;
        if (!FileExists(candidate)) return candidate;
    }
}

void GetUniqueFileNamePair(const std::string& aFolder, const std::string& aName1, const std::string& aName2,
                           std::string& aPath1, std::string& aPath2) {
    TPathInfo a, b;
    a.FromPath(aFolder, aName1);
    b.FromPath(aFolder, aName2);
    aPath1 = aFolder + a.Name + a.Extension;
    aPath2 = aFolder + b.Name + b.Extension;
    for (int n = 1; FileExists(aPath1) || FileExists(aPath2); ++n) {
        std::string suffix = "(" + std::to_string(n) + ")";
        aPath1 = aFolder + a.Name + suffix + a.Extension;
        aPath2 = aFolder + b.Name + suffix + b.Extension;
    }
}

bool ShellMoveFiles(void*, const std::vector<std::string>& aSources, const std::string& aTarget, bool, bool,
                    bool, bool) {
    namespace fs = std::filesystem;
    bool ok = true;
    for (const std::string& source : aSources) {
        fs::path from(source);
        fs::path to = fs::path(aTarget) / StripTrailingDelimiters(source).substr(
                                              StripTrailingDelimiters(source).find_last_of('/') + 1);
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec == std::errc::cross_device_link) {
            ec.clear();
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (!ec) fs::remove_all(from, ec);
        }
        if (ec) ok = false;
    }
    return ok;
}

bool IsRemovableDrive(const std::string& aPath) {
    int type = platform::DriveType(aPath);
    return type == platform::dtRemovable || type == platform::dtCDRom;
}

bool IsNetworkPath(const std::string& aPath) {
    if (aPath.size() >= 2 && aPath[0] == '/' && aPath[1] == '/') return true;
    if (aPath.empty() || aPath[0] != '/') return false;
    return platform::DriveType(aPath) == platform::dtRemote;
}

} // namespace service
