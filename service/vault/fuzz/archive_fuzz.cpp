// Drives the vault archive reader over arbitrary bytes: the first four bytes are the data size the
// index would record, the rest is the archive file. Opening and the integrity walk must refuse
// damage with their exceptions, never crash or read outside the file.
#include "service/vault/zip.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 4) return 0;
    uint32_t recorded;
    std::memcpy(&recorded, aData, 4);
    static const std::string path = "/tmp/corvane-archive-fuzz-" + std::to_string(getpid()) + ".vlt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(aData + 4, 1, aSize - 4, f);
        std::fclose(f);
    } else {
        return 0;
    }
    for (bool last : {false, true}) {
        service::TVaultDataFile file;
        try {
            file.QuickLoadFromFile(path, recorded, last, 0);
        } catch (const foundation::Exception&) {
        }
        if (!file.Stream()) continue;
        bool abort = false, eod = false;
        uint32_t offset = 0;
        try {
            // Each call walks forward or ends; a walk never takes more steps than the file has bytes.
            for (size_t i = 0; i <= aSize && !eod; ++i)
                if (!file.CheckIntegrity(abort, offset, 7, eod)) break;
        } catch (const foundation::Exception&) {
        }
    }
    std::remove(path.c_str());
    return 0;
}
