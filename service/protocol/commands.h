// One packet in memory, shared by reference counting, and the locked packet list of the sockets.
#pragma once

#include "service/protocol/managedresource.h"
#include "service/protocol/packets.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EVQKDXCommandException, Exception);

using TVQKDXCommandTag = std::array<char, 4>;

// Packet memory given back by the packets made from it once they are sent, for the next ones of
// about their size: a run of large packets, each mapped on its own by the allocator, then takes
// fresh pages only for the first few. Keeps at most aMostKept blocks; frees them when it goes,
// which is once its owner and every packet made from it are gone.
class TPacketBlockPool {
public:
    explicit TPacketBlockPool(size_t aMostKept) : fMostKept(aMostKept) {}
    ~TPacketBlockPool();
    TPacketBlockPool(const TPacketBlockPool&) = delete;
    TPacketBlockPool& operator=(const TPacketBlockPool&) = delete;
    // A block of at least aSize bytes, kept or new; aCapacity is its size.
    void* Take(size_t aSize, size_t& aCapacity);
    void Give(void* aBlock, size_t aCapacity);
    size_t Kept();

private:
    std::mutex fLock;
    std::vector<std::pair<void*, size_t>> fBlocks;
    size_t fMostKept;
};

class TVQKDXCommand : public TManagedResource {
public:
    // A zero-filled packet with aSize bytes of payload.
    explicit TVQKDXCommand(uint32_t aSize) : TVQKDXCommand(aSize, nullptr) {}
    static TVQKDXCommand* Create(uint32_t aSize) { return new TVQKDXCommand(aSize); }
    static TVQKDXCommand* CreateEmpty() { return new TVQKDXCommand(0u); }
    static TVQKDXCommand* CreateCopyBuffer(const void* aBuffer, uint32_t aSize);
    // Wraps a received message of aSize bytes; with aOwns the packet adopts the malloc'ed block.
    // A message that IsValidPacketMessage refuses raises (an adopted block is freed).
    static TVQKDXCommand* CreateFromPacket(void* aPacket, size_t aSize, bool aOwns);
    // A packet with aSize bytes of payload in a block of aPool, which it gives back when it goes.
    // Only the header is zeroed: the caller writes every byte of the payload.
    static TVQKDXCommand* CreatePooled(const std::shared_ptr<TPacketBlockPool>& aPool, uint32_t aSize);

    FOUNDATION_CLASS(TVQKDXCommand, EVQKDXCommandException);

    PVQKDXPacketHeader Header() const { return fHeader; }
    TVQKDXCommandSignature CommandSig() const { return fHeader->Command; }
    void SetCommandSig(TVQKDXCommandSignature aSig) { fHeader->Command = aSig; }
    TVQKDXCommandTag CommandTag() const;
    void SetCommandTag(const TVQKDXCommandTag& aTag);
    std::string CommandTagAsString() const { return TagToString(fHeader->Command); }

    uint32_t SourceCID() const { return fHeader->SourceCID; }
    void SetSourceCID(uint32_t v) { fHeader->SourceCID = v; }
    uint32_t DestCID() const { return fHeader->DestCID; }
    void SetDestCID(uint32_t v) { fHeader->DestCID = v; }
    uint32_t SourceNID() const { return fHeader->SourceNID; }
    void SetSourceNID(uint32_t v) { fHeader->SourceNID = v; }
    uint32_t DestNID() const { return fHeader->DestNID; }
    void SetDestNID(uint32_t v) { fHeader->DestNID = v; }
    uint32_t SourcePID() const { return fHeader->SourcePID; }
    void SetSourcePID(uint32_t v) { fHeader->SourcePID = v; }
    uint32_t DestPID() const { return fHeader->DestPID; }
    void SetDestPID(uint32_t v) { fHeader->DestPID = v; }
    TVQKDXPacketPriority Priority() const { return TVQKDXPacketPriority(fHeader->Priority); }
    void SetPriority(TVQKDXPacketPriority v) { fHeader->Priority = v; }
    uint32_t GetTag(unsigned aIndex) const;
    void SetTag(unsigned aIndex, uint32_t aValue);

    uint32_t DataSize() const { return fHeader->DataSize; }
    uint8_t* Data() const { return fData; }
    uint32_t TotalSize() const { return fTotalSize; }

    void ClearData();

protected:
    ~TVQKDXCommand() override;

private:
    TVQKDXCommand() = default;
    // With aCopyFrom the payload is those aSize bytes, else zeros.
    TVQKDXCommand(uint32_t aSize, const void* aCopyFrom);

    PVQKDXPacketHeader fHeader = nullptr;
    uint32_t fTotalSize = 0;
    uint8_t* fData = nullptr;
    // Where a pooled packet's block goes back, and the block's size.
    std::shared_ptr<TPacketBlockPool> fPool;
    size_t fCapacity = 0;
};

// A locked list of packets that holds its own reference to each entry.
class TVQKDXCommandList {
public:
    TVQKDXCommandList() = default;
    ~TVQKDXCommandList() { Clear(); }
    TVQKDXCommandList(const TVQKDXCommandList&) = delete;
    TVQKDXCommandList& operator=(const TVQKDXCommandList&) = delete;

    void Add(TVQKDXCommand* aCommand);
    void Insert(size_t aIndex, TVQKDXCommand* aCommand);
    // Takes the first packet out; its list reference passes to the caller. Null when empty.
    TVQKDXCommand* ExtractFirst();
    size_t Count() const;
    void Clear();

    // The list's lock, for callers that combine several steps.
    std::recursive_mutex& Lock() const { return fLock; }

private:
    mutable std::recursive_mutex fLock;
    std::deque<TVQKDXCommand*> fItems;
};

} // namespace service
