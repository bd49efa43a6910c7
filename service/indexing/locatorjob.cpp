/*
 * Builds the tree of folder jobs and keeps its counts. Files and subfolders are reported upwards
 * as they are found, and FlagAvailable lets a folder count once at its parent. A folder has
 * jfSubFolderFlagAvailableSet from the start, loses it with each new subfolder, and regains it
 * once it is scanned and as many subfolders have reported as were found.
 */
#include "service/indexing/locatorjob.h"

namespace service {

TFontLocatorFile::TFontLocatorFile(std::unique_ptr<TFontIndexData> aData, TFontLocatorFolder* aFolder)
    : fData(std::move(aData)), fFolder(aFolder) {
    Assert(fData != nullptr, "aData is not assigned!");
}

TFontLocatorFolder::TFontLocatorFolder(TFontLocatorFolder* aParent, const std::string& aFolder) {
    fFlags = jfSubFolderFlagAvailableSet;
    if (aParent) {
        fParent = aParent;
        fFolder = aFolder;
        fPath = aParent->fPath + aFolder + "/";
        fLibId = aParent->fLibId;
        fRecursive = aParent->fRecursive;
        fAllFiles = aParent->fAllFiles;
        aParent->FoundSubFolder();
    } else {
        fPath = aFolder;
        fParentPathId = -1;
    }
}

std::unique_ptr<TFontLocatorFolder> TFontLocatorFolder::CreateSingleFile(const std::string& aFileName) {
    auto job = std::make_unique<TFontLocatorFolder>(nullptr, aFileName);
    job->fFlags |= jfSingleFile;
    return job;
}

void TFontLocatorFolder::FoundSubFolder() {
    ++fSubFolderCount;
    fFlags &= ~uint32_t(jfSubFolderFlagAvailableSet);
}

void TFontLocatorFolder::AddFile(std::unique_ptr<TFontIndexData> aIndexData) {
    fFiles.Add(new TFontLocatorFile(std::move(aIndexData), this));
    // fChildFiles counts the files below a folder, not its own, so the count starts at the parent.
    if (fParent) fParent->NotifyFileFound();
}

void TFontLocatorFolder::NotifyFileFound() {
    for (TFontLocatorFolder* f = this; f; f = f->fParent)
        ++f->fChildFiles;
}

void TFontLocatorFolder::SetFlags(TFontLocatorJobFlags aValue) {
    // A second commit is only logged; the new flags still replace the old ones.
    if ((fFlags & jfCommitted) && (aValue & jfCommitted)) LogError("Error");
    fFlags = aValue;
    // The subfolders may all have reported before the scan ended. With 2 found and 2 reported,
    // SubFolderFlagAvailable did not set the mark while jfScanned was missing, so it is set here.
    if ((fFlags & jfScanned) && !(fFlags & jfSubFolderFlagAvailableSet) &&
        fSubFolderCount == fSubFolderFlagAvailable)
        fFlags |= jfSubFolderFlagAvailableSet;
}

void TFontLocatorFolder::FlagAvailable() {
    // A repeated call must not count twice, or the parent's two counts would no longer match.
    if (fFlags & jfFlagAvailableSet) return;
    fFlags |= jfFlagAvailableSet;
    if (fParent) fParent->SubFolderFlagAvailable();
}

void TFontLocatorFolder::SubFolderFlagAvailable() {
    ++fSubFolderFlagAvailable;
    if ((fFlags & jfScanned) && fSubFolderCount == fSubFolderFlagAvailable)
        fFlags |= jfSubFolderFlagAvailableSet;
}

std::string TFontLocatorFolder::ToLogString() const {
    static const char* const names[] = {"jfScanned",   "jfSingleFile",       "jfPreCommit",
                                        "jfCommitted", "jfFlagAvailableSet", "jfSubFolderFlagAvailableSet",
                                        "jfShowStatus"};
    std::string s = foundation::Format("Folder %s Files %d", {fFolder, GetFileCount()});
    // Bit i belongs to names[i], so the names must keep the enum's order: flags 33 print jfScanned
    // and jfSubFolderFlagAvailableSet.
    for (int i = 0; i < 7; ++i)
        if (fFlags & (1u << i)) s += std::string(" ") + names[i];
    return s;
}

} // namespace service
