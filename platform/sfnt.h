// The sfnt container's outermost structure, as the readers outside the font engine need it: the
// four-character tag as a number and the table directory of one face. The engine's own readers
// keep theirs, with the checks their model needs.
#pragma once

#include "platform/bytereader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A four-character tag ("glyf", "CFF ") as the big-endian number a font stores.
constexpr uint32_t SfntTag(const char (&aTag)[5]) {
    return uint32_t(uint8_t(aTag[0])) << 24 | uint32_t(uint8_t(aTag[1])) << 16 |
           uint32_t(uint8_t(aTag[2])) << 8 | uint32_t(uint8_t(aTag[3]));
}

// The four characters of a tag, as a font stores them.
std::string SfntTagText(uint32_t aTag);

struct TSfntTableRecord {
    uint32_t Tag = 0;
    uint32_t Checksum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

struct TSfntDirectory {
    uint32_t Version = 0;
    std::vector<TSfntTableRecord> Tables;
};

// Reads the table directory that starts aOffset bytes into aFile: false when its header or any of
// its records lies outside the file. The records are as stored: whether a table's bytes lie inside
// the file, and what to do when they do not, is the caller's to decide.
bool ReadSfntDirectory(const TByteReader& aFile, size_t aOffset, TSfntDirectory& aDirectory);

} // namespace platform
