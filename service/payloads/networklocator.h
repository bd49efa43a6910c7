// The network locator's packets: a client in a user's session walks the shares the service cannot
// read and sends its findings as numbered packets of FILE and FLDR records.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(ENetworkLocatorPacketException, Exception);

// Flags of a FLDR record.
enum TNetworkLocatorFolderFlag : uint8_t {
    ujfScanned = 1,
    ujfSingleFile = 2,
    ujfRootFolder = 4,
    ujfPreCommit = 8
};

// A network location: "//host/share/" and more, without "." or ".." components.
bool IsNetworkLocation(const std::string& aPath);

// One FILE or FLDR record of a packet.
struct TNetworkLocatorRecord {
    struct TResource {
        std::string Name;
        uint64_t Created = 0, Modified = 0, Size = 0;
        uint32_t Touched = 0;
    };
    bool IsFile = false;
    uint8_t Flags = 0; // TNetworkLocatorFolderFlag bits; folders only
    uint32_t LibId = 0;
    std::string Path;
    uint32_t Touched = 0;
    std::vector<std::vector<TResource>> Files; // each file's one or two resources
};

// Reads and checks a whole packet before anything of it is applied; raises on any fault (a value cut
// short, a path that is not a network location, a file name that leaves its folder).
void ReadNetworkLocatorPacket(const std::string& aBytes, std::vector<TNetworkLocatorRecord>& aRecords,
                              bool& aFinished);

// The packet a client sends: cycle id, packet counter, the records, "FINS" when the walk is done.
std::string WriteNetworkLocatorPacket(uint32_t aCycleId, uint32_t aPacketCounter,
                                      const std::vector<TNetworkLocatorRecord>& aRecords, bool aFinished);

} // namespace service
