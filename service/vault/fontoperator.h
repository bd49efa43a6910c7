// A font file as the resource manager provides it: on disk, in a temporary copy, written out by
// the vault, or in memory. Whoever fills the blobs frees them with FreeBlobs; the record does not.
#pragma once

#include <cstdint>
#include <string>

namespace service {

enum TResourceState : int32_t {
    rsInvalid = 0,
    rsCached = 1,   // a temporary file of this run
    rsResource = 2, // the catalogued file on disk
    rsSaved = 3,    // written to files by the vault
    rsBlobs = 4,    // in memory only
};

// Memory blocks handed between the vault, the resource manager and their callers.
void* AllocResourceBlock(uint32_t aSize);
void FreeResourceBlock(void* aBlock);

struct TResourceData {
    int32_t State = rsInvalid;
    int32_t ResourceId = 0;
    int32_t VaultId = 0;
    void* Blob1 = nullptr; // Type 1: the PFM
    void* Blob2 = nullptr; // Type 1: the PFB
    uint32_t Size1 = 0;
    uint32_t Size2 = 0;
    std::string Path1;
    std::string Path2;
    std::string AbsolutePath; // a Type 1 pair: the two paths joined by "|"

    void FreeBlobs();
};

} // namespace service
