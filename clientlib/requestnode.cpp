#include "clientlib/requestnode.h"

#include <cstring>
#include <limits>

namespace clientlib {

bool TReplyReader::U16(size_t aOffset, uint16_t& aValue) const {
    return fBytes.ReadU16LEAt(aOffset, aValue);
}

bool TReplyReader::U32(size_t aOffset, uint32_t& aValue) const {
    return fBytes.ReadU32LEAt(aOffset, aValue);
}

bool TReplyReader::Block(size_t aOffset, uint64_t aLength, const uint8_t*& aBlock) const {
    foundation::TByteReader block;
    if (aLength > SIZE_MAX || !fBytes.SubWindow(aOffset, size_t(aLength), block)) return false;
    aBlock = block.Memory();
    return true;
}

bool ValidBlock(const void* aData, int64_t aSize) {
    return aSize >= 0 && (aSize == 0 || aData) && uint64_t(aSize) < std::numeric_limits<uint32_t>::max() - 16;
}

service::TVQKDXCommand* NewRecordPacket(int32_t aRequestId, const void* aData, size_t aSize) {
    auto* packet = service::TVQKDXCommand::Create(uint32_t(aSize + 9));
    const uint32_t size = uint32_t(aSize);
    std::memcpy(packet->Data(), &aRequestId, 4);
    std::memcpy(packet->Data() + 4, &size, 4);
    if (aSize) std::memcpy(packet->Data() + 8, aData, aSize);
    return packet;
}

bool ReadRecordReply(const service::TVQKDXCommand& aCommand, uint32_t& aRequestId, const uint8_t*& aData,
                     uint32_t& aSize) {
    TReplyReader reader(aCommand);
    return reader.U32(0, aRequestId) && reader.U32(4, aSize) && reader.Block(8, aSize, aData);
}

} // namespace clientlib
