// The wire layout of one packet: a 68-byte header of 32-bit little-endian fields, then the payload.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace service {

static_assert(std::endian::native == std::endian::little, "packets are read in place as little-endian");

// A four-character tag (node id, command, identity id): the first letter is the lowest byte.
using TVQKDXCommandSignature = uint32_t;

constexpr TVQKDXCommandSignature MakeTag(const char (&aText)[5]) {
    return uint32_t(uint8_t(aText[0])) | uint32_t(uint8_t(aText[1])) << 8 |
           uint32_t(uint8_t(aText[2])) << 16 | uint32_t(uint8_t(aText[3])) << 24;
}
std::string TagToString(TVQKDXCommandSignature aSig);

enum TVQKDXPacketPriority : uint32_t {
    ppNormal = 0,
    ppUltraLow = 1,
    ppLow = 2,
    ppHigh = 3,
    ppUltraHigh = 4,
    ppEmergency = 5,
};

constexpr unsigned kTagRangeLow = 0, kTagRangeHigh = 3; // TVQKDXPacketTagRange

struct TVQKDXPacketHeader {
    uint32_t Version;
    uint32_t Size;
    uint32_t SourceCID;
    uint32_t DestCID;
    uint32_t SourceNID;
    uint32_t DestNID;
    uint32_t SourcePID;
    uint32_t DestPID;
    uint32_t Priority;
    TVQKDXCommandSignature Command;
    uint32_t Tags[4];
    uint32_t DataSize;
    uint32_t DataSum;
    uint32_t Checksum;
};
using PVQKDXPacketHeader = TVQKDXPacketHeader*;

constexpr size_t kPacketHeaderSize = 68;
static_assert(sizeof(TVQKDXPacketHeader) == kPacketHeaderSize);
static_assert(offsetof(TVQKDXPacketHeader, Command) == 36 && offsetof(TVQKDXPacketHeader, DataSize) == 56);

// DestCID of a packet for every active socket; DestNID reserved and refused.
constexpr uint32_t kBroadcastCID = 0xFFFFFFFF;
constexpr uint32_t kReservedNID = 0xFFFFFFFF;
// The size of one read of the command socket.
constexpr uint32_t kReadBufferSize = 0x200000;

// Whether a received message can be read as a packet: a whole header and exactly DataSize bytes of
// payload after it. Nothing else is read from a message that fails this.
bool IsValidPacketMessage(const void* aMessage, size_t aSize);

} // namespace service
