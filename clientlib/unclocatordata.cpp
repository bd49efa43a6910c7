#include "clientlib/unclocatordata.h"

#include "platform/shares.h"
#include "service/payloads/networklocator.h"

#include <algorithm>

namespace clientlib {

TUNCLocatorFolder::TUNCLocatorFolder(TUNCLocatorFolder* aParent, const std::string& aFolder)
    : fParent(aParent) {
    if (!aParent) {
        fPath = aFolder;
        fLocalPath = platform::LocalPathOf(aFolder).value_or(std::string());
        return;
    }
    fFolder = aFolder;
    fPath = aParent->fPath + aFolder + "/";
    fLocalPath = aParent->fLocalPath.empty() ? std::string() : aParent->fLocalPath + aFolder + "/";
    fLibId = aParent->fLibId;
    fRecursive = aParent->fRecursive;
    fAllFiles = aParent->fAllFiles;
}

std::unique_ptr<TUNCLocatorFolder> TUNCLocatorFolder::SingleFile(const std::string& aFileName) {
    auto folder = std::make_unique<TUNCLocatorFolder>(nullptr, aFileName);
    folder->fFlags |= ujfSingleFile;
    return folder;
}

std::string TUNCLocatorFolderList::Serialize(uint32_t aCycleId, uint32_t aPacketCounter, bool aLast) {
    std::vector<service::TNetworkLocatorRecord> records;
    if (!aLast)
        for (auto& folder : *this) {
            service::TNetworkLocatorRecord record;
            record.IsFile = (folder->fFlags & ujfSingleFile) != 0;
            record.Flags = folder->fFlags;
            record.LibId = folder->fLibId;
            record.Path =
                record.IsFile ? folder->fPath.substr(0, folder->fPath.rfind('/') + 1) : folder->fPath;
            record.Touched = folder->fTouched;
            for (const TUNCLocatorFile& file : folder->fFiles) {
                std::vector<service::TNetworkLocatorRecord::TResource> resources;
                for (const TUNCLocatorFileEntry& e : file.Entries)
                    resources.push_back({e.FileName, e.Created, e.Modified, e.Size, e.Touched});
                record.Files.push_back(std::move(resources));
            }
            records.push_back(std::move(record));
            folder->fFiles.clear();
            folder->fFlags |= ujfPreCommit;
        }
    return service::WriteNetworkLocatorPacket(aCycleId, aPacketCounter, records, aLast);
}

bool RegisteredFontFormat(const std::string& aFileName) {
    const size_t dot = aFileName.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = aFileName.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".pfm";
}

} // namespace clientlib
