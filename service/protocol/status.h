// The status a service reports to its clients, and the STAT packet that carries it.
#pragma once

#include "service/protocol/commands.h"
#include "service/protocol/errorcodes.h"

#include <string>

namespace service {

enum TVQKDXStatusCode : uint32_t { scFatalError = 0, scStarting = 1, scStopping = 2, scReady = 3 };

constexpr TVQKDXCommandSignature kCmdSTAT = MakeTag("STAT");
constexpr uint32_t kStatusPayloadSize = 4106;
constexpr size_t kStatusMaxChars = 2048;

// A STAT packet for the router (DestNID 0); the message is cut to 2048 UTF-16 characters.
TVQKDXCommand* CreateStatusPacket(uint32_t aStatus, uint32_t aErrCode, const std::string& aMsg);
// Reads a STAT payload; false (outputs untouched) when the payload is not a whole status record.
bool ReadStatusPacket(const TVQKDXCommand& aCommand, uint32_t& aStatus, uint32_t& aErrCode,
                      std::string& aMsg);

} // namespace service
