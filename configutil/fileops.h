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
// failed copy never leaves a half-written file under the target's name. The holes of a sparse file
// stay holes. False with the system's reason in aError; aChecksum receives the checksum of the
// bytes copied (ChecksumOf over the whole file, a hole counting as its zeros).
bool CopyFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError, uint32_t* aChecksum = nullptr);
// The CRC-32 of aSize bytes, going on from aPrevious (0 to begin with).
uint32_t ChecksumOf(const void* aData, size_t aSize, uint32_t aPrevious = 0);
// Moves aFrom to aTo, replacing aTo: a rename on one file system, else a copy and then the removal
// of the source.
bool MoveFileWithProgress(const std::string& aFrom, const std::string& aTo, const TFileProgress& aProgress,
                          std::string& aError);

// The names of the files directly in aFolder that match aMask, sorted.
std::vector<std::string> FilesOf(const std::string& aFolder, const std::string& aMask);
// aPath with a trailing "/".
std::string WithSeparator(std::string aPath);

} // namespace configutil
