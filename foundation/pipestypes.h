// One log message and the record it travels in on the log pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace foundation {

enum TMessageType : uint16_t {
    mtCommand = 0,
    mtInformation = 1,
    mtWatch = 2,
    mtCounterTouch = 3,
    mtCounterRelease = 4,
    mtSystem = 5,
    mtAlert = 6,
};

struct TNamedPipeObject {
    uint32_t ConnectID = 0;
    uint32_t ThreadID = 0;
    int64_t Time = 0;
    TMessageType MessageType = mtInformation;
    uint32_t Tag = 0;
    std::string LogMessage;
};

// Record layout (little-endian, packed): Size, ConnectID, ThreadID, Time, MessageType (16 bits),
// Tag, Length, then Length UTF-16 characters.
constexpr size_t kLogRecordHeader = 30;
constexpr size_t kLogRecordMaxChars = 8096;
constexpr size_t kLogRecordArea = kLogRecordHeader + 2 * kLogRecordMaxChars; // 16222

// The bytes sent for a message: its text up to the first zero character, at most 8096 UTF-16
// characters; Size is 30 + 2 × Length.
std::string EncodeLogRecord(const TNamedPipeObject& aMessage);
// Reads a record received from a peer. False when the bytes are shorter than the header, when Size
// or Length disagree with the bytes at hand, or when Length is above 8096. The text ends at its
// first zero character.
bool DecodeLogRecord(const void* aData, size_t aSize, TNamedPipeObject& aMessage);

} // namespace foundation
