#include "foundation/shellfolders.h"

#include "platform/system.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace foundation {

namespace fs = std::filesystem;

TSystemFolders SystemFolders() {
    using platform::TShellFolder;
    return {platform::ShellFolderPath(TShellFolder::CommonAppData),
            platform::ShellFolderPath(TShellFolder::Fonts),
            platform::ShellFolderPath(TShellFolder::System),
            platform::ShellFolderPath(TShellFolder::DesktopDirectory),
            platform::ShellFolderPath(TShellFolder::Documents),
            platform::ShellFolderPath(TShellFolder::ProgramFiles)};
}
std::string CommonAppDataPath() {
    return platform::ShellFolderPath(platform::TShellFolder::CommonAppData);
}
std::string WindowsFontsFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::Fonts);
}
std::string SystemFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::System);
}
std::string DesktopFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::DesktopDirectory);
}
std::string DocumentsFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::Documents);
}
std::string ProgramFilesFolder() {
    return platform::ShellFolderPath(platform::TShellFolder::ProgramFiles);
}

namespace {
std::string TrimRight(std::string_view aText) {
    size_t e = aText.size();
    while (e > 0 && static_cast<unsigned char>(aText[e - 1]) <= ' ')
        --e;
    return std::string(aText.substr(0, e));
}
} // namespace

std::string TShellFolders::IncludeFontsFolder(std::string_view aValue) {
    const std::string trimmed = Trim(aValue);
    if (!trimmed.empty() && trimmed[0] != '/') return TrimRight(FontsFolder() + std::string(aValue));
    return TrimRight(aValue);
}

std::string TShellFolders::ExcludeFontsFolder(std::string_view aPath) {
    const size_t slash = aPath.find_last_of('/');
    if (slash != std::string_view::npos && aPath.substr(0, slash + 1) == FontsFolder())
        return std::string(aPath.substr(slash + 1));
    return std::string(aPath);
}

bool FolderExists(const std::string& aPath) {
    std::error_code ec;
    return !aPath.empty() && fs::is_directory(aPath, ec);
}

bool MatchesMask(std::string_view aName, std::string_view aMask) {
    if (aMask == "*" || aMask == "*.*") return true;
    // Iterative wildcard match with one back-tracking point per star.
    size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    while (n < aName.size()) {
        if (m < aMask.size() && (aMask[m] == '?' || aMask[m] == aName[n])) {
            ++n;
            ++m;
        } else if (m < aMask.size() && aMask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < aMask.size() && aMask[m] == '*')
        ++m;
    return m == aMask.size();
}

namespace {
void FindIn(const fs::path& aFolder, const std::string& aRelative, std::string_view aMask, unsigned aFlags,
            std::set<fs::path>& aVisited, std::vector<std::string>& aList) {
    std::error_code ec;
    // A folder reached twice through links is walked once, so link loops end.
    fs::path canonical = fs::canonical(aFolder, ec);
    if (ec || !aVisited.insert(canonical).second) return;
    std::vector<std::string> files, folders;
    for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (fs::is_directory(it->path(), typeError)) {
            if (name[0] != '.') folders.push_back(name);
        } else if (MatchesMask(name, aMask)) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : files)
        aList.push_back((aFlags & ffFullPaths) ? (aFolder / f).string() : aRelative + f);
    if (aFlags & ffRecursive)
        for (const std::string& f : folders)
            FindIn(aFolder / f, aRelative + f + "/", aMask, aFlags, aVisited, aList);
}
} // namespace

int FindFiles(const std::string& aFolder, std::string_view aMask, unsigned aFlags,
              std::vector<std::string>& aList) {
    aList.clear();
    if (aFolder.empty()) return 0;
    std::string folder = aFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::set<fs::path> visited;
    FindIn(fs::path(folder), "", aMask, aFlags, visited, aList);
    return int(aList.size());
}

std::string MakeValidFileName(std::string_view aText) {
    std::string text = Trim(aText);
    std::erase_if(text,
                  [](char c) { return std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos; });
    text = Trim(text);
    return text.empty() ? "file" : text;
}

int GetDriveTypeEx(const std::string& aPath) {
    static const TObjectEx logger;
    const int type = platform::DriveType(aPath);
    if (GetLogSink()) {
        logger.LogWarning("GetDriveTypeEx for: %s : %d", {aPath, type});
        logger.LogWarning("ExpandUNCFileName for: %s : %s", {aPath, platform::NetworkFormOfPath(aPath)});
    }
    return type;
}

std::string GetTempFolder() {
    return platform::TempFolder();
}

uint64_t GetTickCount64() {
    return platform::TickCount64();
}

namespace {
std::mutex gPickerLock;
IFolderPicker* gPicker = nullptr;

IFolderPicker* Picker() {
    std::lock_guard<std::mutex> guard(gPickerLock);
    return gPicker;
}
} // namespace

void SetFolderPicker(IFolderPicker* aPicker) {
    std::lock_guard<std::mutex> guard(gPickerLock);
    gPicker = aPicker;
}

bool SelectFolder(std::string& aFolder, const std::string& aTitle) {
    IFolderPicker* picker = Picker();
    if (!picker) return false;
    std::string picked = aFolder;
    if (!picker->PickFolder(picked, aTitle)) return false;
    if (!FolderExists(picked)) {
        picker->ShowError("The selected folder is not valid. Please try again.");
        return false;
    }
    aFolder = picked;
    return true;
}

bool TSelectFolderEx::SelectSingleDirectory(const std::string& aPath, const std::string& aTitle) {
    IFolderPicker* picker = Picker();
    if (!picker) return false;
    std::string picked = aPath;
    if (!picker->PickFolder(picked, aTitle)) return false;
    fFolder = picked;
    return true;
}

} // namespace foundation
