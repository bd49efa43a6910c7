// Feeds arbitrary bytes to the reader of the network locator's packets.
#include "service/payloads/networklocator.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int NetworkPacketFuzz(const uint8_t* aData, size_t aSize) {
    try {
        std::vector<service::TNetworkLocatorRecord> records;
        bool finished = false;
        service::ReadNetworkLocatorPacket(std::string(reinterpret_cast<const char*>(aData), aSize), records,
                                          finished);
    } catch (const std::exception&) {
    }
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return NetworkPacketFuzz(aData, aSize);
}
#endif
