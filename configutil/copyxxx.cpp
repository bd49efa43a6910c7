#include "configutil/copyxxx.h"

#include "configutil/fileops.h"
#include "foundation/restoreswap.h"
#include "foundation/shellfolders.h"
#include "platform/registry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace configutil {

namespace {

const char* const kManifestHeader = "Orvendal Corvane backup manifest 1";
const char* const kNotABackup = "The selected folder does not contain a valid backup.";
// Far above the manifest of any real backup: a larger file is not one.
constexpr uintmax_t kMaxManifestSize = 1 << 20;

std::string CopyError(const std::string& aName, const std::string& aTarget, const std::string& aReason) {
    return "Could not copy \"" + aName + "\" to \"" + aTarget + "\" because: " + aReason;
}

std::string Hex8(uint32_t aValue) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", aValue);
    return text;
}

void SyncFolder(const std::string& aFolder) {
    int fd = open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Written under a temporary name and renamed: a manifest is there whole, or not at all.
void WriteManifest(const std::string& aFolder, const std::vector<TBackupEntry>& aEntries) {
    std::string text = std::string(kManifestHeader) + "\n";
    for (const TBackupEntry& entry : aEntries) {
        if (entry.Path.find('\n') != std::string::npos || entry.Path.find('\r') != std::string::npos)
            throw EFileCopyException("The file name \"" + entry.Path + "\" cannot be kept in a backup");
        text += std::to_string(entry.Size) + " " + Hex8(entry.Checksum) + " " + entry.Path + "\n";
    }
    text += "end " + std::to_string(aEntries.size()) + "\n";
    const std::string path = aFolder + kBackupManifestName, temporary = path + ".part";
    auto fail = [&](const std::string& aReason) {
        unlink(temporary.c_str());
        throw EFileCopyException("Could not write \"" + path + "\" because: " + aReason);
    };
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(std::strerror(errno));
    size_t done = 0;
    int writeError = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing sets no errno: what errno holds then is an earlier call's.
        if (n <= 0) {
            writeError = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    const int error = done == text.size() ? (fsync(fd) == 0 ? 0 : errno) : writeError;
    if (close(fd) != 0 && error == 0) fail(std::strerror(errno));
    if (error != 0) fail(std::strerror(error));
    // The copies' names must be on the disk before the manifest vouches for them.
    SyncFolder(aFolder + "data/");
    SyncFolder(aFolder + "vault/");
    if (rename(temporary.c_str(), path.c_str()) != 0) fail(std::strerror(errno));
    SyncFolder(aFolder);
}

// "data/" or "vault/" and a name directly in it of the kind restored there.
bool SplitEntryPath(const std::string& aPath, std::string& aFolder, std::string& aName) {
    const size_t slash = aPath.find('/');
    if (slash == std::string::npos) return false;
    aFolder = aPath.substr(0, slash + 1);
    aName = aPath.substr(slash + 1);
    if (aName.empty() || aName.find('/') != std::string::npos || aName[0] == '.') return false;
    if (aFolder == "data/") return foundation::MatchesMask(aName, "*.db3");
    if (aFolder == "vault/") return foundation::MatchesMask(aName, "*.vlt");
    return false;
}

std::string Damaged(const std::string& aWhat) {
    return "The selected backup is incomplete or damaged (" + aWhat +
           ") and cannot be restored. Nothing was changed.";
}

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
    fCopied.clear();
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
            TCopiedFile copied;
            copied.Target = job->Dest() + name;
            if (!CopyFileWithProgress(
                    job->Source() + name, copied.Target,
                    [this, &copied](uint64_t aDone, uint64_t aTotal) {
                        copied.Size = aTotal;
                        CopyProgressRoutine(aDone, aTotal);
                    },
                    error, &copied.Checksum))
                throw EFileCopyException(CopyError(name, copied.Target, error));
            fCopied.push_back(std::move(copied));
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

bool ReadBackupManifest(const std::string& aFolder, std::vector<TBackupEntry>& aEntries,
                        std::string& aReason) {
    aEntries.clear();
    const std::string path = WithSeparator(aFolder) + kBackupManifestName;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        aReason = "The selected folder holds no backup manifest: the backup was cut short, or was made "
                  "by a version that did not check its backups, so its files cannot be checked and it is "
                  "not restored.";
        return false;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxManifestSize) {
        aReason = Damaged("its manifest cannot be read");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kManifestHeader) {
        aReason = Damaged("its manifest is not one this version reads");
        return false;
    }
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended) {
            aReason = Damaged("its manifest goes on after its end");
            return false;
        }
        if (line.rfind("end ", 0) == 0) {
            ended = line.substr(4) == std::to_string(aEntries.size());
            if (!ended) break;
            continue;
        }
        // "<size> <checksum> <path>"
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        TBackupEntry entry;
        std::string folder, name;
        if (second == std::string::npos || first == 0 || first > 19 || second - first != 9 ||
            line.find_first_not_of("0123456789") != first ||
            line.substr(first + 1, 8).find_first_not_of("0123456789abcdef") != std::string::npos)
            break;
        entry.Size = std::stoull(line.substr(0, first));
        entry.Checksum = uint32_t(std::stoul(line.substr(first + 1, 8), nullptr, 16));
        entry.Path = line.substr(second + 1);
        if (!SplitEntryPath(entry.Path, folder, name)) break;
        bool twice = false;
        for (const TBackupEntry& seen : aEntries)
            twice = twice || seen.Path == entry.Path;
        if (twice) break;
        aEntries.push_back(std::move(entry));
    }
    if (!ended) {
        aReason = Damaged("its manifest is damaged");
        aEntries.clear();
        return false;
    }
    return true;
}

bool IsValidBackup(const std::string& aFolder, std::string* aReason) {
    const std::string folder = WithSeparator(aFolder);
    std::string reason;
    auto refuse = [&](const std::string& aText) {
        if (aReason) *aReason = aText;
        return false;
    };
    std::error_code ec;
    bool required = true;
    for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"})
        if (!fs::is_regular_file(folder + name, ec)) required = false;
    std::vector<TBackupEntry> entries;
    if (!ReadBackupManifest(folder, entries, reason)) return refuse(required ? reason : kNotABackup);
    for (const char* name : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"}) {
        bool listed = false;
        for (const TBackupEntry& entry : entries)
            listed = listed || entry.Path == name;
        if (!listed) return refuse(kNotABackup);
    }
    for (const TBackupEntry& entry : entries) {
        const std::string path = folder + entry.Path;
        if (!fs::is_regular_file(path, ec)) return refuse(Damaged("\"" + entry.Path + "\" is missing"));
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size != entry.Size)
            return refuse(Damaged("\"" + entry.Path + "\" has " + std::to_string(size) + " bytes, not " +
                                  std::to_string(entry.Size)));
    }
    return true;
}

TCopyResult CreateBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                         const std::string& aParent, const TProgressRunner& aRunner, const std::string& aDate,
                         std::string* aBackupFolder, std::string* aError) {
    // A database whose journal or log still holds a change is whole only together with it: a copy
    // of the database alone would be a damaged one, vouched for by the manifest.
    for (const auto& [source, mask] :
         {std::pair<std::string, const char*>{WithSeparator(aDataFolder), "*.db3"},
          {WithSeparator(aVaultFolder), "*.vlt"}})
        for (const std::string& name : FilesOf(source, mask))
            for (const char* sidecar : {"-journal", "-wal"}) {
                std::error_code ec;
                const std::string path = source + name + sidecar;
                if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec) {
                    if (aError)
                        *aError =
                            "The database \"" + name +
                            "\" was left in the middle of a change by a service that did not stop cleanly. "
                            "Start the service once and stop it again before making a backup.";
                    return TCopyResult::crFailed;
                }
            }
    auto thread = foundation::TThreadEx::Create<TFileCopyThread>("Backup");
    const std::string folder = WithSeparator(GetUniqueFolderName(aParent, "kdxbackup" + aDate));
    thread->AddJob(FilesOf(aDataFolder, "*.db3"), WithSeparator(aDataFolder), folder + "data/");
    thread->AddJob(FilesOf(aVaultFolder, "*.vlt"), WithSeparator(aVaultFolder), folder + "vault/");
    if (thread->TotalFiles() == 0) return TCopyResult::crNothingToCopy;
    if (aBackupFolder) *aBackupFolder = folder;
    TFileCopyThread* copy = thread.get();
    thread->SetCommit([copy, folder] {
        std::vector<TBackupEntry> entries;
        for (const TFileCopyThread::TCopiedFile& file : copy->Copied())
            entries.push_back({file.Target.substr(folder.size()), file.Size, file.Checksum});
        WriteManifest(folder, entries);
    });
    return Outcome(aRunner(*thread, "Creating backup", true));
}

TCopyResult RestoreBackup(const std::string& aDataFolder, const std::string& aVaultFolder,
                          const std::string& aBackupFolder, const TProgressRunner& aRunner,
                          std::string* aError) {
    const std::string data = WithSeparator(aDataFolder);
    const std::string vault = WithSeparator(aVaultFolder);
    const std::string backup = WithSeparator(aBackupFolder);
    std::string reason;
    std::vector<TBackupEntry> entries;
    if (!IsValidBackup(backup, &reason) || !ReadBackupManifest(backup, entries, reason)) {
        if (aError) *aError = reason;
        return TCopyResult::crFailed;
    }
    // A restore that a kill cut short is finished (or its staged copies dropped) before another.
    if (!foundation::FinishInterruptedRestore(data, vault, reason)) {
        if (aError) *aError = reason;
        return TCopyResult::crFailed;
    }
    std::vector<std::string> dataNames, vaultNames;
    for (const TBackupEntry& entry : entries) {
        std::string folder, name;
        SplitEntryPath(entry.Path, folder, name);
        (folder == "data/" ? dataNames : vaultNames).push_back(name);
    }
    const std::string dataStaging = data + foundation::kRestoreStagingFolder;
    const std::string vaultStaging = vault + foundation::kRestoreStagingFolder;
    auto thread = foundation::TThreadEx::Create<TFileCopyThread>("Restore");
    thread->AddJob(dataNames, backup + "data/", dataStaging);
    thread->AddJob(vaultNames, backup + "vault/", vaultStaging);
    TFileCopyThread* copy = thread.get();
    thread->SetCommit([copy, data, vault, entries, dataNames, vaultNames, dataStaging, vaultStaging] {
        // The copies are checked, not the backup: they are what goes live.
        for (const TBackupEntry& entry : entries) {
            const std::string target = (entry.Path.rfind("data/", 0) == 0 ? dataStaging : vaultStaging) +
                                       entry.Path.substr(entry.Path.find('/') + 1);
            bool matched = false;
            for (const TFileCopyThread::TCopiedFile& file : copy->Copied())
                if (file.Target == target) {
                    if (file.Size != entry.Size || file.Checksum != entry.Checksum)
                        throw EFileCopyException(
                            Damaged("\"" + entry.Path + "\" does not match the checksum its manifest gives"));
                    matched = true;
                }
            if (!matched) throw EFileCopyException(Damaged("\"" + entry.Path + "\" was not copied"));
        }
        std::string error;
        if (!foundation::CommitRestoreSwap(data, {{data, "*.db3", dataNames}, {vault, "*.vlt", vaultNames}},
                                           error))
            throw EFileCopyException(error + ". The restore is finished at the next start of the utility or "
                                             "the service.");
    });
    const bool completed = aRunner(*thread, "Restoring backup", true);
    // Staged copies that no journal names were never swapped in; those a journal names finish it.
    std::error_code ec;
    if (!fs::exists(data + foundation::kRestoreJournalName, ec)) {
        fs::remove_all(dataStaging, ec);
        fs::remove_all(vaultStaging, ec);
    }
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
