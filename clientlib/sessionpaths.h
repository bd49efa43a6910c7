// Which paths the service may have the session act on. The service names files to load, unload,
// write and delete with the user's rights; only regular font files are touched, and writes and
// deletes only inside the installed fonts folder, the session's own folders and the folders of the
// user's library entries.
#pragma once

#include <string>
#include <vector>

namespace clientlib {

class TSessionFolders {
public:
    // True for the extensions of font files the session handles.
    static bool FontExtension(const std::string& aPath);
    // An absolute path without "." or ".." components whose file, when present, is a regular file
    // (not a link) with a font extension.
    static bool ActOn(const std::string& aPath);
    // A file to load into or remove from the session's font table (the service names its own cache
    // copies without a font extension): every "|"-joined part clean and, when present, regular.
    static bool Loadable(const std::string& aPath);
    // ActOn, and inside one of the allowed folders.
    static bool MayWrite(const std::string& aPath);
    // ActOn, but in none of the allowed folders: a later list of library folders may allow it.
    static bool InUnknownFolder(const std::string& aPath);
    // The allowed folders, each with a trailing "/".
    static std::vector<std::string> Allowed();
    // A library entry's folder (local, or a network location mapped to its local folder).
    static void AddLibraryFolder(const std::string& aFolder);
    // The folders of the library entries as the service lists them now (replacing the last list).
    static void SetListedLibraryFolders(const std::vector<std::string>& aFolders);
    // The "path" column of the library manager's list (a serialised grid); false when the grid
    // does not read completely (the paths read so far are kept).
    static bool LibraryPathsOfGrid(const void* aData, size_t aSize, std::vector<std::string>& aPaths);
    static void ClearLibraryFolders();
};

} // namespace clientlib
