#include "configutil/movexxx.h"

#include "configutil/fileops.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace configutil {

namespace {

const TFolderKindInfo kKinds[] = {
    {"Databases", "DataPath", "*.db3", "Move Databases", "Moving database", "MoveDatabaseThread", false,
     "The selected folder is a network path or a read-only drive and cannot be used to store the databases."},
    {"Vault", "VaultPath", "*.vlt", "Move Vault", "Moving vault", "MoveVaultThread", true,
     "The selected folder is a network path or a read-only drive and cannot be used to store the vault."},
    {"Cache", "CachePath", "*.dat", "Move Cache", "Moving cache", "MoveCacheThread", false,
     "The selected folder is a network path or a read-only drive and cannot be used to store the cache."},
};

// The name under which a file of the target that the move replaces waits until the move is done.
const char* const kReplacedSuffix = ".quorlane-replaced";

std::string Format(const char* aFormat, const std::string& a1, const std::string& a2, const std::string& a3) {
    int size = std::snprintf(nullptr, 0, aFormat, a1.c_str(), a2.c_str(), a3.c_str());
    std::string text(size_t(size), '\0');
    std::snprintf(text.data(), text.size() + 1, aFormat, a1.c_str(), a2.c_str(), a3.c_str());
    return text;
}

} // namespace

const TFolderKindInfo& KindInfo(TFolderKind aKind) {
    return kKinds[int(aKind)];
}

int32_t MovePercentage(int32_t aIndex, int32_t aCount, float aFraction) {
    // Rounds half to even, as the default rounding mode does.
    return int32_t(std::nearbyint(double(aIndex) / aCount * 100.0 + 100.0 / aCount * double(aFraction)));
}

TFileMoveThread::TFileMoveThread(const std::string& aName, std::vector<std::string> aFiles,
                                 const std::string& aFrom, const std::string& aTo)
    : TProgressThreadEx(aName, true), fFiles(std::move(aFiles)), fFrom(aFrom), fTo(aTo) {}

void TFileMoveThread::DoExecute() {
    try {
        MoveFiles();
    } catch (const foundation::EProgressThreadAborted&) {
        std::string failed = Undo();
        if (!failed.empty())
            throw EFileMoveException("The move was cancelled, but some files could not be moved back: " +
                                     failed);
        throw;
    } catch (const std::exception& e) {
        std::string failed = Undo();
        std::string text = e.what();
        text += failed.empty() ? "\nThe files already moved were moved back."
                               : "\nSome files could not be moved back: " + failed;
        throw EFileMoveException(text);
    }
    // Done: what the moved files replaced can go.
    for (const std::string& name : fReplaced)
        std::remove((fTo + name + kReplacedSuffix).c_str());
}

void TFileMoveThread::MoveFiles() {
    for (size_t i = 0; i < fFiles.size(); ++i) {
        if (Terminated()) break;
        fFileIndex = int32_t(i);
        const std::string& name = fFiles[i];
        const std::string target = fTo + name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(target, ec)) {
            // Set aside rather than overwritten, so that an undo can give it back.
            if (std::rename(target.c_str(), (target + kReplacedSuffix).c_str()) != 0)
                throw EFileMoveException(Format("Could not move \"%s\" to \"%s\" because: %s", name, target,
                                                std::strerror(errno)));
            fReplaced.push_back(name);
        }
        std::string error;
        if (!MoveFileWithProgress(
                fFrom + name, target,
                [this](uint64_t aDone, uint64_t aTotal) { MoveProgressRoutine(aDone, aTotal); }, error))
            throw EFileMoveException(
                Format("Could not move \"%s\" to \"%s\" because: %s", name, target, error));
        fMoved.push_back(name);
    }
    if (Terminated()) RaiseAborted();
}

void TFileMoveThread::MoveProgressRoutine(uint64_t aDone, uint64_t aTotal) {
    const float fraction = aTotal == 0 ? 1.0f : float(aDone) / float(aTotal);
    const int32_t count = int32_t(fFiles.size());
    char text[64];
    std::snprintf(text, sizeof text, "Moving file %d of %d \"", fFileIndex + 1, count);
    UpdateProgress(text + fFiles[size_t(fFileIndex)] + "\"", MovePercentage(fFileIndex, count, fraction));
}

std::string TFileMoveThread::Undo() {
    std::string failed;
    for (auto it = fMoved.rbegin(); it != fMoved.rend(); ++it) {
        std::string error;
        if (!MoveFileWithProgress(fTo + *it, fFrom + *it, nullptr, error))
            failed += (failed.empty() ? "" : "; ") + *it + ": " + error;
    }
    for (const std::string& name : fReplaced) {
        const std::string target = fTo + name;
        std::error_code ec;
        if (!std::filesystem::exists(target, ec))
            std::rename((target + kReplacedSuffix).c_str(), target.c_str());
    }
    fMoved.clear();
    fReplaced.clear();
    return failed;
}

bool MoveFolderFiles(TFolderKind aKind, const std::string& aFrom, const std::string& aTo,
                     const TProgressRunner& aRunner) {
    const TFolderKindInfo& kind = KindInfo(aKind);
    std::vector<std::string> files = FilesOf(aFrom, kind.Mask);
    if (files.empty()) return true;
    // Moving a folder onto itself would set its own files aside.
    std::error_code ec;
    if (std::filesystem::equivalent(aFrom, aTo, ec)) return true;
    auto thread = foundation::TThreadEx::Create<TFileMoveThread>(kind.ThreadName, std::move(files),
                                                                 WithSeparator(aFrom), WithSeparator(aTo));
    return aRunner(*thread, kind.Caption, kind.CaptionProgress);
}

} // namespace configutil
