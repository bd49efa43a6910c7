#include "clientlib/sessionpaths.h"

#include "platform/shares.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace clientlib {

namespace {

std::mutex gLock;
std::vector<std::string> gLibraryFolders;

std::string WithSlash(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

bool Clean(const std::string& aPath) {
    if (aPath.empty() || aPath[0] != '/' || aPath.find('\0') != std::string::npos) return false;
    size_t start = 1;
    while (start <= aPath.size()) {
        size_t end = aPath.find('/', start);
        if (end == std::string::npos) end = aPath.size();
        const std::string part = aPath.substr(start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The folder with its links resolved, so that a link inside an allowed folder cannot lead out.
std::string RealFolder(const std::string& aPath) {
    const size_t slash = aPath.rfind('/');
    const std::string folder = aPath.substr(0, slash + 1);
    char* real = realpath(folder.c_str(), nullptr);
    if (!real) return WithSlash(folder);
    std::string result = WithSlash(real);
    free(real);
    return result;
}

} // namespace

bool TSessionFolders::FontExtension(const std::string& aPath) {
    const size_t dot = aPath.rfind('.');
    if (dot == std::string::npos || aPath.find('/', dot) != std::string::npos) return false;
    std::string ext = aPath.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {".ttf", ".otf", ".ttc", ".otc", ".pfm", ".pfb"})
        if (ext == known) return true;
    return false;
}

bool TSessionFolders::ActOn(const std::string& aPath) {
    if (!Clean(aPath) || !FontExtension(aPath)) return false;
    struct stat st;
    if (lstat(aPath.c_str(), &st) != 0) return true; // absent: nothing to follow
    return S_ISREG(st.st_mode);
}

bool TSessionFolders::Loadable(const std::string& aPath) {
    size_t start = 0;
    for (;;) {
        const size_t bar = aPath.find('|', start);
        const std::string part =
            aPath.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        struct stat st;
        if (!Clean(part) || (lstat(part.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return false;
        if (bar == std::string::npos) return true;
        start = bar + 1;
    }
}

bool TSessionFolders::MayWrite(const std::string& aPath) {
    if (!ActOn(aPath)) return false;
    const std::string folder = RealFolder(aPath);
    for (const std::string& allowed : Allowed()) {
        const std::string real = RealFolder(allowed);
        if (folder.compare(0, real.size(), real) == 0) return true;
    }
    return false;
}

std::vector<std::string> TSessionFolders::Allowed() {
    std::vector<std::string> folders = {
        platform::ShellFolderPath(platform::TShellFolder::Fonts),
        platform::MachineRoot() + "users/" + platform::CurrentUserName() + "/",
    };
    if (const char* home = std::getenv("HOME"); home && *home && !std::getenv("CORVANE_ROOT"))
        folders.push_back(WithSlash(home) + ".local/share/fonts/");
    std::lock_guard<std::mutex> guard(gLock);
    folders.insert(folders.end(), gLibraryFolders.begin(), gLibraryFolders.end());
    return folders;
}

void TSessionFolders::AddLibraryFolder(const std::string& aFolder) {
    const std::optional<std::string> local = platform::LocalPathOf(aFolder);
    if (!local || !Clean(*local)) return;
    std::lock_guard<std::mutex> guard(gLock);
    const std::string folder = WithSlash(*local);
    if (std::find(gLibraryFolders.begin(), gLibraryFolders.end(), folder) == gLibraryFolders.end())
        gLibraryFolders.push_back(folder);
}

void TSessionFolders::ClearLibraryFolders() {
    std::lock_guard<std::mutex> guard(gLock);
    gLibraryFolders.clear();
}

} // namespace clientlib
