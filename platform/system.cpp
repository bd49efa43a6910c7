/*
 * Answers questions about the machine, the user and the running program from environment
 * variables, files under /proc, /sys and /etc, and system calls. Much of it is split in two: a
 * parser that works on text or tables handed to it, and a thin reader that fetches the live data
 * and calls the parser. Folder paths are all built on one machine root, language ids come from one
 * locale table, and drive questions go through one cached mount table. The state shared between
 * threads is that cache and the language override, each behind its own mutex. Missing data shows
 * up as an empty optional, false, an empty string or a neutral value rather than an exception.
 */
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

// An empty variable counts as unset. With HOME=/home/u and no CORVANE_ROOT the result is
// /home/u/.local/share/corvane, without a closing slash, so callers add their own separator.
std::string MachineRoot() {
    if (const char* root = std::getenv("CORVANE_ROOT"); root && *root) return root;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "/tmp";
    return h + "/.local/share/corvane";
}

// Creates missing parents first by calling itself on the path up to the last slash. Folders that
// already exist keep their mode, and the umask still narrows aMode for new ones. False when the
// path is empty or names something other than a folder.
bool ForceFolder(const std::string& aPath, unsigned aMode) {
    if (aPath.empty()) return false;
    struct stat st {};
    if (stat(aPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = aPath.find_last_of('/');
    // A slash at position 0 means the parent is the root folder, which needs no creating, and a
    // path without a slash lies in the current folder. Both end the recursion.
    if (slash != std::string::npos && slash > 0 && !ForceFolder(aPath.substr(0, slash), aMode)) return false;
    // EEXIST counts as success because another thread or process may create the same folder
    // between the stat above and this call.
    return mkdir(aPath.c_str(), aMode) == 0 || errno == EEXIST;
}

std::string CurrentUserName() {
    struct passwd pw {
    }, *result = nullptr;
    char buf[4096];
    // A user without a password entry gives a zero return with a null result, so both are tested,
    // and the numeric id then serves as the name. The strings in pw point into buf, so the name
    // has to be copied into the returned string before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result) return pw.pw_name;
    return std::to_string(getuid());
}

std::string UserRuntimeFolder() {
    const char* root = std::getenv("CORVANE_ROOT");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The session's runtime folder is used just when CORVANE_ROOT is unset or empty. A set root
    // thus keeps the run folder below itself, apart from programs using another root.
    if ((!root || !*root) && runtime && *runtime) return std::string(runtime) + "/corvane";
    return MachineRoot() + "/users/" + CurrentUserName() + "/run";
}

namespace {

// Reads to the end of the stream instead of asking for the size first, because files under /proc
// report a size of 0. An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadWholeFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WithSlash(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

// The views point into aText, which must outlive them. Text ending in a newline yields a last
// empty line, and empty text yields one empty line, so callers must cope with empty lines.
std::vector<std::string_view> Lines(std::string_view aText) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= aText.size()) {
        size_t end = aText.find('\n', start);
        if (end == std::string_view::npos) end = aText.size();
        lines.push_back(aText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// ---- Shell folders ----

std::string ShellFolderPath(TShellFolder aFolder) {
    // Folder names are appended directly to root and user, so both must end in a slash here. The
    // paths returned end in one too, and nothing is created on disk.
    const std::string root = WithSlash(MachineRoot());
    const std::string user = root + "users/" + CurrentUserName() + "/";
    switch (aFolder) {
    case TShellFolder::CommonAppData:
        return root + "programdata/";
    case TShellFolder::Fonts:
        return root + "fonts/";
    case TShellFolder::System:
        return root + "system/";
    case TShellFolder::DesktopDirectory:
        return user + "desktop/";
    case TShellFolder::Documents:
        return user + "documents/";
    case TShellFolder::ProgramFiles:
        return root + "programs/";
    case TShellFolder::AppData:
        return user + "appdata/";
    case TShellFolder::LocalAppData:
        return user + "local/";
    }
    return root;
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return WithSlash(tmp && *tmp ? tmp : "/tmp");
}

// ---- Clock and memory ----

uint64_t TickCount64() {
    timespec ts{};
    // The boot clock goes on counting while the machine is suspended; the monotonic clock, used if
    // the first call fails, does not.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

namespace {
// "Key:   1234 kB" lines; values in bytes.
std::optional<uint64_t> KilobyteField(std::string_view aText, std::string_view aKey) {
    for (std::string_view line : Lines(aText)) {
        // The colon must follow the key directly, so a key that is just the beginning of a longer
        // field name does not match. The size test comes first and keeps the index inside the
        // line.
        if (line.size() <= aKey.size() || line.substr(0, aKey.size()) != aKey || line[aKey.size()] != ':')
            continue;
        std::string rest(TrimView(line.substr(aKey.size() + 1)));
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(rest.c_str(), &end, 10);
        // Rejects a field without digits, a number too large for strtoull, and one that would
        // overflow when multiplied by 1024. errno is cleared beforehand because strtoull leaves it
        // alone on success.
        if (end == rest.c_str() || errno == ERANGE || v > UINT64_MAX / 1024) return std::nullopt;
        return uint64_t(v) * 1024;
    }
    return std::nullopt;
}
} // namespace

// Fills a local status and assigns it at the end, so aStatus stays untouched when false is
// returned. Only the physical memory figures are required; the other fields fall back to a default
// when missing.
bool ParseMemoryStatus(std::string_view aMemInfo, std::string_view aSelfStatus, uint64_t aAddressSpace,
                       TMemoryStatus& aStatus) {
    auto total = KilobyteField(aMemInfo, "MemTotal");
    auto available = KilobyteField(aMemInfo, "MemAvailable");
    // Kernels that do not report MemAvailable still report MemFree, which is lower because it
    // leaves out cache that could be reclaimed.
    if (!available) available = KilobyteField(aMemInfo, "MemFree");
    if (!total || !available) return false;
    TMemoryStatus s;
    s.PhysicalTotal = *total;
    s.PhysicalAvailable = std::min(*available, *total);
    auto limit = KilobyteField(aMemInfo, "CommitLimit");
    auto committed = KilobyteField(aMemInfo, "Committed_AS");
    s.PageTotal = limit.value_or(0);
    // With overcommit the committed amount can exceed the limit, and the unsigned subtraction
    // would then wrap to a huge number. A limit of 8 GB with 10 GB committed gives 0.
    s.PageAvailable = limit && committed && *committed < *limit ? *limit - *committed : 0;
    s.VirtualTotal = aAddressSpace;
    uint64_t mapped = KilobyteField(aSelfStatus, "VmSize").value_or(0);
    s.VirtualAvailable = mapped < aAddressSpace ? aAddressSpace - mapped : 0;
    aStatus = s;
    return true;
}

void ReleaseFreedMemory() {
    ::malloc_trim(0);
}

void LimitRetainedMemory() {
    // By default the allocator raises its mapping threshold to the largest block freed so far (up
    // to 32 MB) and its trim threshold to twice that. A font file or a reply of a few MB then lands
    // in a worker thread's heap, whose top is never handed back below the raised threshold and
    // which malloc_trim does not shrink: every pool thread keeps tens of MB after one large job.
    // Fixed thresholds stop that climb; blocks of this size and above are mapped on their own.
    constexpr int kOwnMappingFrom = 256 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    ::mallopt(M_TRIM_THRESHOLD, kOwnMappingFrom);
}

bool GetMemoryStatus(TMemoryStatus& aStatus) {
    auto memInfo = ReadWholeFile("/proc/meminfo");
    if (!memInfo) return false;
    // An unreadable status file is not an error: the mapped size then counts as 0 and the whole
    // address space is reported as available.
    std::string self = ReadWholeFile("/proc/self/status").value_or("");
    // The user address space of a 64-bit process (47 bits), unless a limit narrows it.
    uint64_t space = sizeof(void*) == 8 ? (uint64_t(1) << 47) : (uint64_t(1) << 32);
    rlimit rl{};
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && uint64_t(rl.rlim_cur) < space)
        space = rl.rlim_cur;
    return ParseMemoryStatus(*memInfo, self, space, aStatus);
}

// ---- Computer and operating system ----

std::optional<std::string> ComputerName() {
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is withheld from gethostname, so the name is terminated
    // whatever the call writes.
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return std::nullopt;
    return std::string(buf);
}

// Reads KEY=value lines, skipping blanks, comments and lines without an equals sign. Unknown keys
// are ignored, and a key that occurs twice keeps its last value.
TOSRelease ParseOSRelease(std::string_view aText) {
    TOSRelease r;
    for (std::string_view line : Lines(aText)) {
        line = TrimView(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        std::string_view raw = line.substr(eq + 1);
        std::string value;
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
            char quote = raw[0];
            for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                // Inside double quotes a backslash is dropped and the character after it is taken
                // literally, so an escaped quote does not end the value. In single quotes the
                // backslash is an ordinary character. Text after the closing quote is ignored.
                if (raw[i] == '\\' && quote == '"' && i + 1 < raw.size()) ++i;
                value += raw[i];
            }
        } else {
            value = std::string(raw);
        }
        if (key == "NAME")
            r.Name = value;
        else if (key == "VERSION")
            r.Version = value;
        else if (key == "VERSION_ID")
            r.VersionId = value;
        else if (key == "PRETTY_NAME")
            r.PrettyName = value;
        else if (key == "ID")
            r.Id = value;
        else if (key == "VARIANT")
            r.Variant = value;
    }
    return r;
}

bool ReadOSRelease(TOSRelease& aRelease) {
    auto text = ReadWholeFile("/etc/os-release");
    if (!text) text = ReadWholeFile("/usr/lib/os-release");
    if (!text) return false;
    aRelease = ParseOSRelease(*text);
    return true;
}

bool GetKernelInfo(TKernelInfo& aInfo) {
    utsname u{};
    if (uname(&u) != 0) return false;
    // The four values are assigned by position, so their order here must match the order of the
    // members of TKernelInfo.
    aInfo = {u.sysname, u.release, u.version, u.machine};
    return true;
}

// Compares the whole machine name, case included, so "i686" and names missing from the list give
// false. The answer concerns the machine name passed in, not the pointer size of this process.
bool Is64BitMachine(std::string_view aMachine) {
    static constexpr std::string_view k64[] = {"x86_64", "amd64",   "aarch64",     "arm64",
                                               "ppc64",  "ppc64le", "s390x",       "riscv64",
                                               "mips64", "sparc64", "loongarch64", "ia64"};
    return std::find(std::begin(k64), std::end(k64), aMachine) != std::end(k64);
}

std::optional<int64_t> OSInstallTime() {
    struct statx sx {};
    // Uses the creation time of the root folder. The mask has to be checked because statx succeeds
    // even on file systems that do not record a creation time.
    if (statx(AT_FDCWD, "/", 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
        sx.stx_btime.tv_sec > 0)
        return int64_t(sx.stx_btime.tv_sec);
    return std::nullopt;
}

// ---- Languages ----

namespace {
struct TLocaleEntry {
    const char* Locale; // language or language_TERRITORY
    uint16_t Id;
    const char* EnglishName;
};
// The first entry of a language is its default territory.
constexpr TLocaleEntry kLocales[] = {
    {"en_US", 0x0409, "English"},    {"en_GB", 0x0809, "English"},    {"en_AU", 0x0C09, "English"},
    {"en_CA", 0x1009, "English"},    {"en_NZ", 0x1409, "English"},    {"en_IE", 0x1809, "English"},
    {"en_ZA", 0x1C09, "English"},    {"en_IN", 0x4009, "English"},    {"de_DE", 0x0407, "German"},
    {"de_CH", 0x0807, "German"},     {"de_AT", 0x0C07, "German"},     {"fr_FR", 0x040C, "French"},
    {"fr_BE", 0x080C, "French"},     {"fr_CA", 0x0C0C, "French"},     {"fr_CH", 0x100C, "French"},
    {"it_IT", 0x0410, "Italian"},    {"it_CH", 0x0810, "Italian"},    {"es_ES", 0x0C0A, "Spanish"},
    {"es_MX", 0x080A, "Spanish"},    {"nl_NL", 0x0413, "Dutch"},      {"nl_BE", 0x0813, "Dutch"},
    {"pt_BR", 0x0416, "Portuguese"}, {"pt_PT", 0x0816, "Portuguese"}, {"sv_SE", 0x041D, "Swedish"},
    {"da_DK", 0x0406, "Danish"},     {"nb_NO", 0x0414, "Norwegian"},  {"nn_NO", 0x0814, "Norwegian"},
    {"fi_FI", 0x040B, "Finnish"},    {"pl_PL", 0x0415, "Polish"},     {"cs_CZ", 0x0405, "Czech"},
    {"sk_SK", 0x041B, "Slovak"},     {"hu_HU", 0x040E, "Hungarian"},  {"ro_RO", 0x0418, "Romanian"},
    {"ru_RU", 0x0419, "Russian"},    {"uk_UA", 0x0422, "Ukrainian"},  {"el_GR", 0x0408, "Greek"},
    {"tr_TR", 0x041F, "Turkish"},    {"he_IL", 0x040D, "Hebrew"},     {"ar_SA", 0x0401, "Arabic"},
    {"ja_JP", 0x0411, "Japanese"},   {"ko_KR", 0x0412, "Korean"},     {"zh_CN", 0x0804, "Chinese"},
    {"zh_TW", 0x0404, "Chinese"},    {"zh_HK", 0x0C04, "Chinese"},    {"th_TH", 0x041E, "Thai"},
    {"vi_VN", 0x042A, "Vietnamese"}, {"id_ID", 0x0421, "Indonesian"}, {"hi_IN", 0x0439, "Hindi"},
    {"bg_BG", 0x0402, "Bulgarian"},  {"hr_HR", 0x041A, "Croatian"},   {"sl_SI", 0x0424, "Slovenian"},
    {"et_EE", 0x0425, "Estonian"},   {"lv_LV", 0x0426, "Latvian"},    {"lt_LT", 0x0427, "Lithuanian"},
    {"ca_ES", 0x0403, "Catalan"},    {"is_IS", 0x040F, "Icelandic"},
};

// The keys form the outer loop, so their order decides and not the order of lines in the file.
// With LANG listed first, a file holding LC_ALL=de_DE and then LANG=fr_FR gives fr_FR. Empty
// values are passed over and the search goes on.
std::string LocaleFromAssignments(std::string_view aText, std::initializer_list<std::string_view> aKeys) {
    for (std::string_view key : aKeys) {
        for (std::string_view line : Lines(aText)) {
            line = TrimView(line);
            if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
                std::string_view v = line.substr(key.size() + 1);
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                if (!v.empty()) return std::string(v);
            }
        }
    }
    return {};
}

// LC_ALL comes first because it overrides the other two, and LANG last because it is the general
// default. Empty variables count as unset.
std::string UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "C";
}
} // namespace

// Tries the full locale first, then the language alone, and returns 0 when neither is in the
// table. "de_LU.UTF-8" becomes "de_LU", which has no entry, so "de" is looked up and the first
// German entry gives 0x0407. The comparison is case-sensitive.
uint16_t LanguageIdFromLocale(std::string_view aLocale) {
    // Drop ".codeset" and "@modifier".
    std::string_view name = aLocale.substr(0, aLocale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return 0x0409;
    std::string s(name);
    // Accepts the hyphenated form as well: "de-CH" is looked up as "de_CH".
    std::replace(s.begin(), s.end(), '-', '_');
    for (const TLocaleEntry& e : kLocales)
        if (s == e.Locale) return e.Id;
    std::string language = s.substr(0, s.find('_'));
    for (const TLocaleEntry& e : kLocales)
        if (std::string_view(e.Locale).substr(0, std::string_view(e.Locale).find('_')) == language)
            return e.Id;
    return 0;
}

std::string LanguageEnglishName(uint16_t aLanguageId) {
    for (const TLocaleEntry& e : kLocales)
        if (e.Id == aLanguageId) return e.EnglishName;
    return {};
}

namespace {
// Guards gLanguageOverride, which one thread may set while others ask for the system language.
std::mutex gLanguageLock;
std::optional<uint16_t> gLanguageOverride;
} // namespace

// Passing nullopt removes the override, and the system files decide again. UserDefaultLanguageId
// is not affected by it.
void OverrideSystemDefaultLanguageId(std::optional<uint16_t> aLanguageId) {
    std::lock_guard<std::mutex> guard(gLanguageLock);
    gLanguageOverride = aLanguageId;
}

uint16_t SystemDefaultLanguageId() {
    {
        // The lock is held just for this block, so it is released before any file is read.
        std::lock_guard<std::mutex> guard(gLanguageLock);
        if (gLanguageOverride) return *gLanguageOverride;
    }
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
        if (auto text = ReadWholeFile(file)) {
            std::string locale = LocaleFromAssignments(*text, {"LANG", "LC_ALL", "LC_MESSAGES"});
            // The first file that names a locale decides, even if the table does not know it and
            // the id is 0. The environment is consulted when neither file names one.
            if (!locale.empty()) return LanguageIdFromLocale(locale);
        }
    }
    return LanguageIdFromLocale(UserLocale());
}

uint16_t UserDefaultLanguageId() {
    return LanguageIdFromLocale(UserLocale());
}

// ---- Drives ----

std::vector<TMountEntry> ParseMounts(std::string_view aText) {
    // The kernel writes blanks and similar characters in mount fields as a backslash and three
    // octal digits, so that fields can be split at spaces. "\040" becomes 0*64 + 4*8 + 0 = 32, a
    // space. The first digit is limited to 3 so that the value fits one byte.
    auto unescape = [](std::string_view f) {
        std::string out;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == '\\' && i + 3 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '3' && f[i + 2] >= '0' &&
                f[i + 2] <= '7' && f[i + 3] >= '0' && f[i + 3] <= '7') {
                out += char((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
                i += 3;
            } else {
                out += f[i];
            }
        }
        return out;
    };
    std::vector<TMountEntry> mounts;
    for (std::string_view line : Lines(aText)) {
        std::vector<std::string_view> fields;
        size_t i = 0;
        while (i < line.size() && fields.size() < 3) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
            if (i > start) fields.push_back(line.substr(start, i - start));
        }
        // Drops incomplete lines, including the empty one that follows the last newline.
        // Unescaping has to wait until the split is done, or a space inside a mount point would
        // break the field apart.
        if (fields.size() < 3) continue;
        mounts.push_back({unescape(fields[0]), unescape(fields[1]), std::string(fields[2])});
    }
    return mounts;
}

namespace {
// The mount table, read again only when the kernel says it changed: the file stays open, and a
// mount or unmount marks it with a priority event. A path's drive type is asked per font file, and
// reading and parsing the whole table each time cost more than the rest of the lookup.
struct TMountTableCache {
    // Held for the whole of Current, since that may replace the descriptor, the process id and the
    // table together.
    std::mutex Lock;
    int Fd = -1;
    pid_t Pid = 0;
    // An immutable snapshot. A caller keeps its copy of the pointer, so a reload on another thread
    // replaces the table without disturbing those still reading the old one.
    std::shared_ptr<const std::vector<TMountEntry>> Mounts;

    std::shared_ptr<const std::vector<TMountEntry>> Current() {
        std::lock_guard guard(Lock);
        // A forked child has a file of its parent's: it opens its own.
        if (Pid != ::getpid()) {
            // Closes just the child's copy of the descriptor; the parent's stays open. The table
            // is dropped as well, which forces a fresh read below.
            if (Fd >= 0) ::close(Fd);
            Fd = -1;
            Mounts.reset();
            Pid = ::getpid();
        }
        if (Fd < 0) Fd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
        if (Fd < 0) {
            // No file to watch: read it whole every time.
            auto text = ReadWholeFile("/proc/mounts");
            return std::make_shared<const std::vector<TMountEntry>>(text ? ParseMounts(*text)
                                                                         : std::vector<TMountEntry>{});
        }
        pollfd p{Fd, POLLPRI, 0};
        // The poll has a zero time-out and so returns at once. It runs before the read, so a mount
        // that happens during the read is still reported at the next call and leads to another
        // reload.
        const bool changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
        if (!Mounts || changed) {
            std::string text;
            // The previous load left the file position at the end, so without the rewind a reload
            // would read nothing.
            if (::lseek(Fd, 0, SEEK_SET) == 0) {
                char buffer[16384];
                for (;;) {
                    ssize_t n = ::read(Fd, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    text.append(buffer, size_t(n));
                }
            }
            Mounts = std::make_shared<const std::vector<TMountEntry>>(ParseMounts(text));
        }
        return Mounts;
    }
};

std::shared_ptr<const std::vector<TMountEntry>> CurrentMounts() {
    // One cache serves the whole process. It is built at the first call, and the language makes
    // that initialisation thread-safe.
    static TMountTableCache cache;
    return cache.Current();
}
} // namespace

// Returns a copy the caller may keep or change; the lookups below use the shared snapshot and
// avoid copying.
std::vector<TMountEntry> ReadMounts() {
    return *CurrentMounts();
}

// Picks the longest mount point that contains the path, or null when none does. The result points
// into aMounts and is valid only as long as that vector is. aPath should be absolute with links
// resolved, because the comparison is purely textual.
const TMountEntry* FindMount(const std::vector<TMountEntry>& aMounts, std::string_view aPath) {
    const TMountEntry* best = nullptr;
    for (const TMountEntry& m : aMounts) {
        std::string_view mp = m.MountPoint;
        // The character after the mount point must be a slash, so /mnt/ab is not taken to lie
        // inside /mnt/a.
        bool inside =
            mp == "/" || aPath == mp ||
            (aPath.size() > mp.size() && aPath.substr(0, mp.size()) == mp && aPath[mp.size()] == '/');
        // Later lines of the table are mounted over earlier ones at the same point.
        if (inside && (!best || mp.size() >= best->MountPoint.size())) best = &m;
    }
    return best;
}

namespace {
bool IsNetworkFs(std::string_view aType) {
    return aType == "nfs" || aType == "nfs4" || aType == "cifs" || aType == "smb3" || aType == "smbfs" ||
           aType == "fuse.sshfs" || aType == "9p" || aType == "afs" || aType == "ncpfs";
}

// Exactly two leading slashes followed by something else: "//host" qualifies, "//" and "///x" do
// not.
bool IsNetworkPath(std::string_view aPath) {
    return aPath.size() > 2 && aPath.substr(0, 2) == "//" && aPath[2] != '/';
}

// "//host/share" of a network path.
std::string ShareOf(std::string_view aPath) {
    // The search starts after the two leading slashes. For "//nas/docs/a.txt" the host ends at 5
    // and the share at 10, giving "//nas/docs". Without a further slash the whole path is the
    // share.
    size_t hostEnd = aPath.find('/', 2);
    if (hostEnd == std::string_view::npos) return std::string(aPath);
    size_t shareEnd = aPath.find('/', hostEnd + 1);
    return std::string(aPath.substr(0, shareEnd));
}

// The existing folder the path lies in, symbolic links resolved; the path made absolute when that fails.
std::string ResolvedPath(const std::string& aPath) {
    std::string p = aPath;
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
    }
    // Trailing slashes go first, so that the loop below cuts off a real name at its first step.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::string probe = p;
    std::string tail;
    // Moves up one folder at a time until realpath succeeds, collecting the names cut off. If just
    // /data exists and links to /mnt/d, then /data/new/x.ttf collects "new/x.ttf" and gives
    // /mnt/d/new/x.ttf. Any ".." in the collected part stays as written.
    for (;;) {
        char real[PATH_MAX];
        if (realpath(probe.c_str(), real)) {
            std::string r = real;
            // The root already ends in a slash; adding another would produce "//name", which
            // IsNetworkPath takes for a network path.
            if (!tail.empty()) r += (r == "/" ? "" : "/") + tail;
            return r;
        }
        if (probe == "/" || probe.empty()) break;
        size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos) break;
        std::string last = probe.substr(slash + 1);
        tail = tail.empty() ? last : last + "/" + tail;
        probe = slash == 0 ? "/" : probe.substr(0, slash);
    }
    return p;
}

bool BlockDeviceRemovable(const std::string& aDevice) {
    if (aDevice.rfind("/dev/", 0) != 0) return false;
    std::string name = aDevice.substr(5);
    // A partition's removable flag lives with its disk: try the name, then strip trailing digits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto v = ReadWholeFile("/sys/block/" + name + "/removable")) return !v->empty() && (*v)[0] == '1';
        // For "sdb1" the first attempt finds no entry, the digit is stripped and the second
        // attempt asks for "sdb". A whole disk such as "mmcblk0" is found at the first attempt,
        // before its digit could be lost.
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
            name.pop_back();
        // Disks whose own name ends in a digit put a "p" before the partition number: "nvme0n1p2"
        // is first cut to "nvme0n1p" and here to "nvme0n1".
        if (!name.empty() && name.back() == 'p') name.pop_back();
    }
    return false;
}
} // namespace

// Decides from the table it is given, with the device check passed in as a function; a null
// function skips that check. A network path counts as remote just when its share is mounted,
// comparing the source exactly.
int DriveTypeFromMounts(const std::vector<TMountEntry>& aMounts, const std::string& aPath,
                        bool (*aRemovable)(const std::string& aDevice)) {
    if (TrimView(aPath).empty()) return dtUnknown;
    if (IsNetworkPath(aPath)) {
        std::string share = ShareOf(aPath);
        for (const TMountEntry& m : aMounts)
            if (IsNetworkFs(m.FsType) && m.Source == share) return dtRemote;
        return dtNoRootDir;
    }
    const TMountEntry* m = FindMount(aMounts, aPath);
    if (!m) return dtNoRootDir;
    std::string_view type = m->FsType;
    if (IsNetworkFs(type)) return dtRemote;
    // The file system type is judged before the removable flag, because optical drives also report
    // themselves as removable and would otherwise come out as dtRemovable.
    if (type == "iso9660" || type == "udf") return dtCDRom;
    if (type == "tmpfs" || type == "ramfs") return dtRamDisk;
    if (aRemovable && aRemovable(m->Source)) return dtRemovable;
    return dtFixed;
}

int DriveType(const std::string& aPath) {
    std::string trimmed(TrimView(aPath));
    if (trimmed.empty()) return dtUnknown;
    // A network path must skip resolving, since realpath would merge its two leading slashes and
    // the share could no longer be recognised.
    std::string path = IsNetworkPath(trimmed) ? trimmed : ResolvedPath(trimmed);
    return DriveTypeFromMounts(*CurrentMounts(), path, BlockDeviceRemovable);
}

// Turns a local path on a mounted share into its "//host/share" form. With //nas/docs mounted at
// /mnt/s, /mnt/s/a/b.txt becomes //nas/docs/a/b.txt. Whatever cannot be converted comes back
// exactly as passed in, not resolved.
std::string NetworkFormOfPath(const std::string& aPath) {
    if (IsNetworkPath(aPath)) return aPath;
    std::string path = ResolvedPath(aPath);
    // This pointer must stay alive while m is used, because m points into the table it holds.
    const auto mounts = CurrentMounts();
    const TMountEntry* m = FindMount(*mounts, path);
    // NFS sources have the form host:/folder and no "//" form, so paths on them are returned
    // unchanged.
    if (!m || !IsNetworkFs(m->FsType) || m->Source.rfind("//", 0) != 0) return aPath;
    std::string rest =
        m->MountPoint == "/" ? path.substr(1) : path.substr(std::min(path.size(), m->MountPoint.size() + 1));
    return rest.empty() ? m->Source : m->Source + "/" + rest;
}

bool GetDiskSpace(const std::string& aPath, TDiskSpace& aSpace) {
    struct statvfs sv {};
    if (statvfs(aPath.c_str(), &sv) != 0) return false;
    // Block counts are in fragment units, which can differ from the preferred transfer size in
    // f_bsize; that one serves only when no fragment size is reported.
    uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    aSpace.Total = uint64_t(sv.f_blocks) * unit;
    aSpace.Free = uint64_t(sv.f_bfree) * unit;
    // Leaves out blocks reserved for privileged users, so it can be smaller than Free.
    aSpace.Available = uint64_t(sv.f_bavail) * unit;
    return true;
}

// ---- The running program ----

std::string ProgramFilePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the text, so the string is built from the returned length. A
    // failure gives an empty string.
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string ModuleFilePath(const void* aAddress) {
    Dl_info info{};
    std::string program = ProgramFilePath();
    // Falls back to the program's own path when the address belongs to no loaded module or the
    // module has no name.
    if (!dladdr(aAddress, &info) || !info.dli_fname || !*info.dli_fname) return program;
    char real[PATH_MAX];
    // The loader reports the name a module was loaded under, which may be relative or a link, so
    // it is resolved to an absolute path.
    if (!realpath(info.dli_fname, real)) return program;
    return real;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> args;
    auto text = ReadWholeFile("/proc/self/cmdline");
    if (!text) return args;
    size_t start = 0;
    // Each argument ends in a zero byte. The strict comparison keeps the last one from adding an
    // empty argument, while empty arguments in between are kept: "a", "", "b" comes back as three.
    while (start < text->size()) {
        size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::optional<int64_t> FileModifiedTime(const std::string& aPath) {
    struct stat st {};
    // Follows symbolic links, so the time is that of the target. Fractions of a second are
    // dropped.
    if (stat(aPath.c_str(), &st) != 0) return std::nullopt;
    return int64_t(st.st_mtim.tv_sec);
}

} // namespace platform
