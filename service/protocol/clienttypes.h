// The kind of program behind a connection, taken from the identity it declares.
#pragma once

#include <cstdint>
#include <string>

namespace service {

enum TVQKDXClientType : uint8_t {
    sctUnknown = 0,
    sctService = 1,
    sctInternal = 2,
    sctPellmor = 3,
    sctLettrix = 4,
    sctPlugin = 5,
};

// An identity id is four UTF-16 characters, read as one 64-bit value.
constexpr uint64_t MakeIdentId(const char (&aText)[5]) {
    return uint64_t(uint8_t(aText[0])) | uint64_t(uint8_t(aText[1])) << 16 |
           uint64_t(uint8_t(aText[2])) << 32 | uint64_t(uint8_t(aText[3])) << 48;
}

bool IsPluginIdentId(uint64_t aId);
TVQKDXClientType ClientTypeFromIdentId(uint64_t aId);

} // namespace service
