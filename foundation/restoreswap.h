// The swap that puts a restored backup in place of the service's databases and vault. The utility
// stages the backup's files beside the live ones and then writes a journal; from that moment the
// swap only ever goes forward, so whichever process starts next (the utility or the service)
// finishes a swap that a kill cut short, and a kill before the journal leaves the live files as
// they were. Shared by both, as either may be the one that finds it.
#pragma once

#include <string>
#include <vector>

namespace foundation {

// Inside each of the data and vault folders.
inline constexpr const char* kRestoreStagingFolder = ".quorlane-restore/";
// Inside the data folder.
inline constexpr const char* kRestoreJournalName = ".quorlane-restore.journal";

// One folder of the swap: the names staged in its kRestoreStagingFolder become the folder's only
// files that match aMask.
struct TRestoreSwapPart {
    std::string Folder; // with a trailing separator
    std::string Mask;
    std::vector<std::string> Names;
};

// Writes the journal into aDataFolder and carries the swap out. False with the reason when it
// could not finish; the journal then stays, and the next start finishes the swap.
bool CommitRestoreSwap(const std::string& aDataFolder, const std::vector<TRestoreSwapPart>& aParts,
                       std::string& aError);

// At the start of the utility or the service: finishes a swap whose journal is in aDataFolder, or,
// without one, removes what an unfinished restore staged. True when nothing remains to be done.
bool FinishInterruptedRestore(const std::string& aDataFolder, const std::string& aVaultFolder,
                              std::string& aError);

} // namespace foundation
