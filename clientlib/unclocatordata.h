// What the UNC locator keeps while it walks, and its reports (IDXD): folders with the font files
// found in them since the previous report, each file one or two entries (a .pfm with its .pfb).
// The wire form is the service's network locator packet.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace clientlib {

enum TUNCLocatorJobFlag : uint8_t {
    ujfScanned = 1,
    ujfSingleFile = 2,
    ujfRootFolder = 4,
    ujfPreCommit = 8,
};

struct TUNCLocatorFileEntry {
    std::string FileName;
    uint64_t Created = 0, Modified = 0, Size = 0;
    uint32_t Touched = 0;
};

struct TUNCLocatorFile {
    std::vector<TUNCLocatorFileEntry> Entries;
};

class TUNCLocatorFolder {
public:
    // A root (no parent): aFolder is its path; a child: the parent's path, aFolder and "/".
    TUNCLocatorFolder(TUNCLocatorFolder* aParent, const std::string& aFolder);
    // A single-file job for aFileName (one path, or two joined by "|").
    static std::unique_ptr<TUNCLocatorFolder> SingleFile(const std::string& aFileName);

    std::string fPath;      // as the service names it ("//host/share/..." or a local path)
    std::string fLocalPath; // where it is read from
    std::string fFolder;
    uint8_t fFlags = 0;
    bool fAllFiles = false;
    bool fRecursive = false;
    uint32_t fLibId = 0;
    std::vector<TUNCLocatorFile> fFiles;
    TUNCLocatorFolder* fParent = nullptr;
    uint32_t fTouched = 0;
};

class TUNCLocatorFolderList : public std::list<std::unique_ptr<TUNCLocatorFolder>> {
public:
    // The report; every folder written has its files emptied and gains ujfPreCommit.
    std::string Serialize(uint32_t aCycleId, uint32_t aPacketCounter, bool aLast);
};

// Whether a file's extension (any case) is one the locator reports.
bool RegisteredFontFormat(const std::string& aFileName);

} // namespace clientlib
