// Moving and copying one file with a progress callback, as the folder moves and the backups need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace configutil {

// Called with the bytes done so far and the file's size; a false result is not asked for.
using TFileProgress = std::function<void(uint64_t aDone, uint64_t aTotal)>;

// Copies aFrom to aTo, replacing aTo. The bytes go to a temporary name beside aTo first, so a
// failed copy never leaves a half-written file under the target's name. False with the system's
// reason in aError.
bool CopyFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError);
// Moves aFrom to aTo, replacing aTo: a rename on one file system, else a copy and then the removal
// of the source.
bool MoveFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError);

// The names of the files directly in aFolder that match aMask, sorted.
std::vector<std::string> FilesOf(const std::string& aFolder, const std::string& aMask);
// aPath with a trailing "/".
std::string WithSeparator(std::string aPath);

} // namespace configutil
