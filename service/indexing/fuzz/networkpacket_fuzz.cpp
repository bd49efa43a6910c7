// Feeds arbitrary bytes to the reader of the network locator's packets.
#include "service/indexing/networkprovider.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    try {
        service::TNetworkLocatorUNCData packet(aData, uint32_t(aSize), 1);
        std::vector<service::TNetworkLocatorRecord> records;
        bool finished = false;
        service::ReadNetworkLocatorPacket(packet.Bytes(), records, finished);
    } catch (const std::exception&) {
    }
    return 0;
}
