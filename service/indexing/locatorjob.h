// The locator's jobs: one per folder reached (or per single-file request), holding the files found
// in it until they are committed, and the completion marks that travel from the leaves up to the root.
#pragma once

#include "foundation/linkedlist.h"
#include "service/fontfiles/indexdata.h"

#include <cstdint>
#include <memory>
#include <string>

namespace service {

enum TFontLocatorJobFlag : uint32_t {
    jfScanned = 1,
    jfSingleFile = 2,
    jfPreCommit = 4,
    jfCommitted = 8,
    jfFlagAvailableSet = 16,
    jfSubFolderFlagAvailableSet = 32,
    jfShowStatus = 64,
};
using TFontLocatorJobFlags = uint32_t;

class TFontLocatorFolder;

class TFontLocatorFile : public foundation::TLinkedListItem {
public:
    TFontLocatorFile(std::unique_ptr<TFontIndexData> aData, TFontLocatorFolder* aFolder);
    FOUNDATION_CLASS(TFontLocatorFile);
    std::unique_ptr<TFontIndexData> fData;
    TFontLocatorFolder* fFolder;
};

using TFontLocatorFileList = foundation::TLinkedList<TFontLocatorFile>;

class TFontLocatorFolder : public foundation::TLinkedListItem {
public:
    TFontLocatorFolder(TFontLocatorFolder* aParent, const std::string& aFolder);
    // A single-file job: one file name, or a PFM and its PFB joined by "|".
    static std::unique_ptr<TFontLocatorFolder> CreateSingleFile(const std::string& aFileName);
    FOUNDATION_CLASS(TFontLocatorFolder);

    void FoundSubFolder();
    void AddFile(std::unique_ptr<TFontIndexData> aIndexData);
    void NotifyFileFound();
    uint32_t GetFileCount() const { return fFiles.Count(); }
    TFontLocatorJobFlags Flags() const { return fFlags; }
    void SetFlags(TFontLocatorJobFlags aValue);
    bool Has(TFontLocatorJobFlag aFlag) const { return (fFlags & aFlag) != 0; }
    void FlagAvailable();
    void SubFolderFlagAvailable();
    std::string ToLogString() const;

    std::string fPath;
    std::string fFolder;
    int32_t fFilePathId = 0;
    int32_t fParentPathId = 0;
    bool fNewPath = false;
    TFontLocatorFolder* fParent = nullptr;
    TFontLocatorFileList fFiles;
    TFontLocatorJobFlags fFlags = 0;
    bool fRecursive = false;
    bool fAllFiles = false;
    uint32_t fLibId = 0;
    uint32_t fTouched = 0;
    uint32_t fChildFiles = 0;
    uint32_t fSubFolderCount = 0;
    uint32_t fSubFolderFlagAvailable = 0;
    // The folder's resolved location, to keep a followed link from walking its own ancestors.
    std::string fRealPath;
};

using TFontLocatorFolderList = foundation::TLinkedList<TFontLocatorFolder>;

} // namespace service
