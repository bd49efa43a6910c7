#include "foundation/restoreswap.h"

#include "foundation/shellfolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace foundation {

namespace {

const char* const kJournalHeader = "quorlane restore swap 1";
// Far above any real journal: a file larger than this is not one of ours.
constexpr std::uintmax_t kMaxJournalSize = 1 << 20;
// What SQLite keeps beside a database: a journal or log left by a killed writer would be played
// into the restored database as if it belonged to it.
const char* const kDatabaseSidecars[] = {"-journal", "-wal", "-shm"};

std::string WithSlash(std::string aPath) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    return aPath;
}

std::string SystemText() {
    return std::strerror(errno);
}

void SyncFolder(const std::string& aFolder) {
    int fd = open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool RemoveFile(const std::string& aPath, std::string& aError) {
    if (unlink(aPath.c_str()) == 0 || errno == ENOENT) return true;
    aError = "Could not remove \"" + aPath + "\" because: " + SystemText();
    return false;
}

bool Plain(const std::string& aText) {
    return aText.find('\n') == std::string::npos && aText.find('\r') == std::string::npos;
}

bool WriteJournal(const std::string& aPath, const std::vector<TRestoreSwapPart>& aParts,
                  std::string& aError) {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const TRestoreSwapPart& part : aParts) {
        if (!Plain(part.Folder) || !Plain(part.Mask)) {
            aError = "The folder \"" + part.Folder + "\" cannot be named in the restore's journal";
            return false;
        }
        text += "part\nfolder " + WithSlash(part.Folder) + "\nmask " + part.Mask + "\n";
        for (const std::string& name : part.Names) {
            if (!Plain(name) || name.empty() || name.find('/') != std::string::npos) {
                aError = "The file name \"" + name + "\" cannot be restored";
                return false;
            }
            text += "name " + name + "\n";
        }
    }
    text += "end\n";
    const std::string temporary = aPath + ".part";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        aError = "Could not write \"" + temporary + "\" because: " + SystemText();
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == text.size() && fsync(fd) == 0;
    const std::string reason = written ? "" : SystemText();
    if (close(fd) != 0 || !written || rename(temporary.c_str(), aPath.c_str()) != 0) {
        aError = "Could not write \"" + aPath + "\" because: " + (reason.empty() ? SystemText() : reason);
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(aPath.substr(0, aPath.find_last_of('/') + 1));
    return true;
}

// False when the file is not a whole journal: one that was never committed is never carried out.
bool ReadJournal(const std::string& aPath, std::vector<TRestoreSwapPart>& aParts) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(aPath, ec);
    if (ec || size > kMaxJournalSize) return false;
    std::ifstream in(aPath, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return false;
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended) return false;
        if (line == "end") {
            ended = true;
        } else if (line == "part") {
            aParts.emplace_back();
        } else if (aParts.empty()) {
            return false;
        } else if (line.rfind("folder ", 0) == 0) {
            aParts.back().Folder = WithSlash(line.substr(7));
        } else if (line.rfind("mask ", 0) == 0) {
            aParts.back().Mask = line.substr(5);
        } else if (line.rfind("name ", 0) == 0) {
            const std::string name = line.substr(5);
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
                return false;
            aParts.back().Names.push_back(name);
        } else {
            return false;
        }
    }
    if (!ended) return false;
    for (const TRestoreSwapPart& part : aParts)
        if (part.Folder.size() < 2 || part.Folder[0] != '/' || part.Mask.empty()) return false;
    return true;
}

// Every step may already have been taken by a run that was killed: each one checks first.
bool Apply(const std::vector<TRestoreSwapPart>& aParts, std::string& aError) {
    for (const TRestoreSwapPart& part : aParts) {
        const std::string staging = part.Folder + kRestoreStagingFolder;
        for (const std::string& name : part.Names) {
            const std::string from = staging + name, to = part.Folder + name;
            struct stat st {};
            if (lstat(from.c_str(), &st) == 0) {
                for (const char* sidecar : kDatabaseSidecars)
                    if (!RemoveFile(to + sidecar, aError)) return false;
                if (rename(from.c_str(), to.c_str()) != 0) {
                    aError = "Could not move \"" + from + "\" to \"" + to + "\" because: " + SystemText();
                    return false;
                }
            } else if (lstat(to.c_str(), &st) != 0) {
                aError = "The restored file \"" + to + "\" is missing";
                return false;
            }
        }
        std::vector<std::string> current;
        FindFiles(part.Folder, part.Mask, 0, current);
        for (const std::string& name : current) {
            if (std::find(part.Names.begin(), part.Names.end(), name) != part.Names.end()) continue;
            for (const char* sidecar : kDatabaseSidecars)
                if (!RemoveFile(part.Folder + name + sidecar, aError)) return false;
            if (!RemoveFile(part.Folder + name, aError)) return false;
        }
        SyncFolder(part.Folder);
    }
    return true;
}

void RemoveStaging(const std::vector<TRestoreSwapPart>& aParts) {
    for (const TRestoreSwapPart& part : aParts) {
        std::error_code ec;
        fs::remove_all(part.Folder + kRestoreStagingFolder, ec);
    }
}

bool Finish(const std::string& aJournal, const std::vector<TRestoreSwapPart>& aParts, std::string& aError) {
    if (!Apply(aParts, aError)) return false;
    if (!RemoveFile(aJournal, aError)) return false;
    SyncFolder(aJournal.substr(0, aJournal.find_last_of('/') + 1));
    RemoveStaging(aParts);
    return true;
}

} // namespace

bool CommitRestoreSwap(const std::string& aDataFolder, const std::vector<TRestoreSwapPart>& aParts,
                       std::string& aError) {
    const std::string journal = WithSlash(aDataFolder) + kRestoreJournalName;
    std::vector<TRestoreSwapPart> parts = aParts;
    for (TRestoreSwapPart& part : parts)
        part.Folder = WithSlash(part.Folder);
    // The staged files and their names must be on the disk before the journal makes them count.
    for (const TRestoreSwapPart& part : parts)
        SyncFolder(part.Folder + kRestoreStagingFolder);
    if (!WriteJournal(journal, parts, aError)) return false;
    return Finish(journal, parts, aError);
}

bool FinishInterruptedRestore(const std::string& aDataFolder, const std::string& aVaultFolder,
                              std::string& aError) {
    const std::string journal = WithSlash(aDataFolder) + kRestoreJournalName;
    std::error_code ec;
    // A journal still being written was never committed.
    fs::remove(journal + ".part", ec);
    std::vector<TRestoreSwapPart> parts;
    if (fs::exists(journal, ec)) {
        // A journal may only ever act on the two folders it was found for.
        const std::string data = WithSlash(aDataFolder), vault = WithSlash(aVaultFolder);
        bool ours = ReadJournal(journal, parts);
        for (const TRestoreSwapPart& part : parts)
            ours = ours && (part.Folder == data || part.Folder == vault);
        if (!ours) {
            aError = "The journal of an interrupted restore, \"" + journal +
                     "\", is damaged: the restore cannot be finished";
            return false;
        }
        if (!Finish(journal, parts, aError)) {
            aError = "An interrupted restore could not be finished: " + aError;
            return false;
        }
        return true;
    }
    RemoveStaging({{WithSlash(aDataFolder), "", {}}, {WithSlash(aVaultFolder), "", {}}});
    return true;
}

} // namespace foundation
