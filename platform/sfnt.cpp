/*
 * Turns a table tag back into text and reads a face's table directory out of windows cut from the
 * file, giving up at the first read that fails.
 */
#include "platform/sfnt.h"

namespace platform {

std::string SfntTagText(uint32_t aTag) {
    return {char(aTag >> 24), char(aTag >> 16 & 0xFF), char(aTag >> 8 & 0xFF), char(aTag & 0xFF)};
}

bool ReadSfntDirectory(const TByteReader& aFile, size_t aOffset, TSfntDirectory& aDirectory) {
    TByteReader header;
    uint16_t count = 0;
    if (!aFile.SubWindow(aOffset, 12, header) || !header.ReadU32(aDirectory.Version) ||
        !header.ReadU16(count))
        return false;
    TByteReader records;
    // The header takes 12 bytes and each record 16: 10 tables need 172 bytes from aOffset.
    if (!aFile.SubWindow(aOffset + 12, size_t(count) * 16, records)) return false;
    aDirectory.Tables.assign(count, {});
    for (auto& table : aDirectory.Tables)
        if (!records.ReadU32(table.Tag) || !records.ReadU32(table.Checksum) ||
            !records.ReadU32(table.Offset) || !records.ReadU32(table.Length))
            return false;
    return true;
}

} // namespace platform
