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
};

// "kdxbackup" + aDate, or with "(1)", "(2)" ... the first name not yet taken in aParent.
std::string GetUniqueFolderName(const std::string& aParent, const std::string& aName);
// Today's local date as "yyyymmdd".
std::string TodayText();
// Holds data/fonts.db3, data/views.db3 and vault/vault.vlt.
bool IsValidBackup(const std::string& aFolder);

enum class TCopyResult { crCompleted, crNothingToCopy, crFailed };

// Copies the "*.db3" of the data folder and the "*.vlt" of the vault folder into a new dated
// folder of aParent; aBackupFolder receives that folder's path.
TCopyResult CreateBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                         const std::string& aParent, const TProgressRunner& aRunner,
                         const std::string& aDate = TodayText(), std::string* aBackupFolder = nullptr);
// Replaces the current "*.db3" and "*.vlt" files with the backup's. The backup is copied beside
// the current files first and swapped in only when every file is there, so a restore that fails or
// is cancelled leaves the current files as they were.
TCopyResult RestoreBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                          const std::string& aBackupFolder, const TProgressRunner& aRunner);

// The last folder picked for a backup or restore (HKLM "\Software\Orvendal\Quorlane\").
std::string GetBackupPath();
void SetBackupPath(const std::string& aPath);

} // namespace configutil
