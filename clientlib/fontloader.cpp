/*
 * Turns each font request in a queue into file system or font table calls made with the session
 * user's rights. A worker's Process takes an item's flags as the request, clears them and fills in
 * the result, so WritesInUnknownFolders has to be asked before Process runs. TSessionFolders is
 * consulted before a path is loaded, written or deleted. Saving runs in two stages, temporaries
 * first and renames second, so that a failure while writing leaves the targets untouched. Items
 * are independent: one that fails gets a status and the next is still handled.
 */
#include "clientlib/fontloader.h"

#include "clientlib/sessionpaths.h"
#include "platform/fonts.h"
#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clientlib {

using service::TFontOperationFlags;
using service::TRemoteFontOpItem;

namespace {

// Uses lstat, so a symbolic link counts as existing even when it points nowhere. A failure of any
// kind, such as a folder that may not be searched, reads as absent.
bool Exists(const std::string& aPath) {
    struct stat st;
    return lstat(aPath.c_str(), &st) == 0;
}

// Writes aBytes to a new temporary file beside aPath; its name, or empty with errno set.
std::string WriteTemporary(const std::string& aPath, const std::string& aBytes, int32_t aSize) {
    // Shared by all threads of the process; together with the process id it gives each temporary
    // its own name.
    static std::atomic<uint32_t> counter{0};
    // The size arrives apart from the bytes. A negative one would turn into a huge size_t, and 12
    // for a string of 10 bytes would read past its end.
    if (aSize < 0 || size_t(aSize) > aBytes.size()) {
        errno = EINVAL;
        return {};
    }
    const std::string temp =
        aPath + ".vqtmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // O_EXCL makes a name that is already taken an error instead of overwriting it. The file lies
    // in the target's folder because rename works only within one file system.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    size_t done = 0;
    // A write may take fewer bytes than offered: of 10000, a first write of 4096 leaves the next
    // to start at 4096. A size of 0 skips the loop and gives an empty file.
    while (done < size_t(aSize)) {
        const ssize_t n = write(fd, aBytes.data() + done, size_t(aSize) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept because close and unlink may change errno, which the caller reads. A write that
            // returns 0 sets no errno, so EIO stands in.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return {};
        }
        done += size_t(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return {};
    }
    return temp;
}

// One file on its way into place. An empty Backup tells the rollback that there was no earlier
// target to restore.
struct TPlacedFile {
    std::string Target, Temp, Backup;
};

// Puts every temporary in place, or none: a file replaced before a later rename fails is restored.
int PlaceAll(std::vector<TPlacedFile>& aFiles) {
    // Index of the first file not yet in place. For a pair whose second rename fails it stays at
    // 1: file 0 is rolled back and file 1 only loses its temporary.
    size_t placed = 0;
    int error = 0;
    for (; placed < aFiles.size(); ++placed) {
        TPlacedFile& f = aFiles[placed];
        if (Exists(f.Target)) {
            // The backup is a second hard link to the old file, so the target's name stays present
            // until rename swaps in the new one.
            f.Backup = f.Temp + ".old";
            if (link(f.Target.c_str(), f.Backup.c_str()) != 0) {
                error = errno;
                f.Backup.clear();
                break;
            }
        }
        if (rename(f.Temp.c_str(), f.Target.c_str()) != 0) {
            error = errno;
            // A failed rename leaves the old target where it was, so the extra link is not needed.
            if (!f.Backup.empty()) unlink(f.Backup.c_str());
            f.Backup.clear();
            break;
        }
    }
    if (placed == aFiles.size()) {
        for (TPlacedFile& f : aFiles)
            if (!f.Backup.empty()) unlink(f.Backup.c_str());
        return 0;
    }
    // Undoes the files already renamed: an old version goes back over the new one, and a target
    // that did not exist before is removed.
    for (size_t i = 0; i < placed; ++i) {
        TPlacedFile& f = aFiles[i];
        if (!f.Backup.empty())
            rename(f.Backup.c_str(), f.Target.c_str());
        else
            unlink(f.Target.c_str());
    }
    // Starts at the failed file, since the temporaries before it were used up by their renames.
    for (size_t i = placed; i < aFiles.size(); ++i)
        unlink(aFiles[i].Temp.c_str());
    return error;
}

} // namespace

// The service names installed fonts by their bare file name in the installed fonts folder.
std::string SessionPath(const std::string& aPath) {
    // A path with a slash passes unchanged. A bare name is appended directly, so the folder path
    // has to end in a separator.
    if (aPath.empty() || aPath.find('/') != std::string::npos) return aPath;
    return platform::ShellFolderPath(platform::TShellFolder::Fonts) + aPath;
}

// Serves saves as well as deletes. A read-only file system counts as access denied; a full disk,
// for example, falls under the unknown status.
int32_t StatusOfError(int aErrno) {
    return (aErrno == EACCES || aErrno == EPERM || aErrno == EROFS) ? service::ifsDeleteAccessDenied
                                                                    : service::ifsDeleteUnknown;
}

// ---- Loader ----

bool TGlyphraneFontLoader::DeleteFileTryAgain(const std::string& aFileName) {
    if (!Exists(aFileName)) return true;
    // The attempts follow each other without a pause. ENOENT is success, as the file may vanish
    // between the check and the unlink.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (unlink(aFileName.c_str()) == 0 || errno == ENOENT) return true;
        LogWarning(attempt == 1 ? "Failed 1! to delete file! \"%s\" because: %s"
                                : "Failed 2! to delete file! \"%s\" because: %s",
                   {aFileName, std::string(std::strerror(errno))});
    }
    return false;
}

// Unloading comes before loading, so an item that asks for both drops the old font first.
void TGlyphraneFontLoader::Process(service::TRemoteFontOpList& aQueue) {
    for (auto& item : aQueue) {
        const TFontOperationFlags asked = item->fOpFlags;
        item->fOpFlags = 0;
        const std::string oldPath = SessionPath(item->fOldPath), newPath = SessionPath(item->fNewPath);
        if (asked & service::fifUnload) {
            LogString("UNLOADING font at \"%s\" with FontId \"%d\"", {item->fOldPath, item->fFontOpId});
            int count = 0;
            // A font added three times gives three successful calls and a count of 3, and the
            // fourth call ends the loop. Eleven successes are the limit and are logged as 10.
            if (TSessionFolders::Loadable(oldPath))
                // A file added several times leaves the table only when removed as often.
                for (int call = 0; call < 11 && platform::RemoveFontResourceEx(oldPath, 0); ++call)
                    count = std::min(call + 1, 10);
            // Set whatever the count is; the count goes only to the log.
            item->fOpFlags |= service::fifUnload;
            LogString("Font unloaded in %d attempts", {count});
            if ((asked & service::fifDeleteFromDiskUser) && TSessionFolders::MayWrite(oldPath))
                DeleteFileTryAgain(oldPath);
        }
        if (asked & service::fifLoad) {
            LogString("LOADING font at \"%s\" with FontId \"%d\"", {item->fNewPath, item->fFontOpId});
            const int added =
                TSessionFolders::Loadable(newPath) ? platform::AddFontResourceEx(newPath, 0) : 0;
            if (added > 0)
                item->fOpFlags |= service::fifLoad;
            else
                item->fStatus = service::ifsLoadFailed;
            LogString("Font loaded, %d fonts added", {added});
        }
    }
}

// Loading never matters here, only an unload that also deletes the file.
bool TGlyphraneFontLoader::WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const {
    for (const auto& item : aQueue)
        if ((item->fOpFlags & service::fifUnload) && (item->fOpFlags & service::fifDeleteFromDiskUser) &&
            TSessionFolders::InUnknownFolder(SessionPath(item->fOldPath)))
            return true;
    return false;
}

// ---- Saver ----

bool TGlyphraneFontSaver::WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const {
    for (const auto& item : aQueue)
        if ((item->fOpFlags & service::fifSaveResource) &&
            (TSessionFolders::InUnknownFolder(item->fPath1) ||
             (!item->fPath2.empty() && TSessionFolders::InUnknownFolder(item->fPath2))))
            return true;
    return false;
}

void TGlyphraneFontSaver::Process(service::TRemoteFontOpList& aQueue) {
    for (auto& item : aQueue) {
        const TFontOperationFlags asked = item->fOpFlags;
        // No flag comes back for a save: in particular not the save flag, whose answer would have
        // to carry the file bytes again.
        item->fOpFlags = 0;
        if (!(asked & service::fifSaveResource)) continue;
        LogString("SAVING font at \"%s\" with ResourceId \"%d\"", {item->fOldPath, item->fFontOpId});
        // Holds references into the item, so the font bytes are not copied; the item has to
        // outlive its parts.
        struct TPart {
            const std::string& Path;
            const std::string& Bytes;
            int32_t Size;
        };
        std::vector<TPart> parts{{item->fPath1, item->fBlob1, item->fSize1}};
        if (!item->fPath2.empty()) parts.push_back({item->fPath2, item->fBlob2, item->fSize2});
        // One forbidden path refuses the whole item before anything is written, so a pair is never
        // half saved.
        bool allowed = true;
        for (const TPart& part : parts)
            allowed = allowed && TSessionFolders::MayWrite(part.Path);
        if (!allowed) {
            LogWarning("Refused to save outside the session's folders: \"%s\"", {item->fPath1});
            item->fStatus = service::ifsDeleteAccessDenied;
            continue;
        }
        std::vector<TPlacedFile> files;
        int error = 0;
        for (const TPart& part : parts) {
            std::string temp = WriteTemporary(part.Path, part.Bytes, part.Size);
            if (temp.empty()) {
                // Read at once, before another call can change it.
                error = errno;
                break;
            }
            files.push_back({part.Path, std::move(temp), {}});
        }
        if (error == 0)
            error = PlaceAll(files);
        else
            for (const TPlacedFile& f : files)
                unlink(f.Temp.c_str());
        if (error != 0) {
            LogWarning("Saving \"%s\" failed: %s", {item->fPath1, std::string(std::strerror(error))});
            // Success leaves the status as it came, since a save returns no flag.
            item->fStatus = StatusOfError(error);
        }
    }
}

// ---- Deleter ----

bool TGlyphraneFontDeleter::WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const {
    for (const auto& item : aQueue)
        if ((item->fOpFlags & service::fifDeleteFromDisk) && TSessionFolders::InUnknownFolder(item->fOldPath))
            return true;
    return false;
}

void TGlyphraneFontDeleter::Process(service::TRemoteFontOpList& aQueue) {
    for (auto& item : aQueue) {
        const TFontOperationFlags asked = item->fOpFlags;
        item->fOpFlags = 0;
        if (!(asked & service::fifDeleteFromDisk)) continue;
        LogString("DELETING font at \"%s\" with ResourceId \"%d\"", {item->fOldPath, item->fFontOpId});
        // A refused item goes back with no flags and the access status, and its file is not
        // touched.
        if (!TSessionFolders::MayWrite(item->fOldPath)) {
            LogWarning("Refused to delete outside the session's folders: \"%s\"", {item->fOldPath});
            item->fStatus = service::ifsDeleteAccessDenied;
            continue;
        }
        if (unlink(item->fOldPath.c_str()) == 0 || errno == ENOENT)
            item->fOpFlags |= service::fifDeleteFromDisk; // gone either way
        else
            item->fStatus = StatusOfError(errno);
    }
}

} // namespace clientlib
