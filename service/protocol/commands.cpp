/*
 * Makes packets as one memory block, the header followed directly by the payload, and queues them
 * in a locked list. Each way of making one leaves DataSize equal to the block's used size less the
 * header, the same rule IsValidPacketMessage checks on received bytes. ClearData returns the block
 * the way it came: to the pool when fPool is set, else to free. The list adds a reference when a
 * packet goes in, and ExtractFirst passes that reference on.
 */
#include "service/protocol/commands.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace service {

std::string TagToString(TVQKDXCommandSignature aSig) {
    std::string s(4, '\0');
    // The lowest byte becomes the first character: 0x54494E49 gives 49 4E 49 54, which reads INIT.
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((aSig >> (8 * i)) & 0xFF);
    return s;
}

bool IsValidPacketMessage(const void* aMessage, size_t aSize) {
    if (!aMessage || aSize < kPacketHeaderSize || aSize > 0xFFFFFFFFu) return false;
    uint32_t dataSize;
    // The size test above keeps this read inside the message, and copying the field out means the
    // message needs no particular alignment.
    std::memcpy(&dataSize, static_cast<const uint8_t*>(aMessage) + offsetof(TVQKDXPacketHeader, DataSize),
                sizeof dataSize);
    // The match is exact, so a message with even one byte too many or too few is refused.
    return dataSize == aSize - kPacketHeaderSize;
}

TVQKDXCommand::TVQKDXCommand(uint32_t aSize, const void* aCopyFrom) {
    // Keeps payload plus header within 32 bits, because fTotalSize is a uint32_t and would
    // otherwise wrap.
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

TPacketBlockPool::~TPacketBlockPool() {
    for (const auto& block : fBlocks)
        std::free(block.first);
}

void* TPacketBlockPool::Take(size_t aSize, size_t& aCapacity) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        // The smallest that fits, so a small packet leaves the large blocks to the large ones.
        auto best = fBlocks.end();
        for (auto it = fBlocks.begin(); it != fBlocks.end(); ++it)
            if (it->second >= aSize && (best == fBlocks.end() || it->second < best->second)) best = it;
        if (best != fBlocks.end()) {
            // The entry leaves the list while the lock is held, so two threads can't be handed the
            // same block.
            void* block = best->first;
            aCapacity = best->second;
            fBlocks.erase(best);
            return block;
        }
    }
    // Room for a later packet a little larger than this one.
    const size_t capacity = aSize + aSize / 8;
    // Taken outside the lock. The spare eighth makes a request for 8000 bytes allocate 9000, so
    // the block can later serve a packet of up to 9000.
    void* block = std::malloc(capacity);
    if (!block) throw std::bad_alloc();
    aCapacity = capacity;
    return block;
}

void TPacketBlockPool::Give(void* aBlock, size_t aCapacity) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fBlocks.size() < fMostKept) {
            fBlocks.emplace_back(aBlock, aCapacity);
            return;
        }
    }
    // The pool already holds its limit, so this block is released instead of kept.
    std::free(aBlock);
}

size_t TPacketBlockPool::Kept() {
    std::lock_guard<std::mutex> guard(fLock);
    return fBlocks.size();
}

TVQKDXCommand* TVQKDXCommand::CreatePooled(const std::shared_ptr<TPacketBlockPool>& aPool, uint32_t aSize) {
    if (aSize > 0xFFFFFFFFu - kPacketHeaderSize)
        throw EVQKDXCommandException("CreatePooled: Packet size " + std::to_string(aSize) + " is too large");
    const size_t total = size_t(aSize) + kPacketHeaderSize;
    size_t capacity = 0;
    void* block = aPool->Take(total, capacity);
    TVQKDXCommand* cmd = nullptr;
    try {
        cmd = new TVQKDXCommand();
    } catch (...) {
        // The block was taken before the object existed, so no destructor would return it if the
        // allocation fails.
        aPool->Give(block, capacity);
        throw;
    }
    // A reused block still holds the previous packet's bytes; stale tags or addresses would
    // otherwise go out with this one.
    std::memset(block, 0, kPacketHeaderSize);
    cmd->fHeader = static_cast<PVQKDXPacketHeader>(block);
    cmd->fTotalSize = uint32_t(total);
    cmd->fHeader->DataSize = aSize;
    cmd->fData = static_cast<uint8_t*>(block) + kPacketHeaderSize;
    cmd->fPool = aPool;
    // The block's full size is kept apart from fTotalSize, so a large block lent to a small packet
    // goes back at its real capacity.
    cmd->fCapacity = capacity;
    return cmd;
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
    // Without ownership the packet works on its own copy, and the caller's buffer stays the
    // caller's to free.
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

// Leaves every field empty, so the destructor can follow an explicit call without returning the
// block twice. After it, the accessors that read through fHeader must not be used.
void TVQKDXCommand::ClearData() {
    if (fHeader && fPool)
        fPool->Give(fHeader, fCapacity);
    else if (fHeader && fTotalSize != 0)
        std::free(fHeader);
    fPool.reset();
    fCapacity = 0;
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
    // kTagRangeHigh is itself a valid index, the last one.
    if (aIndex > kTagRangeHigh) RaiseFmt("Tag index out of range %d", {aIndex});
    return fHeader->Tags[aIndex];
}

void TVQKDXCommand::SetTag(unsigned aIndex, uint32_t aValue) {
    if (aIndex > kTagRangeHigh) RaiseFmt("Tag index out of range %d", {aIndex});
    fHeader->Tags[aIndex] = aValue;
}

void TVQKDXCommandList::Add(TVQKDXCommand* aCommand) {
    std::lock_guard guard(fLock);
    // The list takes a reference of its own; the caller still has to release the one it holds.
    aCommand->_AddRef();
    fItems.push_back(aCommand);
}

void TVQKDXCommandList::Insert(size_t aIndex, TVQKDXCommand* aCommand) {
    std::lock_guard guard(fLock);
    aCommand->_AddRef();
    // An index past the end appends: 9 in a list of three becomes 3.
    if (aIndex > fItems.size()) aIndex = fItems.size();
    fItems.insert(fItems.begin() + std::ptrdiff_t(aIndex), aCommand);
}

TVQKDXCommand* TVQKDXCommandList::ExtractFirst() {
    std::lock_guard guard(fLock);
    if (fItems.empty()) return nullptr;
    // The reference count stays untouched, since the list's reference simply becomes the caller's
    // to release.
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
        // The entries are moved out first and released after the guard ends, so a packet's
        // teardown, which may take the pool's lock, does not run under it.
        items.swap(fItems);
    }
    for (TVQKDXCommand* cmd : items)
        cmd->_Release();
}

} // namespace service
