// What the utility's main window shows and does, apart from its widgets: the refresh that derives
// every text, icon and button state, and the actions behind the buttons.
#pragma once

#include "configutil/movexxx.h"
#include "configutil/progressstate.h"
#include "configutil/servicecontrol.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace configutil {

// The four icons of the window's image list.
enum TIntegrityIcon : int { iiTick = 0, iiInformation = 1, iiWarning = 2, iiError = 3 };

// Where the installed parts are; the program fixes them at start.
struct TUtilityPaths {
    std::string Service, SQLite, Utility, Library;
};
TUtilityPaths DefaultUtilityPaths();
// The SQLite library the service program loads: its own folder's copy first, else the system's,
// as its loader looks; empty when there is none.
std::string SQLiteLibraryOf(const std::string& aServiceProgram);
// The version a SQLite library reports of itself (sqlite3_libversion); empty when the file is no
// such library.
std::string SQLiteLibraryVersion(const std::string& aPath);

// At the utility's start: finishes a restore whose swap a kill cut short, in the service's current
// data and vault folders (foundation/restoreswap.h). False with the reason when it could not.
bool FinishInterruptedRestore(std::string& aError);

// The user's side of the actions: message boxes, the folder picker and the progress dialog.
class IUtilityUI {
public:
    virtual ~IUtilityUI() = default;
    virtual void ShowError(const std::string& aText) = 0;
    virtual void ShowInfo(const std::string& aText) = 0;
    virtual bool Confirm(const std::string& aText) = 0;
    // Shows the picker starting at aFolder; true with the pick, false on cancel.
    virtual bool PickFolder(std::string& aFolder, const std::string& aTitle) = 0;
    virtual bool RunProgress(foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                             bool aCaptionProgress) = 0;
};

struct TMainView {
    // Service
    std::string ServiceText;
    bool ServiceTextRed = false;
    int ServiceIcon = iiError;
    bool StartEnabled = false, StopEnabled = false, InstallEnabled = false, UninstallEnabled = false;
    // Desktop program and proxy
    std::string LettrixText;
    int LettrixIcon = iiWarning;
    bool StartLettrixEnabled = false;
    std::string PellmorText;
    int PellmorIcon = iiWarning;
    bool StartPellmorEnabled = false, StopPellmorEnabled = false;
    bool SafeMode = true; // the form's default until the value is read
    // Settings and backup
    bool SettingsNoteVisible = true, SelectEnabled = false;
    std::array<std::string, 3> Paths;
    std::array<bool, 3> MoveEnabled{};
    std::array<int, 3> PathIcons{iiError, iiError, iiError};
    bool BackupNoteVisible = true, BackupEnabled = false;
    std::string VersionText;
};

class TMainController {
public:
    TMainController(std::unique_ptr<IServiceControl> aService, const TUtilityPaths& aPaths, IUtilityUI& aUI);

    // One refresh: the window shows View() afterwards. True when the version text changed.
    bool Refresh();
    const TMainView& View() const { return fView; }
    IServiceControl& Service() { return *fService; }

    // Button actions; each reports its failures through the UI.
    void StartService();
    void StopService();
    void Install();
    void Uninstall();
    void SetSafeMode(bool aOn);
    void SelectPath(TFolderKind aKind);
    void MovePath(TFolderKind aKind);
    void CreateBackup();
    void RestoreBackup();
    void StartLettrix() { RunProgram(fLettrixPath); }
    void StartPellmor() { RunProgram(fPellmorPath); }
    void StopPellmor();
    void ForceErrorReport();
    void ForceCrashReport();
    void CrashPellmor();

    // Tests replace the drive type of a path.
    void SetDriveTypeSource(std::function<int(const std::string&)> aSource) {
        fDriveType = std::move(aSource);
    }

    // Raised with "Failed to open registry key" when the service's key is missing.
    static void WriteServicePath(const std::string& aValueName, const std::string& aPath);
    static std::string VersionBlock(const std::string& aName, const std::string& aPath);

private:
    void ReadPaths();
    // The program's file where it is found without an installed path, or empty.
    std::string LocateProgram(const std::string& aName, const std::string& aBuilt) const;
    void UpdateSettingsState(bool aStopped);
    void UpdateVersionInfo();
    void UpdateSafeMode();
    void RunProgram(const std::string& aPath);
    void PostApplicationMessage(uint32_t aWParam, uint32_t aLParam);
    bool Runner(foundation::TProgressThreadEx& aThread, const std::string& aCaption, bool aCaptionProgress) {
        return fUI.RunProgress(aThread, aCaption, aCaptionProgress);
    }
    TProgressRunner MakeRunner();

    std::unique_ptr<IServiceControl> fService;
    TUtilityPaths fPaths;
    IUtilityUI& fUI;
    std::string fLettrixPath, fPellmorPath;
    std::function<int(const std::string&)> fDriveType;
    TMainView fView;
};

// A tag of four characters as a number, the first character in the lowest byte.
constexpr uint32_t Tag(const char (&aText)[5]) {
    return uint32_t(uint8_t(aText[0])) | uint32_t(uint8_t(aText[1])) << 8 |
           uint32_t(uint8_t(aText[2])) << 16 | uint32_t(uint8_t(aText[3])) << 24;
}
// The request code the proxy accepts beside its own tag for the error and crash requests.
inline constexpr uint32_t kApplicationRequestCode = Tag("KDXR");

} // namespace configutil
