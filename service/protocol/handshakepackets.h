// The records, states, fail codes and byte scrambling of the handshake.
#pragma once

#include "service/protocol/commands.h"
#include "service/protocol/protocolconstants.h"

#include <cstdint>
#include <string>

namespace service {

#pragma pack(push, 1)
struct TVersionRec {
    uint16_t Major, Minor, Release, Build;
};

// The identity of one program (179 bytes).
struct TVQKDXIdentInfo {
    uint8_t Valid;
    uint8_t Id[8]; // four UTF-16 characters, or one 64-bit signature
    TVersionRec Version;
    uint8_t Name[130]; // 65 UTF-16 characters, zero-padded
    uint8_t AppGUID[16];
    uint8_t SessGUID[16];
};

// The record INIT and IDEN carry (366 bytes).
struct TVQKDXClientAppIdentInfo {
    uint32_t Magic;
    uint32_t Version;
    TVQKDXIdentInfo LibIdent;
    TVQKDXIdentInfo AppIdent;
};
#pragma pack(pop)
static_assert(sizeof(TVQKDXIdentInfo) == 179);
static_assert(sizeof(TVQKDXClientAppIdentInfo) == 366);

uint64_t IdentSignature(const TVQKDXIdentInfo& aIdent);
// Fills an identity: id (4 characters), version, name (cut to 64 characters), application GUID.
TVQKDXIdentInfo MakeIdentInfo(const char (&aId)[5], TVersionRec aVersion, const std::string& aName,
                              const TVQKDXGuid& aAppGUID);

constexpr TVQKDXCommandSignature kCmdINIT = MakeTag("INIT");
constexpr TVQKDXCommandSignature kCmdIDEN = MakeTag("IDEN");
constexpr TVQKDXCommandSignature kCmdCHAL = MakeTag("CHAL");
constexpr TVQKDXCommandSignature kCmdHAND = MakeTag("HAND");
constexpr TVQKDXCommandSignature kCmdHSOK = MakeTag("HSOK");
constexpr TVQKDXCommandSignature kCmdHSFL = MakeTag("HSFL");

constexpr uint32_t kIdentPayloadSize = 366;
constexpr uint32_t kChallengeSize = 108;
constexpr uint32_t kHandSize = 20;
constexpr uint32_t kFailSize = 4097;
// The largest packet of the handshake; a connection is held to it until admitted.
constexpr size_t kHandshakeMaxMessage = 0x10000;

enum TVQKDXHandshakeStatus : uint8_t {
    hssUninitialized = 0,
    hssSVRIdentified = 1,
    hssSVRChallenged = 2,
    hssCLIIdentified = 3,
    hssCLIWaitForChallenge = 4,
    hssCLIHandshaked = 5,
    hssCompleted = 6,
};

enum TVQKDXHandshakeFailCode : uint8_t {
    hsfcSuccess = 0,
    hsfcFailInvalidSize = 1,
    hsfcFailInvalidMagic = 2,
    hsfcFailVersionHigh = 3,
    hsfcFailVersionLow = 4,
    hsfcFailInvalidApp = 5,
    hsfcFailTimeout = 6,
    hsfcFailAbort = 7,
    hsfcProtocolError = 8,
    hsfcUnknownCommand = 9,
    hsfcUnknownReadMsg = 10,
};

// What the sender logs, and what the receiver reports, for a fail code.
std::string FailCodeSenderText(uint8_t aCode);
std::string FailCodeReceiverText(uint8_t aCode);

// Adds or removes the protocol's addend over a byte range.
void Scramble(uint8_t* aData, size_t aSize);
void Unscramble(uint8_t* aData, size_t aSize);

// The challenge: service and client session GUIDs, random bytes and their CRC-32, scrambled.
TVQKDXCommand* CreateChallengePacket(uint32_t aTick, const TVQKDXClientAppIdentInfo& aOwn,
                                     const TVQKDXClientAppIdentInfo& aClient);
// The answer: the client's tick and the service's session GUID from its IDEN, scrambled.
TVQKDXCommand* CreateHandPacket(uint32_t aTick, const uint8_t (&aServiceSessGUID)[16]);
TVQKDXCommand* CreateFailPacket(uint8_t aCode, const std::string& aText);
// Reads an HSFL body of exactly 4097 bytes; false otherwise.
bool ReadFailPacket(const TVQKDXCommand& aCommand, uint8_t& aCode, std::string& aText);

uint32_t HandshakeCrc32(const uint8_t* aData, size_t aSize);
uint32_t TickCount();

} // namespace service
