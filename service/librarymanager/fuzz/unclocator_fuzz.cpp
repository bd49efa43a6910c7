// Feeds arbitrary bytes to the UNC locator node's readers of what a session client sends: the
// first byte picks a GETR reply (for a font of one or two files) or the head of an IDXD packet.
#include "service/librarymanager/unclocatornode.h"

#include <cstddef>
#include <cstdint>
#include <exception>

// The ordinary tests replay the corpus through UNCLocatorFuzzInput; one test program holds several
// targets, so only the fuzzer's own build defines the entry point.
static int UNCLocatorFuzzInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0 || aSize > UINT32_MAX) return 0;
    const uint8_t* data = aData + 1;
    const uint32_t size = uint32_t(aSize - 1);
    try {
        if (aData[0] % 3 == 2) {
            service::TNetworkLocatorUNCData packet(data, size, 1);
        } else {
            uint32_t id = 0, length = 0;
            const uint8_t* blocks = nullptr;
            if (service::ReadUNCLocatorReplyRecord(data, size, id, blocks, length)) {
                service::TUNCLocatorResourceBlocks read;
                service::ReadUNCLocatorResources(blocks, length, size_t(aData[0] % 3) + 1, read);
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}

#ifndef UNCLOCATOR_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return UNCLocatorFuzzInput(aData, aSize);
}
#endif
