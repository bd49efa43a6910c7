#include "service/protocol/commands.h"

#include <cstdlib>
#include <cstring>

namespace service {

std::string TagToString(TVQKDXCommandSignature aSig) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((aSig >> (8 * i)) & 0xFF);
    return s;
}

bool IsValidPacketMessage(const void* aMessage, size_t aSize) {
    if (!aMessage || aSize < kPacketHeaderSize || aSize > 0xFFFFFFFFu) return false;
    uint32_t dataSize;
    std::memcpy(&dataSize, static_cast<const uint8_t*>(aMessage) + offsetof(TVQKDXPacketHeader, DataSize),
                sizeof dataSize);
    return dataSize == aSize - kPacketHeaderSize;
}

TVQKDXCommand::TVQKDXCommand(uint32_t aSize, const void* aCopyFrom) {
    if (aSize > 0xFFFFFFFFu - kPacketHeaderSize) RaiseFmt("Create: Packet size %d is too large", {aSize});
    size_t total = size_t(aSize) + kPacketHeaderSize;
    if (aCopyFrom && aSize) {
        // A payload about to be written over is not zeroed first; the header still is.
        fHeader = static_cast<PVQKDXPacketHeader>(std::malloc(total));
        if (!fHeader) throw std::bad_alloc();
        std::memset(fHeader, 0, kPacketHeaderSize);
        std::memcpy(reinterpret_cast<uint8_t*>(fHeader) + kPacketHeaderSize, aCopyFrom, aSize);
    } else {
        fHeader = static_cast<PVQKDXPacketHeader>(std::calloc(1, total));
    }
    if (!fHeader) throw std::bad_alloc();
    fTotalSize = uint32_t(total);
    fHeader->DataSize = aSize;
    fData = reinterpret_cast<uint8_t*>(fHeader) + kPacketHeaderSize;
}

TVQKDXCommand* TVQKDXCommand::CreateCopyBuffer(const void* aBuffer, uint32_t aSize) {
    return new TVQKDXCommand(aSize, aBuffer);
}

TVQKDXCommand* TVQKDXCommand::CreateFromPacket(void* aPacket, size_t aSize, bool aOwns) {
    if (!IsValidPacketMessage(aPacket, aSize)) {
        if (aOwns) std::free(aPacket);
        throw EVQKDXCommandException("CreateFromPacket: Message is not a valid packet");
    }
    void* block = aPacket;
    if (!aOwns) {
        block = std::malloc(aSize);
        if (!block) throw std::bad_alloc();
        std::memcpy(block, aPacket, aSize);
    }
    auto* cmd = new TVQKDXCommand();
    cmd->fHeader = static_cast<PVQKDXPacketHeader>(block);
    cmd->fTotalSize = uint32_t(aSize);
    cmd->fData = static_cast<uint8_t*>(block) + kPacketHeaderSize;
    return cmd;
}

TVQKDXCommand::~TVQKDXCommand() {
    ClearData();
}

void TVQKDXCommand::ClearData() {
    if (fHeader && fTotalSize != 0) std::free(fHeader);
    fHeader = nullptr;
    fData = nullptr;
    fTotalSize = 0;
}

TVQKDXCommandTag TVQKDXCommand::CommandTag() const {
    TVQKDXCommandTag tag;
    std::memcpy(tag.data(), &fHeader->Command, 4);
    return tag;
}

void TVQKDXCommand::SetCommandTag(const TVQKDXCommandTag& aTag) {
    std::memcpy(&fHeader->Command, aTag.data(), 4);
}

uint32_t TVQKDXCommand::GetTag(unsigned aIndex) const {
    if (aIndex > kTagRangeHigh) RaiseFmt("Tag index out of range %d", {aIndex});
    return fHeader->Tags[aIndex];
}

void TVQKDXCommand::SetTag(unsigned aIndex, uint32_t aValue) {
    if (aIndex > kTagRangeHigh) RaiseFmt("Tag index out of range %d", {aIndex});
    fHeader->Tags[aIndex] = aValue;
}

void TVQKDXCommandList::Add(TVQKDXCommand* aCommand) {
    std::lock_guard guard(fLock);
    aCommand->_AddRef();
    fItems.push_back(aCommand);
}

void TVQKDXCommandList::Insert(size_t aIndex, TVQKDXCommand* aCommand) {
    std::lock_guard guard(fLock);
    aCommand->_AddRef();
    if (aIndex > fItems.size()) aIndex = fItems.size();
    fItems.insert(fItems.begin() + std::ptrdiff_t(aIndex), aCommand);
}

TVQKDXCommand* TVQKDXCommandList::ExtractFirst() {
    std::lock_guard guard(fLock);
    if (fItems.empty()) return nullptr;
    TVQKDXCommand* cmd = fItems.front();
    fItems.pop_front();
    return cmd;
}

size_t TVQKDXCommandList::Count() const {
    std::lock_guard guard(fLock);
    return fItems.size();
}

void TVQKDXCommandList::Clear() {
    std::deque<TVQKDXCommand*> items;
    {
        std::lock_guard guard(fLock);
        items.swap(fItems);
    }
    for (TVQKDXCommand* cmd : items)
        cmd->_Release();
}

} // namespace service
