// Error codes shown to the user, carried by status packets.
#pragma once

#include <cstdint>
#include <string>

namespace service {

enum TVQKDXErrorCode : uint32_t { ecUnknown = 0, ecDiskFull = 1 };

std::string ErrorCodeName(TVQKDXErrorCode aCode);

} // namespace service
