/*
 * Keeps a table of network shares in the machine hive and turns a "//host/share/rest" path into a
 * local one. The lookup asks the table first and the mounted file systems second, so a table entry
 * overrides a mount. Storing and looking up check host and share with the same helper and build
 * the same value name, so that a stored entry is found again.
 */
#include "platform/shares.h"

#include "platform/registry.h"
#include "platform/system.h"

#include <vector>

namespace platform {

namespace {

std::string ValueName(const std::string& aHost, const std::string& aShare) {
    return aHost + "/" + aShare;
}

// Without the slash check, host "a/b" with share "c" and host "a" with share "b/c" would both get
// the value name "a/b/c".
bool ValidPart(const std::string& aPart) {
    return !aPart.empty() && aPart != "." && aPart != ".." && aPart.find('/') == std::string::npos &&
           aPart.find('\0') == std::string::npos;
}

// A lone "/" is kept, so the root folder does not become an empty path.
std::string WithoutSlash(std::string aPath) {
    while (aPath.size() > 1 && aPath.back() == '/')
        aPath.pop_back();
    return aPath;
}

std::optional<std::string> MountedShare(const std::string& aSource) {
    for (const TMountEntry& mount : ReadMounts()) {
        if (mount.FsType != "cifs" && mount.FsType != "smb3" && mount.FsType != "nfs" &&
            mount.FsType != "nfs4")
            continue;
        // cifs names its source "//host/share", nfs "host:/export".
        if (WithoutSlash(mount.Source) == aSource) return WithoutSlash(mount.MountPoint);
    }
    return std::nullopt;
}

} // namespace

bool SetShareMapping(const std::string& aHost, const std::string& aShare, const std::string& aFolder) {
    if (!ValidPart(aHost) || !ValidPart(aShare)) return false;
    TRegistry reg(TRegHive::LocalMachine);
    return reg.OpenKey(kShareTableKey, true) && reg.WriteString(ValueName(aHost, aShare), aFolder);
}

bool RemoveShareMapping(const std::string& aHost, const std::string& aShare) {
    TRegistry reg(TRegHive::LocalMachine);
    return reg.OpenKey(kShareTableKey, false) && reg.DeleteValue(ValueName(aHost, aShare));
}

std::optional<std::string> LocalPathOf(const std::string& aPath) {
    if (aPath.size() < 2 || aPath.compare(0, 2, "//") != 0) return aPath;
    std::vector<std::string> parts;
    size_t start = 2;
    for (;;) {
        const size_t end = aPath.find('/', start);
        parts.push_back(aPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() < 2 || !ValidPart(parts[0]) || !ValidPart(parts[1])) return std::nullopt;
    for (size_t i = 2; i < parts.size(); ++i)
        if (parts[i] == "." || parts[i] == ".." || parts[i].find('\0') != std::string::npos)
            return std::nullopt;
    std::optional<std::string> folder;
    {
        TRegistry reg(TRegHive::LocalMachine);
        if (reg.OpenKeyReadOnly(kShareTableKey)) folder = reg.ReadString(ValueName(parts[0], parts[1]));
    }
    // An entry with an empty folder counts as no entry, and the mounts are asked.
    if (!folder || folder->empty()) folder = MountedShare("//" + parts[0] + "/" + parts[1]);
    if (!folder || folder->empty()) return std::nullopt;
    std::string local = WithoutSlash(*folder);
    // For "//srv/docs/a.txt" restAt is 2 + 3 + 1 + 4 = 10, so "/a.txt" is appended with its slash.
    const size_t restAt = 2 + parts[0].size() + 1 + parts[1].size();
    return local + aPath.substr(restAt);
}

} // namespace platform
