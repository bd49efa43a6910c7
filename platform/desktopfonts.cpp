/*
 * Works out which font files on the desktop belong to the machine, the user, the installed set and
 * the session, and mirrors machine and user fonts into registry keys. Folders come from
 * fontconfig's configuration, from environment variables and from the machine root, and paths are
 * compared as plain text. SyncFontsKey brings one key in line with the files on disk;
 * TFontFolderFollower repeats that for both hives whenever inotify reports a change. Start syncs
 * once on the caller's thread before its own thread takes over, and Stop joins that thread before
 * it closes the descriptors the thread polls.
 */
#include "platform/fonts.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Folder names are compared by IsBelow, which expects a slash right after the folder, so
// "/fonts//" must become "/fonts". A lone "/" stays as it is.
std::string WithoutTrailingSlash(std::string aPath) {
    while (aPath.size() > 1 && aPath.back() == '/')
        aPath.pop_back();
    return aPath;
}

// An unset, empty or relative value gives an empty string, which the callers take as the signal to
// use their default folder.
std::string EnvFolder(const char* aName) {
    const char* value = std::getenv(aName);
    return value && value[0] == '/' ? WithoutTrailingSlash(value) : std::string();
}

std::string HomeFolder() {
    std::string home = EnvFolder("HOME");
    return home.empty() ? "/tmp" : home;
}

// Compares text only: links and ".." are not resolved. The character after the prefix must be a
// slash, so "/a/fonts2" is not below "/a/fonts" while "/a/fonts/x.ttf" is. The root folder already
// ends in its slash and needs its own case.
bool IsBelow(const std::string& aPath, const std::string& aFolder) {
    return aPath == aFolder ||
           (aPath.size() > aFolder.size() && aPath.compare(0, aFolder.size(), aFolder) == 0 &&
            (aFolder == "/" || aPath[aFolder.size()] == '/'));
}

// Folders fontconfig may list that are not the machine's: the user's own and the two of ours.
std::vector<std::string> ExcludedFolders() {
    return {UserFontsFolder(), HomeFolder() + "/.fonts", InstalledFontsFolder(), SessionFontsFolder()};
}

bool IsExcluded(const std::string& aPath, const std::vector<std::string>& aExcluded) {
    return std::any_of(aExcluded.begin(), aExcluded.end(),
                       [&](const std::string& aFolder) { return IsBelow(aPath, aFolder); });
}

// The regular files below the folders, sorted; excluded subtrees and links back up are skipped. An
// exclusion that holds the folder walked is that folder's own: its subfolders are walked.
std::vector<std::string> FilesBelow(const std::vector<std::string>& aFolders,
                                    const std::vector<std::string>& aExcluded) {
    // A set, because configured folders may lie inside one another and would deliver the same file
    // twice; it also gives the sorted order.
    std::set<std::string> files;
    namespace fs = std::filesystem;
    for (const std::string& folder : aFolders) {
        std::vector<std::string> excluded;
        // Example: walking the user's fonts folder with ExcludedFolders drops the entry for that
        // folder, which would otherwise exclude every subfolder of the walk. The session folder
        // stays excluded if it lies below.
        for (const std::string& other : aExcluded)
            if (!IsBelow(folder, other)) excluded.push_back(other);
        std::error_code ec;
        // A folder that is missing or cannot be opened sets ec, so the loop does not run and the
        // next folder follows.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string path = it->path().string();
            if (it->is_directory(ec)) {
                // The iterator does not enter linked folders by itself; the depth bound limits how
                // far down a deep tree is followed. Files directly in a folder at the bound are
                // still visited, as only the step below is refused.
                if (IsExcluded(path, excluded) || it.depth() > 32) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ec)) files.insert(path);
        }
    }
    return {files.begin(), files.end()};
}

// The faces of a font file, read through a mapping so that only the tables looked at are paged in.
std::vector<TFontFace> FacesOfFontFile(const std::string& aPath) {
    int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::vector<TFontFace> faces;
    // Only regular files are mapped. The size test also keeps an empty file away from mmap, which
    // refuses a length of zero.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // The mapping ends right after this call, so the faces must own their names and not
            // point into the file.
            faces = ReadFontFaces(map, size_t(st.st_size));
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    return faces;
}

// Changes ASCII letters only, whatever the locale. Bytes of UTF-8 sequences pass unchanged, so two
// names that differ only in the case of an accented letter count as different.
std::string Lower(std::string aText) {
    for (char& c : aText)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return aText;
}

// A value name not yet taken (names compare without regard to case): "(n)" appended, no blank.
std::string UniqueName(const std::string& aName, std::set<std::string>& aTaken) {
    std::string name = aName;
    // With "arial (truetype)" taken, "Arial (TrueType)" becomes "Arial (TrueType)(1)", then "(2)"
    // and so on. The result is entered in aTaken at once, so names made later in the same run
    // avoid it too.
    for (int n = 1; aTaken.count(Lower(name)); ++n)
        name = aName + "(" + std::to_string(n) + ")";
    aTaken.insert(Lower(name));
    return name;
}

// The text goes to a neighbour file that is then renamed over the target, so a reader sees the old
// or the new content, not half of one. The neighbour lies in the same folder because rename cannot
// cross file systems.
bool WriteFileAtomically(const std::string& aPath, const std::string& aText, std::string* aError) {
    const std::string temp = aPath + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << aText;
        // Also catches a file that could not be opened: the stream is then already in its failed
        // state. The block closes the file before it is renamed.
        if (!out.flush()) {
            if (aError) *aError = "Cannot write " + temp;
            return false;
        }
    }
    // The mode is set explicitly because the umask may have taken read permission from others.
    if (::chmod(temp.c_str(), 0644) != 0 || ::rename(temp.c_str(), aPath.c_str()) != 0) {
        // The message is built before unlink, which may overwrite errno.
        if (aError) *aError = "Cannot replace " + aPath + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Enough for text between tags. Quotes stay as they are, so the result does not suit an attribute
// value.
std::string XmlEscaped(const std::string& aText) {
    std::string out;
    for (char c : aText) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool InGroup(gid_t aGroup) {
    // The effective group is tested by itself, since getgroups need not list it.
    if (aGroup == ::getegid()) return true;
    // The first call only asks for the number of groups; a failure (-1) is raised to 0 so that it
    // does not turn into a huge vector size.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(int(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, aGroup) != groups.begin() + count;
}

} // namespace

namespace {

constexpr const char* kDesktopFontsKey = "\\SOFTWARE\\Corvane\\DesktopFonts";

// Decides from this process's environment alone, without the record. Only the exact value "0"
// turns the fonts off; an empty value counts as unset.
bool OwnDesktopFontsChoice() {
    if (const char* value = std::getenv("CORVANE_DESKTOP_FONTS"); value && *value)
        return std::string(value) != "0";
    // A machine root of its own (a test, a trial) keeps away from the desktop unless asked.
    const char* root = std::getenv("CORVANE_ROOT");
    return !(root && *root);
}

// What the service running on this machine root recorded at its start; nothing when no record
// exists or the process that wrote it has ended.
std::optional<bool> RecordedDesktopFontsChoice() {
    std::error_code ec;
    // Without a registry file the answer is known before any registry is opened.
    if (!std::filesystem::exists(WithoutTrailingSlash(MachineRoot()) + "/registry.db", ec))
        return std::nullopt;
    TRegistry registry(TRegHive::LocalMachine);
    if (!registry.OpenKeyReadOnly(kDesktopFontsKey)) return std::nullopt;
    const std::optional<std::string> record = registry.ReadString("Service");
    int pid = 0, enabled = 0;
    // A record reads "1234 1": the process id, then the choice. Anything that does not yield two
    // numbers and a positive id counts as no record.
    if (!record || std::sscanf(record->c_str(), "%d %d", &pid, &enabled) != 2 || pid <= 0 ||
        !ProcessExists(pid))
        return std::nullopt;
    return enabled != 0;
}

} // namespace

// The caller's own variable wins, then the record of a service that is still running, then the
// default for this machine root. So a program without the variable follows what the service
// decided.
bool DesktopFontsEnabled() {
    if (const char* value = std::getenv("CORVANE_DESKTOP_FONTS"); value && *value)
        return std::string(value) != "0";
    if (const std::optional<bool> recorded = RecordedDesktopFontsChoice()) return *recorded;
    return OwnDesktopFontsChoice();
}

// Records the choice made from the environment, not DesktopFontsEnabled, which could return an
// earlier record and so carry it on.
bool RecordDesktopFontsChoice() {
    TRegistry registry(TRegHive::LocalMachine);
    return registry.OpenKey(kDesktopFontsKey, true) &&
           registry.WriteString("Service",
                                std::to_string(::getpid()) + " " + (OwnDesktopFontsChoice() ? "1" : "0"));
}

std::string InstalledFontsFolder() {
    return WithoutTrailingSlash(MachineRoot()) + "/fonts";
}

std::string SessionFontsFolder() {
    std::string runtime = EnvFolder("XDG_RUNTIME_DIR");
    return runtime.empty() ? WithoutTrailingSlash(MachineRoot()) + "/run/fonts" : runtime + "/corvane/fonts";
}

std::string UserFontsFolder() {
    std::string data = EnvFolder("XDG_DATA_HOME");
    return (data.empty() ? HomeFolder() + "/.local/share" : data) + "/fonts";
}

// Empty when fontconfig's configuration cannot be loaded. SyncFontsKey then treats no value as
// followed and removes none.
std::vector<std::string> MachineFontFolders() {
    std::vector<std::string> folders;
    FcConfig* config = FcInitLoadConfig();
    if (!config) return folders;
    const std::vector<std::string> excluded = ExcludedFolders();
    // Before the fonts are built the font folders are the configured ones only, not their subfolders.
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) {
            std::string folder = WithoutTrailingSlash(reinterpret_cast<const char*>(dir));
            if (folder.empty() || folder[0] != '/' || IsExcluded(folder, excluded)) continue;
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    // A folder inside another one is walked with it.
    std::vector<std::string> outer;
    for (const std::string& folder : folders)
        if (std::none_of(folders.begin(), folders.end(), [&](const std::string& aOther) {
                // Of "/usr/share/fonts" and "/usr/share/fonts/truetype" only the first is kept.
                // Duplicates were dropped above; otherwise this test by name would let both copies
                // through.
                return aOther != folder && IsBelow(folder, aOther);
            }))
            outer.push_back(folder);
    return outer;
}

// Fontconfig answers with the closest family it has, so the name returned may differ from the one
// asked for. Empty means that no match could be made.
std::string MatchFontFamily(const std::string& aFamily) {
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    if (!pattern) return family;
    // The name is added as a plain value, not parsed: in fontconfig's pattern syntax a "-" or ":"
    // in a family name would start a size or a property.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(aFamily.c_str()));
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases,
    // the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        // The name belongs to the match pattern, so it is copied into family before the pattern is
        // destroyed.
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

namespace {

// Joins the variables that steer fontconfig's choice of configuration and folders into one text
// for comparison. The line break after each keeps a value from running into the next; unset and
// empty look the same.
std::string FontconfigEnvironment() {
    std::string text;
    for (const char* name :
         {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        text += std::string(value ? value : "") + '\n';
    }
    return text;
}

// The first four fields identify the state of the file that Faces was read from; a difference in
// one of them makes the entry stale.
struct TCachedFaces {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t Modified = 0;
    std::vector<TFontFace> Faces;
};

} // namespace

std::vector<std::string> DesktopFontFiles() {
    // The folders fontconfig is configured with are walked here: loading fontconfig's fonts to list
    // their files would keep every font's pattern allocated and its cache mapped in the process for
    // good, some 2.5 kB a font (130 MB with 50,000 user fonts), and the enumeration reads each
    // file's faces itself anyway (a file that holds none lists nothing).
    std::vector<std::string> folders;
    if (FcConfig* config = FcInitLoadConfig()) {
        if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(dirs)) {
                std::string folder = WithoutTrailingSlash(reinterpret_cast<const char*>(dir));
                if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
            }
            FcStrListDone(dirs);
        }
        FcConfigDestroy(config);
    }
    const std::vector<std::string> ours = {InstalledFontsFolder(), SessionFontsFolder()};
    std::vector<std::string> files = FilesBelow(folders, ours);
    // FilesBelow ignores an exclusion that holds the folder it walks, so when fontconfig lists one
    // of our folders itself, its files come through and are taken out here. The user's own fonts
    // stay in the list.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const std::string& aPath) { return IsExcluded(aPath, ours); }),
                files.end());
    return files;
}

std::vector<TFontFace> CachedFacesOfFile(const std::string& aPath) {
    static std::mutex lock;
    static std::map<std::string, TCachedFaces> cache;
    struct stat st {};
    // The state is taken before the file is read. If the file changes in between, the entry
    // carries the older state, and the next call finds a mismatch and reads again.
    if (::stat(aPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = cache.find(aPath);
        if (it != cache.end() && it->second.Device == st.st_dev && it->second.Inode == st.st_ino &&
            it->second.Size == st.st_size && it->second.Modified == modified)
            return it->second.Faces;
    }
    // Read without the lock, so a slow file does not hold up other threads. Two threads may read
    // the same file at once; the later one overwrites the entry. A file without faces is
    // remembered as well.
    std::vector<TFontFace> faces = FacesOfFontFile(aPath);
    for (TFontFace& face : faces)
        face.Source = aPath;
    std::lock_guard<std::mutex> guard(lock);
    // Bounds the memory by starting over; the entries are rebuilt as files are asked for.
    if (cache.size() > 200000) cache.clear();
    cache[aPath] = {st.st_dev, st.st_ino, st.st_size, modified, faces};
    return faces;
}

bool IsFollowedFontFile(const std::string& aPath) {
    if (!DesktopFontsEnabled() || aPath.empty() || aPath[0] != '/') return false;
    // Must come before the exclusion test, because ExcludedFolders contains the user's folder.
    if (IsBelow(aPath, UserFontsFolder())) return true;
    const std::vector<std::string> excluded = ExcludedFolders();
    if (IsExcluded(aPath, excluded)) return false;
    const std::vector<std::string> folders = MachineFontFolders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& aFolder) { return IsBelow(aPath, aFolder); });
}

bool IsServedByFontconfig(const std::string& aPath) {
    if (aPath.empty() || aPath[0] != '/') return false;
    if (IsBelow(aPath, InstalledFontsFolder()) || IsBelow(aPath, UserFontsFolder()) ||
        IsBelow(aPath, HomeFolder() + "/.fonts"))
        return true;
    // Reading fontconfig's configuration for every load would cost more than the load itself: its
    // folders are kept until the environment that chose them changes.
    static std::mutex lock;
    static std::string environment;
    static std::vector<std::string> folders;
    static bool known = false;
    // Held while the configuration loads as well, so that the folders and the environment they
    // belong to change together.
    std::lock_guard<std::mutex> guard(lock);
    const std::string now = FontconfigEnvironment();
    if (!known || now != environment) {
        folders = MachineFontFolders();
        environment = now;
        known = true;
    }
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& aFolder) { return IsBelow(aPath, aFolder); });
}

// Removing a file is a matter of the folder's permissions, not the file's own, so the folder needs
// both write and search permission.
bool MayRemoveFile(const std::string& aPath) {
    const size_t slash = aPath.find_last_of('/');
    if (slash == std::string::npos) return false;
    const std::string folder = slash == 0 ? "/" : aPath.substr(0, slash);
    struct stat dir {};
    struct stat file {};
    // lstat, since unlink removes a link itself and the link's owner is the one that counts for
    // the sticky test.
    if (::stat(folder.c_str(), &dir) != 0 || ::lstat(aPath.c_str(), &file) != 0) return false;
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return false;
    const uid_t uid = ::geteuid();
    bool writable;
    // Only the first class that applies is looked at, as the kernel does: the owner of a folder
    // with mode 0577 may not write there although others may.
    if (dir.st_uid == uid)
        writable = (dir.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
    else if (InGroup(dir.st_gid))
        writable = (dir.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP);
    else
        writable = (dir.st_mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH);
    if (!writable) return false;
    // In a sticky folder such as /tmp, write permission is not enough: the file or the folder must
    // belong to the caller.
    if ((dir.st_mode & S_ISVTX) && file.st_uid != uid && dir.st_uid != uid) return false;
    return true;
}

std::string FontconfigIncludePath() {
    // The service account's own configuration, root's too: a package's system-wide include is the
    // package's file, never one the service writes.
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    return (config.empty() ? HomeFolder() + "/.config" : config) +
           "/fontconfig/conf.d/69-corvane-folders.conf";
}

static std::string LegacyMachineIncludePath() {
    return "/etc/fonts/conf.d/69-corvane-folders.conf";
}

std::string FontconfigIncludeText() {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<!-- Written by corvane: the fonts it installs and the fonts loaded into this session. -->\n"
           "<fontconfig>\n"
           "  <dir>" +
           XmlEscaped(InstalledFontsFolder()) +
           "</dir>\n"
           "  <dir>" +
           XmlEscaped(SessionFontsFolder()) +
           "</dir>\n"
           "</fontconfig>\n";
}

namespace {

// Empty subfolders do not count. A missing folder ends the loop before it starts and gives false.
bool FolderHoldsFiles(const std::string& aFolder) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(aFolder, ec), end; !ec && it != end;
         it.increment(ec))
        if (!it->is_directory(ec)) return true;
    return false;
}

// A file that cannot be opened gives an empty text, which equals no include text, so callers need
// no separate test for existence.
std::string FileText(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

} // namespace

bool WriteFontconfigInclude(std::string* aError) {
    const std::string path = FontconfigIncludePath();
    const std::string text = FontconfigIncludeText();
    if (!ForceFolder(InstalledFontsFolder(), 0755) || !ForceFolder(SessionFontsFolder(), 0755)) {
        if (aError) *aError = "Cannot make the installed or the session fonts folder";
        return false;
    }
    // An include that is already right is left untouched and keeps its modification time.
    if (FileText(path) == text) return true;
    if (!ForceFolder(path.substr(0, path.find_last_of('/')), 0755)) {
        if (aError) *aError = "Cannot make the folder of " + path;
        return false;
    }
    return WriteFileAtomically(path, text, aError);
}

// True only when our include was there and has been removed; false also when it stays because
// fonts remain. A file whose text differs from what this root would write is not touched.
bool ReleaseFontconfigInclude() {
    // An include that an earlier version wrote machine-wide for this root goes in any case.
    const std::string legacy = LegacyMachineIncludePath();
    if (FileText(legacy) == FontconfigIncludeText()) ::unlink(legacy.c_str());
    // Installed fonts stay installed when the service stops, and so stay listed; with nothing in
    // either folder the include lists nothing and goes.
    if (FolderHoldsFiles(InstalledFontsFolder()) || FolderHoldsFiles(SessionFontsFolder())) return false;
    const std::string path = FontconfigIncludePath();
    if (FileText(path) != FontconfigIncludeText()) return false;
    return ::unlink(path.c_str()) == 0;
}

TFontKeySync SyncFontsKey(TRegistry& aRegistry, const std::string& aKey,
                          const std::vector<std::string>& aFolders) {
    TFontKeySync result;
    aRegistry.CloseKey();
    std::vector<std::pair<std::string, std::string>> values;
    if (!aRegistry.OpenKey("\\" + aKey, true) || !aRegistry.ReadStrings(values)) {
        result.Ok = false;
        return result;
    }
    const std::vector<std::string> files = FilesBelow(aFolders, ExcludedFolders());
    // Values are judged against this list: a followed path that is not in it loses its value,
    // including one in an excluded subfolder.
    const std::set<std::string> present(files.begin(), files.end());
    std::set<std::string> taken, named;
    std::vector<std::string> gone;
    auto followed = [&](const std::string& aPath) {
        return std::any_of(aFolders.begin(), aFolders.end(),
                           [&](const std::string& aFolder) { return IsBelow(aPath, aFolder); });
    };
    // Earlier versions wrote one value per face of a collection: such a file gets its one value anew.
    std::map<std::string, int> perFile;
    for (const auto& [name, path] : values)
        if (followed(path)) ++perFile[path];
    for (const auto& [name, path] : values) {
        if (followed(path) && (!present.count(path) || perFile[path] > 1)) {
            gone.push_back(name);
            continue;
        }
        // Values that stay, those pointing outside aFolders included, reserve their names so that
        // no new value overwrites them.
        taken.insert(Lower(name));
        named.insert(path);
    }
    std::vector<std::pair<std::string, std::string>> added;
    for (const std::string& file : files) {
        // A file whose several values were all marked as gone is not in named, so it passes here
        // and gets its single new value.
        if (named.count(file)) continue;
        // A file is one value, as the platform names a collection: its faces joined by " & ".
        std::string names;
        for (const TFontFace& face : FacesOfFontFile(file)) {
            // Faces with an instance number are left out of the name. Two faces "Foo" and "Foo
            // Bold" give "Foo & Foo Bold (TrueType)"; a file without usable faces gets no value.
            if (face.Instance != 0) continue;
            names += (names.empty() ? "" : " & ") +
                     (face.FontFullName.empty() ? face.FaceName : face.FontFullName);
        }
        if (!names.empty()) added.emplace_back(UniqueName(names + " (TrueType)", taken), file);
    }
    // Deleting comes first: a new value may reuse the name of one just removed, and the other
    // order would delete it again.
    result.Ok = aRegistry.DeleteValues(gone) && aRegistry.WriteStrings(added);
    if (result.Ok) {
        result.Removed = gone.size();
        result.Added = added.size();
    }
    aRegistry.CloseKey();
    return result;
}

// ---- Following the folders ----

struct TFontFolderFollower::TState {
    int Inotify = -1;
    int Wake = -1;
    std::thread Thread;
    std::mutex Lock;
    bool Stopping = false;
    std::map<std::string, int> Watches;
};

TFontFolderFollower::TFontFolderFollower(std::string aFontsKey)
    : fKey(std::move(aFontsKey)), fState(std::make_unique<TState>()) {}

// The thread uses this object and must have ended before its members go; destroying a std::thread
// that is still joinable would also end the process.
TFontFolderFollower::~TFontFolderFollower() {
    Stop();
}

void TFontFolderFollower::Start() {
    // A second call while the follower runs does nothing.
    if (fState->Thread.joinable()) return;
    ForceFolder(UserFontsFolder(), 0755);
    fState->Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    fState->Wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    fState->Stopping = false;
    // Watched first, so that a file that arrives during the first sync is not missed.
    Watch();
    SyncAll();
    fState->Thread = std::thread([this] { Run(); });
}

void TFontFolderFollower::Stop() {
    if (fState->Thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(fState->Lock);
            // Set before the wake-up is written: the thread looks at the flag right after waking
            // and must find it set.
            fState->Stopping = true;
        }
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fState->Wake, &one, sizeof one);
        fState->Thread.join();
    }
    for (int* fd : {&fState->Inotify, &fState->Wake})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    fState->Watches.clear();
}

void TFontFolderFollower::SyncAll() {
    TRegistry machine(TRegHive::LocalMachine);
    SyncFontsKey(machine, fKey, MachineFontFolders());
    TRegistry user(TRegHive::CurrentUser);
    SyncFontsKey(user, fKey, {UserFontsFolder()});
    ++fSyncs;
}

void TFontFolderFollower::Watch() {
    if (fState->Inotify < 0) return;
    std::vector<std::string> roots = MachineFontFolders();
    // The user's folder is added by hand, as MachineFontFolders leaves it out.
    roots.push_back(UserFontsFolder());
    const std::vector<std::string> excluded = ExcludedFolders();
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;
    namespace fs = std::filesystem;
    auto add = [&](const std::string& aFolder) {
        // Adding a folder that is already watched updates its existing watch, so the whole tree
        // can be gone through again after every change. Inotify does not cover subfolders, hence
        // one watch for each.
        int wd = ::inotify_add_watch(fState->Inotify, aFolder.c_str(), kMask);
        if (wd >= 0) fState->Watches[aFolder] = wd;
    };
    for (const std::string& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        const bool userRoot = root == UserFontsFolder();
        add(root);
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (!it->is_directory(ec)) continue;
            const std::string path = it->path().string();
            if ((!userRoot && IsExcluded(path, excluded)) || it.depth() > 32) {
                it.disable_recursion_pending();
                continue;
            }
            add(path);
        }
    }
}

// The content of the events is not looked at: any of them leads to a full comparison, so a queue
// that overflowed and lost events does no harm.
void TFontFolderFollower::Run() {
    using namespace std::chrono;
    // A copy arrives as several events; the key follows once they have settled.
    constexpr milliseconds kSettle(200);
    constexpr milliseconds kLongest(2000);
    bool pending = false;
    steady_clock::time_point first{}, last{};
    char buffer[16384];
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(fState->Lock);
            if (fState->Stopping) return;
        }
        // Events at 0 and 150 ms make it due at 350 ms. With the first at 0 and the latest at 1900
        // ms, the 2000 ms bound applies instead of 2100.
        const auto due = std::min(last + kSettle, first + kLongest);
        int timeout = -1;
        if (pending) {
            auto now = steady_clock::now();
            // The cast cuts off fractions: 199.6 ms becomes 199, and the added 1 keeps poll from
            // waking just before the time and spinning. With nothing pending, -1 waits without
            // limit.
            timeout = due <= now ? 0 : int(duration_cast<milliseconds>(due - now).count()) + 1;
        }
        pollfd fds[2] = {{fState->Inotify, POLLIN, 0}, {fState->Wake, POLLIN, 0}};
        int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) continue; // the stop is seen at the top
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            bool any = false;
            // Empties the queue; the descriptor is non-blocking, so the read fails once nothing is
            // left instead of holding the thread.
            while (::read(fState->Inotify, buffer, sizeof buffer) > 0)
                any = true;
            if (any) {
                last = steady_clock::now();
                if (!pending) first = last;
                pending = true;
            }
            continue;
        }
        if (pending && steady_clock::now() >= due) {
            // Events that arrive during the sync wait in the inotify queue and start a new round.
            pending = false;
            // New subfolders are watched before they are read.
            Watch();
            SyncAll();
        }
    }
}

} // namespace platform
