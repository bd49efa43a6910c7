// The vault's list of archives and what it learns about one stored resource.
#pragma once

#include "service/vault/zip.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace service {

// The archives in archive order: index i is the file of the datafiles row with id i + 1.
using TVaultDataFiles = std::vector<std::unique_ptr<TVaultDataFile>>;

struct TVaultEntryFile {
    uint32_t ArchiveIndex = 0;
    uint32_t Offset = 0; // of the data in the archive
    uint32_t FileSize = 0;
    bool Available = false;
};

class TVaultEntryInfo {
public:
    explicit TVaultEntryInfo(int32_t aVaultId) : fVaultId(aVaultId) {}
    int32_t VaultId() const { return fVaultId; }
    std::vector<TVaultEntryFile>& Files() { return fFiles; }

private:
    int32_t fVaultId;
    std::vector<TVaultEntryFile> fFiles;
};

} // namespace service
