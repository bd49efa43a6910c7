// Backups of the service's databases and vault into dated folders, and their restore, copied file
// by file on a worker thread behind the progress dialog.
#pragma once

#include "configutil/progressstate.h"
#include "foundation/progressthread.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace configutil {

using foundation::Exception;
FOUNDATION_EXCEPTION(EFileCopyException, Exception);

class TFileCopyThreadJob {
public:
    TFileCopyThreadJob(std::vector<std::string> aFiles, const std::string& aSource, const std::string& aDest)
        : fFiles(std::move(aFiles)), fSource(aSource), fDest(aDest) {}
    const std::vector<std::string>& Files() const { return fFiles; }
    const std::string& Source() const { return fSource; }
    const std::string& Dest() const { return fDest; }

private:
    std::vector<std::string> fFiles;
    std::string fSource;
    std::string fDest;
};

class TFileCopyThread : public foundation::TProgressThreadEx {
public:
    explicit TFileCopyThread(const std::string& aAction);
    FOUNDATION_CLASS(TFileCopyThread);

    // Before the thread starts.
    void AddJob(const std::vector<std::string>& aFiles, const std::string& aSource, const std::string& aDest);
    // Runs on the thread once every job has been copied and no cancel came.
    void SetCommit(std::function<void()> aCommit) { fCommit = std::move(aCommit); }
    int32_t TotalFiles() const { return fTotalFiles; }
    const std::string& Action() const { return fAction; }

    // A file the run copied: its target path, size and checksum (ChecksumOf).
    struct TCopiedFile {
        std::string Target;
        uint64_t Size = 0;
        uint32_t Checksum = 0;
    };
    // What was copied so far, in the order copied; the commit reads it.
    const std::vector<TCopiedFile>& Copied() const { return fCopied; }

protected:
    void DoExecute() override { CopyFiles(); }

private:
    void CopyFiles();
    void CopyProgressRoutine(uint64_t aDone, uint64_t aTotal);

    std::vector<std::unique_ptr<TFileCopyThreadJob>> fJobs;
    TFileCopyThreadJob* fCurrentJob = nullptr;
    int32_t fTotalFiles = 0;
    int32_t fFileIndex = 0;
    int32_t fTotalDone = 0;
    std::string fAction;
    std::function<void()> fCommit;
    std::vector<TCopiedFile> fCopied;
};

// "kdxbackup" + aDate, or with "(1)", "(2)" ... the first name not yet taken in aParent.
std::string GetUniqueFolderName(const std::string& aParent, const std::string& aName);
// Today's local date as "yyyymmdd".
std::string TodayText();
// The file a backup holds last: every file of the backup with its size and checksum. A backup
// without it was cut short (or made by a version that wrote none) and is never restored.
inline constexpr const char* kBackupManifestName = "backup.manifest";
struct TBackupEntry {
    std::string Path; // "data/<name>" or "vault/<name>"
    uint64_t Size = 0;
    uint32_t Checksum = 0;
};
// The manifest's entries; false with the reason when it is missing or damaged.
bool ReadBackupManifest(const std::string& aFolder, std::vector<TBackupEntry>& aEntries,
                        std::string& aReason);
// A complete backup: a whole manifest that lists data/fonts.db3, data/views.db3 and vault/vault.vlt,
// and every file it lists there with its size. The checksums are compared while a restore copies.
// aReason receives the text to show the user when it is not.
bool IsValidBackup(const std::string& aFolder, std::string* aReason = nullptr);

enum class TCopyResult { crCompleted, crNothingToCopy, crFailed };

// Copies the "*.db3" of the data folder and the "*.vlt" of the vault folder into a new dated
// folder of aParent, the manifest last; aBackupFolder receives that folder's path. Refused, with
// the reason in aError, while a database still has a change pending in its journal.
TCopyResult CreateBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                         const std::string& aParent, const TProgressRunner& aRunner,
                         const std::string& aDate = TodayText(), std::string* aBackupFolder = nullptr,
                         std::string* aError = nullptr);
// Replaces the current "*.db3" and "*.vlt" files with the backup's. The backup is copied beside
// the current files first, each copy checked against the manifest, and swapped in only when every
// file is there and whole, so a restore that fails, is cancelled or refused leaves the current
// files as they were; a kill during the swap is finished at the next start (restoreswap.h).
// aError receives the reason of a refusal made before the copy began.
TCopyResult RestoreBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                          const std::string& aBackupFolder, const TProgressRunner& aRunner,
                          std::string* aError = nullptr);

// The last folder picked for a backup or restore (HKLM "\Software\Orvendal\Quorlane\").
std::string GetBackupPath();
void SetBackupPath(const std::string& aPath);

} // namespace configutil
