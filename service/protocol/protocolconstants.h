// Values both ends of the pipe must agree on: the service and the client library include this one
// header. They identify the protocol; they are not secrets (trust comes from the kernel's peer
// credentials, see IsTrustedPeer).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace service {

using TVQKDXGuid = std::array<uint8_t, 16>;

// The service's pipe.
inline const std::string kServicePipeName = "{40E33C4F-9FC7-4200-A644-EDFA14AF1D74}";

constexpr uint32_t kIdentMagic = 0x4947414D; // "MAGI"
constexpr uint32_t kProtocolVersion = 0x60000;
// The desktop program's identity id must come with this major version.
constexpr uint16_t kLettrixMajorVersion = 11;

// Added to every scrambled byte of the challenge and its answer, modulo 256.
constexpr uint8_t kHandshakeScrambleAddend = 0x5B;

// The client library's identity ({7C1E2A90-5D43-4B8E-9F16-3A0C8D52E7B4} in the platform's layout).
constexpr TVQKDXGuid kClientLibraryIdentGUID = {0x90, 0x2A, 0x1E, 0x7C, 0x43, 0x5D, 0x8E, 0x4B,
                                                0x9F, 0x16, 0x3A, 0x0C, 0x8D, 0x52, 0xE7, 0xB4};
// The service's own identity ({B3F09C61-2E7A-4D05-8C39-6F41A2D8E05C} in the platform's layout).
constexpr TVQKDXGuid kServiceAppGUID = {0x61, 0x9C, 0xF0, 0xB3, 0x7A, 0x2E, 0x05, 0x4D,
                                        0x8C, 0x39, 0x6F, 0x41, 0xA2, 0xD8, 0xE0, 0x5C};

} // namespace service
