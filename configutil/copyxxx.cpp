#include "configutil/copyxxx.h"

#include "configutil/fileops.h"
#include "platform/registry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace configutil {

namespace {

const char* const kStagingFolder = ".quorlane-restore/";
const char* const kPreviousFolder = ".quorlane-previous/";

std::string CopyError(const std::string& aName, const std::string& aTarget, const std::string& aReason) {
    return "Could not copy \"" + aName + "\" to \"" + aTarget + "\" because: " + aReason;
}

// Moves the files of one folder kind into place: the current ones aside into kPreviousFolder, the
// staged ones in; on a failure everything goes back where it was.
class TSwap {
public:
    void Add(const std::string& aFolder, const std::string& aMask) { fParts.push_back({aFolder, aMask}); }

    void Run() {
        try {
            for (const TPart& part : fParts) {
                const std::string previous = part.Folder + kPreviousFolder;
                fs::create_directories(previous);
                for (const std::string& name : FilesOf(part.Folder, part.Mask))
                    Move(part.Folder + name, previous + name);
            }
            for (const TPart& part : fParts) {
                const std::string staging = part.Folder + kStagingFolder;
                for (const std::string& name : FilesOf(staging, part.Mask))
                    Move(staging + name, part.Folder + name);
            }
        } catch (...) {
            for (auto it = fDone.rbegin(); it != fDone.rend(); ++it) {
                std::string error;
                MoveFileWithProgress(it->second, it->first, nullptr, error);
            }
            throw;
        }
        for (const TPart& part : fParts) {
            std::error_code ec;
            fs::remove_all(part.Folder + kPreviousFolder, ec);
        }
    }

private:
    struct TPart {
        std::string Folder, Mask;
    };
    void Move(const std::string& aFrom, const std::string& aTo) {
        std::string error;
        if (!MoveFileWithProgress(aFrom, aTo, nullptr, error))
            throw EFileCopyException("Could not move \"" + aFrom + "\" to \"" + aTo + "\" because: " + error);
        fDone.emplace_back(aFrom, aTo);
    }
    std::vector<TPart> fParts;
    std::vector<std::pair<std::string, std::string>> fDone;
};

TCopyResult Outcome(bool aCompleted) {
    return aCompleted ? TCopyResult::crCompleted : TCopyResult::crFailed;
}

} // namespace

TFileCopyThread::TFileCopyThread(const std::string& aAction)
    : TProgressThreadEx("TFileCopyThread", true), fAction(aAction) {}

void TFileCopyThread::AddJob(const std::vector<std::string>& aFiles, const std::string& aSource,
                             const std::string& aDest) {
    fJobs.push_back(std::make_unique<TFileCopyThreadJob>(aFiles, aSource, aDest));
    fTotalFiles += int32_t(aFiles.size());
}

void TFileCopyThread::CopyFiles() {
    fTotalDone = 0;
    for (const auto& job : fJobs) {
        if (Terminated()) break;
        fCurrentJob = job.get();
        std::error_code ec;
        fs::create_directories(job->Dest(), ec);
        if (ec) throw EFileCopyException(CopyError(job->Source(), job->Dest(), ec.message()));
        // A cancel is honoured between jobs only.
        for (size_t i = 0; i < job->Files().size(); ++i) {
            fFileIndex = int32_t(i);
            const std::string& name = job->Files()[i];
            std::string error;
            if (!CopyFileWithProgress(
                    job->Source() + name, job->Dest() + name,
                    [this](uint64_t aDone, uint64_t aTotal) { CopyProgressRoutine(aDone, aTotal); }, error))
                throw EFileCopyException(CopyError(name, job->Dest() + name, error));
            ++fTotalDone;
        }
    }
    if (Terminated()) RaiseAborted();
    if (fCommit) fCommit();
}

void TFileCopyThread::CopyProgressRoutine(uint64_t aDone, uint64_t aTotal) {
    const float fraction = aTotal == 0 ? 1.0f : float(aDone) / float(aTotal);
    const int32_t percentage = int32_t(
        std::nearbyint(double(fTotalDone) / fTotalFiles * 100.0 + 100.0 / fTotalFiles * double(fraction)));
    char text[96];
    std::snprintf(text, sizeof text, " file %d of %d \"", fTotalDone + 1, fTotalFiles);
    UpdateProgress(fAction + text + fCurrentJob->Files()[size_t(fFileIndex)] + "\"", percentage);
}

std::string GetUniqueFolderName(const std::string& aParent, const std::string& aName) {
    const std::string parent = WithSeparator(aParent);
    std::error_code ec;
    if (!fs::exists(parent + aName, ec)) return parent + aName;
    for (int i = 1;; ++i) {
        std::string candidate = parent + aName + "(" + std::to_string(i) + ")";
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

std::string TodayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

bool IsValidBackup(const std::string& aFolder) {
    const std::string folder = WithSeparator(aFolder);
    std::error_code ec;
    for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"})
        if (!fs::is_regular_file(folder + name, ec)) return false;
    return true;
}

TCopyResult CreateBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                         const std::string& aParent, const TProgressRunner& aRunner, const std::string& aDate,
                         std::string* aBackupFolder) {
    auto thread = foundation::TThreadEx::Create<TFileCopyThread>("Backup");
    const std::string folder = WithSeparator(GetUniqueFolderName(aParent, "kdxbackup" + aDate));
    thread->AddJob(FilesOf(aDataFolder, "*.db3"), WithSeparator(aDataFolder), folder + "data/");
    thread->AddJob(FilesOf(aVaultFolder, "*.vlt"), WithSeparator(aVaultFolder), folder + "vault/");
    if (thread->TotalFiles() == 0) return TCopyResult::crNothingToCopy;
    if (aBackupFolder) *aBackupFolder = folder;
    return Outcome(aRunner(*thread, "Creating backup", true));
}

TCopyResult RestoreBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                          const std::string& aBackupFolder, const TProgressRunner& aRunner) {
    const std::string data = WithSeparator(aDataFolder);
    const std::string vault = WithSeparator(aVaultFolder);
    const std::string backup = WithSeparator(aBackupFolder);
    std::error_code ec;
    // Left over from a run that was killed: never swapped in, so never needed.
    fs::remove_all(data + kStagingFolder, ec);
    fs::remove_all(vault + kStagingFolder, ec);
    auto thread = foundation::TThreadEx::Create<TFileCopyThread>("Restore");
    thread->AddJob(FilesOf(backup + "data/", "*.db3"), backup + "data/", data + kStagingFolder);
    thread->AddJob(FilesOf(backup + "vault/", "*.vlt"), backup + "vault/", vault + kStagingFolder);
    if (thread->TotalFiles() == 0) return TCopyResult::crNothingToCopy;
    thread->SetCommit([data, vault] {
        TSwap swap;
        swap.Add(data, "*.db3");
        swap.Add(vault, "*.vlt");
        swap.Run();
    });
    const bool completed = aRunner(*thread, "Restoring backup", true);
    fs::remove_all(data + kStagingFolder, ec);
    fs::remove_all(vault + kStagingFolder, ec);
    return Outcome(completed);
}

std::string GetBackupPath() {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly("\\Software\\Orvendal\\Quorlane\\")) return "";
    return reg.ReadString("BackupPath").value_or("");
}

void SetBackupPath(const std::string& aPath) {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    if (reg.OpenKey("\\Software\\Orvendal\\Quorlane\\", true)) reg.WriteString("BackupPath", aPath);
}

} // namespace configutil
