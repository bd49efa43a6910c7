// Feeds arbitrary bytes to the readers of the LIBM requests: the request record, then the entry
// grid of ADD and MOD inside it.
#include "service/librarymanager/librarymanagernode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    uint32_t requestId = 0, length = 0;
    const uint8_t* body = nullptr;
    service::TLibraryEntryRequest entry;
    try {
        if (service::ReadLibraryRequestRecord(aData, aSize, requestId, body, length))
            service::ReadLibraryEntryGrid(body, length, entry);
        service::ReadLibraryEntryGrid(aData, aSize, entry);
    } catch (const foundation::Exception&) {
    }
    return 0;
}
