// File and path helpers that the service's modules, the client library and the font reader share.
// Paths are POSIX paths; a network location is written //host/share/rest.
#pragma once

#include "foundation/pathinfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

// Splits a path into its elements: the drive ("/" for a local absolute path, "//host/share" for a
// network path) followed by every folder name and the last name. A path without a drive followed
// by more text gives itself, without a trailing delimiter, as the only element.
int SplitPath(const std::string& aPath, std::vector<std::string>& aList);

// The drive part of a path: "/", "//host/share" or empty for a relative path.
std::string ExtractDrive(const std::string& aPath);

using foundation::TPathInfo;

struct TFileInfo {
    int64_t Size = 0;
    uint64_t Created = 0;  // Unix seconds; 0 before 1970
    uint64_t Modified = 0; // Unix seconds; 0 before 1970
};

bool GetFileInfo(const std::string& aPath, TFileInfo& aInfo);
std::string GetUniqueFileName(const std::string& aPath);
void GetUniqueFileNamePair(const std::string& aFolder, const std::string& aName1, const std::string& aName2,
                           std::string& aPath1, std::string& aPath2);
// Moves the files (or folders) into the target folder; true when every move succeeded. There is no
// shell on this platform: undo, confirmation, error interface and progress are not offered.
bool ShellMoveFiles(void* aWindow, const std::vector<std::string>& aSources, const std::string& aTarget,
                    bool aAllowUndo, bool aConfirmation, bool aShowErrors, bool aShowProgress);
bool IsRemovableDrive(const std::string& aPath);
bool IsNetworkPath(const std::string& aPath);

} // namespace service
