// Machine-wide and per-user places, system facts. Everything lives under the machine root:
// $CORVANE_ROOT when set, otherwise ~/.local/share/corvane.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string MachineRoot();
// Makes the folder and its parents (mode 0700 for new folders); true when it exists afterwards.
bool ForceFolder(const std::string& aPath, unsigned aMode = 0700);
// The name of the user running this process.
std::string CurrentUserName();
// The user's runtime folder (private, mode 0700), without a trailing "/": $XDG_RUNTIME_DIR/corvane
// for the real machine root, users/<user>/run/ under a root given by $CORVANE_ROOT.
std::string UserRuntimeFolder();

// ---- Shell folders (under the machine root), each returned with a trailing "/" ----
enum class TShellFolder {
    CommonAppData,    // programdata/
    Fonts,            // fonts/
    System,           // system/ (where shared libraries of the system would live)
    DesktopDirectory, // users/<user>/desktop/
    Documents,        // users/<user>/documents/
    ProgramFiles,     // programs/
    AppData,          // users/<user>/appdata/
    LocalAppData,     // users/<user>/local/
};
std::string ShellFolderPath(TShellFolder aFolder);
// $TMPDIR when set, otherwise /tmp; with a trailing "/".
std::string TempFolder();

// ---- Clock and memory ----
// Milliseconds since the system started (suspended time included).
uint64_t TickCount64();

struct TMemoryStatus {
    uint64_t PhysicalTotal = 0, PhysicalAvailable = 0;
    // Commit limit and what is left of it: the counterpart of the paging-file figures.
    uint64_t PageTotal = 0, PageAvailable = 0;
    // The process's address space and what it has not mapped yet.
    uint64_t VirtualTotal = 0, VirtualAvailable = 0;
};
bool GetMemoryStatus(TMemoryStatus& aStatus);
// Hands memory that the process freed but the allocator still holds back to the system; for the end
// of large work, not for hot paths.
void ReleaseFreedMemory();
// Makes large blocks go back to the system as soon as they are freed, and keeps freed space at the
// top of every thread's heap from staying resident; once, before threads start.
void LimitRetainedMemory();
// The parsing behind GetMemoryStatus, for /proc/meminfo and /proc/self/status texts.
bool ParseMemoryStatus(std::string_view aMemInfo, std::string_view aSelfStatus, uint64_t aAddressSpace,
                       TMemoryStatus& aStatus);

// ---- Computer and operating system ----
std::optional<std::string> ComputerName();

struct TOSRelease {
    std::string Name, Version, VersionId, PrettyName, Id, Variant;
};
// /etc/os-release (or /usr/lib/os-release); false when neither can be read.
bool ReadOSRelease(TOSRelease& aRelease);
TOSRelease ParseOSRelease(std::string_view aText);

struct TKernelInfo {
    std::string SysName, Release, Version, Machine;
};
bool GetKernelInfo(TKernelInfo& aInfo);
// True for the machine names of 64-bit processors (x86_64, aarch64, ...).
bool Is64BitMachine(std::string_view aMachine);
// When the operating system was installed, as Unix seconds (birth time of the root folder).
std::optional<int64_t> OSInstallTime();

// ---- Languages ----
// Windows-style language id of a POSIX locale name ("en_US.UTF-8" gives 0x0409); 0 when unknown.
// "C" and "POSIX" count as United States English.
uint16_t LanguageIdFromLocale(std::string_view aLocale);
// English name of the language of an id ("English"); empty when unknown.
std::string LanguageEnglishName(uint16_t aLanguageId);
// The machine's default locale (/etc/default/locale, /etc/locale.conf, else $LANG).
uint16_t SystemDefaultLanguageId();
// Tests fix the machine's language id; an empty value returns to the real one.
void OverrideSystemDefaultLanguageId(std::optional<uint16_t> aLanguageId);
// The user's locale ($LC_ALL, $LC_MESSAGES, $LANG).
uint16_t UserDefaultLanguageId();

// ---- Drives ----
enum TDriveType : int {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDRom = 5,
    dtRamDisk = 6,
};
struct TMountEntry {
    std::string Source, MountPoint, FsType;
};
// Lines of /proc/mounts ("source mountpoint type options ..."), with octal escapes decoded.
std::vector<TMountEntry> ParseMounts(std::string_view aText);
std::vector<TMountEntry> ReadMounts();
// The mount whose mount point holds the absolute path (longest match); nullptr when none.
const TMountEntry* FindMount(const std::vector<TMountEntry>& aMounts, std::string_view aPath);
// Drive type of the path's mount; a network path "//host/share/..." is remote when a mount has that
// share as its source, otherwise it has no root.
int DriveType(const std::string& aPath);
// The same decision over a given mount table; aRemovable tells whether a block device is removable.
int DriveTypeFromMounts(const std::vector<TMountEntry>& aMounts, const std::string& aPath,
                        bool (*aRemovable)(const std::string& aDevice));
// The network form of a path on a network mount ("//host/share/rest"); the path itself otherwise.
std::string NetworkFormOfPath(const std::string& aPath);

struct TDiskSpace {
    uint64_t Total = 0, Free = 0, Available = 0; // Available: free to an unprivileged caller
};
bool GetDiskSpace(const std::string& aPath, TDiskSpace& aSpace);

// ---- The running program ----
// Full path of the program file (/proc/self/exe).
std::string ProgramFilePath();
// Full path of the file (program or shared library) that holds the code at aAddress.
std::string ModuleFilePath(const void* aAddress);
// The program's arguments, the program path first (/proc/self/cmdline).
std::vector<std::string> ProgramArguments();
// Last modification of a file as Unix seconds.
std::optional<int64_t> FileModifiedTime(const std::string& aPath);

} // namespace platform
