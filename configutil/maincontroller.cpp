/*
 * Derives what the utility's window shows from the service, the registry, named mutexes and the
 * files on disk, and carries out the actions behind its buttons. Refresh fills fView, reading the
 * paths first because the folder checks and the version text depend on them. The actions start
 * from the paths the last refresh left there, so a move, backup or restore asks for the service's
 * state again shortly before it touches files. Long file work runs through a runner that hands its
 * thread to the UI's progress dialog, and messages go to the user through fUI.
 */
#include "configutil/maincontroller.h"

#include "configutil/copyxxx.h"
#include "configutil/fileops.h"
#include "configutil/mutex.h"
#include "foundation/restoreswap.h"
#include "foundation/shellfolders.h"
#include "foundation/versioninfo.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace configutil {

namespace {

const char* const kServiceKey = "\\Software\\Orvendal\\Corvane\\";
// Used in two hives: the machine's for the installed path, the user's for the safe mode.
const char* const kLettrixKey = "\\Software\\Orvendal\\Lettrix\\";
const char* const kNotValid = "The selected folder is not valid. Please try again.";
const char* const kNotStopped = "These options can only be changed if the Corvane is not running";

// False for a folder, an empty path or a path that cannot be examined; errors go to ec, so nothing
// is thrown for them.
bool FileExists(const std::string& aPath) {
    std::error_code ec;
    return !aPath.empty() && std::filesystem::is_regular_file(aPath, ec);
}

// The current user's hive; run through sudo, the hive of the user who ran it.
std::unique_ptr<platform::TRegistry> UserRegistry() {
    // Both conditions are needed: a SUDO_USER left in the environment of an ordinary user must not
    // select another hive.
    const char* user = std::getenv("SUDO_USER");
    if (geteuid() == 0 && user && *user) return std::make_unique<platform::TRegistry>(std::string(user));
    return std::make_unique<platform::TRegistry>(platform::TRegHive::CurrentUser);
}

// Where the service keeps a kind of folder while its registry value is empty.
std::string DefaultFolder(TFolderKind aKind) {
    // The order must follow the values of TFolderKind, which also index fView.Paths.
    static const char* const names[] = {"data", "vault", "cache"};
    return WithSeparator(foundation::CommonAppDataPath()) + "Orvendal Corvane/" + names[int(aKind)];
}

// The callers pass their own lists: code 4 is refused for a move but accepted for a backup.
bool DriveRefused(int aType, std::initializer_list<int> aRefused) {
    for (int type : aRefused)
        if (aType == type) return true;
    return false;
}

} // namespace

// The values are given by position, so their order must match the members of TUtilityPaths:
// Service, SQLite, Utility, Library.
TUtilityPaths DefaultUtilityPaths() {
    const std::string programs = WithSeparator(foundation::ProgramFilesFolder()) + "Orvendal Corvane/";
    return {programs + "corvane", programs + "libsqlite3.so", programs + "quorlane",
            WithSeparator(foundation::SystemFolder()) + "libvqglyphrane.so"};
}

std::string SQLiteLibraryOf(const std::string& aServiceProgram) {
    // Keeps the trailing slash: "/opt/x/corvane" gives "/opt/x/". A name without a slash gives an
    // empty folder, since npos + 1 is 0, and the copy beside the program is then not looked for.
    const std::string folder = aServiceProgram.substr(0, aServiceProgram.find_last_of('/') + 1);
    if (!folder.empty() && FileExists(folder + "libsqlite3.so.0")) return folder + "libsqlite3.so.0";
    // The system's copy, by the name the loader asks for.
    void* handle = ::dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return "";
    std::string path;
    // The loader was given a bare name, so the file is found the other way round: dladdr tells
    // which file a known symbol of the library came from.
    if (void* symbol = ::dlsym(handle, "sqlite3_libversion")) {
        // The file name belongs to the loader, so it is copied into path before dlclose. Links are
        // resolved where possible, otherwise the loader's own name is kept.
        Dl_info info{};
        char resolved[PATH_MAX];
        if (::dladdr(symbol, &info) && info.dli_fname)
            path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    }
    ::dlclose(handle);
    return path;
}

std::string SQLiteLibraryVersion(const std::string& aPath) {
    // An absolute path is required because dlopen searches the library folders for a name without
    // a slash and could load a different file from the one shown.
    if (aPath.empty() || aPath[0] != '/' || !FileExists(aPath)) return "";
    void* handle = ::dlopen(aPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return "";
    // The text lies inside the loaded library, so it must be copied before dlclose. A library
    // without the symbol leaves the version empty.
    std::string version;
    using TLibVersion = const char* (*)();
    if (auto libversion = reinterpret_cast<TLibVersion>(::dlsym(handle, "sqlite3_libversion")))
        if (const char* text = libversion()) version = text;
    ::dlclose(handle);
    return version;
}

// Keeps aUI by reference, so the UI must outlive the controller; the paths are copied.
TMainController::TMainController(std::unique_ptr<IServiceControl> aService, const TUtilityPaths& aPaths,
                                 IUtilityUI& aUI)
    : fService(std::move(aService)), fPaths(aPaths), fUI(aUI), fDriveType(foundation::GetDriveTypeEx) {}

bool TMainController::Refresh() {
    fService->Refresh();
    ReadPaths();
    // One reading of the state for the whole view: read again, the service may have moved on, and
    // the view would show it stopped with the folders still locked as for a running service.
    const uint32_t status = fService->Status();
    const bool stopped = status == ssStopped;
    const bool running = status == ssRunning;
    const bool paused = status == ssPaused;
    UpdateSettingsState(stopped);
    fView.BackupNoteVisible = !stopped;
    fView.BackupEnabled = stopped;
    // Kept to compare with the new text at the end; UpdateVersionInfo replaces it and needs the
    // program paths that ReadPaths has set.
    const std::string versions = fView.VersionText;
    UpdateVersionInfo();
    UpdateSafeMode();

    if (fService->IsInstalled()) {
        fView.ServiceText = "Installed, " + ServiceStatusText(status);
        fView.ServiceTextRed = false;
        fView.UninstallEnabled = true;
        fView.InstallEnabled = false;
        fView.ServiceIcon = running ? iiTick : iiWarning;
    } else {
        fView.ServiceText = "Not installed!";
        fView.ServiceTextRed = true;
        fView.UninstallEnabled = false;
        fView.InstallEnabled = true;
        fView.ServiceIcon = iiError;
    }
    // Paused enables both buttons. A status that is none of the three, such as one between two
    // states, enables neither.
    fView.StartEnabled = stopped || paused;
    fView.StopEnabled = running || paused;

    const bool lettrix = MutexExists(kLettrixRunningMutex, platform::TMutexScope::User);
    fView.LettrixIcon = lettrix ? iiTick : iiWarning;
    fView.LettrixText = lettrix ? "Running" : "Not running";
    fView.StartLettrixEnabled = !lettrix;

    // The connected mutex is looked at only once the running one exists, so the proxy is never
    // shown as connected but not running.
    if (MutexExists(kPellmorRunningMutex, platform::TMutexScope::User)) {
        const bool connected = MutexExists(kPellmorConnectedMutex, platform::TMutexScope::User);
        fView.StartPellmorEnabled = false;
        fView.StopPellmorEnabled = true;
        fView.PellmorIcon = connected ? iiTick : iiWarning;
        fView.PellmorText = connected ? "Running, Connected" : "Running, Not Connected";
    } else {
        fView.PellmorIcon = iiWarning;
        fView.PellmorText = "Not running";
        fView.StartPellmorEnabled = true;
        fView.StopPellmorEnabled = false;
    }
    // Also true on the first refresh, when the text goes from empty to filled.
    return versions != fView.VersionText;
}

namespace {
std::string ServiceFolder(platform::TRegistry& aReg, TFolderKind aKind) {
    // An empty value means the service's own default folder: show the folder it really uses.
    std::string value = aReg.ReadString(KindInfo(aKind).ValueName).value_or("");
    return value.empty() ? DefaultFolder(aKind) : value;
}
} // namespace

// Works without a controller, so it reads the registry itself. It falls back to the same default
// folders as ReadPaths, so the restore is finished where the window will later look.
bool FinishInterruptedRestore(std::string& aError) {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    const bool key = reg.OpenKeyReadOnly(kServiceKey);
    const std::string data =
        key ? ServiceFolder(reg, TFolderKind::fkDatabases) : DefaultFolder(TFolderKind::fkDatabases);
    const std::string vault =
        key ? ServiceFolder(reg, TFolderKind::fkVault) : DefaultFolder(TFolderKind::fkVault);
    return foundation::FinishInterruptedRestore(WithSeparator(data), WithSeparator(vault), aError);
}

void TMainController::ReadPaths() {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    if (reg.OpenKeyReadOnly(kServiceKey)) {
        for (TFolderKind kind : {TFolderKind::fkDatabases, TFolderKind::fkVault, TFolderKind::fkCache})
            fView.Paths[size_t(kind)] = ServiceFolder(reg, kind);
    } else if (fView.Paths[0].empty()) {
        // Without the service's key the defaults are filled in just once; paths already in the
        // view, such as those read earlier, stay as they are.
        for (TFolderKind kind : {TFolderKind::fkDatabases, TFolderKind::fkVault, TFolderKind::fkCache})
            fView.Paths[size_t(kind)] = DefaultFolder(kind);
    }
    std::string path;
    if (reg.OpenKeyReadOnly(kLettrixKey)) path = WithSeparator(reg.ReadString("Path").value_or(""));
    // An installed path is taken without looking for the file; a missing one shows up in the
    // version text and when RunProgram is asked to start it.
    fLettrixPath = path.empty() ? LocateProgram("lettrix", "app/lettrix") : path + "lettrix";
    fPellmorPath = path.empty() ? LocateProgram("pellmor", "proxy/pellmor") : path + "pellmor";
}

// With the utility at /b/configutil/quorlane, "lettrix" is looked for as /b/configutil/lettrix,
// then /b/app/lettrix, then in the programs folder. An empty result means none of them is a file.
std::string TMainController::LocateProgram(const std::string& aName, const std::string& aBuilt) const {
    // Without the desktop program's installed path: beside the utility, then in the build tree the
    // utility was built in (it sits in its own folder there), then in the programs folder.
    const std::string self = fPaths.Utility;
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    // Starting at size() - 2 skips the folder's own trailing slash: "/b/configutil/" gives "/b/".
    // For "/" the subtraction wraps to npos, the whole string is searched and the result is "/"
    // again.
    const std::string tree =
        folder.empty() ? "" : folder.substr(0, folder.find_last_of('/', folder.size() - 2) + 1);
    const std::string programs = WithSeparator(foundation::ProgramFilesFolder()) + "Orvendal Corvane/";
    for (const std::string& candidate :
         {folder.empty() ? "" : folder + aName, tree.empty() ? "" : tree + aBuilt, programs + aName})
        if (!candidate.empty() && FileExists(candidate)) return candidate;
    return "";
}

// Needs the paths of this refresh. Selecting asks only for a stopped service, so a wrong folder
// can still be corrected; moving also needs the folder's files to be there.
void TMainController::UpdateSettingsState(bool aStopped) {
    fView.SettingsNoteVisible = !aStopped;
    fView.SelectEnabled = aStopped;
    const std::string data = WithSeparator(fView.Paths[0]);
    const std::string vault = WithSeparator(fView.Paths[1]);
    // In the order of fView.Paths. The databases count as valid only with both files present,
    // while the cache needs no more than its folder.
    const bool valid[3] = {FileExists(data + "fonts.db3") && FileExists(data + "views.db3"),
                           FileExists(vault + "vault.vlt"), foundation::FolderExists(fView.Paths[2])};
    for (size_t i = 0; i < 3; ++i) {
        fView.MoveEnabled[i] = aStopped && valid[i];
        fView.PathIcons[i] = valid[i] ? iiTick : iiError;
    }
}

// The file's own version information is tried first, because asking SQLite means loading the file
// into this process. The block ends without a line break; UpdateVersionInfo puts the blank line
// between blocks.
std::string TMainController::VersionBlock(const std::string& aName, const std::string& aPath) {
    std::string text = "[ " + aName + " ]\nFile location : " + aPath + "\n";
    foundation::TVersionInfo info;
    std::string sqlite;
    if (FileExists(aPath) && foundation::ReadVersionInfo(aPath, info))
        text += "Version       : " + info.FileVersion;
    else if (!(sqlite = SQLiteLibraryVersion(aPath)).empty())
        // A library of the system's, not built with this code: it reports its own version.
        text += "Version       : " + sqlite;
    else
        text += "Failed to retrieve version information!";
    return text;
}

void TMainController::UpdateVersionInfo() {
    // Holds pointers to the members, so nothing is copied; the order here is the order in the
    // text.
    const std::pair<const char*, const std::string*> parts[] = {
        {"Orvendal Corvane", &fPaths.Service},
        {"Orvendal Lettrix", &fLettrixPath},
        {"Orvendal Proxy", &fPellmorPath},
        {"Orvendal Corvane Configuration Utility", &fPaths.Utility},
        {"Orvendal Corvane Support Library", &fPaths.SQLite},
        {"Orvendal Corvane Library", &fPaths.Library},
    };
    std::string text;
    for (const auto& [name, path] : parts)
        text += (text.empty() ? "" : "\n\n") + VersionBlock(name, *path);
    fView.VersionText = text;
}

void TMainController::UpdateSafeMode() {
    auto reg = UserRegistry();
    // When the key cannot be opened the view keeps its former value, which is true before the
    // first successful reading.
    if (!reg->OpenKey(kLettrixKey, true)) return;
    // A missing value is what the desktop program reads as normal mode.
    fView.SafeMode = reg->ReadInteger("SafeMode").value_or(0) != 0;
}

void TMainController::SetSafeMode(bool aOn) {
    // The same hive that UpdateSafeMode reads, so under sudo the setting reaches the user who ran
    // it.
    auto reg = UserRegistry();
    if (reg->OpenKey(kLettrixKey, true)) reg->WriteInteger("SafeMode", aOn ? 1 : 0);
    fView.SafeMode = aOn;
}

void TMainController::StartService() {
    // Switched off before the request and left off even when it fails; the next Refresh derives
    // the button from the service's status again.
    fView.StartEnabled = false;
    std::string error;
    if (!fService->StartService(error)) fUI.ShowError("Failed to start service: " + error);
}

void TMainController::StopService() {
    fView.StopEnabled = false;
    std::string error;
    if (!fService->StopService(error)) fUI.ShowError("Failed to stop service: " + error);
}

void TMainController::Install() {
    fService->Install();
}

void TMainController::Uninstall() {
    fService->Uninstall();
}

// Reports failure by throwing, for a key that cannot be opened as well as for a value that cannot
// be written; SelectPath and MovePath catch it and show the text.
void TMainController::WriteServicePath(const std::string& aValueName, const std::string& aPath) {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    // Nothing else creates the key here: the installed service reads it, so it may be made.
    if (!reg.OpenKey(kServiceKey, true) || !reg.WriteString(aValueName, aPath))
        throw std::runtime_error("Failed to open registry key");
}

TProgressRunner TMainController::MakeRunner() {
    // The runner captures this, so it must not be kept beyond the controller's life.
    return [this](foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                  bool aCaptionProgress) { return Runner(aThread, aCaption, aCaptionProgress); };
}

// Changes just the registry value and moves no files; the view takes up the new folder at the next
// Refresh.
void TMainController::SelectPath(TFolderKind aKind) {
    const TFolderKindInfo& kind = KindInfo(aKind);
    std::string folder = fView.Paths[size_t(aKind)];
    if (!fUI.PickFolder(folder, std::string("Select ") + kind.Word + " Directory")) return;
    // Only the folder's existence is checked here. Whether it holds the expected files is shown
    // afterwards by the icon that UpdateSettingsState sets.
    if (!foundation::FolderExists(folder)) {
        fUI.ShowError(kNotValid);
        return;
    }
    try {
        WriteServicePath(kind.ValueName, folder);
    } catch (const std::exception& e) {
        fUI.ShowError(e.what());
    }
}

// The order matters: the checks come first, then the files move, and only then is the registry
// changed. A move that reports false returns before the write, so the service keeps its old folder
// setting.
void TMainController::MovePath(TFolderKind aKind) {
    const TFolderKindInfo& kind = KindInfo(aKind);
    std::string folder = fView.Paths[size_t(aKind)];
    if (!fUI.PickFolder(folder, kind.MoveTitle)) return;
    if (!foundation::FolderExists(folder)) {
        fUI.ShowError(kNotValid);
        return;
    }
    if (DriveRefused(fDriveType(folder), {0, 4, 5, 6})) {
        fUI.ShowError(kind.DriveRefusal);
        return;
    }
    // The service must not have the files open; the button may be older than the last refresh.
    fService->Refresh();
    if (!fService->IsStopped()) {
        fUI.ShowError(kNotStopped);
        return;
    }
    if (!MoveFolderFiles(aKind, WithSeparator(fView.Paths[size_t(aKind)]), WithSeparator(folder),
                         MakeRunner()))
        return;
    try {
        WriteServicePath(kind.ValueName, folder);
        // Reached only when the write did not throw, so the view does not name a folder the
        // registry has not taken.
        fView.Paths[size_t(aKind)] = folder;
    } catch (const std::exception& e) {
        fUI.ShowError(e.what());
    }
}

void TMainController::CreateBackup() {
    std::string folder = GetBackupPath();
    if (folder.empty()) folder = WithSeparator(foundation::DocumentsFolder()) + "Lettrix";
    if (!fUI.PickFolder(folder, "Create Backup")) return;
    if (!foundation::FolderExists(folder)) {
        fUI.ShowError(kNotValid);
        return;
    }
    folder = WithSeparator(folder);
    // Remembered before the checks below, so even a refused folder is what the picker proposes
    // next time.
    SetBackupPath(folder);
    const std::string data = WithSeparator(fView.Paths[0]);
    const std::string vault = WithSeparator(fView.Paths[1]);
    // A backup has its own data and vault subfolders. With the active vault at "/srv/vault/",
    // picking "/srv" gives "/srv/vault/" and is refused, since the backup would land on the live
    // files. Both sides need their trailing slash to compare equal.
    if (folder + "vault/" == vault || folder + "data/" == data) {
        fUI.ShowError(
            "The selected folder is the current active vault or database and cannot be used to store a "
            "backup.");
        return;
    }
    if (DriveRefused(fDriveType(folder), {0, 5, 6})) {
        fUI.ShowError("The selected folder is on a read-only drive and cannot be used to store the backup.");
        return;
    }
    // Asked again here, after the picker, because the service may have been started while the
    // dialog was open.
    fService->Refresh();
    if (!fService->IsStopped()) {
        fUI.ShowError(kNotStopped);
        return;
    }
    std::string error;
    // The qualified name is needed: inside this method the plain name would find the member
    // instead of the free function.
    switch (configutil::CreateBackup(data, vault, folder, MakeRunner(), TodayText(), nullptr, &error)) {
    case TCopyResult::crCompleted:
        fUI.ShowInfo("Backup successfully created.");
        break;
    case TCopyResult::crNothingToCopy:
        fUI.ShowError("No database or vault files were found to back up.");
        break;
    case TCopyResult::crFailed:
        // A failure that brings no text is passed over without a message box.
        if (!error.empty()) fUI.ShowError(error);
        break;
    }
}

void TMainController::RestoreBackup() {
    std::string folder = GetBackupPath();
    if (!fUI.PickFolder(folder, "Restore Backup")) return;
    if (!foundation::FolderExists(folder)) {
        fUI.ShowError(kNotValid);
        return;
    }
    folder = WithSeparator(folder);
    SetBackupPath(folder);
    const std::string data = WithSeparator(fView.Paths[0]);
    const std::string vault = WithSeparator(fView.Paths[1]);
    // The service's own folders have no manifest: they are named as what they are, before the
    // manifest's absence would be.
    if (folder + "vault/" == vault || folder + "data/" == data) {
        fUI.ShowError("The selected folder contains the active vault and/or database.");
        return;
    }
    std::string reason;
    // Checked before the user is asked to confirm, so the question appears only for a folder that
    // can be read as a backup.
    if (!IsValidBackup(folder, &reason)) {
        fUI.ShowError(reason);
        return;
    }
    // Codes 5 and 6, refused as read-only when a backup is created, are accepted here, where the
    // folder is the source.
    if (fDriveType(folder) == 0) {
        fUI.ShowError(
            "The selected folder is on an unknown drive type and cannot be used to restore a backup.");
        return;
    }
    if (!fUI.Confirm("Restoring a backup will remove all changes made after the backup was created. Are you "
                     "sure you want to continue?"))
        return;
    // Read after the confirmation, which may stay open for long; a service started meanwhile stops
    // the restore here.
    fService->Refresh();
    if (!fService->IsStopped()) {
        fUI.ShowError(kNotStopped);
        return;
    }
    std::string error;
    if (configutil::RestoreBackup(data, vault, folder, MakeRunner(), &error) == TCopyResult::crCompleted)
        fUI.ShowInfo("Backup successfully restored.");
    else if (!error.empty())
        fUI.ShowError(error);
}

void TMainController::RunProgram(const std::string& aPath) {
    // Also catches the empty path that LocateProgram returns when it found no program.
    if (!FileExists(aPath)) {
        fUI.ShowError("File not found.");
        return;
    }
    // Run with the rights of an administrator, a program that others could replace is not started.
    struct stat st {};
    // As root, the file must belong to root and be writable by neither group nor others: mode 0755
    // passes, while 0775 leaves 020 after the mask and is refused. A file that stat cannot examine
    // is refused too.
    if (geteuid() == 0 && (stat(aPath.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0)) {
        fUI.ShowError("The program \"" + aPath + "\" may be changed by other users and is not started.");
        return;
    }
    platform::TSpawnOptions options;
    options.NewSession = true;
    int pid = 0;
    // Zero means started; other values are treated as system error numbers and turned into text by
    // strerror.
    if (int error = platform::StartProcess(aPath, {}, pid, options); error != 0) {
        fUI.ShowError(std::string("Could not start \"") + aPath + "\": " + std::strerror(error));
        return;
    }
    // Reaped on a thread of its own: the program runs on after it.
    std::thread([pid] {
        // Captures only the number of the process, so the thread may outlive the controller. The
        // exit code is not used; the wait keeps the ended program from staying behind as a zombie.
        int exitCode = 0;
        platform::WaitForProcess(pid, -1, exitCode);
    }).detach();
}

void TMainController::PostApplicationMessage(uint32_t aWParam, uint32_t aLParam) {
    // Registered messages take the ids from 0xC000 on, one per name.
    static const uint32_t message = 0xC000u + platform::GlobalAddAtom("WM_ORVENDAL_APPLICATION");
    // Eight bytes, aWParam and then aLParam, each with its lowest byte first whatever the
    // machine's byte order. Tag also puts the first character lowest, so the tags appear in the
    // data as readable text.
    std::string data(8, '\0');
    for (int i = 0; i < 4; ++i) {
        data[size_t(i)] = char(aWParam >> (8 * i));
        data[size_t(4 + i)] = char(aLParam >> (8 * i));
    }
    platform::BroadcastWindowMessage(message, data);
}

void TMainController::StopPellmor() {
    // The data sent reads "KDXPSHTD". No answer is awaited; the next Refresh sees from the running
    // mutex whether the proxy has ended.
    PostApplicationMessage(Tag("KDXP"), Tag("SHTD"));
}

void TMainController::ForceErrorReport() {
    // Sent under the shared request code, not the proxy's tag, so the data begins with "KDXR".
    PostApplicationMessage(kApplicationRequestCode, Tag("RERE"));
}

void TMainController::ForceCrashReport() {
    PostApplicationMessage(kApplicationRequestCode, Tag("CRSH"));
}

void TMainController::CrashPellmor() {
    // The second tag is the same as in ForceCrashReport; the first, "KDXP" instead of "KDXR",
    // tells the two requests apart.
    PostApplicationMessage(Tag("KDXP"), Tag("CRSH"));
}

} // namespace configutil
