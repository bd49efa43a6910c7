#include "clientlib/sessionpaths.h"

#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "platform/fonts.h"
#include "platform/shares.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace clientlib {

namespace {

std::mutex gLock;
std::vector<std::string> gLibraryFolders, gListedFolders;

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

bool TSessionFolders::InUnknownFolder(const std::string& aPath) {
    return ActOn(aPath) && !MayWrite(aPath);
}

std::vector<std::string> TSessionFolders::Allowed() {
    std::vector<std::string> folders = {
        WithSlash(platform::InstalledFontsFolder()),
        WithSlash(platform::SessionFontsFolder()),
        WithSlash(platform::UserFontsFolder()),
        WithSlash(platform::MachineRoot()) + "users/" + platform::CurrentUserName() + "/",
    };
    std::lock_guard<std::mutex> guard(gLock);
    folders.insert(folders.end(), gLibraryFolders.begin(), gLibraryFolders.end());
    folders.insert(folders.end(), gListedFolders.begin(), gListedFolders.end());
    return folders;
}

namespace {
void AddTo(std::vector<std::string>& aList, const std::string& aFolder) {
    const std::optional<std::string> local = platform::LocalPathOf(aFolder);
    if (!local || !Clean(*local)) return;
    const std::string folder = WithSlash(*local);
    if (std::find(aList.begin(), aList.end(), folder) == aList.end()) aList.push_back(folder);
}
} // namespace

void TSessionFolders::AddLibraryFolder(const std::string& aFolder) {
    std::lock_guard<std::mutex> guard(gLock);
    AddTo(gLibraryFolders, aFolder);
}

void TSessionFolders::SetListedLibraryFolders(const std::vector<std::string>& aFolders) {
    std::vector<std::string> listed;
    for (const std::string& folder : aFolders)
        AddTo(listed, folder);
    std::lock_guard<std::mutex> guard(gLock);
    gListedFolders.swap(listed);
}

bool TSessionFolders::LibraryPathsOfGrid(const void* aData, size_t aSize, std::vector<std::string>& aPaths) {
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        const int32_t columns = reader.ReadInteger();
        const uint32_t rows = reader.ReadCardinal();
        // Each name and value takes at least two bytes, so the counts are bounded by the bytes.
        if (columns < 0 || int64_t(columns) * 2 > reader.Remaining()) return false;
        int32_t pathColumn = -1;
        for (int32_t c = 0; c < columns; ++c)
            if (foundation::LowerCase(reader.ReadString()) == "path") pathColumn = c;
        if (columns == 0 || int64_t(rows) * columns * 2 > reader.Remaining())
            return rows == 0 || columns == 0;
        for (uint32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                switch (reader.NextTokenType()) {
                case 'U':
                case 'W':
                case 'w': {
                    std::string text = reader.ReadString();
                    if (c == pathColumn) aPaths.push_back(std::move(text));
                    break;
                }
                case '0':
                    reader.ReadNull();
                    break;
                case 'b':
                    reader.ReadBoolean();
                    break;
                case 'E':
                    reader.ReadExtended();
                    break;
                default:
                    reader.ReadInt64();
                }
        return true;
    } catch (const foundation::Exception&) {
        return false;
    }
}

void TSessionFolders::ClearLibraryFolders() {
    std::lock_guard<std::mutex> guard(gLock);
    gLibraryFolders.clear();
    gListedFolders.clear();
}

} // namespace clientlib
