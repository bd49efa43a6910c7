#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string MachineRoot() {
    if (const char* root = std::getenv("CORVANE_ROOT"); root && *root) return root;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "/tmp";
    return h + "/.local/share/corvane";
}

bool ForceFolder(const std::string& aPath, unsigned aMode) {
    if (aPath.empty()) return false;
    struct stat st{};
    if (stat(aPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = aPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceFolder(aPath.substr(0, slash), aMode)) return false;
    return mkdir(aPath.c_str(), aMode) == 0 || errno == EEXIST;
}

std::string CurrentUserName() {
    struct passwd pw{}, *result = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result) return pw.pw_name;
    return std::to_string(getuid());
}

} // namespace platform
