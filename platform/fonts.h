// Font resources of the session and of this process, as the platform's font functions keep them.
// Public resources live in the session font table in run/, shared by every process of the
// session; private and memory resources live in this process only. Every add counts: a file added
// twice must be removed twice before it leaves the table. Enumeration lists the faces of the
// installed fonts folder (fonts/ of the machine root) and of both tables.
//
// On a Linux desktop the machine's installed fonts are the files in fontconfig's configured folders
// and the user's are those in the user's fonts folder: a follower keeps the Fonts keys in step with
// them. Fonts installed into fonts/ and public resources (linked into the session fonts folder) are
// listed in a fontconfig include, so that every program of the desktop sees them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Flags of AddFontResourceEx / RemoveFontResourceEx.
constexpr uint32_t FR_PRIVATE = 0x10;  // only this process sees the font
constexpr uint32_t FR_NOT_ENUM = 0x20; // kept out of enumeration

// Pitch and family byte of an enumerated face (low bits).
constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;

// Format flags of an enumerated face.
constexpr uint32_t kFaceTrueType = 0x0004;
constexpr uint32_t kFacePostScript = 0x0008; // outlines in a CFF table

struct TFontFace {
    std::string FaceName;     // family name from the name table
    std::string FullName;     // as the platform enumerates it: the PostScript name for CFF outlines
    std::string FontFullName; // the name table's full name, whatever the outlines
    uint8_t CharSet = 0;      // 0 ANSI, 2 symbol
    uint8_t PitchAndFamily = 0;
    uint32_t FormatFlags = 0;
    std::string Source;     // file path, or "memory"
    uint32_t FaceIndex = 0; // the face's place in a collection
    // A variable font's named instance (1-based, in the font's order), 0 for the face itself. A face
    // whose instances are listed is no face of its own in a session's enumeration, as its instances
    // stand for it.
    uint32_t Instance = 0;
    bool HasInstances = false;
};

// The faces of an sfnt file or collection in memory, each face followed by its named instances when it
// is a variable font with a style table, or the one face of a Type 1 program (.pfb, .pfa, .t1); empty
// when the bytes are neither.
std::vector<TFontFace> ReadFontFaces(const void* aData, size_t aSize);

// Adds one count of the file (a bare file name is one of the installed fonts folder); the number
// of faces it holds, 0 when it is no readable font.
int AddFontResourceEx(const std::string& aPath, uint32_t aFlags);
// Takes one count of the file away; false when the file was not added with those flags.
bool RemoveFontResourceEx(const std::string& aPath, uint32_t aFlags);

// Adds a font held in memory to this process; a handle (never 0) and the face count, or 0.
uintptr_t AddFontMemResourceEx(const void* aData, size_t aSize, uint32_t& aFaceCount);
bool RemoveFontMemResourceEx(uintptr_t aHandle);

// The add count of a public file in the session table (0 when absent).
int SessionFontCount(const std::string& aPath);

// Every face of the installed fonts folder, the session table and this process's table, except
// resources added with FR_NOT_ENUM. Taking part in the desktop's fonts, also every face fontconfig
// gives the session's programs (the machine's and the user's fonts): on Linux these are the fonts
// that are active in every session. Variable fonts are listed by their named instances.
std::vector<TFontFace> EnumFontFaces();

// Tells every program of the session that the fonts changed (WM_FONTCHANGE to every message
// endpoint); tests may put their own broadcaster in its place.
using TFontChangeBroadcaster = std::function<bool()>;
void SetFontChangeBroadcaster(TFontChangeBroadcaster aBroadcaster);
bool BroadcastFontChange();

// Forgets this process's private and memory resources (tests).
void ClearProcessFonts();

// ---- The fonts of a Linux desktop ----

class TRegistry;

// Whether this process takes part in the desktop's fonts (follows the font folders, links public
// resources into the session folder, writes the fontconfig include): as CORVANE_DESKTOP_FONTS says
// ("0" or "1"); else as the service running on the machine root recorded its own choice, so that
// its clients see the fonts it sees; else only on the default machine root, never on one chosen
// through CORVANE_ROOT.
bool DesktopFontsEnabled();
// The service records its choice (the switch, else the default) with its process id for the
// clients of its machine root; a record whose process has ended counts for nothing.
bool RecordDesktopFontsChoice();
// fonts/ of the machine root, where installed fonts are copied (no trailing "/").
std::string InstalledFontsFolder();
// The per-session folder in the user's runtime folder ($XDG_RUNTIME_DIR/corvane/fonts; under run/
// of the machine root when there is no runtime folder).
std::string SessionFontsFolder();
// The user's own fonts folder: $XDG_DATA_HOME/fonts, else ~/.local/share/fonts.
std::string UserFontsFolder();
// fontconfig's configured font folders (FONTCONFIG_FILE and FONTCONFIG_PATH apply), without the
// user's own fonts folders and the folders this system keeps itself.
std::vector<std::string> MachineFontFolders();
// The family of the installed font the desktop's font configuration picks for aFamily (a generic
// name such as "Sans Serif" included), or "" when it picks none.
std::string MatchFontFamily(const std::string& aFamily);
// The files below the font folders fontconfig is configured with, that is the files it gives this
// session's programs and others that hold no font, without the installed and the session fonts
// folders (which the enumeration reads itself); empty when fontconfig cannot be read. fontconfig's
// fonts are not loaded for it.
std::vector<std::string> DesktopFontFiles();
// The faces of a font file as the enumeration lists them, kept while the file stays unchanged.
std::vector<TFontFace> CachedFacesOfFile(const std::string& aPath);
// Whether the file lies below a followed folder (a machine or the user's fonts folder).
bool IsFollowedFontFile(const std::string& aPath);
// Whether fontconfig lists the file on its own: it lies in the installed fonts folder, the user's
// or a machine font folder. Such a file is never linked into the session folder as well.
bool IsServedByFontconfig(const std::string& aPath);
// Whether this process may remove the file: its folder grants write and search by its mode bits to
// this account (also to root: a folder made read-only stays so), on a writable file system, and a
// sticky folder's file is this account's.
bool MayRemoveFile(const std::string& aPath);

// The fontconfig include that lists the installed and the session fonts folders: in the service
// account's own fontconfig/conf.d ($XDG_CONFIG_HOME, else ~/.config), root's included. Only a packaged
// system-wide install has an include under /etc/fonts/conf.d, and that one is the package's file.
std::string FontconfigIncludePath();
std::string FontconfigIncludeText();
// Writes the include (and makes both folders) unless it already reads so; false with the reason.
bool WriteFontconfigInclude(std::string* aError = nullptr);
// When the service stops: the include stays while the installed or the session fonts folder holds a
// font (installed fonts stay usable), and goes when both are empty; a machine-wide include an
// earlier version wrote for this root goes in any case. True when the user's include was removed.
bool ReleaseFontconfigInclude();

// Brings the string values of the key in step with the font files below the folders: one value per
// file, named "<full name> (TrueType)" ("<name> & <name> (TrueType)" for a collection; made unique
// with "(n)") with the file's absolute path.
// Values naming a file below the folders that holds no font any more go; other values stay.
struct TFontKeySync {
    size_t Added = 0, Removed = 0;
    bool Ok = true;
};
TFontKeySync SyncFontsKey(TRegistry& aRegistry, const std::string& aKey,
                          const std::vector<std::string>& aFolders);

// Keeps the machine Fonts key in step with MachineFontFolders() and the user's Fonts key with
// UserFontsFolder(): Start syncs both at once, then a thread follows changes (inotify) and syncs
// again a moment after the last one.
class TFontFolderFollower {
public:
    explicit TFontFolderFollower(std::string aFontsKey);
    ~TFontFolderFollower();
    TFontFolderFollower(const TFontFolderFollower&) = delete;
    TFontFolderFollower& operator=(const TFontFolderFollower&) = delete;

    void Start();
    void Stop();
    // Syncs done so far (tests wait on it).
    uint32_t SyncCount() const { return fSyncs.load(); }

private:
    struct TState;
    void Run();
    void SyncAll();
    void Watch();

    std::string fKey;
    std::unique_ptr<TState> fState;
    std::atomic<uint32_t> fSyncs{0};
};

} // namespace platform
