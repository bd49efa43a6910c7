// Moving the service's databases, vault or cache to another folder, file by file on a worker
// thread behind the progress dialog.
#pragma once

#include "configutil/progressstate.h"
#include "foundation/progressthread.h"

#include <string>
#include <vector>

namespace configutil {

enum class TFolderKind { fkDatabases, fkVault, fkCache };

struct TFolderKindInfo {
    const char* Word;      // "Databases", as the picker title of Select shows it
    const char* ValueName; // the registry value naming the folder
    const char* Mask;      // the files that move
    const char* MoveTitle; // the picker title of Move
    const char* Caption;   // the progress dialog's caption
    const char* ThreadName;
    bool CaptionProgress;
    const char* DriveRefusal; // a target the files cannot live on
};
const TFolderKindInfo& KindInfo(TFolderKind aKind);

using foundation::Exception;
FOUNDATION_EXCEPTION(EFileMoveException, Exception);

// Moves the named files from one folder to another. A run that fails or is cancelled moves the
// files it had moved back, so the service never finds its files split over two folders.
class TFileMoveThread : public foundation::TProgressThreadEx {
public:
    TFileMoveThread(const std::string& aName, std::vector<std::string> aFiles, const std::string& aFrom,
                    const std::string& aTo);
    FOUNDATION_CLASS(TFileMoveThread);

protected:
    void DoExecute() override;

private:
    void MoveFiles();
    void MoveProgressRoutine(uint64_t aDone, uint64_t aTotal);
    // Takes back what MoveFiles did; the reasons of files that could not be taken back.
    std::string Undo();

    std::vector<std::string> fFiles;
    std::string fFrom;
    std::string fTo;
    int32_t fFileIndex = 0;
    std::vector<std::string> fMoved;    // names now in the target
    std::vector<std::string> fReplaced; // target files set aside under a temporary name
};

// The overall percentage while file aIndex of aCount is aFraction done.
int32_t MovePercentage(int32_t aIndex, int32_t aCount, float aFraction);

// Moves the kind's files from aFrom to aTo (both with a trailing separator). True when there was
// nothing to move or the move completed; false when it failed or was cancelled.
bool MoveFolderFiles(TFolderKind aKind, const std::string& aFrom, const std::string& aTo,
                     const TProgressRunner& aRunner);
inline bool MoveDatabases(const std::string& aFrom, const std::string& aTo, const TProgressRunner& aRunner) {
    return MoveFolderFiles(TFolderKind::fkDatabases, aFrom, aTo, aRunner);
}
inline bool MoveVault(const std::string& aFrom, const std::string& aTo, const TProgressRunner& aRunner) {
    return MoveFolderFiles(TFolderKind::fkVault, aFrom, aTo, aRunner);
}
inline bool MoveCache(const std::string& aFrom, const std::string& aTo, const TProgressRunner& aRunner) {
    return MoveFolderFiles(TFolderKind::fkCache, aFrom, aTo, aRunner);
}

} // namespace configutil
