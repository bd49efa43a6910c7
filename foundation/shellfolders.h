// File-system helpers and the special folders. The special folders live under the machine root.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// ---- Special folders, each with a trailing "/" ----
struct TSystemFolders {
    std::string CommonAppData, Fonts, System, Desktop, Documents, ProgramFiles;
};
// Taken from the machine root at each call, so a changed root is seen at once.
TSystemFolders SystemFolders();
std::string CommonAppDataPath();
std::string WindowsFontsFolder();
std::string SystemFolder();
std::string DesktopFolder();
std::string DocumentsFolder();
std::string ProgramFilesFolder();

// The fonts folder and the conversions of registry values that name fonts inside it.
class TShellFolders {
public:
    static std::string FontsFolder() { return WindowsFontsFolder(); }
    // A value that, trimmed, is not empty and not an absolute path gets the fonts folder in front;
    // the result is right-trimmed.
    static std::string IncludeFontsFolder(std::string_view aValue);
    // The bare file name when the path's folder is exactly the fonts folder; else the path unchanged.
    static std::string ExcludeFontsFolder(std::string_view aPath);
};

// ---- Files and folders ----
// Symbolic links are followed.
bool FolderExists(const std::string& aPath);

enum TFindFilesFlag : unsigned { ffRecursive = 1, ffFullPaths = 2 };
// Clears the list and adds every file (not folder) of the folder that matches the mask ("*" and "?";
// "*.*" matches every name). ffRecursive also walks the subfolders, depth first, but not hidden ones;
// ffFullPaths adds full paths, otherwise paths relative to the folder. Returns the list's size.
int FindFiles(const std::string& aFolder, std::string_view aMask, unsigned aFlags,
              std::vector<std::string>& aList);
// Whether the name matches the mask, case-sensitively as the file system compares.
bool MatchesMask(std::string_view aName, std::string_view aMask);

// Trimmed, without " * / : < > ? \ |, trimmed again; "file" when nothing is left.
std::string MakeValidFileName(std::string_view aText);

// The drive type code of the path's drive (0 unknown, also for an empty path; 1 no root; 2 removable;
// 3 fixed; 4 network; 5 CD-ROM; 6 RAM disk).
int GetDriveTypeEx(const std::string& aPath);
// The user's temporary folder with a trailing "/".
std::string GetTempFolder();
// Milliseconds since the system started.
uint64_t GetTickCount64();

// ---- Folder picker ----
// The programs with a user interface install the picker; without one every pick is cancelled.
class IFolderPicker {
public:
    virtual ~IFolderPicker() = default;
    // Shows the picker starting at aFolder; true with the pick in aFolder, false on cancel.
    virtual bool PickFolder(std::string& aFolder, const std::string& aTitle) = 0;
    // Shows an error box with an OK button.
    virtual void ShowError(const std::string& aMessage) = 0;
};
void SetFolderPicker(IFolderPicker* aPicker);

// Shows the picker; a picked folder that does not exist shows "The selected folder is not valid.
// Please try again." and gives false.
bool SelectFolder(std::string& aFolder, const std::string& aTitle);

class TSelectFolderEx {
public:
    // The picker without the existence check; the pick is kept in fFolder.
    bool SelectSingleDirectory(const std::string& aPath, const std::string& aTitle);
    std::string fFolder;
};

} // namespace foundation
